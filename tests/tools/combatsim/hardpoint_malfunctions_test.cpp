// Malfunctions on the stand-in gunship's real repeater (its hardpoint,
// weapon control and firing activity, shots counted where their impacts
// are made): a jam stops its shots until a new trigger pull, its time or
// its leaving the active state clears it, and reduced damage scales the
// hardpoint's damage until the fault stops. A confused launcher on the
// stand-in crane's homing rack, locked on its target, counts what the rack
// has left and hears the rack's launches until it stops.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/ship_control.h"
#include "game/cockpit/malfunction_activities.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/launcher_faults.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/targeting.h"
#include "game/interfaces/weapon_audio_state.h"
#include "game/interfaces/weapon_control.h"
#include "game/weapons/hardpoint_component.h"
#include "game/weapons/munition_emitter.h"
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

// The crane with the plover selected 1,000 m ahead, its homing rack
// deployed and locked on it, the trigger not yet pulled.
class LockedRack final : public IWeaponListener {
 public:
  bool Start(std::string* error) {
    if (!world.Start(STANDIN_COMBAT_OVERLAY, STANDIN_ITEMS_DATA, error)) return false;
    const float targetAt[3] = {0.0f, 0.0f, 1000.0f};
    const GameObjectHandle target = world.SpawnShipAt("StandInPlover", targetAt, 0.0f, error);
    if (!target.IsSet()) return false;
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    ship_ = world.SpawnShipAt("StandInCrane", origin, 5000.0f, error);
    if (!ship_.IsSet()) return false;
    auto* targeting = ship_.GetInterfacePlain<ITargeting>();
    control = ship_.GetInterfacePlain<IShipControl>();
    rack_ = ship_.GetInterfacePlain<IModuleProvider>();
    if (targeting == nullptr || control == nullptr || rack_ == nullptr) {
      return (*error = "no targeting, control block or rack"), false;
    }
    targeting->SetTarget(target);
    control->owned = false;
    control->hardpointsDeployed = true;
    if (!world.RunUntil([this] { return FindRack(); })) {
      return (*error = "the rack never deployed: " + CombatWorld::ReadinessOf(ship_)), false;
    }
    owner_ = std::make_unique<ComponentActivityOwner>(hardpoint);
    if (!world.RunUntil([this] { return weapon->Aim().onTarget; })) return (*error = "the rack never locked"), false;
    weapon->AddListener(this);
    return true;
  }
  ~LockedRack() {
    if (weapon != nullptr) weapon->RemoveListener(this);
  }

  IActivityOwner* Owner() const { return owner_.get(); }
  // What the crane's hull holds (1 whole).
  float Hull() const {
    const auto* hull = ship_.GetInterfacePlain<IHullIntegrity>();
    return hull != nullptr ? hull->GetIntegrity() : -1.0f;
  }

  CombatWorld world;
  IShipControl* control = nullptr;
  HardpointComponent* hardpoint = nullptr;
  IWeaponControl* weapon = nullptr;
  IMagazine* magazine = nullptr;
  IAmmoStore* store = nullptr;
  ILauncherFaults* launcher = nullptr;
  // The missiles launched, as the weapon's listeners hear them.
  std::vector<GameObjectHandle> heard;

 private:
  void OnWeaponObject(const GameObjectHandle& object) override { heard.push_back(object); }
  bool FindRack() {
    if (!rack_->IsSettled()) return false;
    for (uint32_t i = rack_->FirstSlot(); i < rack_->EndSlot(); ++i) {
      if (std::strcmp(rack_->SlotName(i).Text(), "Hardpoint1") != 0) continue;
      const GameObjectHandle module = rack_->ModuleInSlot(i);
      if (!module.IsLive()) return false;
      hardpoint = dynamic_cast<HardpointComponent*>(module.GetInterfacePlain<IHardpoint>());
      weapon = module.GetInterfacePlain<IWeaponControl>();
      magazine = module.GetInterfacePlain<IMagazine>();
      store = module.GetInterfacePlain<IAmmoStore>();
      launcher = module.GetInterfacePlain<ILauncherFaults>();
      return hardpoint != nullptr && weapon != nullptr && magazine != nullptr && store != nullptr &&
             launcher != nullptr && hardpoint->GetDeployState() == kDeployActive;
    }
    return false;
  }

  GameObjectHandle ship_;
  IModuleProvider* rack_ = nullptr;
  std::unique_ptr<ComponentActivityOwner> owner_;
};

// The confused launcher's record: counts, update order, turn ranges 2 and
// 1 rad/s, release 0.5 to 1 s from the fault's start.
struct ConfusedRecord {
  uint32_t words[8] = {};
  ConfusedRecord(int32_t fewest, int32_t most) {
    const float figures[4] = {2.0f, 1.0f, 0.5f, 1.0f};
    words[1] = static_cast<uint32_t>(fewest);
    words[2] = static_cast<uint32_t>(most);
    std::memcpy(&words[4], figures, sizeof figures);
  }
};

// The rack's own clip, store, emitter and weapon: the count drawn from what
// it has left, told to its emitter, and its weapon telling the fault of
// each live launch until the stop. (Munitions do not go live in this world,
// which has no physics; what the fault does to live missiles is the
// munition tests'.)
TEST(HardpointMalfunctions, AConfusedRackCountsItsMissilesLeftAndHearsItsWeaponUntilTheStop) {
  struct Case {
    const char* what;
    int32_t fewest, most;
    bool emptyStore;
    int32_t lo, hi;
  };
  const Case cases[] = {
      // Three to five from a rack with its clip of 2 and no store: 2.
      {"two missiles left", 3, 5, true, 2, 2},
      {"a clip and a store of 12", 3, 5, false, 3, 5},
      {"one asked for", 1, 1, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LockedRack rack;
    std::string error;
    ASSERT_TRUE(rack.Start(&error)) << error;
    if (c.emptyStore) {
      for (uint32_t slot = 0; slot < rack.store->SlotCount(); ++slot) rack.store->EmptySlot(slot);
    }
    ASSERT_EQ(rack.magazine->RoundsLoaded(), 2);
    const ConfusedRecord record(c.fewest, c.most);
    ConfusedMissileLauncherActivity fault(rack.Owner(), record.words, 8);
    ReadinessReporter why(true);
    ASSERT_TRUE(fault.IsReadyToStart(why)) << why.Text().Text();
    fault.StartAll();
    EXPECT_GE(fault.Count(), c.lo);
    EXPECT_LE(fault.Count(), c.hi);
    EXPECT_EQ(rack.launcher->ConfusedCount(), fault.Count());
    EXPECT_TRUE(rack.hardpoint->GetEnabledByte());
    // The held trigger launches the locked rack's clip; its munitions wait
    // to go live, so the fault holds.
    rack.hardpoint->SetTrigger(true);
    ASSERT_TRUE(rack.world.RunUntil([&] { return rack.magazine->RoundsLoaded() == 0; })) << "the clip never left";
    for (int frame = 0; frame < 30; ++frame) rack.world.Frame();
    EXPECT_TRUE(fault.IsBlocking());
    EXPECT_TRUE(fault.Settled()) << "the deployed rack is not in state 2";
    // What the emitter tells the weapon of a live launch reaches the fault.
    rack.weapon->NotifyListeners(GameObjectHandle());
    EXPECT_EQ(fault.Launched(), 1);
    fault.StopAll();
    EXPECT_EQ(rack.launcher->ConfusedCount(), ILauncherFaults::kNormalConfusedCount);
    rack.weapon->NotifyListeners(GameObjectHandle());
    EXPECT_EQ(fault.Launched(), 1) << "heard after the stop";
    EXPECT_EQ(rack.heard.size(), 2u) << "the test's own listener hears both";
  }
}

// A fault's record of one float at +4 (the premature detonation's damage
// factor) or a word and a float at +4 and +8 (the dummy's value and
// factor).
struct FactorRecord {
  uint32_t words[3] = {};
  FactorRecord(uint32_t word, float factor, uint32_t at) {
    words[1] = word;
    std::memcpy(&words[at / 4], &factor, 4);
  }
};

// The rack's round is what it launches, a "StandInSeeker": contact-fused
// (flags 1) with 50 explosive damage, which takes half the crane's hull.
// The crane is hurt, not the rack that the fault belongs to.
TEST(HardpointMalfunctions, APrematureDetonationSpendsTheRacksRoundAndHurtsTheCrane) {
  struct Case {
    const char* what;
    float factor;
    bool emptyClip;
    float hull;
  };
  const Case cases[] = {
      {"the full round", 1.0f, false, 0.5f},
      {"half of it", 0.5f, false, 0.75f},
      {"an empty clip: nothing to spend", 1.0f, true, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LockedRack rack;
    std::string error;
    ASSERT_TRUE(rack.Start(&error)) << error;
    auto* emitter = dynamic_cast<MunitionEmitter*>(rack.launcher);
    ASSERT_NE(emitter, nullptr);
    if (c.emptyClip) rack.magazine->SetRounds(0);
    const int32_t loaded = rack.magazine->RoundsLoaded();
    ASSERT_EQ(rack.Hull(), 1.0f);
    const FactorRecord record(0, c.factor, 4);
    MisfirePrematureDetonationActivity fault(rack.Owner(), record.words, 2);
    ReadinessReporter why(true);
    ASSERT_TRUE(fault.IsReadyToStart(why)) << why.Text().Text();
    fault.StartAll();
    EXPECT_TRUE(emitter->Detonation());
    EXPECT_EQ(rack.magazine->RoundsLoaded(), c.emptyClip ? 0 : loaded - 1) << "the round that went off is spent";
    EXPECT_EQ(rack.weapon->GetFireState(), 0) << "the fire cycle starts over";
    ASSERT_TRUE(rack.world.RunUntil([&] { return rack.Hull() < 1.0f; })) << "the crane was never hurt";
    EXPECT_NEAR(rack.Hull(), c.hull, 1e-4f);
  }
}

// A dummy in the rack counts down the seeker's burn, 10 at 1 a second. A
// deployed rack launches its clip to get it out, and the launch it awaits
// is its weapon's; folded, the dummy stays in. Either way it goes off in
// the launcher after 10 s: the round's damage on the crane, the value on
// the rack and the jam flag cleared.
TEST(HardpointMalfunctions, ADummyInTheRackIsLaunchedOutWhenDeployedAndGoesOffAfterTheSeekersBurn) {
  for (const bool deployed : {true, false}) {
    SCOPED_TRACE(deployed ? "deployed" : "folded");
    LockedRack rack;
    std::string error;
    ASSERT_TRUE(rack.Start(&error)) << error;
    auto* emitter = dynamic_cast<MunitionEmitter*>(rack.launcher);
    ASSERT_NE(emitter, nullptr);
    if (!deployed) {
      rack.control->hardpointsDeployed = false;
      ASSERT_TRUE(rack.world.RunUntil([&] { return rack.hardpoint->GetState() != 3; })) << "the rack never folded";
    }
    rack.hardpoint->SetMalfunctionFlag(DummyMissileInLauncherActivity::kJammedFlag);
    const FactorRecord record(7, 1.0f, 8);
    DummyMissileInLauncherActivity fault(rack.Owner(), record.words, 3);
    ReadinessReporter why(true);
    ASSERT_TRUE(fault.IsReadyToStart(why)) << why.Text().Text();
    fault.StartAll();
    EXPECT_FLOAT_EQ(fault.Countdown(), 10.0f);
    rack.world.Frame();
    rack.world.Frame();
    EXPECT_EQ(fault.Pending(), deployed);
    if (deployed) {
      EXPECT_EQ(rack.magazine->RoundsLoaded(), 0) << "the clip was launched";
      rack.weapon->NotifyListeners(GameObjectHandle());
      EXPECT_FALSE(fault.Pending()) << "the weapon's launch reached the fault";
    } else {
      EXPECT_EQ(rack.magazine->RoundsLoaded(), 2);
    }
    ASSERT_TRUE(rack.world.RunUntil([&] { return fault.Fired(); }));
    EXPECT_LE(fault.Countdown(), 0.0f) << "it went off rather than the jam ending";
    EXPECT_EQ(emitter->DummyValue(), 7u);
    EXPECT_FALSE(rack.hardpoint->TestMalfunctionFlag(DummyMissileInLauncherActivity::kJammedFlag));
    ASSERT_TRUE(rack.world.RunUntil([&] { return rack.Hull() < 1.0f; })) << "the crane was never hurt";
    EXPECT_NEAR(rack.Hull(), 0.5f, 1e-4f);
    fault.StopAll();
  }
}

}  // namespace hardpoint_malfunctions_test
