/*
 * Builds a star's drawing record by copying the authored default words and overwriting selected
 * ones with curves of type, temperature, radius and luminosity. BuildStarAppearance finds the
 * default resource, lets FillStarAppearance do the numeric work, then adds the material names.
 * StarTypeIndex comes first in the fill, since its code picks the effect names and the white
 * dwarf, black hole or cool-star branches. The component's own state is the resource reference and
 * the flare scale read on attachment; the fill itself works on its arguments alone.
 */
#include "galaxy/systemscene/star_appearance.h"

#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "galaxy/bodydata/planet_data_services.h"
#include "galaxy/generatordata/star_class_tables.h"
#include "galaxy/sectors/sector_stars.h"
#include "galaxy/systems/body_kinds.h"

namespace {

// Linear step from 0 at a to 1 at b, held at the ends. With a above b it falls as x rises:
// Ramp(500, 2000, 0) is 0.75. The two bounds must differ.
double Ramp(double x, double a, double b) {
  const double t = (x - a) / (b - a);
  return t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
}

double Clamp(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

bool IsOwnTypeCode(int32_t code) {
  return (code >= 0 && code <= 8) || code == 11 || (code >= 25 && code <= 39) || code == 41 || code == 42;
}

bool IsWhiteDwarf(int32_t u) { return u >= 25 && u <= 40; }
bool IsCool(int32_t u) { return u == 7 || u == 8 || u == 11; }

}  // namespace

// A code of 48 also results from a negative group or a missing table. It matches no special case
// later, so such a star gets "Star_A", the common flare and the general colour curves.
int32_t StarTypeIndex(const StarBody& star) {
  if (IsOwnTypeCode(star.starKind)) return star.starKind;
  const int32_t group = star.luminosityClass;
  if (group == 23 || group == 24) return 25;
  if (group < 0 || group > 22) return 48;
  const StarClassTable* table = GetStarClassTable(LuminosityCategory(static_cast<uint32_t>(group)));
  if (table == nullptr) return 48;
  // Truncated and limited before the cast, because converting an out-of-range double to an
  // unsigned integer is undefined: 5778.9 gives 5778, and a negative temperature gives 0.
  const double t = std::trunc(static_cast<double>(star.temperature));
  const uint32_t kelvin = t <= 0.0 ? 0u : (t >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(t));
  return table->ClassAtTemperature(kelvin).kind;
}

const char* StarEffectName(int32_t u) {
  switch (u) {
    case 0:
    case 1:
      return "Star_B";
    case 2:
      return "Star_A";
    case 3:
      return "Star_F";
    case 4:
      return "Star_G";
    case 5:
      return "Star_K";
    case 6:
      return "Star_M";
    case 7:
      return "Star_L";
    case 8:
      return "Star_T";
    case 11:
      return "Star_Y";
    case 41:
    case 42:
      return "BlackHole";
    default:
      break;
  }
  // Code 25 is tested apart because it belongs with 31 to 40, not with the neighbouring 26 to 30.
  if (u >= 26 && u <= 30) return "Star_DA";
  if (u == 25 || (u >= 31 && u <= 40)) return "Star_D";
  return "Star_A";
}

const char* LensFlareName(int32_t u) {
  if (u == 7 || u == 8 || u == 11) return "LensFlare_Star_Y";
  if (u == 41 || u == 42) return "LensFlare_BlackHole";
  return "LensFlare_Star";
}

// The defaults are copied first, so a word that no step below sets keeps its authored value. Step
// 11 depends on this: it scales words 8 to 11 as they came from the copy.
bool FillStarAppearance(const StarBody& star, const uint32_t* defaults, float flareScale, StarAppearanceRecord* out) {
  if (defaults == nullptr || out == nullptr) return false;
  StarAppearanceRecord& r = *out;
  std::memcpy(r.words, defaults, sizeof r.words);
  const int32_t u = StarTypeIndex(star);
  r.effectName = oStringA(StarEffectName(u));
  r.flareName = oStringA(LensFlareName(u));
  r.words[7] = 0;
  r.words[55] = 0;
  const double T0 = star.temperature;
  // Scaled radius used by all the size curves; a radius of 6.96e8 gives about 1. The product is
  // rounded to float before the double arithmetic.
  const double R = static_cast<double>(static_cast<float>(star.radius * 1.4367816e-9f));
  r.SetFloat(98, static_cast<float>(7725708.0 - Ramp(R, 0.1, 0.5) * 1773476.0));
  r.SetFloat(152, 1.0f);
  r.SetFloat(153, 0.0f);
  r.SetFloat(154, 1.0f);
  double T = T0;
  // The floor of 250 is for cool types and affects T alone. T0 stays as given, and the later
  // curves use one or the other, so they are not interchangeable.
  if (IsCool(u) && T < 250.0) T = 250.0;

  // Step 5: the two colour triples.
  double first[3], second[3];
  double w = 0.0, t = 1.0;
  if (IsWhiteDwarf(u)) {
    // At 22500 k is 0.5, which makes the first triple 0.41, 0.585, 0.905.
    const double k = Ramp(T, 5000.0, 40000.0);
    first[0] = -0.18 * k + 0.5;
    first[1] = -0.13 * k + 0.65;
    first[2] = 0.03 * k + 0.89;
    second[0] = -0.22 * k + 0.465;
    second[1] = -0.25 * k + 0.625;
    second[2] = 0.25 * k + 0.75;
  } else if (u == 41 || u == 42) {
    first[0] = first[1] = first[2] = 0.0;
    second[0] = second[1] = second[2] = 0.0;
  } else {
    // Bell curve that would peak at 1.517 at 14530 and is cut to 1. Above the peak it cannot drop
    // under 0.1206: at 30000 the bell gives about 0.054, so 0.1206 is used.
    double v = 1.517 * std::exp(-0.5 * 2.7917189e-8 * (T - 14530.0) * (T - 14530.0));
    const double d = T > 14530.0 ? 0.1206 : 0.0;
    v = v < d ? d : (v < 1.0 ? v : 1.0);
    const double h =
        T > 10000.0 ? 1.0 : Clamp(2.731 * std::exp(-0.5 * 6.25e-8 * (T - 14200.0) * (T - 14200.0)), 0.0, 1.0);
    double tt = T < 7000.0 ? -8.696e-9 * T * T + 1.847e-4 * T + 0.1736 : std::exp(0.309 - 0.000133 * T) + 0.137;
    const double o = (Ramp(T, 0.0, 2000.0) + 1.0) * 0.5 * tt;
    const double hb = Ramp(T, 2000.0, 0.0) * 0.15 + h;
    v = Ramp(T, 0.0, 3000.0) * v;
    // Dims both triples around 8000: t is 0.3 there, 0.65 at 7000, and 1 from 6000 down and from
    // 10000 up.
    t = (Ramp(T, 8000.0, 10000.0) + Ramp(T, 8000.0, 6000.0)) * 0.7 + 0.3;
    // Non-zero only between 6000 and 8000, with its peak of 1 at 6500; at 7250 it is 0.5.
    w = Ramp(T, 8000.0, 6500.0) * Ramp(T, 6000.0, 6500.0);
    const double a0 = o + 0.2 * w;
    const double a1 = 0.1 * w + v;
    if (IsCool(u)) {
      const double b0 = (Ramp(T, 1800.0, 2500.0) * 0.7 + 0.3) * a0;
      const double b2 = Ramp(T, 1800.0, 1250.0) * hb;
      double b1 = Ramp(T, 1800.0, 1250.0) * a1;
      // From 1800 up the ramp makes b1 zero, so this floor alone keeps the middle component above
      // zero. At 2000, where t is 1, it is stored as 0.015 while the third component is 0.
      if (!(b1 > 0.045)) b1 = 0.045;
      first[0] = b0 * t / 3.0;
      first[1] = b1 * t / 3.0;
      first[2] = b2 * t / 3.0;
    } else {
      first[0] = a0 * t;
      first[1] = a1 * t;
      first[2] = hb * t;
    }
    const double c = T > 15000.0 ? 0.2096 : 0.0;
    const double p = T < 40000.0 ? -6.314e-9 * T * T + 1.181e-4 * T - 0.05009 + 7.758e-14 * T * T * T : 0.0;
    const double k = c > p ? c : (p < 2.0 ? p : 2.0);
    const double q =
        T < 11000.0 ? std::exp(4.917 - 0.0001057 * T) - 135.2 + 0.01356 * T - 5.643e-7 * T * T + 9.238e-12 * T * T * T
                    : 0.6;
    double s = T > 3400.0 ? Ramp(T, 7500.0, 5000.0) * 0.25 + 0.17 + std::exp(2.202 - 0.0004152 * T)
                          : std::exp(0.002988 * T - 11.9) + 0.947;
    s = Clamp(s, 0.0, 2.0) * (Ramp(T, 0.0, 2000.0) + 1.0) * 0.5;
    // Halves q between 1400 and 2800; m is back at 1 from 1100 down and from 3500 up.
    const double m = Clamp((Ramp(T, 2800.0, 3500.0) + Ramp(T, 1400.0, 1100.0)) * 0.5 + 0.5, 0.0, 1.0);
    const double qq = m * q;
    const double e0 = 0.2 * w + s;
    const double e1 = 0.1 * w + k;
    const double fade = Ramp(T, 0.0, 3000.0);
    if (IsCool(u)) {
      second[0] = e0 * fade * t / 3.0;
      second[1] = Ramp(T, 1800.0, 1250.0) * e1 * fade * t / 3.0;
      second[2] = Ramp(T, 1800.0, 1250.0) * qq * fade * t / 3.0;
    } else {
      second[0] = e0 * fade * t;
      second[1] = e1 * fade * t;
      second[2] = qq * fade * t;
    }
  }
  for (int i = 0; i < 3; ++i) {
    r.SetFloat(64 + i, static_cast<float>(first[i]));
    r.SetFloat(35 + i, static_cast<float>(second[i]));
  }
  // Step 6.
  for (int i = 0; i < 3; ++i) {
    // Bit copies of the second triple. Word 67 + i must be written before the next two lines read
    // it. Word 73 lies between the last two groups and is set separately.
    r.words[67 + i] = r.words[35 + i];
    r.words[70 + i] = r.words[67 + i];
    r.words[74 + i] = r.words[67 + i];
  }
  r.SetFloat(73, 1.0f);
  // Step 7.
  double g = T0 > 3800.0 ? std::exp(2.549 - 0.001087 * T0) + 0.06266 : std::exp(0.001082 * T0 - 6.078) + 0.05406;
  if (g < 0.15) g = 0.15;
  double word22 = (Ramp(T, 1400.0, 2200.0) + 1.0) * 0.5 * g;
  // Example at 7000: g is raised to 0.15, halved to 0.075, then lifted to 0.1. For type 2 the next
  // step adds 0.075, which just reaches its cap of 0.175.
  if (T > 6000.0 && T < 8000.0) {
    word22 *= 0.5;
    if (word22 < 0.1) word22 = 0.1;
  }
  if (u == 2) {
    word22 += 0.075;
    if (word22 > 0.175) word22 = 0.175;
  }
  // Step 8.
  const bool dwarf = IsWhiteDwarf(u);
  // White dwarfs take fixed values and discard the curve result above. Words 97 and 38 are set in
  // this branch alone; other stars keep the defaults there.
  if (dwarf) {
    word22 = 0.0664;
    r.SetFloat(24, 17.0f);
    r.SetFloat(23, 0.18f);
    r.SetFloat(96, 0.045f);
    r.SetFloat(97, 0.35f);
    r.SetFloat(38, 2.3398f);
  } else {
    // With T and T0 both 16500 the ramps are 1 and 0.5, giving 1.25 * 25 = 31.25.
    r.SetFloat(24, static_cast<float>(Ramp(T, 0.0, 2000.0) * (Ramp(T0, 3000.0, 30000.0) * 0.5 + 1.0) * 25.0));
    r.SetFloat(23, static_cast<float>(Ramp(T, 0.0, 3000.0) * 0.613 - Ramp(R, 1.7, 3.0) * 0.45));
    r.SetFloat(
        96, static_cast<float>(Ramp(T, 0.0, 2500.0) * (0.0845 - Ramp(R, 1.7, 3.0) * 0.05 + Ramp(R, 0.5, 0.08) * 0.03)));
  }
  r.SetFloat(22, static_cast<float>(word22));
  // Step 9.
  r.SetFloat(41, static_cast<float>(Ramp(T, 0.0, 2000.0) * 3.6));
  // Falls from about 217 at R 0 towards 9.88 for large stars, so a non-negative R stays inside the
  // clamp.
  r.SetFloat(20, static_cast<float>(Clamp(std::exp(5.33474 - 0.829464 * R) + 9.8817, 1.0, 1000.0)));
  r.SetFloat(28, static_cast<float>(1.0 - Ramp(R, 1.7, 3.0) * 0.6));
  r.SetFloat(29, static_cast<float>(3.0 + Ramp(R, 1.7, 3.0) * 7.0));
  uint8_t flag = dwarf ? 0 : 1;
  // Writes one byte of the word; the other three keep the default's bits.
  std::memcpy(&r.words[99], &flag, 1);
  r.SetFloat(103, static_cast<float>(Ramp(R, 0.01, 1500.0) * 1e10 + 14999999.0));
  // Step 10.
  const double luminosity = star.luminosity;
  // A negative luminosity counts as 0, which keeps the square root valid and ends at the lower
  // limit 0.01. A luminosity of 4 gives 2 here and 100 in word 156.
  const double w155 = Clamp(std::sqrt(luminosity > 0.0 ? luminosity : 0.0), 0.01, 1000.0);
  r.SetFloat(155, static_cast<float>(w155));
  r.SetFloat(156, static_cast<float>(w155 * 50.0));
  r.SetFloat(157, static_cast<float>(Ramp(T0, 8000.0, 30000.0) * 0.5 + 2.5));
  // 0.2 up to 1000, 0.15 between 4000 and 8000, and 0.11 from 30000 up.
  const double w158 = Ramp(T0, 4000.0, 1000.0) * 0.05 + 0.15 - Ramp(T0, 8000.0, 30000.0) * 0.04;
  r.SetFloat(158, static_cast<float>(w158));
  r.SetFloat(159, 2.5f);
  r.SetFloat(160, static_cast<float>(w158));
  r.SetFloat(161, 0.5f);
  // Step 11.
  for (uint32_t i = 8; i <= 11; ++i) r.SetFloat(i, flareScale * r.Float(i));
  // Step 12.
  if (flag != 0) {
    // Skipped for white dwarfs, whose words keep the defaults. The factor is 0.5 at R 0.05, 1 at R
    // 1, 0.5 at R 5 and 0.1 from R 100 up.
    const double f = Ramp(R, 0.0, 0.1) * (1.0 - Ramp(R, 1.0, 5.0) * 0.5 - Ramp(R, 5.0, 100.0) * 0.4);
    r.SetFloat(114, static_cast<float>(0.335 * f));
    r.SetFloat(115, static_cast<float>(0.505 * f));
    r.SetFloat(105, static_cast<float>(0.335 * f));
    r.SetFloat(106, static_cast<float>(0.739 * f));
    r.SetFloat(134, static_cast<float>(1.0 - Ramp(R, 1.0, 27.0) * 0.8185));
  }
  return true;
}

// --- The component ------------------------------------------------------------------------------

StarAppearanceComponent::StarAppearanceComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

void StarAppearanceComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IStarAppearance>(registry, this, clearing);
}

void StarAppearanceComponent::OnAttached() {
  if (Data() == nullptr || DataBytes() == 0) return;
  // Data that is too short is logged and ignored as a whole; longer data is accepted and its tail
  // is not read. Missing data leaves the scale at 1 without a message.
  if (DataBytes() < sizeof(StarAppearanceData)) {
    ObjectLogFormat(1, "StarAppearanceComponent: %u bytes of data, %u needed; the flare scale stays 1", DataBytes(),
                    static_cast<uint32_t>(sizeof(StarAppearanceData)));
    return;
  }
  StarAppearanceData data;
  std::memcpy(&data, Data(), sizeof data);
  flareScale_ = data.flareScale;
}

bool StarAppearanceComponent::BuildStarAppearance(const StarBody& star, std::unique_ptr<StarAppearanceRecord>* record) {
  // Resolving is tried again on each call until it succeeds, so the resource provider may appear
  // after this component.
  if (!resources_.ref.IsResolved()) {
    if (GameObject* owner = GetOwner()) owner->ResolveInHierarchy(resources_.ref);
  }
  IStarResources* resources = resources_.Get();
  const StarResourceData* defaults = resources != nullptr ? resources->FindByName(kDefaultName) : nullptr;
  if (defaults == nullptr) return false;
  // Filled in a local first and moved out at the end, so a failed build leaves the caller's record
  // alone.
  auto built = std::make_unique<StarAppearanceRecord>();
  // The resource is read as raw words, so it must be at least as large as the record's word array.
  if (!FillStarAppearance(star, reinterpret_cast<const uint32_t*>(defaults), flareScale_, built.get())) return false;
  for (uint32_t i = 0; i < StarAppearanceRecord::kMaterialNames; ++i) {
    const char* name = resources->FindWordText(kDefaultName, StarResourceData::kFirstNameWord + i);
    built->materialNames[i] = oStringA(name != nullptr ? name : "");
  }
  *record = std::move(built);
  return true;
}

bool StarAppearanceComponent::AppendDefaultWait(ReadinessReporter& reporter) {
  return reporter.AddReasonText("Waiting for star resource 'Default'");
}
