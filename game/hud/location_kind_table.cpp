/*
 * Turns a location's type and scanned state into a marker type, consulting the row table just for
 * star locations. Append keeps the rows in the order Less defines, and Lookup depends on that
 * order: it walks from the front and returns at the first match. AppendBindingRows fills the table
 * through Append.
 */
#include "game/hud/location_kind_table.h"

#include <algorithm>

namespace {

uint8_t KeyByte(uint32_t key, int index) { return static_cast<uint8_t>(key >> (8 * index)); }

}  // namespace

// Compares wildcard use alone, not the named values, so two rows naming different values tie and
// Less is false both ways, as the strict weak order of std::sort needs.
bool LocationKindTable::Less(const Row& a, const Row& b) {
  const bool a1 = KeyByte(a.typeKey, 1) == kAnyByte1;
  const bool b1 = KeyByte(b.typeKey, 1) == kAnyByte1;
  if (a1 != b1) return !a1;
  const bool a2 = KeyByte(a.typeKey, 2) == kAnyByte2;
  const bool b2 = KeyByte(b.typeKey, 2) == kAnyByte2;
  if (a2 != b2) return !a2;
  const bool a3 = KeyByte(a.typeKey, 3) == kAnyByte3;
  const bool b3 = KeyByte(b.typeKey, 3) == kAnyByte3;
  if (a3 != b3) return !a3;
  return a.variant != kAnyVariant && b.variant == kAnyVariant;
}

void LocationKindTable::Append(const Row& row) {
  rows_.push_back(row);
  std::sort(rows_.begin(), rows_.end(), Less);
}

void LocationKindTable::AppendBindingRows() {
  struct Source {
    uint8_t byte3, byte2, byte1, byte0, variant;
    int32_t value;
  };
  // Byte 2 outranks the variant: for byte 0 4, byte 2 1 and variant 3, the row {15, 1, 21, 4, 4,
  // 4} comes before {15, 4, 21, 4, 3, 10}, so the answer is 4, not 10.
  static constexpr Source kRows[kBindingRows] = {
      {15, 4, 21, 5, 4, 5},  {15, 4, 21, 4, 4, 5},  {15, 4, 21, 3, 4, 9},  {15, 4, 21, 6, 4, 12}, {15, 4, 21, 7, 4, 13},
      {15, 4, 21, 0, 4, 7},  {15, 4, 21, 1, 4, 7},  {15, 1, 21, 5, 4, 4},  {15, 1, 21, 4, 4, 4},  {15, 4, 21, 4, 3, 10},
      {15, 4, 21, 5, 3, 10}, {15, 4, 21, 12, 4, 8}, {15, 4, 21, 13, 4, 8}, {15, 4, 21, 14, 4, 8}, {15, 4, 21, 15, 4, 8},
      {15, 4, 21, 16, 4, 8}, {15, 4, 21, 18, 4, 8}, {15, 4, 21, 17, 4, 8},
  };
  for (const Source& s : kRows) Append(Row{TypeKey(s.byte3, s.byte2, s.byte1, s.byte0), s.variant, s.value});
}

int32_t LocationKindTable::Lookup(const StarClassBytes& star) const {
  for (const Row& row : rows_) {
    const uint8_t b0 = KeyByte(row.typeKey, 0);
    const uint8_t b1 = KeyByte(row.typeKey, 1);
    const uint8_t b2 = KeyByte(row.typeKey, 2);
    const uint8_t b3 = KeyByte(row.typeKey, 3);
    if (b0 != star.byte0) continue;
    if (b1 != kAnyByte1 && b1 != star.byte1) continue;
    if (b2 != kAnyByte2 && b2 != star.byte2) continue;
    if (b3 != kAnyByte3 && b3 != star.byte3) continue;
    if (row.variant != kAnyVariant && row.variant != star.variant) continue;
    return row.value;
  }
  return kNoMatch;
}

int32_t LocationMarkerTypeOf(int32_t locationType, bool scanned, const LocationKindTable& table,
                             const StarClassBytes* star) {
  if (!scanned) return 18;
  switch (locationType) {
    case 0:
      return 2;
    case 1:
      return 1;
    case 2:
      return star != nullptr ? table.Lookup(*star) : LocationKindTable::kNoMatch;
    case 4:
    case 9:
      return 15;
    case 5:
    case 6:
      return 16;
    case 8:
      return 19;
    // Types 3 and 7, and any number outside 0 to 9, get the same marker as an unscanned location.
    default:
      return 18;
  }
}
