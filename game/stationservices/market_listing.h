// A station market's listing and the cargo tests of its rows.
//
// CommodityListing is one commodity as the market list (and trade) reply
// gives it; the listing map orders them by commodity id, the order of the
// screen's rows. ReadMarketCommodities clears the map and fills it from a
// reply's "commodities" element: each child needs "name", "legality",
// "fencePrice" and "categoryname" and the eleven number elements ("id",
// "buyPrice", "sellPrice", "meanPrice", "stock", "stockBracket", "demand",
// "demandBracket", "consumer", "producer", "rare"), a category other than
// "NonMarketable" (in any case) and a name the item database knows as an
// item with market data; anything else is left out. The fence price is
// read as a number and rounded down; "legality" "I" (either case) marks
// the commodity illegal, "rare" 1 rare, "consumer" and "producer" above 0
// their flags. A later entry with the same id replaces the earlier one.
//
// The cargo filters select a hold's units of one commodity for a row: the
// unit's commodity text equals the item's name (without regard to case)
// and the unit belongs to no mission; OwnCargoFilter further needs the
// commander as the unit's owner, StolenCargoFilter another owner or none.
// A filter refers to the caller's item and commander handles: it lives
// within the one operation that made it.
//
// MarketDateToken: the screen's date ("$DATE:#month=$MONTH_SHORT_<month>;
// :#day=&<day + 1>:#year=&<year + 1286>;") from a day of month counted from
// 0. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <map>

#include "game/interfaces/cargo_container.h"
#include "game/interfaces/item_database.h"
#include "src/core/text/string.h"

struct CommodityListing {
  ItemHandle item;
  int32_t id = 0;
  int32_t buyPrice = 0;
  int32_t sellPrice = 0;
  int32_t fencePrice = 0;
  int32_t meanPrice = 0;
  int32_t stock = 0;
  int32_t stockBracket = 0;
  int32_t demand = 0;
  int32_t demandBracket = 0;
  bool consumer = false;
  bool producer = false;
  bool illegal = false;
  bool rare = false;
  // The reply's "categoryname" (shown as the row's category).
  oStringA category;
};

using CommodityListingMap = std::map<int32_t, CommodityListing>;

void ReadMarketCommodities(const oStringA& reply, const IItemDatabase& items, CommodityListingMap& listing);

// Units whose commodity name is the name, without regard to case (mission
// units too).
class CommodityNameFilter final : public CargoPredicate {
 public:
  explicit CommodityNameFilter(const char* name) : name_(name) {}
  bool Accept(const CargoEntry& entry) const override;

 private:
  oStringA name_;
};

// Units of the item that belong to no mission, whoever owns them.
class AnyOwnerCargoFilter : public CargoPredicate {
 public:
  explicit AnyOwnerCargoFilter(const ItemHandle& item) : item_(item) {}
  bool Accept(const CargoEntry& entry) const override;

 private:
  const ItemHandle& item_;
};

// ... owned by the commander.
class OwnCargoFilter final : public AnyOwnerCargoFilter {
 public:
  OwnCargoFilter(const ItemHandle& item, const GameObjectHandle& commander)
      : AnyOwnerCargoFilter(item), commander_(commander) {}
  bool Accept(const CargoEntry& entry) const override;

 private:
  const GameObjectHandle& commander_;
};

// ... owned by somebody else or by nobody.
class StolenCargoFilter final : public AnyOwnerCargoFilter {
 public:
  StolenCargoFilter(const ItemHandle& item, const GameObjectHandle& commander)
      : AnyOwnerCargoFilter(item), commander_(commander) {}
  bool Accept(const CargoEntry& entry) const override;

 private:
  const GameObjectHandle& commander_;
};

oStringA MarketDateToken(uint32_t month, uint32_t dayFromZero, int32_t year);
