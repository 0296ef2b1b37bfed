/*
 * Builds dialog activities from blocks of 32-bit words, opens them on a recording movie and state
 * machine, and compares the movie calls, requested states and holds with what the record asked
 * for. A test lays out its record with Block, Words, Text and State, Open waits for the dialog and
 * starts it, and Select sends a button press back through the movie's event queue.
 * DialogScreensTest serves the dialogs that need texts, parameters or flow data. QuitDialogTest
 * adds replicated player and ship objects for the quit and death dialogs. Its TearDown drops
 * handles, then objects, then the parameter names, and lets the base fixture go last.
 */
#include "game/screens/dialog_screens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/replication/net_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/ui/ui_movie_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/ship_quit_state.h"
#include "screen_test_fixture.h"

namespace {

using screens_test::ScreenTest;

// A replicated object answering the interfaces the test gives it.
class Offering final : public oNetObject {
 public:
  Offering(Factory* factory, const GameObjectHandle& record) : oNetObject(factory, record) {}
  // There is nothing to prepare in this stub, so it reports its record live within the same call.
  void GoLiveNow() override { Record()->ReportLive(); }
  void Kill(int32_t) override { Record()->ResetForReuse(); }
  // The members are declared as interface pointers, so the void pointer returned holds the address
  // of that interface and can be cast straight back to it. Storing a concrete type here could
  // return a different address. A member left null makes the object look as if it lacked that
  // interface.
  void* QueryInterface(InterfaceId id) const override {
    if (id == InterfaceIdOf<IPlayerCharacter>()) return character;
    if (id == InterfaceIdOf<IShipQuitState>()) return quitState;
    if (id == InterfaceIdOf<GenericParamTable>()) return params;
    if (id == InterfaceIdOf<IShipControl>()) return control;
    return nullptr;
  }
  IPlayerCharacter* character = nullptr;
  IShipQuitState* quitState = nullptr;
  GenericParamTable* params = nullptr;
  IShipControl* control = nullptr;
};

class OfferingFactory final : public oNetObject::Factory {
 public:
  explicit OfferingFactory(oNetObjectContext* context) : Factory(context, "Offering") {}
  // Returns a bare new object. QuitDialogTest::Make puts it into the objects vector, which then
  // owns it.
  oNetObject* Create(const GameObjectHandle& record) override { return new Offering(this, record); }
};

struct Character final : IPlayerCharacter {
  GameObjectHandle GetCurrentShip() const override { return ship; }
  bool GetInDangerOrDead() const override { return dead; }
  GameObjectHandle ship;
  bool dead = false;
};

struct KillerControl final : IShipControl {
  bool IsFlownByLocalPlayer() const override { return false; }
};

struct QuitState final : IShipQuitState {
  bool NeedsQuitCountdown() const override { return needed; }
  // Keeps the values in the order they came, so a repeated or unwanted notice shows up as an extra
  // entry.
  void NotifyQuit(int32_t value) override { notices.push_back(value); }
  // Starts true, so a countdown is wanted unless a test clears it.
  bool needed = true;
  std::vector<int32_t> notices;
};

class DialogScreensTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    for (const char* name : {"DialogBox", "StationDialogBox"}) definitions.Add(name);
    // The movie functions the dialogs call. Open is not listed here and still appears in the
    // recorded calls.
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
    // Makes a new state on each call and overwrites the last one, so StateOf(no) matches the
    // record built by the most recent call. A second call before the comparison would make it look
    // for the wrong state.
    no = State();
    // Five words for a button: the label, the state to request (0 for none) and three more that
    // stay 0 here. The caller passes the number of buttons separately, so a record may use just
    // the first of the two.
    return Words({Text("$DIALOG_No;"), no, 0, 0, 0, Text("$DIALOG_Yes;"), 0, 0, 0, 0});
  }
  // Opens the dialog and answers the calls its movie received.
  template <class Dialog>
  std::vector<std::string> Open(Dialog& dialog) {
    // The ASSERT form needs a function that returns void, so a failed wait is recorded here and
    // the test runs on.
    EXPECT_NO_FATAL_FAILURE(WaitReady(dialog));
    // The result is dropped on purpose. Calls made before the start are taken out here, and the
    // list returned below begins with what StartAll caused.
    TreeFrame();
    dialog.StartAll();
    return TreeFrame();
  }
  template <class Dialog>
  void Select(Dialog& dialog, int32_t item) {
    // Mimics the movie reporting a click: the event carries an array with one integer, the
    // button's id. Queueing alone does not run the handler, so the events are delivered right away
    // and the caller can check the outcome on its next line.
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
    // After the mode and style words come title, text, buttons and their count. The last two words
    // are the default item and the wait animation, both 1 here and both seen as 1 in SetData.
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
    // The first word after the record's type decides the hold: mode 1 holds the state machine
    // once, mode 0 leaves it alone.
    EXPECT_EQ(machine.holds, mode == 1 ? 1 : 0);
    // With two buttons the valid ids are 0 and 1, so 2 and -1 test both sides of the range. Item 0
    // comes last, so a request from one of the earlier presses would stand before it in the list
    // and fail the comparison.
    for (const int32_t item : {1, 2, -1, 0}) Select(dialog, item);  // 1 has no state
    EXPECT_EQ(machine.asked, (std::vector<const StateRecord*>{StateOf(no)}));
    dialog.StopAll();
    EXPECT_FALSE(dialog.Listening());
    // Runs the frame that carries out the stop before this dialog is destroyed and the next pass
    // builds another.
    TreeFrame();
  }
}

TEST_F(DialogScreensTest, TheStationStyleUsesTheStationDialogMovie) {
  // The third word picks the movie: 1 here gives StationDialogBox, and 0 in the plain record below
  // gives DialogBox. The name is known from construction, so neither dialog is opened.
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
  *params.GetOrInsertText("Commander") = oStringA("Jarrett");
  *params.GetOrInsertInt("Credits") = 100;
  // Parameters are pairs of words, the key as it appears in the text and the name to look up in
  // the table. The record carries the number of pairs, not of words: 1 for the title and 2 for the
  // text.
  const uint32_t titleParams = Words({Text("#name"), Text("Commander")});
  const uint32_t textParams = Words({Text("#credits"), Text("Credits"), Text("#rank"), Text("Rank")});
  // The keys are written bare. The dialog adds the leading "$", a ":key=value" part for each pair
  // and the closing ";", so DIALOG_TITLE_hello with #name becomes
  // "$DIALOG_TITLE_hello:#name=Jarrett;". The button count is 1, so the second entry from
  // Buttons() is not shown.
  const std::vector<uint32_t>& block = Block({0x7eb0ad48u, 1, 0, Text("DIALOG_TITLE_hello"), titleParams, 1,
                                              Text("DIALOG_balance"), textParams, 2, Buttons(), 1, 0, 0});
  GenericDialogBoxActivity generic(&owner, block.data(), static_cast<uint32_t>(block.size()));
  const std::vector<std::string> calls = Open(generic);
  // Must stop the test when the count is wrong, because the next check reads calls[1].
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1],
            "DialogBox.SetData({title: \"$DIALOG_TITLE_hello:#name=Jarrett;\", dialog: "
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
  // Types 2 and 3 share a text, as do 4 and 5. The values 8 and -1 lie just outside the known
  // range and check that unknown types get the generic text on either side.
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
  // The dialog takes its text from the flow's disconnect type and not from the record, which holds
  // a state, a title and a button label. Type 6 must therefore show the Missions_Failed text.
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
  // The dialog has one button with id 0, yet item 5 still requests the title state: the id is not
  // checked here, unlike in DialogBoxActivity, which ignores ids past its last button.
  Select(dialog, 5);
  EXPECT_EQ(machine.asked, (std::vector<const StateRecord*>{StateOf(title)}));
  dialog.StopAll();
}

class QuitDialogTest : public DialogScreensTest {
 protected:
  void SetUp() override {
    DialogScreensTest::SetUp();
    // The dialogs look up interfaces through commanderOwner, which passes on what it does not
    // know. Its inner owner must be set before an activity is built on it, since the forwarding
    // does not test for null.
    commanderOwner.inner = &owner;
    commanderOwner.commanders = &commanders;
  }
  void TearDown() override {
    // Releases the handles that refer to the objects before the objects are destroyed, and does
    // both while the base fixture is still up.
    commanders.player.Release();
    character.ship.Release();
    objects.clear();
    DialogScreensTest::TearDown();
  }
  // An object with its record; live, or only going live.
  GameObjectHandle Make(ObjectId id, bool live) {
    // The record comes first, because the object is created for it. The returned handle refers to
    // the record and does not own the object.
    GameObjectHandle handle = context.FindOrCreateRecord(id, false);
    auto* object = static_cast<Offering*>(factory.Create(handle));
    objects.emplace_back(object);
    object->FinaliseVariables();
    object->GoLive();
    if (live) {
      // GoLive alone leaves the object going live. A live one also needs its record reported ready
      // and the go-live flag set, in addition to the steps above.
      handle.Record()->ReportReady();
      handle.SetGoLiveFlag(true);
    }
    return handle;
  }
  // A player who is live with a character whose ship is going live and
  // offers the quit state.
  void MakePlayerInShip() {
    // Object(0) and Object(1) go by position in the vector, so it must be empty when this runs.
    // Otherwise the player's and the ship's interfaces would be put on older objects.
    commanders.player = Make(0x200000001ull, true);
    // The ship stays in the going-live stage, so the dialogs that use it have to find its quit
    // state before it is fully live.
    character.ship = Make(0x200000002ull, false);
    Object(0)->character = &character;
    Object(0)->quitState = &playerQuit;
    Object(1)->quitState = &shipQuit;
  }
  Offering* Object(size_t i) { return static_cast<Offering*>(objects[i].get()); }
  const std::vector<uint32_t>& QuitBlock(float seconds) {
    yes = State();
    stay = State();
    uint32_t bits;
    // The record stores the seconds as the raw bits of a float. Copying the bytes keeps them
    // exact, where a plain conversion to uint32_t would turn 2.5 into 2.
    std::memcpy(&bits, &seconds, 4);
    // The "No" state stands before the "Yes" state, matching item ids 0 and 1. The labels are not
    // in the record; the dialog supplies them itself.
    return Block({0x004fa8eeu, stay, yes, Text("$DIALOG_TITLE_quit;"), Text("$DIALOG_quit_game;"),
                  Text("DIALOG_quit_countdown"), bits});
  }

  // The owner with the commander data added.
  class CommanderOwner final : public IActivityOwner {
   public:
    GameObject* GetGameObject() const override { return nullptr; }
    // Answers the commander service from its own member, even when that is null, and leaves the
    // other interfaces to the fixture's owner.
    void* LookupInterface(InterfaceId id) const override {
      if (id == InterfaceIdFor<ICommanderDataService>()) return commanders;
      return inner->LookupInterface(id);
    }
    using IActivityOwner::LookupInterface;
    IActivityOwner* inner = nullptr;
    ICommanderDataService* commanders = nullptr;
  };

  // Members are destroyed in reverse order, so the objects go before the factory that made them,
  // and the factory before the context it was built on.
  oNetObjectContext context;
  OfferingFactory factory{&context};
  std::vector<std::unique_ptr<oNetObject>> objects;
  Character character;
  QuitState playerQuit, shipQuit;
  screens_test::Commanders commanders;
  CommanderOwner commanderOwner;
  uint32_t yes = 0, stay = 0;
};

// 2.5 seconds: 3 in the first frames, 2 after half a second, 1 after one
// and a half, then 0 and the "yes" button once.
TEST_F(QuitDialogTest, TheCountdownRunsDownAndThenMakesYesSelectableOnce) {
  MakePlayerInShip();
  const std::vector<uint32_t>& block = QuitBlock(2.5f);
  QuitDialogBoxActivity quit(&commanderOwner, block.data(), static_cast<uint32_t>(block.size()));
  const std::vector<std::string> opened = Open(quit);
  EXPECT_FALSE(quit.ImmediateQuit());
  EXPECT_EQ(machine.holds, 1);
  ASSERT_EQ(opened.size(), 3u);
  // The text is filled once with the whole seconds, 2 for 2.5, while SetCountdownTime below starts
  // at 3. The two numbers are worked out differently: the text drops the fraction, and the running
  // display shows the whole seconds plus one until time runs out.
  EXPECT_EQ(opened[1],
            "DialogBox.SetData({title: \"$DIALOG_TITLE_quit;\", dialog: "
            "\"$DIALOG_quit_game;$DIALOG_quit_countdown:#seconds=2;\", defaultItem: 0, showWaitAnim: 1, items: "
            "[{label: \"$DIALOG_No;\", id: 0, selectable: true}, {label: \"$DIALOG_Yes;\", id: 1, selectable: "
            "false}], embiggen: false})");
  std::vector<std::string> sent;
  // Steps of 0.25 are exact in a float, so the tenth frame lands on 0.0 precisely and still shows
  // 1. The eleventh reaches -0.25, sends 0 and enables "Yes". The twelfth must send nothing, which
  // leaves 12 calls in total.
  for (int frame = 0; frame < 12; ++frame) {
    quit.FrameUpdate(0.25f);
    for (const std::string& call : TreeFrame()) sent.push_back(call);
  }
  // Seconds left after each quarter: 2.25 and 2.0 show 3, 1.75 to 1.0
  // show 2, 0.75 to 0.0 show 1, then it has run out.
  EXPECT_EQ(sent, (std::vector<std::string>{
                      "DialogBox.SetCountdownTime(3)",
                      "DialogBox.SetCountdownTime(3)",
                      "DialogBox.SetCountdownTime(2)",
                      "DialogBox.SetCountdownTime(2)",
                      "DialogBox.SetCountdownTime(2)",
                      "DialogBox.SetCountdownTime(2)",
                      "DialogBox.SetCountdownTime(1)",
                      "DialogBox.SetCountdownTime(1)",
                      "DialogBox.SetCountdownTime(1)",
                      "DialogBox.SetCountdownTime(1)",
                      "DialogBox.SetCountdownTime(0)",
                      "DialogBox.SetItemSelectability(1, true)",
                  }));
  EXPECT_LT(quit.Countdown(), 0.0f);

  // "Yes" tells the player's quit state, then goes on; "No" only goes.
  Select(quit, 1);
  Select(quit, 0);
  Select(quit, 2);
  EXPECT_EQ(playerQuit.notices, (std::vector<int32_t>{1}));
  EXPECT_EQ(machine.asked, (std::vector<const StateRecord*>{StateOf(yes), StateOf(stay)}));
  quit.StopAll();
}

// No countdown: no commander object, a ship that asks for none, or a
// player without a character; both buttons are selectable at once.
TEST_F(QuitDialogTest, WithoutACountdownBothButtonsAreSelectable) {
  struct Case {
    const char* name;
    bool player, character, needed;
    bool immediate;
  };
  // In the last row the dialog is not an immediate quit although there is no countdown. That flag
  // is set when the commander object or its character is absent, not when the ship declines a
  // countdown.
  const Case cases[] = {
      {"no commander object", false, false, true, true},
      {"no character", true, false, true, true},
      {"no countdown needed", true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops what the last pass made, handles first, so that MakePlayerInShip finds an empty vector
    // and can use the same object ids again.
    commanders.player.Release();
    character.ship.Release();
    objects.clear();
    if (c.player) {
      MakePlayerInShip();
      if (!c.character) Object(0)->character = nullptr;
      // Just the ship's answer changes. playerQuit.needed stays true, so a dialog that asked the
      // player instead of the ship would start a countdown and fail the last row.
      shipQuit.needed = c.needed;
    }
    const std::vector<uint32_t>& block = QuitBlock(9.9f);
    QuitDialogBoxActivity quit(&commanderOwner, block.data(), static_cast<uint32_t>(block.size()));
    const std::vector<std::string> opened = Open(quit);
    EXPECT_EQ(quit.ImmediateQuit(), c.immediate);
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_NE(opened[1].find("dialog: \"$DIALOG_quit_game;\""), std::string::npos) << opened[1];
    EXPECT_NE(opened[1].find("id: 1, selectable: true"), std::string::npos) << opened[1];
    // A whole second passes without a call to the movie, which shows that the 9.9 seconds in the
    // record are not counting down unseen.
    quit.FrameUpdate(1.0f);
    EXPECT_TRUE(TreeFrame().empty());
    quit.StopAll();
    TreeFrame();
  }
}

// 9.9 seconds shows 9 as the seconds value.
TEST_F(QuitDialogTest, TheCountdownTextCarriesTheWholeSeconds) {
  MakePlayerInShip();
  const std::vector<uint32_t>& block = QuitBlock(9.9f);
  QuitDialogBoxActivity quit(&commanderOwner, block.data(), static_cast<uint32_t>(block.size()));
  const std::vector<std::string> opened = Open(quit);
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_NE(opened[1].find("$DIALOG_quit_countdown:#seconds=9;"), std::string::npos) << opened[1];
  quit.StopAll();
}

// The restart flag restarts the scenario before the state; the text
// carries the running scenario's name, or the fixed text without a key.
TEST_F(DialogScreensTest, TheScenarioDialogRestartsWhenTheButtonAsksAndNamesTheScenario) {
  screens_test::Scenario scenario;
  scenario.name = "Docking";
  owner.scenario = &scenario;
  const uint32_t again = State();
  const uint32_t leave = State();
  // These buttons take three words and not five: label, state and the restart flag, which is 1 for
  // the first button alone.
  const uint32_t buttons = Words({Text("$DIALOG_Restart;"), again, 1, Text("$DIALOG_Leave;"), leave, 0});
  struct Case {
    uint32_t key;
    const char* dialog;
  };
  // With a key the scenario's name is appended to it before the "$" and ";" are added:
  // DIALOG_Scenario_Failed_ and Docking give "$DIALOG_Scenario_Failed_Docking;". A key of 0
  // selects the fixed text.
  const Case cases[] = {
      {Text("DIALOG_Scenario_Failed_"), "dialog: \"$DIALOG_Scenario_Failed_Docking;\""},
      {0, "dialog: \"$DIALOG_Restart_Scenario_Text;\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    machine.holds = 0;
    const std::vector<uint32_t>& block = Block({0xa10edd44u, Text("$DIALOG_TITLE_scenario;"), buttons, 2, 1, c.key});
    ScenarioContextDialogBoxActivity dialog(&owner, block.data(), static_cast<uint32_t>(block.size()));
    const std::vector<std::string> calls = Open(dialog);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_NE(calls[1].find(c.dialog), std::string::npos) << calls[1];
    EXPECT_NE(calls[1].find("showWaitAnim: 1"), std::string::npos) << calls[1];
    EXPECT_EQ(machine.holds, 1);
    dialog.StopAll();
    TreeFrame();
  }
  const std::vector<uint32_t>& block = Block({0xa10edd44u, Text("T"), buttons, 2, 0, 0});
  ScenarioContextDialogBoxActivity dialog(&owner, block.data(), static_cast<uint32_t>(block.size()));
  Open(dialog);
  // Empties the list after opening, so the comparison below covers the button presses alone.
  machine.asked.clear();
  // "Leave" is pressed first to show that its flag of 0 restarts nothing. "Restart" then raises
  // the count to 1, and item 2 is past the last button and changes neither the count nor the
  // states.
  Select(dialog, 1);
  EXPECT_EQ(scenario.restarts, 0);
  Select(dialog, 0);
  EXPECT_EQ(scenario.restarts, 1);
  Select(dialog, 2);
  EXPECT_EQ(machine.asked, (std::vector<const StateRecord*>{StateOf(leave), StateOf(again)}));
  dialog.StopAll();
  // The scenario is a local of this test while the owner belongs to the fixture, so the pointer is
  // cleared before it would dangle.
  owner.scenario = nullptr;
}

// Due (the character is dead): the dialog names the killer's ship, or
// falls back without one; not due: death state 2 and the record's state.
TEST_F(QuitDialogTest, TheDeathDialogNamesTheShipThatKilledThePlayer) {
  MakePlayerInShip();
  character.dead = true;
  KillerControl killer;
  killer.SetName(oStringA("Vireo"));
  GenericParamTable playerParams;
  Object(0)->params = &playerParams;
  // The player's own ship gets a named control as well. In the pass without a killer the text must
  // still be the unnamed one, which shows that this ship's name is not used in its place.
  Object(1)->control = &killer;
  const uint32_t noDialog = State();
  const std::vector<uint32_t>& block =
      Block({0x6bdf8211u, 1, noDialog, Text("$DIALOG_TITLE_dead;"), Buttons(), 2, 0, 0});
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named);
    // The named pass has to come first: it creates the third object, found as Object(2), and the
    // second pass then removes the parameter that led to it.
    if (named) {
      *playerParams.GetOrInsertHandle("ShipThatKilledMe") = Make(0x200000003ull, true);
      Object(2)->control = &killer;
    } else {
      playerParams.Remove("ShipThatKilledMe");
    }
    machine.holds = 0;
    DeathDialogBoxActivity death(&commanderOwner, block.data(), static_cast<uint32_t>(block.size()));
    const std::vector<std::string> calls = Open(death);
    EXPECT_EQ(machine.holds, 1);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_NE(calls[1].find(named ? "dialog: \"$DIALOG_TITLE_ship_dialog_named:#name=&Vireo;\""
                                  : "dialog: \"$DIALOG_TITLE_ship_dialog;\""),
              std::string::npos)
        << calls[1];
    death.StopAll();
    TreeFrame();
  }
  // Not due: never ready; its start hands over death state 2 and goes on.
  character.dead = false;
  DeathDialogBoxActivity alive(&commanderOwner, block.data(), static_cast<uint32_t>(block.size()));
  ReadinessReporter reporter(true);
  // Gives the dialog several frames to become ready, so the refusal below is not merely a load
  // that has yet to finish.
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_FALSE(alive.IsReadyToStart(reporter));
  machine.asked.clear();
  // Started although it is not ready, because the branch for a dialog that is not due runs in the
  // start itself.
  alive.StartAll();
  EXPECT_EQ(flow.deathStates, (std::vector<int32_t>{2}));
  EXPECT_EQ(machine.asked, (std::vector<const StateRecord*>{StateOf(noDialog)}));
  alive.StopAll();
  const GenericParamTable empty;
  playerParams.Assign(empty);
}

TEST_F(DialogScreensTest, ButtonsOrParametersOutsideTheArenaKeepTheDialogWaiting) {
  // The buttons word points outside the arena while the count claims 3 entries. The dialog must
  // find this out from the position and count without reading the entries.
  const std::vector<uint32_t>& block = Block({0x97d0318bu, 0, 0, Text("T"), Text("D"), 0xFFFFFF00u, 3, 0, 0});
  DialogBoxActivity dialog(&owner, block.data(), static_cast<uint32_t>(block.size()));
  const std::vector<uint32_t>& generic =
      Block({0x7eb0ad48u, 0, 0, Text("K"), 0xFFFFFF00u, 2, Text("T"), 0, 0, 0, 0, 0, 0});
  GenericDialogBoxActivity withParams(&owner, generic.data(), static_cast<uint32_t>(generic.size()));
  for (int i = 0; i < 3; ++i) Frame();
  ReadinessReporter reporter(true);
  EXPECT_FALSE(dialog.IsReadyToStart(reporter));
  EXPECT_EQ(std::string(reporter.Text().Text()), "Dialog record: its 3 buttons do not lie in the resource arena");
  // A second reporter keeps the two reasons apart, since both texts are compared whole.
  ReadinessReporter second(true);
  EXPECT_FALSE(withParams.IsReadyToStart(second));
  EXPECT_EQ(std::string(second.Text().Text()), "Dialog record: its 2 text parameters do not lie in the resource arena");
}

}  // namespace
