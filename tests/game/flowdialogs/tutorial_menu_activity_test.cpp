// The tutorial menu over recording movies: the items made of the names, the
// choice handed to the scenario service and the states, and a link the
// browser cannot open shown in the error dialog, which its button closes.
#include "game/flowdialogs/tutorial_menu_activity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/activities/code_state_machine.h"
#include "engine/ui/ui_movie_interface.h"
#include "game/flowdialogs/flow_dialog_types.h"
#include "game/interfaces/random_event_services.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/platform/open_url.h"
#include "tests/game/frontend/frontend_fixture.h"

namespace tutorial_menu_activity_test {
namespace {

// Records the states it is sent to, so a test can compare them with the ones named in the data
// block. It reports itself as running and refuses moves by name, so only GoToState leaves a trace.
class Machine final : public ICodeStateMachine {
 public:
  int32_t GetRunState() const override { return kRunning; }
  bool GoToStateByName(const char*) override { return false; }
  // The pointer is stored and not followed, which is why State() can hand out addresses of zeroed
  // bytes as records.
  bool GoToState(const StateRecord* state) override {
    went.push_back(state);
    return true;
  }
  const StateRecord* GetCurrentState() const override { return nullptr; }
  void Hold() override {}
  const char* GetCurrentStateName() const override { return ""; }
  std::vector<const StateRecord*> went;
};

class Scenarios final : public IScenarioService {
 public:
  bool BlocksRandomEvents() const override { return false; }
  void SetScenarioName(const oStringA& name) override { names.push_back(name.Text()); }
  std::vector<std::string> names;
};

class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // The caller casts the void pointer back to the interface it asked for. Returning the concrete
  // Machine and Scenarios pointers relies on each having its interface as its only base; a base
  // added in front of it would shift the address.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IUserInterface>()) return ui;
    if (id == InterfaceIdFor<ICodeStateMachine>()) return machine;
    if (id == InterfaceIdFor<IScenarioService>()) return scenarios;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  IUserInterface* ui = nullptr;
  Machine* machine = nullptr;
  Scenarios* scenarios = nullptr;
};

class TutorialMenuWorld : public frontend_test::FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    definitions.Add(TutorialMenuActivity::kMovie);
    definitions.Add(TutorialMenuActivity::kDialogMovie);
    loader.log.members = {"SetData", "Show"};
    loader.log.trees = true;
    ASSERT_NO_FATAL_FAILURE(MakeUi());
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    // Every text, table and state record of a test sits at a fixed place in these 256 bytes: texts
    // at 0, 16 and 32, the name table at 128, the states at 192 and 200.
    memory_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(256, 16));
    std::memset(memory_, 0, 256);
    owner_.ui = ui.get();
    owner_.machine = &machine_;
    owner_.scenarios = &scenarios_;
  }
  // The opener program is reset first because it is set outside the fixture and would carry over
  // to the next test. The activity goes before memory_ is freed, since its data block refers to
  // texts and states in there.
  void TearDown() override {
    SetUrlOpenerProgram(nullptr);
    if (activity_ != nullptr) {
      activity_->StopAll();
      activity_->Destroy();
      Frame();
    }
    ResourceArena::Get()->Free(memory_);
    ResourceArena::Stop();
    FrontEndTest::TearDown();
  }
  // Data blocks hold 32-bit arena offsets, not pointers, so every address written into one passes
  // through here.
  uint32_t Offset(uint32_t at) const { return Ptr32<const uint8_t>(memory_ + at).Offset(); }
  // Copies the text with its terminator and answers its offset. The slots used lie 16 bytes apart,
  // so a text followed by another may have at most 15 characters.
  uint32_t Text(uint32_t at, const char* text) {
    std::strcpy(reinterpret_cast<char*>(memory_ + at), text);
    return Offset(at);
  }
  // Records are spaced 8 bytes apart from 192, so State(0) is at 192 and State(1) at 200, the same
  // offsets Make() writes into the block. They serve only as identities to compare.
  const StateRecord* State(uint32_t n) const { return reinterpret_cast<const StateRecord*>(memory_ + 192 + 8 * n); }
  // The names Basics and Docking, the chosen state 0, the back state 1 when
  // asked, no back label.
  void Make(bool back) {
    auto* names = reinterpret_cast<uint32_t*>(memory_ + 128);
    names[0] = Text(0, "Basics");
    names[1] = Text(16, "Docking");
    // The words are, in order, the key, title, name table, name count, chosen state, back state
    // and back label. An offset of 0 means that the entry is absent.
    block_ = {TutorialMenuActivity::kFactoryKey,
              Text(32, "Tutorials"),
              Offset(128),
              2,
              Offset(192),
              back ? Offset(200) : 0u,
              0};
    activity_ = FindActivityFactory(TutorialMenuActivity::kFactoryKey)
                    ->Create(&owner_, block_.data(), static_cast<uint32_t>(block_.size()));
    ASSERT_NE(activity_, nullptr);
    ReadinessReporter reporter(true);
    // Readiness may take some frames, so it is polled for at most five. The assertion after the
    // loop then prints the reporter's reason if the activity is still waiting.
    for (int i = 0; i < 5 && !activity_->IsReadyToStart(reporter); ++i) Step();
    ASSERT_TRUE(activity_->IsReadyToStart(reporter)) << reporter.Text().Text();
    activity_->StartAll();
    Step();
  }
  TutorialMenuActivity* Menu() { return static_cast<TutorialMenuActivity*>(activity_); }
  // One frame at 60 per second: the update hub runs first, then the front end, and only then is
  // the movie log drained, so calls caused by either land in calls_.
  void Step() {
    float dt = 1.0f / 60.0f;
    gFrameUpdateHub.Run(&dt);
    Frame();
    for (const std::string& call : loader.log.TakeTrees()) calls_.push_back(call);
  }
  // The event is only queued here, so nothing reacts until a frame runs. Two steps leave time for
  // the reaction and for the movie calls it makes in turn.
  void Event(UIMovieInterface* movie, const char* name, UIValueRef value) {
    movie->QueueGameEvent(oSymbol(oStringA(name)), std::move(value));
    Step();
    Step();
  }
  // Hands over the calls gathered so far and leaves the list empty, so each comparison covers only
  // what happened since the previous one.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(calls_);
    return out;
  }

  FlowDialogActivityTypes types_;
  uint8_t* memory_ = nullptr;
  std::vector<uint32_t> block_;
  Machine machine_;
  Scenarios scenarios_;
  Owner owner_;
  Activity* activity_ = nullptr;
  std::vector<std::string> calls_;
};

TEST_F(TutorialMenuWorld, TheMenuListsTheTutorialsAndAChoiceStartsOne) {
  ASSERT_TRUE(types_.AllRegistered());
  EXPECT_EQ(ClassKeyOf(TutorialMenuActivity::kClassName), TutorialMenuActivity::kFactoryKey);
  for (const bool back : {false, true}) {
    SCOPED_TRACE(back ? "with a back state" : "without");
    ASSERT_NO_FATAL_FAILURE(Make(back));
    const std::string hasBack = back ? "true" : "false";
    // Each name is wrapped into two text keys, so "Basics" gives "$Tutorial_Title_Basics;" and
    // "$Tutorial_Desc_Basics;", and its index becomes the id. hasBack follows from whether the
    // back state's offset is nonzero.
    EXPECT_EQ(Take(),
              (std::vector<std::string>{
                  "BasicMenu.Open()",
                  "BasicMenu.SetData({title: \"Tutorials\", items: [{label: \"$Tutorial_Title_Basics;\", id: 0, "
                  "selectable: true, description: \"$Tutorial_Desc_Basics;\"}, {label: "
                  "\"$Tutorial_Title_Docking;\", id: 1, selectable: true, description: "
                  "\"$Tutorial_Desc_Docking;\"}], hasBack: " +
                      hasBack + ", backLabel: \"\", defaultItem: 0})",
                  "BasicMenu.Show()"}));
    machine_.went.clear();
    // The event's argument is an array holding the item's id. Id 1 picks the second name,
    // "Docking", while the state entered is the same for any item.
    UIRef<UIValueArray> second = UIValueArray::Create();
    second->Append(UIValue::MakeInt(1));
    Event(Menu()->Binding().Interface(), "ItemSelected", UIValueRef(second));
    EXPECT_EQ(scenarios_.names, std::vector<std::string>{"Docking"});
    EXPECT_EQ(machine_.went, std::vector<const StateRecord*>{State(0)});
    Event(Menu()->Binding().Interface(), "BackPressed", nullptr);
    // Without a back state the press adds nothing and the list stays at State(0); with one it
    // becomes State(0), State(1).
    std::vector<const StateRecord*> went = {State(0)};
    if (back) went.push_back(State(1));
    EXPECT_EQ(machine_.went, went);
    scenarios_.names.clear();
    activity_->StopAll();
    activity_->Destroy();
    // Cleared so that the next pass can make its own activity and TearDown() does not destroy this
    // one again. The Take() below drops the closing calls, which would otherwise head the next
    // pass's list.
    activity_ = nullptr;
    Step();
    Take();
  }
}

TEST_F(TutorialMenuWorld, ALinkTheBrowserCannotOpenShowsTheErrorDialogUntilItsButton) {
  ASSERT_NO_FATAL_FAILURE(Make(true));
  Take();
  UIMovieInterface* menu = Menu()->Binding().Interface();
  const auto link = [&] {
    UIRef<UIValueArray> url = UIValueArray::Create();
    url->Append(UIValue::MakeText("https://example.com/help"));
    Event(menu, "LinkSelected", UIValueRef(url));
  };
  const auto dialog = [](const char* message) {
    return std::string("DialogBox.SetData({title: \"$DIALOG_TITLE_Error;\", dialog: \"") + message +
           "\", defaultItem: 0, showWaitAnim: false, items: [{label: \"$DIALOG_OK;\", id: 0, selectable: true}], "
           "embiggen: false})";
  };
  // An opener that is there: nothing shows.
  SetUrlOpenerProgram("true");
  // The program "true" ignores its argument and exits with success, so the link counts as opened.
  link();
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(Menu()->DialogShown());

  // A program name that is not found is reported as no browser being present.
  SetUrlOpenerProgram("no-such-opener-on-the-path");
  link();
  EXPECT_EQ(Take(),
            (std::vector<std::string>{"DialogBox.Open()", dialog("$OpenUrlInBrowserResult_Error_NoBrowserPresent;"),
                                      "DialogBox.Show()"}));
  ASSERT_TRUE(Menu()->DialogShown());
  // A second failure while it shows gives it the new message.
  SetUrlOpenerProgram("/");
  // "/" is a directory and cannot be executed, hence the permission error. The dialog is already
  // open, so the expected calls hold no second DialogBox.Open().
  link();
  EXPECT_EQ(Take(),
            (std::vector<std::string>{dialog("$OpenUrlInBrowserResult_Error_PermissionDenied;"), "DialogBox.Show()"}));

  // The dialog's button closes it and chooses nothing in the menu.
  machine_.went.clear();
  // Id 0 would mean "Basics" if the menu received it. It goes to the dialog's own interface, so
  // neither the state machine nor the scenario service may hear of it.
  UIRef<UIValueArray> ok = UIValueArray::Create();
  ok->Append(UIValue::MakeInt(0));
  Event(Menu()->DialogInterface(), "ItemSelected", UIValueRef(ok));
  EXPECT_FALSE(Menu()->DialogShown());
  EXPECT_EQ(Take(), std::vector<std::string>{"DialogBox.Close()"});
  EXPECT_TRUE(machine_.went.empty());
  EXPECT_TRUE(scenarios_.names.empty());
}

// Names that do not lie in the arena, or more than a menu holds, leave the
// menu never ready.
TEST_F(TutorialMenuWorld, ABlockWhoseNamesAreNotInTheArenaNeverStarts) {
  // A count of 2 goes with a name table offset of 0; the count one above the limit goes with an
  // offset that does lie in the arena. Both end in the same reason.
  for (const uint32_t count : {2u, TutorialMenuActivity::kMaxNames + 1}) {
    SCOPED_TRACE(count);
    block_ = {TutorialMenuActivity::kFactoryKey,
              Text(32, "Tutorials"),
              count == 2 ? 0u : Offset(128),
              count,
              Offset(192),
              0,
              0};
    activity_ = FindActivityFactory(TutorialMenuActivity::kFactoryKey)
                    ->Create(&owner_, block_.data(), static_cast<uint32_t>(block_.size()));
    ASSERT_NE(activity_, nullptr);
    // As many frames as Make() allows a good block, so not being ready afterwards is not just a
    // matter of waiting. The activity was never started and is destroyed without StopAll().
    for (int i = 0; i < 5; ++i) Step();
    ReadinessReporter reporter(true);
    EXPECT_FALSE(activity_->IsReadyToStart(reporter));
    EXPECT_STREQ(reporter.Text().Text(), "Tutorial menu: its names do not lie in the resource arena");
    activity_->Destroy();
    activity_ = nullptr;
  }
}

}  // namespace
}  // namespace tutorial_menu_activity_test
