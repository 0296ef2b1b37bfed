// VoiceCodecFactory: the audio service's maker of voice encoders and
// decoders. Each operation stores the new object in the caller's counted
// pointer, releasing what the pointer held before.
//
// Any thread; the factory keeps no state. Settings Opus refuses still give
// an object, which then reports IsValid() false and codes nothing.
#pragma once

#include <cstdint>

#include "engine/net/voice_decoder.h"
#include "engine/net/voice_encoder.h"
#include "engine/net/voice_ref.h"

namespace oNet2 {

using VoiceEncoderRef = VoiceRef<VoiceEncoder>;
using VoiceDecoderRef = VoiceRef<VoiceDecoder>;

class VoiceCodecFactory {
 public:
  virtual ~VoiceCodecFactory() = default;
  virtual void CreateDecoder(VoiceDecoderRef& out, int32_t channels, int32_t sampleRate);
  virtual void CreateEncoder(VoiceEncoderRef& out, int32_t channels, int32_t sampleRate, int32_t bitRate,
                             int32_t application);
};

}  // namespace oNet2
