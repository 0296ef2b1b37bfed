// The rows and payloads station, social and cockpit panels hand their
// movies: respawn options, stat changes, friends and search results, the
// destination marker, the outfitting inventory, selected module and the
// ship's loadout and livery slots, the multiplayer and help screens' payloads, outfitting and benefit rows,
// mission, marker and element-state rows, module status, the status page
// and refinery, station service offers and the shipyard's options, list
// items, option lists, menu buttons and the galaxy map's panel switches.
//
// Each builder makes exactly its fields in order (names and kinds are the
// movies' contract), writes its constant members itself and returns one
// reference (null when the value pool has no room). Values and arrays
// handed in are held by the object. "String" is a counted text, "text" a
// C text; both reach the movie as String.
//
// Builders made elsewhere under other names: the contact rows are
// MakeContactEntry / MakeContactEntryNamed / MakeContactEntryFull, the
// navigation row MakeLocationMarker, the rank entry MakeRank, the pair
// array MakePairArray, the popup and its rows MakePopup, MakePopupButton,
// MakePopupAmountRow, MakePopupDataRow and MakePopupTextRow (all in
// engine/ui/ui_data_builders.h); the ship and scenario choice is
// ScreenPayloads::SendShipScenarioChoice (game/screens).
//
// Threads: any thread that may make UI values; the Send and Set calls on
// the thread that owns the proxy.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ui/ui_value.h"
#include "src/core/text/string.h"

class GameObjectHandle;
class IModuleProvider;
class ItemHandle;
class UIMovieProxy;

namespace UIData {

// ---- outfitting and social panels ----
// {"optionId" UInt, "optionTitle", "optionDescription" text,
// "listAvailable" Boolean, "price" Number, "selected" Boolean}.
UIValueRef MakeOptionItem(uint32_t optionId, const char* title, const char* description, bool listAvailable,
                          double price, bool selected);
// {"label", "detail" String, "criteraNotMet" (not criteriaMet), "change"
// Int, "type" 1}.
UIValueRef MakeStatChangeRow(const oStringA& label, const oStringA& detail, bool criteriaMet, int32_t change);
// {"playerId" UInt, "playerName", "playerLocation" text, "lastOnline" UInt,
// "isBlocked"}.
UIValueRef MakeFriendEntry(uint32_t playerId, const char* name, const char* location, uint32_t lastOnline,
                           bool isBlocked);
// {"playerId" UInt, "playerName", "playerLocation" text, "lastOnline" UInt,
// "requestSent", "alreadyFriend"}.
UIValueRef MakeSearchResultEntry(uint32_t playerId, const char* name, const char* location, uint32_t lastOnline,
                                 bool requestSent, bool alreadyFriend);
// {"requestId" UInt, "playerName" text, "numberMutualFriends" UInt}.
UIValueRef MakeFriendRequestEntry(uint32_t requestId, const char* name, uint32_t mutualFriends);
// {"count" UInt, "results"}.
UIValueRef MakeSearchResults(uint32_t count, UIValueRef results);
// {"pos" {"x", "y"}, "distance" Float, "validSpeed" Boolean, "type" Int}.
UIValueRef MakeDestinationMarker(float x, float y, float distance, bool validSpeed, int32_t type);

// "SetInventory" with {"shipyardItems", "buyBackItems"}.
bool SetInventory(UIMovieProxy* proxy, UIValueRef shipyardItems, UIValueRef buyBackItems);
// "SetModuleSelectedData" with {"moduleId" UInt, "canEquip", "canSell",
// "canSwap"}.
bool SetModuleSelectedData(UIMovieProxy* proxy, uint32_t moduleId, bool canEquip, bool canSell, bool canSwap);
// One slot of the loadout the outfitting screen shows: the slot, its
// module's sale price (sent as a Number), whether the shop has items for
// the slot, whether its module is on loan.
struct OutfittingSlotEntry {
  uint32_t slotId = 0;
  uint32_t value = 0;
  uint8_t shopHasItems = 0;
  uint8_t loaned = 0;
};
// The slots in the given order: a slot whose module object is live is an
// installed slot (MakeInstalledModuleSlot: the slot's item, its value, the
// loaned suffix "$OUTFITTINGSTORE_LoanedItemSuffix;" after the item's long
// name when on loan), any other an empty slot (MakeEmptyModuleSlot, not
// installed); both named "$<slot name>;" with the slot's largest class as
// their size (0 without a definition). Kinds 0 and 1 (the module pages)
// send "SetShipLoadout" with {"moduleData"}, kind 2 (the livery page)
// "SetShipLivery" with {"liveryData"}; any other kind sends nothing.
// False when nothing was sent, also for a ship without modules
// (IModuleProvider).
bool SetShipLoadoutOrLivery(UIMovieProxy* proxy, const GameObjectHandle& ship,
                            const std::vector<OutfittingSlotEntry>& slots, uint32_t kind);
bool SetShipLoadoutOrLivery(UIMovieProxy* proxy, const IModuleProvider& modules,
                            const std::vector<OutfittingSlotEntry>& slots, uint32_t kind);
// The outfitting store's object of a slot with nothing installed:
// {"moduleSlotId" UInt, "moduleSlotName" String, "moduleSlotSize" UInt,
// "hasInstalled" (as given), "itemId" 4294967295u, "sellPrice" Int 0,
// "item" undefined, "shopHasItems"}.
UIValueRef MakeEmptyModuleSlot(uint32_t slotId, const oStringA& slotName, uint32_t slotSize, bool installed,
                               bool shopHasItems);
// The same slot with an item installed: "itemId" the item's key,
// "sellPrice" the price as a Number, "item" the item's shop object
// (MakeModuleShopItem, with the record's text).
UIValueRef MakeInstalledModuleSlot(uint32_t slotId, const oStringA& slotName, uint32_t slotSize, bool installed,
                                   ItemHandle item, int64_t sellPrice, const oStringA& recordText, bool shopHasItems);
// The outfitting shop's object of a module item, 12 fields:
// {"longName" the long-name key followed by the record's text when it has
// one, "info" the info key, "moduleSize" the fitting record's third word,
// "basePrice" Int and "marketCategoryName" (the first two words of the
// item's definition record 5: the value figure and a text), "type" the
// fitting record's first two words as one 64-bit id, "moduleClass" its
// fourth word, "weaponType" UInt (the hardpoint record's kind word),
// "weaponMode" Int (the weapon record's default mode), the livery
// record's "liverySchemeItemName" (its second text, "_", its first) and
// "liverySKUName" (its product text), "mass" Float (the second word of
// definition record 3)}. A field whose record the item lacks is undefined.
UIValueRef MakeModuleShopItem(ItemHandle item, const oStringA& recordText);

// ---- screen payloads ----
// One indicator of a statistics row: each text is absent when null.
struct StatIndicator {
  const char* primaryLabel = nullptr;
  const char* primaryValue = nullptr;
  const char* secondaryLabel = nullptr;
  const char* secondaryValue = nullptr;
};
struct StatisticsRow {
  uint32_t type = 0;  // 0 heading, 1 counter, 2 indicators; others are skipped
  oStringA label;
  oStringA tally;
  const StatIndicator* primary = nullptr;
  const StatIndicator* secondary = nullptr;
};
// {"primaryLabel", "primaryValue", "secondaryLabel", "secondaryValue"}, or
// undefined unless the indicator has both primary texts; the secondary pair
// is undefined unless both secondary texts are there.
UIValueRef MakeStatIndicator(const StatIndicator* indicator);
// The statistics screen's row array: heading {"type" 0u, "label"}, counter
// {"type" 1u, "label", "tally"}, indicators {"type" 2u,
// "primaryIndicator", "secondaryIndicator"}.
UIValueRef MakeStatisticsRows(const std::vector<StatisticsRow>& rows);
// "SetData" with the row array.
bool SendStatisticsRows(UIMovieProxy* proxy, const std::vector<StatisticsRow>& rows);
struct HelpTopic {
  oStringA title;
  oStringA id;
};
// {"items": [{"title", "id"}, ...]} in the list's order.
UIValueRef MakeHelpTopics(const std::vector<HelpTopic>& topics);
// "SetData" with the topics.
bool SendHelpTopics(UIMovieProxy* proxy, const std::vector<HelpTopic>& topics);
// {"itemId" UInt, "hptName", "itemName" String, "price" Number,
// "selected"}.
UIValueRef MakeHardpointItem(uint32_t itemId, const oStringA& hardpointName, const oStringA& itemName, double price,
                             bool selected);
// {"keyField" Int, "value" Float, "benefit" Int}.
UIValueRef MakeKeyValueBenefit(int32_t key, float value, int32_t benefit);

// ---- cockpit left panel ----
// Row types of the mission list.
constexpr int32_t kMissionRowMission = 0;
constexpr int32_t kMissionRowVoucher = 1;
constexpr int32_t kMissionRowFine = 2;
// {"uid" {"high", "low"}, "label", "location", "time" String, "type" Int,
// "alert", "active"}.
UIValueRef MakeMissionRow(int32_t type, uint64_t uid, const oStringA& label, const oStringA& location,
                          const oStringA& time, bool alert, bool active);
// A fine or voucher row: "alert" false, "active" true.
UIValueRef MakeFineOrVoucherRow(bool fine, uint64_t uid, const oStringA& label, const oStringA& location,
                                const oStringA& time);
// {"uid" UInt, "xPos", "yPos" Float}.
UIValueRef MakeMarkerPosition(uint32_t uid, float x, float y);
// {"uid" UInt, "state" Int}.
UIValueRef MakeUidState(uint32_t uid, int32_t state);

// ---- cockpit right panel ----
// The panel group of a module by its one-bit category mask: 0 hardpoints
// and ammunition (bits 6, 7), 2 drives, thrusters, frame shift drives and
// main engines (bits 0, 1, 8, 21), 1 everything else.
int32_t ModuleStatusType(uint64_t categoryMask);
// {"callbackId", "databaseId" UInt, "isPowered", "isMarkedForRepair",
// "powerUsage" Float, "type" Int, "health" Float, "priority" UInt,
// "hasPriority", "state", "slotSize" UInt, "ammoData" String}; the
// arguments in the callers' order.
UIValueRef MakeModuleStatus(uint32_t callbackId, uint32_t slotSize, uint32_t databaseId, bool powered,
                            bool markedForRepair, float powerUsage, int32_t type, float health, bool hasPriority,
                            uint32_t priority, uint32_t state, const oStringA& ammoData);
// The module status row of a fitted module, gathered from its interfaces
// while it is live: the item's name hash and category (IModule), the power
// state (IModulePowerState: powered when on, marked for repair at state 1,
// the state itself), the draw (IPowerConsumer, else 0), the health
// (IModuleHealth, else 1.0) and the priority (IModulePriority: a module
// with one takes part in priorities, else 0 and false). A module that is
// not live answers none of them. ammoData is the HUD's read-out text.
UIValueRef MakeModuleStatusFor(uint32_t callbackId, uint32_t slotSize, const GameObjectHandle& module,
                               const oStringA& ammoData);
// {"pilotName" String, "tradeRank", "combatRank", "explorerRank",
// "wanted", "staticRows"}.
UIValueRef MakePlayerInfo(const oStringA& pilotName, UIValueRef tradeRank, UIValueRef combatRank,
                          UIValueRef explorerRank, bool wanted, UIValueRef staticRows);
// The rank entry of kind 0 trade, 1 combat, 2 exploration:
// {"string" "$Rank_Type<kind>_<rank>;", "index" <rank>}.
UIValueRef MakeRankOfKind(uint32_t kind, uint32_t rank);
// {"hopperData", "fragmentProcessed", "binData", "isOn"}.
UIValueRef MakeRefineryData(UIValueRef hopperRows, bool fragmentProcessed, UIValueRef binRows, bool isOn);

// ---- station services ----
// One quick action as sent: available when offered and the cost is above
// zero, affordable when the balance covers the cost, the cost as a price
// token.
struct ServiceOffer {
  bool available = false;
  bool affordable = false;
  oStringA cost;
};
ServiceOffer MakeServiceOffer(bool offered, int64_t cost, int64_t balance);
struct QuickActions {
  ServiceOffer refuelPartial;
  ServiceOffer refuelAll;
  ServiceOffer repairAll;
  ServiceOffer resupplyAll;
};
// {"refuelPartialAvailable", "refuelPartialAffordable",
// "refuelPartialCost", "refuelAll…", "repairAll…", "resupplyAll…"}.
UIValueRef MakeQuickActions(const QuickActions& actions);
// {"id" Int, "label" String, "healthCurrent", "maxAffordable" Float,
// "unitCost" UInt, "forceRepairFull"}.
UIValueRef MakeRepairItem(int32_t id, const oStringA& label, float healthCurrent, float maxAffordable,
                          uint32_t unitCost, bool forceRepairFull);
// {"id" Int, "label" String, "ammoCurrent", "ammoMax" UInt, "unitCost"
// Float, "maxPurchasable", "maxAffordable" UInt, "isDrone"}.
UIValueRef MakeMunitionsItem(int32_t id, const oStringA& label, uint32_t ammoCurrent, uint32_t ammoMax, float unitCost,
                             uint32_t maxPurchasable, uint32_t maxAffordable, bool isDrone);
// {"date", "content" String, "isSticky"}.
UIValueRef MakeNewsItem(const oStringA& date, const oStringA& content, bool sticky);
// {"type" UInt, "message" text}.
UIValueRef MakeTypedMessage(uint32_t type, const char* message);
// {"currentShipModelName", "shipModelName", "manufacturerName" String,
// "options"}.
UIValueRef MakeShipyardOptionsPanel(const oStringA& currentShipModel, const oStringA& selectedShipModel,
                                    const oStringA& manufacturer, UIValueRef options);
// {"label" String, "transactions", "selectable", "icon" Int}.
UIValueRef MakeShipyardOption(const oStringA& label, UIValueRef transactions, bool selectable, int32_t icon);
// {"label", "cost" String}.
UIValueRef MakeShipyardTransaction(const oStringA& label, const oStringA& cost);
struct ShipyardTransaction {
  oStringA label;
  int64_t amount = 0;
};
// One line per transaction (its text and price token), then a closing line
// with an empty label: the price token of the sum, or
// "$Shipyard_Options_Free;" when the sum is zero.
UIValueRef MakeShipyardTransactionLines(const std::vector<ShipyardTransaction>& transactions);

// ---- lists, option lists and map panels ----
// {"label" text, "id" Int, "selectable"}.
UIValueRef MakeListItem(const char* label, int32_t id, bool selectable);
// {"id" Int, "selectable"}.
UIValueRef MakeSelectability(int32_t id, bool selectable);
// {"title" text, "optionsList"}.
UIValueRef MakeOptionsListDialog(const char* title, UIValueRef rows);
// {"label" text, "type" -1}.
UIValueRef MakeHeadingRow(const char* label);
// {"id" Int, "type" 2, "label" String}.
UIValueRef MakeMenuButton(int32_t id, const oStringA& label);
struct MapPanelVisibility {
  bool search = false;
  bool routePlanning = false;
  bool filters = false;
  bool options = false;
  bool info = false;
  bool ships = false;
};
// {"search", "routePlanning", "filters", "options", "info", "ships"}.
UIValueRef MakeMapPanelVisibility(const MapPanelVisibility& visible);
// {"current", "destination" String}.
UIValueRef MakeRouteEnds(const oStringA& current, const oStringA& destination);

}  // namespace UIData
