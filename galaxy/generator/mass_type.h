// A body's bulk composition as masses in four mass types, and the small
// operations on it that the generator shares.
#pragma once

#include <cstdint>

#include "galaxy/generator/wide_float.h"

enum eMassTypes : int32_t {
  eMassTypes_Gas = 0,
  eMassTypes_Ice = 1,
  eMassTypes_Rock = 2,
  eMassTypes_Metal = 3,
  eMassTypes_Count = 4,
};

// "Gas", "Ice", "Rock", "Metal"; null for any other value.
const char* MassTypeName(int32_t massType);

// Shear-modulus weights of the mass types (Pa): the gas weight is built as
// FromMantissa(167772, 10) and the ice weight from the raw 6710886 at
// exponent 10, so neither is a round number.
inline constexpr WideFloat kRigidityWeightGas{167772000, 7};     // 9.99999046e7
inline constexpr WideFloat kRigidityWeightIce{67108860, 9};      // 3.99999976e9
inline constexpr WideFloat kRigidityWeightRock{50331648, 10};    // 3.0e10
inline constexpr WideFloat kRigidityWeightMetal{137573171, 10};  // 8.2e10

// Four masses (kg) in eMassTypes order, stored contiguously; or, after
// Fractions, the shares of the total. Masks select entries by bit: bit 0
// Gas, 1 Ice, 2 Rock, 3 Metal; higher bits are ignored.
struct MassTypeComposition {
  WideFloat mass[eMassTypes_Count];

  WideFloat& operator[](int32_t i) { return mass[i & 3]; }
  const WideFloat& operator[](int32_t i) const { return mass[i & 3]; }

  // out[i] = comp[i] / SumOfFour(comp). A composition without mass gives
  // four zeros.
  static void Fractions(const MassTypeComposition& comp, WideFloat out[eMassTypes_Count]);
  // The same fractions in reverse order: Metal, Rock, Ice, Gas.
  static void FractionsReversed(const MassTypeComposition& comp, WideFloat out[eMassTypes_Count]);
  // The composition-weighted stiffness: ((m + i) + r) + g with each term a
  // fraction times its weight. A composition without mass gives 0.
  static WideFloat Rigidity(const MassTypeComposition& comp);

  // The sum, from zero in entry order, of the selected entries.
  static WideFloat SumSelected(const MassTypeComposition& c, uint32_t mask);
  // c[k] := 0 when c[k] < d[k], else c[k] - d[k]: all entries, or the
  // selected ones.
  static void SubtractClamped(MassTypeComposition& c, const MassTypeComposition& d);
  static void SubtractSelectedClamped(MassTypeComposition& c, const MassTypeComposition& d, uint32_t mask);
  // Every one of the four entries times f.
  static void ScaleSelected(MassTypeComposition& c, const WideFloat& f);
  // Copies the selected entries of other; the others stay as they are.
  static void CopySelected(MassTypeComposition& c, const MassTypeComposition& other, uint32_t mask);
};
static_assert(sizeof(MassTypeComposition) == 32, "four contiguous WideFloats");

// The small operations inline: the disc steps run them on every ring.
namespace mass_type_detail {

inline bool Selected(uint32_t mask, int32_t i) { return (mask >> i) & 1u; }

// c := 0 when c < d, else c - d.
inline void SubtractClampedOne(WideFloat& c, const WideFloat& d) {
  if (WideFloat::Less(c, d)) {
    c = WideFloatZero;
  } else {
    c -= d;
  }
}

}  // namespace mass_type_detail

inline WideFloat MassTypeComposition::SumSelected(const MassTypeComposition& c, uint32_t mask) {
  WideFloat sum = WideFloatZero;
  for (int32_t i = 0; i < eMassTypes_Count; ++i) {
    if (mass_type_detail::Selected(mask, i)) sum += c.mass[i];
  }
  return sum;
}

inline void MassTypeComposition::SubtractClamped(MassTypeComposition& c, const MassTypeComposition& d) {
  for (int32_t i = 0; i < eMassTypes_Count; ++i) mass_type_detail::SubtractClampedOne(c.mass[i], d.mass[i]);
}

inline void MassTypeComposition::SubtractSelectedClamped(MassTypeComposition& c, const MassTypeComposition& d,
                                                         uint32_t mask) {
  for (int32_t i = 0; i < eMassTypes_Count; ++i) {
    if (mass_type_detail::Selected(mask, i)) mass_type_detail::SubtractClampedOne(c.mass[i], d.mass[i]);
  }
}

inline void MassTypeComposition::ScaleSelected(MassTypeComposition& c, const WideFloat& f) {
  for (int32_t i = 0; i < eMassTypes_Count; ++i) c.mass[i] = WideFloat::Multiply(c.mass[i], f);
}

inline void MassTypeComposition::CopySelected(MassTypeComposition& c, const MassTypeComposition& other, uint32_t mask) {
  for (int32_t i = 0; i < eMassTypes_Count; ++i) {
    if (mass_type_detail::Selected(mask, i)) c.mass[i] = other.mass[i];
  }
}

// One entry of a body's per-material array: three WideFloats whose meaning
// the body's owner gives.
struct PerMaterialEntry {
  WideFloat values[3];
};

// 13 entries in eMaterials order.
struct PerMaterialArray {
  static constexpr uint32_t kCount = 13;
  PerMaterialEntry entries[kCount];

  // Every entry set to a copy of the given one, in order.
  void Fill(const PerMaterialEntry& entry);
  // Every entry zero.
  void Clear() { Fill(PerMaterialEntry{}); }
};
