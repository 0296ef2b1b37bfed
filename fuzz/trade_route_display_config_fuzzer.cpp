// libFuzzer target for the galaxy map trade view's description: the input
// is placed in one arena block as a loaded prototype's description, its
// five pointer words and its tables' name slots taken as offsets from the
// block's start (as the loader's relocation keeps them inside the block;
// wrapped sums are fine, the reader must refuse what lands outside). A
// record that reads holds tables whose names point at its own texts, no
// name longer than the bound and a column count of at least 1; a refused
// one leaves the output untouched and says why.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/arena_copy_input.h"
#include "game/galaxymap/trade_route_display_config.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(4);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  arena_copy_input::ArenaCopy copy(data, size);
  if (!copy.Ok()) return 0;
  // The tables' entries first (their places are read before the table
  // words move), then the table and name words.
  for (const size_t word : {size_t{0}, size_t{8}}) {
    const uint64_t table = copy.Word(word);
    const uint32_t count = copy.Word(word + 4);
    for (uint64_t i = 0; i < count && table + 8 * i + 4 <= size; ++i) {
      copy.Rebase(static_cast<size_t>(table + 8 * i));
    }
  }
  for (const size_t word : {size_t{0}, size_t{8}, size_t{16}, size_t{20}, size_t{24}}) copy.Rebase(word);

  TradeRouteDisplayConfig config;
  config.resourceItem = "untouched";
  std::string error;
  if (!trade_route_display_config::Read(copy.Bytes(), size, config, &error)) {
    if (config.resourceItem != "untouched" || error.empty()) std::abort();
    return 0;
  }
  if (config.categories.size() != config.categoryNames.size()) std::abort();
  if (config.commodities.size() != config.commodityNames.size()) std::abort();
  if (config.categories.size() > TradeRouteDisplayConfig::kMaxEntries) std::abort();
  if (config.commodities.size() > TradeRouteDisplayConfig::kMaxEntries) std::abort();
  for (size_t i = 0; i < config.categories.size(); ++i) {
    if (config.categories[i].name != config.categoryNames[i].c_str()) std::abort();
    if (config.categoryNames[i].size() >= TradeRouteDisplayConfig::kMaxName) std::abort();
  }
  for (size_t i = 0; i < config.commodities.size(); ++i) {
    if (config.commodities[i].name != config.commodityNames[i].c_str()) std::abort();
  }
  if (config.resourceItem.size() >= TradeRouteDisplayConfig::kMaxName) std::abort();
  if (config.atlasColumns == 0) std::abort();
  const TradeRouteDisplayConfig copied = config;
  for (size_t i = 0; i < copied.categories.size(); ++i) {
    if (copied.categories[i].name != copied.categoryNames[i].c_str()) std::abort();
    if (std::strcmp(copied.categories[i].name, config.categories[i].name) != 0) std::abort();
  }
  return 0;
}
