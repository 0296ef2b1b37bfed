/*
 * Turns a completed planet into the numbers its renderer reads, along one of two paths chosen by
 * the class code. For giants, ComputeRenderValues settles a base temperature and a cap, and
 * FillGiantBlock then derives the bands, their colours and the shape parameters. For other classes
 * it writes tones and levels from the ranked surface materials and the atmosphere. Randomness
 * comes from a MINSTD state and, for giants, two Mersenne Twisters, all started from the same
 * seed. The order and number of draws are therefore part of the result: adding, removing or moving
 * one changes the values drawn after it.
 */
#include "galaxy/generatordata/planet_render_values.h"

#include <cmath>
#include <utility>

#include "galaxy/generator/material_table.h"
#include "galaxy/generator/planet_class_record.h"
#include "galaxy/generatordata/atmosphere_colours_interface.h"
#include "galaxy/generatordata/colour_swatch_collection.h"
#include "galaxy/generatordata/formulas.h"
#include "galaxy/generatordata/planet_classification.h"
#include "galaxy/generatordata/planet_colours.h"
#include "galaxy/model/fixed_point.h"
#include "src/core/platform/engine_assert.h"
#include "src/core/serialisation/random.h"

// The ten parameters lie in four separate members, and this maps one index onto them. Only the
// first component of the slot is reached, so the others keep what they held.
double& GiantRenderBlock::Param(int index) {
  ENGINE_ASSERT(index >= 0 && index <= 9);
  if (index == 0) return param0.value[0];
  if (index <= 7) return params1to7[index - 1].value[0];
  return index == 8 ? param8.value[0] : param9.value[0];
}

namespace {

// A NaN fails both comparisons and passes through unchanged, here and in the two clamps below.
double ClampSigned(double x) { return x < -1.0 ? -1.0 : x > 1.0 ? 1.0 : x; }
float ClampSignedF(float x) { return x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x; }
double Clamp01(double x) { return x < 0.0 ? 0.0 : x > 1.0 ? 1.0 : x; }

double SlotDouble(const WideFloat& v) {
  return std::ldexp(static_cast<double>(v.mantissa), -24) * std::pow(10.0, v.exponent);
}

// One parameter draw: Gauss(a, b) on the normal generator, or a x U + b on the
// uniform one; `clamped` limits the value to [-1, 1].
struct Draw {
  // With U from 0 to 1, Unit(0.05, 0.3) yields 0.3 to 0.35 and UnitClamped(0.5, -1.0) yields -1 to
  // -0.5.
  bool normal;
  double a, b;
  bool clamped;
};

constexpr Draw Gauss(double mean, double sigma) { return {true, mean, sigma, true}; }
constexpr Draw UnitClamped(double scale, double offset) { return {false, scale, offset, true}; }
constexpr Draw Unit(double scale, double offset) { return {false, scale, offset, false}; }

// Parameters in the order they are drawn.
constexpr int kDrawOrder[10] = {0, 2, 1, 3, 4, 8, 9, 5, 6, 7};

// Regimes A, B, C and D, in draw order.
constexpr Draw kRegimeA[10] = {Gauss(0.3, 0.5),        Gauss(-0.8, 0.5), Gauss(-0.9, 0.1), UnitClamped(0.1, -1.0),
                               UnitClamped(0.1, -1.0), Unit(0.05, 0.3),  Unit(0.25, -1.0), Unit(1.5, -1.0),
                               Unit(2.0, -1.0),        Unit(0.5, -1.0)};
constexpr Draw kRegimeB[10] = {Gauss(0.3, 0.5),        Gauss(-0.5, 0.5), Gauss(-0.7, 0.3), UnitClamped(0.5, -1.0),
                               UnitClamped(2.0, -1.0), Unit(0.05, 0.3),  Unit(0.5, -1.0),  Unit(1.5, -1.0),
                               Unit(2.0, -1.0),        Unit(2.0, -1.0)};
constexpr Draw kRegimeC[10] = {Gauss(0.5, 0.6),       Gauss(0.75, 0.25), Gauss(0.2, 0.4), UnitClamped(0.7, -0.5),
                               UnitClamped(0.6, 0.0), Unit(1.1, -0.4),   Unit(1.0, -1.0), Unit(1.5, -1.0),
                               Unit(2.0, -1.0),       Unit(2.0, -1.0)};
constexpr Draw kRegimeD[10] = {Gauss(0.5, 0.6),        Gauss(-0.5, 0.5), Gauss(0.0, 0.3), UnitClamped(0.5, -1.0),
                               UnitClamped(2.0, -1.0), Unit(0.05, 0.3),  Unit(0.5, -1.0), Unit(1.5, -1.0),
                               Unit(2.0, -1.0),        Unit(2.0, -1.0)};
// Regime F: the two values blended by a drawn weight (both then clamped).
constexpr Draw kBlendFirst[10] = {Gauss(0.3, 0.5), Gauss(-0.5, 0.5), Gauss(-0.7, 0.3), Unit(0.5, -1.0),
                                  Unit(2.0, -1.0), Unit(0.3, 0.6),   Unit(0.5, -1.0),  Unit(1.5, -1.0),
                                  Unit(2.0, -1.0), Unit(2.0, -1.0)};
constexpr Draw kBlendSecond[10] = {Gauss(0.5, 0.6), Gauss(0.75, 0.4), Gauss(0.2, 0.4), Unit(0.7, -0.5),
                                   Unit(0.6, 0.0),  Unit(0.22, 0.75), Unit(1.0, -1.0), Unit(1.5, -1.0),
                                   Unit(2.0, -1.0), Unit(2.0, -1.0)};

// Holds two generators with the same seed. A normal draw does not advance the uniform sequence,
// and a uniform draw does not advance the normal one.
class GiantDraws {
 public:
  explicit GiantDraws(uint64_t seed) {
    const uint32_t lo = static_cast<uint32_t>(seed);
    const uint32_t hi = static_cast<uint32_t>(seed >> 32);
    uniform_.SeedPair(lo, hi);
    normal_.SeedPair(lo, hi);
  }
  double Uniform() { return uniform_.NextUnitDouble(); }
  double Value(const Draw& d) {
    const double v = d.normal ? normal_.NextNormal(d.a, d.b) : d.a * Uniform() + d.b;
    return d.clamped ? ClampSigned(v) : v;
  }

 private:
  MersenneTwister uniform_;
  MersenneTwister normal_;
};

RenderVector FromColour(const Colour4& c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace

void PlanetColours::FillGiantBlock(GiantRenderBlock* block, int32_t planetClass, double baseTemperature, double density,
                                   double cap, uint64_t seed, bool authored) const {
  const double B = baseTemperature;
  GiantDraws draws(seed);

  // Band spacing.
  double top = B + std::pow(density * B / 1300.0, 1.2) / 180.0 * (130000.0 / density);
  // The negated test also replaces a NaN by the cap.
  if (!(top < cap)) top = cap;
  double step = (top - B) / 7.0;
  struct Limits {
    int32_t planetClass;
    double lo, hi;
  };
  static constexpr Limits kStepLimits[] = {{13, 5, 20}, {14, 30, 100}, {15, 50, 100}, {16, 250, 1000}};
  for (const Limits& l : kStepLimits) {
    // This limit comes after the cap and can override it: class 16 gets at least 250 per step, so
    // its last band lies at B + 1500 or higher even under a lower cap.
    if (l.planetClass == planetClass) step = step < l.lo ? l.lo : step > l.hi ? l.hi : step;
  }

  // Bands.
  const int32_t group = planetClass == 11 ? 0 : planetClass == 12 ? 1 : 2;
  float valueSum = 0.0f;
  for (int band = 0; band < 7; ++band) {
    // The span is cut into seven steps but the bands sit at steps 0 to 6, so the last one stays a
    // step short of the top.
    const double t = B + band * step;
    block->BandTemperature(band) = static_cast<float>(t);
    uint32_t packed = 0;
    float value = 0.0f;
    BandColourAt(planetClass, group, seed, static_cast<float>(t), &packed, &value);
    double rgb[3] = {static_cast<float>((packed >> 16) & 0xFFu) * 0.003921569f,
                     static_cast<float>((packed >> 8) & 0xFFu) * 0.003921569f,
                     static_cast<float>(packed & 0xFFu) * 0.003921569f};
    // Authored bodies skip these 14 uniform draws, so their later shape parameters also start from
    // an earlier point of the uniform sequence.
    if (!authored) {
      const double d = 0.1 * draws.Uniform() - 0.05;
      // d shifts all three channels alike by up to 0.05, and k darkens towards the later bands:
      // 0.9 to 1.0 for band 0, but 0.6 to 0.7 for band 6.
      const double k = 0.1 * draws.Uniform() + 0.9 - 0.05 * band;
      for (double& c : rgb) c = Clamp01(k * (c + d));
    }
    block->BandColour(band) = {{rgb[0], rgb[1], rgb[2], 1.0}};
    valueSum += value;
  }
  const float average = valueSum * 0.14285715f;
  const RenderSlot& c0 = block->BandColour(0);
  const RenderSlot& c1 = block->BandColour(1);
  const RenderSlot& c2 = block->BandColour(2);
  // Dividing by the channel sum removes brightness, so the three colour channels of baseChroma add
  // up to the same small constant whatever the brightness of band 0.
  const double chroma = 1.0 / (c0.value[0] + c0.value[1] + c0.value[2]);
  for (int k = 0; k < 4; ++k) {
    block->meanColour.value[k] = (c0.value[k] + c1.value[k] + c2.value[k]) * 0.333333333;
    block->baseChroma.value[k] = c0.value[k] * chroma * 0.01568627450980392;
  }

  // Shape parameters by regime.
  const double V7 = static_cast<double>(Gradients().BandValue(7));
  const double avg = static_cast<double>(average);
  const Draw* regime = nullptr;
  // The order of the tests matters: class 14 takes regime A at any temperature. Class 11 takes C
  // at B = 165 but D at B = 110. From B = 300 upwards no table is chosen, and one of the two
  // computed branches below applies.
  if (planetClass == 14) {
    regime = kRegimeA;
  } else if (B < 100.0) {
    regime = kRegimeB;
  } else if (B < 300.0) {
    regime = planetClass >= 8 && planetClass <= 12 && B > 120.0 && B < 270.0 ? kRegimeC : kRegimeD;
  }
  if (regime != nullptr) {
    for (int k = 0; k < 10; ++k) block->Param(kDrawOrder[k]) = draws.Value(regime[k]);
  } else if ((planetClass == 15 || planetClass == 16) && B > 900.0) {
    // Here the mean band value, relative to that of band 7, steers the first three parameters. At
    // half of it the terms before the random part are 0 for parameters 0 and 2 and about 0.41 for
    // parameter 1.
    block->Param(0) = ClampSigned(1.0 - 2.0 * avg / V7 + (0.8 * draws.Uniform() - 0.4));
    block->Param(2) = ClampSigned(2.0 * avg / V7 - 1.0 + (0.6 * draws.Uniform() - 0.2));
    block->Param(1) = ClampSigned(2.0 * std::sqrt(avg / V7) - 1.0 + (0.7 * draws.Uniform() - 0.2));
    block->Param(3) = ClampSigned(0.5 * draws.Uniform() - 1.0);
    // Reads parameter 1 after its clamp, so that one has to be set first.
    block->Param(4) = ClampSigned(0.8 * draws.Uniform() - 0.4 + block->Param(1));
    block->Param(8) = 0.3 * draws.Uniform() + 0.6;
    block->Param(9) = 0.5 * draws.Uniform() - 1.0;
    block->Param(5) = 1.5 * draws.Uniform() - 1.0;
    block->Param(6) = 2.0 * draws.Uniform() - 1.0;
    block->Param(7) = 2.0 * draws.Uniform() - 1.0;
  } else {
    // One weight serves all ten parameters, which keeps them at the same point between the two
    // sets. With x = 0.25 each takes a quarter of its first value and three quarters of its
    // second.
    const double x = draws.Uniform();
    for (int k = 0; k < 10; ++k) {
      // Separate statements fix the order of the two draws; inside a single expression the
      // language would leave it open.
      const double f1 = draws.Value(kBlendFirst[k]);
      const double f2 = draws.Value(kBlendSecond[k]);
      block->Param(kDrawOrder[k]) = ClampSigned(x * f1 + (1.0 - x) * f2);
    }
  }

  // Above 650 parameter 0 is replaced, whichever regime set it, by a value from -0.995 to -0.8.
  // Otherwise parameters 3 and 4, which are elements 2 and 3 of the array, are swapped as whole
  // slots so that 3 does not exceed 4.
  if (B > 650.0) {
    block->Param(0) = ClampSigned(0.195 * draws.Uniform() - 0.995);
  } else if (block->Param(3) > block->Param(4)) {
    std::swap(block->params1to7[2], block->params1to7[3]);
  }
}

void PlanetColours::ComputeRenderValues(PlanetRenderValues* out, double surfaceTemperature,
                                        const PlanetClassRecord& classRecord, double density, uint64_t seed,
                                        bool authored, const IAtmosphereColours* atmosphereColours) const {
  ENGINE_ASSERT(out != nullptr && atmosphereColours != nullptr);
  // FillGiantBlock receives the raw seed, so draws from this state do not move its generators.
  uint32_t state = WangHashSeed(seed);
  const int32_t c = classRecord.planetClass;

  if (c >= 8 && c <= 18) {
    out->giantFilled = 1;
    float T = static_cast<float>(surfaceTemperature);
    struct Floor {
      int32_t planetClass;
      float spread, base;
    };
    static constexpr Floor kFloors[] = {{13, 30, 250}, {14, 50, 365}, {15, 200, 500}, {16, 500, 1000}};
    for (const Floor& f : kFloors) {
      if (f.planetClass != c) continue;
      // Only classes 13 to 16 spend a draw here. A class 14 body at 300 gets a floor between 365
      // and 415 and is raised to it.
      const float floor = f.base + MinStd::NextInRange(&state, 0.0f, f.spread);
      if (!(T > floor)) T = floor;
    }
    float B = T;
    for (const PlanetColourGradients::Range& r : Gradients().FirstRanges()) {
      // The first range in list order that starts below T decides, and the loop then ends.
      if (!(T > r.first)) continue;
      const float C = r.second + MinStd::NextInRange(&state, -0.1f * T, 0.1f * T);
      // B can rise but not fall. For T = 140 and a range ending at 150, C lies between 136 and
      // 164: C = 155 moves B to 155, while C = 137 leaves it at 140.
      if (!(T > C)) B = C;
      break;
    }
    double cap = 10000.0;
    for (const PlanetColourGradients::Range& r : Gradients().SecondRanges()) {
      // The cap is the end of the last range reached before one that starts above B, which relies
      // on ascending starts. If B lies below the first range, the cap stays 10000.
      if (!(B >= r.first)) break;
      cap = r.second;
    }
    FillGiantBlock(&out->giantBlock, c, B, density, cap, seed, authored);
    // Giants leave here with only giantFilled and giantBlock written; the remaining members keep
    // their earlier contents.
    return;
  }

  const TopMaterials top = TopSurfaceMaterials(classRecord);
  // eMaterials_Count stands for "no material" and is also what topSurfaceMaterial then receives.
  // It must not be used as an index, hence the hasMaterial tests.
  const uint32_t m = top.count > 0 ? top.index[0] : static_cast<uint32_t>(eMaterials_Count);
  const bool hasMaterial = m != static_cast<uint32_t>(eMaterials_Count);
  out->classTone = {atmosphereColours->CloudValue(static_cast<uint32_t>(c)), 0, 0, 0};
  out->surfaceTone = {hasMaterial ? atmosphereColours->FirstMaterialValue(m) : 0.0f, 0, 0, 0};

  const BodyAtmosphere& atmosphere = classRecord.atmosphere;
  const float ocean = static_cast<float>(SlotDouble(atmosphere.oceanMeasure));
  // Maps the measure to -1 to 1: 0 gives -1, 0.5 gives -0.3, and values from about 1.43 upwards
  // stay at 1.
  out->oceanLevel = {ClampSignedF(ocean * 0.7f * 2.0f - 1.0f), -1, -1, -1};

  // Liquid level: how far each ranked material sits inside its liquid range.
  const WideFloat& Ts = atmosphere.surfaceTemperature;
  const WideFloat& P = atmosphere.surfacePressure;
  const int32_t thickness = classRecord.atmosphereThickness;
  const float thicknessFactor = thickness == 1 ? 0.5f : thickness == 2 ? 0.7692308f : thickness == 3 ? 1.0f : 0.0f;
  float share = 0.0f;
  uint32_t ranked = 0;
  for (uint32_t j = 0; j < top.count; ++j) {
    // Counted before the range test, so a material that is not liquid adds nothing to the share
    // but still lowers the mean.
    ++ranked;
    const MaterialProperties& material = MaterialTable[top.index[j]];
    WideFloat Tm, Tb;
    MaterialPhaseTemperatures(material, P, &Tm, &Tb);
    if (!WideFloat::Greater(Ts, material.tripleTemperature) || !WideFloat::Less(Ts, Tb)) continue;
    const double ts = SlotDouble(Ts), tm = SlotDouble(Tm), tb = SlotDouble(Tb);
    const double mid = (tm + tb) / 2.0;
    // o is 0 at the middle of the range and 1 at either end. Between 270 and 370, a surface at 345
    // gives 25 / 50 = 0.5. The clamp below covers a surface between the triple point and Tm, where
    // o would exceed 1.
    const double o = ts > mid ? (ts - mid) / (tb - mid) : (mid - ts) / (mid - tm);
    share += static_cast<float>(Clamp01(o)) * thicknessFactor;
  }
  float L;
  if (ranked > 0) {
    L = 2.0f * share / static_cast<float>(ranked) - 1.0f;
  } else {
    // Without ranked materials the thickness code alone sets the range of the draw. Any code other
    // than 1 to 3 draws nothing and gives -1.
    float x = 0.0f;
    if (thickness == 1) x = MinStd::NextInRange(&state, 0.0f, 0.3f);
    if (thickness == 2) x = MinStd::NextInRange(&state, 0.2f, 0.7f);
    if (thickness == 3) x = MinStd::NextInRange(&state, 0.3f, 1.0f);
    L = 2.0f * x - 1.0f;
  }
  out->liquidLevel = {L, 0, 0, 0};
  out->surfaceTone2 = {hasMaterial ? atmosphereColours->SecondMaterialValue(m) : 0.0f, 0, 0, 0};

  // Melt level: where the melting point lies between the equilibrium and
  // the surface temperature.
  if (hasMaterial) {
    WideFloat Tm, Tb;
    MaterialPhaseTemperatures(MaterialTable[m], P, &Tm, &Tb);
    WideFloat D = Ts;
    D -= atmosphere.equilibriumTemperature;
    double level;
    if (!D.IsZero()) {
      WideFloat above = Tm;
      above -= atmosphere.equilibriumTemperature;
      // With equilibrium 255, surface 288 and melting point 273 the fraction is 18 / 33, so the
      // level is about 0.09.
      level = 2.0 * Clamp01(SlotDouble(WideFloat::Divide(above, D))) - 1.0;
    } else {
      // With no warming above equilibrium the quotient above would divide by zero, so the position
      // between melting and boiling point is used: 1 at or below melting, -1 at or above boiling.
      const double tm = SlotDouble(Tm);
      const double q = (surfaceTemperature - tm) / (SlotDouble(Tb) - tm);
      level = 2.0 * (1.0 - Clamp01(q)) - 1.0;
    }
    out->meltLevel = {static_cast<float>(level), 0, 0, 0};
  } else {
    out->meltLevel = {-1, -1, -1, -1};
  }

  out->topSurfaceMaterial = static_cast<int32_t>(m);
  out->atmosphereClass = classRecord.atmosphereClass;
  out->atmosphereColour =
      FromColour(c == 0 ? atmosphereColours->DefaultColour()
                        : atmosphereColours->ClassColour(static_cast<uint32_t>(classRecord.atmosphereClass)));
  out->atmosphereThickness = thickness;
  out->surfaceFilled = 1;
  out->atmosphereFilled = 1;
}
