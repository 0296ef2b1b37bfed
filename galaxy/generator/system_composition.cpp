/*
 * Splits a star system's mass first among the element groups, then among mass types, then among
 * single elements. The group fractions come first because both later splits multiply them by the
 * fixed [type][group] table, which is built on first use and then shared read-only. Draws pair
 * with groups by position, so reordering the draws or the arithmetic changes the generated
 * systems.
 */
#include "galaxy/generator/system_composition.h"

#include "galaxy/generator/random_draws.h"

namespace system_composition_detail {

WideFloat Ratio(int64_t num, int64_t den) {
  return WideFloat::Divide(WideFloat::FromInt64(num), WideFloat::FromInt64(den));
}

struct ShareTable {
  // Indexed [type][group]. The filled cells of one group add up to 1 apart from truncation, as
  // with 5/6 ice and 1/6 rock for group 1, so its mass is neither lost nor counted twice.
  WideFloat share[eMassTypes_Count][kElementGroupCount];

  ShareTable() {
    for (auto& row : share) {
      for (WideFloat& cell : row) cell = WideFloat::FromInt(0);
    }
    const WideFloat one = WideFloat::FromInt(1);
    share[eMassTypes_Rock][0] = one;
    share[eMassTypes_Ice][1] = Ratio(5, 6);
    share[eMassTypes_Rock][1] = Ratio(1, 6);
    share[eMassTypes_Gas][2] = one;
    share[eMassTypes_Rock][3] = one;
    share[eMassTypes_Gas][4] = one;
    share[eMassTypes_Rock][5] = Ratio(4, 10);
    share[eMassTypes_Metal][5] = WideFloat::FromRatio<0>(6, 10);
    share[eMassTypes_Rock][6] = Ratio(3, 10);
    share[eMassTypes_Metal][6] = WideFloat::FromRatio<0>(7, 10);
    share[eMassTypes_Metal][7] = one;
    share[eMassTypes_Metal][8] = one;
    share[eMassTypes_Rock][9] = Ratio(5, 100);
    share[eMassTypes_Metal][9] = WideFloat::FromRatio<0>(95, 100);
    share[eMassTypes_Metal][10] = one;
    share[eMassTypes_Metal][11] = one;
  }
};

// The groups that take a scatter draw, in draw order (2 and 4 are derived).
constexpr uint32_t kScatteredGroups[10] = {0, 1, 3, 5, 6, 7, 8, 9, 10, 11};

}  // namespace system_composition_detail

const WideFloat (&MassTypeShare())[eMassTypes_Count][kElementGroupCount] {
  // Initialised once, on the first call, even if several threads arrive together.
  static const system_composition_detail::ShareTable table;
  return table.share;
}

void SetGenerationConstants(GenerationConstants* constants) {
  static constexpr int32_t kTemperatures[eMassTypes_Count] = {30, 170, 2505, 2862};
  static constexpr int32_t kDensities[eMassTypes_Count] = {100, 1000, 2600, 7874};
  for (int32_t i = 0; i < eMassTypes_Count; ++i) {
    constants->condensationTemperature[i] = WideFloat::FromInt(kTemperatures[i], 0);
  }
  for (int32_t i = 0; i < eMassTypes_Count; ++i) {
    constants->massTypeDensity[i] = WideFloat::FromInt(kDensities[i], 0);
  }
}

void ComputeCompositionFromDraws(const ElementSource& source, const WideFloat& b, const uint32_t draws[10],
                                 SystemComposition* out) {
  using system_composition_detail::Ratio;
  const WideFloat hundred = WideFloat::FromInt(100, 0);
  const WideFloat ten = WideFloat::FromInt(10, 0);
  const WideFloat one = WideFloatOne;

  float groupMolarMass[kElementGroupCount];
  float groupAbundance[kElementGroupCount];
  for (uint32_t i = 0; i < kElementGroupCount; ++i) source.Group(i, &groupMolarMass[i], &groupAbundance[i]);

  // 1-5: hydrogen (group 2) and helium (group 4) against the rest; B shifts
  // the rest by 10^B and helium by 10^(B x 0.006035).
  const WideFloat a2 = WideFloat::Divide(WideFloat::FromFloat(groupAbundance[2], 0), hundred);
  const WideFloat a4 = WideFloat::Divide(WideFloat::FromFloat(groupAbundance[4], 0), hundred);
  const WideFloat rest = WideFloat::Subtract(WideFloat::Subtract(one, a2), a4);
  const WideFloat c = WideFloat::Add(WideFloat::FromInt64(6, -3), WideFloat::FromRatio<-3>(35, 1000));
  const WideFloat helium = WideFloat::Multiply(WideFloat::Pow(ten, WideFloat::Multiply(b, c)), a4);
  // Nearly 10^B, but multiplying by rest and dividing again leaves its own rounding in the low
  // digits, and a zero rest gives 0 through Divide. Simplifying it would change results.
  const WideFloat scale = WideFloat::Divide(WideFloat::Multiply(WideFloat::Pow(ten, b), rest), rest);

  // 6: every other group, scattered by 10^r with r in [-0.01, 0.01).
  const WideFloat lo = Ratio(-1, 100);
  const WideFloat hi = Ratio(1, 100);
  WideFloat sum = WideFloatZero;
  for (uint32_t n = 0; n < 10; ++n) {
    const uint32_t i = system_composition_detail::kScatteredGroups[n];
    // 10^0.01 is about 1.023, so a draw moves its group by roughly 2.3 per cent either way. Draw 2
    // belongs to group 3, since group 2 is skipped.
    const WideFloat r = UniformOnGrid(lo, hi, draws[n]);
    const WideFloat base =
        WideFloat::Multiply(WideFloat::Divide(WideFloat::FromFloat(groupAbundance[i], 0), hundred), scale);
    out->elementFraction[i] = WideFloat::Multiply(WideFloat::Pow(ten, r), base);
    sum += out->elementFraction[i];
  }

  // 7: hydrogen takes up the difference.
  out->elementFraction[4] = helium;
  // Taking hydrogen as the remainder makes the fractions total 1. The sum must already hold the
  // ten scattered groups; helium is not in it and is subtracted separately.
  out->elementFraction[2] = WideFloat::Subtract(WideFloat::Subtract(one, helium), sum);

  // 8: mass types.
  const auto& share = MassTypeShare();
  for (int32_t j = 0; j < eMassTypes_Count; ++j) {
    WideFloat total = WideFloat::FromUInt32(0, 0);
    for (uint32_t i = 0; i < kElementGroupCount; ++i)
      total += WideFloat::Multiply(out->elementFraction[i], share[j][i]);
    out->massTypeFraction[j] = total;
  }

  // 9: the elements, numbered from 1 until the first number no element
  // claims; the counter is eight bits and never wraps.
  out->compounds.Clear();
  out->compounds.Reserve(kMaxCompounds);
  for (uint32_t k = 1; k <= kMaxCompounds; ++k) {
    uint32_t group = 0;
    float molarMass = 0;
    // A gap in the numbering ends the walk, so elements numbered after it get no record.
    if (!source.Element(k, &group, &molarMass)) break;
    // A group outside the table has no fraction to share out.
    if (group >= kElementGroupCount) continue;
    const WideFloat w = WideFloat::FromFloat(groupMolarMass[group], 0);
    // FromFloat also turns a non-finite molar mass into zero, so that is skipped here too.
    if (w.IsZero()) continue;
    // The group's fraction scaled by the ratio of molar masses: fraction 0.2, element 5 and group
    // 20 give 0.2 x 5 / 20 = 0.05.
    const WideFloat elementShare =
        WideFloat::Multiply(out->elementFraction[group], WideFloat::Divide(WideFloat::FromFloat(molarMass, 0), w));
    if (elementShare.IsZero()) continue;
    CompoundShare record;
    record.compound = static_cast<uint8_t>(k);
    for (int32_t j = 0; j < eMassTypes_Count; ++j) record.share[j] = WideFloat::Multiply(share[j][group], elementShare);
    out->compounds.Append(record);
  }
}
