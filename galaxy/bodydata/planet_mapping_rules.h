// The planet mapping rules: three ordered rule lists (surface generator,
// atmosphere thickness profile, cloud profile) of a PlanetMapping record;
// each rule is a list of conditions on a planet's physical record and a
// result, and the first rule whose conditions all hold wins (a rule without
// conditions always holds). The planet's look is then described by a
// PlanetSurfaceDescription built from the three results.
//
// The evaluation reads only the checked record (planet_data_checks.h) and
// the planet's physical record, and changes nothing. Any thread.
#pragma once

#include <cstdint>

#include "galaxy/bodydata/planet_data_formats.h"
#include "galaxy/bodydata/planet_data_services.h"
#include "galaxy/generatordata/planet_render_values.h"
#include "src/core/text/string.h"

namespace planet_mapping {

// The volcanism category of a volcanism class code (kind 5).
uint32_t VolcanismCategory(int32_t volcanismClass);
// A decimal number's value in extended precision.
long double RealOf(const WideFloat& value);
// A decimal number truncated towards zero (0 for negative exponents).
long double IntegerOf(const WideFloat& value);

// One condition at `condition` (a checked MappingCondition).
bool EvaluateCondition(const RecordView& view, const PlanetPhysicalRecord& planet, uint64_t bodyAddress,
                       uint32_t condition, uint32_t depth = 0);
// The result offset of the first matching rule of a list, 0 when none.
uint32_t SelectRule(const RecordView& view, uint32_t rules, uint32_t count, const PlanetPhysicalRecord& planet,
                    uint64_t bodyAddress);

}  // namespace planet_mapping

struct PlanetSurfaceDescription {
  int32_t kindCode = 0;
  oStringA generatorName;
  oStringA secondName;
  float valueX = 0.0f;
  float valueY = 0.0f;
  int32_t thicknessIndex = 0;
  oStringA thicknessName;
  float thicknessValues[5] = {};
  int32_t cloudIndex = 0;
  oStringA cloudGeneratorName;
  oStringA cloudSecondName;
  float cloudValues[3] = {};
};

// From the three results (resolved against the view); false, leaving *out,
// when any of them is missing.
bool MakePlanetSurfaceDescription(const RecordView& view, const SurfaceGeneratorChoice* surface,
                                  const ThicknessProfile* thickness, const CloudProfile* cloud,
                                  PlanetSurfaceDescription* out);
// The same with the texts resolved by the mapping service.
bool MakePlanetSurfaceDescription(const IPlanetMapping& mapping, const SurfaceGeneratorChoice* surface,
                                  const ThicknessProfile* thickness, const CloudProfile* cloud,
                                  PlanetSurfaceDescription* out);
// A star's: kind code 25, its generator's names, thickness and cloud 0.
PlanetSurfaceDescription MakeStarSurfaceDescription(const char* generatorName, const char* secondName);
// Value X 0.001, value Y 10 (5 for planet class 0).
void ApplySurfaceDefaults(const PlanetPhysicalRecord& planet, PlanetSurfaceDescription* description);
// The planet's own atmosphere thickness replaces the profile's index when
// group 3 of its look record is valid.
void ApplyThicknessOverride(const PlanetRenderValues& look, PlanetSurfaceDescription* description);
