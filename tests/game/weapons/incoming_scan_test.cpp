/*
 * Feeds scan events to an IncomingScanComponent on a live ship and checks whom it lists as
 * scanning, as finished and as already announced. Events go in through the component's interface,
 * and its announcements come out through a message hub on the same ship, which records them. Time
 * comes from a fake server clock that moves only when a test changes it, so expiry can be checked
 * to the second. Scanners are real objects brought to the live state, because the lists drop those
 * that are gone.
 */
#include "game/weapons/incoming_scan_component.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "engine/webservices/web_api_interfaces.h"
#include "game/interfaces/unit_controller.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/ai_pilots/behaviour_fakes.h"

namespace incoming_scan_test {

// The ship's message hub, recording what the pilot is told.
class Hub final : public ComponentBase, public IShipMessages {
 public:
  Hub(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipMessages>(registry, this, clearing);
  }
  void Broadcast(int32_t channel, const oStringA& message) override {
    // Channel and text are joined into one string, so a broadcast of "$IncomingScan;" on channel 2
    // is kept as "2 $IncomingScan;" and a single comparison covers both.
    posted.push_back(std::to_string(channel) + " " + message.Text());
  }
  std::vector<std::string> posted;
};

// Offers no interface at all, which makes its object a scanner without a unit controller.
class Part final : public ComponentBase {
 public:
  Part(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
};

// A scanning ship's unit and the pilot it names (none until set).
class Unit final : public ComponentBase, public IUnitController {
 public:
  Unit(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IUnitController>(registry, this, clearing);
  }
  void SetState(const char*) override {}
  bool IsInState(const char*) const override { return false; }
  void AddMotivation(Duty*) override {}
  void RemoveMotivation(Duty*) override {}
  IAIPilot* GetPilot() const override { return pilot; }
  void SetPilot(IAIPilot* p) override { pilot = p; }
  void ClearPilot() override { pilot = nullptr; }
  oStringA PreviousMotivationName() const override { return oStringA(); }
  Duty* GetActiveMotivation() const override { return nullptr; }
  // Not owned: the tests point it at pilots of their own.
  IAIPilot* pilot = nullptr;
};

class Clock final : public oWeb::IServerTime {
 public:
  bool IsSynchronised() const override { return true; }
  uint64_t GetServerTime() override { return now; }
  void RequestResync() override {}
  // Starts well above zero, so the ages that the tests reach never run below the clock's range.
  uint64_t now = 1000;
};

class IncomingScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    global_.Register(InterfaceIdFor<oWeb::IServerTime>(), static_cast<oWeb::IServerTime*>(&clock_));
    context_ = std::make_unique<oNetObjectContext>();
    // The id provider gets its block source before any object is created.
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    ship_ = Live({"Hub", IncomingScanComponent::kClassName});
    // The ship has a single component for each of these interfaces, which is what makes the
    // unchecked downcasts valid. Both pointers are borrowed from the ship and hold only while it
    // exists.
    hub_ = static_cast<Hub*>(ship_.GetInterfacePlain<IShipMessages>());
    scans_ = static_cast<IncomingScanComponent*>(ship_.GetInterfacePlain<IIncomingScans>());
    ASSERT_NE(scans_, nullptr);
  }
  // After four passes with everything still up, the parts go in the reverse of the order in which
  // SetUp built them, and the arena stops last.
  void TearDown() override {
    objects_.clear();
    for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
    ResourceArena::Stop();
  }
  GameObjectHandle Live(std::vector<const char*> components) {
    // Prototypes are held by pointer, so each keeps its address while the vector grows, as it does
    // when one test makes 70 objects.
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Object"));
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    for (const char* component : components) EXPECT_TRUE(prototypes_.back()->AddComponent(component, "", 1));
    GameObjectHandle object = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
    GameObject::FromHandle(object)->GoLive();
    // Going live takes passes of the object system; the limit of 20 keeps an object that never
    // gets there from hanging the test.
    for (int i = 0; i < 20 && !object.IsLive(); ++i) system_->RunPass(0.016f);
    objects_.push_back(object);
    return object;
  }
  size_t Messages() const { return hub_->posted.size(); }

  Clock clock_;
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> objects_;
  GameObjectHandle ship_;
  Hub* hub_ = nullptr;
  IncomingScanComponent* scans_ = nullptr;
  ComponentType<Hub> hubType_{"Hub", 2};
  // 80 covers the 70 scanners that the bounds test holds at the same time.
  ComponentType<Part> partType_{"Part", 80};
  ComponentType<Unit> unitType_{"Unit", 8};
  ComponentType<IncomingScanComponent> scanType_{IncomingScanComponent::kClassName, 2};
};

TEST_F(IncomingScanTest, StartsStopsAndCompletionsKeepTheListsAndAnnounceOnce) {
  const GameObjectHandle scanner = Live({"Part"});
  scans_->ReportScanEvent(scanner, IIncomingScans::kStarted, 1);
  // A repeated start from the same scanner neither adds a second entry nor posts a second message.
  scans_->ReportScanEvent(scanner, IIncomingScans::kStarted, 1);
  EXPECT_EQ(scans_->ActiveCount(), 1u);
  EXPECT_EQ(hub_->posted, std::vector<std::string>({"2 $IncomingScan;"}));
  EXPECT_TRUE(scans_->IsBeingScanned());
  scans_->ReportScanEvent(scanner, IIncomingScans::kStopped, 1);
  EXPECT_FALSE(scans_->IsBeingScanned());
  // Again within 20 s: no second message.
  clock_.now += 20;
  // The clock now reads 1020 and the announcement dates from 1000. An age of exactly 20 is still
  // kept, so the next start stays silent.
  scans_->Update();
  scans_->ReportScanEvent(scanner, IIncomingScans::kStarted, 1);
  EXPECT_EQ(Messages(), 1u);
  // The scan began as kind 1 and finishes as kind 2. The result is filed under 2 only, and the
  // scanner still leaves the active list although the kinds differ.
  scans_->ReportScanEvent(scanner, IIncomingScans::kCompleted, 2);
  EXPECT_TRUE(scans_->HasCompletedScan(scanner, 2));
  EXPECT_FALSE(scans_->HasCompletedScan(scanner, 1));
  EXPECT_FALSE(scans_->IsBeingScanned());
  // Announced exactly 20 s ago it stays; a second later it expires.
  scans_->Update();
  EXPECT_EQ(scans_->AnnouncedCount(), 1u);
  clock_.now += 1;
  // At 1021 the age is 21 and the entry goes. The silent start at 1020 did not renew the time, or
  // the entry would still be here. The next start is therefore announced again.
  scans_->Update();
  EXPECT_EQ(scans_->AnnouncedCount(), 0u);
  scans_->ReportScanEvent(scanner, IIncomingScans::kStarted, 0);
  EXPECT_EQ(Messages(), 2u);

  // A completion without a start still counts.
  const GameObjectHandle other = Live({"Part"});
  scans_->ReportScanEvent(other, IIncomingScans::kCompleted, 3);
  EXPECT_TRUE(scans_->HasCompletedScan(other, 3));
}

TEST_F(IncomingScanTest, EventsAndKindsOutOfRangeAreRefusedAndListsStayBounded) {
  const GameObjectHandle scanner = Live({"Part"});
  // Event 3 is refused, and so are kinds 4 and 200, without touching a list or posting a message.
  // Kind 3 was accepted in the test above, so 4 is the first one out of range.
  scans_->ReportScanEvent(scanner, 3, 0);
  scans_->TakeScanEvent(scanner, 0, 4);
  scans_->TakeScanEvent(scanner, 2, 200);
  EXPECT_FALSE(scans_->IsBeingScanned());
  EXPECT_FALSE(scans_->HasCompletedScan(scanner, 4));
  EXPECT_TRUE(hub_->posted.empty());

  std::vector<GameObjectHandle> many;
  // The count has to exceed kMaxHandles, or nothing would be pushed out. Each scanner completes
  // first and then starts again, so it enters the completed, active and announced lists in one
  // round.
  for (int i = 0; i < 70; ++i) {
    many.push_back(Live({"Part"}));
    scans_->TakeScanEvent(many.back(), IIncomingScans::kCompleted, 0);
    scans_->TakeScanEvent(many.back(), IIncomingScans::kStarted, 0);
  }
  EXPECT_EQ(scans_->ActiveCount(), IncomingScanComponent::kMaxHandles);
  EXPECT_FALSE(scans_->HasCompletedScan(many.front(), 0));  // the oldest dropped
  EXPECT_TRUE(scans_->HasCompletedScan(many.back(), 0));
  EXPECT_EQ(scans_->AnnouncedCount(), IncomingScanComponent::kMaxHandles);
}

TEST_F(IncomingScanTest, ScannersThatAreGoneLeaveTheLists) {
  const GameObjectHandle scanner = Live({"Part"});
  scans_->ReportScanEvent(scanner, IIncomingScans::kStarted, 0);
  scans_->ReportScanEvent(scanner, IIncomingScans::kCompleted, 1);
  // The completion took the scanner off the active list, so it starts again to be on both lists
  // when it is killed.
  scans_->ReportScanEvent(scanner, IIncomingScans::kStarted, 0);
  scanner.KillObject(0);
  // Killing takes effect over passes, so the loop waits for the state to fall to 1 or below, for
  // at most 8 passes, before Update is asked to drop the scanner.
  for (int i = 0; i < 8 && scanner.GetState() > 1; ++i) system_->RunPass(0.016f);
  scans_->Update();
  EXPECT_FALSE(scans_->IsBeingScanned());
  EXPECT_FALSE(scans_->HasCompletedScan(scanner, 1));
}

TEST_F(IncomingScanTest, ALawEnforcementScanIsOneByAShipNowScanningWhosePilotIsPoliceOrMilitary) {
  ai_test::RecordingPilot trader, police;
  police.lawEnforcement = true;
  const GameObjectHandle noUnit = Live({"Part"});
  const GameObjectHandle pilotless = Live({"Unit"});
  const GameObjectHandle traderShip = Live({"Unit"});
  const GameObjectHandle policeShip = Live({"Unit"});
  static_cast<Unit*>(traderShip.GetInterfacePlain<IUnitController>())->pilot = &trader;
  static_cast<Unit*>(policeShip.GetInterfacePlain<IUnitController>())->pilot = &police;
  // Each of the three fails at a different point: no unit interface, a unit without a pilot, and a
  // pilot who is not law enforcement.
  for (const GameObjectHandle& scanner : {noUnit, pilotless, traderShip}) {
    scans_->ReportScanEvent(scanner, IIncomingScans::kStarted, 0);
  }
  EXPECT_FALSE(scans_->IsScannedByLawEnforcement());
  scans_->ReportScanEvent(policeShip, IIncomingScans::kStarted, 1);
  EXPECT_TRUE(scans_->IsScannedByLawEnforcement());
  // Only scans running now count.
  scans_->ReportScanEvent(policeShip, IIncomingScans::kCompleted, 1);
  // The other three scanners are still active here, so the answer turns false because the police
  // ship left, not because the list is empty.
  EXPECT_FALSE(scans_->IsScannedByLawEnforcement());
}

}  // namespace incoming_scan_test
