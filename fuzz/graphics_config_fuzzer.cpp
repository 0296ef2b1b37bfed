// libFuzzer target for the graphics configuration document: the input is
// the document's text. What loads holds every clamp, and the render feature
// set binds its features to whatever the document holds without reading
// past a level list.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/graphics_config_fuzzer -dict=fuzz/xml.dict -max_total_time=60
#include <cstddef>
#include <cstdint>

#include "engine/graphics/graphics_options.h"
#include "engine/graphics/light_data.h"
#include "engine/graphics/render_feature_set.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  LightData configuration(oStringA("fuzz"), nullptr);
  if (!configuration.LoadFromText(reinterpret_cast<const char*>(data), size)) return 0;
  for (const ShadowSettings& s : configuration.shadows) {
    if (s.numFrustums > 4 || s.sliceSize > 2048 || s.filterQuality > 2 || s.numSpotShadows > 8 ||
        s.spotFilterQuality > 1) {
      __builtin_trap();
    }
    for (const ShadowFrustumSettings& f : s.frustums) {
      if (f.endDistance < 0.0f) __builtin_trap();
    }
  }
  RenderFeatureSet features(nullptr);
  if (!features.Init({nullptr, 64, 32, &configuration})) __builtin_trap();
  QualityOptions options;
  for (RenderFeature* feature : features.Features()) {
    for (int32_t level = -1; level <= static_cast<int32_t>(feature->GetLevelCount()) + 1; ++level) {
      feature->SetLevel(level);
      (void)feature->GetLevelName(static_cast<uint32_t>(level));
    }
  }
  options.SetBloomLevel(7);
  features.ApplyGraphicsOptions(options);
  features.UpdateFrame(true);
  if (features.debris.Current() != nullptr) {
    const uint32_t limit = features.GetDebrisLimit();
    if (limit < 100 || limit > 5000) __builtin_trap();
  }
  return 0;
}
