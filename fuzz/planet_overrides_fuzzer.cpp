// Fuzzes the planet overrides ("PlanetVisOverrideList"): the list's checks
// as the component adds it, then every accepted entry applied to a look
// record and the record turned into the 52-slot parameter block.
#include <cstddef>
#include <cstdint>

#include "galaxy/bodydata/planet_data_components.h"
#include "galaxy/bodydata/planet_render_params.h"
#include "planet_data_fuzz_input.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const planet_data_fuzz::AlignedBlock block(data, size);
  PlanetOverridesComponent overrides(nullptr, nullptr);
  if (!overrides.AddList("fuzz", block.View(), planet_data_fuzz::kRootOffset)) return 0;
  // The accepted list's entries, by the addresses they name.
  const auto* list =
      reinterpret_cast<const PlanetVisOverrideList*>(block.View().Bytes() + planet_data_fuzz::kRootOffset);
  const PlanetVisOverrideEntry* entries = SlotTarget(block.View(), list->entries);
  for (uint32_t i = 0; i < list->count && entries != nullptr; ++i) {
    const uint64_t address = entries[i].BodyAddress();
    if (!overrides.HasOverride(BodyAddress(address))) __builtin_trap();
    PlanetVisualParams look;
    overrides.ApplyOverride(BodyAddress(address), look);
    PlanetRenderParams params;
    BuildPlanetRenderParams(&params, look, 0.1);
  }
  return 0;
}
