/*
 * Turns a block of 32-bit words into a configuration that owns its strings. Two word pairs lead to
 * tables of named values, three words lead to names, and the rest are plain numbers. Read fills a
 * local record and assigns it to the caller's only at the end, so a failure leaves the caller's
 * configuration unchanged. The name pointers in the categories and commodities aim into the
 * configuration's own string lists, which is why assignment has to set them again.
 */
#include "game/galaxymap/trade_route_display_config.h"

#include <cstring>

#include "game/galaxymap/record_words.h"

#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"

namespace {

using map_words::FloatOf;
using map_words::WordAt;

// The word is an index, not a byte offset: word 4 starts at byte 16. It returns false so that a
// caller can report and leave in one statement.
bool Fail(std::string* error, const char* what, uint32_t word) {
  if (error != nullptr) *error = std::string("TradeRouteDisplay word ") + std::to_string(word) + ": " + what;
  return false;
}

// The name a slot names, when it ends within kMaxName characters in the
// arena's committed memory.
bool TextAt(uint32_t slot, std::string& out) {
  const char* text = SlotText(Ptr32<const char>::FromOffset(slot), TradeRouteDisplayConfig::kMaxName);
  if (text == nullptr) return false;
  out.assign(text);
  return true;
}

// A table of `count` 8-byte entries {name slot, value}.
bool TableAt(const uint8_t* data, uint32_t pointerWord, std::vector<std::string>& names, std::vector<int32_t>& values,
             std::string* error) {
  // The count follows the slot: pointerWord 2 reads bytes 8 and 12.
  const uint32_t slot = WordAt(data, 4 * pointerWord);
  const uint32_t count = WordAt(data, 4 * (pointerWord + 1));
  // An empty table is valid whatever its slot holds, and the output lists are left untouched.
  if (count == 0) return true;
  const ResourceArena* arena = ResourceArena::Get();
  const auto* table = arena != nullptr ? static_cast<const uint8_t*>(arena->PointerAt(slot)) : nullptr;
  // The order matters: a missing arena gives a null table, which ends the test before the arena is
  // used.
  if (count > TradeRouteDisplayConfig::kMaxEntries || table == nullptr || !arena->Contains(table, size_t{count} * 8)) {
    return Fail(error, "table outside the arena", pointerWord);
  }
  names.resize(count);
  values.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    // Entry 2 has its name slot at byte 16 and its value at byte 20.
    if (!TextAt(WordAt(table, 8 * size_t{i}), names[i])) return Fail(error, "entry name unreadable", pointerWord);
    values[i] = static_cast<int32_t>(WordAt(table, 8 * size_t{i} + 4));
  }
  return true;
}

}  // namespace

// A memberwise copy would leave the name pointers aimed at the other object's strings. Fields are
// copied by hand, so a new one must be added here too.
TradeRouteDisplayConfig& TradeRouteDisplayConfig::operator=(const TradeRouteDisplayConfig& other) {
  if (this == &other) return *this;
  categories = other.categories;
  commodities = other.commodities;
  resourceItem = other.resourceItem;
  ribbonModel = other.ribbonModel;
  markerModel = other.markerModel;
  for (uint32_t i = 0; i < 2; ++i) {
    ribbonValues[i] = other.ribbonValues[i];
    markerValues[i] = other.markerValues[i];
  }
  segmentLength = other.segmentLength;
  animationSpeed = other.animationSpeed;
  baseSegments = other.baseSegments;
  visibleRadius = other.visibleRadius;
  atlasColumns = other.atlasColumns;
  categoryNames = other.categoryNames;
  commodityNames = other.commodityNames;
  PointAtNames();
  return *this;
}

// Has to run again whenever the string lists change, since the old c_str() pointers may then
// dangle.
void TradeRouteDisplayConfig::PointAtNames() {
  for (size_t i = 0; i < categories.size() && i < categoryNames.size(); ++i) {
    categories[i].name = categoryNames[i].c_str();
  }
  for (size_t i = 0; i < commodities.size() && i < commodityNames.size(); ++i) {
    commodities[i].name = commodityNames[i].c_str();
  }
}

namespace trade_route_display_config {

bool Read(const void* block, size_t size, TradeRouteDisplayConfig& out, std::string* error) {
  using Config = TradeRouteDisplayConfig;
  const auto* data = static_cast<const uint8_t*>(block);
  if (data == nullptr || size < 4 * Config::kWords) return Fail(error, "data shorter than the word block", 0);
  Config record;
  std::vector<int32_t> values;
  if (!TableAt(data, 0, record.categoryNames, values, error)) return false;
  // Names stay null in the local record; the assignment to out sets them.
  for (size_t i = 0; i < values.size(); ++i) record.categories.push_back({nullptr, values[i]});
  // TableAt leaves the values alone for an empty table, so without this an empty commodity table
  // would take over the category values.
  values.clear();
  if (!TableAt(data, 2, record.commodityNames, values, error)) return false;
  for (size_t i = 0; i < values.size(); ++i) record.commodities.push_back({nullptr, values[i]});
  std::string* names[] = {&record.resourceItem, &record.ribbonModel, &record.markerModel};
  for (uint32_t k = 0; k < 3; ++k) {
    if (!TextAt(WordAt(data, 4 * (4 + k)), *names[k])) return Fail(error, "name unreadable", 4 + k);
  }
  for (uint32_t i = 0; i < 2; ++i) {
    record.ribbonValues[i] = WordAt(data, 4 * (7 + i));
    record.markerValues[i] = WordAt(data, 4 * (9 + i));
  }
  record.segmentLength = FloatOf(WordAt(data, 4 * 11));
  record.animationSpeed = FloatOf(WordAt(data, 4 * 12));
  record.baseSegments = static_cast<int32_t>(WordAt(data, 4 * 13));
  record.visibleRadius = FloatOf(WordAt(data, 4 * 14));
  const uint32_t columns = WordAt(data, 4 * 15);
  // A stored zero becomes 1, so the column count is never zero.
  record.atlasColumns = columns != 0 ? columns : 1;
  out = record;
  return true;
}

}  // namespace trade_route_display_config
