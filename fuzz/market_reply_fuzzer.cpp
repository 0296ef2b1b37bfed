// libFuzzer target for the market list and trade replies: the input is the
// reply text, read into a listing map that held an entry before. Every
// read starts from an empty map; the items of this database are known by
// name but carry no market data, so nothing may be listed, whatever the
// reply's elements, numbers and categories.
#include <cstdint>
#include <cstdlib>

#include "fuzz/one_item_database.h"
#include "game/stationservices/market_listing.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  static const OneItemDatabase items("Gold");
  const oStringA text = oStringA::FromCharsMax(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
  CommodityListingMap listing;
  listing[-1].id = -1;
  ReadMarketCommodities(text, items, listing);
  if (!listing.empty()) std::abort();
  return 0;
}
