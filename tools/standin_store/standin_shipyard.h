// The stand-in store's shipyard and outfitting: the hulls it knows (their
// slots, and for those on sale the base value, rank and faction asked),
// the modules on sale, and the changes of the routes "shipyard/ships/list",
// "buy", "sell", "swap" and "shipyard/modules/list", "trade", "swap".
//
// A ship's modules are kept in its fields by path
// ("modules.<slot>.module.name", "id", "value", "excess", "on", "priority",
// "health", "free"), as the commander's ship is. A ship's value is its
// hull's unloaned value with the values of its modules; the stand-in
// shipyard buys ships and modules back at their value and asks no buyout
// or storage cost.
//
// A change is checked whole before anything changes: the commander, the
// market, the ship or module and the price the client saw, the wallet, a
// hold with nothing but drones when ships change. A ship on sale with a
// rank asked is listed as unavailable, and refused, to a commander below
// that rank of the faction's superpower (faction 1 the "rivirerovi" rank,
// 2 the "vazodo" rank).
//
// Bad input: the shipyard file and every request field are outside data;
// numbers that do not parse whole are refused, and a slot name becomes a
// part of a field path only when it is letters, digits and underscores.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class XmlElementRef;

namespace standin_store {

// A slot of a hull: its name, type (6 hardpoint, 26 internal compartment,
// others core), largest module size and the module a new ship has in it.
struct StoredSlot {
  std::string name;
  uint32_t type = 0;
  uint32_t maxSize = 0;
  std::string module;
};

struct StoredHull {
  std::string name;
  bool sold = true;  // false: known for its slots only
  int64_t baseValue = 0;
  int32_t requiredRank = -1;  // -1: anyone may buy it
  uint64_t factionId = 0;
  std::vector<StoredSlot> slots;
};

struct StoredModule {
  uint32_t id = 0;
  std::string name;
  int64_t cost = 0;
  bool buyBack = false;  // listed with the "bb" mark
  bool free = false;     // loaned: fitted with the "free" mark
};

struct StoredShipyard {
  std::vector<StoredHull> hulls;
  std::vector<StoredModule> modules;
  const StoredHull* FindHull(const std::string& name) const;
  const StoredModule* FindModule(uint32_t id) const;
};

// The "<hull>" and "<module>" elements as the store file and the market
// file keep them, and their reader (false with a message for an element
// without a name or with a number that is not whole).
std::string ShipyardText(const StoredShipyard& shipyard);
bool ReadShipyardElements(const XmlElementRef& parent, StoredShipyard& shipyard, std::string* error);

struct StoreData;
// Each answers an HTTP status (200 done) and fills the reply; 400 for a
// missing or malformed field or a change refused, 404 for an unknown
// commander, ship on sale, owned ship or module.
//
// "shipyard/ships/list" ("cmdrId", "marketId"): "currentShipId", the buyout
// and storage costs, "ships", "unavailableShips" and "ownedShips" (the
// flown ship and those stored anywhere), each with its "modules", and the
// wallet.
int ListShips(const StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply);
// "shipyard/ships/buy" ("cmdrId", "marketId", "shipName", "replace",
// "finalQty"): the new ship with the hull's modules; "replace" 1 sells the
// flown ship, 0 stores it at the market ("finalQty", the fleet the client
// expects, must be whole and is not compared). The reply is the new
// "ship", its "cargo" and the wallet.
int BuyShip(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply);
// "shipyard/ships/swap" ("cmdrId", "marketId", "ownedShipId", "replace"):
// a ship stored at the market becomes the flown one; the flown one is sold
// or stored. The reply is as the buy's.
int SwapShip(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply);
// "shipyard/ships/sell" ("cmdrId", "marketId", "ownedShipId"): a ship
// stored at the market is sold; the reply is the wallet.
int SellShip(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply);
// "shipyard/modules/list" ("cmdrId", "marketId"): "modules" on sale, the
// flown "ship" with its "modules", and the wallet.
int ListModules(const StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply);
// "shipyard/modules/trade" ("cmdrId", "marketId", "moduleId",
// "transactionType" buy or sell, "unitPrice", "slotName"): a buy fits the
// module on sale (at its cost) into the slot, selling the module there; a
// sale takes the slot's module (of that id, at its value) out. The reply
// is the module list's.
int TradeModule(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply);
// "shipyard/modules/swap" ("cmdrId", "marketId", "sourceSlot", "destSlot",
// "finalSrcModuleId", "finalDestModuleId"): the two slots' modules change
// places; the final ids (0 an empty slot) must be what the swap gives. The
// reply is the module list's.
int SwapModules(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply);

}  // namespace standin_store
