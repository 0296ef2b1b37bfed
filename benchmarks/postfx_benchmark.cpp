// The CPU half of the HDR exposure for a 1920 x 1080 target: the 120 x 67
// log-luminance read-back through the histogram, its four modes, the
// adaptation and the luminance map, once per iteration (goal: at most 30
// microseconds a frame). The image alternates between two scenes so that
// the target keeps changing, as it does in flight.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/postfx/hdr_exposure.h"

namespace {

using namespace HighDynamicRange;

std::vector<float> LogLuminance(uint32_t w, uint32_t h, float shift) {
  std::vector<float> image(size_t{w} * h);
  uint32_t state = 12345;
  for (float& v : image) {
    state = state * 1664525u + 1013904223u;
    v = shift - 3.0f + 6.0f * static_cast<float>(state >> 8) / 16777216.0f;
  }
  return image;
}

void BM_ExposureCpuHalf1080p(benchmark::State& state) {
  const ImageSize size = LuminanceImageSize(1920, 1080);
  const std::vector<float> a = LogLuminance(size.width, size.height, 0.0f);
  const std::vector<float> b = LogLuminance(size.width, size.height, 1.0f);
  ExposureState exposure;
  exposure.histogramMode = static_cast<uint32_t>(state.range(0));
  exposure.deltaTime = 1.0f / 60.0f;
  bool flip = false;
  for (auto _ : state) {
    const std::vector<float>& image = flip ? a : b;
    flip = !flip;
    exposure.AdaptExposure(image.data(), size.width, size.height, size.width * 4);
    benchmark::DoNotOptimize(exposure.CurrentLuminance());
  }
  state.SetLabel("mode " + std::to_string(state.range(0)));
}
BENCHMARK(BM_ExposureCpuHalf1080p)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
