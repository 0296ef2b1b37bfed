/*
 * Turns game values into the objects and arrays that UI movies read, and sends some of them to a
 * movie. The row builders keep no state: each chains named members onto a Fields row and returns
 * the finished value, and nested lists are built first and handed in. The senders at the end wrap
 * such values in a call through the movie's proxy and return false when the proxy is null. State
 * lives in three places only: the shared pool of text area ids, the selectable flags in the
 * caller's items, and the hint text's note that it opened its movie itself.
 */
#include "engine/ui/ui_data_builders.h"

#include <cstdio>
#include <utility>

#include "engine/ui/ui_data_row.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_movie_interface.h"

namespace UIData {

// ---------------------------------------------------------------------------
// Options screens.

UIValueRef MakeOptionRow(int32_t callbackId, const char* label, bool selectable, uint32_t initialValue,
                         UIValueRef comboList, const char* description) {
  // The template argument of Fields equals the number of members chained before Done, here and in
  // the other builders, so adding or dropping a member means changing both. The member names are
  // the contract with the movie's script: renaming one here without the script breaks the screen
  // and not the build.
  return Fields<7>()
      .Int("callbackID", callbackId)
      .Text("label", label)
      .Bool("selectable", selectable)
      .Int("type", 2)
      .UInt("initialValue", initialValue)
      .Value("comboList", std::move(comboList))
      .Text("description", description)
      .Done();
}

// The fixed "type" tells the option rows apart: 2 for a combo list, 3 for this one, 4 for an axis,
// 5 for a toggle. The labels are wide strings, the row's own label a narrow one. Primary and
// secondary, like the two toggle flags, are neighbours of the same type, so swapped arguments
// still compile.
UIValueRef MakeButtonBindingRow(int32_t callbackId, const oStringA& label, bool selectable, const oStringW& primary,
                                const oStringW& secondary, bool toggleAvailable, bool toggleMode,
                                const char* description) {
  return Fields<9>()
      .Int("callbackID", callbackId)
      .String("label", label)
      .Bool("selectable", selectable)
      .Int("type", 3)
      .Wide("primary", primary)
      .Wide("secondary", secondary)
      .Bool("toggleAvailable", toggleAvailable)
      .Bool("toggleMode", toggleMode)
      .Text("description", description)
      .Done();
}

// Has one binding label where the button row has two, and adds the inversion and the deadzone. The
// deadzone goes through as given, with no clamping here. The flag's member is
// "toggleModeAvailable", not the button row's "toggleAvailable".
UIValueRef MakeAxisBindingRow(int32_t callbackId, const oStringA& label, bool selectable, const oStringW& primary,
                              bool inverted, float deadzone, bool toggleModeAvailable, const char* description) {
  return Fields<9>()
      .Int("callbackID", callbackId)
      .String("label", label)
      .Bool("selectable", selectable)
      .Int("type", 4)
      .Wide("primary", primary)
      .Bool("inverted", inverted)
      .Float("deadzone", deadzone)
      .Bool("toggleModeAvailable", toggleModeAvailable)
      .Text("description", description)
      .Done();
}

// Here "initialValue" is a boolean, while the combo row of type 2 sends an unsigned number under
// the same name, so a reader has to look at "type" before using it.
UIValueRef MakeToggleOptionRow(int32_t callbackId, const char* label, bool selectable, bool initialValue,
                               bool isOffspring, const char* description) {
  return Fields<7>()
      .Int("callbackID", callbackId)
      .Text("label", label)
      .Bool("selectable", selectable)
      .Int("type", 5)
      .Bool("initialValue", initialValue)
      .Bool("isOffspring", isOffspring)
      .Text("description", description)
      .Done();
}

// Type 0 is fixed here too, but the members differ from the option rows above: "id" replaces
// "callbackID", and the current value travels as ready text.
UIValueRef MakeOptionValue(int32_t id, const oStringA& label, const oStringA& curValue, int32_t nextOption) {
  return Fields<5>()
      .Int("id", id)
      .Int("type", 0)
      .String("label", label)
      .String("curValue", curValue)
      .Int("nextOption", nextOption)
      .Done();
}

// ---------------------------------------------------------------------------
// Dialogs and the galaxy map.

UIValueRef MakeListDialog(const char* title, const char* dialog, int32_t defaultItem, bool showWaitAnim,
                          UIValueRef items, bool embiggen) {
  // The wait animation flag is sent as the integer 1 or 0, whereas "embiggen" in the same object
  // is a real boolean. A script that compares strictly sees the difference, so keep the two kinds
  // as they are.
  return Fields<6>()
      .Text("title", title)
      .Text("dialog", dialog)
      .Int("defaultItem", defaultItem)
      .Int("showWaitAnim", showWaitAnim ? 1 : 0)
      .Value("items", std::move(items))
      .Bool("embiggen", embiggen)
      .Done();
}

UIValueRef MakeDialogueBox(const oStringA& title, const oStringA& text, UIValueRef items) {
  return Fields<3>().String("title", title).String("text", text).Value("items", std::move(items)).Done();
}

UIValueRef MakeIdLabel(uint32_t id, const oStringA& label) {
  return Fields<2>().UInt("id", id).String("label", label).Done();
}

UIValueRef MakeNamedItem(uint32_t uid, const oStringA& name, bool selected) {
  return Fields<3>().UInt("uid", uid).String("name", name).Bool("selected", selected).Done();
}

UIValueRef MakeMapButton(int32_t buttonId, int32_t state, const oStringA& label) {
  return Fields<3>().Int("buttonId", buttonId).Int("state", state).String("label", label).Done();
}

// The colour is taken as a reference to an array of exactly four floats, so passing an array of
// another length fails to compile instead of reading past its end.
UIValueRef MakeColouredLabel(const oStringA& label, const float (&colour)[4]) {
  return Fields<2>().String("label", label).Colour("colour", colour).Done();
}

// Children are passed in finished, so a tree is built from the leaves up: make the deepest items,
// put them in an array, then make their parent with it.
UIValueRef MakeTreeItem(uint32_t uid, const oStringA& name, uint32_t colourIndex, bool selected, UIValueRef children) {
  return Fields<5>()
      .UInt("uid", uid)
      .String("name", name)
      .UInt("colourIndex", colourIndex)
      .Bool("selected", selected)
      .Value("children", std::move(children))
      .Done();
}

UIValueRef MakeFilterGroup(int32_t uid, const oStringA& label) {
  return Fields<2>().Int("uid", uid).String("label", label).Done();
}

// Filters carry no "type" number; a marker member tells them apart. This one sets "isEnum", a
// scalar filter sets "isScalar", and a plain group has neither. The values list is meant for
// entries such as those of MakeFilterValue.
UIValueRef MakeEnumFilter(int32_t uid, const oStringA& label, UIValueRef values) {
  return Fields<4>()
      .Int("uid", uid)
      .String("label", label)
      .Value("values", std::move(values))
      .Bool("isEnum", true)
      .Done();
}

UIValueRef MakeFilterValue(uint32_t uid, const oStringA& label, const float (&colour)[4], bool selected) {
  return Fields<4>().UInt("uid", uid).String("label", label).Colour("colour", colour).Bool("selected", selected).Done();
}

// Two ranges travel together: min and max are the limits, currMin and currMax the part chosen
// within them, for example 0 to 100 with 20 to 60 chosen. Nothing here orders or clamps them, so
// the caller must pass them consistent.
UIValueRef MakeScalarFilter(int32_t uid, const oStringA& label, float min, float max, bool isLogarithmic,
                            const float (&colourLow)[4], const float (&colourHigh)[4], float currMin, float currMax) {
  return Fields<10>()
      .Int("uid", uid)
      .String("label", label)
      .Float("min", min)
      .Float("max", max)
      .Bool("isScalar", true)
      .Bool("isLogarithmic", isLogarithmic)
      .Colour("colourLow", colourLow)
      .Colour("colourHigh", colourHigh)
      .Float("currMin", currMin)
      .Float("currMax", currMax)
      .Done();
}

// ---------------------------------------------------------------------------
// Market, shipyard and outfitting.

UIValueRef MakeMarketRow(const MarketRow& r) {
  // The 19 members are filled straight from the record. Prices and the amount paid go through
  // Number, stocks and levels through UInt; keep that split when adding a column, so that a large
  // or fractional amount is not forced into 32 bits.
  return Fields<19>()
      .UInt("uid", r.uid)
      .UInt("itemDatabaseID", r.itemDatabaseId)
      .Number("buyPrice", r.buyPrice)
      .Number("sellPrice", r.sellPrice)
      .UInt("demandLevel", r.demandLevel)
      .UInt("demand", r.demand)
      .UInt("cargoStock", r.cargoStock)
      .Number("cargoItemBoughtFor", r.cargoItemBoughtFor)
      .UInt("stationStock", r.stationStock)
      .UInt("stationStockLevel", r.stationStockLevel)
      .String("categoryName", r.categoryName)
      .String("itemName", r.itemName)
      .String("itemInfo", r.itemInfo)
      .String("additionalField", r.additionalField)
      .Bool("illegal", r.illegal)
      .Bool("stolen", r.stolen)
      .Bool("rare", r.rare)
      .String("importedFrom", r.importedFrom)
      .String("exportedTo", r.exportedTo)
      .Done();
}

UIValueRef MakeTradeSummary(double balance, uint32_t cargoOccupied, uint32_t cargoCapacity, const char* commanderName,
                            const char* shipName, UIValueRef commodities, UIValueRef tradeDataSystems) {
  return Fields<7>()
      .Number("balance", balance)
      .UInt("cargoOccupied", cargoOccupied)
      .UInt("cargoCapacity", cargoCapacity)
      .Text("commanderName", commanderName)
      .Text("shipName", shipName)
      .Value("commodities", std::move(commodities))
      .Value("tradeDataSystems", std::move(tradeDataSystems))
      .Done();
}

// Makes a localisation-style token and not the final text: 1500 gives "$PRICE:#value=1500;". The
// longest result, for the lowest 64-bit value, is 14 characters of prefix, 20 of number and the
// semicolon, 35 in all, so the 64-byte buffer cannot cut it short.
oStringA PriceToken(int64_t price) {
  // Formatted once into scratch room, then copied into one allocation.
  char text[64];
  // The cast to long long matches %lld on platforms where int64_t is a plain long.
  const int n = std::snprintf(text, sizeof text, "$PRICE:#value=%lld;", static_cast<long long>(price));
  // A negative count means that formatting failed, and the result is then an empty string.
  return n > 0 ? oStringA::FromCharsMax(text, static_cast<uint32_t>(n)) : oStringA();
}

// Sends the price twice: as a token for display, which keeps all 64 bits, and as "priceNum", which
// keeps only the low 32 bits read as signed. A price of 1500 gives 1500 in both, while 4294967297
// (2 to the power 32, plus 1) gives a priceNum of 1.
UIValueRef MakePriceItem(uint32_t itemId, const oStringA& name, const oStringA& distance, int64_t price, bool canAfford,
                         bool isValid, UIValueRef subSystems) {
  // A null reference means that there are no subsystems. The member is still added, with the
  // script's undefined as its value, so the object has the same eight members in both cases.
  const bool none = !subSystems;
  return Fields<8>()
      .UInt("itemId", itemId)
      .String("name", name)
      .String("distance", distance)
      .String("price", PriceToken(price))
      .Bool("canAfford", canAfford)
      .Int("priceNum", static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(price))))
      .Bool("isValid", isValid)
      .Value("subSystems", none ? UIValue::MakeUndefined() : std::move(subSystems))
      .Done();
}

// ---------------------------------------------------------------------------
// Checks, cargo and status.

UIValueRef MakeCheckItem(int32_t uid, const oStringA& label, int32_t state) {
  // Check items come in two kinds: type 0 is this plain one, type 1 also has a wide
  // "bindingLabel". Both use the same "uid", "label" and "state", so one list can mix them.
  return Fields<4>().Int("uid", uid).String("label", label).Int("state", state).Int("type", 0).Done();
}

UIValueRef MakeBindingCheckItem(int32_t uid, const oStringA& label, const oStringW& bindingLabel, int32_t state) {
  return Fields<5>()
      .Int("uid", uid)
      .String("label", label)
      .Wide("bindingLabel", bindingLabel)
      .Int("state", state)
      .Int("type", 1)
      .Done();
}

// Flattens the entries into one array without objects, value before index: entries with value 0.5,
// index 0 and value 0.8, index 1 become 0.5, 0, 0.8, 1. A reader has to step by two, and changing
// the order or adding a field shifts everything after it. An empty vector gives an empty array;
// null comes back only when the array cannot be created.
UIValueRef MakePairArray(const std::vector<ShieldEntry>& entries) {
  UIRef<UIValueArray> array = UIValueArray::Create(static_cast<uint32_t>(entries.size() * 2));
  if (!array) return nullptr;
  for (const ShieldEntry& entry : entries) {
    array->Append(UIValue::MakeNumber(entry.value));
    array->Append(UIValue::MakeNumber(entry.index));
  }
  return array;
}

// The result of MakePairArray is passed on unchecked, so "shields" is given a null reference if
// that array could not be made.
UIValueRef MakeContactDetails(float hull, const std::vector<ShieldEntry>& shields) {
  return Fields<2>().Float("hull", hull).Value("shields", MakePairArray(shields)).Done();
}

UIValueRef MakeCargoData(int32_t capacity, UIValueRef cargo) {
  return Fields<2>().Int("capacity", capacity).Value("cargo", std::move(cargo)).Done();
}

UIValueRef MakeStateList(int32_t state, UIValueRef list) {
  return Fields<2>().Int("state", state).Value("list", std::move(list)).Done();
}

UIValueRef MakeRefineryBin(int32_t id, const oStringA& label, float percent, bool assigned) {
  return Fields<4>().Int("id", id).String("label", label).Float("percent", percent).Bool("assigned", assigned).Done();
}

// Status rows number their types separately from the option rows: 4 is an icon row, 5 a power
// heading, 6 this heading. The same number means something else in another list, so read a "type"
// only together with the list it belongs to.
UIValueRef MakeStatusHeading(const oStringA& label) { return Fields<2>().Int("type", 6).String("label", label).Done(); }

UIValueRef MakeStatusIconRow(const oStringA& label, const oStringA& icon, bool isCurrent) {
  return Fields<4>().Int("type", 4).String("label", label).String("icon", icon).Bool("isCurrent", isCurrent).Done();
}

UIValueRef MakeStatusPowerHeadingRow(const oStringA& icon, const oStringA& label, const oStringA& value,
                                     int32_t change) {
  return Fields<5>()
      .Int("type", 5)
      .String("icon", icon)
      .String("label", label)
      .String("value", value)
      .Int("change", change)
      .Done();
}

// The readiness flag and the info are independent arguments; nothing here checks that info is
// present when dataReady is true.
UIValueRef MakeInfoSection(const oStringA& label, bool dataReady, UIValueRef info) {
  return Fields<3>().String("label", label).Bool("dataReady", dataReady).Value("info", std::move(info)).Done();
}

// ---------------------------------------------------------------------------
// Navigation.

UIValueRef MakeFrameShiftInfo(const FrameShiftInfo& info) {
  // The record is const, so the destination list cannot be moved out of it. The record keeps its
  // own reference and can be used for another build.
  return Fields<10>()
      .String("system", info.system)
      .String("location", info.location)
      .String("jurisdiction", info.jurisdiction)
      .Value("destinationList", info.destinationList)
      .String("destination", info.destination)
      .String("distance", info.distance)
      .Bool("jumping", info.jumping)
      .Bool("charging", info.charging)
      .Float("timeLeft", info.timeLeft)
      .Float("totalTime", info.totalTime)
      .Done();
}

UIValueRef MakeLocationEntry(const LocationEntry& e) {
  return Fields<10>()
      .UInt("id", e.id)
      .UInt("depth", e.depth)
      .Int("type", e.type)
      .String("label", e.label)
      .String("distance", e.distance)
      .Bool("selectable", e.selectable)
      .Bool("current", e.current)
      .Bool("currentLocation", e.currentLocation)
      .String("disabledReason", e.disabledReason)
      .Bool("onRoute", e.onRoute)
      .Done();
}

// Type 1 is fixed. The groups value is the only nested part and is built by the caller beforehand.
UIValueRef MakeFireGroupSlot(uint32_t slotIndex, uint32_t moduleItemId, UIValueRef groups, uint32_t slotSize) {
  return Fields<5>()
      .Int("type", 1)
      .UInt("slotIndex", slotIndex)
      .UInt("moduleItemId", moduleItemId)
      .Value("groups", std::move(groups))
      .UInt("slotSize", slotSize)
      .Done();
}

UIValueRef MakeUid(uint32_t uid) { return Fields<1>().UInt("uid", uid).Done(); }

// ---------------------------------------------------------------------------
// Cockpit panels.

UIValueRef MakeWeaponState(uint32_t uid, int32_t state, float percent, bool hit) {
  return Fields<4>().UInt("uid", uid).Int("state", state).Float("percent", percent).Bool("hit", hit).Done();
}

UIValueRef MakeLabelRow(const oStringA& label) { return Fields<2>().Int("type", 0).String("label", label).Done(); }

UIValueRef MakeRefineryProgressRow(int32_t id, const oStringA& label, float originalPercent, float percent,
                                   bool visible) {
  return Fields<5>()
      .Int("id", id)
      .String("label", label)
      .Float("originalPercent", originalPercent)
      .Float("percent", percent)
      .Bool("visible", visible)
      .Done();
}

UIValueRef MakeUidAndType(uint32_t uid, int32_t type) { return Fields<2>().UInt("uid", uid).Int("type", type).Done(); }

// The heading's type is chosen by the caller, unlike MakeLabelRow, which fixes it at 0.
UIValueRef MakeListHeading(int32_t type, const char* label) {
  return Fields<2>().Int("type", type).Text("label", label).Done();
}

// ---------------------------------------------------------------------------
// Cockpit contacts, targets and markers.

UIValueRef MakeContactEntry(uint64_t id, const oStringA& texture, const oStringA& prototype, int32_t relationship) {
  // The contact id is a full 64-bit value and goes through Id, not UInt, which the 32-bit ids use.
  // The two longer variants below start with the same four members, so a script can read those
  // from any of the three.
  return Fields<4>()
      .Id("id", id)
      .String("texture", texture)
      .String("prototype", prototype)
      .Int("relationship", relationship)
      .Done();
}

UIValueRef MakeContactEntryNamed(uint64_t id, const oStringA& texture, const oStringA& prototype, int32_t relationship,
                                 const oStringA& pilotName, const oStringA& rank) {
  return Fields<6>()
      .Id("id", id)
      .String("texture", texture)
      .String("prototype", prototype)
      .Int("relationship", relationship)
      .String("pilotName", pilotName)
      .String("rank", rank)
      .Done();
}

UIValueRef MakeContactEntryFull(uint64_t id, const oStringA& texture, const oStringA& prototype, int32_t relationship,
                                const oStringA& pilotName, bool canBeAttacked, double bounty, const oStringA& faction,
                                const oStringA& rank) {
  return Fields<9>()
      .Id("id", id)
      .String("texture", texture)
      .String("prototype", prototype)
      .Int("relationship", relationship)
      .String("pilotName", pilotName)
      .Bool("canBeAttacked", canBeAttacked)
      .Number("bounty", bounty)
      .String("faction", faction)
      .String("rank", rank)
      .Done();
}

// "id" is the module's index as given by the caller, while the 64-bit "moduleType" says what it
// is. Two modules of one type therefore differ only by index.
UIValueRef MakeTargetModuleEntry(uint32_t index, uint64_t moduleType, const oStringA& label, bool powerOn,
                                 float healthPercent) {
  return Fields<5>()
      .UInt("id", index)
      .Id("moduleType", moduleType)
      .String("label", label)
      .Bool("powerOn", powerOn)
      .Float("healthPercent", healthPercent)
      .Done();
}

UIValueRef MakeModule(int32_t id, const oStringA& name) {
  return Fields<2>().Int("id", id).String("name", name).Done();
}

// The key is sent as "itemDatabaseID", the same member name as in a market row, and the detail is
// sent both as a number and as text.
UIValueRef MakeCargoRow(uint32_t itemKey, int32_t quantity, int32_t detail, const oStringA& detailText, bool stolen,
                        bool illegal) {
  return Fields<6>()
      .UInt("itemDatabaseID", itemKey)
      .Int("quantity", quantity)
      .Int("detail", detail)
      .String("detailString", detailText)
      .Bool("stolen", stolen)
      .Bool("illegal", illegal)
      .Done();
}

// The parameters are not in the order of the members: type comes second here but fourth in the
// object. Label, distance and eta share one type, so a mix-up between them compiles silently.
UIValueRef MakeLocationMarker(uint32_t uid, int32_t type, const oStringA& label, const oStringA& distance,
                              const oStringA& eta, int32_t state, int32_t mode) {
  return Fields<7>()
      .UInt("uid", uid)
      .String("label", label)
      .String("distance", distance)
      .Int("type", type)
      .Int("state", state)
      .String("eta", eta)
      .Int("mode", mode)
      .Done();
}

UIValueRef MakeRank(const oStringA& text, int32_t index) {
  return Fields<2>().String("string", text).Int("index", index).Done();
}

// ---------------------------------------------------------------------------
// Cockpit popups.

UIValueRef MakePopup(const oStringA& title, UIValueRef rows, int32_t state) {
  // The rows are sent as "buttons" even when some are text or data rows. Their "type" tells them
  // apart: 0 for text, 1 for label and detail, 2 for a button or an amount.
  return Fields<3>().String("title", title).Value("buttons", std::move(rows)).Int("state", state).Done();
}

UIValueRef MakePopupButton(int32_t id, const oStringA& label, bool leftPanel) {
  return Fields<4>().Int("id", id).String("label", label).Int("type", 2).Int("sourcePanel", leftPanel ? 1 : 0).Done();
}

// Shares type 2 with MakePopupButton, so the presence of "min" and "max" is what sets it apart.
// The source panel is fixed at 0, the value a button gets when it is not from the left panel.
UIValueRef MakePopupAmountRow(int32_t id, const oStringA& label, int32_t min, int32_t max) {
  return Fields<6>()
      .Int("id", id)
      .String("label", label)
      .Int("min", min)
      .Int("max", max)
      .Int("type", 2)
      .Int("sourcePanel", 0)
      .Done();
}

UIValueRef MakePopupDataRow(const oStringA& label, const oStringA& detail) {
  return Fields<3>().String("label", label).String("detail", detail).Int("type", 1).Done();
}

UIValueRef MakePopupTextRow(const oStringA& text) { return Fields<2>().String("text", text).Int("type", 0).Done(); }

// "type" is text here, not the row number that other builders send under that name. Legal status
// and rank each go out twice, as text to show and as a number to branch on.
UIValueRef MakeTargetData(const TargetData& t) {
  return Fields<10>()
      .Id("id", t.id)
      .Text("type", t.type)
      .Text("name", t.name)
      .Text("legalStatus", t.legalStatus)
      .Bool("scanInProgress", t.scanInProgress)
      .Text("distance", t.distance)
      .Int("legalStatusEnum", t.legalStatusEnum)
      .Text("rankString", t.rankString)
      .Int("rankIndex", t.rankIndex)
      .Text("faction", t.faction)
      .Done();
}

// The speed text comes as a ready script value instead of a string, so the caller decides which
// kind of value the movie gets.
UIValueRef MakeThrottleData(float speedProp, float max, float desired, bool desiredVisible, UIValueRef speedString,
                            float optimal) {
  return Fields<6>()
      .Float("speedProp", speedProp)
      .Float("max", max)
      .Float("desired", desired)
      .Bool("desiredVisible", desiredVisible)
      .Value("speedString", std::move(speedString))
      .Float("optimal", optimal)
      .Done();
}

UIValueRef MakeDeployableWeapon(uint32_t id, uint32_t moduleItemId, float deployDuration, float retractDuration,
                                int32_t weaponType) {
  return Fields<5>()
      .UInt("id", id)
      .UInt("moduleItemId", moduleItemId)
      .Float("deployDuration", deployDuration)
      .Float("retractDuration", retractDuration)
      .Int("weaponType", weaponType)
      .Done();
}

UIValueRef MakeIndicator(int32_t state, int32_t side, float range, uint32_t id) {
  return Fields<4>().Int("state", state).Int("side", side).Float("range", range).UInt("id", id).Done();
}

UIValueRef MakeMapListItem(int32_t id, const char* label, bool selectable, const char* icon) {
  return Fields<4>().Int("id", id).Text("label", label).Bool("selectable", selectable).Text("icon", icon).Done();
}

// An overload for a positioned entry, chosen by its arguments; it shares no member with the
// id-based contact entries above. The caller's buttons are only read, so the vector stays usable
// afterwards.
UIValueRef MakeContactEntry(float x, float y, const char* label, const char* info, const char* wantedInfo,
                            bool hasStoredShip, bool hasMission, const std::vector<UIValueRef>& buttons) {
  UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(buttons.size()));
  if (list) {
    for (const UIValueRef& button : buttons) list->Append(button);
  }
  // MakeVector2 is given a four-float array; only x and y carry data and the other two are zero.
  const float pos[4] = {x, y, 0.0f, 0.0f};
  return Fields<7>()
      .Value("pos", UIValue::MakeVector2(pos))
      .Text("label", label)
      .Text("info", info)
      .Text("wantedInfo", wantedInfo)
      .Bool("hasStoredShip", hasStoredShip)
      .Bool("hasMission", hasMission)
      .Value("buttons", std::move(list))
      .Done();
}

// Yields a token with its values: 1920 by 1080 gives
// "$RESOLUTION:#horizontal=1920:#vertical=1080;". An interlaced mode changes only the name at the
// front.
oStringA ResolutionLabel(uint32_t width, uint32_t height, bool interlaced) {
  return oStringA::FromFormat("$%s:#horizontal=%u:#vertical=%u;", interlaced ? "RESOLUTION_INTERLACED" : "RESOLUTION",
                              width, height);
}

// ---------------------------------------------------------------------------
// Sending.

bool SendIndicatorsList(UIMovieProxy* proxy, const std::vector<IndicatorRecord>& records) {
  // Without a proxy there is no one to receive the list, so none is built.
  if (proxy == nullptr) return false;
  UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(records.size()));
  if (!list) return false;
  for (const IndicatorRecord& record : records) {
    // Skipped slots leave no gap: uids 4, -1, 9 send two entries, 4 and 9. If every slot is free,
    // the call is still made, with an empty list.
    if (record.uid == -1) continue;  // a free slot of the table
    list->Append(MakeUidAndType(static_cast<uint32_t>(record.uid), record.type));
  }
  return proxy->Invoke("AddIndicatorsList", list);
}

bool SendIndicator(UIMovieProxy* proxy, UIValueRef indicator) {
  return proxy != nullptr && proxy->Invoke("AddIndicator", indicator);
}

// Hands every caller the same pool for as long as someone holds it. The static is a weak pointer,
// so it does not keep the pool alive: when the last holder lets go the pool is destroyed, and the
// next call makes a fresh one.
std::shared_ptr<TextAreaIds> TextAreaIds::Share() {
  static std::mutex lock;
  static std::weak_ptr<TextAreaIds> shared;
  // Looking and creating must be one step. Without the lock, two threads could both find no pool
  // and each make its own, and the two pools could then hand out the same id.
  std::lock_guard<std::mutex> hold(lock);
  std::shared_ptr<TextAreaIds> pool = shared.lock();
  if (!pool) {
    pool = std::make_shared<TextAreaIds>();
    shared = pool;
  }
  return pool;
}

int32_t TextAreaIds::Acquire() {
  std::lock_guard<std::mutex> hold(lock_);
  // Starts at -1 so that an id the pool does not fill in reads as "none"; CreateTextArea tests for
  // a negative value.
  int32_t id = -1;
  pool_.Acquire(&id);
  return id;
}

void TextAreaIds::Release(int32_t id) {
  // The -1 of a failed Acquire may be given back without harm. The test must precede the cast,
  // which would turn -1 into 4294967295.
  if (id < 0) return;
  std::lock_guard<std::mutex> hold(lock_);
  pool_.Release(static_cast<uint32_t>(id));
}

// The result speaks of the id and not of the movie call: with a null proxy an id is still taken
// and returned. The caller owns any id of 0 or more and must give it back through DestroyTextArea
// or Release.
int32_t CreateTextArea(UIMovieProxy* proxy, TextAreaIds& ids) {
  const int32_t id = ids.Acquire();
  if (id >= 0 && proxy != nullptr) proxy->Invoke("CreateTextArea", UIValue::MakeUInt(static_cast<uint32_t>(id)));
  return id;
}

// The id returns to the pool even when the proxy is null, so a movie that has gone does not use up
// ids. The result only says whether the movie call succeeded.
bool DestroyTextArea(UIMovieProxy* proxy, TextAreaIds& ids, int32_t id) {
  ids.Release(id);
  return proxy != nullptr && proxy->Invoke("DestroyTextArea", UIValue::MakeUInt(static_cast<uint32_t>(id)));
}

// Asks the rule again for each item that may change and sends the movie only the differences. The
// new state is stored in the items as it is found, so the next call compares against it. False
// means either that nothing changed or that nothing was sent.
bool UpdateItemSelectability(UIMovieProxy* proxy, std::vector<SelectableItem>& items,
                             const std::function<bool(uintptr_t, uintptr_t)>& rule) {
  UIRef<UIValueArray> changed;
  for (size_t i = 0; i < items.size(); ++i) {
    SelectableItem& item = items[i];
    // An empty std::function throws when called, so a missing rule leaves every item as it is.
    if (!item.mayChange || !rule) continue;
    const bool now = rule(item.data[0], item.data[1]);
    if (now == item.selectable) continue;
    item.selectable = now;
    // Created at the first change only, so a pass that finds none allocates no array.
    if (!changed) changed = UIValueArray::Create();
    if (changed) {
      // The index is the position in the vector, with skipped items counted: if only the third
      // item changes, index 2 is sent. The movie's list must therefore be in the same order as the
      // vector.
      changed->Append(Fields<2>().Int("index", static_cast<int32_t>(i)).Bool("selectable", now).Done());
    }
  }
  if (!changed || changed->Count() == 0 || proxy == nullptr) return false;
  return proxy->Invoke("SetItemSelectability", changed);
}

// Shows the first pending hint, or hides the text when none is left. It does not remove hints from
// the list: the caller drops the front one when its time is over, and the next call then shows its
// successor.
bool HintText::Update(UIMovieInterface* movie, const std::vector<Hint>& pending) {
  if (movie == nullptr) return false;
  UIMovieProxy proxy(movie);
  if (!pending.empty()) {
    // The flag is set only if the movie was closed and this call opened it. A movie that someone
    // else had open is thus never closed from here.
    if (!movie->IsOpen() && movie->Open()) opened_ = true;
    return proxy.Invoke2("ShowText", UIValue::MakeString(pending.front().text),
                         UIValue::MakeBool(pending.front().flag));
  }
  // The text is hidden before the movie may be closed below, and the result of this call is what
  // the function returns.
  UIRef<UIValueArray> none = UIValueArray::Create(0);
  const bool hidden = movie->Invoke("HideText", std::move(none));
  // Clearing the flag makes the close happen once: later calls with no hints send HideText again
  // but leave the movie's open state alone.
  if (opened_) {
    opened_ = false;
    movie->Close();
  }
  return hidden;
}

}  // namespace UIData
