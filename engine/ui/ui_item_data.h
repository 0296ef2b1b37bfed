// What a movie learns of a database item with its "GetDatabaseItemData"
// native: the item's text keys and, where the item has them, its market,
// module and physical figures. The game's item side fills the record
// (IUIResourceItems::DescribeItem); WriteItemDataObject makes the movie's
// object of it, with a member only for each figure the record holds.
//
// Members: "name", "longName", "info" (String keys); commodities
// "marketCategoryName" ("$<category>_name;"), "marketCategoryIcon" (the
// category), "marketCategoryAbbrev" ("$<category>_abbrev;") and "basePrice"
// (Number); modules "moduleSize", "moduleClass", "modulePowerConsumption"
// (Numbers) and "weaponMode" (Int, -1 for a module without weapon data);
// "moduleMass" (Number) for an item with a physical record.
//
// Threads: the thread advancing the movie.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sui {
class Movie;
class Value;
}  // namespace sui

struct UIItemData {
  // Empty: the item has no such key.
  std::string name, longName, info;
  // Empty: not a commodity (no category).
  std::string marketCategory;
  std::optional<double> basePrice;
  std::optional<double> moduleSize, moduleClass, modulePowerConsumption;
  std::optional<int32_t> weaponMode;
  std::optional<double> mass;
};

// Builds the object in the movie into `out`; nothing without a movie or an
// out value.
void WriteItemDataObject(const UIItemData& item, sui::Movie* movie, sui::Value* out);
