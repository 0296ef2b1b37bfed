// The combat set's weapons, munitions, heat sink canister, drone and
// beacon as the build wrote them: the weapons' projectile and beam records
// and each munition item's records read through the readers the impacts,
// the munition and its activities use, each prototype made with every
// component its keys name, and the machines they run holding the states
// and activity classes the components ask for.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/activities/state_machine_definition.h"
#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "galaxy/systems/location_interface.h"
#include "game/effects/projectile_renderer.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/weapon_objects.h"
#include "game/items/module_category.h"
#include "game/ship/flight/drone_launcher_component.h"
#include "game/weapons/heatsink_launcher.h"
#include "game/weapons/impacts/impact_item_data.h"
#include "game/weapons/munitions/heat_sink_component.h"
#include "game/weapons/munitions/munition_item_record.h"
#include "game/weapons/weapon_records.h"
#include "tools/combatsim/combat_world.h"

namespace combat_set_munitions_test {

class CombatSetMunitions : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A fatal failure here keeps the test body from running on a world that did not start.
    ASSERT_TRUE(world_.Start(STANDIN_COMBAT_OVERLAY, STANDIN_ITEMS_DATA, &error)) << error;
  }
  ItemHandle Item(const char* name) const { return world_.Items()->FindItem(name); }
  // A new object of the prototype with all the components it names (an
  // unknown key would be skipped), or an empty handle.
  GameObjectHandle Make(const char* prototype, size_t components) {
    const GameObjectHandle object = world_.Spawner()->CreateObject(prototype, true, GameObjectHandle());
    const GameObject* made = GameObject::FromHandle(object);
    // ASSERT cannot be used in a function that returns a value, so the null check is repeated
    // before the components are counted.
    EXPECT_NE(made, nullptr) << prototype;
    if (made != nullptr) {
      // The exact count catches a misspelt key: a prototype naming four components, one of them
      // unknown, would come out with three.
      EXPECT_EQ(made->Components().size(), components) << prototype;
    }
    made_.push_back(object);
    return object;
  }
  void TearDown() override {
    for (GameObjectHandle& object : made_) object.KillObject(0);
    // A few frames after the kills, so that work left to a later frame can still run before the
    // world goes.
    for (int i = 0; i < 4; ++i) world_.Frame();
  }

  // Declared before made_, so it is destroyed after it and the handles never outlive their world.
  CombatWorld world_;
  std::vector<GameObjectHandle> made_;
};

// The class names of a state's activities, in order.
std::vector<std::string> ActivityClasses(const StateMachineDefinition& machine, const char* state) {
  std::vector<std::string> classes;
  const StateRecord* record = machine.FindState(state);
  // The placeholder makes the caller's comparison fail with a readable list instead of
  // dereferencing null.
  if (record == nullptr) return {"(no state)"};
  for (uint32_t i = 0; i < record->activityCount; ++i) {
    const ActivityFactory* factory = machine.FactoryOf(record->activities.Get()[i]);
    // An activity without a factory keeps its place in the list, so the other names still line up
    // with the expected ones.
    classes.emplace_back(factory != nullptr ? factory->ClassName() : "(unknown)");
  }
  return classes;
}

TEST_F(CombatSetMunitions, EachMunitionItemNamesItsPrototypeAndTheRecordsItsFlightNeeds) {
  // The flags say which optional records an item must have and which it must lack. The mine has no
  // flight record, and the cluster alone has a release record and no contact fuse.
  const struct {
    const char* item;
    const char* prototype;
    bool guided, contactFused, flight, seeker, mine;
    uint32_t released;  // 0: not a cluster
  } cases[] = {
      {"StandInSeeker", "StandInSeekerMunition", true, true, true, true, false, 0},
      {"StandInRocket", "StandInRocketMunition", false, true, true, false, false, 0},
      {"StandInMine", "StandInMineMunition", false, true, false, false, true, 0},
      {"StandInCluster", "StandInClusterMunition", false, false, true, false, false, 4},
      {"StandInBomblet", "StandInBombletMunition", false, true, true, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    const ItemHandle item = Item(c.item);
    ASSERT_FALSE(item.IsEmpty());
    EXPECT_EQ(ModuleItemRecord(item).CategoryMask(), WeaponLayout::kAmmunitionCategory);
    const MunitionItemRecord record(item);
    ASSERT_TRUE(record.IsPresent());
    ASSERT_NE(record.Text(MunitionLayout::kPrototypeName), nullptr);
    EXPECT_STREQ(record.Text(MunitionLayout::kPrototypeName), c.prototype);
    EXPECT_NE(record.Text(MunitionLayout::kRigName), nullptr);
    // Only zero or not zero counts here; the kind itself is not pinned.
    EXPECT_EQ(record.Word(MunitionLayout::kGuidanceKind) != 0, c.guided);
    EXPECT_EQ(record.Word(MunitionLayout::kContactFlag) != 0, c.contactFused);
    EXPECT_GT(record.Float(MunitionLayout::kHitPoints), 0.0f);
    EXPECT_GT(record.Float(MunitionLayout::kBlastRadius), 0.0f);
    EXPECT_GT(record.Damage().amounts[static_cast<uint32_t>(DamageKind::Explosive)], 0.0f);
    MunitionFlightData flight;
    MunitionSeekerData seeker;
    MineData mine;
    // Starts at 0 so that a reader answering true without writing the range fails the 300 m check
    // below.
    float mineRange = 0.0f;
    // Each reader's answer is compared with the table in both directions, so a record that turns
    // up where none belongs fails as well.
    EXPECT_EQ(record.Flight(&flight), c.flight);
    EXPECT_EQ(record.Seeker(&seeker), c.seeker);
    EXPECT_EQ(record.Mine(&mine), c.mine);
    EXPECT_EQ(record.MineSeekerRange(&mineRange), c.mine);
    if (c.flight) {
      EXPECT_GT(flight.cruiseSpeed, 0.0f);
      EXPECT_GT(flight.armedLifetime, 0.0f);
    }
    if (c.seeker) {
      EXPECT_FLOAT_EQ(seeker.range, 3000.0f);
      EXPECT_FLOAT_EQ(seeker.halfAngleDegrees, 30.0f);
    }
    if (c.mine) {
      EXPECT_FLOAT_EQ(mine.settleDuration, 2.0f);
      EXPECT_FLOAT_EQ(mine.lifetime, 120.0f);
      EXPECT_FLOAT_EQ(mineRange, 300.0f);
    }
    MunitionReleaseData release;
    // Fatal, because the count, speed and item key below mean something only if the record was
    // read.
    ASSERT_EQ(record.Release(&release), c.released != 0);
    if (c.released != 0) {
      EXPECT_EQ(release.count, c.released);
      EXPECT_FLOAT_EQ(release.speed, 30.0f);
      // The release record refers to its bomblet by item key, not by name; the lookup proves that
      // the key leads to an item of this set.
      const ItemHandle bomblet = world_.Items()->FindItemByKey(release.itemKey);
      ASSERT_FALSE(bomblet.IsEmpty());
      EXPECT_STREQ(bomblet.GetName().Text(), "StandInBomblet");
    }
    // The launcher spawns what byte 16 of the ammunition record names (a
    // bomblet is only ever released).
    const char* launched = ModuleItemRecord(item).BlockText(
        ModuleItemLayout::kAmmunitionRecord, WeaponLayout::kAmmoHeatsinkResource, WeaponLayout::kAmmoRecordBytes);
    if (std::strcmp(c.item, "StandInBomblet") == 0) {
      EXPECT_EQ(launched, nullptr);
    } else {
      ASSERT_NE(launched, nullptr);
      EXPECT_STREQ(launched, c.prototype);
    }
    // The prototype: the munition component, its rig, the host of its
    // "Submunition" machine and the drifting place it flies through.
    const GameObjectHandle munition = Make(c.prototype, 4);
    EXPECT_NE(munition.GetInterfacePlain<IMunition>(), nullptr);
    EXPECT_NE(munition.GetInterfacePlain<IStateMachineHost>(), nullptr);
  }
  // The seeker's lock-on record, which the launcher's lock reads.
  const MunitionItemRecord seeker(Item("StandInSeeker"));
  // Word 124 says where the lock-on record begins, and Within must find 20 bytes there or the test
  // stops.
  const uint8_t* lock = seeker.Within(seeker.Word(124), 20);
  ASSERT_NE(lock, nullptr);
  float cone[2];
  // Copies bytes 4 to 11 of the record; memcpy avoids assuming that the block is aligned for
  // floats.
  std::memcpy(cone, lock + 4, sizeof cone);
  EXPECT_FLOAT_EQ(cone[0], 5.0f);
  EXPECT_FLOAT_EQ(cone[1], 30.0f);
}

// A weapon carries one kind of record: the cannon's beam record must be invalid, and so must each
// laser's projectile record.
TEST_F(CombatSetMunitions, TheCannonCarriesItsProjectileRecordAndTheLasersTheirBeamRecords) {
  const ItemHandle cannon = Item("StandInMultiCannon");
  const WeaponWords projectile = ProjectileRecordOf(cannon);
  ASSERT_TRUE(projectile.IsValid());
  EXPECT_FALSE(BeamRecordOf(cannon).IsValid());
  const WeaponItemRecord cannonRecord(cannon);
  EXPECT_FLOAT_EQ(cannonRecord.ProjectileRange(), 3000.0f);
  EXPECT_FLOAT_EQ(cannonRecord.ProjectileSpeed(), 1000.0f);
  EXPECT_FLOAT_EQ(projectile.Float(1), 2000.0f);  // full damage up to here
  ASSERT_NE(projectile.Text(42), nullptr);
  EXPECT_STREQ(projectile.Text(42), "StandInCannonImpact");
  // Both visual records pass the renderer's check; the alternative one is
  // another look.
  for (const uint32_t at : {50u, 79u}) {
    uint32_t words[29];
    for (uint32_t i = 0; i < 29; ++i) words[i] = projectile.Word(at + i);
    const char* reason = nullptr;
    // The size is passed in bytes, 29 * 4 = 116, while the loop above counts words.
    const ProjectileVisualParams* look = CheckProjectileVisualParams(words, sizeof words, &reason);
    ASSERT_NE(look, nullptr) << at << ": " << reason;
    EXPECT_FLOAT_EQ(look->fadeTime, 0.5f);
    // The differing colours show that two separate records were read, not the first one twice.
    EXPECT_FLOAT_EQ(look->colourStart[0], at == 50u ? 1.0f : 0.3f);
  }
  const struct {
    const char* item;
    float range;
  } lasers[] = {{"StandInPulseLaser", 2000.0f}, {"StandInBurstLaser", 1800.0f}};
  for (const auto& laser : lasers) {
    const ItemHandle item = Item(laser.item);
    const WeaponWords beam = BeamRecordOf(item);
    ASSERT_TRUE(beam.IsValid()) << laser.item;
    EXPECT_FALSE(ProjectileRecordOf(item).IsValid()) << laser.item;
    EXPECT_FLOAT_EQ(beam.Float(0), laser.range) << laser.item;
    // The same range through the item's reader, which must agree with word 0 of the raw record.
    EXPECT_FLOAT_EQ(WeaponItemRecord(item).BeamRange(), laser.range) << laser.item;
    // Half the range: 1000 for the pulse laser, 900 for the burst laser.
    EXPECT_FLOAT_EQ(beam.Float(1), laser.range / 2.0f) << laser.item;
    EXPECT_FLOAT_EQ(beam.Float(65), 1.0f) << laser.item;
    ASSERT_NE(beam.Text(101), nullptr) << laser.item;
    EXPECT_STREQ(beam.Text(101), "StandInLaserImpact");
  }
}

TEST_F(CombatSetMunitions, TheSubmunitionMachineRunsTheNineActivitiesInItsFourStates) {
  const StateMachineDefinition* machine = world_.FindMachine("Submunition");
  ASSERT_NE(machine, nullptr);
  const struct {
    const char* state;
    std::vector<std::string> classes;
  } cases[] = {
      {"Unguided", {"SMMovement", "SMMineMovement", "SMMineTargeting", "SMLight", "SMSmokeTrail"}},
      {"Guided", {"SMMovement", "SMGuidance", "SMLight", "SMSmokeTrail"}},
      {"Explode", {"SMDetonate", "SMReleaseOfSubmunitions"}},
      {"SelfDestruct", {"SMSelfDestruct"}},
  };
  std::set<std::string> all;
  for (const auto& c : cases) {
    // Compares order as well as content: the same classes listed in another order fail.
    EXPECT_EQ(ActivityClasses(*machine, c.state), c.classes) << c.state;
    all.insert(c.classes.begin(), c.classes.end());
  }
  // The lists hold 5 + 4 + 2 + 1 = 12 names. SMMovement, SMLight and SMSmokeTrail each appear in
  // two states, which leaves 9 different ones.
  EXPECT_EQ(all.size(), 9u);
  // With the four states above all found, this rules out a fifth that the table does not know.
  EXPECT_EQ(machine->stateCount, 4u);
}

TEST_F(CombatSetMunitions, TheHeatSinkNamesItsCanisterAndHowItCoolsAndGlows) {
  const ItemHandle sink = Item("StandInHeatSink");
  ASSERT_FALSE(sink.IsEmpty());
  const char* canister = HeatsinkLauncher::CanisterPrototype(sink);
  ASSERT_NE(canister, nullptr);
  EXPECT_STREQ(canister, "StandInHeatSinkCanister");
  HeatSinkData data;
  ASSERT_TRUE(HeatSinkData::Read(sink, &data));
  EXPECT_FLOAT_EQ(data.coolingRate, 50.0f);
  EXPECT_FLOAT_EQ(data.spatialSize, 2.0f);
  // Fatal, since both entries are indexed next.
  ASSERT_EQ(data.effectNames.size(), 2u);
  EXPECT_STREQ(data.effectNames[0], "StandInHeatSinkGlow");
  EXPECT_STREQ(data.effectNames[1], "StandInHeatSinkVapour");
  // The material and glow values are read only once the record says it has a glow.
  ASSERT_TRUE(data.hasGlow);
  ASSERT_NE(data.glowMaterial, nullptr);
  EXPECT_STREQ(data.glowMaterial, "StandInHeatSink");
  EXPECT_FLOAT_EQ(data.glow.hotEmissive[0], 6.0f);
  EXPECT_FLOAT_EQ(data.glow.exponent, 2.0f);
  // Uses the name read from the item, so the link from the item to a prototype that can be made is
  // tested too.
  const GameObjectHandle made = Make(canister, 3);
  EXPECT_NE(made.GetInterfacePlain<IHeatsinkMunition>(), nullptr);
}

TEST_F(CombatSetMunitions, TheDroneBaseHasItsEffectsMachineWithAStatePerModeAndTheBeaconItsEntry) {
  const GameObjectHandle drone = Make("DroneBase", 4);
  EXPECT_NE(drone.GetInterfacePlain<IDrone>(), nullptr);
  // Its tasks steer it through its drifting place.
  EXPECT_NE(drone.GetInterfacePlain<ILocation>(), nullptr);
  EXPECT_NE(drone.GetInterfacePlain<IWorldTransform>(), nullptr);
  auto* host = drone.GetInterfacePlain<IStateMachineHost>();
  ASSERT_NE(host, nullptr);
  BoundInterface effects;
  // The object's host knows the machine as "DroneEffects"; the definition it runs is found in the
  // world under its own name, "StandInDroneEffects".
  EXPECT_TRUE(host->GetMachine(effects, "DroneEffects"));
  const StateMachineDefinition* machine = world_.FindMachine("StandInDroneEffects");
  ASSERT_NE(machine, nullptr);
  EXPECT_EQ(machine->stateCount, 5u);
  for (const char* mode : {"AllOff", "exploding", "ForwardThrust", "ClampToTargetShip", "Detach"}) {
    const StateRecord* state = machine->FindState(mode);
    ASSERT_NE(state, nullptr) << mode;
    // Pins the exact spelling, case included: "exploding" is lower case while the other modes are
    // not.
    EXPECT_STREQ(state->name.Get(), mode);
  }
  // The handle is not needed: Make checks the component count itself and keeps the object for
  // TearDown.
  Make("NavBeacon", 3);
}

// The drone launcher item's launcher record read at the launcher's
// offsets, its malfunctions, and its module made with the launcher.
TEST_F(CombatSetMunitions, TheDroneLauncherCarriesItsLauncherRecordAndItsModuleLaunches) {
  using namespace DroneLauncherLayout;
  const ModuleItemRecord record(Item("StandInDroneLauncher"));
  ASSERT_TRUE(record.IsPresent());
  EXPECT_STREQ(ModuleCategory::ToText(record.CategoryMask()).Text(), "DroneControl");
  // Asks for the whole record, so the offsets read below stay inside the block.
  const uint8_t* block = record.Block(ModuleItemLayout::kFurtherModuleRecord, kRecordBytes);
  ASSERT_NE(block, nullptr);
  // Offsets here are in bytes, unlike the word indices of the weapon records above. Nothing checks
  // them, so at + 4 must not pass kRecordBytes.
  const auto word = [&](uint32_t at) {
    uint32_t w = 0;
    std::memcpy(&w, block + at, 4);
    return w;
  };
  // Reads the same four bytes as a float. The expected values are whole numbers that a float holds
  // exactly, so plain equality is enough.
  const auto real = [&](uint32_t at) {
    float f = 0.0f;
    std::memcpy(&f, block + at, 4);
    return f;
  };
  EXPECT_EQ(word(kDroneType), 1u);
  EXPECT_EQ(word(kMaxDrones), 2u);
  EXPECT_EQ(real(kLaunchSettingA), 2000.0f);
  EXPECT_EQ(real(kLaunchSettingB), 120.0f);
  EXPECT_EQ(real(kCooldown), 4.0f);
  EXPECT_EQ(real(kProgramValue), 120.0f);
  EXPECT_EQ(word(kProgramCount), 90u);
  // The payload is stored as an item key and has to lead to the debris item.
  const ItemHandle debris = world_.Items()->FindItemByKey(word(kPayloadItem));
  ASSERT_FALSE(debris.IsEmpty());
  EXPECT_STREQ(debris.GetName().Text(), "StandInDebris");
  EXPECT_STREQ(record.BlockText(ModuleItemLayout::kFurtherModuleRecord, kPayloadText, kRecordBytes), "StandInWreck");
  EXPECT_EQ(real(kRange), 1500.0f);
  // A link that is not set reads as null, not as an empty text.
  EXPECT_EQ(record.BlockText(ModuleItemLayout::kFurtherModuleRecord, kProgramLinkA, kRecordBytes), nullptr);
  EXPECT_EQ(word(kProgramFlag), 10u);
  // The bounds are compared as signed numbers, though word() returns them unsigned.
  EXPECT_EQ(static_cast<int32_t>(word(kRandomMin)), 1);
  EXPECT_EQ(static_cast<int32_t>(word(kRandomMax)), 3);

  const uint8_t* malfunctions =
      record.Block(ModuleItemLayout::kMalfunctionRecord, ModuleItemLayout::kMalfunctionRecordBytes);
  ASSERT_NE(malfunctions, nullptr);
  // Asks for the size of two entries, so a table holding just one would give null.
  const uint8_t* entries =
      record.BlockArray(ModuleItemLayout::kMalfunctionRecord, ModuleItemLayout::kMalfunctionEntries,
                        ModuleItemLayout::kMalfunctionRecordBytes, 2 * ModuleItemLayout::kMalfunctionEntryBytes);
  ASSERT_NE(entries, nullptr);
  const StateMachineDefinition* machine = world_.FindMachine("StandInDroneMalfunctions");
  ASSERT_NE(machine, nullptr);
  // Two of the names are the launcher's own constants, so renaming them there without the
  // machine's states fails here.
  for (const char* name : {"Fine", DroneLauncher::kLightMalfunction, DroneLauncher::kSeriousMalfunction}) {
    EXPECT_NE(machine->FindState(name), nullptr) << name;
  }

  const GameObjectHandle module = Make("StandInDroneLauncherModule", 9);
  EXPECT_NE(module.GetInterfacePlain<IDroneController>(), nullptr);
  EXPECT_NE(module.GetInterfacePlain<IFireGroupTrigger>(), nullptr);
  auto* host = module.GetInterfacePlain<IStateMachineHost>();
  ASSERT_NE(host, nullptr);
  BoundInterface states;
  // Again the host's name for the machine, not that of the definition checked above.
  EXPECT_TRUE(host->GetMachine(states, "Malfunctions"));
}

}  // namespace combat_set_munitions_test
