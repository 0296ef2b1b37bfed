// The reaction to being scanned: the skill's delay, a break that restarts
// it, the law-enforcement and other responses, the docking area's wait and
// the deploy-hardpoints mode with the group it tells.
#include "game/ai_pilots/scan_behaviours.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/systems/ship_control.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/incoming_scans.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_docking.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/ai_pilots/behaviour_fakes.h"
#include "tests/game/ai_pilots/command_fixture.h"
#include "tests/game/ai_pilots/steering_fixture.h"
#include "tests/support/arena_data_block.h"

namespace scan_behaviours_test {
namespace {

class Scans final : public IIncomingScans {
 public:
  bool IsBeingScanned() const override { return scanned; }
  bool IsScannedByLawEnforcement() const override { return byPolice; }
  void ReportScanEvent(const GameObjectHandle&, uint8_t, uint8_t) override {}
  bool HasCompletedScan(const GameObjectHandle&, uint8_t) const override { return false; }
  bool scanned = false;
  bool byPolice = false;
};

class Docking final : public IShipDocking {
 public:
  bool IsLanded() const override { return false; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  bool IsInsideStationZone() const override { return inZone; }
  bool inZone = false;
};

class Group final : public IGroupController {
 public:
  const GroupMemberSet& GetMembers() const override { return set; }
  void SetHardpointsDeployed(bool deployed) override { calls.push_back(deployed); }
  GroupMemberSet set;
  std::vector<bool> calls;
};

class Radar final : public ISensorContacts {
 public:
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  IGroupController* GetSelectedTargetGroup() const override { return selectedGroup; }
  IGroupController* selectedGroup = nullptr;
};

class ScanReactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(4), ResourceArena::StartResult::kStarted);
    data_ = std::make_unique<ArenaDataBlock>();
    owner_.OfferId(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    owner_.Offer<IAIPilot>(&pilot_);
    owner_.Offer<IIncomingScans>(&scans_);
    owner_.Offer<ISensorContacts>(&radar_);
    owner_.Offer<IGroupController>(&ownGroup_);
    owner_.Offer<IShipControl>(&control_);
    owner_.Offer<IShipDocking>(&docking_);
    owner_.span = data_->Span();
  }
  void TearDown() override {
    data_.reset();
    ResourceArena::Stop();
  }
  void Frame(float dt) { hub_.Run(&dt); }
  static uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  }
  // Delay 1-3 s, hardpoints 2 s.
  const uint32_t* Record(bool deployMode) {
    std::vector<uint32_t> words = {0};
    for (const char* event : {"Police_Scan", "Other_Scan"}) {
      const std::vector<uint32_t> response = {0, 0, 0, 0, data_->Text(event)};
      words.insert(words.end(), response.begin(), response.end());
    }
    words.insert(words.end(), {Bits(1.0f), Bits(3.0f), Bits(2.0f), deployMode ? 1u : 0u});
    return data_->Words(words);
  }

  std::unique_ptr<ArenaDataBlock> data_;
  SubscriberHub hub_;
  ai_test::RecordingPilot pilot_;
  Scans scans_;
  Radar radar_;
  Group ownGroup_;
  steering_test::Control control_;
  Docking docking_;
  ai_test::FakeOwner owner_;
};

TEST_F(ScanReactionTest, AScanLongerThanTheDelayGetsTheResponseForItsScannerUnlessDocking) {
  struct Case {
    const char* name;
    bool byPolice, inZone;
    std::vector<std::string> calls;
    bool finished;
  };
  const Case cases[] = {
      {"another scanner", false, false, {"Respond Other_Scan"}, true},
      {"a police scanner", true, false, {"Respond Police_Scan"}, true},
      {"inside a docking area", false, true, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pilot_.calls.clear();
    pilot_.skill = 0.5f;
    scans_.byPolice = c.byPolice;
    docking_.inZone = c.inZone;
    AIScanReaction behaviour(&owner_, Record(false), 15);
    behaviour.Start();
    EXPECT_FLOAT_EQ(behaviour.ReactionDelay(), 2.0f);
    // A break in the scan starts the delay again.
    scans_.scanned = true;
    Frame(1.5f);
    scans_.scanned = false;
    Frame(0.1f);
    scans_.scanned = true;
    Frame(1.5f);
    Frame(0.5f);  // exactly the delay: not yet
    EXPECT_TRUE(pilot_.calls.empty());
    Frame(0.01f);
    EXPECT_EQ(pilot_.calls, c.calls);
    EXPECT_EQ(behaviour.Slot().slot.GetState(), c.finished ? SubscriberSlot::kNone : SubscriberSlot::kLive);
    behaviour.Stop();
    scans_.scanned = false;
  }
}

TEST_F(ScanReactionTest, DeployModeShowsTheHardpointsForTheirTimeAndTellsTheScannersGroupElseItsOwn) {
  Group scannerGroup;
  for (IGroupController* selected :
       {static_cast<IGroupController*>(&scannerGroup), static_cast<IGroupController*>(nullptr)}) {
    SCOPED_TRACE(selected != nullptr ? "the scanner's group" : "the own group");
    scannerGroup.calls.clear();
    ownGroup_.calls.clear();
    radar_.selectedGroup = selected;
    pilot_.skill = 0.0f;
    pilot_.calls.clear();
    AIScanReaction behaviour(&owner_, Record(true), 15);
    behaviour.Start();
    scans_.scanned = true;
    Frame(1.01f);
    EXPECT_TRUE(control_.hardpointsDeployed);
    EXPECT_TRUE(behaviour.HardpointsDeployed());
    Group& told = selected != nullptr ? scannerGroup : ownGroup_;
    EXPECT_EQ(told.calls, std::vector<bool>{true});
    // Still scanned: deployed once, for 2 s.
    Frame(1.0f);
    EXPECT_EQ(told.calls, std::vector<bool>{true});
    // The scan ends; the hardpoints stay out for the rest of their time.
    scans_.scanned = false;
    Frame(0.99f);
    EXPECT_TRUE(control_.hardpointsDeployed);
    Frame(0.02f);
    EXPECT_FALSE(control_.hardpointsDeployed);
    EXPECT_EQ(told.calls, (std::vector<bool>{true, false}));
    EXPECT_TRUE(pilot_.calls.empty());
    EXPECT_EQ(behaviour.Slot().slot.GetState(), SubscriberSlot::kLive);
    // A scan that outlasts the hardpoints' time keeps them out: they are
    // put out again in the frame they were taken in.
    scans_.scanned = true;
    Frame(1.01f);
    Frame(2.01f);
    EXPECT_TRUE(control_.hardpointsDeployed);
    EXPECT_EQ(told.calls, (std::vector<bool>{true, false, true, false, true}));
    behaviour.Stop();
    scans_.scanned = false;
    control_.hardpointsDeployed = false;
  }
}

}  // namespace
}  // namespace scan_behaviours_test
