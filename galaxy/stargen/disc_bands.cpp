/*
 * Turns a disc's composition, mass and radii into coloured bands stored in the node's cells.
 * DiscNode::Finalise gathers the tables and a seed, and BuildDiscBands then classifies the disc,
 * derives its base opacity and appends the base band, the bands on length scales and the resonance
 * bands. Resonance gaps are collected early but become bands last, scaled against the strongest of
 * them. After the seed, the draws come from one local generator, so adding, removing or reordering
 * one changes what follows within the disc and takes nothing more from the state.
 */
#include "galaxy/stargen/disc_bands.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/mass_type.h"
#include "galaxy/generator/random_draws.h"
#include "galaxy/generator/resonance_factors.h"
#include "galaxy/generatordata/atmosphere_class_table.h"
#include "galaxy/generatordata/planet_classification.h"
#include "galaxy/generatordata/resonance_tables.h"
#include "galaxy/generatordata/ring_colour_palettes.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"
#include "src/core/platform/engine_assert.h"

namespace {

WideFloat Quotient(int64_t num, int64_t den) {
  return WideFloat::Divide(WideFloat::FromInt64(num, 0), WideFloat::FromInt64(den, 0));
}

// Clamped at both ends: 0.5 gives 128, 1 gives 256 and so 255, and a negative opacity gives 0.
uint8_t OpacityByte(const WideFloat& o) {
  const int32_t v = WideFloat::Multiply(WideFloat::FromInt(256, 0), o).ToInt();
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

struct BandPalette {
  const uint8_t* entries = nullptr;
  uint32_t count = 0;

  // One draw; an empty palette gives black.
  void Pick(MinstdRandomRef& random, uint8_t colour[3]) const {
    // Drawn before the empty test, so a missing palette leaves the later draws of positions and
    // widths unchanged.
    const uint32_t r = random.Next();
    if (count == 0) {
      colour[0] = colour[1] = colour[2] = 0;
      return;
    }
    std::memcpy(colour, entries + 3 * size_t(r % count), 3);
  }
};

// Pairs the orbiting satellites of the disc's primary with the table rows; a pair can give one gap
// from the inner ratio and one from the outer. `strongest` is raised but not reset, so the caller
// starts it at zero.
void AddResonanceGaps(const DiscNode& node, std::vector<ResonanceGap>* gaps, WideFloat* strongest,
                      const DiscBandSources& sources) {
  const PrimaryNode* owner = dynamic_cast<const PrimaryNode*>(node.parent);
  if (owner == nullptr) return;
  const WideFloat inner = node.innerRadius;
  const WideFloat outer = node.outerRadius;
  const WideFloat extent = WideFloat::Subtract(outer, inner);
  for (uint32_t i = 0; i < owner->satellites.count; ++i) {
    const SatelliteNode* s = owner->satellites[i];
    if (s->kind != kNodeOrbit) continue;
    const WideFloat aH = s->GetRadius();
    const WideFloat mH = s->GetMass(true);
    for (uint32_t k = 0; k < sources.resonanceCount; ++k) {
      const ResonanceFactors& f = sources.resonances[k];
      const WideFloat r1 = WideFloat::Multiply(f.innerRatio, aH);
      // Strict at both edges, so extent is above zero when it divides and the position lies
      // between 0 and 1: radii 100 to 200 with a resonance at 150 give 0.5.
      if (WideFloat::Less(inner, r1) && WideFloat::Less(r1, outer)) {
        const WideFloat d = WideFloat::Subtract(aH, r1);
        const WideFloat strength = WideFloat::Divide(WideFloat::Multiply(mH, f.innerWeight), WideFloat::Multiply(d, d));
        if (WideFloat::Greater(strength, *strongest)) *strongest = strength;
        gaps->push_back({WideFloat::Divide(WideFloat::Subtract(r1, inner), extent), strength});
      }
      const WideFloat r2 = WideFloat::Multiply(aH, f.outerRatio);
      if (WideFloat::Less(inner, r2) && WideFloat::Less(r2, outer)) {
        const WideFloat d = WideFloat::Subtract(aH, r2);
        const WideFloat strength = WideFloat::Divide(WideFloat::Multiply(f.outerWeight, mH), WideFloat::Multiply(d, d));
        if (WideFloat::Greater(strength, *strongest)) *strongest = strength;
        gaps->push_back({WideFloat::Divide(WideFloat::Subtract(r2, inner), extent), strength});
      }
    }
  }
}

}  // namespace

void SortResonanceGaps(ResonanceGap* first, ResonanceGap* last) {
  for (;;) {
    const ptrdiff_t n = last - first;
    if (n <= 15) {
      for (ptrdiff_t k = 1; k < n; ++k) {
        const ResonanceGap moving = first[k];
        ptrdiff_t at = k;
        while (at > 0 && WideFloat::Less(moving.strength, first[at - 1].strength)) {
          first[at] = first[at - 1];
          --at;
        }
        first[at] = moving;
      }
      return;
    }
    const WideFloat& a = first[0].strength;
    const WideFloat& b = first[n / 2].strength;
    const WideFloat& c = first[n - 1].strength;
    // A copy, unlike the references a, b and c: the swaps below move records, and a reference
    // would then show another strength halfway through the partition.
    WideFloat pivot;
    if (WideFloat::Less(a, b)) {
      pivot = WideFloat::Less(b, c) ? b : (WideFloat::Less(a, c) ? c : a);
    } else {
      pivot = WideFloat::Less(a, c) ? a : (WideFloat::Less(b, c) ? c : b);
    }
    ptrdiff_t i = 0;
    ptrdiff_t j = n - 1;
    // Both scans stop at a strength equal to the pivot, which is itself in the range, so neither
    // runs past an end. Afterwards j < i, and a record left between them is in its final place.
    while (i <= j) {
      while (WideFloat::Less(first[i].strength, pivot)) ++i;
      while (WideFloat::Less(pivot, first[j].strength)) --j;
      if (i <= j) {
        std::swap(first[i], first[j]);
        ++i;
        --j;
      }
    }
    SortResonanceGaps(first, first + j + 1);
    first += i;
  }
}

bool BuildDiscBands(uint32_t twisterNumber, DiscNode& node, const DiscBandSources& sources) {
  // A multiplicative generator never leaves zero, so a seed of 0 becomes 1.
  uint32_t state = twisterNumber == 0 ? 1 : twisterNumber;
  MinstdRandomRef random(&state);

  const MassTypeComposition comp = node.GetComposition(true);
  WideFloat fractions[eMassTypes_Count];
  MassTypeComposition::FractionsReversed(comp, fractions);
  const WideFloat total = WideFloat::SumOfFour(comp.mass);

  const WideFloat u = random.UniformWideFloat(WideFloatZero, WideFloatOne);
  const WideFloat two = WideFloat::FromInt(2, 0);
  // Bends the even draw towards small values but keeps the range 0 to 1: u = 0.5 gives (e - 1) /
  // (e^2 - 1), about 0.27.
  const WideFloat x =
      WideFloat::Divide(WideFloat::Subtract(WideFloat::Pow(EulerE, WideFloat::Multiply(u, two)), WideFloatOne),
                        WideFloat::Subtract(WideFloat::Pow(EulerE, two), WideFloatOne));
  // FractionsReversed gives metal, rock, ice, gas.
  if (sources.classify != nullptr) sources.classify(fractions[2], fractions[1], fractions[0], x, node.classBlock);
  // The class word is unsigned; read as signed, a disc that fits no class is -1 again and fails
  // the range tests below.
  const int32_t discClass = static_cast<int32_t>(node.classBlock[0]);

  const WideFloat inner = node.innerRadius;
  const WideFloat outer = node.outerRadius;
  const WideFloat sigma = WideFloat::Divide(
      total, WideFloat::Multiply(
                 WideFloat::Subtract(WideFloat::Multiply(outer, outer), WideFloat::Multiply(inner, inner)), Pi));
  WideFloat reference;
  if (discClass >= 0 && static_cast<uint32_t>(discClass) < sources.classCount)
    reference = sources.classes[discClass].density;
  // Ten times the class's reference density is fully opaque: a disc at 5 times the reference gets
  // 0.5, one at 20 times gets 1.
  const WideFloat op = Clamp(WideFloat::Divide(WideFloat::Divide(sigma, reference), WideFloat::FromInt(10, 0)),
                             WideFloatZero, WideFloatOne);

  std::vector<ResonanceGap> gaps;
  WideFloat strongest;
  AddResonanceGaps(node, &gaps, &strongest, sources);

  BandPalette palette;
  if (discClass >= 0 && discClass < 4 && sources.palettes[discClass] != nullptr) {
    palette.entries = sources.palettes[discClass];
    palette.count = sources.paletteCounts[discClass];
  }

  std::vector<DiscBand> bands;
  {
    DiscBand base{};
    palette.Pick(random, base.colour);
    // The start is at most 0.1 and the end at least 0.9, so the base band covers the middle of the
    // disc and may overhang either edge.
    base.start = random.UniformWideFloat(Quotient(-4, 10), Quotient(1, 10));
    base.end = random.UniformWideFloat(Quotient(9, 10), Quotient(14, 10));
    base.opacity = OpacityByte(op);
    bands.push_back(base);
  }

  const WideFloat width = WideFloat::Subtract(outer, inner);
  const WideFloat third = Quotient(1, 3);
  const WideFloat quarter = Quotient(1, 4);
  // The scales are 10^7, 10^6, 10^5 and 10^4. One that fits fewer than 3 times is skipped as too
  // coarse; one that fits more than 100 times ends the loop, as finer ones fit even more often. A
  // width of 5 x 10^6 gives 0.5, 5, 50 and 500, so 10^6 and 10^5 are used.
  for (int32_t k = 0; k < 4; ++k) {
    const WideFloat scale = WideFloat::FromInt(1, 7 - k);
    const WideFloat n = WideFloat::Divide(width, scale);
    if (WideFloat::Less(n, WideFloat::FromInt(3, 0))) continue;
    if (WideFloat::Greater(n, WideFloat::FromInt(100, 0))) break;
    // Sets how far a band may depart from the base opacity, more on finer scales: 0.25, 0.40, 0.50
    // and 0.57 for k = 0 to 3.
    const WideFloat a = WideFloat::Pow(
        quarter, WideFloat::Divide(WideFloatOne, WideFloat::Add(WideFloatOne, WideFloat::FromRatio<0>(k, 2))));
    const WideFloat spacing = WideFloat::Multiply(scale, third);
    const WideFloat negativeSpacing = WideFloat::Multiply(WideFloat::Negate(scale), third);
    WideFloat d = random.UniformWideFloat(negativeSpacing, spacing);
    while (WideFloat::Less(d, width)) {
      const WideFloat bandWidth =
          random.UniformWideFloat(spacing, WideFloat::Multiply(scale, WideFloat::FromInt(3, 0)));
      const WideFloat e = WideFloat::Add(d, bandWidth);
      const WideFloat v = random.UniformWideFloat(WideFloat::FromInt(-1, 0), WideFloatOne);
      WideFloat o;
      if (WideFloat::GreaterOrEqual(v, WideFloatZero)) {
        // t lies the fraction a of the way from op to 1, and v moves the opacity towards it: op
        // 0.5, a 0.25 and v 1 give 0.625.
        const WideFloat t = WideFloat::Add(op, WideFloat::Multiply(a, WideFloat::Subtract(WideFloatOne, op)));
        o = WideFloat::Add(op, WideFloat::Multiply(WideFloat::Subtract(t, op), v));
      } else {
        const WideFloat t = WideFloat::Multiply(WideFloat::Subtract(WideFloatOne, a), op);
        o = WideFloat::Add(t, WideFloat::Multiply(WideFloat::Subtract(op, t), v));
      }
      DiscBand band{};
      palette.Pick(random, band.colour);
      band.start = WideFloat::Divide(d, width);
      band.end = WideFloat::Divide(e, width);
      band.opacity = OpacityByte(o);
      bands.push_back(band);
      // A negative step overlaps the next band with this one, a positive step leaves a space. A
      // band is at least as wide as the largest step back, so d does not move inwards.
      d = WideFloat::Add(e, random.UniformWideFloat(negativeSpacing, spacing));
    }
  }

  if (!strongest.IsZero()) {
    const WideFloat g = WideFloat::Divide(WideFloat::Ln(strongest), WideFloatLnTen);
    // Depth of the strongest gap, an S-curve over the base-10 logarithm of its strength with a
    // ceiling of 0.75: 10^4 gives 0.375, 10^8 about 0.74.
    const WideFloat depth0 = WideFloat::Divide(
        Quotient(3, 4),
        WideFloat::Add(WideFloatOne, WideFloat::Pow(EulerE, WideFloat::Subtract(WideFloat::FromInt(4, 0), g))));
    // The sort fixes the order of the colour draws and puts the strongest gap last in the list.
    SortResonanceGaps(gaps.data(), gaps.data() + gaps.size());
    const WideFloat tenth = Quotient(1, 10);
    for (const ResonanceGap& gap : gaps) {
      const WideFloat s = WideFloat::Sqrt(WideFloat::Divide(gap.strength, strongest));
      // s is 1 for the strongest gap. Below 0.1, a hundredth of its strength, a gap is dropped
      // without a colour draw; this also keeps the square root below from a negative value.
      if (WideFloat::Less(s, tenth)) continue;
      // Half-width at which a bell curve s exp(-100 h^2) has fallen to 0.1: s = 1 gives about
      // 0.15, s = 0.1 gives 0.
      const WideFloat h = WideFloat::Sqrt(
          WideFloat::Divide(WideFloat::Negate(WideFloat::Ln(WideFloat::Divide(tenth, s))), WideFloat::FromInt(100, 0)));
      const WideFloat o = WideFloat::Multiply(WideFloat::Subtract(WideFloatOne, WideFloat::Multiply(depth0, s)), op);
      DiscBand band{};
      palette.Pick(random, band.colour);
      band.start = WideFloat::Subtract(gap.position, h);
      band.end = WideFloat::Add(gap.position, h);
      band.opacity = OpacityByte(o);
      bands.push_back(band);
    }
  }

  // Kept in a second pointer because on failure the old block is still valid and still the node's.
  // The base band makes the size more than zero, so null means failure.
  void* grown = std::realloc(node.cells, sizeof(DiscBand) * (size_t(node.cellCount) + bands.size()));
  if (grown == nullptr) return false;
  node.cells = static_cast<uint8_t*>(grown);
  std::memcpy(node.cells + sizeof(DiscBand) * node.cellCount, bands.data(), sizeof(DiscBand) * bands.size());
  node.cellCount += static_cast<uint32_t>(bands.size());
  return true;
}

namespace {

// The ring class choice as the nine-word class record of a disc.
void ClassifyRingBlock(const WideFloat& ice, const WideFloat& rock, const WideFloat& metal, const WideFloat& x,
                       uint32_t classBlock[9]) {
  const RingClassRecord record = ClassifyRing(&ice, &rock, &metal, &x);
  static_assert(sizeof record == 9 * sizeof(uint32_t), "the class block is the record's nine words");
  std::memcpy(classBlock, &record, sizeof record);
}

}  // namespace

bool DiscNode::Finalise(SystemGenerator& state, GenNode** replacement) {
  (void)replacement;
  MersenneTwister* twister = state.Random();
  if (twister == nullptr) return false;
  DiscBandSources sources;
  sources.classify = ClassifyRingBlock;
  if (const RingColourPalettes* palettes = state.services.ringPalettes) {
    for (uint32_t f = 0; f < RingColourPalettes::kFamilies; ++f) {
      sources.palettes[f] = palettes->Palette(f, &sources.paletteCounts[f]);
    }
  }
  sources.classes = RingClassTable;
  sources.classCount = kRingClassCount;
  sources.resonances = RingResonanceTable;
  sources.resonanceCount = kRingResonanceCount;
  // Takes one number of the state's generator per disc, however many draws the bands need. The
  // method returns false on success and failure alike; lack of storage is reported through
  // Abandon.
  if (!BuildDiscBands(state.RandomNumber(), *this, sources)) state.Abandon("no storage for a belt's or ring's bands");
  return false;
}
