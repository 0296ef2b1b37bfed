// Fuzzes the "lensflare" effect check and the per-view instance build: the
// input is one arena block holding the effect's root at its start (the
// element slot taken as an offset from the block's start). An accepted
// effect's elements must lie inside the block with kinds 0 to 2; three
// flares of it (ahead, off the axis, behind) are built for one view, which
// may yield at most one instance per element and flare, and the flare value
// curve is stepped from the block's last words.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/arena_copy_input.h"
#include "game/lighting/lens_flare_records.h"
#include "game/lighting/lens_flare_render_data.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(4);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 8192) return 0;
  const uint8_t level = data[0];
  ++data;
  --size;
  arena_copy_input::ArenaCopy copy(data, size);
  if (!copy.Ok()) return 0;
  copy.Rebase(0);
  const ActivityDataSpan span{copy.Bytes(), size};
  const CheckedLensFlareEffect checked = CheckLensFlareEffect(copy.Bytes(), span);
  if (checked.effect == nullptr) {
    if (checked.reason == nullptr) std::abort();
    return 0;
  }
  const LensFlareEffect& effect = *checked.effect;
  const auto* elements = reinterpret_cast<const uint8_t*>(effect.elements.Get());
  if (effect.elementCount > 0) {
    if (elements == nullptr || elements < span.start ||
        elements + effect.elementCount * sizeof(LensFlareElement) > span.start + span.bytes) {
      std::abort();
    }
    for (uint32_t i = 0; i < effect.elementCount; ++i) {
      const int32_t kind = effect.elements.Get()[i].kind;
      if (kind < 0 || kind > 2) std::abort();
    }
  }

  std::vector<DrawnLensFlare> flares(3);
  const float places[3][3] = {{0.0f, 0.0f, 10.0f}, {4.0f, -3.0f, 20.0f}, {0.0f, 1.0f, -5.0f}};
  for (int f = 0; f < 3; ++f) {
    for (int k = 0; k < 3; ++k) flares[f].record.position[k] = places[f][k];
    flares[f].record.colour[0] = flares[f].record.colour[1] = flares[f].record.colour[2] = 1.0f;
    flares[f].record.minimumDistance = 1.0f;
    flares[f].record.coneAngle = f == 1 ? 0.7f : 0.0f;
    flares[f].record.direction[2] = -1.0f;
    flares[f].effect = &effect;
  }
  LensFlareJobInput input;
  for (int i = 0; i < 4; ++i) input.cameraWorld.m[i][i] = 1.0f;
  input.projection.m[1][1] = 1.0f;
  input.projection.m[3][2] = 1.0f;
  input.viewProjection.m[0][0] = 1.0f;
  input.viewProjection.m[1][1] = 1.0f;
  input.viewProjection.m[2][3] = 1.0f;
  input.tuning[0] = 1.0f;
  input.intensityThreshold = 0.1f;
  input.verticalFov = 1.0f;
  input.nearDistance = 0.1f;
  input.elementLevel = level & 3;
  input.flares = &flares;
  LensFlareInstanceList outputs[2];
  input.outputCount = 2;
  input.outputs[0] = &outputs[0];
  input.outputs[1] = &outputs[1];
  BuildLensFlareRenderData(input);
  if (outputs[0].instances.size() > size_t{3} * effect.elementCount) std::abort();
  if (outputs[0].instances.size() != outputs[1].instances.size()) std::abort();

  LensFlareSettings settings{};
  if (size >= 20) std::memcpy(&settings.valueAtLow, data + size - 12, 12);
  float value = 0.0f;
  std::memcpy(&value, data + size - (size >= 4 ? 4 : size), size >= 4 ? 4 : 0);
  float running = 0.0f;
  float result = 0.0f;
  StepFlareValue(1.0f / 60.0f, &value, 0.0f, 1.0f, &result, &running, settings);
  return 0;
}
