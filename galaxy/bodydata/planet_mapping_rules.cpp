/*
 * Evaluates mapping rules directly on the record's words and turns the chosen results into a
 * surface description. SelectRule walks a list in order and hands each condition slot to
 * EvaluateCondition, which compares its words with the planet's physical record. The description
 * builders then copy three results and their texts into a fresh PlanetSurfaceDescription. That
 * assignment replaces the whole target, so ApplySurfaceDefaults and ApplyThicknessOverride take
 * effect only when called after it.
 */
#include "galaxy/bodydata/planet_mapping_rules.h"

#include <cmath>
#include <cstring>

namespace planet_mapping {

namespace {

// One standard atmosphere in pascals, built as 100000 + 1325.
WideFloat StandardAtmosphere() {
  // Both terms are whole numbers, so the decimal type gets 101325 without going through a binary
  // fraction.
  WideFloat atmosphere = WideFloat::FromInt(100000);
  atmosphere += WideFloat::FromInt(1325);
  return atmosphere;
}

// Both modes include the threshold itself. An unknown mode fails, so the condition does not hold
// instead of matching every planet.
bool Compare(long double value, uint32_t mode, long double threshold) {
  if (mode == 0) return value <= threshold;
  if (mode == 1) return value >= threshold;
  return false;
}

// Copying the bytes reinterprets the word without an aliasing violation: 0x3F800000 becomes 1.0,
// where a plain cast would give 1065353216.
float FloatOf(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

// The categories do not rise with the class codes: 6 and 7 give 3, while 8 to 13 give 2. Codes
// outside 1 to 14 fall to category 0, which a condition can still ask for with A = 0.
uint32_t VolcanismCategory(int32_t volcanismClass) {
  if (volcanismClass >= 1 && volcanismClass <= 5) return 1;
  if (volcanismClass == 6 || volcanismClass == 7) return 3;
  if (volcanismClass >= 8 && volcanismClass <= 13) return 2;
  if (volcanismClass == 14) return 4;
  return 0;
}

// The mantissa has 24 fraction bits and the exponent is a power of ten: mantissa 0x1800000 is 1.5,
// so with exponent 2 the value is 150.
long double RealOf(const WideFloat& value) {
  return static_cast<long double>(value.mantissa) * 0x1p-24L *
         std::pow(10.0L, static_cast<long double>(value.exponent));
}

long double IntegerOf(const WideFloat& value) {
  if (value.exponent < 0) return 0.0L;
  return std::trunc(RealOf(value));
}

// The condition is four consecutive words, and A, B and C change meaning with the kind. Every slot
// is an offset into the same view, so the view must be the one the checks passed over.
bool EvaluateCondition(const RecordView& view, const PlanetPhysicalRecord& planet, uint64_t bodyAddress,
                       uint32_t condition, uint32_t depth) {
  const uint32_t kind = view.U32(condition);
  const uint32_t a = view.U32(condition + 4);
  const uint32_t b = view.U32(condition + 8);
  const uint32_t c = view.U32(condition + 12);
  switch (kind) {
    case MappingCondition::kAny: {
      // Limits the recursion: groups at depths 0 to 7 are opened, and one at depth 8 counts as not
      // holding.
      if (depth >= 8) return false;
      // One holding member is enough. An empty group fails, whereas a rule with no conditions
      // holds.
      for (uint32_t i = 0; i < b; ++i) {
        if (EvaluateCondition(view, planet, bodyAddress, view.U32(a + 4 * i), depth + 1)) return true;
      }
      return false;
    }
    case MappingCondition::kPlanetClass:
      return planet.planetClass == static_cast<int32_t>(a);
    case MappingCondition::kQuantityP:
      // P is compared as a whole number against a signed integer, so 288.9 still passes a limit of
      // at most 288. Q and pressure keep their fractions and read B as float bits.
      return Compare(IntegerOf(planet.p), a, static_cast<long double>(static_cast<int32_t>(b)));
    case MappingCondition::kQuantityQ:
      return Compare(RealOf(planet.q), a, static_cast<long double>(FloatOf(b)));
    case MappingCondition::kFirstMaterial:
      // Without the count test, a planet with no ranked material would match a condition asking
      // for code 13.
      return planet.materialCount > 0 && planet.firstMaterial == a;
    case MappingCondition::kVolcanismCategory:
      return VolcanismCategory(planet.volcanismClass) == a;
    case MappingCondition::kVolcanismClass:
      return planet.volcanismClass == static_cast<int32_t>(a);
    case MappingCondition::kThickness:
      return planet.atmosphereThickness == static_cast<int32_t>(a);
    case MappingCondition::kPressure: {
      // Thresholds are in atmospheres while the record holds pascals: 202650 Pa is compared as
      // about 2.
      const WideFloat atmospheres = WideFloat::Divide(planet.surfacePressure, StandardAtmosphere());
      return Compare(RealOf(atmospheres), a, static_cast<long double>(FloatOf(b)));
    }
    case MappingCondition::kAtmosphereClass:
      return planet.atmosphereClass == static_cast<int32_t>(a);
    case MappingCondition::kBodyAddress:
      return bodyAddress == ((static_cast<uint64_t>(c) << 32) | b);
    default:
      return false;
  }
}

uint32_t SelectRule(const RecordView& view, uint32_t rules, uint32_t count, const PlanetPhysicalRecord& planet,
                    uint64_t bodyAddress) {
  for (uint32_t r = 0; r < count; ++r) {
    // The stride and the offsets 0, 4 and 8 mirror MappingRule's result, conditions and
    // conditionCount, and must change with it.
    const uint32_t rule = rules + r * 12u;
    const uint32_t conditions = view.U32(rule + 4);
    const uint32_t conditionCount = view.U32(rule + 8);
    // Starting from true makes a rule without conditions match, so rules placed after it in the
    // list are never reached.
    bool all = true;
    for (uint32_t i = 0; i < conditionCount && all; ++i) {
      all = EvaluateCondition(view, planet, bodyAddress, view.U32(conditions + 4 * i));
    }
    if (all) return view.U32(rule);
  }
  return 0;
}

}  // namespace planet_mapping

namespace {

// The description from the three results, their texts given by `text`.
template <class TextOf>
bool FillSurfaceDescription(const TextOf& text, const SurfaceGeneratorChoice* surface,
                            const ThicknessProfile* thickness, const CloudProfile* cloud,
                            PlanetSurfaceDescription* out) {
  // A list with no matching rule gives a null result, and one missing result rejects the whole
  // description before anything is written.
  if (surface == nullptr || thickness == nullptr || cloud == nullptr || out == nullptr) return false;
  PlanetSurfaceDescription d;
  d.kindCode = surface->kindCode;
  d.generatorName = oStringA(text(surface->generatorName));
  d.secondName = oStringA(text(surface->secondName));
  d.thicknessIndex = thickness->index;
  d.thicknessName = oStringA(text(thickness->name));
  for (int i = 0; i < 5; ++i) d.thicknessValues[i] = thickness->values[i];
  d.cloudIndex = cloud->index;
  d.cloudGeneratorName = oStringA(text(cloud->generatorName));
  d.cloudSecondName = oStringA(text(cloud->secondName));
  for (int i = 0; i < 3; ++i) d.cloudValues[i] = cloud->values[i];
  *out = d;
  return true;
}

}  // namespace

bool MakePlanetSurfaceDescription(const RecordView& view, const SurfaceGeneratorChoice* surface,
                                  const ThicknessProfile* thickness, const CloudProfile* cloud,
                                  PlanetSurfaceDescription* out) {
  return FillSurfaceDescription([&view](Ptr32<const char> slot) { return SlotText(view, slot); }, surface, thickness,
                                cloud, out);
}

// Texts resolve against the mapping's own view, so the three results must come from this same
// mapping.
bool MakePlanetSurfaceDescription(const IPlanetMapping& mapping, const SurfaceGeneratorChoice* surface,
                                  const ThicknessProfile* thickness, const CloudProfile* cloud,
                                  PlanetSurfaceDescription* out) {
  return FillSurfaceDescription([&mapping](Ptr32<const char> slot) { return mapping.TextOf(slot); }, surface, thickness,
                                cloud, out);
}

PlanetSurfaceDescription MakeStarSurfaceDescription(const char* generatorName, const char* secondName) {
  PlanetSurfaceDescription d;
  d.kindCode = 25;
  d.generatorName = oStringA(generatorName != nullptr ? generatorName : "");
  d.secondName = oStringA(secondName != nullptr ? secondName : "");
  return d;
}

void ApplySurfaceDefaults(const PlanetPhysicalRecord& planet, PlanetSurfaceDescription* description) {
  description->valueX = 0.001f;
  description->valueY = planet.planetClass == 0 ? 5.0f : 10.0f;
}

// Only the index changes; the thickness name and values stay those of the selected profile.
void ApplyThicknessOverride(const PlanetRenderValues& look, PlanetSurfaceDescription* description) {
  if (look.atmosphereFilled != 0) description->thicknessIndex = look.atmosphereThickness;
}
