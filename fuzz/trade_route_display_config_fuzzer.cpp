// libFuzzer target for the galaxy map trade view's description: a record
// that reads holds tables whose names point at its own texts, with the
// counts the words gave room for, and a column count of at least 1; a
// refused one leaves the output untouched and says why.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/galaxymap/trade_route_display_config.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  TradeRouteDisplayConfig config;
  config.resourceItem = "untouched";
  std::string error;
  if (!trade_route_display_config::Read(data, size, config, &error)) {
    if (config.resourceItem != "untouched" || error.empty()) std::abort();
    return 0;
  }
  if (config.categories.size() != config.categoryNames.size()) std::abort();
  if (config.commodities.size() != config.commodityNames.size()) std::abort();
  // Every entry takes 8 bytes of the data.
  if ((config.categories.size() + config.commodities.size()) * 8 > size) std::abort();
  for (size_t i = 0; i < config.categories.size(); ++i) {
    if (config.categories[i].name != config.categoryNames[i].c_str()) std::abort();
    if (config.categoryNames[i].size() >= size) std::abort();
  }
  for (size_t i = 0; i < config.commodities.size(); ++i) {
    if (config.commodities[i].name != config.commodityNames[i].c_str()) std::abort();
  }
  if (config.atlasColumns == 0) std::abort();
  const TradeRouteDisplayConfig copy = config;
  for (size_t i = 0; i < copy.categories.size(); ++i) {
    if (copy.categories[i].name != copy.categoryNames[i].c_str()) std::abort();
    if (std::strcmp(copy.categories[i].name, config.categories[i].name) != 0) std::abort();
  }
  return 0;
}
