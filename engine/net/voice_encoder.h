// VoiceEncoder: turns one frame of float microphone samples into one Opus
// voice packet of at most kMaxVoicePacket bytes. A counted object: the last
// Release destroys it.
//
// Made and used by the audio service's voice capture on one thread at a time
// (Opus state is not shared); AddRef/Release from any thread. A frame whose
// sample count Opus refuses, or an encoder Opus could not make, gives an
// empty packet.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/text/string.h"

struct OpusEncoder;

namespace oNet2 {

// The largest voice packet the codec writes or reads, in bytes.
constexpr uint32_t kMaxVoicePacket = 1430;

// One frame of interleaved float samples: `count` samples per channel.
struct VoiceFrame {
  uint32_t count = 0;
  const float* samples = nullptr;
};

class VoiceEncoder {
 public:
  // application: an Opus application value (2048 voice, 2049 audio, 2051
  // low delay); bitRate in bits per second.
  VoiceEncoder(int32_t channels, int32_t sampleRate, int32_t bitRate, int32_t application);
  ~VoiceEncoder();
  VoiceEncoder(const VoiceEncoder&) = delete;
  VoiceEncoder& operator=(const VoiceEncoder&) = delete;

  void AddRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
  void Release();

  // Exactly the bytes Opus produced for the frame (never more than
  // kMaxVoicePacket); empty on an encoder error.
  oStringA Encode(const VoiceFrame& frame);

  // False when Opus could not make the encoder (every packet is then empty).
  bool IsValid() const { return encoder_ != nullptr; }

 private:
  std::atomic<int32_t> refCount_{1};
  OpusEncoder* encoder_ = nullptr;
  unsigned char* packet_ = nullptr;
};

}  // namespace oNet2
