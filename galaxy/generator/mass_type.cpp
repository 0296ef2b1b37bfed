/*
 * Names the mass types and derives shares and stiffness from a composition. Fractions does the one
 * normalisation; the reversed order and the rigidity both start from its result, so they inherit
 * its zeros for a massless body.
 */
#include "galaxy/generator/mass_type.h"

namespace mass_type_detail {

constexpr const char* kMassTypeNames[eMassTypes_Count] = {"Gas", "Ice", "Rock", "Metal"};

}  // namespace mass_type_detail

const char* MassTypeName(int32_t massType) {
  if (massType < 0 || massType >= eMassTypes_Count) return nullptr;
  return mass_type_detail::kMassTypeNames[massType];
}

void MassTypeComposition::Fractions(const MassTypeComposition& comp, WideFloat out[eMassTypes_Count]) {
  // Summed before the loop writes anything, so the divisor stays the same even if out is comp's
  // own array.
  const WideFloat total = WideFloat::SumOfFour(comp.mass);
  for (int32_t i = 0; i < eMassTypes_Count; ++i) {
    // A total without mass has no shares: every fraction is zero rather than
    // a division by a zero mantissa.
    out[i] = total.IsZero() ? WideFloatZero : WideFloat::Divide(comp.mass[i], total);
  }
}

void MassTypeComposition::FractionsReversed(const MassTypeComposition& comp, WideFloat out[eMassTypes_Count]) {
  WideFloat f[eMassTypes_Count];
  Fractions(comp, f);
  // The next loop accumulates with +=, so out must start at zero. Gas, entry 0, lands in out[3].
  for (int32_t i = 0; i < eMassTypes_Count; ++i) out[i] = WideFloatZero;
  for (int32_t i = 0; i < eMassTypes_Count; ++i) out[3 - i] += f[i];
}

WideFloat MassTypeComposition::Rigidity(const MassTypeComposition& comp) {
  WideFloat f[eMassTypes_Count];
  Fractions(comp, f);
  const WideFloat g = WideFloat::Multiply(f[eMassTypes_Gas], kRigidityWeightGas);
  const WideFloat i = WideFloat::Multiply(f[eMassTypes_Ice], kRigidityWeightIce);
  const WideFloat r = WideFloat::Multiply(f[eMassTypes_Rock], kRigidityWeightRock);
  // The sum starts from metal and adds ice, rock, then gas; another order could round differently.
  // Half rock and half metal give 1.5e10 + 4.1e10 = 5.6e10 Pa.
  WideFloat result = WideFloat::Multiply(f[eMassTypes_Metal], kRigidityWeightMetal);
  result += i;
  result += r;
  result += g;
  return result;
}

void PerMaterialArray::Fill(const PerMaterialEntry& entry) {
  for (uint32_t i = 0; i < kCount; ++i) entries[i] = entry;
}
