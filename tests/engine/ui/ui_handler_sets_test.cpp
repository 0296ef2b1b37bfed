#include "engine/ui/ui_handler_sets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/ui/ui_value.h"
#include "src/core/text/symbol.h"

namespace {

std::string Text(const oStringA& s) { return s.Text(); }

// An owner of three sets (the list screen's, the item selection and the
// trade screen's), recording each call.
struct ListOwner final : IUIListEvents, IUIItemSelectedEvents, IUITradeEvents {
  void OnItemSelected(int32_t item) override { calls.push_back("item " + std::to_string(item)); }
  void OnLinkSelected(const oStringA& link) override { calls.push_back("link " + Text(link)); }
  void OnBackPressed() override { calls.push_back("back"); }
  void OnConfirmSale(const std::vector<UIMessageAdapter::Sale>& sales) override {
    std::string call = "sale";
    for (const auto& s : sales) call += " " + std::to_string(s.uid) + "x" + std::to_string(s.amount);
    calls.push_back(call);
  }
  void OnTradeDataSelect(int32_t item) override { calls.push_back("trade " + std::to_string(item)); }
  void OnExit() override { calls.push_back("exit"); }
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

class UIHandlerSetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(UIValuePool::Create(64));
  }
  void TearDown() override {
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    oSymbolTable::ReleaseGlobal();
  }
  // Delivers an event as the movie interface does: the table's callback
  // with the owner (as its UIEventOwner) and the argument list.
  static bool Deliver(const UIHandlerTable& table, UIEventOwner* owner, const char* name,
                      std::vector<UIValueRef> args) {
    UIEventHandler handler = table.Find(oSymbol(oStringA(name)));
    if (handler == nullptr) return false;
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
  UIEventOwner* base = static_cast<IUIListEvents*>(&owner);
  EXPECT_TRUE(Deliver(table, base, "ItemSelected", {UIValue::MakeInt(4)}));
  EXPECT_TRUE(Deliver(table, base, "LinkSelected", {UIValue::MakeText("news")}));
  EXPECT_TRUE(Deliver(table, base, "BackPressed", {}));
  EXPECT_TRUE(Deliver(table, base, "TradeDataSelect", {UIValue::MakeText("not a number")}));  // reads 0
  // The sales as the movie sends them: objects of its own.
  UIRef<UIValueObject> a = UIValueObject::Create(), b = UIValueObject::Create();
  a->Set(oStringA("uid"), UIValue::MakeUInt(17));
  a->Set(oStringA("amount"), UIValue::MakeInt(3));
  b->Set(oStringA("uid"), UIValue::MakeUInt(18));
  EXPECT_TRUE(Deliver(table, base, "ConfirmSale", {UIValueRef(a), UIValueRef(b)}));
  EXPECT_TRUE(Deliver(table, base, "Exit", {}));
  EXPECT_FALSE(Deliver(table, base, "Unknown", {}));
  EXPECT_EQ(owner.calls,
            (std::vector<std::string>{"item 4", "link news", "back", "trade 0", "sale 17x3 18x0", "exit"}));
  // The item selection reached the later set's interface; an owner that
  // lacks a set's interface takes nothing.
  MapOwner map;
  EXPECT_TRUE(Deliver(table, &map, "ItemSelected", {UIValue::MakeInt(1)}));
  EXPECT_TRUE(map.calls.empty());
  a = nullptr;
  b = nullptr;
}

TEST_F(UIHandlerSetsTest, TheMapSetReadsEveryArgumentShape) {
  UIHandlerTable table;
  UIHandlerSets::AddMapHandlers(&table);
  UIHandlerSets::AddButtonStateHandler(&table);  // the same name, the button-state owner's
  MapOwner owner;
  struct Case {
    const char* event;
    std::vector<UIValueRef> args;
    const char* call;
  };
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
    ASSERT_EQ(Count(c.list), c.count);
    EXPECT_STREQ(c.list[0], c.first);
    EXPECT_STREQ(c.list[c.count - 1], c.last);
    // In alphabetical order, no name twice.
    for (uint32_t i = 1; i < c.count; ++i) EXPECT_LT(std::string(c.list[i - 1]), std::string(c.list[i]));
  }
  EXPECT_EQ(Count(nullptr), 0u);
}

}  // namespace
