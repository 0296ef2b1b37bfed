/*
 * Builds the values that outfitting, social, cockpit and station panels display, and sends some of
 * them to a movie. Most builders only pack their arguments; the ones with logic read game objects
 * first, as when a list of outfitting slots is turned into empty or installed rows and an
 * installed row pulls its shop entry from the item's data words. Senders pass their finished value
 * to panel_rows::SendData, which turns a failed build into false. No game state is changed or kept
 * here; the only thing that outlives a call is a per-thread table of friend row names.
 */
#include "game/frontend/ui_panel_rows.h"

#include <cstring>
#include <optional>
#include <utility>

#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_data_row.h"
#include "engine/ui/ui_interface_ref.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/livery_item_fields.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/module_rack_records.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/weapon_item_fields.h"
#include "src/core/memory/ptr32.h"

namespace UIData {
namespace {
// After the long name of a module on loan.
constexpr const char* kLoanedItemSuffix = "$OUTFITTINGSTORE_LoanedItemSuffix;";
}  // namespace

namespace panel_rows {

// The common exit for the senders. Builders return null when no value could be made, and the check
// here lets a sender pass a builder's result straight in without testing it. False therefore means
// no proxy, no value, or a failed Invoke.
bool SendData(UIMovieProxy* proxy, const char* method, UIValueRef value) {
  if (proxy == nullptr || !value) return false;
  return proxy->Invoke(method, value);
}

}  // namespace panel_rows

// ---------------------------------------------------------------------------
// Outfitting and social panels.

UIValueRef MakeOptionItem(uint32_t optionId, const char* title, const char* description, bool listAvailable,
                          double price, bool selected) {
  // The price goes in as a double through Number, not as an Int.
  return Fields<6>()
      .UInt("optionId", optionId)
      .Text("optionTitle", title)
      .Text("optionDescription", description)
      .Bool("listAvailable", listAvailable)
      .Number("price", price)
      .Bool("selected", selected)
      .Done();
}

UIValueRef MakeStatChangeRow(const oStringA& label, const oStringA& detail, bool criteriaMet, int32_t change) {
  // The member holds the negation of the argument: criteriaMet true is written as "criteraNotMet"
  // false. The last member is type 1; the otherwise similar mission criterion row has type 0.
  return Fields<5>()
      .String("label", label)
      .String("detail", detail)
      .Bool("criteraNotMet", !criteriaMet)
      .Int("change", change)
      .Int("type", 1)
      .Done();
}

UIValueRef MakeFriendEntry(uint32_t playerId, const char* name, const char* location, uint32_t lastOnline,
                           bool isBlocked) {
  // Friends lists run to thousands of rows: their names are interned once.
  static thread_local RowShape<5> shape("playerId", "playerName", "playerLocation", "lastOnline", "isBlocked");
  // The members must be added in the order of the shape's names above. Each thread has its own
  // shape, so building rows on several threads needs no lock.
  return Fields(shape)
      .UInt("playerId", playerId)
      .Text("playerName", name)
      .Text("playerLocation", location)
      .UInt("lastOnline", lastOnline)
      .Bool("isBlocked", isBlocked)
      .Done();
}

// Shares its first four members with the friend row but ends in two different flags, so it cannot
// use that row's shape.
UIValueRef MakeSearchResultEntry(uint32_t playerId, const char* name, const char* location, uint32_t lastOnline,
                                 bool requestSent, bool alreadyFriend) {
  return Fields<6>()
      .UInt("playerId", playerId)
      .Text("playerName", name)
      .Text("playerLocation", location)
      .UInt("lastOnline", lastOnline)
      .Bool("requestSent", requestSent)
      .Bool("alreadyFriend", alreadyFriend)
      .Done();
}

UIValueRef MakeFriendRequestEntry(uint32_t requestId, const char* name, uint32_t mutualFriends) {
  return Fields<3>()
      .UInt("requestId", requestId)
      .Text("playerName", name)
      .UInt("numberMutualFriends", mutualFriends)
      .Done();
}

// The count is the caller's number and is not taken from or checked against the results array.
UIValueRef MakeSearchResults(uint32_t count, UIValueRef results) {
  return Fields<2>().UInt("count", count).Value("results", std::move(results)).Done();
}

UIValueRef MakeDestinationMarker(float x, float y, float distance, bool validSpeed, int32_t type) {
  // The vector is built from a four-float array; x and y fill the first two places and the other
  // two are zero.
  const float pos[4] = {x, y, 0.0f, 0.0f};
  return Fields<4>()
      .Value("pos", UIValue::MakeVector2(pos))
      .Float("distance", distance)
      .Bool("validSpeed", validSpeed)
      .Int("type", type)
      .Done();
}

// Both lists are moved into one object, so the call uses up the caller's references whether or not
// the send succeeds.
bool SetInventory(UIMovieProxy* proxy, UIValueRef shipyardItems, UIValueRef buyBackItems) {
  return panel_rows::SendData(proxy, "SetInventory",
                              Fields<2>()
                                  .Value("shipyardItems", std::move(shipyardItems))
                                  .Value("buyBackItems", std::move(buyBackItems))
                                  .Done());
}

bool SetModuleSelectedData(UIMovieProxy* proxy, uint32_t moduleId, bool canEquip, bool canSell, bool canSwap) {
  return panel_rows::SendData(proxy, "SetModuleSelectedData",
                              Fields<4>()
                                  .UInt("moduleId", moduleId)
                                  .Bool("canEquip", canEquip)
                                  .Bool("canSell", canSell)
                                  .Bool("canSwap", canSwap)
                                  .Done());
}

// Looks up the ship's module provider and passes on to the overload below, which does the work. A
// ship without that interface gives false and nothing is sent.
bool SetShipLoadoutOrLivery(UIMovieProxy* proxy, const GameObjectHandle& ship,
                            const std::vector<OutfittingSlotEntry>& slots, uint32_t kind) {
  const auto* modules = ship.GetInterface<IModuleProvider>();
  if (modules == nullptr) return false;
  return SetShipLoadoutOrLivery(proxy, *modules, slots, kind);
}

bool SetShipLoadoutOrLivery(UIMovieProxy* proxy, const IModuleProvider& modules,
                            const std::vector<OutfittingSlotEntry>& slots, uint32_t kind) {
  // Kinds 0 and 1 both send the loadout and 2 sends the livery. Anything higher is refused before
  // any value is made.
  if (kind > 2) return false;
  UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(slots.size()));
  if (!list) return false;
  for (const OutfittingSlotEntry& slot : slots) {
    // The live module in the slot decides between the two row forms. The slot entry supplies only
    // the id, the price, the loan flag and the shop flag.
    const bool filled = modules.ModuleInSlot(slot.slotId).IsLive();
    // Wraps the slot's name as a localisation token: a slot named Cargo becomes "$Cargo;".
    const oStringA name = oStringA::FromFormat("$%s;", modules.SlotName(slot.slotId).Text());
    const ModuleSlotDefinition* definition = modules.SlotDefinition(slot.slotId);
    // A slot with no definition is still listed, with size 0.
    const uint32_t size = definition != nullptr ? definition->largestClass : 0;
    if (!filled) {
      // The continue keeps an empty slot from reaching the item lookup below, so each entry
      // appends one row, in the order of the input.
      list->Append(MakeEmptyModuleSlot(slot.slotId, name, size, false, slot.shopHasItems != 0));
      continue;
    }
    ItemHandle item;
    modules.ItemInSlot(slot.slotId, &item);
    // An empty suffix leaves the item's long name unchanged in MakeModuleShopItem; a loaned item
    // gets the token added to the end of it.
    const oStringA suffix(slot.loaned != 0 ? kLoanedItemSuffix : "");
    list->Append(MakeInstalledModuleSlot(slot.slotId, name, size, true, std::move(item), slot.value, suffix,
                                         slot.shopHasItems != 0));
  }
  // The kind changes both the method called and the name of the single member, so the two choices
  // must stay in step. The rows themselves are built the same way for either.
  const bool livery = kind == 2;
  return panel_rows::SendData(proxy, livery ? "SetShipLivery" : "SetShipLoadout",
                              Fields<1>().Value(livery ? "liveryData" : "moduleData", std::move(list)).Done());
}

// Gives an empty slot the same eight members as an installed one, so a reader can treat both
// alike: the item id is kNoItemKey, the price is 0 and the item is undefined.
UIValueRef MakeEmptyModuleSlot(uint32_t slotId, const oStringA& slotName, uint32_t slotSize, bool installed,
                               bool shopHasItems) {
  return Fields<8>()
      .UInt("moduleSlotId", slotId)
      .String("moduleSlotName", slotName)
      .UInt("moduleSlotSize", slotSize)
      .Bool("hasInstalled", installed)
      .UInt("itemId", kNoItemKey)
      .Int("sellPrice", 0)
      .Value("item", UIValue::MakeUndefined())
      .Bool("shopHasItems", shopHasItems)
      .Done();
}

UIValueRef MakeInstalledModuleSlot(uint32_t slotId, const oStringA& slotName, uint32_t slotSize, bool installed,
                                   ItemHandle item, int64_t sellPrice, const oStringA& recordText, bool shopHasItems) {
  // The key has to be read before the next line, which moves the item away.
  const uint32_t key = item.GetNameHash();
  UIValueRef shopItem = MakeModuleShopItem(std::move(item), recordText);
  return Fields<8>()
      .UInt("moduleSlotId", slotId)
      .String("moduleSlotName", slotName)
      .UInt("moduleSlotSize", slotSize)
      .Bool("hasInstalled", installed)
      .UInt("itemId", key)
      .Number("sellPrice", static_cast<double>(sellPrice))
      .Value("item", std::move(shopItem))
      .Bool("shopHasItems", shopHasItems)
      .Done();
}

// Describes one item for the shop. All twelve members are written for any item; the ones its data
// cannot supply are undefined, so a consumer can tell "not known" from a real zero.
UIValueRef MakeModuleShopItem(ItemHandle item, const oStringA& recordText) {
  // Reads one data word and gives nullopt when the item has no such word, which keeps a missing
  // word apart from one that holds 0.
  const auto word = [&](uint32_t index) -> std::optional<uint32_t> {
    uint32_t value = 0;
    if (!item.ReadDataWord(index, &value)) return std::nullopt;
    return value;
  };
  // The value is an ordinary argument and is built before the flag is looked at. That is why the
  // optionals below are read with value_or(0): the zero is thrown away when the word is missing,
  // but reading value() there would throw.
  const auto orUndefined = [](bool present, UIValueRef value) { return present ? value : UIValue::MakeUndefined(); };
  oStringA longName = item.GetLongNameKey();
  if (!recordText.IsEmpty()) longName.Append(recordText);
  // The value figure and the market category's name.
  uint32_t price = 0, category = 0;
  // Both words must be read for either to count. If the second fails, price may already be filled,
  // yet basePrice and marketCategoryName both come out undefined.
  const bool valued = item.ReadDefinitionWord(5, 0, &price) && item.ReadDefinitionWord(5, 1, &category);
  // The category word is a 32-bit offset to text, not the text itself. The length limit is passed
  // along, and a null result is turned into an empty string further down.
  const char* categoryName = SlotText(Ptr32<const char>::FromOffset(category), ModuleItemRecord::kMaxTextBytes);
  // Words 0 and 1 are the low and high halves of the "type" member; 2 is the size and 3 the class.
  const std::optional<uint32_t> low = word(0), high = word(1), size = word(2), moduleClass = word(3);
  const ModuleItemRecord record(item);
  uint32_t weaponType = 0, weaponMode = 0;
  // Type and mode are read separately, so an item can have one defined and the other undefined.
  const bool mounted = ReadWeaponType(record, &weaponType);
  const bool armed = ReadWeaponMode(record, &weaponMode);
  LiveryRecordTexts livery;
  const bool painted = ReadLiveryRecord(record, &livery);
  uint32_t massBits = 0;
  // The word holds the bits of a float, so it is copied byte for byte; a numeric cast would turn
  // the bits 0x3F800000 into about 1.07 billion instead of 1.0. If the read fails, the mass member
  // is undefined.
  const bool physical = item.ReadDefinitionWord(3, 1, &massBits);
  float mass = 0.0f;
  std::memcpy(&mass, &massBits, sizeof(mass));
  return Fields<12>()
      .String("longName", longName)
      .String("info", item.GetInfoKey())
      .Value("moduleSize", orUndefined(size.has_value(), UIValue::MakeUInt(size.value_or(0))))
      .Value("basePrice", orUndefined(valued, UIValue::MakeInt(static_cast<int32_t>(price))))
      .Value("marketCategoryName", orUndefined(valued, UIValue::MakeText(categoryName != nullptr ? categoryName : "")))
      .Value("type",
             orUndefined(low && high, UIValue::MakeUInt64((uint64_t{high.value_or(0)} << 32) | low.value_or(0))))
      .Value("moduleClass", orUndefined(moduleClass.has_value(), UIValue::MakeUInt(moduleClass.value_or(0))))
      .Value("weaponType", orUndefined(mounted, UIValue::MakeUInt(weaponType)))
      .Value("weaponMode", orUndefined(armed, UIValue::MakeInt(static_cast<int32_t>(weaponMode))))
      // The livery item's name, then the scheme's own: "<item>_<scheme>".
      .Value("liverySchemeItemName",
             orUndefined(painted, UIValue::MakeString(oStringA::FromFormat("%s_%s", livery.liveryItem, livery.scheme))))
      .Value("liverySKUName", orUndefined(painted, UIValue::MakeText(livery.product)))
      .Value("mass", orUndefined(physical, UIValue::MakeFloat(mass)))
      .Done();
}

// ---------------------------------------------------------------------------
// Screen payloads.

UIValueRef MakeStatIndicator(const StatIndicator* indicator) {
  // An indicator needs both its primary label and its primary value; without either the whole
  // indicator is undefined, not an object with gaps.
  if (indicator == nullptr || indicator->primaryLabel == nullptr || indicator->primaryValue == nullptr) {
    return UIValue::MakeUndefined();
  }
  // The secondary pair is shown whole or not at all: a label without a value makes both members
  // undefined.
  const bool secondary = indicator->secondaryLabel != nullptr && indicator->secondaryValue != nullptr;
  return Fields<4>()
      .Text("primaryLabel", indicator->primaryLabel)
      .Text("primaryValue", indicator->primaryValue)
      .Value("secondaryLabel", secondary ? UIValue::MakeText(indicator->secondaryLabel) : UIValue::MakeUndefined())
      .Value("secondaryValue", secondary ? UIValue::MakeText(indicator->secondaryValue) : UIValue::MakeUndefined())
      .Done();
}

// Makes one array entry per row of a known type. Null means the array could not be made, and
// SendStatisticsRows then returns false through SendData.
UIValueRef MakeStatisticsRows(const std::vector<StatisticsRow>& rows) {
  UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(rows.size()));
  if (!list) return nullptr;
  for (const StatisticsRow& row : rows) {
    switch (row.type) {
      // The row's type decides which of its fields are read: 0 uses the label, 1 the label and
      // tally, 2 the two indicators. Fields outside that set are ignored.
      case 0:
        list->Append(Fields<2>().UInt("type", 0).String("label", row.label).Done());
        break;
      case 1:
        list->Append(Fields<3>().UInt("type", 1).String("label", row.label).String("tally", row.tally).Done());
        break;
      case 2:
        list->Append(Fields<3>()
                         .UInt("type", 2)
                         .Value("primaryIndicator", MakeStatIndicator(row.primary))
                         .Value("secondaryIndicator", MakeStatIndicator(row.secondary))
                         .Done());
        break;
      // A row of another type is skipped without a placeholder, so the array can be shorter than
      // the input and positions after it shift down.
      default:
        break;
    }
  }
  return list;
}

bool SendStatisticsRows(UIMovieProxy* proxy, const std::vector<StatisticsRow>& rows) {
  return panel_rows::SendData(proxy, "SetData", MakeStatisticsRows(rows));
}

// An empty topic list still gives an object with an empty "items" array; null is returned when the
// array or the object cannot be made.
UIValueRef MakeHelpTopics(const std::vector<HelpTopic>& topics) {
  UIRef<UIValueArray> items = UIValueArray::Create(static_cast<uint32_t>(topics.size()));
  if (!items) return nullptr;
  for (const HelpTopic& topic : topics) {
    items->Append(Fields<2>().String("title", topic.title).String("id", topic.id).Done());
  }
  return Fields<1>().Value("items", std::move(items)).Done();
}

// Calls the same method name as SendStatisticsRows but with a different form of data: an object
// holding "items" here, a bare array there.
bool SendHelpTopics(UIMovieProxy* proxy, const std::vector<HelpTopic>& topics) {
  return panel_rows::SendData(proxy, "SetData", MakeHelpTopics(topics));
}

UIValueRef MakeHardpointItem(uint32_t itemId, const oStringA& hardpointName, const oStringA& itemName, double price,
                             bool selected) {
  return Fields<5>()
      .UInt("itemId", itemId)
      .String("hptName", hardpointName)
      .String("itemName", itemName)
      .Number("price", price)
      .Bool("selected", selected)
      .Done();
}

// The member is called "keyField" while the argument is called key.
UIValueRef MakeKeyValueBenefit(int32_t key, float value, int32_t benefit) {
  return Fields<3>().Int("keyField", key).Float("value", value).Int("benefit", benefit).Done();
}

// ---------------------------------------------------------------------------
// Cockpit left panel.

UIValueRef MakeMissionRow(int32_t type, uint64_t uid, const oStringA& label, const oStringA& location,
                          const oStringA& time, bool alert, bool active) {
  // The type is the first argument but the fifth member, and the 64-bit uid goes first through Id.
  return Fields<7>()
      .Id("uid", uid)
      .String("label", label)
      .String("location", location)
      .String("time", time)
      .Int("type", type)
      .Bool("alert", alert)
      .Bool("active", active)
      .Done();
}

// Fines and vouchers use the mission row's layout and differ from each other only in type. Both
// are fixed as not alerting and active.
UIValueRef MakeFineOrVoucherRow(bool fine, uint64_t uid, const oStringA& label, const oStringA& location,
                                const oStringA& time) {
  return MakeMissionRow(fine ? kMissionRowFine : kMissionRowVoucher, uid, label, location, time, false, true);
}

// The uid here is a 32-bit UInt, unlike the 64-bit split id of the mission row.
UIValueRef MakeMarkerPosition(uint32_t uid, float x, float y) {
  return Fields<3>().UInt("uid", uid).Float("xPos", x).Float("yPos", y).Done();
}

UIValueRef MakeUidState(uint32_t uid, int32_t state) { return Fields<2>().UInt("uid", uid).Int("state", state).Done(); }

// ---------------------------------------------------------------------------
// Cockpit right panel.

int32_t ModuleStatusType(uint64_t categoryMask) {
  // Sorts a slot category into 0 for bits 6 and 7, 2 for bits 0, 1, 8 and 21, and 1 for the rest,
  // including no category.
  constexpr uint64_t kWeapons = (uint64_t{1} << 6) | (uint64_t{1} << 7);
  constexpr uint64_t kPropulsion = (uint64_t{1} << 0) | (uint64_t{1} << 1) | (uint64_t{1} << 8) | (uint64_t{1} << 21);
  // One bit is set; a mask with more is not a category and goes with the
  // rest.
  if (categoryMask == 0 || (categoryMask & (categoryMask - 1)) != 0) return 1;
  if ((categoryMask & kWeapons) != 0) return 0;
  if ((categoryMask & kPropulsion) != 0) return 2;
  return 1;
}

// The first three arguments are all uint32_t and are not in member order: slotSize is second here
// but next to last in the object, so a swapped call would compile unnoticed.
UIValueRef MakeModuleStatus(uint32_t callbackId, uint32_t slotSize, uint32_t databaseId, bool powered,
                            bool markedForRepair, float powerUsage, int32_t type, float health, bool hasPriority,
                            uint32_t priority, uint32_t state, const oStringA& ammoData) {
  return Fields<12>()
      .UInt("callbackId", callbackId)
      .UInt("databaseId", databaseId)
      .Bool("isPowered", powered)
      .Bool("isMarkedForRepair", markedForRepair)
      .Float("powerUsage", powerUsage)
      .Int("type", type)
      .Float("health", health)
      .UInt("priority", priority)
      .Bool("hasPriority", hasPriority)
      .UInt("state", state)
      .UInt("slotSize", slotSize)
      .String("ammoData", ammoData)
      .Done();
}

// Gathers a module's status from up to five interfaces, any of which may be absent, and fills in a
// default for each one missing. A module that is not live still gives a full row, with kNoItemKey,
// unpowered, no draw and health 1.
UIValueRef MakeModuleStatusFor(uint32_t callbackId, uint32_t slotSize, const GameObjectHandle& module,
                               const oStringA& ammoData) {
  const bool live = module.IsLive();
  // Interfaces are asked for only while the module is live; otherwise the pointers stay null and
  // the defaults below apply.
  const IModule* item = live ? module.GetInterfacePlain<IModule>() : nullptr;
  const IModulePowerState* power = live ? module.GetInterfacePlain<IModulePowerState>() : nullptr;
  const IPowerConsumer* consumer = live ? module.GetInterfacePlain<IPowerConsumer>() : nullptr;
  const IModuleHealth* health = live ? module.GetInterfacePlain<IModuleHealth>() : nullptr;
  const IModulePriority* priority = live ? module.GetInterfacePlain<IModulePriority>() : nullptr;
  const int32_t state = power != nullptr ? power->State() : 0;
  return MakeModuleStatus(callbackId, slotSize, item != nullptr ? item->GetItem().GetNameHash() : kNoItemKey,
                          power != nullptr && power->IsOn(), power != nullptr && state == IModulePowerState::kHeld,
                          consumer != nullptr ? consumer->Draw() : 0.0f,
                          ModuleStatusType(item != nullptr ? item->SlotCategoryMask() : 0),
                          health != nullptr ? health->GetHealth() : 1.0f, priority != nullptr,
                          priority != nullptr ? priority->GetPriority() : 0, static_cast<uint32_t>(state), ammoData);
}

// The three ranks are ready-made values of the same type, so their order at the call is all that
// tells them apart.
UIValueRef MakePlayerInfo(const oStringA& pilotName, UIValueRef tradeRank, UIValueRef combatRank,
                          UIValueRef explorerRank, bool wanted, UIValueRef staticRows) {
  return Fields<6>()
      .String("pilotName", pilotName)
      .Value("tradeRank", std::move(tradeRank))
      .Value("combatRank", std::move(combatRank))
      .Value("explorerRank", std::move(explorerRank))
      .Bool("wanted", wanted)
      .Value("staticRows", std::move(staticRows))
      .Done();
}

UIValueRef MakeRankOfKind(uint32_t kind, uint32_t rank) {
  // The token is put together from both numbers: kind 2 and rank 5 give "$Rank_Type2_5;" with
  // "index" 5. The kind appears only inside the token.
  return Fields<2>().String("string", oStringA::FromFormat("$Rank_Type%u_%u;", kind, rank)).UInt("index", rank).Done();
}

// The hopper and bin rows are separate lists, each moved into the object.
UIValueRef MakeRefineryData(UIValueRef hopperRows, bool fragmentProcessed, UIValueRef binRows, bool isOn) {
  return Fields<4>()
      .Value("hopperData", std::move(hopperRows))
      .Bool("fragmentProcessed", fragmentProcessed)
      .Value("binData", std::move(binRows))
      .Bool("isOn", isOn)
      .Done();
}

// ---------------------------------------------------------------------------
// Station services.

ServiceOffer MakeServiceOffer(bool offered, int64_t cost, int64_t balance) {
  ServiceOffer offer;
  // A service that costs nothing is not on offer: there is nothing to refuel, repair or buy.
  offer.available = offered && cost > 0;
  // Judged apart from availability, so a cost of 0 with a balance of 0 is affordable yet not
  // available, and a cost of 300 with a balance of 200 is available but not affordable. A consumer
  // has to look at both flags.
  offer.affordable = balance >= cost;
  offer.cost = PriceToken(cost);
  return offer;
}

// Flattens four offers into twelve members, three for each service, with the service name as the
// prefix. The offers are of the kind MakeServiceOffer returns.
UIValueRef MakeQuickActions(const QuickActions& a) {
  return Fields<12>()
      .Bool("refuelPartialAvailable", a.refuelPartial.available)
      .Bool("refuelPartialAffordable", a.refuelPartial.affordable)
      .String("refuelPartialCost", a.refuelPartial.cost)
      .Bool("refuelAllAvailable", a.refuelAll.available)
      .Bool("refuelAllAffordable", a.refuelAll.affordable)
      .String("refuelAllCost", a.refuelAll.cost)
      .Bool("repairAllAvailable", a.repairAll.available)
      .Bool("repairAllAffordable", a.repairAll.affordable)
      .String("repairAllCost", a.repairAll.cost)
      .Bool("resupplyAllAvailable", a.resupplyAll.available)
      .Bool("resupplyAllAffordable", a.resupplyAll.affordable)
      .String("resupplyAllCost", a.resupplyAll.cost)
      .Done();
}

// The unit cost is a whole UInt here, while MakeMunitionsItem takes a Float unit cost.
UIValueRef MakeRepairItem(int32_t id, const oStringA& label, float healthCurrent, float maxAffordable,
                          uint32_t unitCost, bool forceRepairFull) {
  return Fields<6>()
      .Int("id", id)
      .String("label", label)
      .Float("healthCurrent", healthCurrent)
      .Float("maxAffordable", maxAffordable)
      .UInt("unitCost", unitCost)
      .Bool("forceRepairFull", forceRepairFull)
      .Done();
}

// Both limits are worked out by the caller: maxPurchasable and maxAffordable are passed on as
// given, without taking the smaller or comparing them with ammoMax.
UIValueRef MakeMunitionsItem(int32_t id, const oStringA& label, uint32_t ammoCurrent, uint32_t ammoMax, float unitCost,
                             uint32_t maxPurchasable, uint32_t maxAffordable, bool isDrone) {
  return Fields<8>()
      .Int("id", id)
      .String("label", label)
      .UInt("ammoCurrent", ammoCurrent)
      .UInt("ammoMax", ammoMax)
      .Float("unitCost", unitCost)
      .UInt("maxPurchasable", maxPurchasable)
      .UInt("maxAffordable", maxAffordable)
      .Bool("isDrone", isDrone)
      .Done();
}

UIValueRef MakeNewsItem(const oStringA& date, const oStringA& content, bool sticky) {
  return Fields<3>().String("date", date).String("content", content).Bool("isSticky", sticky).Done();
}

UIValueRef MakeTypedMessage(uint32_t type, const char* message) {
  return Fields<2>().UInt("type", type).Text("message", message).Done();
}

// The current model comes before the selected one; the selected model is stored as plain
// "shipModelName".
UIValueRef MakeShipyardOptionsPanel(const oStringA& currentShipModel, const oStringA& selectedShipModel,
                                    const oStringA& manufacturer, UIValueRef options) {
  return Fields<4>()
      .String("currentShipModelName", currentShipModel)
      .String("shipModelName", selectedShipModel)
      .String("manufacturerName", manufacturer)
      .Value("options", std::move(options))
      .Done();
}

// The transactions value is stored as given; MakeShipyardTransactionLines makes an array that fits
// here.
UIValueRef MakeShipyardOption(const oStringA& label, UIValueRef transactions, bool selectable, int32_t icon) {
  return Fields<4>()
      .String("label", label)
      .Value("transactions", std::move(transactions))
      .Bool("selectable", selectable)
      .Int("icon", icon)
      .Done();
}

UIValueRef MakeShipyardTransaction(const oStringA& label, const oStringA& cost) {
  return Fields<2>().String("label", label).String("cost", cost).Done();
}

// Lists each transaction with its price and closes with an unlabelled total, so amounts of 1000
// and -250 give three lines, the last for 750.
UIValueRef MakeShipyardTransactionLines(const std::vector<ShipyardTransaction>& transactions) {
  // The extra place is for the total line, which is added even when there are no transactions.
  UIRef<UIValueArray> lines = UIValueArray::Create(static_cast<uint32_t>(transactions.size() + 1));
  if (!lines) return nullptr;
  // Summed without overflow: a sum past the 64-bit range stays at its end.
  int64_t sum = 0;
  for (const ShipyardTransaction& t : transactions) {
    lines->Append(MakeShipyardTransaction(t.label, PriceToken(t.amount)));
    // On overflow the builtin leaves the wrapped result in sum, so it must be replaced. Two
    // numbers can only overflow when they have the same sign, so the sign of the amount tells
    // which end was passed: the largest value plus 1 wraps to the smallest and is set back to the
    // largest.
    if (__builtin_add_overflow(sum, t.amount, &sum)) sum = t.amount < 0 ? INT64_MIN : INT64_MAX;
  }
  // A total of exactly zero is shown as the free token. That covers an empty list as well as
  // amounts that cancel out, such as 500 and -500; a negative total is still shown as a price.
  lines->Append(MakeShipyardTransaction(oStringA(), sum != 0 ? PriceToken(sum) : oStringA("$Shipyard_Options_Free;")));
  return lines;
}

// ---------------------------------------------------------------------------
// Lists, option lists and map panels.

UIValueRef MakeListItem(const char* label, int32_t id, bool selectable) {
  return Fields<3>().Text("label", label).Int("id", id).Bool("selectable", selectable).Done();
}

// Carries the "id" and "selectable" members of MakeListItem without the label.
UIValueRef MakeSelectability(int32_t id, bool selectable) {
  return Fields<2>().Int("id", id).Bool("selectable", selectable).Done();
}

// The rows are moved in as one value; MakeHeadingRow, MakeListItem and similar entries are made by
// the caller beforehand.
UIValueRef MakeOptionsListDialog(const char* title, UIValueRef rows) {
  return Fields<2>().Text("title", title).Value("optionsList", std::move(rows)).Done();
}

// A heading has type -1 and no id, so it cannot be matched by id the way a list item or button
// can.
UIValueRef MakeHeadingRow(const char* label) { return Fields<2>().Text("label", label).Int("type", -1).Done(); }

UIValueRef MakeMenuButton(int32_t id, const oStringA& label) {
  return Fields<3>().Int("id", id).Int("type", 2).String("label", label).Done();
}

// Every panel's flag is written, false ones included, so one call states the visibility of all six
// panels.
UIValueRef MakeMapPanelVisibility(const MapPanelVisibility& v) {
  return Fields<6>()
      .Bool("search", v.search)
      .Bool("routePlanning", v.routePlanning)
      .Bool("filters", v.filters)
      .Bool("options", v.options)
      .Bool("info", v.info)
      .Bool("ships", v.ships)
      .Done();
}

// Both ends are text and are written even when empty.
UIValueRef MakeRouteEnds(const oStringA& current, const oStringA& destination) {
  return Fields<2>().String("current", current).String("destination", destination).Done();
}

}  // namespace UIData
