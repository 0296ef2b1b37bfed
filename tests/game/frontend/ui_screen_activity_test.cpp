#include "game/frontend/ui_screen_activity.h"

#include <gtest/gtest.h>

#include "engine/ui/ui_movie_interface.h"
#include "frontend_fixture.h"

namespace {

using frontend_test::FrontEndTest;

// The state machine's control interface with a run state the test sets.
class Machine final : public ICodeStateMachine {
 public:
  int32_t GetRunState() const override { return runState; }
  bool GoToStateByName(const char*) override { return false; }
  bool GoToState(const StateRecord*) override { return false; }
  const StateRecord* GetCurrentState() const override { return nullptr; }
  void Hold() override {}
  const char* GetCurrentStateName() const override { return ""; }
  int32_t runState = kRunning;
};

class Owner final : public IActivityOwner {
 public:
  Owner(IUserInterface* ui, ICodeStateMachine* machine) : ui_(ui), machine_(machine) {}
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IUserInterface>()) return ui_;
    if (id == InterfaceIdFor<ICodeStateMachine>()) return machine_;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;

 private:
  IUserInterface* ui_;
  ICodeStateMachine* machine_;
};

class TestScreen final : public UiScreenActivity {
 public:
  explicit TestScreen(IActivityOwner* owner) : UiScreenActivity(owner, nullptr, 0, "Screen", "Screen", "Screen") {}
  void OnMovieOpened() override { ++opened; }
  void OnMovieClosing() override { ++closing; }
  bool Update(float) override {
    ++updates;
    return leave;
  }
  int opened = 0, closing = 0, updates = 0;
  bool leave = false;
};

class UiScreenActivityTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(MakeUi());
  }
  void TearDown() override {
    screen.reset();
    other.reset();
    FrontEndTest::TearDown();
  }
  // A screen that is ready: its movie loaded.
  void MakeScreens() {
    owner = std::make_unique<Owner>(ui.get(), &machine);
    screen = std::make_unique<TestScreen>(owner.get());
    other = std::make_unique<TestScreen>(owner.get());
    ReadinessReporter reporter(true);
    EXPECT_FALSE(screen->IsReadyToStart(reporter));
    EXPECT_EQ(reporter.Text(), oStringA("Delayed by UI movie 'Screen' (Loading)"));
    for (int i = 0; i < 5 && !screen->IsReadyToStart(reporter); ++i) Frame();
    ASSERT_TRUE(screen->IsReadyToStart(reporter));
  }
  UIMovieInterface* Movie() { return screen->Binding().Interface(); }

  Machine machine;
  std::unique_ptr<Owner> owner;
  std::unique_ptr<TestScreen> screen, other;
};

TEST_F(UiScreenActivityTest, StartOpensUnlessTheMachineIsLeavingAState) {
  ASSERT_NO_FATAL_FAILURE(MakeScreens());
  EXPECT_EQ(screen->UserInterface(), ui.get());
  EXPECT_EQ(screen->StateMachine(), &machine);
  machine.runState = ICodeStateMachine::kMidTransition;
  screen->Start();
  EXPECT_FALSE(screen->MovieOpen());
  EXPECT_FALSE(Movie()->IsOpen());
  machine.runState = ICodeStateMachine::kRunning;
  screen->Activate();
  EXPECT_TRUE(screen->MovieOpen());
  EXPECT_TRUE(Movie()->IsOpen());
  screen->OnStarted();  // the machine's own activation: already open
  EXPECT_EQ(screen->opened, 1);
}

// The state table: Constructed -> Started -> Deferred / Open -> Stopped.
TEST_F(UiScreenActivityTest, AnOpenWhileTheMovieStillClosesWaitsForItsEndAndDeactivateCancelsIt) {
  ASSERT_NO_FATAL_FAILURE(MakeScreens());
  // The previous user of the movie closes it; the movie still shows.
  other->StartAll();
  ASSERT_TRUE(other->MovieOpen());
  Movie()->SetShown(true);
  other->StopAll();
  EXPECT_EQ(other->closing, 1);
  EXPECT_TRUE(screen->Binding().IsClosing());

  screen->Start();
  EXPECT_TRUE(screen->OpenDeferred());
  EXPECT_FALSE(screen->MovieOpen());
  EXPECT_FALSE(screen->FrameUpdate(1 / 60.0f));  // still closing
  EXPECT_FALSE(screen->MovieOpen());
  EXPECT_EQ(screen->updates, 0);

  // Deactivate before the end cancels the open and closes nothing.
  screen->Deactivate();
  EXPECT_FALSE(screen->OpenDeferred());
  Movie()->SetShown(false);
  EXPECT_FALSE(screen->FrameUpdate(1 / 60.0f));
  EXPECT_FALSE(screen->MovieOpen());
  EXPECT_EQ(screen->closing, 0);

  // Deferred again; the first frame after "UIClosed" opens and updates.
  Movie()->SetShown(true);
  screen->Activate();
  EXPECT_TRUE(screen->OpenDeferred());
  Movie()->SetShown(false);
  EXPECT_FALSE(screen->FrameUpdate(1 / 60.0f));
  EXPECT_TRUE(screen->MovieOpen());
  EXPECT_TRUE(Movie()->IsOpen());
  EXPECT_EQ(screen->opened, 1);
  EXPECT_EQ(screen->updates, 1);
}

// The wait text follows the movie: loading, ready, then closing while a
// closed movie still shows.
TEST_F(UiScreenActivityTest, TheDelayTextNamesTheMovieAndItsState) {
  ASSERT_NO_FATAL_FAILURE(MakeScreens());
  EXPECT_EQ(screen->DescribeUiMovieDelay(), oStringA("Delayed by UI movie 'Screen' (Ready)"));
  other->StartAll();
  Movie()->SetShown(true);
  other->StopAll();
  EXPECT_EQ(screen->DescribeUiMovieDelay(), oStringA("Delayed by UI movie 'Screen' (Closing)"));
  Movie()->SetShown(false);
  EXPECT_EQ(screen->DescribeUiMovieDelay(), oStringA("Delayed by UI movie 'Screen' (Ready)"));
}

// A movie another screen holds open is only counted as open: no second
// open of the movie, no OnMovieOpened; closing it there leaves the first
// screen's movie open.
TEST_F(UiScreenActivityTest, ActivatingOverAMovieAnotherScreenHoldsOpenOnlySetsTheOpenFlag) {
  ASSERT_NO_FATAL_FAILURE(MakeScreens());
  other->StartAll();
  ASSERT_EQ(other->opened, 1);
  screen->StartAll();
  EXPECT_TRUE(screen->MovieOpen());
  EXPECT_EQ(screen->opened, 0);
  screen->StopAll();
  EXPECT_EQ(screen->closing, 1);
  EXPECT_FALSE(screen->MovieOpen());
  EXPECT_TRUE(Movie()->IsOpen());
  other->StopAll();
  EXPECT_FALSE(Movie()->IsOpen());
}

TEST_F(UiScreenActivityTest, StopClosesOnceAndAnUpdateThatAnswersTrueLeavesTheMovieOpen) {
  ASSERT_NO_FATAL_FAILURE(MakeScreens());
  screen->StartAll();
  ASSERT_TRUE(screen->MovieOpen());
  screen->leave = true;
  EXPECT_TRUE(screen->FrameUpdate(1 / 60.0f));  // leaves the list
  EXPECT_TRUE(screen->MovieOpen());
  EXPECT_TRUE(Movie()->IsOpen());

  screen->Stop();
  EXPECT_EQ(screen->closing, 1);
  EXPECT_FALSE(screen->MovieOpen());
  EXPECT_FALSE(Movie()->IsOpen());
  screen->Stop();
  screen->Deactivate();
  EXPECT_EQ(screen->closing, 1);
  EXPECT_FALSE(screen->FrameUpdate(1 / 60.0f));
  EXPECT_EQ(screen->updates, 1);
}

TEST_F(UiScreenActivityTest, AScreenWithoutTheUiWaitsAndTheUiGoingFirstMakesBindingsLetGo) {
  Owner bare(nullptr, nullptr);
  TestScreen lonely(&bare);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(lonely.IsReadyToStart(reporter));
  lonely.StartAll();  // no movie: opens nothing at the movie
  lonely.StopAll();
  EXPECT_EQ(lonely.Binding().Interface(), nullptr);

  ASSERT_NO_FATAL_FAILURE(MakeScreens());
  screen->StartAll();
  EXPECT_FALSE(ui->ShutdownStep());
  ui->ReleaseHolders();
  EXPECT_EQ(screen->Binding().Interface(), nullptr);
  int frames = 0;
  while (!ui->ShutdownStep() && frames++ < 10) Frame();
  EXPECT_TRUE(ui->ShutdownStep());
  screen->StopAll();  // closes nothing: the binding let go
  EXPECT_EQ(screen->closing, 1);
}

}  // namespace
