// Screens in a state machine: the machine's state change closes one
// screen's movie and the next screen's open waits until the movie has
// finished closing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/activities/code_state_machine.h"
#include "engine/ui/ui_movie_interface.h"
#include "frontend_fixture.h"
#include "game/frontend/ui_screen_activity.h"
#include "src/core/memory/resource_arena.h"

namespace {

using frontend_test::FrontEndTest;

// Screens reach the fixture's events through this pointer, because their constructor receives only
// an owner and a parameter block. Record dereferences it unchecked, so it has to be set for as
// long as a screen can open or close.
std::vector<std::string>* gMachineEvents = nullptr;

class MachineScreen final : public UiScreenActivity {
 public:
  MachineScreen(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : UiScreenActivity(owner, block, words, "Screen", "Screen", "Screen") {}
  const char* TypeName() const override { return "MachineScreen"; }
  void OnMovieOpened() override { Record("opened"); }
  void OnMovieClosing() override { Record("closing"); }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<MachineScreen>(); }

 private:
  // Param(0) is the tag word SetUp stored with the activity, so an open in state "First" is
  // recorded as "F:opened".
  void Record(const char* what) { gMachineEvents->push_back(std::string(1, static_cast<char>(Param(0))) + ":" + what); }
};

// The machine's owner: the UI component of the object.
class MachineOwner final : public IActivityOwner {
 public:
  explicit MachineOwner(IUserInterface* ui) : ui_(ui) {}
  GameObject* GetGameObject() const override { return nullptr; }
  // Answers for the one interface id and gives null for any other, so a screen under this owner
  // can look up nothing but the UI.
  void* LookupInterface(InterfaceId id) const override {
    return id == InterfaceIdFor<IUserInterface>() ? ui_ : nullptr;
  }

 private:
  IUserInterface* ui_;
};

class UiScreenMachineTest : public FrontEndTest {
 protected:
  // The order follows the dependencies: MakeUi supplies the ui that the owner wraps, and the
  // machine is built on that owner. ASSERT_NO_FATAL_FAILURE is needed because a fatal failure
  // inside MakeUi would only return from MakeUi.
  void SetUp() override {
    FrontEndTest::SetUp();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_NO_FATAL_FAILURE(MakeUi());
    gMachineEvents = &events;
    type = std::make_unique<ActivityType<MachineScreen>>("MachineScreen", 2);
    ASSERT_TRUE(type->IsRegistered());
    owner = std::make_unique<MachineOwner>(ui.get());
    machine = std::make_unique<CodeStateMachine>(owner.get(), "FrontEnd");
    StateMachineBuilder builder;
    for (const char* state : {"First", "Second"}) {
      builder.AddState(state);
      // The state's first letter is the screen's single parameter word: 70 for 'F', 83 for 'S'.
      const uint32_t tag[] = {static_cast<uint32_t>(state[0])};
      builder.AddActivity(ClassKeyOf("MachineScreen"), tag, 1);
    }
    oStringA error;
    definition = builder.Build(&bytes, &error);
    ASSERT_NE(definition, nullptr) << error.Text();
    ASSERT_TRUE(machine->SetDefinition(definition, bytes));
  }
  void TearDown() override {
    // The machine goes first, while its activity type, definition and event pointer are still
    // there for any screen it has left. TearDown also runs after a failed SetUp, hence the null
    // check on the definition.
    machine.reset();
    type.reset();
    if (definition != nullptr) StateMachineBuilder::FreeDefinition(definition);
    ResourceArena::Stop();
    gMachineEvents = nullptr;
    FrontEndTest::TearDown();
  }
  // A frame: the machine, the UI, then the screens' class list.
  void Step() {
    machine->Update(1 / 60.0f);
    Frame();
    // The list is read after the update, so a state change in this step already runs the new
    // state's screen. The cast holds because both states contain only MachineScreen.
    for (Activity* activity : machine->CurrentActivities())
      static_cast<MachineScreen*>(activity)->FrameUpdate(1 / 60.0f);
  }
  // Swapping empties events, so each check sees only what was recorded since the previous Take.
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(events);
    return taken;
  }
  UIMovieInterface* Movie() { return ui->Manager()->Find("Screen"); }

  std::vector<std::string> events;
  std::unique_ptr<ActivityType<MachineScreen>> type;
  std::unique_ptr<MachineOwner> owner;
  std::unique_ptr<CodeStateMachine> machine;
  StateMachineDefinition* definition = nullptr;
  uint32_t bytes = 0;
};

TEST_F(UiScreenMachineTest, TheNextScreenOpensOnceTheMovieHasFinishedClosing) {
  ASSERT_TRUE(machine->Start("First"));
  // The bound of 10 frames turns a movie that never opens into a failed check instead of an
  // endless loop.
  for (int i = 0; i < 10 && events.empty(); ++i) Step();  // ready once the movie is
  EXPECT_EQ(Take(), (std::vector<std::string>{"F:opened"}));
  ASSERT_NE(Movie(), nullptr);
  EXPECT_TRUE(Movie()->IsOpen());
  Movie()->SetShown(true);  // the movie said "UIOpened"

  // The state change closes the first screen's movie; the movie still
  // plays its close, so the second screen waits.
  ASSERT_TRUE(machine->RequestState("Second"));
  // Five frames without "S:opened" show that the open waits for the movie, not merely for the next
  // frame.
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"F:closing"}));
  EXPECT_STREQ(machine->GetCurrentStateName(), "Second");
  ASSERT_EQ(machine->CurrentActivities().size(), 1u);
  auto* second = static_cast<MachineScreen*>(machine->CurrentActivities()[0]);
  // The machine is already in "Second" here: the state change itself does not wait for the movie,
  // only the new screen's open does.
  EXPECT_TRUE(second->OpenDeferred());
  EXPECT_FALSE(Movie()->IsOpen());

  Movie()->SetShown(false);  // "UIClosed"
  Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"S:opened"}));
  EXPECT_TRUE(Movie()->IsOpen());
  // No step follows before the check, so Stop has to close the current screen's movie within the
  // call.
  machine->Stop();
  EXPECT_EQ(Take(), (std::vector<std::string>{"S:closing"}));
  for (int i = 0; i < 3; ++i) Frame();
}

}  // namespace
