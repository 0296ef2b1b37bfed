// The scan tracker on a ship: a kind's state while running, finished and
// after the hold time, the target told at its first start and its last
// stop, interest that hides a kind, and commands that change nothing.
#include "game/ship/cockpit/scan_tracker_component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/incoming_scans.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace scan_tracker_test {

// A scanned object: the events it hears, as "event kind".
class Target final : public ComponentBase, public IIncomingScans {
 public:
  static constexpr const char* kClassName = "ScanTrackerTestTarget";
  Target(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IIncomingScans>(registry, this, clearing);
  }
  bool IsBeingScanned() const override { return false; }
  void ReportScanEvent(const GameObjectHandle& scanner, uint8_t event, uint8_t kind) override {
    // Both numbers are written as text, so "0 2" is event 0 for kind 2. In the tests event 0 comes
    // from a start, 1 from a stop and 2 from a finish.
    events.push_back(std::to_string(event) + " " + std::to_string(kind));
    scanners.push_back(scanner);
  }
  bool HasCompletedScan(const GameObjectHandle&, uint8_t) const override { return false; }
  std::vector<std::string> events;
  std::vector<GameObjectHandle> scanners;
};

class ScanTracker : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    ShipCockpitModule::StartUp();
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC_);
    ObjectPrototype& ship = NewPrototype("Ship");
    EXPECT_TRUE(ship.AddComponentByKey(ScanTrackerComponent::kClassKey, settings_, sizeof settings_));
    ship_ = MakeLive(ship);
    // Commands go through the interface as other objects would send them; only the record count
    // needs the component itself.
    tracker_ = ship_.GetInterface<IScanTracker>();
    ASSERT_NE(tracker_, nullptr);
    ObjectPrototype& target = NewPrototype("Target");
    EXPECT_TRUE(target.AddComponent(oStringA(Target::kClassName)));
    target_ = MakeLive(target);
    heard_ = ComponentOf<Target>(target_);
    // Without interest a kind is answered with kNotReported, so the tests begin with interest in
    // all of them and take it away where that is the point.
    for (int32_t kind = 0; kind < IScanTracker::kKinds; ++kind) tracker_->AddInterest(kind);
  }
  void TearDown() override {
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
  }
  // Four frames of 0.25 s are exactly the 1 s hold. The step is a binary fraction, so the sum has
  // no rounding error to blur the limit.
  void Frames(int n, float dt = 0.25f) {
    for (int i = 0; i < n; ++i) hubC_.Run(&dt);
  }
  size_t Records() const { return ComponentOf<ScanTrackerComponent>(ship_)->RecordCount(); }

  SubscriberHub hubC_;
  const float settings_[3] = {0.0f, 0.0f, 1.0f};  // a finished scan shows for 1 s
  GameObjectHandle ship_;
  GameObjectHandle target_;
  IScanTracker* tracker_ = nullptr;
  Target* heard_ = nullptr;
  ComponentType<Target> targetType_{Target::kClassName, 4};
};

TEST_F(ScanTracker, AFinishedScanShowsForTheHoldTimeAndThenTheRecordGoes) {
  float value = -1.0f;
  // There is interest but no record yet, which is inactive and not unreported.
  EXPECT_EQ(tracker_->Query(2, target_, &value), IScanTracker::kInactive);
  tracker_->Change(IScanTracker::kStart, target_, 2);
  tracker_->SetValue(target_, 2, 0.4f);
  EXPECT_EQ(tracker_->Query(2, target_, &value), IScanTracker::kRunning);
  EXPECT_EQ(value, 0.4f);
  // 2 s, twice the hold time: a running scan does not expire, because the hold counts only after
  // the finish.
  Frames(8);
  EXPECT_EQ(tracker_->Query(2, target_, nullptr), IScanTracker::kRunning);
  tracker_->Change(IScanTracker::kFinish, target_, 2);
  Frames(4);  // 1 s: still within the hold
  EXPECT_EQ(tracker_->Query(2, target_, &value), IScanTracker::kFinished);
  // Finishing puts the value at 1, whatever was last set; here it was 0.4.
  EXPECT_EQ(value, 1.0f);
  // At 1.25 s the hold is exceeded. At exactly 1 s the scan was still shown, so the limit itself
  // belongs to the hold.
  Frames(1);
  EXPECT_EQ(Records(), 0u);
  EXPECT_EQ(tracker_->Query(2, target_, nullptr), IScanTracker::kInactive);
  tracker_->RemoveInterest(2);
  EXPECT_EQ(tracker_->Query(2, target_, nullptr), IScanTracker::kNotReported);
  // The start and the finish are all the target hears. Dropping the record after the hold and
  // removing the interest send nothing.
  EXPECT_EQ(heard_->events, (std::vector<std::string>{"0 2", "2 2"}));
  EXPECT_TRUE(heard_->scanners[0] == ship_);
}

TEST_F(ScanTracker, TheTargetHearsTheFirstStartAndTheLastStopOnly) {
  tracker_->Change(IScanTracker::kStart, target_, 0);
  // The target is already being scanned for kind 0, so this start is not reported. Stopping kind 0
  // is not reported either, since kind 3 still runs.
  tracker_->Change(IScanTracker::kStart, target_, 3);
  tracker_->Change(IScanTracker::kStop, target_, 0);
  EXPECT_EQ(heard_->events, std::vector<std::string>{"0 0"});
  // The stopped kind reads as inactive at once, although the record stays for kind 3.
  EXPECT_EQ(tracker_->Query(0, target_, nullptr), IScanTracker::kInactive);
  tracker_->Change(IScanTracker::kStop, target_, 3);
  // Stopped, not finished: the target must not keep it as a completed scan.
  EXPECT_EQ(heard_->events, (std::vector<std::string>{"0 0", "1 3"}));
  // A stopped kind is not finished: the record goes at the next update.
  Frames(1);
  EXPECT_EQ(Records(), 0u);
}

TEST_F(ScanTracker, TwoFinishedKindsReturnToInactiveTogether) {
  tracker_->Change(IScanTracker::kStart, target_, 1);
  tracker_->Change(IScanTracker::kStart, target_, 3);
  tracker_->Change(IScanTracker::kFinish, target_, 1);
  tracker_->Change(IScanTracker::kFinish, target_, 3);
  Frames(4);
  EXPECT_EQ(tracker_->Query(1, target_, nullptr), IScanTracker::kFinished);
  EXPECT_EQ(tracker_->Query(3, target_, nullptr), IScanTracker::kFinished);
  // Both kinds of one target share a single record, so the record can go only when neither is left
  // to show.
  EXPECT_EQ(Records(), 1u);
  // The fifth frame ends both holds together, since both finishes came before the same first
  // frame.
  Frames(1);
  EXPECT_EQ(Records(), 0u);
}

// Stop and finish come with no record to act on, 7 is not a known command, and the kinds 4 and -1
// lie just outside the valid range of 0 to 3. None of them may create a record or reach the
// target.
TEST_F(ScanTracker, CommandsWithoutARecordOrOutOfRangeChangeNothing) {
  const struct {
    int32_t command;
    int32_t kind;
  } cases[] = {{IScanTracker::kStop, 1},
               {IScanTracker::kFinish, 1},
               {7, 1},
               {IScanTracker::kStart, 4},
               {IScanTracker::kStart, -1}};
  for (const auto& c : cases) tracker_->Change(c.command, target_, c.kind);
  // Setting a value must not create a record either; only a start does.
  tracker_->SetValue(target_, 1, 0.5f);
  EXPECT_EQ(Records(), 0u);
  EXPECT_TRUE(heard_->events.empty());
  // A kind out of range is answered as not reported, unlike a valid kind without a record, which
  // is inactive.
  EXPECT_EQ(tracker_->Query(4, target_, nullptr), IScanTracker::kNotReported);
}

}  // namespace scan_tracker_test
