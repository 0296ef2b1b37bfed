/*
 * Runs small flow activities by hand, building each from its record or from none, starting it,
 * stepping its frames and stopping it, and checks what it did to the services around it.
 * Activities without a movie of their own mostly work on GlueOwner, whose members stand for the
 * parameter table, commander data, state machine, user interface and input. The vignette, chat
 * window and text display use the fixture's owner, and their movie calls are read back with
 * TreeFrame. A null member in one of the owners stands for a missing service, which the activities
 * have to tolerate. Several tests also check that a stop or a destruction gives back what the
 * start took.
 */
#include "game/screens/flow_glue_activities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "engine/input/input_manager_interface.h"
#include "engine/objects/generic_param_table.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_screen_proxy.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/comms_panel.h"
#include "game/interfaces/location_rendering.h"
#include "game/screens/overlay_screens.h"
#include "screen_test_fixture.h"
#include "src/core/text/symbol.h"

namespace {

using screens_test::ScreenTest;

// Counts the interfaces held by name.
struct HoldingUserInterface final : IUserInterface {
  ScaleformManager* Manager() override { return nullptr; }
  UIMovieInterface* AcquireInterface(const char* name) override {
    ++held[name];
    return reinterpret_cast<UIMovieInterface*>(&held);  // never used: only counted
  }
  // An entry stays in the map at 0 after its release, so the tests expect zeros and not an empty
  // map. One release too many would show as -1.
  void ReleaseInterface(const char* name) override { --held[name]; }
  std::map<std::string, int> held;
};

// Hands out one "UI_Cancel" record the test presses; counts group requests.
class Input final : public IInputManager {
 public:
  // One control record serves whatever name is asked for. The test sets its press count directly,
  // and the controls list shows which name was requested.
  Input() : cancel(InputControlRef::NewRecord(oStringA("UI_Cancel"), nullptr)) {}
  void Update(float) override {}
  ControlGroupRequestRef RequestGroupEnabled(const char* name, uint32_t priority) override {
    // Joins name and priority into one string, so a request for group UI at priority 0 is kept as
    // "UI:0".
    requests.push_back(std::string(name) + ":" + std::to_string(priority));
    return ControlGroupRequestRef();
  }
  ControlGroupRequestRef RequestGroupDisabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  InputControlRef GetControl(const char* name) override {
    controls.push_back(name);
    return cancel;
  }
  GroupIterator GroupsBegin() const override { return groups.begin(); }
  GroupIterator GroupsEnd() const override { return groups.end(); }
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  bool GetCursorPosition(int32_t*, int32_t*, bool) override { return false; }
  InputControlRef cancel;
  ControlGroupTable::Map groups;
  std::vector<std::string> requests, controls;
};

class GlueOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // Returns the members as they are, so a test can take a service away by setting its pointer to
  // null. They are typed as interfaces, which keeps the address behind the void pointer right for
  // the caller's cast.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<GenericParamTable>()) return table;
    if (id == InterfaceIdFor<ICommanderDataService>()) return commanders;
    if (id == InterfaceIdFor<ICodeStateMachine>()) return machine;
    if (id == InterfaceIdFor<IUserInterface>()) return ui;
    if (id == InterfaceIdFor<IInputManager>()) return input;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  IInputManager* input = nullptr;
  GenericParamTable* table = nullptr;
  ICommanderDataService* commanders = nullptr;
  ICodeStateMachine* machine = nullptr;
  IUserInterface* ui = nullptr;
};

class FlowGlueTest : public ScreenTest {
 protected:
  void SetUp() override {
    // MakeOwner is not called here. The tests that open a movie call it themselves once they have
    // named their definitions and functions, and the others work on glue. The input pointer stays
    // null until a test sets it.
    ScreenTest::SetUp();
    glue.table = &table;
    glue.commanders = &commanders;
    glue.machine = &machine;
    glue.ui = &holding;
  }
  void TearDown() override {
    // The names go before the symbol table does.
    const GenericParamTable empty;
    // Clears the fixture's table itself and not the one behind glue.table, which a test may have
    // set to null.
    table.Assign(empty);
    ScreenTest::TearDown();
  }
  void SetParam(uint32_t type, uint32_t scope, bool append, const char* name, const char* value) {
    // The record's words are the value type, the scope, the append flag, the name and the value as
    // text. Types 0 to 3 are used for text, int32, uint32 and float.
    const std::vector<uint32_t>& block = Block({0xbc81898cu, type, scope, append ? 1u : 0u, Text(name), Text(value)});
    SetGenericParamActivity set(&glue, block.data(), static_cast<uint32_t>(block.size()));
    // The parameter is written by the start, so one start and stop is a complete assignment and
    // the activity can be dropped afterwards.
    set.StartAll();
    set.StopAll();
  }

  GenericParamTable table;
  screens_test::Commanders commanders;
  HoldingUserInterface holding;
  GlueOwner glue;
};

TEST(SetGenericParamNumbers, DecimalsStopBeforeTheyWouldOverflow) {
  struct Case {
    const char* text;
    int32_t signedValue;
    uint32_t unsignedValue;
  };
  // A digit that would overflow is left out and reading stops there, so the result is the number
  // so far and not a clamped limit: "2147483648" reads as 214748364 when signed and in full when
  // unsigned. Leading blanks are skipped, and reading ends at the first character that is not a
  // digit. The unsigned reader takes no sign, so "+15" gives 0. The lowest int32 is written as a
  // subtraction because 2147483648 does not fit an int literal.
  const Case cases[] = {
      {"  42", 42, 42},
      {"\t 7x", 7, 7},
      {"-2147483648", -2147483647 - 1, 0},
      {"-2147483649", -214748364, 0},
      {"2147483648", 214748364, 2147483648u},
      {"4294967295", 429496729, 4294967295u},
      {"4294967296", 429496729, 429496729u},
      {"+15", 15, 0},
      {"", 0, 0},
      {"x1", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SetGenericParamActivity::ReadInt32(c.text), c.signedValue);
    EXPECT_EQ(SetGenericParamActivity::ReadUInt32(c.text), c.unsignedValue);
  }
}

TEST_F(FlowGlueTest, TheParameterOfTheTypeIsSetOrAppendedInTheOwnersTable) {
  SetParam(1, 0, false, "Count", "  42");
  // 4000000000 is above the int32 limit of 2147483647, so it shows that type 2 uses the unsigned
  // reader. The signed one would stop at 400000000.
  SetParam(2, 0, false, "Big", "4000000000");
  SetParam(3, 0, false, "Scale", "2.5");
  SetParam(0, 0, false, "Label", "Sol");
  // The first append creates the array and the second adds to its end, giving {7, -3} in that
  // order.
  SetParam(1, 0, true, "Ids", "7");
  SetParam(1, 0, true, "Ids", "-3");
  SetParam(0, 0, true, "Names", "a");
  SetParam(3, 0, true, "Weights", "0.5");
  // The GetOrInsert calls would add a missing name with a default value, so a parameter that was
  // not set shows up here as a wrong value and not as a failed lookup.
  EXPECT_EQ(*table.GetOrInsertInt("Count"), 42);
  EXPECT_EQ(*table.GetOrInsert<ParamUInt32>("Big", 0), 4000000000u);
  EXPECT_EQ(*table.GetOrInsertFloat("Scale"), 2.5f);
  EXPECT_EQ(*table.GetOrInsertText("Label"), oStringA("Sol"));
  EXPECT_EQ(*table.GetOrInsert<ParamInt32Array>("Ids", {}), (std::vector<int32_t>{7, -3}));
  EXPECT_EQ(table.GetOrInsert<ParamTextArray>("Names", {})->size(), 1u);
  EXPECT_EQ(*table.GetOrInsert<ParamFloatArray>("Weights", {}), (std::vector<float>{0.5f}));
  SetParam(1, 0, false, "Count", "9");  // assigned again
  EXPECT_EQ(*table.GetOrInsertInt("Count"), 9);
}

// Kind 7, an append of an unsigned value, a name of another kind, scopes
// the owner has no object for and a commander without an object set
// nothing.
TEST_F(FlowGlueTest, WhatCannotBeSetLeavesTheTableAsItWas) {
  SetParam(1, 0, false, "Count", "5");
  const uint32_t before = table.Count();
  SetParam(7, 0, false, "Other", "1");
  SetParam(2, 0, true, "Unsigned", "1");
  // Count already holds an integer, so the float is refused. The entry keeps both its kind and its
  // value of 5.
  SetParam(3, 0, false, "Count", "2.5");
  // GlueOwner has no game object, so scopes 1 and 2 lead to no table, and the value must not end
  // up in the owner's own table instead.
  SetParam(1, 1, false, "Parents", "1");
  SetParam(1, 2, false, "Own", "1");
  SetParam(4, 0, false, "Player", "");
  SetParam(1, 0, false, "", "1");
  // Compared before the lookup below, because GetOrInsertInt could itself add an entry and change
  // the count.
  EXPECT_EQ(table.Count(), before);
  EXPECT_EQ(*table.GetOrInsertInt("Count"), 5);
  glue.table = nullptr;
  SetParam(1, 0, false, "Lost", "1");  // no table: nothing
}

TEST_F(FlowGlueTest, KeptMoviesAreHeldFromStartToStop) {
  const uint32_t names = Words({Text("MouseCursor"), Text(""), Text("BasicMenu")});
  const std::vector<uint32_t>& block = Block({0x957330c0u, names, 3});
  {
    KeepMovieLoadedActivity keep(&glue, block.data(), static_cast<uint32_t>(block.size()));
    // Construction alone acquires nothing; the hold begins with StartAll.
    EXPECT_TRUE(holding.held.empty());
    keep.StartAll();
    EXPECT_EQ(keep.KeptCount(), 2u);
    EXPECT_EQ(holding.held, (std::map<std::string, int>{{"BasicMenu", 1}, {"MouseCursor", 1}}));
    keep.StopAll();
    EXPECT_EQ(keep.KeptCount(), 0u);
    EXPECT_EQ(holding.held, (std::map<std::string, int>{{"BasicMenu", 0}, {"MouseCursor", 0}}));
    // Started a second time and left running, so the end of this block destroys an activity that
    // still holds its movies. The counts must be back at 0 afterwards, neither left at 1 nor taken
    // below 0.
    keep.StartAll();  // destruction releases too
  }
  EXPECT_EQ(holding.held, (std::map<std::string, int>{{"BasicMenu", 0}, {"MouseCursor", 0}}));
  // A name block outside the arena holds nothing.
  const std::vector<uint32_t>& bad = Block({0x957330c0u, 0xFFFFFFF0u, 2});
  KeepMovieLoadedActivity none(&glue, bad.data(), static_cast<uint32_t>(bad.size()));
  none.StartAll();
  EXPECT_EQ(none.KeptCount(), 0u);
}

TEST_F(FlowGlueTest, APendingReportRequestsTheStateEveryFrameWhileStarted) {
  const uint32_t report = State();
  const std::vector<uint32_t>& block = Block({0x4bc24dd4u, report});
  GoToReportPlayerActivity go(&glue, block.data(), static_cast<uint32_t>(block.size()));
  go.StartAll();
  EXPECT_TRUE(go.InUpdateList());
  // A false result keeps the activity in its update list, so it can go on polling. No report is
  // pending yet, so the state machine is not asked.
  EXPECT_FALSE(go.FrameUpdate(1 / 60.0f));
  EXPECT_TRUE(machine.asked.empty());
  commanders.pending = true;
  EXPECT_FALSE(go.FrameUpdate(1 / 60.0f));  // stays in its list
  // The request is repeated and not latched: two frames with a pending report give two entries for
  // the same state.
  EXPECT_FALSE(go.FrameUpdate(1 / 60.0f));
  EXPECT_EQ(machine.asked, (std::vector<const StateRecord*>{StateOf(report), StateOf(report)}));
  go.StopAll();
  // Leaving the list on StopAll matters because FrameUpdate never asks to be removed; without it
  // the stopped activity would go on being called.
  EXPECT_FALSE(go.InUpdateList());
}

// Each frame with a press of "UI_Cancel" requests the state once, however
// many presses the frame saw; frames without one request nothing.
TEST_F(FlowGlueTest, TheBackButtonRequestsItsStateInEachFrameWithACancelPress) {
  Input input;
  glue.input = &input;
  const uint32_t back = State();
  // The record carries "ui_back", yet the control asked for below is "UI_Cancel": the name of the
  // control comes from the activity and not from this word.
  const std::vector<uint32_t>& block = Block({0xde6f023fu, Text("ui_back"), back});
  BackButtonActivity button(&glue, block.data(), static_cast<uint32_t>(block.size()));
  button.StartAll();
  EXPECT_TRUE(button.InUpdateList());
  EXPECT_EQ(input.requests, (std::vector<std::string>{"UI:0"}));
  EXPECT_EQ(input.controls, (std::vector<std::string>{"UI_Cancel"}));
  // Two of the four frames have presses. The frame with 2 presses counts once, so the list must
  // hold two states and not three.
  const int32_t presses[] = {0, 2, 0, 1};
  for (const int32_t count : presses) {
    input.cancel->presses = count;
    EXPECT_FALSE(button.FrameUpdate(1 / 60.0f));  // stays in its list
  }
  EXPECT_EQ(machine.asked, (std::vector<const StateRecord*>{StateOf(back), StateOf(back)}));
  button.StopAll();
  EXPECT_FALSE(button.InUpdateList());
  // Without an input manager nothing is pressed.
  glue.input = nullptr;
  BackButtonActivity lost(&glue, block.data(), static_cast<uint32_t>(block.size()));
  lost.StartAll();
  EXPECT_FALSE(lost.FrameUpdate(1 / 60.0f));
  // Still the two requests from before: the frame without an input manager added none.
  EXPECT_EQ(machine.asked.size(), 2u);
}

struct Rendering final : ILocationRendering {
  void SetLocationRenderingSuppressed(uint32_t slot, bool suppressed) override {
    // Stores slot and direction together, so one list shows both which slot was touched and
    // whether the calls came in balanced pairs.
    calls.push_back(std::to_string(slot) + (suppressed ? ":off" : ":on"));
  }
  std::vector<std::string> calls;
};

class RenderingOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    return id == InterfaceIdFor<ILocationRendering>() ? rendering : nullptr;
  }
  using IActivityOwner::LookupInterface;
  ILocationRendering* rendering = nullptr;
};

TEST(SuppressLocationRendering, TheLocationIsNotDrawnWhileStarted) {
  Rendering rendering;
  RenderingOwner owner;
  owner.rendering = &rendering;
  {
    // This activity is built without a record, and the calls below show that it acts on slot 0.
    SuppressLocationRenderingActivity suppress(&owner, nullptr, 0);
    EXPECT_TRUE(rendering.calls.empty());
    suppress.StartAll();
    // The stop switches drawing back on. The list is compared after the block ends, so a second
    // "on" from the destructor would be noticed too.
    suppress.StopAll();
  }
  EXPECT_EQ(rendering.calls, (std::vector<std::string>{"0:off", "0:on"}));
  // Without the rendering service both the start and the stop must do nothing.
  RenderingOwner none;
  SuppressLocationRenderingActivity lost(&none, nullptr, 0);
  lost.StartAll();
  lost.StopAll();
}

TEST_F(FlowGlueTest, TheVignetteShowsItsRecordsInteger) {
  definitions.Add("Vignette");
  loader.log.members = {"Show"};
  ASSERT_NO_FATAL_FAILURE(MakeOwner());
  // The word after the record's type is handed to the movie unchanged, as Show(3) below.
  const std::vector<uint32_t>& block = Block({0x3028afb8u, 3});
  VignetteActivity vignette(&owner, block.data(), static_cast<uint32_t>(block.size()));
  ASSERT_NO_FATAL_FAILURE(WaitReady(vignette));
  TreeFrame();
  vignette.StartAll();
  // Open has to come before Show, since the order of the calls is compared along with their
  // contents.
  EXPECT_EQ(TreeFrame(), (std::vector<std::string>{"Vignette.Open()", "Vignette.Show(3)"}));
  vignette.StopAll();
  EXPECT_EQ(TreeFrame(), (std::vector<std::string>{"Vignette.Close()"}));
}

// A comms panel that, as the real one does, takes the proxy of the binding
// it is handed and sends that movie its group list.
constexpr const char* kPanelMethods[] = {"SetGroupList", nullptr};

struct RecordingPanel final : ICommsPanel {
  void AttachMovie(UIInterfaceRef* binding) override {
    // The panel asks the binding for a proxy of its own type, made from the method list above. A
    // null result is written down as "attach without proxy", so the failure can be read from the
    // recorded calls.
    auto* proxy = binding->GetProxy<ScreenProxy<kPanelMethods>>();
    calls.push_back(proxy != nullptr ? "attach " + std::string(binding->Name().Text()) : "attach without proxy");
    // Sends an empty list, which the movie records as SetGroupList([]). This proves that the
    // panel's proxy reaches the chat window's own movie.
    if (proxy != nullptr) proxy->Invoke("SetGroupList", UIValueRef(UIValueArray::Create(0)));
  }
  void DetachMovie() override { calls.push_back("detach"); }
  // The rest of the panel is not what these screens use.
  void IncrementOpenCount() override {}
  void DecrementOpenCount() override {}
  UIMovieBinding* GetOwnMovie() const override { return nullptr; }
  void AddMessage(const oStringA&, const oStringA&, bool, bool, bool) override {}
  void ClearObjects() override {}
  bool AddObject(const GameObjectHandle&) override { return false; }
  bool RemoveObject(const GameObjectHandle&) override { return false; }
  bool HasId(int32_t) const override { return false; }
  bool OnChatMessageReceived(int32_t, const GameObjectHandle&, const oStringA&, const oStringA&, bool, bool) override {
    return false;
  }
  std::vector<std::string> calls;
};

class PanelOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    // Answers with its own panel and passes other requests to the inner owner, which must be set
    // before the first lookup.
    if (id == InterfaceIdFor<ICommsPanel>()) return panel;
    return inner->LookupInterface(id);
  }
  using IActivityOwner::LookupInterface;
  IActivityOwner* inner = nullptr;
  ICommsPanel* panel = nullptr;
};

// The chat window hands its open movie to the comms panel, which fills it,
// and takes it back once when the movie closes; without a panel the movie
// shows alone.
TEST_F(FlowGlueTest, TheChatWindowLendsItsMovieToTheCommsPanelWhileOpen) {
  definitions.Add("ChatWindow");
  loader.log.members = {"SetGroupList"};
  ASSERT_NO_FATAL_FAILURE(MakeOwner());
  RecordingPanel panel;
  PanelOwner withPanel;
  withPanel.inner = &owner;
  withPanel.panel = &panel;
  const std::vector<uint32_t>& block = Block({0x36439f4au});
  {
    ChatWindowActivity chat(&withPanel, block.data(), static_cast<uint32_t>(block.size()));
    ASSERT_NO_FATAL_FAILURE(WaitReady(chat));
    TreeFrame();
    EXPECT_TRUE(panel.calls.empty()) << "nothing before the movie opens";
    chat.StartAll();
    // Checked before the next frame is run, because the panel is attached within StartAll itself.
    // The movie's calls come out in the TreeFrame that follows, with Open ahead of what the panel
    // sent.
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"attach ChatWindow"}));
    EXPECT_TRUE(chat.AttachedToPanel());
    EXPECT_EQ(TreeFrame(), (std::vector<std::string>{"ChatWindow.Open()", "ChatWindow.SetGroupList([])"}));
    chat.StopAll();
    // The detach likewise happens within StopAll, before the frame that closes the movie, so the
    // panel no longer has the movie when it goes.
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"attach ChatWindow", "detach"}));
    EXPECT_FALSE(chat.AttachedToPanel());
    EXPECT_EQ(TreeFrame(), (std::vector<std::string>{"ChatWindow.Close()"}));
  }
  EXPECT_EQ(panel.calls.size(), 2u) << "destroyed after closing: no second detach";

  // Uses the fixture's owner, which offers no panel. The same record then gives a plain Open and
  // Close.
  ChatWindowActivity alone(&owner, block.data(), static_cast<uint32_t>(block.size()));
  ASSERT_NO_FATAL_FAILURE(WaitReady(alone));
  TreeFrame();
  alone.StartAll();
  EXPECT_FALSE(alone.AttachedToPanel());
  EXPECT_EQ(TreeFrame(), (std::vector<std::string>{"ChatWindow.Open()"}));
  alone.StopAll();
  EXPECT_EQ(TreeFrame(), (std::vector<std::string>{"ChatWindow.Close()"}));
}

// Each text entry gets its own area, placed, filled and aligned; closing
// destroys them, and the ids go back to the shared pool either way.
TEST_F(FlowGlueTest, TheTextDisplayMakesOneAreaPerEntryAndDestroysThem) {
  definitions.Add("TextDisplay");
  loader.log.members = {"CreateTextArea", "DestroyTextArea", "SetAlign", "SetText", "SetTransform"};
  ASSERT_NO_FATAL_FAILURE(MakeOwner());
  // The test shares the pool of area ids with the screens, so it can check at the end that none
  // stayed taken.
  const std::shared_ptr<UIData::TextAreaIds> pool = UIData::TextAreaIds::Share();
  auto bits = [](float f) {
    uint32_t word = 0;
    std::memcpy(&word, &f, sizeof(word));
    return word;
  };
  // Seven words for an entry: the text, four floats passed to SetTransform and two alignment words
  // passed to SetAlign. The floats are stored as raw bits, and these values are exact in binary,
  // so they print without rounding.
  const uint32_t entries = Words({Text("Hello"), bits(0.25f), bits(0.5f), bits(1.0f), bits(2.0f), 1, 2,
                                  Text("$TEXT_two;"), bits(0.0f), bits(-0.5f), bits(0.75f), bits(0.125f), 0, 3});
  const std::vector<uint32_t>& block = Block({0x04ce648du, entries, 2});
  {
    TextDisplayActivity display(&owner, block.data(), static_cast<uint32_t>(block.size()));
    ASSERT_NO_FATAL_FAILURE(WaitReady(display));
    TreeFrame();
    display.StartAll();
    const std::vector<std::string> shown = TreeFrame();
    ASSERT_EQ(display.TextAreas().size(), 2u);
    // The ids are stored as signed integers but reach the movie as unsigned, which the recorded
    // calls mark with a "u". They come from a shared pool, so the expected strings are built from
    // the actual ids and not from fixed numbers.
    const std::string a = std::to_string(display.TextAreas()[0]) + "u";
    const std::string b = std::to_string(display.TextAreas()[1]) + "u";
    EXPECT_NE(a, b);
    EXPECT_EQ(shown,
              (std::vector<std::string>{
                  "TextDisplay.Open()", "TextDisplay.CreateTextArea(" + a + ")",
                  "TextDisplay.SetTransform(" + a + ", 0.25, 0.5, 1, 2)", "TextDisplay.SetText(" + a + ", \"Hello\")",
                  "TextDisplay.SetAlign(" + a + ", 1u, 2u)", "TextDisplay.CreateTextArea(" + b + ")",
                  "TextDisplay.SetTransform(" + b + ", 0, -0.5, 0.75, 0.125)",
                  "TextDisplay.SetText(" + b + ", \"$TEXT_two;\")", "TextDisplay.SetAlign(" + b + ", 0u, 3u)"}));
    display.StopAll();
    // The areas are destroyed before the movie closes, while it can still take the calls.
    EXPECT_EQ(TreeFrame(), (std::vector<std::string>{"TextDisplay.DestroyTextArea(" + a + ")",
                                                     "TextDisplay.DestroyTextArea(" + b + ")", "TextDisplay.Close()"}));
    EXPECT_TRUE(display.TextAreas().empty());

    // Shown again and destroyed while open.
    display.StartAll();
    TreeFrame();
    EXPECT_EQ(display.TextAreas().size(), 2u);
  }
  TreeFrame();
  std::vector<int32_t> taken;
  // Takes as many ids as the pool has. Acquire gives -1 once none are left, so a single id still
  // held by the destroyed screen would make the last acquisition fail.
  for (uint32_t i = 0; i < UIData::TextAreaIds::kIds; ++i) taken.push_back(pool->Acquire());
  EXPECT_EQ(std::count(taken.begin(), taken.end(), -1), 0) << "ids still held by the destroyed screen";
  // Puts the ids back so that later users of the shared pool find it full.
  for (int32_t id : taken) pool->Release(id);

  // Records it cannot show leave it not ready, with the reason.
  struct Bad {
    std::vector<uint32_t> words;
    const char* reason;
  };
  for (const Bad& bad :
       {Bad{{0x04ce648du, entries, 300}, "Text display record: 300 texts, at most 256"},
        Bad{{0x04ce648du, 0xfffffff0u, 2}, "Text display record: its 2 texts do not lie in the resource arena"}}) {
    const std::vector<uint32_t>& record = Block(bad.words);
    TextDisplayActivity display(&owner, record.data(), static_cast<uint32_t>(record.size()));
    ReadinessReporter reporter(true);
    EXPECT_FALSE(display.IsReadyToStart(reporter));
    // Searches for the reason instead of comparing the whole text, so the report may hold other
    // lines as well.
    EXPECT_NE(std::string(reporter.Text().Text()).find(bad.reason), std::string::npos) << reporter.Text().Text();
  }
}

}  // namespace
