// The shipyard's data: the ships of a ship list reply, the options a ship
// offers with what they cost and why they are refused, the options panel
// and dialogue objects, and the ship list the screen draws (each ship's
// texts, price, whereabouts, rank requirement and statistics rows against
// the flown ship).
//
// Reading a list reply: "ships" (on sale), "unavailableShips" (on sale,
// not to this commander: "requiredRank", "factionId") and "ownedShips"
// (the commander's ships at this station) give one entry each when the
// ship's name, its value and price elements and "modules" are there and
// the item database knows the name; the owned ship whose "id" is the
// reply's "currentShipId" is the flown ship and gives its sale value and
// names instead. A "modules" child of type 6 counts a hardpoint of its
// "maxsize", of type 26 an internal compartment; a size outside 0..8 is
// skipped (the counts have nine sizes).
//
// Options: a ship on sale offers buy-and-sell and buy-and-store, an owned
// ship stored here retrieve-and-sell, retrieve-and-store and sell-and-keep;
// a ship stored elsewhere none. Denials, in order: the credits, a hold
// with anything but drones, the flown model (buy-and-sell), 24 ships here
// and 500 owned (buy-and-store).
//
// Bad input: the reply is outside data; absent numbers read as their
// defaults, hex-free texts are taken as they are. Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/ui/ui_value.h"
#include "game/frontend/ui_panel_rows.h"
#include "game/interfaces/item_database.h"
#include "src/core/text/string.h"

struct ShipyardShipEntry {
  static constexpr uint32_t kSizes = 9;
  oStringA optionText;
  int64_t value = 0;
  int64_t price = 0;
  oStringA itemName;
  oStringA nameKey;
  ItemHandle item;
  uint8_t hardpoints[kSizes] = {};
  uint8_t internals[kSizes] = {};
  // Slot key "$<slot>;", module key "$<module>_LongName;".
  std::vector<std::pair<oStringA, oStringA>> modules;
  int32_t shipId = -1;  // -1: on sale
  uint64_t locationMarket = 0;
  float distance = 0.0f;
  oStringA locationText;
  bool available = true;
  int32_t requiredRank = -1;
  int64_t faction = -1;
};

struct ShipyardList {
  int64_t buyoutCost = 0;
  int64_t storageCost = 0;
  uint32_t currentShipId = 0;
  int64_t currentSaleValue = 0;
  oStringA currentItemName;
  oStringA currentNameKey;
  // Owned ships here other than the flown one.
  uint32_t shipsHere = 0;
  std::vector<ShipyardShipEntry> entries;
  // "modules" children whose size had no count.
  uint32_t skippedSlots = 0;
};

// "$SHIPWRIGHTSTORE_purchase_option:#shipName=<key>:#shipvalue=<value>;"
oStringA ShipyardOptionText(const oStringA& nameKey, int64_t value);

// Fills the list from a reply (cleared first); false when the reply does
// not parse (the list then empty).
bool ReadShipyardList(const oStringA& reply, const IItemDatabase& items, ShipyardList* list);

struct ShipyardOption {
  enum Action : uint32_t { kBuy = 0, kRetrieve = 1, kSell = 2 };
  enum Mode : uint32_t { kSellFlown = 0, kStoreFlown = 1, kKeepFlown = 2 };
  uint32_t entry = 0;
  uint32_t action = kBuy;
  uint32_t mode = kKeepFlown;
  oStringA text;
  std::vector<UIData::ShipyardTransaction> lines;
  std::vector<oStringA> denials;
  int32_t icon = 0;
  // The sum of the lines (held at the 64-bit ends).
  int64_t Total() const;
};

// What the options are judged against.
struct ShipyardFacts {
  uint64_t marketId = 0;
  bool cargoEmpty = true;
  uint32_t shipsOwned = 0;
  std::function<bool(int64_t)> canAfford;
};

constexpr uint32_t kShipyardMaxShipsHere = 24;
constexpr uint32_t kShipyardMaxShipsOwned = 500;

// The options of entry `index` (none past the entries or for a ship
// stored elsewhere).
std::vector<ShipyardOption> BuildShipyardOptions(const ShipyardList& list, uint32_t index, const ShipyardFacts& facts);

// "SetOptionsPanelDataAndShow"'s object.
UIValueRef MakeShipyardOptionsData(const ShipyardList& list, const ShipyardShipEntry& entry,
                                   const std::vector<ShipyardOption>& options, const oStringA& manufacturer);
// The confirmation and the denial dialogue of an option.
UIValueRef MakeShipyardConfirmation(const ShipyardOption& option);
UIValueRef MakeShipyardDenial(const ShipyardOption& option);

// The figures and texts of a ship item's ship record: speeds, the slider's
// manoeuvrability, base shields and armour, hull mass, the manufacturer's
// name and icon, the description, the ship icon and its scale. All 0 or
// empty where the item has no record or the record ends before them.
struct ShipyardShipFigures {
  float topSpeed = 0.0f;
  float boostSpeed = 0.0f;
  float manoeuvrability = 0.0f;
  float shields = 0.0f;
  float armour = 0.0f;
  float hullMass = 0.0f;
  oStringA manufacturerName;
  oStringA manufacturerIcon;
  oStringA description;
  oStringA shipIcon;
  float iconScale = 0.0f;
};
ShipyardShipFigures ReadShipyardFigures(const ItemHandle& item);

// 1 better, 2 worse, 0 within 0.01 of the flown ship's value.
int32_t ShipyardCompareState(float value, float flown, bool higherIsBetter);

// The statistics rows of an entry against the flown ship's figures.
UIValueRef BuildShipyardStats(const ShipyardShipEntry& entry, const ShipyardShipFigures& figures,
                              const ShipyardShipFigures& flown);

// The rank requirement of a superpower ("rivirerovi" or "vazodo", any
// case): "$STATION_SERVICES_require_rank_<power>[_or_higher]:#rank_name=
// $rank_<fed|imp>_<rank>;;", "_or_higher" unless the held rank is the one
// required; empty for any other superpower.
oStringA ShipyardRankText(const oStringA& superpower, int32_t requiredRank, int32_t heldRank);
// The rank index of the commander's ranks a superpower is judged by (4
// rivirerovi, 3 vazodo; -1 none).
int32_t ShipyardRankKind(const oStringA& superpower);

// What the ship list needs of its surroundings for a rank requirement.
struct ShipyardRankSource {
  // The faction's icon name and superpower text.
  std::function<void(int64_t faction, oStringA* icon, oStringA* superpower)> faction;
  // The commander's rank of a kind.
  std::function<int32_t(int32_t kind)> rank;
};

// "SetShipData"'s array: one item per entry in order.
UIValueRef BuildShipyardShipList(const std::vector<ShipyardShipEntry>& entries, const ShipyardShipFigures& flown,
                                 uint64_t marketId, const ShipyardRankSource& ranks);
