// The outfitting screen's field types and the rules its module details and
// ship summary compare figures by: each field type's label key, which
// types are better lower, the comparison state of two figures, the band
// text of a figure against its top value and the class text.
//
// Comparison state of v against o: 0 equal; higher-is-better types 1 when
// v > o, -1 when smaller; lower-is-better types 2 when v < o, -2 when
// larger (positive: better). The ship summary's kinds 0, 1, 7 and 8 are
// lower-is-better.
//
// Game thread (pure functions).
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

namespace OutfittingFields {

inline constexpr uint32_t kFieldCount = 45;  // id 45 is the "MAX FIELD" marker
inline constexpr uint32_t kSummaryKinds = 13;

// The label key of a field type; "UNKNOWN FIELD" for any id above 45.
const char* Key(uint32_t type);
bool LowerIsBetter(uint32_t type);
int32_t CompareState(uint32_t type, float value, float other);
// "$OutfittingBand_<b>;" with b = (top - v) / (top / bands) truncated, v
// clamped to 0..top.
oStringA BandText(float value, float top, uint32_t bands);
// "$OutfittingBand_<8 - class>;" for classes 0 to 8; empty otherwise.
oStringA ClassText(uint32_t moduleClass);
// The benefit of a ship summary kind's what-if figure against the current
// one.
int32_t SummaryBenefit(uint32_t kind, float whatIf, float current);

}  // namespace OutfittingFields
