// libFuzzer target for voice packets from peers, as the decoder takes them
// before opus_decode: the input's first byte chooses the channels (1 or 2),
// the sample rate (8, 12, 16, 24 or 48 kHz) and the output size (a valid
// Opus frame length or not), the rest is a sequence of packets, each a
// 16-bit length (up to a little over the 1430-byte limit) and its bytes; a
// length of 0 stands for a lost packet. Every packet goes through one
// decoder in turn. No packet may make the decoder read outside the packet or
// write outside the output, a packet over the limit must be refused without
// decoding, and a decoded packet gives at most the output's frame of
// samples a channel.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./voice_packet_fuzzer -max_total_time=60 -max_len=8192
#include <opus/opus.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/net/voice_codec_factory.h"
#include "src/core/memory/early_setup.h"

namespace {

using namespace oNet2;

constexpr int32_t kRates[5] = {8000, 12000, 16000, 24000, 48000};
// Samples a channel: Opus frames of 2.5 to 120 ms at 48 kHz, and sizes that
// are none.
constexpr uint32_t kFrames[8] = {120, 240, 480, 960, 1920, 2880, 5760, 7};

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "voice_packet_fuzzer: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  const int32_t channels = (selector & 1) != 0 ? 2 : 1;
  const int32_t rate = kRates[(selector >> 1) % 5];
  const uint32_t frame = kFrames[(selector >> 4) & 7];

  VoiceCodecFactory factory;
  VoiceDecoderRef decoder;
  factory.CreateDecoder(decoder, channels, rate);
  if (!decoder || !decoder->IsValid()) Fault("no decoder for valid settings");

  // The output is exactly the frame, so a write past it is caught.
  const uint32_t count = frame * static_cast<uint32_t>(channels);
  std::vector<float> output(count);
  VoiceSamples samples;
  samples.count = count;
  samples.samples = output.data();

  size_t at = 1;
  while (at + 2 <= size) {
    const uint32_t length = (static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8) % 1500u;
    at += 2;
    const uint32_t taken = static_cast<uint32_t>(std::min<size_t>(length, size - at));
    oStringA packet;
    if (taken > 0) {
      if (!packet.SetLength(taken)) return 0;
      std::memcpy(packet.Data(), data + at, taken);
    }
    at += taken;
    const int32_t result = decoder->Decode(packet, samples);
    if (taken > kMaxVoicePacket && result != OPUS_BAD_ARG) Fault("a packet over the limit was decoded");
    if (result > static_cast<int32_t>(frame)) Fault("more samples than the output's frame");
  }
  return 0;
}
