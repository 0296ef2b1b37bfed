// Malfunctions on the stand-in gunship's real repeater (its hardpoint,
// weapon control and firing activity, shots counted where their impacts
// are made): a jam stops its shots until a new trigger pull, its time or
// its leaving the active state clears it, and reduced damage scales the
// hardpoint's damage until the fault stops.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/activities/activity_owner.h"
#include "galaxy/systems/ship_control.h"
#include "game/cockpit/malfunction_activities.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/weapon_audio_state.h"
#include "game/weapons/hardpoint_component.h"
#include "tools/combatsim/combat_world.h"
#include "tools/combatsim/impact_recorder.h"

namespace hardpoint_malfunctions_test {

// The gunship's repeater deployed, its trigger held, its first shot fired.
class Gunship {
 public:
  bool Start(std::string* error) {
    if (!world.Start(STANDIN_COMBAT_OVERLAY, STANDIN_ITEMS_DATA, error)) return false;
    world.ProvideImpactFactory(&impacts);
    ship_ = world.SpawnShip("StandInGunship", error);
    if (!ship_.IsSet()) return false;
    control = ship_.GetInterfacePlain<IShipControl>();
    rack_ = ship_.GetInterfacePlain<IModuleProvider>();
    if (control == nullptr || rack_ == nullptr) return (*error = "no control block or rack"), false;
    control->owned = false;
    control->hardpointsDeployed = true;
    if (!world.RunUntil([this] { return FindRepeater(); })) {
      return (*error = "the repeater never deployed: " + CombatWorld::ReadinessOf(ship_)), false;
    }
    owner_ = std::make_unique<ComponentActivityOwner>(hardpoint);
    hardpoint->SetTrigger(true);
    if (!world.RunUntil([this] { return Shots() > 0; })) return (*error = "the repeater never fired"), false;
    return true;
  }
  ~Gunship() { world.ProvideImpactFactory(nullptr); }

  int64_t Shots() const { return impacts.ShotsOf(repeater_); }
  IActivityOwner* Owner() const { return owner_.get(); }
  bool Jammed() const { return hardpoint->TestStatusFlags(IWeaponState::kJammed); }

  CombatWorld world;
  StandInImpactRecorder impacts;
  IShipControl* control = nullptr;
  HardpointComponent* hardpoint = nullptr;

 private:
  bool FindRepeater() {
    if (!rack_->IsSettled()) return false;
    for (uint32_t i = rack_->FirstSlot(); i < rack_->EndSlot(); ++i) {
      if (std::strcmp(rack_->SlotName(i).Text(), "Hardpoint1") != 0) continue;
      repeater_ = rack_->ModuleInSlot(i);
      if (!repeater_.IsLive()) return false;
      hardpoint = dynamic_cast<HardpointComponent*>(repeater_.GetInterfacePlain<IHardpoint>());
      return hardpoint != nullptr && hardpoint->GetDeployState() == kDeployActive;
    }
    return false;
  }

  GameObjectHandle ship_;
  GameObjectHandle repeater_;
  IModuleProvider* rack_ = nullptr;
  std::unique_ptr<ComponentActivityOwner> owner_;
};

// The jam's record: +8 clear chance, +12 duration, +16 timed, +20 only
// while active.
struct JamRecord {
  uint32_t words[6] = {};
  JamRecord(float chance, float duration, uint32_t timed, uint32_t onlyWhileActive) {
    std::memcpy(&words[2], &chance, 4);
    std::memcpy(&words[3], &duration, 4);
    words[4] = timed;
    words[5] = onlyWhileActive;
  }
};

// What the pilot does one second into the jam (frame 60).
enum class Pilot { kHolds, kPullsAgain, kFolds };

TEST(HardpointMalfunctions, AJamOnTheRepeaterStopsItsShotsUntilItClears) {
  constexpr int kActFrame = 60;
  constexpr int kFrames = 180;
  struct Case {
    const char* name;
    JamRecord record;
    Pilot pilot;
    // The frames the jam may end in (-1: it holds through the run); a jam
    // that ends as the weapon leaves its active state ends in that frame
    // or the next.
    int firstEnd, lastEnd;
    bool endsOnLeavingActive = false;
  };
  const Case cases[] = {
      // A trigger held since before the jam is no pull; released for a
      // frame and pulled again, it clears on the pull's frame.
      {"a new pull, chance 1", JamRecord(1.0f, 0.0f, 0, 0), Pilot::kPullsAgain, kActFrame + 1, kActFrame + 1},
      {"held, chance 1", JamRecord(1.0f, 0.0f, 0, 0), Pilot::kHolds, -1, -1},
      {"a new pull, chance 0", JamRecord(0.0f, 0.0f, 0, 0), Pilot::kPullsAgain, -1, -1},
      // One second of 1/60 s frames (counting the frame before the loop), the
      // trigger held throughout.
      {"timed, 1 s", JamRecord(0.0f, 1.0f, 1, 0), Pilot::kHolds, kActFrame - 2, kActFrame - 1},
      {"untimed, 1 s", JamRecord(0.0f, 1.0f, 2, 0), Pilot::kHolds, -1, -1},
      {"folded, only while active", JamRecord(0.0f, 0.0f, 0, 1), Pilot::kFolds, kActFrame, kFrames, true},
      {"folded, at any state", JamRecord(0.0f, 0.0f, 0, 0), Pilot::kFolds, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gunship ship;
    std::string error;
    ASSERT_TRUE(ship.Start(&error)) << error;
    HardpointJammedActivity jam(ship.Owner(), c.record.words, 6);
    jam.StartAll();
    ASSERT_TRUE(ship.Jammed());
    // A shot already under way may still leave in the jam's own frame.
    ship.world.Frame();
    const int64_t atJam = ship.Shots();
    int ended = -1, leftActive = -1, firedJammed = -1;
    for (int frame = 0; frame < kFrames && ended < 0; ++frame) {
      if (frame == kActFrame && c.pilot == Pilot::kPullsAgain) ship.hardpoint->SetTrigger(false);
      if (frame == kActFrame + 1 && c.pilot == Pilot::kPullsAgain) ship.hardpoint->SetTrigger(true);
      if (frame == kActFrame && c.pilot == Pilot::kFolds) ship.control->hardpointsDeployed = false;
      ship.world.Frame();
      if (leftActive < 0 && ship.hardpoint->GetState() != HardpointJammedActivity::kActiveState) leftActive = frame;
      // The frame that clears the jam may fire again.
      if (!jam.IsJammed()) {
        ended = frame;
      } else if (firedJammed < 0 && ship.Shots() != atJam) {
        firedJammed = frame;
      }
    }
    EXPECT_EQ(firedJammed, -1) << "the jammed repeater fired";
    if (c.pilot == Pilot::kFolds) {
      ASSERT_GE(leftActive, kActFrame) << "the repeater never folded";
    }
    if (c.firstEnd < 0) {
      EXPECT_EQ(ended, -1);
      EXPECT_TRUE(jam.IsBlocking());
      EXPECT_TRUE(ship.Jammed());
    } else {
      EXPECT_GE(ended, c.endsOnLeavingActive ? leftActive : c.firstEnd);
      EXPECT_LE(ended, c.endsOnLeavingActive ? leftActive + 1 : c.lastEnd);
      EXPECT_FALSE(jam.IsBlocking());
      EXPECT_FALSE(ship.Jammed());
      // Cleared with the trigger held on a deployed weapon, it fires again.
      if (c.pilot != Pilot::kFolds) {
        EXPECT_TRUE(ship.world.RunUntil([&] { return ship.Shots() > atJam; }));
      }
    }
    jam.StopAll();
  }
}

TEST(HardpointMalfunctions, AJamStoppedByARepairLetsTheRepeaterFireAgain) {
  Gunship ship;
  std::string error;
  ASSERT_TRUE(ship.Start(&error)) << error;
  // No pull, time or state ends this jam: only its owner stopping it.
  HardpointJammedActivity jam(ship.Owner(), JamRecord(0.0f, 0.0f, 0, 0).words, 6);
  jam.StartAll();
  ship.world.Frame();
  const int64_t atJam = ship.Shots();
  for (int frame = 0; frame < 30; ++frame) ship.world.Frame();
  ASSERT_EQ(ship.Shots(), atJam) << "the jammed repeater fired";
  jam.StopAll();
  EXPECT_FALSE(ship.Jammed());
  // The trigger is still held: the repaired repeater fires again.
  EXPECT_TRUE(ship.world.RunUntil([&] { return ship.Shots() > atJam; }));
}

TEST(HardpointMalfunctions, ReducedDamageScalesTheRepeatersDamageUntilItsStop) {
  Gunship ship;
  std::string error;
  ASSERT_TRUE(ship.Start(&error)) << error;
  ASSERT_EQ(ship.hardpoint->GetScale(), 1.0f);
  uint32_t record[2] = {};
  const float factor = 0.4f;
  std::memcpy(&record[1], &factor, 4);
  WeaponReducedDamageActivity fault(ship.Owner(), record, 2);
  fault.StartAll();
  // The scale the repeater's hits are multiplied by.
  EXPECT_EQ(ship.hardpoint->GetScale(), 0.4f);
  ship.world.Frame();
  EXPECT_EQ(ship.hardpoint->GetScale(), 0.4f);
  fault.StopAll();
  EXPECT_EQ(ship.hardpoint->GetScale(), 1.0f);
}

}  // namespace hardpoint_malfunctions_test
