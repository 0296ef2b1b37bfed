// The trade view's configuration as the galaxy map prototype's description
// stores it: a block of kWords 32-bit words (little-endian); the pointer
// words are resource-arena slots (0: none) naming the tables and the
// NUL-terminated names.
//
//   words 0, 1   pointer to and count of the categories, 8 bytes each
//                {name pointer, atlas cell index (i32)}
//   words 2, 3   pointer to and count of the commodities, 8 bytes each
//                {name pointer, category index (i32)}
//   word 4       the name of the item carrying the display's resources
//   words 5, 6   the ribbon model and the marker model
//   words 7, 8   the ribbons' two values: steps, width steps
//   words 9, 10  the markers' two values
//   word 11      segment length (f32, light years)
//   word 12      animation speed (f32)
//   word 13      base segment count (i32)
//   word 14      visible radius (f32, light years)
//   word 15      the atlas's column count (0 counts as 1)
//
// Pure reader; any thread while the arena runs. Bad input: data shorter
// than the word block, a table of more than kMaxEntries entries or one
// whose slot is 0 or does not lie wholly in the arena's committed memory,
// or a name that is null or does not end there within kMaxName characters
// refuses the whole record with a message naming the word (the output
// stays as it was).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/maps/galaxy/trade_route_flows.h"

struct TradeRouteDisplayConfig {
  static constexpr uint32_t kWords = 16;
  static constexpr uint32_t kMaxEntries = 4096;
  static constexpr size_t kMaxName = 256;

  TradeRouteDisplayConfig() = default;
  // The tables point at the record's own names: copies point at theirs.
  TradeRouteDisplayConfig(const TradeRouteDisplayConfig& other) { *this = other; }
  TradeRouteDisplayConfig& operator=(const TradeRouteDisplayConfig& other);

  std::vector<TradeRouteCategoryConfig> categories;
  std::vector<TradeRouteCommodityConfig> commodities;
  std::string resourceItem;
  std::string ribbonModel;
  std::string markerModel;
  uint32_t ribbonValues[2] = {0, 0};  // steps, width steps
  uint32_t markerValues[2] = {0, 0};
  float segmentLength = 1.0f;
  float animationSpeed = 1.0f;
  int32_t baseSegments = 0;
  float visibleRadius = 0.0f;
  uint32_t atlasColumns = 1;

  // The names the tables point at, in table order.
  std::vector<std::string> categoryNames;
  std::vector<std::string> commodityNames;

  // Sets the tables' name pointers to the record's names.
  void PointAtNames();
};

namespace trade_route_display_config {

bool Read(const void* data, size_t size, TradeRouteDisplayConfig& out, std::string* error);

}  // namespace trade_route_display_config
