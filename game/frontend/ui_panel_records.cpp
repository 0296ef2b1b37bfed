/*
 * Turns plain game values into the row objects that info panels, the status page, option popups,
 * contact lists and the shipyard show. Each builder is one chain: a Fields object is opened for a
 * fixed number of members, the members are added in order, and Done hands back the finished
 * reference. The builders do not call one another, so a caller makes nested parts first, such as
 * pending states or statistics, and passes them in as values. Nothing is kept between calls except
 * the contact row's per-thread table of names.
 */
#include "game/frontend/ui_panel_records.h"

#include <utility>

#include "engine/ui/ui_data_row.h"

namespace UIData {

// ---------------------------------------------------------------------------
// Info panels.

UIValueRef MakeDataHeaderRow(const oStringA& label, int32_t headerType) {
  // The type numbers have meaning only within one family of rows: 2 is a text row here but a label
  // and value row on the status page, and 3 is a separator here but a bare value there.
  return Fields<3>().Int("type", 0).String("label", label).Int("headerType", headerType).Done();
}

UIValueRef MakeInfoRow(const oStringA& label, const oStringA& detail, bool isBad) {
  return Fields<4>().Int("type", 1).String("label", label).String("detail", detail).Bool("isBad", isBad).Done();
}

UIValueRef MakeTextRow(const oStringA& text) { return Fields<2>().Int("type", 2).String("text", text).Done(); }

// The type is the whole row; there is no label or text member to read.
UIValueRef MakeSeparatorRow() { return Fields<1>().Int("type", 3).Done(); }

// Has the same members as MakeDataHeaderRow and differs from it only in type, 4 instead of 0.
UIValueRef MakeHeaderRow(const oStringA& label, int32_t headerType) {
  return Fields<3>().Int("type", 4).String("label", label).Int("headerType", headerType).Done();
}

// ---------------------------------------------------------------------------
// Status page.

UIValueRef MakeStatusRow(const oStringA& label, const oStringA& value, bool isGood, int32_t change) {
  // isGood and change are independent inputs: nothing here derives one from the other, so a
  // negative change can go with isGood true.
  return Fields<5>()
      .Int("type", 2)
      .String("label", label)
      .String("value", value)
      .Bool("isGood", isGood)
      .Int("change", change)
      .Done();
}

UIValueRef MakeStatusValueRow(const oStringA& value) {
  return Fields<2>().Int("type", 3).String("value", value).Done();
}

// The 64-bit id goes in through Id, which stores it as a high and a low half, while the other
// numbers are plain members.
UIValueRef MakeFactionRow(uint64_t id, const oStringA& icon, const oStringA& label, bool isCurrent, float influence,
                          int32_t influenceChange, const oStringA& status) {
  return Fields<8>()
      .Int("type", 7)
      .Id("id", id)
      .String("icon", icon)
      .String("label", label)
      .Bool("isCurrent", isCurrent)
      .Float("influence", influence)
      .Int("influenceChange", influenceChange)
      .String("status", status)
      .Done();
}

// Repeats the members of MakeFactionRow under type 8 and adds the two descriptions and the pending
// states. "description" sits before "status", so the shared members are not one unbroken run; a
// member added to one builder has to be placed by hand in the other.
UIValueRef MakeFactionDetailRow(uint64_t id, const oStringA& icon, const oStringA& label, bool isCurrent,
                                float influence, int32_t influenceChange, const oStringA& description,
                                const oStringA& status, const oStringA& statusDescription, UIValueRef pendingStates) {
  return Fields<11>()
      .Int("type", 8)
      .Id("id", id)
      .String("icon", icon)
      .String("label", label)
      .Bool("isCurrent", isCurrent)
      .Float("influence", influence)
      .Int("influenceChange", influenceChange)
      .String("description", description)
      .String("status", status)
      .String("statusDescription", statusDescription)
      .Value("pendingStates", std::move(pendingStates))
      .Done();
}

// Has no type member, unlike the faction rows; it is told apart by where it is placed, not by a
// number.
UIValueRef MakePendingState(const oStringA& label, bool isCritical, int32_t change) {
  return Fields<3>().String("label", label).Bool("isCritical", isCritical).Int("change", change).Done();
}

// The rows are built beforehand and their reference is moved into the page, so the caller's
// argument is used up.
UIValueRef MakeShipStatusPage(const oStringA& shipTexture, UIValueRef staticRows) {
  return Fields<2>().String("shipTexture", shipTexture).Value("staticRows", std::move(staticRows)).Done();
}

// ---------------------------------------------------------------------------
// Option entries.

UIValueRef MakeToggleOptionEntry(int32_t callbackId, const char* label, bool selectable, bool initialValue,
                                 const char* description) {
  // Labels and descriptions of the popup entries are C strings and go through Text, where the
  // oStringA builders use String.
  return Fields<6>()
      .Int("callbackID", callbackId)
      .Text("label", label)
      .Bool("selectable", selectable)
      .Int("type", 0)
      .Bool("initialValue", initialValue)
      .Text("description", description)
      .Done();
}

// Keeps type 0, the same as the plain toggle, so only the presence of "isOffspring" tells the two
// apart.
UIValueRef MakeToggleOptionChildRow(int32_t callbackId, const char* label, bool selectable, bool initialValue,
                                    bool isOffspring, const char* description) {
  return Fields<7>()
      .Int("callbackID", callbackId)
      .Text("label", label)
      .Bool("selectable", selectable)
      .Int("type", 0)
      .Bool("initialValue", initialValue)
      .Bool("isOffspring", isOffspring)
      .Text("description", description)
      .Done();
}

// The same member names as the toggle, but type 1 makes "initialValue" a Float where type 0 makes
// it a Boolean, so the type has to be read before the value.
UIValueRef MakeSliderOptionRow(int32_t callbackId, const char* label, bool selectable, float initialValue,
                               const char* description) {
  return Fields<6>()
      .Int("callbackID", callbackId)
      .Text("label", label)
      .Bool("selectable", selectable)
      .Int("type", 1)
      .Float("initialValue", initialValue)
      .Text("description", description)
      .Done();
}

// Shares type 1 with MakeSliderOptionRow but names its members differently: "id" for "callbackID"
// and "curValue" for "initialValue".
UIValueRef MakeSliderOptionValue(int32_t id, const oStringA& label, float curValue) {
  return Fields<4>().Int("id", id).Int("type", 1).String("label", label).Float("curValue", curValue).Done();
}

UIValueRef MakeSelectableItem(int32_t uid, const oStringA& label, bool selected) {
  return Fields<3>().Int("uid", uid).String("label", label).Bool("selected", selected).Done();
}

// ---------------------------------------------------------------------------
// Contacts and map data.

UIValueRef MakeContactListRow(uint32_t uid, int32_t relationship, const oStringA& distance, bool surgeDetected,
                              bool hyperspacing, const oStringA& pilotName, int32_t rankIndex) {
  // A row per contact in range, every update: the names are interned once.
  static thread_local RowShape<7> shape("uid", "relationship", "distance", "surgeDetected", "hyperspacing", "pilotName",
                                        "rankIndex");
  // The calls below must follow the order and number of the names given to the shape. The shape is
  // thread_local, so each thread interns its own set on its first call and no lock is needed.
  return Fields(shape)
      .UInt("uid", uid)
      .Int("relationship", relationship)
      .String("distance", distance)
      .Bool("surgeDetected", surgeDetected)
      .Bool("hyperspacing", hyperspacing)
      .String("pilotName", pilotName)
      .Int("rankIndex", rankIndex)
      .Done();
}

// Carries the first two members of the contact row under the same names and kinds, so the uid can
// be matched against a row made by MakeContactListRow.
UIValueRef MakeContactRelationship(uint32_t uid, int32_t relationship) {
  return Fields<2>().UInt("uid", uid).Int("relationship", relationship).Done();
}

UIValueRef MakeConnectionsData(int32_t mode, float maxCargo, float currentCargo, UIValueRef key1, UIValueRef key2) {
  // The two connection keys have the same type, so swapping them at a call site would compile; the
  // first argument becomes "connectionKey1".
  return Fields<5>()
      .Int("mode", mode)
      .Float("maxCargo", maxCargo)
      .Float("currentCargo", currentCargo)
      .Value("connectionKey1", std::move(key1))
      .Value("connectionKey2", std::move(key2))
      .Done();
}

// ---------------------------------------------------------------------------
// Shipyard and outfitting statistics.

UIValueRef MakeShipyardShip(const ShipyardShip& s) {
  // The ship is taken by const reference, so stats is copied as a reference and not moved: the
  // struct stays usable after the call and both hold the same value.
  return Fields<15>()
      .Int("id", s.id)
      .Bool("affordable", s.affordable)
      .String("shipModelName", s.shipModelName)
      .String("manufacturerName", s.manufacturerName)
      .String("manufacturerIcon", s.manufacturerIcon)
      .String("description", s.description)
      .String("shipIcon", s.shipIcon)
      .Float("shipIconScale", s.shipIconScale)
      .String("cost", s.cost)
      .Value("stats", s.stats)
      .Int("category", s.category)
      .String("location", s.location)
      .String("distance", s.distance)
      .String("rankRequired", s.rankRequired)
      .String("factionIcon", s.factionIcon)
      .Done();
}

// The three statistics rows end with type: 0 for text, 1 for a slider, 2 for a module line.
UIValueRef MakeStatTextRow(const oStringA& label, const oStringA& textValue, int32_t compareState) {
  return Fields<4>()
      .String("label", label)
      .String("textValue", textValue)
      .Int("compareState", compareState)
      .Int("type", 0)
      .Done();
}

UIValueRef MakeStatSliderRow(const oStringA& label, float sliderValue, int32_t compareState) {
  return Fields<4>()
      .String("label", label)
      .Float("sliderValue", sliderValue)
      .Int("compareState", compareState)
      .Int("type", 1)
      .Done();
}

UIValueRef MakeStatModuleRow(bool isHeader, const oStringA& moduleName, const oStringA& moduleContents) {
  // The label is written for both cases, so the row has four members whether or not it starts a
  // group.
  return Fields<4>()
      .Text("label", isHeader ? "$Shipyard_Module_Stats_Header;" : "")
      .String("moduleName", moduleName)
      .String("moduleContents", moduleContents)
      .Int("type", 2)
      .Done();
}

}  // namespace UIData
