/*
 * Fills handler tables through UIHandlerSets, delivers events to them by name and compares the
 * calls the owners record with expected text. An owner implements event interfaces and turns a
 * call into a string such as "scalar 1 2 0.5 2", so one comparison covers the method chosen, the
 * order of its arguments and their converted values. The fixture's Deliver joins the two: it finds
 * the callback by symbol, packs the arguments into a list and calls it. The values come from a
 * pool that must be empty at tear-down, so a reference left behind fails a test too. The method
 * name lists are checked without tables or owners.
 */
#include "engine/ui/ui_handler_sets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/ui/ui_value.h"
#include "src/core/text/symbol.h"

namespace {

// Copies the characters into a std::string, so a record can be joined with + and does not depend
// on how long the argument lives.
std::string Text(const oStringA& s) { return s.Text(); }

// An owner of three sets (the list screen's, the item selection and the
// trade screen's), recording each call.
struct ListOwner final : IUIListEvents, IUIItemSelectedEvents, IUITradeEvents {
  void OnItemSelected(int32_t item) override { calls.push_back("item " + std::to_string(item)); }
  void OnLinkSelected(const oStringA& link) override { calls.push_back("link " + Text(link)); }
  void OnBackPressed() override { calls.push_back("back"); }
  // The whole sale becomes one record, its entries in the order received, as uid, an x and the
  // amount: {17, 3} and {18, 0} give "sale 17x3 18x0". An empty list would leave the bare word
  // "sale".
  void OnConfirmSale(const std::vector<UIMessageAdapter::Sale>& sales) override {
    std::string call = "sale";
    for (const auto& s : sales) call += " " + std::to_string(s.uid) + "x" + std::to_string(s.amount);
    calls.push_back(call);
  }
  void OnTradeDataSelect(int32_t item) override { calls.push_back("trade " + std::to_string(item)); }
  void OnExit() override { calls.push_back("exit"); }
  // Grows in order of arrival and is not emptied by the owner, so a test that uses one owner for
  // several cases has to clear it between them.
  std::vector<std::string> calls;
};

// The galaxy map's owner, for its argument shapes.
struct MapOwner final : IUIMapEvents {
  void OnButtonStateChanged(int32_t b, int32_t s) override { Say("button", b, s); }
  void OnVisualisationChangedTypeNone(int32_t a, int32_t b) override { Say("none", a, b); }
  void OnVisualisationChangedTypeEnum(int32_t a, int32_t b, uint32_t v) override { Say("enum", a, b, double(v)); }
  void OnVisualisationChangedTypeScalar(int32_t a, int32_t b, float lo, float hi) override {
    Say("scalar", a, b, lo, hi);
  }
  // A bool ends up as 1 or 0 in the record, as the select flag does in "find Sol 1".
  void OnRealisticViewToggle(bool on) override { Say("realistic", double(on)); }
  void OnMouseOver() override { Say("over"); }
  void OnMouseOut() override { Say("out"); }
  void OnSelectLock() override { Say("lock"); }
  void OnTextInputBegin() override { Say("begin"); }
  void OnTextInputEnd() override { Say("end"); }
  void OnFindSystem(const oStringA& name, bool select) override { Say("find " + Text(name), double(select)); }
  void OnExit() override { Say("exit"); }
  void OnTradeCommodityFilterChange(uint32_t c, bool on) override { Say("commodity", double(c), double(on)); }
  void OnTradeCategoryFilterChange(uint32_t c, bool on) override { Say("category", double(c), double(on)); }
  void OnTradeEnabledChange(bool on) override { Say("trade", double(on)); }
  void OnSelectSystemInfoBtn(int32_t b) override { Say("info", b); }
  void OnCargoSliderChanged(float v) override { Say("cargo", v); }
  void OnShortestStateChanged(int32_t s) override { Say("shortest", s); }
  void OnLowFuelStateChanged(int32_t s) override { Say("lowfuel", s); }
  // Takes any number of arithmetic values and casts them to double, so the record shows what a
  // value was converted to but not its type: an int 2 and a float 2 both read "2".
  template <typename... T>
  void Say(const std::string& what, T... values) {
    std::string call = what;
    // Naming the vector's type lets the pack be empty: OnExit passes no values, the loop does not
    // run and the record is just "exit".
    for (double v : std::vector<double>{static_cast<double>(values)...}) {
      char text[32];
      // %g writes at most six significant digits and drops trailing zeros, so 0.25f gives "0.25"
      // and 2.0 gives "2". A blank, a sign, six digits, a point and an exponent fit well within 32
      // characters.
      std::snprintf(text, sizeof(text), " %g", v);
      call += text;
    }
    calls.push_back(call);
  }
  std::vector<std::string> calls;
};

// Holds the symbol table and the value pool that the tests need. Tables, owners and argument
// values are locals of a test body, so their references have ended by the time TearDown counts the
// live values.
class UIHandlerSetsTest : public ::testing::Test {
 protected:
  // The symbol table has to exist before a test delivers anything, as Deliver looks handlers up by
  // oSymbol. These are fatal checks: when one fails, GoogleTest does not run the test body.
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(UIValuePool::Create(64));
  }
  void TearDown() override {
    // Read before Destroy, while there is still a pool to ask. The two resources are then let go
    // in the reverse order of SetUp.
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    oSymbolTable::ReleaseGlobal();
  }
  // Delivers an event as the movie interface does: the table's callback
  // with the owner (as its UIEventOwner) and the argument list.
  static bool Deliver(const UIHandlerTable& table, UIEventOwner* owner, const char* name,
                      std::vector<UIValueRef> args) {
    // A name that no set has added gives null here, and Deliver returns false. True means only
    // that a callback was found and called, not that the owner took the event, which is why the
    // tests look at the recorded calls as well.
    UIEventHandler handler = table.Find(oSymbol(oStringA(name)));
    if (handler == nullptr) return false;
    // An event without arguments still gets a list, an empty one, and not a null value. This
    // function's own reference to the list ends when it returns.
    UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(args.size()));
    for (const UIValueRef& a : args) list->Append(a);
    handler(owner, UIValueRef(list));
    return true;
  }
};

TEST_F(UIHandlerSetsTest, TheLaterSetKeepsASharedNameAndEachEventReadsItsKinds) {
  UIHandlerTable table;
  UIHandlerSets::AddListHandlers(&table);
  UIHandlerSets::AddItemSelected(&table);
  UIHandlerSets::AddTradeHandlers(&table);
  ListOwner owner;
  // The owner has several interfaces, and the base pointer is taken through the list one. The
  // trade events below must still arrive, so a callback has to reach its own set's interface from
  // a pointer that came by way of another.
  UIEventOwner* base = static_cast<IUIListEvents*>(&owner);
  EXPECT_TRUE(Deliver(table, base, "ItemSelected", {UIValue::MakeInt(4)}));
  EXPECT_TRUE(Deliver(table, base, "LinkSelected", {UIValue::MakeText("news")}));
  EXPECT_TRUE(Deliver(table, base, "BackPressed", {}));
  EXPECT_TRUE(Deliver(table, base, "TradeDataSelect", {UIValue::MakeText("not a number")}));  // reads 0
  // The sales as the movie sends them: objects of its own.
  UIRef<UIValueObject> a = UIValueObject::Create(), b = UIValueObject::Create();
  a->Set(oStringA("uid"), UIValue::MakeUInt(17));
  a->Set(oStringA("amount"), UIValue::MakeInt(3));
  // This object gets no "amount", and the missing member is read as 0: the second sale is recorded
  // as "18x0".
  b->Set(oStringA("uid"), UIValue::MakeUInt(18));
  // An argument stands for one sale, so two objects reach OnConfirmSale as a vector of two entries
  // in the same order.
  EXPECT_TRUE(Deliver(table, base, "ConfirmSale", {UIValueRef(a), UIValueRef(b)}));
  EXPECT_TRUE(Deliver(table, base, "Exit", {}));
  EXPECT_FALSE(Deliver(table, base, "Unknown", {}));
  // Compares the whole sequence: six events that found a callback leave six records in the order
  // of delivery, and "Unknown" leaves none.
  EXPECT_EQ(owner.calls,
            (std::vector<std::string>{"item 4", "link news", "back", "trade 0", "sale 17x3 18x0", "exit"}));
  // The item selection reached the later set's interface; an owner that
  // lacks a set's interface takes nothing.
  MapOwner map;
  // True, because the name is in the table. The empty record on the next line is what shows that
  // the callback passed over an owner without the interface.
  EXPECT_TRUE(Deliver(table, &map, "ItemSelected", {UIValue::MakeInt(1)}));
  EXPECT_TRUE(map.calls.empty());
  // Gives up the test's own references to the two sale objects, which the fixture's count of live
  // values would otherwise include for as long as they were held.
  a = nullptr;
  b = nullptr;
}

TEST_F(UIHandlerSetsTest, TheMapSetReadsEveryArgumentShape) {
  UIHandlerTable table;
  UIHandlerSets::AddMapHandlers(&table);
  // Must come after the map set: the entry added last answers for a shared name. Added the other
  // way round, the final delivery in this test would reach MapOwner and record "button 1 2" where
  // no call is expected.
  UIHandlerSets::AddButtonStateHandler(&table);  // the same name, the button-state owner's
  MapOwner owner;
  struct Case {
    const char* event;
    std::vector<UIValueRef> args;
    const char* call;
  };
  // A row gives the event, its arguments and the exact record. In the scalar row the last two
  // parameters are both floats, yet one is sent as a Float and the other as a Number: 0.5f and 2.0
  // arrive as "0.5 2".
  const Case cases[] = {
      {"OnVisualisationChangedTypeEnum",
       {UIValue::MakeInt(1), UIValue::MakeInt(2), UIValue::MakeUInt(9)},
       "enum 1 2 9"},
      {"OnVisualisationChangedTypeScalar",
       {UIValue::MakeInt(1), UIValue::MakeInt(2), UIValue::MakeFloat(0.5f), UIValue::MakeNumber(2.0)},
       "scalar 1 2 0.5 2"},
      {"OnVisualisationChangedTypeNone", {UIValue::MakeInt(7)}, "none 7 0"},  // the missing one reads 0
      {"FindSystem", {UIValue::MakeText("Sol"), UIValue::MakeBool(true)}, "find Sol 1"},
      {"OnTradeCommodityFilterChange", {UIValue::MakeUInt(5), UIValue::MakeBool(false)}, "commodity 5 0"},
      {"CargoSliderChanged", {UIValue::MakeFloat(0.25f)}, "cargo 0.25"},
      {"OnMouseOut", {}, "out"},
      {"LowFuelStateChanged", {UIValue::MakeInt(-1)}, "lowfuel -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    // The owner is shared by all rows, so without this the size check below would count the calls
    // of earlier rows too.
    owner.calls.clear();
    ASSERT_TRUE(Deliver(table, &owner, c.event, c.args));
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0], c.call);
  }
  owner.calls.clear();
  EXPECT_TRUE(Deliver(table, &owner, "ButtonStateChanged", {UIValue::MakeInt(1), UIValue::MakeInt(2)}));
  EXPECT_TRUE(owner.calls.empty());  // the map owner is no button-state owner
}

TEST_F(UIHandlerSetsTest, MethodListsHoldTheirMovieKindsNames) {
  struct Case {
    // The names at both ends and the count pin a list down without repeating it whole. A list of
    // one name has the same text at both ends, as kGameFlowInputEnable does.
    const char* const* list;
    uint32_t count;
    const char* first;
    const char* last;
  };
  using namespace UIMethodLists;
  const Case cases[] = {
      {kGalaxyMapPanel, 19, "CancelTextInput", "UpdatePopupPos"},
      {kGalaxyMapLabels, 3, "SetGridLabels", "SetStarNames"},
      {kSystemMap, 2, "SetButtonStates", "Show"},
      {kStationServicesMenu, 30, "HideMissionDetail", "SwitchPanel"},
      {kOutfitting, 13, "SetCompareItemDetails", "UpdateNotify"},
      {kShipyard, 9, "HideDialogueBox", "Show"},
      {kMarket, 7, "SetBlackMarket", "Show"},
      {kFriendsAndGroups, 12, "SetBlockedData", "Show"},
      {kNewCommander, 5, "SetData", "ShowPackageScreen"},
      {kGameFlowStart, 5, "SetInitialData", "Show"},
      {kGameFlowInputEnable, 1, "SetInputEnabled", "SetInputEnabled"},
      {kOptions, 7, "DisplayInfo", "UpdateOption"},
      {kPreFlightChecklist, 5, "Hide", "Show"},
      {kListDialog, 4, "SetCountdownTime", "Show"},
      {kScenarioList, 3, "SetData", "Show"},
      {kModuleFocus, 2, "FocusOff", "FocusOn"},
      {kModuleProgress, 4, "SetLockedProp", "SetTime"},
      {kModuleShowHide, 2, "Hide", "Show"},
      {kModuleIndicators, 10, "AddIndicator", "UpdateIndicatorsList"},
      {kFrontEndDataA, 1, "SetData", "SetData"},
      {kFrontEndDataB, 1, "SetData", "SetData"},
      {kFrontEndMessage, 3, "SetData", "Show"},
      {kFrontEndPagedList, 2, "SetCurrentIndex", "SetData"},
      {kFrontEndTextOverlay, 2, "HideText", "ShowText"},
      {kFrontEndImage, 1, "SetImage", "SetImage"},
      {kFrontEndTextItem, 3, "SetAlign", "SetTransform"},
      {kFrontEndShown, 1, "Show", "Show"},
      {kCommsPanel, 9, "FocusOff", "ShowPopup"},
      {kFuelScoopGauge, 3, "SetFuelLevel", "SetScoopingEfficiency"},
      {kGaugePanel, 39, "ClearCruiseInfo", "ShowCargoScoopMessage"},
      {kInfoPanel, 12, "AddMessage", "SetProximityAlert"},
      {kHUDRing, 4, "SetCurrentFiregroup", "UpdateWeapons"},
      {kServicesPanel, 7, "FocusOff", "SetTime"},
      {kExternalDataPanel, 19, "ClearDockingData", "ShowWarning"},
      {kInternalDataPanel, 17, "HideJumpingPanel", "UpdateOptionsList"},
      {kMissionDetail, 6, "HideMissionDetail", "ShowWaiting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    // Fatal, since the checks below index the list by c.count: with a shorter list, c.list[c.count
    // - 1] would read past its end. The loop then compares neighbours by strict byte order, so a
    // repeated name fails just as a misplaced one does, and a list of one name has no pair to
    // compare.
    ASSERT_EQ(Count(c.list), c.count);
    EXPECT_STREQ(c.list[0], c.first);
    EXPECT_STREQ(c.list[c.count - 1], c.last);
    // In alphabetical order, no name twice.
    for (uint32_t i = 1; i < c.count; ++i) EXPECT_LT(std::string(c.list[i - 1]), std::string(c.list[i]));
  }
  // A null list counts as empty, so a caller may ask for its length without testing the pointer
  // first.
  EXPECT_EQ(Count(nullptr), 0u);
}

}  // namespace

namespace {

// The cockpit's target and systems panels and the options screen, each
// call recorded with its converted arguments.
struct CockpitPanelOwner final : IUITargetPanelEvents, IUISystemsPanelEvents, IUIOptionsEvents {
  void OnTargetHighlighted(uint32_t a, uint32_t b) override { Say("highlighted", a, b); }
  void OnTargetSelected(uint32_t a, uint32_t b) override { Say("selected", a, b); }
  void OnTargetModuleHighlighted(uint32_t m) override { Say("module", m); }
  void OnTargetModuleSelected(uint32_t m) override { Say("moduleSelected", m); }
  // The id is unsigned and the amount signed, so the two are read differently: UInt 9 with Int -3
  // gives "cargo 9 -3", while Int 9 in the first place gives 0.
  void OnTargetCargoSelected(uint32_t c, int32_t amount) override { Say("cargo", c, amount); }
  void OnRequestFullTargetDetails(uint32_t a, uint32_t b) override { Say("details", a, b); }
  void OnLocationSelected(uint32_t l) override { Say("location", l); }
  void OnExternalOnPanel(int32_t p) override { Say("externalPanel", p); }
  void OnExternalOnPopup(int32_t p) override { Say("externalPopup", p); }
  void OnExternalPopupRowSelected(int32_t r) override { Say("externalRow", r); }
  void OnCancelJump() override { Say("cancelJump"); }
  void OnShowGalaxyMap() override { Say("galaxyMap"); }
  void OnShowSystemMap() override { Say("systemMap"); }
  void OnMissionSelected(int32_t i, uint32_t a, uint32_t b) override { Say("mission", i, a, b); }
  void OnToggleModuleState(uint32_t m) override { Say("toggle", m); }
  void OnModulePriority(uint32_t m, int32_t p) override { Say("priority", m, p); }
  void OnCargoSelected(uint32_t c, int32_t a) override { Say("cargoInternal", c, a); }
  void OnModifyCapacitorRechargeWeight(int32_t c, float w) override { Say("capacitor", c, w); }
  void OnModuleGroupSelected(uint32_t a, uint32_t b) override { Say("group", a, b); }
  void OnRefreshFireGroupData() override { Say("refresh"); }
  void OnInternalOnPanel(int32_t p) override { Say("internalPanel", p); }
  void OnComboOptionSelected(int32_t o) override { Say("combo", o); }
  void OnSliderOptionSelected(int32_t o, bool v) override { Say("slider", o, v); }
  void OnNullOptionSelected(int32_t o) override { Say("null", o); }
  void OnInternalOnPopup(int32_t p) override { Say("internalPopup", p); }
  void OnInternalPopupRowSelected(int32_t r) override { Say("internalRow", r); }
  void OnInternalPopupRangeSelected(int32_t a, int32_t b) override { Say("range", a, b); }
  void OnHopperItemSelected(int32_t i) override { Say("hopper", i); }
  void OnBinItemSelected(int32_t i) override { Say("bin", i); }
  void OnChangeStatusPanel(int32_t p) override { Say("status", p); }
  void OnSystemFactionSelected(uint32_t a, uint32_t b) override { Say("faction", a, b); }
  void OnSystemFactionDeselected(uint32_t a, uint32_t b) override { Say("factionOff", a, b); }
  void OnSave() override { Say("save"); }
  void OnCancel() override { Say("cancel"); }
  void OnBoolOptionChanged(int32_t o, bool v) override { Say("bool", o, v); }
  void OnUintOptionChanged(int32_t o, uint32_t v) override { Say("uint", o, v); }
  void OnFloatOptionChanged(int32_t o, float v) override { Say("float", o, v); }
  void OnBindingOptionSelected(int32_t o, int32_t b) override { Say("binding", o, b); }
  void OnAxisOptionSelected(int32_t o) override { Say("axis", o); }
  // Formats as MapOwner's Say does, six significant digits included. The largest uint32_t,
  // 4294967295, therefore appears as "4.29497e+09" in an expected record.
  template <typename... T>
  void Say(const std::string& what, T... values) {
    std::string call = what;
    for (double v : std::vector<double>{static_cast<double>(values)...}) {
      char text[32];
      std::snprintf(text, sizeof(text), " %g", v);
      call += text;
    }
    calls.push_back(call);
  }
  std::vector<std::string> calls;
};

TEST_F(UIHandlerSetsTest, PanelCallbacksConvertEachArgumentByItsKind) {
  UIHandlerTable table;
  UIHandlerSets::AddTargetPanelHandlers(&table);
  UIHandlerSets::AddSystemsPanelHandlers(&table);
  UIHandlerSets::AddOptionsHandlers(&table);
  // The map's set has a table to itself, so its entries and those of the three panel sets cannot
  // replace one another.
  UIHandlerTable mapTable;
  UIHandlerSets::AddMapHandlers(&mapTable);
  CockpitPanelOwner owner;
  MapOwner map;
  struct Case {
    bool onMap;
    const char* event;
    std::vector<UIValueRef> args;
    const char* call;
  };
  // Int and UInt do not stand in for each other, but a Number serves for both and loses its
  // fraction: 7.9 gives 7 and -2.5 gives -2. A Number of -1.0 read as uint wraps to 4294967295.
  // Surplus arguments are ignored, as in the ShowSystemMap row, which sends two to a method that
  // takes none.
  const Case cases[] = {
      {false, "TargetHighlighted", {UIValue::MakeUInt(3), UIValue::MakeUInt(4)}, "highlighted 3 4"},
      {false, "TargetSelected", {UIValue::MakeNumber(7.9), UIValue::MakeUInt(1)}, "selected 7 1"},
      {false, "TargetModuleHighlighted", {UIValue::MakeUInt(2)}, "module 2"},
      // A uint first argument passes its value, a negative amount stays
      // negative.
      {false, "TargetCargoSelected", {UIValue::MakeUInt(9), UIValue::MakeInt(-3)}, "cargo 9 -3"},
      // An int read as uint gives 0.
      {false, "TargetCargoSelected", {UIValue::MakeInt(9), UIValue::MakeInt(2)}, "cargo 0 2"},
      {false, "ShowSystemMap", {UIValue::MakeInt(1), UIValue::MakeText("extra")}, "systemMap"},
      {false, "SliderOptionSelected", {UIValue::MakeInt(4), UIValue::MakeBool(true)}, "slider 4 1"},
      // A non-Boolean read as bool is false.
      {false, "SliderOptionSelected", {UIValue::MakeInt(4), UIValue::MakeInt(1)}, "slider 4 0"},
      {false, "SystemFactionSelected", {UIValue::MakeUInt(1), UIValue::MakeUInt(2)}, "faction 1 2"},
      {false, "SystemFactionDeselected", {UIValue::MakeUInt(1), UIValue::MakeUInt(2)}, "factionOff 1 2"},
      {false, "UintOptionChanged", {UIValue::MakeInt(5), UIValue::MakeUInt(6)}, "uint 5 6"},
      // A uint option id read as int gives 0; a Number is truncated.
      {false, "UintOptionChanged", {UIValue::MakeUInt(5), UIValue::MakeNumber(6.7)}, "uint 0 6"},
      {false, "UintOptionChanged", {UIValue::MakeNumber(-2.5), UIValue::MakeNumber(-1.0)}, "uint -2 4.29497e+09"},
      {true, "ShortestStateChanged", {UIValue::MakeInt(-1)}, "shortest -1"},
      {true, "TextInputEnd", {UIValue::MakeBool(true)}, "end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    owner.calls.clear();
    map.calls.clear();
    // onMap chooses the table and the owner together; a panel event sent to the map's owner would
    // find a callback but leave no record.
    if (c.onMap) {
      ASSERT_TRUE(Deliver(mapTable, &map, c.event, c.args));
    } else {
      ASSERT_TRUE(Deliver(table, static_cast<IUITargetPanelEvents*>(&owner), c.event, c.args));
    }
    const std::vector<std::string>& calls = c.onMap ? map.calls : owner.calls;
    // Exactly one call per event, checked fatally because the next line reads the first record.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], c.call);
  }
  // The argument lists are let go: the fixture's tear-down finds no live
  // values.
}

}  // namespace
