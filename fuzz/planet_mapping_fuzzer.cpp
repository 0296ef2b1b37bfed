// Fuzzes the planet mapping rules ("PlanetMapping"): the record's checks as
// the component adds it (slots, counts, texts, condition depth and cycles,
// profile indices), then a set of planets evaluated against the three rule
// lists and the chosen results made into surface descriptions.
#include <cstddef>
#include <cstdint>

#include "galaxy/bodydata/planet_data_components.h"
#include "galaxy/bodydata/planet_mapping_rules.h"
#include "planet_data_fuzz_input.h"
#include "src/core/memory/early_setup.h"

namespace {

constexpr uint64_t kSol = 10477373803ull;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const planet_data_fuzz::AlignedBlock block(data, size);
  PlanetMappingComponent mapping(nullptr, nullptr);
  if (!mapping.AddMapping("fuzz", block.View(), planet_data_fuzz::kRootOffset)) return 0;
  const double temperatures[] = {0.0, 150.0, 300.0, 300.9, 5000.0};
  const double masses[] = {0.01, 1.0, 300.0};
  for (int32_t planetClass = -1; planetClass <= 20; ++planetClass) {
    for (double p : temperatures) {
      for (double q : masses) {
        PlanetPhysicalRecord planet;
        planet.planetClass = planetClass;
        planet.p = WideFloat::FromDouble(p);
        planet.q = WideFloat::FromDouble(q);
        planet.surfacePressure = WideFloat::FromDouble(p * 300.0);
        planet.atmosphereThickness = planetClass & 3;
        planet.atmosphereClass = planetClass + 2;
        planet.volcanismClass = planetClass - 3;
        planet.firstMaterial = static_cast<uint32_t>(planetClass) & 15;
        planet.materialCount = static_cast<uint32_t>(planetClass) % 4;
        const uint64_t address = kSol | (static_cast<uint64_t>(planetClass & 511) << 55);
        PlanetSurfaceDescription description;
        if (MakePlanetSurfaceDescription(mapping.View(), mapping.SelectSurfaceGenerator(planet, address),
                                         mapping.SelectThicknessProfile(planet, address),
                                         mapping.SelectCloudProfile(planet, address), &description)) {
          ApplySurfaceDefaults(planet, &description);
        }
      }
    }
  }
  for (int32_t index = -1; index <= 9; ++index) {
    mapping.GetThicknessProfile(index);
    mapping.GetCloudProfile(index);
  }
  return 0;
}
