// The station interaction framework over recording movies: a screen
// interaction's references to its movie (shared by two screens of one
// movie), its wait for the movie, its start (the input state at once, the
// update list, the holding-focus flag), a stop that closes once, an update
// that leaves its list while the screen keeps its messages, the leave
// transition by name and by state entry, the class keys and a pool that
// grows past one block; the screenless base's update list.
#include "game/stationservices/station_interaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/stationservices/station_services_module.h"
#include "src/core/app/factory_registry.h"
#include "tests/game/stationservices/station_test_fixture.h"

namespace station_interaction_test {
namespace {

using station_test::StationWorld;

class TestStoreInteraction final : public StationScreen<TestStoreInteraction, StationMenuProxy> {
 public:
  static constexpr const char* kClassName = "TestStoreInteraction";
  static constexpr const char* kMovie = "StationMenu";

  TestStoreInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : StationScreen(owner, block, words), handler_(this) {}

  void OpenScreen() override {
    ++opened;
    Listen(&handler_);
  }
  bool Update(float) override {
    ++updates;
    return leaveList;
  }
  void CloseScreen() override {
    ++closed;
    StopListening(&handler_);
  }

  int opened = 0, closed = 0, updates = 0;
  bool leaveList = false;
  bool byEntry = false;

 private:
  class Handler final : public StationServicesHandler {
   public:
    explicit Handler(TestStoreInteraction* owner) : owner_(owner) {}
    void OnBackPressed() override {
      if (owner_->byEntry) {
        owner_->LeaveByEntry();
      } else {
        owner_->LeaveByName();
      }
    }

   private:
    TestStoreInteraction* owner_;
  };
  Handler handler_;
};

class TestRatingsInteraction final : public ScreenlessStationInteraction {
 public:
  static constexpr const char* kClassName = "TestRatingsInteraction";
  using ScreenlessStationInteraction::ScreenlessStationInteraction;
  bool Update(float) override { return ++updates >= 3; }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<TestRatingsInteraction>(); }
  int updates = 0;
};

class StationInteractionTest : public StationWorld {
 protected:
  void SetUp() override {
    StationWorld::SetUp();
    Offer({UIMethodLists::kStationServicesMenu, UIMethodLists::kGameFlowInputEnable});
    definitions.Add("StationMenu");
    type_ = std::make_unique<ActivityType<TestStoreInteraction>>(TestStoreInteraction::kClassName,
                                                                 StationInteraction::kPoolElements);
  }
  void TearDown() override {
    for (Activity* a : made_) {
      a->StopAll();
      a->Destroy();
    }
    made_.clear();
    type_.reset();
    StationWorld::TearDown();
  }
  TestStoreInteraction* Make(std::vector<uint32_t> words = {}) {
    const uint32_t* block = data->Block(type_->ClassKey(), words);
    auto* made =
        static_cast<TestStoreInteraction*>(type_->Create(&owner, block, static_cast<uint32_t>(words.size()) + 1));
    if (made != nullptr) made_.push_back(made);
    return made;
  }
  void Drop(TestStoreInteraction* a) {
    a->StopAll();
    a->Destroy();
    made_.erase(std::find(made_.begin(), made_.end(), a));
  }
  static std::vector<std::string> Only(const std::vector<std::string>& calls, const std::string& method) {
    std::vector<std::string> out;
    for (const std::string& c : calls) {
      if (c.rfind("StationMenu." + method + "(", 0) == 0) out.push_back(c);
    }
    return out;
  }
  UIValueRef Args(UIValueRef a) {
    UIRef<UIValueArray> list = UIValueArray::Create();
    list->Append(std::move(a));
    return list;
  }

  std::unique_ptr<ActivityType<TestStoreInteraction>> type_;
  std::vector<Activity*> made_;
};

// The class key is the DJB2 hash of the lower-cased class name.
TEST(StationInteractionKeys, ClassKeysAreTheLowerCaseNameHash) {
  EXPECT_EQ(ClassKeyOf("AmmoStoreInteraction"), 0xC9D726BCu);
  EXPECT_EQ(ClassKeyOf("ServicesInteraction"), 0x68C49869u);
}

// Two screens of one movie share it: the movie stays while either holds
// it, and goes with the last.
TEST_F(StationInteractionTest, ScreensOfOneMovieShareItsReference) {
  TestStoreInteraction* first = Make();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(host->References("StationMenu"), 1);
  TestStoreInteraction* second = Make();
  EXPECT_EQ(host->References("StationMenu"), 2);
  ASSERT_TRUE(WaitReady(first));
  Drop(first);
  EXPECT_EQ(host->References("StationMenu"), 1);
  EXPECT_TRUE(WaitReady(second));
  Drop(second);
  EXPECT_EQ(host->References("StationMenu"), 0);
}

// A screen waits while its movie is unknown or loading, naming the screen.
TEST_F(StationInteractionTest, AScreenWaitsForItsMovie) {
  owner.Add<IStation>(nullptr);
  TestStoreInteraction* lost = Make();
  ReadinessReporter reporter(true);
  EXPECT_FALSE(lost->IsReadyToStart(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("StationMenu"), std::string::npos);
}

// Start opens the screen, joins the listeners (told the input state at
// once, so a screen opened with input off hears "false" at once) and the
// update list; Stop closes once whichever stop slot runs first.
TEST_F(StationInteractionTest, StartOpensOnceAndStopClosesOnce) {
  TestStoreInteraction* screen = Make();
  ASSERT_TRUE(WaitReady(screen));
  Take();
  screen->StartAll();
  EXPECT_EQ(screen->opened, 1);
  EXPECT_TRUE(screen->IsOpen());
  ASSERT_EQ(host->ListenerCount(), 1u);
  EXPECT_NE(screen->ScreenProxy(), nullptr);
  Step();
  EXPECT_EQ(Only(Take(), "SetInputEnabled"), (std::vector<std::string>{"StationMenu.SetInputEnabled(false)"}));
  Step();
  EXPECT_EQ(screen->updates, 2);

  host->SetInputEnabled(true);
  Step();
  EXPECT_EQ(Only(Take(), "SetInputEnabled"), (std::vector<std::string>{"StationMenu.SetInputEnabled(true)"}));

  screen->OnStopping();
  screen->Stop();
  EXPECT_EQ(screen->closed, 1);
  EXPECT_EQ(host->ListenerCount(), 0u);
  const int updates = screen->updates;
  Step();
  EXPECT_EQ(screen->updates, updates);
}

// "HoldingFocus" from the movie is what the host reads back.
TEST_F(StationInteractionTest, TheMovieSetsTheHoldingFocusFlag) {
  TestStoreInteraction* screen = Make();
  ASSERT_TRUE(WaitReady(screen));
  screen->StartAll();
  host->SetInputEnabled(true);
  EXPECT_FALSE(host->AnyListenerHoldingFocus());
  Event(screen->Movie(), "HoldingFocus", Args(UIValue::MakeBool(true)));
  EXPECT_TRUE(screen->IsHoldingFocus());
  EXPECT_TRUE(host->AnyListenerHoldingFocus());
  host->SetInputEnabled(false);
  EXPECT_FALSE(host->AnyListenerHoldingFocus());
}

// An update that answers true ends the frame calls only: the screen stays
// open and still takes its messages; a stop afterwards is still clean.
TEST_F(StationInteractionTest, LeavingTheUpdateListKeepsTheScreenOpen) {
  TestStoreInteraction* screen = Make({data->Text(0, "StationMenuMain")});
  ASSERT_TRUE(WaitReady(screen));
  screen->leaveList = true;
  screen->StartAll();
  Step();
  Step();
  Step();
  EXPECT_EQ(screen->updates, 1);
  EXPECT_FALSE(screen->InUpdateList());
  EXPECT_TRUE(screen->IsOpen());
  Event(screen->Movie(), "BackPressed", nullptr);
  EXPECT_EQ(machine.named, (std::vector<std::string>{"StationMenuMain"}));
  screen->StopAll();
  EXPECT_EQ(screen->closed, 1);
}

// The leave transition: by name or by state entry from the record's second
// word; an empty word does nothing; a stopped screen takes no messages.
TEST_F(StationInteractionTest, BackLeavesByTheRecordsTransition) {
  struct Case {
    const char* name;
    bool byEntry;
    bool empty;
  };
  for (const Case& c : {Case{"by name", false, false}, Case{"by entry", true, false}, Case{"empty", false, true},
                        Case{"empty entry", true, true}}) {
    SCOPED_TRACE(c.name);
    machine.named.clear();
    machine.went.clear();
    const uint32_t word = c.empty ? 0u : c.byEntry ? data->StateOffset(2) : data->Text(0, "Leave");
    TestStoreInteraction* screen = Make({word});
    screen->byEntry = c.byEntry;
    ASSERT_TRUE(WaitReady(screen));
    screen->StartAll();
    Event(screen->Movie(), "BackPressed", nullptr);
    if (c.empty) {
      EXPECT_TRUE(machine.named.empty());
      EXPECT_TRUE(machine.went.empty());
    } else if (c.byEntry) {
      EXPECT_EQ(machine.went, (std::vector<const StateRecord*>{data->State(2)}));
    } else {
      EXPECT_EQ(machine.named, (std::vector<std::string>{"Leave"}));
    }
    UIMovieInterface* movie = screen->Movie();
    screen->StopAll();
    machine.named.clear();
    machine.went.clear();
    Event(movie, "BackPressed", nullptr);
    EXPECT_TRUE(machine.named.empty() && machine.went.empty());
    Drop(screen);
  }
}

// More than one block's worth of one class: the pool adds a block.
TEST_F(StationInteractionTest, APoolGrowsPastItsFirstBlock) {
  std::vector<TestStoreInteraction*> many;
  for (uint32_t i = 0; i < StationInteraction::kPoolElements + 5; ++i) {
    TestStoreInteraction* made = Make();
    ASSERT_NE(made, nullptr) << i;
    many.push_back(made);
  }
  EXPECT_EQ(host->References("StationMenu"), static_cast<int32_t>(many.size()));
  for (TestStoreInteraction* a : many) Drop(a);
  EXPECT_EQ(host->References("StationMenu"), 0);
}

// The screenless base runs while started, until its update answers true.
TEST_F(StationInteractionTest, AScreenlessInteractionRunsBetweenStartAndStop) {
  ActivityType<TestRatingsInteraction> type(TestRatingsInteraction::kClassName, 20);
  auto* ratings = static_cast<TestRatingsInteraction*>(type.Create(&owner, nullptr, 0));
  ASSERT_NE(ratings, nullptr);
  Step();
  EXPECT_EQ(ratings->updates, 0);
  ratings->StartAll();
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(ratings->updates, 3);
  ratings->StopAll();
  ratings->Start();
  Step();
  EXPECT_EQ(ratings->updates, 4);
  ratings->StopAll();
  Step();
  EXPECT_EQ(ratings->updates, 4);
  ratings->Destroy();
}

// A listener that records what it is told and may leave the host or hold
// the focus.
class Listener final : public MenuInputListener {
 public:
  void SetInputEnabled(bool enabled) override {
    told.push_back(enabled);
    if (leaveWhenTold != nullptr) leaveWhenTold->RemoveInputListener(this);
  }
  bool IsHoldingFocus() const override { return focus; }
  std::vector<bool> told;
  bool focus = false;
  StationMenuHost* leaveWhenTold = nullptr;
};

// Names need the fixture's symbol table.
class StationMenuHostTest : public StationWorld {};

// The host on its own (no user interface, so no movie is ever ready): the
// movies counted by name, the input switch told to each listener at once
// and on each change, a listener leaving while it is told, the focus only
// while input is on.
TEST_F(StationMenuHostTest, MoviesAreCountedByNameAndListenersFollowTheSwitch) {
  StationMenuHost alone(nullptr);
  const oSymbol menu(oStringA("StationMenu")), shop(oStringA("ShipShop"));
  alone.AddMovieReference(menu);
  alone.AddMovieReference(menu);
  alone.AddMovieReference(shop);
  EXPECT_EQ(alone.References("StationMenu"), 2);
  EXPECT_NE(alone.GetMovie(menu), nullptr);
  EXPECT_FALSE(alone.IsMovieReady(menu));
  alone.ReleaseMovieReference(menu);
  EXPECT_NE(alone.GetMovie(menu), nullptr);
  alone.ReleaseMovieReference(menu);
  alone.ReleaseMovieReference(menu);  // no longer held: nothing
  EXPECT_EQ(alone.GetMovie(menu), nullptr);
  EXPECT_EQ(alone.References("StationMenu"), 0);
  EXPECT_EQ(alone.References("ShipShop"), 1);

  Listener first, second, leaving;
  alone.AddInputListener(&first);
  alone.SetInputEnabled(true);
  alone.SetInputEnabled(true);  // unchanged: nobody is told
  alone.AddInputListener(&second);
  leaving.leaveWhenTold = &alone;
  alone.AddInputListener(&leaving);  // told at once, and leaves
  alone.AddInputListener(nullptr);
  EXPECT_EQ(alone.ListenerCount(), 2u);
  second.focus = true;
  EXPECT_TRUE(alone.AnyListenerHoldingFocus());
  alone.SetInputEnabled(false);
  EXPECT_FALSE(alone.AnyListenerHoldingFocus());
  EXPECT_EQ(first.told, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(second.told, (std::vector<bool>{true, false}));
  EXPECT_EQ(leaving.told, std::vector<bool>{true});
  // A listener that leaves while the switch is told.
  first.leaveWhenTold = &alone;
  alone.SetInputEnabled(true);
  EXPECT_EQ(alone.ListenerCount(), 1u);
  EXPECT_EQ(second.told, (std::vector<bool>{true, false, true}));
  alone.RemoveInputListener(&second);
  EXPECT_EQ(alone.ListenerCount(), 0u);
}

}  // namespace
}  // namespace station_interaction_test

namespace station_services_module_test {
namespace {

// The module's interactions are found by class key while it is started,
// once however often it starts, and are gone after the last shut-down.
TEST(StationServicesModuleTest, TheInteractionsAreRegisteredWhileTheModuleRuns) {
  ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  const uint32_t market = ClassKeyOf("MarketInteraction");
  EXPECT_EQ(FindActivityFactory(market), nullptr);
  StationServicesModule::StartUp();
  StationServicesModule::StartUp();
  for (const char* name : {"MarketInteraction", "FuelStoreInteraction"}) {
    ASSERT_NE(FindActivityFactory(ClassKeyOf(name)), nullptr) << name;
    EXPECT_STREQ(FindActivityFactory(ClassKeyOf(name))->ClassName(), name);
  }
  StationServicesModule::ShutDown();
  EXPECT_NE(FindActivityFactory(market), nullptr);
  StationServicesModule::ShutDown();
  EXPECT_FALSE(StationServicesModule::IsStarted());
  EXPECT_EQ(FindActivityFactory(market), nullptr);
  oSymbolTable::ReleaseGlobal();
}

}  // namespace
}  // namespace station_services_module_test
