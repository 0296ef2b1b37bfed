// The Opus voice encoder, decoder and their factory.
#include <opus/opus.h>

#include <cstring>

#include "engine/net/voice_codec_factory.h"
#include "src/core/memory/allocator.h"

namespace oNet2 {

namespace {
constexpr int32_t kOpusSignalVoice = 3001;  // OPUS_SIGNAL_VOICE
}

VoiceEncoder::VoiceEncoder(int32_t channels, int32_t sampleRate, int32_t bitRate, int32_t application) {
  int error = OPUS_OK;
  encoder_ = opus_encoder_create(sampleRate, channels, application, &error);
  if (error != OPUS_OK) encoder_ = nullptr;
  if (encoder_) {
    opus_encoder_ctl(encoder_, OPUS_SET_SIGNAL(kOpusSignalVoice));
    opus_encoder_ctl(encoder_, OPUS_SET_BITRATE(bitRate));
  }
  packet_ = static_cast<unsigned char*>(EngineAlloc(kMaxVoicePacket));
}

VoiceEncoder::~VoiceEncoder() {
  if (encoder_) opus_encoder_destroy(encoder_);
  if (packet_) EngineFree(packet_, kMaxVoicePacket);
}

void VoiceEncoder::Release() {
  if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

oStringA VoiceEncoder::Encode(const VoiceFrame& frame) {
  oStringA packet;
  if (!encoder_ || !packet_ || !frame.samples || frame.count == 0) return packet;
  const opus_int32 produced = opus_encode_float(encoder_, frame.samples, static_cast<int>(frame.count), packet_,
                                                static_cast<opus_int32>(kMaxVoicePacket));
  if (produced <= 0) return packet;
  // Packets are binary: copied by length, never as C text.
  if (!packet.SetLength(static_cast<uint32_t>(produced))) return oStringA();
  std::memcpy(packet.Data(), packet_, static_cast<size_t>(produced));
  return packet;
}

VoiceDecoder::VoiceDecoder(int32_t channels, int32_t sampleRate) : channels_(channels) {
  int error = OPUS_OK;
  decoder_ = opus_decoder_create(sampleRate, channels, &error);
  if (error != OPUS_OK) decoder_ = nullptr;
  packet_ = static_cast<unsigned char*>(EngineAlloc(kMaxVoicePacket));
}

VoiceDecoder::~VoiceDecoder() {
  if (decoder_) opus_decoder_destroy(decoder_);
  if (packet_) EngineFree(packet_, kMaxVoicePacket);
}

void VoiceDecoder::Release() {
  if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

int32_t VoiceDecoder::Decode(const oStringA& packet, const VoiceSamples& output) {
  if (!decoder_ || !packet_ || channels_ <= 0) return OPUS_BAD_ARG;
  const uint32_t length = static_cast<uint32_t>(packet.Length());
  if (length > kMaxVoicePacket) return OPUS_BAD_ARG;
  if (!output.samples) return OPUS_BAD_ARG;
  const int frameSize = static_cast<int>(output.count / static_cast<uint32_t>(channels_));
  if (length == 0) return opus_decode_float(decoder_, nullptr, 0, output.samples, frameSize, 0);
  std::memcpy(packet_, packet.Text(), length);
  return opus_decode_float(decoder_, packet_, static_cast<opus_int32>(length), output.samples, frameSize, 0);
}

void VoiceCodecFactory::CreateDecoder(VoiceDecoderRef& out, int32_t channels, int32_t sampleRate) {
  out = VoiceDecoderRef::Adopt(new VoiceDecoder(channels, sampleRate));
}

void VoiceCodecFactory::CreateEncoder(VoiceEncoderRef& out, int32_t channels, int32_t sampleRate, int32_t bitRate,
                                      int32_t application) {
  out = VoiceEncoderRef::Adopt(new VoiceEncoder(channels, sampleRate, bitRate, application));
}

}  // namespace oNet2
