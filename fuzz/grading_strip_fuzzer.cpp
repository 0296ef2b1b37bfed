// libFuzzer target for colour grading strips: width, height and row pitch
// from the input's first bytes, the rest as the strip's texels, into
// GradingVolumeFromStrip. A volume is made only for N >= 2 rows of N x N
// texels and then holds N^3 texels; no read may leave the strip's bytes.
//
// Built and run as the README's fuzz section shows, for example:
//   cmake --build build-fuzz --target grading_strip_fuzzer
//   build-fuzz/fuzz/grading_strip_fuzzer -max_total_time=30 -max_len=4096 corpus/
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/postfx/tone_mapping.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint32_t height = in.ConsumeIntegralInRange<uint32_t>(0, 40);
  const bool square = in.ConsumeBool();
  const uint32_t width = square ? height * height : in.ConsumeIntegralInRange<uint32_t>(0, 2000);
  const uint32_t pitch = width * 4 + in.ConsumeIntegralInRange<uint32_t>(0, 64) - (in.ConsumeBool() ? 4 : 0);
  const std::vector<uint8_t> strip = in.ConsumeRemainingBytes<uint8_t>();
  std::vector<uint32_t> volume;
  const bool made = HighDynamicRange::GradingVolumeFromStrip(strip.empty() ? nullptr : strip.data(), strip.size(),
                                                             width, height, pitch, &volume);
  if (made && (height < 2 || width != height * height || volume.size() != size_t{height} * height * height)) {
    std::abort();
  }
  if (!made && !volume.empty()) std::abort();
  return 0;
}
