/*
 * Sends UI messages by name through handler tables and checks which owner method each one reaches,
 * and with what arguments. An owner implements the handler interfaces and records every call as a
 * short text. The fixture looks up the handler for a message, packs the arguments into one array
 * value and calls the handler with the owner. Each case then compares the single recorded text
 * with the expected one. The symbol table and the value pool have to exist before a message is
 * built, and the values have to be gone before the pool is destroyed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_value.h"
#include "src/core/text/symbol.h"

namespace {

// Each call as "<operation number> <arguments>", the numbers being those
// of the listener's operations table.
struct CallRecorder {
  // A call without arguments is the bare number with no trailing space, so an expected text of "2"
  // matches exactly.
  void Say(int op, const std::string& args = "") {
    calls.push_back(std::to_string(op) + (args.empty() ? "" : " " + args));
  }
  static std::string U(uint32_t v) { return std::to_string(v); }
  // Signed arguments need their own form: through U a -1 would be recorded as 4294967295.
  static std::string I(int32_t v) { return std::to_string(v); }
  static std::string B(bool v) { return v ? "true" : "false"; }
  // The quotes keep an empty text visible as '' and mark where a text with spaces begins and ends.
  static std::string T(const oStringA& v) { return std::string("'") + v.Text() + "'"; }
  // Only the element count is recorded, so a two-element array gives "[2]" whatever it holds. A
  // null reference stays distinct from an empty array, which gives "[0]".
  static std::string A(const UIRef<UIValueArray>& v) { return v ? "[" + std::to_string(v->Count()) + "]" : "null"; }
  std::vector<std::string> calls;
};

// The number in each Say has to agree with the friends and groups table. Two methods often take
// the same arguments, such as a single uint, and then the number alone tells which of them was
// called.
struct FriendsOwner final : IUIFriendsAndGroupsEvents, CallRecorder {
  void OnPanel(uint32_t p) override { Say(1, U(p)); }
  void OnGetFriendsData() override { Say(2); }
  void OnSetFriendRequestAccept(uint32_t r, bool a) override { Say(3, U(r) + " " + B(a)); }
  void OnGetFriendOptions(uint32_t f) override { Say(4, U(f)); }
  void OnSetChosenFriendOption(uint32_t f, uint32_t o) override { Say(5, U(f) + " " + U(o)); }
  void OnGetFriendSearch(const oStringA& t) override { Say(6, T(t)); }
  void OnSendFriendRequest(uint32_t p) override { Say(7, U(p)); }
  void OnCancelFriendRequest(uint32_t p) override { Say(8, U(p)); }
  void OnGetGroupsData() override { Say(9); }
  void OnSetGroupRequestAccept(uint32_t r, bool a) override { Say(10, U(r) + " " + B(a)); }
  void OnSetGroupInviteAccept(uint32_t i, bool a) override { Say(11, U(i) + " " + B(a)); }
  void OnGetGroupRoster(uint32_t g) override { Say(12, U(g)); }
  void OnGetGroupMemberOptions(uint32_t m) override { Say(13, U(m)); }
  void OnSetChosenGroupMemberOption(uint32_t m, uint32_t o) override { Say(14, U(m) + " " + U(o)); }
  void OnGetYourGroupData() override { Say(15); }
  void OnSetGroupCreate(const oStringA& n, bool p) override { Say(16, T(n) + " " + B(p)); }
  void OnGetGroupSearch(const oStringA& t) override { Say(17, T(t)); }
  void OnSendGroupJoinRequest(uint32_t g) override { Say(18, U(g)); }
  void OnCancelGroupJoinRequest(uint32_t g) override { Say(19, U(g)); }
  void OnSetLeaveGroup(uint32_t g) override { Say(20, U(g)); }
  void OnSetDisbandGroup(uint32_t g) override { Say(21, U(g)); }
  void OnGetBlockedPlayers() override { Say(22); }
  void OnSetPlayerUnblock(uint32_t p) override { Say(23, U(p)); }
  void OnTextInputBegin() override { Say(24); }
  void OnTextInputEnd() override { Say(25); }
  void OnSetMessageWindowSelectOk() override { Say(26); }
  void OnExit() override { Say(27); }
};

// The numbering starts again for this set: Exit is operation 1 here and 27 in the friends and
// groups set. A recorded text therefore means something only together with the table it was
// delivered through.
struct OutfittingOwner final : IUIOutfittingEvents, CallRecorder {
  void OnExit() override { Say(1); }
  void OnModuleSlotFocused(uint32_t s) override { Say(2, U(s)); }
  void OnModuleBuySelectedItem(uint32_t s, uint32_t i) override { Say(3, U(s) + " " + U(i)); }
  void OnModuleSellChosen(uint32_t s) override { Say(4, U(s)); }
  void OnModuleRequestOptions(uint32_t s) override { Say(5, U(s)); }
  void OnModuleEquipChosen(uint32_t s) override { Say(6, U(s)); }
  void OnLiverySlotApplyChosen(uint32_t s) override { Say(7, U(s)); }
  void OnRequestModuleSwap(uint32_t s) override { Say(8, U(s)); }
  void OnProceedModuleSwap(uint32_t a, uint32_t b) override { Say(9, U(a) + " " + U(b)); }
  void OnRequestModuleItemData(uint32_t i) override { Say(10, U(i)); }
  void OnRequestCompareItemData(uint32_t a, uint32_t b) override { Say(11, U(a) + " " + U(b)); }
  void OnSetItemFocused(uint32_t i) override { Say(12, U(i)); }
  void OnRequestShipLoadout(uint32_t s) override { Say(13, U(s)); }
  void OnRequestShipLivery() override { Say(14); }
  void OnSetCameraToDefault() override { Say(15); }
  void OnSetShopStepBack() override { Say(16); }
  void OnSetAboutToSellModuleItem(uint32_t i) override { Say(17, U(i)); }
  void OnSetCancelSellModuleItem() override { Say(18); }
};

// One owner of the small sets; the operation numbers are each set's own.
struct PanelOwner final : IUICommsPanelEvents,
                          IUIButtonEvents,
                          IUIOptionsUpdateEvents,
                          IUIMultiplayerOptionsEvents,
                          IUIReportEvents,
                          IUIHoldingFocusEvents,
                          CallRecorder {
  // Comms panel.
  void OnTextInputBegin() override { Say(1); }
  void OnTextInputEnd() override { Say(2); }
  void OnTextInput(const oStringA& t) override { Say(3, T(t)); }
  void OnSpacePressed(const oStringA& t) override { Say(4, T(t)); }
  void OnGroupEntrySelected(uint32_t a, uint32_t b, uint32_t c) override { Say(5, U(a) + " " + U(b) + " " + U(c)); }
  void OnMainMenuGroupEntrySelected(uint32_t a, uint32_t b, uint32_t c) override {
    Say(6, U(a) + " " + U(b) + " " + U(c));
  }
  void OnChatPopup(int32_t p) override { Say(7, I(p)); }
  void OnPopupRowSelected(int32_t r) override { Say(8, I(r)); }
  // Button (and the multiplayer options' second operation).
  void OnButtonPressed(int32_t b) override { Say(1, I(b)); }
  // Options update.
  void OnSetOptionsUpdate(int32_t o, const UIRef<UIValueArray>& v) override { Say(1, I(o) + " " + A(v)); }
  void OnSetOptionsConfirm() override { Say(2); }
  void OnSetDeclareBankrupcyConfirm() override { Say(3); }
  // Multiplayer options.
  void OnItemSelected(int32_t i, int32_t v) override { Say(1, I(i) + " " + I(v)); }
  // Number 2 of this set is the button press, whose shared override records 1. A ButtonPressed
  // sent through the multiplayer table would therefore read "1 ...", the same number as
  // ItemSelected.
  void OnBackPressed() override { Say(3); }
  void OnSelectionBoxIndexChanged(const oStringA& b, int32_t i) override { Say(6, T(b) + " " + I(i)); }
  // Report.
  void OnSendReport(uint32_t p, const oStringA& n, uint32_t r, uint32_t d, const oStringA& t, bool b,
                    const UIRef<UIValueArray>& x) override {
    // The seven arguments are written in parameter order, so two swapped uints, such as the
    // reason-like third and fourth values 3 and 0, would change the text.
    Say(1, U(p) + " " + T(n) + " " + U(r) + " " + U(d) + " " + T(t) + " " + B(b) + " " + A(x));
  }
  void OnExit() override { Say(2); }
  // Holding focus.
  void OnHoldingFocus(bool h) override { Say(1, B(h)); }
};

// Gives each test a fresh symbol table reference and value pool, and holds the helpers that
// deliver messages.
class UIFrontEndHandlerSetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Names are turned into symbols and arguments into pool values, so both must be ready before
    // the test body runs. A failed ASSERT here keeps the body from running.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(UIValuePool::Create(64));
  }
  void TearDown() override {
    // The body's locals are already destroyed when this runs, so a value still alive was kept by
    // something that outlived the test. The count has to be read before the pool is destroyed.
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    oSymbolTable::ReleaseGlobal();
  }
  static bool Deliver(const UIHandlerTable& table, UIEventOwner* owner, const char* name,
                      std::vector<UIValueRef> args) {
    // The result says only that the table knows the name. A handler that drops the message still
    // gives true, so callers look at the recorded calls to learn whether the owner was reached.
    UIEventHandler handler = table.Find(oSymbol(oStringA(name)));
    if (handler == nullptr) return false;
    // The handler takes one value, so the arguments travel as an array in message order. A message
    // without arguments still gets an array, with a count of 0.
    UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(args.size()));
    for (const UIValueRef& a : args) list->Append(a);
    handler(owner, UIValueRef(list));
    return true;
  }
  // The arguments are pool references held by the case. The case lists are temporaries of the
  // Check calls, so they let go of their values before TearDown counts them.
  struct Case {
    const char* message;
    std::vector<UIValueRef> args;
    const char* call;
  };
  // Delivers every case and compares the calls made.
  static void Check(const UIHandlerTable& table, UIEventOwner* owner, CallRecorder* recorder,
                    const std::vector<Case>& cases) {
    // The owner and recorder pointers name the same object through two unrelated bases: the
    // handler needs the first, and the recorded calls are read through the second.
    for (const Case& c : cases) {
      SCOPED_TRACE(c.message);
      // Clearing first makes the count below belong to this case alone.
      recorder->calls.clear();
      ASSERT_TRUE(Deliver(table, owner, c.message, c.args));
      // Asserted rather than expected, because reading calls[0] from an empty vector would be
      // undefined. A fatal failure leaves Check only; the test goes on to its next statement.
      ASSERT_EQ(recorder->calls.size(), 1u);
      EXPECT_EQ(recorder->calls[0], c.call);
    }
  }
};

TEST_F(UIFrontEndHandlerSetsTest, TheFriendsAndGroupsMessagesReachTheirNumberedOperations) {
  UIHandlerTable table;
  UIHandlerSets::AddFriendsAndGroupsHandlers(&table);
  FriendsOwner owner;
  // Message names mostly lack the method's "On", but "OnPanel" keeps it, so a name can't be
  // derived from its method by rule. For SetFriendRequestAccept with 9 and true, the handler
  // unpacks two arguments, calls operation 3 and the owner records "3 9 true".
  Check(table, &owner, &owner,
        {
            {"OnPanel", {UIValue::MakeUInt(2)}, "1 2"},
            {"GetFriendsData", {}, "2"},
            {"SetFriendRequestAccept", {UIValue::MakeUInt(9), UIValue::MakeBool(true)}, "3 9 true"},
            {"SetChosenFriendOption", {UIValue::MakeUInt(4), UIValue::MakeUInt(1)}, "5 4 1"},
            {"GetFriendSearch", {UIValue::MakeText("Ada")}, "6 'Ada'"},
            {"CancelFriendRequest", {UIValue::MakeUInt(12)}, "8 12"},
            {"GetGroupsData", {}, "9"},
            // Out of the registration order: the tenth and eleventh names.
            {"GetGroupSearch", {UIValue::MakeText("Pilots")}, "17 'Pilots'"},
            {"GetYourGroupData", {}, "15"},
            {"GetGroupRoster", {UIValue::MakeUInt(3)}, "12 3"},
            {"SetGroupCreate", {UIValue::MakeText("Wing"), UIValue::MakeBool(false)}, "16 'Wing' false"},
            {"SetGroupInviteAccept", {UIValue::MakeUInt(5), UIValue::MakeBool(true)}, "11 5 true"},
            {"SetGroupRequestAccept", {UIValue::MakeUInt(6), UIValue::MakeBool(false)}, "10 6 false"},
            {"SetDisbandGroup", {UIValue::MakeUInt(8)}, "21 8"},
            {"SetPlayerUnblock", {UIValue::MakeUInt(77)}, "23 77"},
            {"SetMessageWindowSelectOk", {}, "26"},
            {"Exit", {}, "27"},
            // A number the movie sends as a float reaches a uint converted.
            {"SendFriendRequest", {UIValue::MakeNumber(41.0)}, "7 41"},
        });
}

TEST_F(UIFrontEndHandlerSetsTest, TheOutfittingMessagesReachTheirNumberedOperations) {
  UIHandlerTable table;
  UIHandlerSets::AddOutfittingHandlers(&table);
  OutfittingOwner owner;
  // The value's kind matters as well as its amount: a uint 7 arrives as 7 while an int 7 arrives
  // as 0, although the number 41.0 in the friends test arrives as 41. Two-argument cases use
  // different values to show that the order is kept.
  Check(table, &owner, &owner,
        {
            {"Exit", {}, "1"},
            {"ModuleSlotFocused", {UIValue::MakeUInt(3)}, "2 3"},
            {"ModuleRequestOptions", {UIValue::MakeUInt(4)}, "5 4"},
            {"ModuleBuySelectedItem", {UIValue::MakeUInt(4), UIValue::MakeUInt(128)}, "3 4 128"},
            {"ModuleSellChosen", {UIValue::MakeUInt(1)}, "4 1"},
            {"ProceedModuleSwap", {UIValue::MakeUInt(2), UIValue::MakeUInt(6)}, "9 2 6"},
            {"RequestCompareItemData", {UIValue::MakeUInt(10), UIValue::MakeUInt(11)}, "11 10 11"},
            {"RequestShipLivery", {}, "14"},
            {"SetAboutToSellModuleItem", {UIValue::MakeUInt(7)}, "17 7"},
            {"SetAboutToSellModuleItem", {UIValue::MakeInt(7)}, "17 0"},  // an int read as uint gives 0
            {"SetCancelSellModuleItem", {}, "18"},
        });
}

TEST_F(UIFrontEndHandlerSetsTest, TheSmallSetsReadTheirArgumentKinds) {
  // The six sets reuse low numbers, so each gets its own table: "1 3" from the button table and "1
  // true" from the focus table are different operations.
  UIHandlerTable comms, button, options, multiplayer, report, focus;
  UIHandlerSets::AddCommsPanelHandlers(&comms);
  UIHandlerSets::AddButtonHandler(&button);
  UIHandlerSets::AddOptionsUpdateHandlers(&options);
  UIHandlerSets::AddMultiplayerOptionsHandlers(&multiplayer);
  UIHandlerSets::AddReportHandlers(&report);
  UIHandlerSets::AddHoldingFocusHandler(&focus);
  PanelOwner owner;
  // The cast picks one interface as the way to the common base. The same pointer then goes with
  // all six tables, so each handler has to reach its own set's interface from it.
  UIEventOwner* base = static_cast<IUIButtonEvents*>(&owner);
  // One array serves the options and the report cases; its two elements show up as "[2]" in both.
  UIRef<UIValueArray> values = UIValueArray::Create(2);
  values->Append(UIValue::MakeInt(1));
  values->Append(UIValue::MakeInt(2));
  Check(comms, base, &owner,
        {
            {"TextInput", {UIValue::MakeText("o7")}, "3 'o7'"},
            {"GroupEntrySelected", {UIValue::MakeUInt(1), UIValue::MakeUInt(2), UIValue::MakeUInt(3)}, "5 1 2 3"},
            {"OnChatPopup", {UIValue::MakeInt(-1)}, "7 -1"},
            {"PopupRowSelected", {UIValue::MakeInt(4)}, "8 4"},
        });
  Check(button, base, &owner, {{"ButtonPressed", {UIValue::MakeInt(3)}, "1 3"}});
  // An argument of the wrong kind does not stop the call: the int 9 in the array's place arrives
  // as a null reference and operation 1 still runs. A missing argument, by contrast, drops the
  // message.
  Check(options, base, &owner,
        {
            {"SetOptionsUpdate", {UIValue::MakeInt(5), UIValueRef(values)}, "1 5 [2]"},
            {"SetOptionsUpdate", {UIValue::MakeInt(5), UIValue::MakeInt(9)}, "1 5 null"},  // no array
            {"SetDeclareBankrupcyConfirm", {}, "3"},
        });
  // The negative -3 has to survive as a signed value. The numbers here skip from 3 to 6, so they
  // can't be inferred from the order of the cases.
  Check(multiplayer, base, &owner,
        {
            {"ItemSelected", {UIValue::MakeInt(2), UIValue::MakeInt(-3)}, "1 2 -3"},
            {"BackPressed", {}, "3"},
            {"SelectionBoxIndexChanged", {UIValue::MakeText("Ship"), UIValue::MakeInt(1)}, "6 'Ship' 1"},
        });
  Check(report, base, &owner,
        {
            {"SendReport",
             {UIValue::MakeUInt(42), UIValue::MakeText("Cmdr"), UIValue::MakeUInt(3), UIValue::MakeUInt(0),
              UIValue::MakeText("rude"), UIValue::MakeBool(true), UIValueRef(values)},
             "1 42 'Cmdr' 3 0 'rude' true [2]"},
            {"Exit", {}, "2"},
        });
  Check(focus, base, &owner, {{"HoldingFocus", {UIValue::MakeBool(true)}, "1 true"}});
  values = nullptr;
}

TEST_F(UIFrontEndHandlerSetsTest, AMessageWithTooFewArgumentsIsDropped) {
  UIHandlerTable table;
  UIHandlerSets::AddOutfittingHandlers(&table);
  OutfittingOwner owner;
  // Deliver gives true since the name is registered; the drop shows only in the empty call list
  // checked below. One argument of two is treated the same as none.
  EXPECT_TRUE(Deliver(table, &owner, "ModuleBuySelectedItem", {UIValue::MakeUInt(4)}));
  EXPECT_TRUE(Deliver(table, &owner, "ModuleBuySelectedItem", {}));
  EXPECT_TRUE(Deliver(table, &owner, "ModuleSlotFocused", {}));
  EXPECT_TRUE(owner.calls.empty());
  // Extra arguments are ignored; an argument-less message needs none.
  EXPECT_TRUE(Deliver(table, &owner, "ModuleSlotFocused", {UIValue::MakeUInt(1), UIValue::MakeUInt(2)}));
  EXPECT_TRUE(Deliver(table, &owner, "Exit", {}));
  // Deliver does not clear the recorder, so both calls are kept in order. "2 1" shows that the
  // first argument was used and the extra 2 left out.
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"2 1", "1"}));
  // An owner without the set's interface takes nothing.
  FriendsOwner other;
  // This owner has an OnExit of its own, which would record "27", but it belongs to the friends
  // and groups interface. A method of the same name is not enough for the outfitting handler to
  // call it.
  EXPECT_TRUE(Deliver(table, &other, "Exit", {}));
  EXPECT_TRUE(other.calls.empty());
}

}  // namespace
