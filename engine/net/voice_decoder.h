// VoiceDecoder: turns one Opus voice packet back into float samples; an
// empty packet stands for a lost one and is concealed. A counted object: the
// last Release destroys it.
//
// Used by the audio service's voice playback on one thread at a time;
// AddRef/Release from any thread. Packets longer than kMaxVoicePacket are
// refused without being read; malformed packets get Opus's error code.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/net/voice_encoder.h"

struct OpusDecoder;

namespace oNet2 {

// An output buffer of interleaved float samples: `count` floats in all.
struct VoiceSamples {
  uint32_t count = 0;
  float* samples = nullptr;
};

class VoiceDecoder {
 public:
  VoiceDecoder(int32_t channels, int32_t sampleRate);
  ~VoiceDecoder();
  VoiceDecoder(const VoiceDecoder&) = delete;
  VoiceDecoder& operator=(const VoiceDecoder&) = delete;

  void AddRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
  void Release();

  // Decodes into output with frame size = output.count / channels and no
  // forward error correction. Answers the samples per channel written, or a
  // negative Opus error code (OPUS_BAD_ARG for a packet over
  // kMaxVoicePacket bytes or a decoder that could not be made).
  int32_t Decode(const oStringA& packet, const VoiceSamples& output);

  bool IsValid() const { return decoder_ != nullptr; }
  int32_t Channels() const { return channels_; }

 private:
  std::atomic<int32_t> refCount_{1};
  OpusDecoder* decoder_ = nullptr;
  int32_t channels_ = 0;
  unsigned char* packet_ = nullptr;
};

}  // namespace oNet2
