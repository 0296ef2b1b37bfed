#include "galaxy/generator/mass_type.h"

namespace mass_type_detail {

constexpr const char* kMassTypeNames[eMassTypes_Count] = {"Gas", "Ice", "Rock", "Metal"};

bool Selected(uint32_t mask, int32_t i) { return (mask >> i) & 1u; }

// c := 0 when c < d, else c - d.
void SubtractClampedOne(WideFloat& c, const WideFloat& d) {
  if (WideFloat::Less(c, d)) {
    c = WideFloatZero;
  } else {
    c -= d;
  }
}

}  // namespace mass_type_detail

const char* MassTypeName(int32_t massType) {
  if (massType < 0 || massType >= eMassTypes_Count) return nullptr;
  return mass_type_detail::kMassTypeNames[massType];
}

void MassTypeComposition::Fractions(const MassTypeComposition& comp, WideFloat out[eMassTypes_Count]) {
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
  for (int32_t i = 0; i < eMassTypes_Count; ++i) out[i] = WideFloatZero;
  for (int32_t i = 0; i < eMassTypes_Count; ++i) out[3 - i] += f[i];
}

WideFloat MassTypeComposition::Rigidity(const MassTypeComposition& comp) {
  WideFloat f[eMassTypes_Count];
  Fractions(comp, f);
  const WideFloat g = WideFloat::Multiply(f[eMassTypes_Gas], kRigidityWeightGas);
  const WideFloat i = WideFloat::Multiply(f[eMassTypes_Ice], kRigidityWeightIce);
  const WideFloat r = WideFloat::Multiply(f[eMassTypes_Rock], kRigidityWeightRock);
  WideFloat result = WideFloat::Multiply(f[eMassTypes_Metal], kRigidityWeightMetal);
  result += i;
  result += r;
  result += g;
  return result;
}

WideFloat MassTypeComposition::SumSelected(const MassTypeComposition& c, uint32_t mask) {
  WideFloat sum = WideFloatZero;
  for (int32_t i = 0; i < eMassTypes_Count; ++i) {
    if (mass_type_detail::Selected(mask, i)) sum += c.mass[i];
  }
  return sum;
}

void MassTypeComposition::SubtractClamped(MassTypeComposition& c, const MassTypeComposition& d) {
  for (int32_t i = 0; i < eMassTypes_Count; ++i) mass_type_detail::SubtractClampedOne(c.mass[i], d.mass[i]);
}

void MassTypeComposition::SubtractSelectedClamped(MassTypeComposition& c, const MassTypeComposition& d,
                                                  uint32_t mask) {
  for (int32_t i = 0; i < eMassTypes_Count; ++i) {
    if (mass_type_detail::Selected(mask, i)) mass_type_detail::SubtractClampedOne(c.mass[i], d.mass[i]);
  }
}

void MassTypeComposition::ScaleSelected(MassTypeComposition& c, const WideFloat& f) {
  for (int32_t i = 0; i < eMassTypes_Count; ++i) c.mass[i] = WideFloat::Multiply(c.mass[i], f);
}

void MassTypeComposition::CopySelected(MassTypeComposition& c, const MassTypeComposition& other, uint32_t mask) {
  for (int32_t i = 0; i < eMassTypes_Count; ++i) {
    if (mass_type_detail::Selected(mask, i)) c.mass[i] = other.mass[i];
  }
}

void PerMaterialArray::Fill(const PerMaterialEntry& entry) {
  for (uint32_t i = 0; i < kCount; ++i) entries[i] = entry;
}
