/*
 * Drives three kinds of user interface activity through their life (create, start, stop, destroy)
 * and checks which requests they hold at each point. Background and cursor activities are first
 * built through the factories of the UI module, with an owner that hands out a counting user
 * interface, so each request shows up as a number. Spinner requests and readiness are then tested
 * over the real user interface, where frames must run before a movie is ready or a text call
 * appears. Parameter blocks hold a key and then values, with text given as an offset into the
 * resource arena, so the arena must run before a block with text is made.
 */
#include "game/frontend/request_activities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_value.h"
#include "frontend_fixture.h"
#include "game/frontend/ui_module.h"
#include "src/core/memory/resource_arena.h"

namespace {

// Counts what the activities ask of the user interface.
struct CountingUserInterface final : IUserInterface {
  ScaleformManager* Manager() override { return nullptr; }
  UIMovieInterface* AcquireInterface(const char*) override { return nullptr; }
  void ReleaseInterface(const char*) override {}
  void RequestMouseCursor() override { ++cursor; }
  // Releases are also counted on their own, because the net count cannot tell an untouched
  // interface from one that was released and requested again: both leave the same number.
  void ReleaseMouseCursor() override {
    --cursor;
    ++cursorReleases;
  }
  void RequestMenuBackground() override { ++background; }
  void ReleaseMenuBackground() override { --background; }
  // An empty path is recorded as a word of its own, so a call that asks for no image differs from
  // no call at all.
  void SetImage(const oStringA& path) override { images.push_back(path.IsEmpty() ? "<none>" : path.Text()); }
  int cursor = 0;
  int cursorReleases = 0;
  int background = 0;
  std::vector<std::string> images;
};

class RequestOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // A null ui makes this owner one without a user interface; any other interface id also gets
  // null.
  void* LookupInterface(InterfaceId id) const override { return id == InterfaceIdFor<IUserInterface>() ? ui : nullptr; }
  IUserInterface* ui = nullptr;
};

class RequestActivitiesTest : public ::testing::Test {
 protected:
  // The arena starts first because blocks with text allocate from it, and the module is registered
  // before a test looks up a factory by key. TearDown undoes the two in reverse.
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_TRUE(RegisterUiModule());
    owner.ui = &ui;
  }
  void TearDown() override {
    UnregisterUiModule();
    ResourceArena::Stop();
  }
  // A block whose first parameter names the text (0: none).
  std::vector<uint32_t> BlockWithText(const char* text) {
    uint32_t offset = 0;
    if (text != nullptr) {
      // The copy includes the terminating zero, and the block stores its arena offset rather than
      // a pointer. An empty string still gets a real offset, which keeps it distinct from the null
      // case with offset 0.
      auto* copy = static_cast<char*>(ResourceArena::Get()->Allocate(std::strlen(text) + 1));
      std::memcpy(copy, text, std::strlen(text) + 1);
      offset = ResourceArena::Get()->OffsetOf(copy);
    }
    return {0x62d3cc67u, offset};
  }
  Activity* Make(uint32_t key, const std::vector<uint32_t>& block, IActivityOwner* by = nullptr) {
    // A key with no registered factory yields null, which the tests assert against before they use
    // the activity.
    ActivityFactory* factory = FindActivityFactory(key);
    if (factory == nullptr) return nullptr;
    // Activities read their block while they live.
    const std::vector<uint32_t>& kept = blocks.emplace_back(block);
    return factory->Create(by != nullptr ? by : &owner, kept.data(), static_cast<uint32_t>(kept.size()));
  }

  CountingUserInterface ui;
  RequestOwner owner;
  // A list keeps its elements in place as it grows, so the block given to an earlier activity
  // stays valid when later ones are made.
  std::list<std::vector<uint32_t>> blocks;
};

bool Called(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

constexpr uint32_t kMenuBackground = 0x62d3cc67u;
constexpr uint32_t kMouseCursor = 0xa610d179u;

TEST_F(RequestActivitiesTest, TheMenuBackgroundIsRequestedFromCreationToDestruction) {
  EXPECT_TRUE(IsUiModuleClassBuilt("MenuBackgroundActivity"));
  Activity* first = Make(kMenuBackground, BlockWithText("img://Res:Nebula"));
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->TypeName(), "MenuBackgroundActivity");
  Activity* second = Make(kMenuBackground, BlockWithText(""));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ui.background, 2);  // requested before any start

  first->StartAll();
  second->StartAll();
  EXPECT_EQ(ui.images, (std::vector<std::string>{"img://Res:Nebula", "<none>"}));
  first->StopAll();
  EXPECT_EQ(ui.background, 2);  // a stop keeps the request
  first->Destroy();
  EXPECT_EQ(ui.background, 1);
  second->Destroy();
  EXPECT_EQ(ui.background, 0);

  // Without a user interface on the owner: nothing is asked.
  RequestOwner bare;
  // A null text gives offset 0. The counts checked below belong to the fixture's interface, so
  // they show that this activity did not reach it by another way.
  Activity* alone = Make(kMenuBackground, BlockWithText(nullptr), &bare);
  ASSERT_NE(alone, nullptr);
  alone->StartAll();
  alone->Destroy();
  EXPECT_EQ(ui.background, 0);
  EXPECT_EQ(ui.images.size(), 2u);
}

// The image name is outside data: a parameter that names no readable text
// asks for no image instead of faulting.
TEST_F(RequestActivitiesTest, AnImageNameThatIsNoReadableTextAsksForNone) {
  // Both offsets are non-zero, so they do not pass for the "no text" value and the activity has to
  // test whether the text can be read.
  const uint32_t middle = static_cast<uint32_t>(ResourceArena::Get()->CapacityBytes() / 2);
  const uint32_t offsets[] = {middle, 0xFFFFFFF0u};  // a page not committed, past the arena
  for (uint32_t offset : offsets) {
    SCOPED_TRACE(offset);
    ui.images.clear();
    Activity* activity = Make(kMenuBackground, {kMenuBackground, offset});
    ASSERT_NE(activity, nullptr);
    activity->StartAll();
    EXPECT_EQ(ui.images, (std::vector<std::string>{"<none>"}));
    activity->Destroy();
  }
}

TEST_F(RequestActivitiesTest, TheMouseCursorActivityHoldsOneRequestFromStartToStop) {
  EXPECT_TRUE(IsUiModuleClassBuilt("MouseCursorActivity"));
  const std::vector<uint32_t> block{kMouseCursor};
  Activity* never = Make(kMouseCursor, block);
  ASSERT_NE(never, nullptr);
  EXPECT_EQ(ui.cursor, 0);  // no request at creation
  never->Destroy();
  EXPECT_EQ(ui.cursorReleases, 0);  // never started: nothing released

  auto* cursor = static_cast<MouseCursorActivity*>(Make(kMouseCursor, block));
  ASSERT_NE(cursor, nullptr);
  cursor->StartAll();
  cursor->StartAll();  // a second start without a stop keeps one request
  EXPECT_EQ(ui.cursor, 1);
  EXPECT_EQ(cursor->RequestHolder(), &ui);
  cursor->StopAll();
  EXPECT_EQ(ui.cursor, 0);
  EXPECT_EQ(cursor->RequestHolder(), nullptr);
  cursor->StopAll();  // nothing held: nothing released
  // The second start released the held request and made a new one (count 1, 0, 1), and the first
  // stop released that one. That makes two releases; the stop with nothing held adds none.
  EXPECT_EQ(ui.cursorReleases, 2);

  cursor->StartAll();
  cursor->Destroy();  // destruction releases a held request
  EXPECT_EQ(ui.cursor, 0);
}

TEST(CursorRequestHolderTest, AHolderMovesItsOneRequestBetweenInterfaces) {
  // Both interfaces are declared outside the inner scope because the holder calls the one it still
  // holds when it is destroyed.
  CountingUserInterface a, b;
  {
    CursorRequestHolder holder;
    holder.Set(&a);
    EXPECT_EQ(a.cursor, 1);
    holder.Set(&b);
    EXPECT_EQ(a.cursor, 0);
    EXPECT_EQ(b.cursor, 1);
    holder.Set(&b);  // the same interface: released, then requested again
    EXPECT_EQ(b.cursor, 1);
    EXPECT_EQ(b.cursorReleases, 1);
    holder.Set(nullptr);
    EXPECT_EQ(b.cursor, 0);
    holder.Set(&a);
  }
  EXPECT_EQ(a.cursor, 0);  // the holder's end releases its request
}

// Spinner requests over a real user interface.
class LoadingSpinnerActivityTest : public frontend_test::FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
  }
  void TearDown() override {
    // The front end goes down while the arena is still running, since the blocks' text lies in the
    // arena.
    FrontEndTest::TearDown();
    ResourceArena::Stop();
  }
  // Block {key, text, priority}.
  const std::vector<uint32_t>& Block(const char* text, uint32_t priority) {
    auto* copy = static_cast<char*>(ResourceArena::Get()->Allocate(std::strlen(text) + 1));
    std::memcpy(copy, text, std::strlen(text) + 1);
    // The returned reference stays valid when more blocks are added, because the list does not
    // move its elements. The test below keeps two such references at once.
    return blocks.emplace_back(std::vector<uint32_t>{0xefc406efu, ResourceArena::Get()->OffsetOf(copy), priority});
  }
  std::list<std::vector<uint32_t>> blocks;
};

TEST_F(LoadingSpinnerActivityTest, TheHighestPriorityRunningSpinnerActivityShowsItsText) {
  ASSERT_NO_FATAL_FAILURE(MakeUi());
  RequestOwner owner;
  owner.ui = ui.get();
  const std::vector<uint32_t>& lowBlock = Block("Loading the galaxy", 1);
  const std::vector<uint32_t>& highBlock = Block("Contacting the server", 5);
  // These activities are built directly, without a factory, so the count of 3 covers the key, the
  // text offset and the priority. Being locals, they leave at the end of their scope.
  LoadingSpinnerActivity low(&owner, lowBlock.data(), 3);
  LoadingSpinnerActivity high(&owner, highBlock.data(), 3);
  EXPECT_STREQ(high.Request().text.Text(), "Contacting the server");
  EXPECT_EQ(high.Request().priority, 5);
  EXPECT_TRUE(high.Request().flag);

  // Ready once the spinner movie is.
  ReadinessReporter reporter(true);
  // The first ask answers no, yet the spinner exists afterwards. The loop then runs up to 10
  // frames and asks again before each, so a movie that never gets ready fails the assertion
  // instead of hanging the test.
  EXPECT_FALSE(low.IsReadyToStart(reporter));
  EXPECT_NE(ui->LoadingSpinner(), nullptr);
  for (int i = 0; i < 10 && !low.IsReadyToStart(reporter); ++i) Frame();
  ASSERT_TRUE(low.IsReadyToStart(reporter));

  low.StartAll();
  low.StartAll();  // a restart lists it once
  high.StartAll();
  ASSERT_EQ(ui->SpinnerRequests().size(), 2u);
  EXPECT_EQ(ui->ShownSpinnerRequest(), &high.Request());
  EXPECT_EQ(high.ListedWith(), ui.get());
  EXPECT_TRUE(Called(Frame(), "LoadingSpinner.ShowText(Contacting the server,true)"));

  // With priority 5 gone, the request of priority 1 is still listed and its text returns on the
  // next frame. The text is hidden once the list is empty.
  high.StopAll();
  EXPECT_EQ(high.ListedWith(), nullptr);
  EXPECT_TRUE(Called(Frame(), "LoadingSpinner.ShowText(Loading the galaxy,true)"));
  low.StopAll();
  EXPECT_TRUE(Called(Frame(), "LoadingSpinner.HideText()"));
  EXPECT_EQ(ui->ShownSpinnerRequest(), nullptr);

  // Destruction takes a listed request out of the list.
  {
    LoadingSpinnerActivity brief(&owner, lowBlock.data(), 3);
    brief.StartAll();
    EXPECT_EQ(ui->SpinnerRequests().size(), 1u);
  }
  EXPECT_TRUE(ui->SpinnerRequests().empty());

  // Without a user interface it waits for one.
  RequestOwner bare;
  LoadingSpinnerActivity lost(&bare, lowBlock.data(), 3);
  ReadinessReporter why(true);
  EXPECT_FALSE(lost.IsReadyToStart(why));
  EXPECT_STREQ(why.Text().Text(), "Waiting for interface IUserInterface that isn't bound");
}

// The background and the cursor activities wait for their movies: the
// cursor's readiness asks for the cursor movie first.
TEST_F(LoadingSpinnerActivityTest, TheBackgroundAndCursorActivitiesWaitForTheirMovies) {
  ASSERT_NO_FATAL_FAILURE(MakeUi());
  RequestOwner owner;
  owner.ui = ui.get();
  // A null block with a count of 0 stands for an activity without parameters; readiness has to
  // work without them.
  MouseCursorActivity cursor(&owner, nullptr, 0);
  MenuBackgroundActivity background(&owner, nullptr, 0);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(cursor.IsReadyToStart(reporter));
  EXPECT_FALSE(background.IsReadyToStart(reporter));
  // One reporter collects both refusals in the order asked, parted by a line of dashes.
  EXPECT_STREQ(reporter.Text().Text(),
               "Waiting for interface IUserInterface that isn't bound\n---\n"
               "Waiting for interface IUserInterface that isn't bound");  // no game object here
  // The && stops at the first no, so within this loop the background is asked only in rounds where
  // the cursor is already ready.
  for (int i = 0; i < 10 && !(cursor.IsReadyToStart(reporter) && background.IsReadyToStart(reporter)); ++i) Frame();
  EXPECT_TRUE(cursor.IsReadyToStart(reporter));
  EXPECT_TRUE(background.IsReadyToStart(reporter));
  EXPECT_FALSE(ui->IsCursorShown());  // asking for the movie requests no cursor

  RequestOwner bare;
  MouseCursorActivity lost(&bare, nullptr, 0);
  ReadinessReporter why(true);
  EXPECT_FALSE(lost.IsReadyToStart(why));
  EXPECT_STREQ(why.Text().Text(), "Waiting for interface IUserInterface that isn't bound");
}

}  // namespace
