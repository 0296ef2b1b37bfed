// Autosave on the local player's ship: a save each interval while flying
// freely, the retry delay while the moment is wrong, the held count while
// landed, one telemetry event for a failed save, shutdown held by a
// running save, and ships the local player does not fly.
#include "game/ship/cockpit/autosave_component.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/ship_docking.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace autosave_test {

// The ship's control block, docking and drive.
class SaveShip final : public ComponentBase, public IShipControl, public IShipDocking, public IFrameShiftDrive {
 public:
  static constexpr const char* kClassName = "AutosaveTestShip";
  // Copied into local_ when a ship is constructed, so set it before MakeShip; a later change does
  // not reach a ship that already exists.
  static bool local;
  SaveShip(GameObject* owner, const void* data) : ComponentBase(owner, data), local_(local) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
    RegisterInterface<IFrameShiftDrive>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return local_; }
  bool IsLanded() const override { return landed; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  int32_t GetDockingState() const override { return dockingState; }
  void SetSetupFlag(uint32_t) override {}
  bool IsBusy() const override { return busy; }

  // Tests change these between frames, and the getters above return the current value on each
  // call.
  bool landed = false;
  int32_t dockingState = 0;
  bool busy = false;

 private:
  bool local_;
};
bool SaveShip::local = true;

// The local player's character: its commander and the save of it.
class Commander final : public ComponentBase, public IPlayerCharacter, public ICommanderSave {
 public:
  static constexpr const char* kClassName = "AutosaveTestCommander";
  Commander(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
    RegisterInterface<ICommanderSave>(registry, this, clearing);
  }
  bool HasCommanderId() const override { return true; }
  uint64_t GetCommanderId() const override { return 42; }
  void StartLoading() override {}
  int32_t GetLoadResult() override { return 0; }
  bool IsSaving() const override { return running; }
  bool IsSuspended() const override { return suspended; }
  // Nothing here ends the save: it runs until the test clears running, so a test chooses how many
  // frames it lasts.
  void StartSave() override {
    ++saves;
    running = true;
  }
  // The return value says whether the save has finished. succeeded is written even while it runs,
  // so it means something only when true is returned.
  bool GetSaveResult(bool* succeeded) override {
    *succeeded = succeed;
    return !running;
  }

  int saves = 0;
  bool running = false;
  bool suspended = false;
  bool succeed = true;
};

struct Players final : IPlayerService {
  GameObjectHandle GetLocalCharacter() const override { return character; }
  GameObjectHandle GetLocalShip() const override { return GameObjectHandle(); }
  GameObjectHandle character;
};

struct Telemetry final : oWeb::ITelemetry {
  // Code and data are joined into one string, so a single comparison checks both.
  void PostEventCode(uint32_t code, const oStringA& data) override {
    events.push_back(std::to_string(code) + " " + data.Text());
  }
  void PostEvent(const oStringA&, const oStringA&) override {}
  std::vector<std::string> events;
};

class Autosave : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    ShipCockpitModule::StartUp();
    global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&players_));
    global_.Register(InterfaceIdFor<oWeb::ITelemetry>(), static_cast<oWeb::ITelemetry*>(&telemetry_));
    ObjectPrototype& pilot = NewPrototype("Pilot");
    EXPECT_TRUE(pilot.AddComponent(oStringA(Commander::kClassName)));
    players_.character = MakeLive(pilot);
    commander_ = ComponentOf<Commander>(players_.character);
    // The flag is static and one test clears it, so it is set again for each test, whatever order
    // they run in.
    SaveShip::local = true;
  }
  // The world goes down first, while both services are still registered. Their entries are then
  // overwritten with null, because players_ and telemetry_ die with the fixture and the registry
  // must not keep pointers to them.
  void TearDown() override {
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
    global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(nullptr));
    global_.Register(InterfaceIdFor<oWeb::ITelemetry>(), static_cast<oWeb::ITelemetry*>(nullptr));
  }
  // Points ship_ and autosave_ at the newest ship; after a second call the earlier ship is no
  // longer reachable through them.
  GameObjectHandle MakeShip() {
    ObjectPrototype& prototype = NewPrototype("Ship");
    EXPECT_TRUE(prototype.AddComponent(oStringA(SaveShip::kClassName)));
    EXPECT_TRUE(prototype.AddComponentByKey(AutosaveComponent::kClassKey, settings_, sizeof settings_));
    GameObjectHandle ship = MakeLive(prototype);
    ship_ = ComponentOf<SaveShip>(ship);
    autosave_ = ComponentOf<AutosaveComponent>(ship);
    return ship;
  }
  // Seconds of 1 s frames.
  void Seconds(int n) {
    // Runs only the frame update hub, not the object system's passes, so creating or killing an
    // object does not advance here.
    const float dt = 1.0f;
    for (int i = 0; i < n; ++i) gFrameUpdateHub.Run(&dt);
  }

  // The third value is the 300 s interval between saves and the fourth the 10 s retry delay; the
  // frame counts in the tests depend on both.
  const float settings_[4] = {0.0f, 0.0f, 300.0f, 10.0f};
  Players players_;
  Telemetry telemetry_;
  Commander* commander_ = nullptr;
  SaveShip* ship_ = nullptr;
  AutosaveComponent* autosave_ = nullptr;
  ComponentType<SaveShip> shipType_{SaveShip::kClassName, 4};
  ComponentType<Commander> commanderType_{Commander::kClassName, 4};
};

TEST_F(Autosave, AShipFlyingFreelySavesEachIntervalAfterThePreviousSaveFinished) {
  MakeShip();
  ASSERT_TRUE(autosave_->IsCounting());
  // The interval has to run out before a save starts: 300 frames of 1 s use it up, and frame 301
  // starts the save.
  Seconds(300);
  EXPECT_EQ(commander_->saves, 0);
  Seconds(1);
  EXPECT_EQ(commander_->saves, 1);
  EXPECT_TRUE(autosave_->IsSaving());
  Seconds(20);  // the save runs for a while
  EXPECT_EQ(commander_->saves, 1);
  // The next frame notices the end and sets the full interval again. The 20 s spent saving do not
  // count towards it, so the second save also needs 300 frames and one more.
  commander_->running = false;
  Seconds(1);
  EXPECT_FALSE(autosave_->IsSaving());
  Seconds(300);
  EXPECT_EQ(commander_->saves, 1);
  Seconds(1);
  EXPECT_EQ(commander_->saves, 2);
  EXPECT_TRUE(telemetry_.events.empty());
}

TEST_F(Autosave, AWrongMomentDefersTheSaveByTheRetryDelay) {
  struct Case {
    const char* what;
    int32_t dockingState;
    bool busy, suspended;
  };
  // Each row sets just one obstacle, so each is shown to hold back the save by itself.
  const Case cases[] = {
      {"drive charging", 0, true, false}, {"docking requested", 2, false, false}, {"saves held", 0, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The commander is shared by all rounds, while each round makes a new ship with a fresh
    // interval.
    commander_->saves = 0;
    MakeShip();
    ship_->dockingState = c.dockingState;
    ship_->busy = c.busy;
    commander_->suspended = c.suspended;
    // Frame 301 is where the save would start; the obstacle turns it into a 10 s wait instead of a
    // new 300 s interval.
    Seconds(301);
    EXPECT_EQ(commander_->saves, 0);
    EXPECT_EQ(autosave_->Timer(), 10.0f);
    ship_->dockingState = 0;
    ship_->busy = false;
    commander_->suspended = false;
    // The retry delay has the same edge as the interval: ten frames use it up and the eleventh
    // saves.
    Seconds(10);
    EXPECT_EQ(commander_->saves, 0);
    Seconds(1);
    EXPECT_EQ(commander_->saves, 1);
    // The save must end before the ship is killed, because a running save holds up the component's
    // shutdown.
    commander_->running = false;
    Seconds(1);
    // Only this ship saves from here on.
    objects_.back().KillObject(0);
    // A ship still alive in the next round would go on counting and add its saves to the same
    // commander.
    PassUntil([&] { return !objects_.back().IsSet() || !objects_.back().IsLive(); });
  }
}

TEST_F(Autosave, ALandedShipHoldsTheCountAtTheInterval) {
  MakeShip();
  Seconds(200);
  // At this point 100 s remain. Landing puts the timer back to 300 rather than freezing it at 100,
  // so a full interval follows take-off.
  ship_->landed = true;
  Seconds(1000);
  EXPECT_EQ(autosave_->Timer(), 300.0f);
  EXPECT_EQ(commander_->saves, 0);
  ship_->landed = false;
  Seconds(300);
  EXPECT_EQ(commander_->saves, 0);
  Seconds(1);
  EXPECT_EQ(commander_->saves, 1);
}

TEST_F(Autosave, AFailedSaveIsReportedOnceAndRetried) {
  MakeShip();
  commander_->succeed = false;
  Seconds(301);
  ASSERT_EQ(commander_->saves, 1);
  commander_->running = false;
  // The result is read on the first frame after the save ends. A failure posts the event and sets
  // the 10 s retry delay, not the 300 s interval.
  Seconds(1);
  EXPECT_EQ(telemetry_.events, std::vector<std::string>{"1820425441 type=autofailure"});
  EXPECT_EQ(autosave_->Timer(), 10.0f);
  commander_->succeed = true;
  Seconds(10);
  EXPECT_EQ(commander_->saves, 1);
  Seconds(1);
  EXPECT_EQ(commander_->saves, 2);
  // The second save is still running, so this shows that the first failure was not reported again
  // while waiting or on the retry.
  EXPECT_EQ(telemetry_.events.size(), 1u);
}

TEST_F(Autosave, ShutdownWaitsForARunningSave) {
  MakeShip();
  Seconds(301);
  ASSERT_TRUE(autosave_->IsSaving());
  ReadinessReporter reporter(true);
  // Phase 4 refuses while the save runs and gives the reporter the reason. Once a frame has seen
  // the save end, it passes and the component stops counting.
  EXPECT_FALSE(autosave_->ReadinessPhase4(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for autosave to complete.");
  commander_->running = false;
  Seconds(1);
  ReadinessReporter done(true);
  EXPECT_TRUE(autosave_->ReadinessPhase4(done));
  EXPECT_FALSE(autosave_->IsCounting());
}

// A world torn down while a save runs destroys the component before its
// shutdown phase could pass; the frame update must not reach it after.
TEST_F(Autosave, AShipDestroyedDuringASaveLeavesTheFrameUpdate) {
  oNetObjectContext context;
  LocalIdBlockSource blocks;
  context.GetIdProvider().SetBlockSource(&blocks);
  // A separate object system, so that it can be destroyed in mid-test while the commander lives on
  // in the fixture's world. Sharing global_ lets this ship find the same commander.
  auto objects = std::make_unique<GameObjectSystem>(context);
  objects->SetGlobalFinder(&global_);
  auto factory = std::make_unique<ObjectFactory>(*objects);
  ObjectPrototype& prototype = NewPrototype("Ship");
  EXPECT_TRUE(prototype.AddComponent(oStringA(SaveShip::kClassName)));
  EXPECT_TRUE(prototype.AddComponentByKey(AutosaveComponent::kClassKey, settings_, sizeof settings_));
  GameObjectHandle ship = factory->CreateFromPrototype(prototype, true, GameObjectHandle());
  GameObject::FromHandle(ship)->GoLive();
  for (int i = 0; i < 20 && !ship.IsLive(); ++i) objects->RunPass(0.016f);
  ASSERT_TRUE(ship.IsLive());
  Seconds(301);
  ASSERT_TRUE(ComponentOf<AutosaveComponent>(ship)->IsSaving());
  ship.KillObject(0);
  for (int i = 0; i < 5; ++i) objects->RunPass(0.016f);  // the running save holds the shutdown
  // The handle is dropped before its object system goes, and the factory before the system it was
  // built on.
  ship = GameObjectHandle();
  factory.reset();
  objects.reset();
  const int saves = commander_->saves;
  // A component still on the frame update would see the save end, count 300 s again and save on
  // about the 302nd frame, well within these 400.
  commander_->running = false;
  Seconds(400);
  EXPECT_EQ(commander_->saves, saves);
}

TEST_F(Autosave, ShipsTheLocalPlayerDoesNotFlyNeverCount) {
  // Must come before MakeShip, as the ship copies the flag when constructed.
  SaveShip::local = false;
  MakeShip();
  EXPECT_FALSE(autosave_->IsCounting());
  // Well past frame 301, where a ship flown by the local player would have saved.
  Seconds(400);
  EXPECT_EQ(commander_->saves, 0);
}

}  // namespace autosave_test
