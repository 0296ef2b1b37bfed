#include "game/screens/dialog_screens.h"

#include <gtest/gtest.h>

#include "engine/ui/ui_movie_interface.h"
#include "screen_test_fixture.h"

namespace {

using screens_test::ScreenTest;

class DialogScreensTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    for (const char* name : {"DialogBox", "StationDialogBox"}) definitions.Add(name);
    loader.log.members = {"SetCountdownTime", "SetData", "SetItemSelectability", "Show"};
    ASSERT_NO_FATAL_FAILURE(MakeOwner());
    owner.params = &params;
  }
  void TearDown() override {
    const GenericParamTable empty;
    params.Assign(empty);  // the names go before the symbol table does
    ScreenTest::TearDown();
  }
  // Two buttons: "$DIALOG_No;" (state no), "$DIALOG_Yes;" (no state).
  uint32_t Buttons() {
    no = State();
    return Words({Text("$DIALOG_No;"), no, 0, 0, 0, Text("$DIALOG_Yes;"), 0, 0, 0, 0});
  }
  // Opens the dialog and answers the calls its movie received.
  template <class Dialog>
  std::vector<std::string> Open(Dialog& dialog) {
    EXPECT_NO_FATAL_FAILURE(WaitReady(dialog));
    TreeFrame();
    dialog.StartAll();
    return TreeFrame();
  }
  template <class Dialog>
  void Select(Dialog& dialog, int32_t item) {
    UIRef<UIValueArray> arguments = UIValueArray::Create(1);
    arguments->Append(UIValue::MakeInt(item));
    dialog.Binding().Interface()->QueueGameEvent(oSymbol(oStringA("ItemSelected")), UIValueRef(arguments));
    dialog.Binding().Interface()->DeliverGameEvents();
  }

  GenericParamTable params;
  uint32_t no = 0;
};

TEST_F(DialogScreensTest, ADialogBoxSendsItsButtonsAndRequestsTheStateOfTheOneSelected) {
  for (const uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    machine.holds = 0;
    machine.asked.clear();
    const std::vector<uint32_t>& block =
        Block({0x97d0318bu, mode, 0, Text("$DIALOG_TITLE_quit;"), Text("$DIALOG_quit;"), Buttons(), 2, 1, 1});
    DialogBoxActivity dialog(&owner, block.data(), static_cast<uint32_t>(block.size()));
    EXPECT_EQ(dialog.Binding().MovieName(), oStringA("DialogBox"));
    EXPECT_EQ(Open(dialog),
              (std::vector<std::string>{
                  "DialogBox.Open()",
                  "DialogBox.SetData({title: \"$DIALOG_TITLE_quit;\", dialog: \"$DIALOG_quit;\", defaultItem: 1, "
                  "showWaitAnim: 1, items: [{label: \"$DIALOG_No;\", id: 0, selectable: true}, {label: "
                  "\"$DIALOG_Yes;\", id: 1, selectable: true}], embiggen: false})",
                  "DialogBox.Show()",
              }));
    EXPECT_EQ(machine.holds, mode == 1 ? 1 : 0);
    for (const int32_t item : {1, 2, -1, 0}) Select(dialog, item);  // 1 has no state
    EXPECT_EQ(machine.asked, (std::vector<const StateRecord*>{StateOf(no)}));
    dialog.StopAll();
    EXPECT_FALSE(dialog.Listening());
    TreeFrame();
  }
}

TEST_F(DialogScreensTest, TheStationStyleUsesTheStationDialogMovie) {
  const std::vector<uint32_t>& block = Block({0x7eb0ad48u, 0, 1, Text("KEY"), 0, 0, Text("TEXT"), 0, 0, 0, 0, 0, 0});
  GenericDialogBoxActivity generic(&owner, block.data(), static_cast<uint32_t>(block.size()));
  EXPECT_EQ(generic.Binding().MovieName(), oStringA("StationDialogBox"));
  const std::vector<uint32_t>& plain = Block({0x97d0318bu, 0, 0, Text("T"), Text("D"), 0, 0, 0, 0});
  DialogBoxActivity dialog(&owner, plain.data(), static_cast<uint32_t>(plain.size()));
  EXPECT_EQ(dialog.Binding().MovieName(), oStringA("DialogBox"));
}

// Texts of the parameter set fill the keys; a number or a missing name
// shows "<DATA NOT FILLED>".
TEST_F(DialogScreensTest, AGenericDialogFillsItsTextsFromTheParameterSet) {
  *params.GetOrInsertText("Commander") = oStringA("Jameson");
  *params.GetOrInsertInt("Credits") = 100;
  const uint32_t titleParams = Words({Text("#name"), Text("Commander")});
  const uint32_t textParams = Words({Text("#credits"), Text("Credits"), Text("#rank"), Text("Rank")});
  const std::vector<uint32_t>& block = Block({0x7eb0ad48u, 1, 0, Text("DIALOG_TITLE_hello"), titleParams, 1,
                                              Text("DIALOG_balance"), textParams, 2, Buttons(), 1, 0, 0});
  GenericDialogBoxActivity generic(&owner, block.data(), static_cast<uint32_t>(block.size()));
  const std::vector<std::string> calls = Open(generic);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1],
            "DialogBox.SetData({title: \"$DIALOG_TITLE_hello:#name=Jameson;\", dialog: "
            "\"$DIALOG_balance:#credits=<DATA NOT FILLED>:#rank=<DATA NOT FILLED>;\", defaultItem: 0, showWaitAnim: "
            "0, items: [{label: \"$DIALOG_No;\", id: 0, selectable: true}], embiggen: false})");
  EXPECT_EQ(machine.holds, 1);
  generic.StopAll();
}

TEST_F(DialogScreensTest, TheDisconnectDialogNamesTheReasonAndAnyButtonGoesOn) {
  struct Case {
    int32_t type;
    const char* text;
  };
  const Case cases[] = {
      {0, "$DIALOG_Disconnect_Generic_Error;"},
      {1, "$DIALOG_Disconnect_vqServer_Connection_Error;"},
      {2, "$DIALOG_Disconnect_Webserver_Connection_Error;"},
      {3, "$DIALOG_Disconnect_Webserver_Connection_Error;"},
      {4, "$DIALOG_Disconnect_Webserver_Response_Error;"},
      {5, "$DIALOG_Disconnect_Webserver_Response_Error;"},
      {6, "$DIALOG_Disconnect_Missions_Failed_Error;"},
      {7, "$DIALOG_Disconnect_Missions_Timeout_Error;"},
      {8, "$DIALOG_Disconnect_Generic_Error;"},
      {-1, "$DIALOG_Disconnect_Generic_Error;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_STREQ(DisconnectDialogBoxActivity::DialogTextFor(c.type), c.text);
  }
  flow.disconnectType = 6;
  const uint32_t title = State();
  const std::vector<uint32_t>& block = Block({0x78206cd5u, title, Text("$DIALOG_TITLE_disconnected;"), Text("OK")});
  DisconnectDialogBoxActivity dialog(&owner, block.data(), static_cast<uint32_t>(block.size()));
  const std::vector<std::string> calls = Open(dialog);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1],
            "DialogBox.SetData({title: \"$DIALOG_TITLE_disconnected;\", dialog: "
            "\"$DIALOG_Disconnect_Missions_Failed_Error;\", defaultItem: 0, showWaitAnim: 0, items: [{label: \"OK\", "
            "id: 0, selectable: true}], embiggen: false})");
  Select(dialog, 5);
  EXPECT_EQ(machine.asked, (std::vector<const StateRecord*>{StateOf(title)}));
  dialog.StopAll();
}

TEST_F(DialogScreensTest, ButtonsOrParametersOutsideTheArenaKeepTheDialogWaiting) {
  const std::vector<uint32_t>& block = Block({0x97d0318bu, 0, 0, Text("T"), Text("D"), 0xFFFFFF00u, 3, 0, 0});
  DialogBoxActivity dialog(&owner, block.data(), static_cast<uint32_t>(block.size()));
  const std::vector<uint32_t>& generic =
      Block({0x7eb0ad48u, 0, 0, Text("K"), 0xFFFFFF00u, 2, Text("T"), 0, 0, 0, 0, 0, 0});
  GenericDialogBoxActivity withParams(&owner, generic.data(), static_cast<uint32_t>(generic.size()));
  for (int i = 0; i < 3; ++i) Frame();
  ReadinessReporter reporter(true);
  EXPECT_FALSE(dialog.IsReadyToStart(reporter));
  EXPECT_EQ(std::string(reporter.Text().Text()), "Dialog record: its 3 buttons do not lie in the resource arena");
  ReadinessReporter second(true);
  EXPECT_FALSE(withParams.IsReadyToStart(second));
  EXPECT_EQ(std::string(second.Text().Text()), "Dialog record: its 2 text parameters do not lie in the resource arena");
}

}  // namespace
