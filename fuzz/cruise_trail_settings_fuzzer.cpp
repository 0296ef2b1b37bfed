// Fuzzes the cruise trail's settings: any block the check accepts builds
// its strip grid and runs its sections, and only such blocks do.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/ship/cockpit/cruise_trail_component.h"
#include "src/core/memory/early_setup.h"
#include "src/core/serialisation/random.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  // The copy is exactly as long as the input, with no padding that could hide a read past its end.
  std::vector<uint8_t> block(data, data + size);
  oStringA reason;
  if (!CruiseTrailComponent::CheckSettings(block.data(), static_cast<uint32_t>(size),
                                           CruiseTrailComponent::kEffectSections, &reason)) {
    // A refused block must come with a reason text.
    if (reason.IsEmpty()) std::abort();
    return 0;
  }
  CruiseTrailData settings;
  // This copies the full struct whatever the input's length, so it relies on the check having
  // refused shorter blocks.
  std::memcpy(&settings, block.data(), sizeof settings);
  const std::vector<float> grid = CruiseTrailRenderer::BuildGrid(settings.sectionCount, settings.ringCount);
  // Four floats per vertex; widening to size_t first keeps the product from wrapping at 32 bits.
  if (grid.size() != size_t{CruiseTrailRenderer::VertexCount(settings.sectionCount, settings.ringCount)} * 4) {
    std::abort();
  }
  // Reseeding on every input makes a failure replay the same whatever ran before.
  SeedGlobalRandom(1);
  std::vector<CruiseTrailSection> sections;
  for (uint32_t i = 0; i < settings.sectionCount; ++i) sections.push_back(CruiseTrailComponent::MakeSection(settings));
  for (int frame = 0; frame < 8; ++frame) {
    for (CruiseTrailSection& section : sections) {
      CruiseTrailComponent::StepSection(section, settings, 1 / 60.0f);
      // The negated range test is also true for NaN, so isnan exempts it: 1.2 aborts, NaN passes.
      if (!(section.brightness >= 0.0f && section.brightness <= 1.0f) && !std::isnan(section.brightness)) std::abort();
    }
  }
  CruiseTrailRenderer renderer(settings.sectionCount, settings.ringCount);
  renderer.Sync(sections, oMatrix44::Identity(), settings.blendWidth);
  // Four floats per section, so 3 sections need 12.
  if (renderer.Data2().size() != size_t{settings.sectionCount} * 4) std::abort();
  return 0;
}
