#include "game/stationservices/market_listing.h"

#include <cmath>

#include "src/core/xml/xml_document.h"

namespace {

// The fence price rounded down into the 32-bit range (0 for no number).
int32_t RoundDown(double value) {
  if (!(value == value)) return 0;
  const double floored = std::floor(value);
  if (floored <= -2147483648.0) return INT32_MIN;
  if (floored >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(floored);
}

}  // namespace

void ReadMarketCommodities(const oStringA& reply, const IItemDatabase& items, CommodityListingMap& listing) {
  listing.clear();
  XmlDocument document;
  if (!document.Parse(reply, nullptr) || document.Root() == nullptr) return;
  const XmlElementRef commodities = document.GetRootRef().FindChild("commodities");
  if (!commodities.IsValid()) return;
  const uint32_t count = commodities.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef c = commodities.GetChild(i);
    const XmlElementRef name = c.FindChild("name");
    const XmlElementRef legality = c.FindChild("legality");
    const XmlElementRef fence = c.FindChild("fencePrice");
    const XmlElementRef category = c.FindChild("categoryname");
    if (!name.IsValid() || !legality.IsValid() || !fence.IsValid() || !category.IsValid()) continue;
    if (oStringA::EqualsNoCase(category.GetText(oStringA()), oStringA("NonMarketable"))) continue;
    static const char* const kNumbers[] = {"id",     "buyPrice",      "sellPrice", "meanPrice", "stock", "stockBracket",
                                           "demand", "demandBracket", "consumer",  "producer",  "rare"};
    int32_t numbers[11] = {};
    bool complete = true;
    for (uint32_t n = 0; n < 11 && complete; ++n) {
      const XmlElementRef element = c.FindChild(kNumbers[n]);
      complete = element.IsValid();
      if (complete) numbers[n] = element.GetTextInt(0);
    }
    if (!complete) continue;
    ItemHandle item = items.FindItemByName(name.GetText(oStringA()));
    if (item.IsEmpty() || item.GetDefinition5() == nullptr) continue;
    CommodityListing entry;
    entry.item = std::move(item);
    entry.id = numbers[0];
    entry.buyPrice = numbers[1];
    entry.sellPrice = numbers[2];
    entry.meanPrice = numbers[3];
    entry.stock = numbers[4];
    entry.stockBracket = numbers[5];
    entry.demand = numbers[6];
    entry.demandBracket = numbers[7];
    entry.consumer = numbers[8] > 0;
    entry.producer = numbers[9] > 0;
    entry.rare = numbers[10] == 1;
    entry.fencePrice = RoundDown(fence.GetTextDouble(0.0));
    entry.category = category.GetText(oStringA());
    entry.illegal = oStringA::EqualsNoCase(legality.GetText(oStringA()), oStringA("I"));
    listing[entry.id] = std::move(entry);
  }
}

bool CommodityNameFilter::Accept(const CargoEntry& entry) const {
  return oStringA::EqualsNoCase(entry.line.commodityName, name_);
}

bool AnyOwnerCargoFilter::Accept(const CargoEntry& entry) const {
  if (entry.line.missionId != 0) return false;
  const oStringA& name = item_.GetName();
  return entry.line.commodityName.Text() == name.Text() || oStringA::EqualsNoCase(entry.line.commodityName, name);
}

bool OwnCargoFilter::Accept(const CargoEntry& entry) const {
  return AnyOwnerCargoFilter::Accept(entry) && entry.ownerObject.IsSet() && entry.ownerObject == commander_;
}

bool StolenCargoFilter::Accept(const CargoEntry& entry) const {
  return AnyOwnerCargoFilter::Accept(entry) && !(entry.ownerObject.IsSet() && entry.ownerObject == commander_);
}

oStringA MarketDateToken(uint32_t month, uint32_t dayFromZero, int32_t year) {
  return oStringA::FromFormat("$DATE:#month=$MONTH_SHORT_%u;:#day=&%u:#year=&%d;", month, dayFromZero + 1, year + 1286);
}
