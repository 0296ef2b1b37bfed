#include "game/weapons/weapon_control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/net_object.h"
#include "engine/replication/net_object_context.h"
#include "game/interfaces/kinematic_joint.h"
#include "game/weapons/ammo_store.h"
#include "game/weapons/fire_cycle.h"
#include "src/core/text/symbol.h"
#include "tests/game/weapons/weapon_items.h"

namespace weapon_control_test {

using namespace weapon_items_test;
using namespace ModuleItemLayout;
using namespace WeaponLayout;

// The firing activity as far as the fire cycle sees it: each update the
// cycle runs, and a ready weapon fires (the cycle is ready only while the
// hardpoint fires, or with a burst shot due).
struct Trigger {
  float seconds;
  bool held;
};

std::vector<float> ShotTimes(const FireCycleRecord& record, const std::vector<Trigger>& script, float dt) {
  FireCycle cycle;
  std::vector<float> shots;
  float t = 0.0f;
  for (const Trigger& step : script) {
    for (const float end = t + step.seconds - dt * 0.5f; t < end; t += dt) {
      cycle.Update(dt, record, step.held, step.held);
      if (cycle.ready) {
        shots.push_back(t);
        cycle.Shot(record);
      }
    }
  }
  return shots;
}

TEST(FireCycle, BurstsSemiAutomaticAndSingleShotsFollowTheirRecords) {
  const FireCycleRecord single{0.1f, 0.0f, 1, 0};
  const FireCycleRecord burst{0.5f, 20.0f, 3, 0};
  const FireCycleRecord completing{0.5f, 20.0f, 3, kBurstCompletes};
  const FireCycleRecord semi{0.1f, 0.0f, 1, kSemiAutomatic};
  const FireCycleRecord noBurstRate{0.2f, 0.0f, 3, kBurstCompletes};
  struct Case {
    const char* name;
    FireCycleRecord record;
    std::vector<Trigger> script;
    size_t shots;
  };
  const Case cases[] = {
      // Held for a second at 0.1 s: ten shots.
      {"single", single, {{1.0f, true}}, 10},
      // Held: a burst of three (0.05 s apart), the 0.5 s wait, the next
      // burst's first shot at about 0.62 s.
      {"burst held", burst, {{0.65f, true}}, 4},
      // Released after the first shot: the burst ends.
      {"burst released", burst, {{0.02f, true}, {1.0f, false}}, 1},
      // With bursts completing, a release still lets all three follow.
      {"burst completes", completing, {{0.02f, true}, {1.0f, false}}, 3},
      // Semi-automatic: holding fires once; a release and a new pull fire
      // again.
      {"semi held", semi, {{1.0f, true}}, 1},
      {"semi pulled twice", semi, {{0.3f, true}, {0.05f, false}, {0.05f, true}}, 2},
      // A burst rate of 0 with bursts completing: single shots, and the
      // weapon leaves the burst states.
      {"no burst rate", noBurstRate, {{1.0f, true}}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShotTimes(c.record, c.script, 0.01f).size(), c.shots);
  }
}

TEST(FireCycle, ABurstShotDueInTheUpdateOfTheReleaseStillFires) {
  const FireCycleRecord burst{0.5f, 20.0f, 3, 0};
  FireCycle cycle;
  cycle.Update(0.01f, burst, true, true);
  ASSERT_TRUE(cycle.ready);
  cycle.Shot(burst);
  EXPECT_EQ(cycle.state, FireCycle::kInBurst);
  // The release arrives with the next burst shot due in the same update.
  cycle.Update(0.06f, burst, false, false);
  EXPECT_EQ(cycle.state, FireCycle::kBurstShotDue);
  EXPECT_TRUE(cycle.ready);
}

TEST(FireCycle, TheQueryFollowsTheState) {
  struct Case {
    int32_t state;
    bool ready, firing, wasFiring, answer;
  };
  const Case cases[] = {{0, false, false, false, true},  {3, false, false, false, true}, {1, false, true, true, false},
                        {2, false, false, false, false}, {2, true, false, false, true},  {4, false, true, false, true},
                        {4, false, false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    FireCycle cycle;
    cycle.state = c.state;
    cycle.ready = c.ready;
    EXPECT_EQ(cycle.Query(c.firing, c.wasFiring), c.answer);
  }
}

// The weapon's module, hardpoint and rig in one: the test sets the trigger
// and the deploy state; the rig has the firing points the data names.
// A ship's deed sink that keeps the type and source of each deed.
class DeedRecorder final : public ComponentBase, public IDeedSink {
 public:
  DeedRecorder(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDeedSink>(registry, this, clearing);
  }
  bool QueueDeed(const Deed& deed) override {
    types.push_back(deed.GetTypeId());
    if (deed.GetTypeId() == HardpointFiredDeed::kType.Id()) {
      sources.push_back(static_cast<const HardpointFiredDeed&>(deed).source);
    }
    return true;
  }
  bool BroadcastDeed(const Deed&, IDeedSink*) override { return false; }
  std::vector<uint32_t> types;
  std::vector<GameObjectHandle> sources;
};

class Mount final : public ComponentBase,
                    public IModule,
                    public IHardpoint,
                    public IModuleActivation,
                    public IAmmoConsumer,
                    public IKinematicRig,
                    public IKinematicRigJoints {
 public:
  Mount(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    const std::string mountText = static_cast<const char*>(data);
    const size_t bar = mountText.find('|');
    item_ = database->FindItem(mountText.substr(0, bar).c_str());
    ammunition_ = database->FindItem("Slugs");
    points_ = bar == std::string::npos ? 0 : std::stoi(mountText.substr(bar + 1));
    mountBound = mountText.find("unbound") == std::string::npos;
    for (int i = 0; i < points_; ++i) outputs_[i].partWorld = &world_;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IHardpoint>(registry, this, clearing);
    RegisterInterface<IModuleActivation>(registry, this, clearing);
    RegisterInterface<IAmmoConsumer>(registry, this, clearing);
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<IKinematicRigJoints>(registry, this, clearing);
    RegisterInterface<GenericParamTable>(registry, &params, clearing);
  }
  // IModule.
  ItemHandle GetItem() const override { return item_; }
  // IHardpoint and IModuleActivation.
  int32_t GetDeployState() const override { return deploy; }
  // The hardpoint's own rig is its mount rig, once bound.
  IKinematicRig* GetMountRig() const override { return mountBound ? const_cast<Mount*>(this) : nullptr; }
  GameObjectHandle GetMountHandle() const override { return mountBound ? GetOwnerHandle() : GameObjectHandle(); }
  bool DeploysBySelf() const override { return false; }
  void SetEnabledByte(bool on) override { enabled = on; }
  bool GetEnabledByte() const override { return enabled; }
  void SetTrigger(bool on) override { trigger = on; }
  bool GetTrigger() const override { return trigger; }
  bool GetFiring() const override { return trigger; }
  bool IsFiring() const override { return trigger; }
  bool IsIdle() const override { return false; }
  void SetActivationByte(bool) override {}
  bool GetActivationByte() const override { return false; }
  int32_t WeaponCategory() const override { return 3; }
  float WeaponRange() const override { return 0.0f; }
  // IAmmoConsumer.
  ItemHandle GetAmmunition() const override { return ammunition_; }
  void SetAmmunition(const ItemHandle& item) override { ammunition_ = item; }
  // IKinematicRig: "FiringPoint01" ... and "Recoil01" on the first only.
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char* name) const override {
    if (std::string(name) == "GunAim") return &aimNode;
    for (int i = 0; i < points_; ++i) {
      if (oStringA::FromFormat("FiringPoint%02d", i + 1) == oStringA(name)) return &outputs_[i];
    }
    return nullptr;
  }
  float* FindControl(const char* name, uint32_t) override {
    return points_ > 0 && std::string(name) == "Recoil01" ? &recoil : nullptr;
  }

  // IKinematicRigJoints: "GunYaw" and "GunPitch".
  KinematicJoint* FindJoint(const char* name) override {
    const std::string n(name);
    return n == "GunYaw" ? &yaw : n == "GunPitch" ? &pitch : nullptr;
  }

  static IItemDatabase* database;
  GenericParamTable params;
  bool mountBound = true;
  KinematicOutput aimNode;
  KinematicJoint yaw{5.0f, -1.0f, 1.0f};
  KinematicJoint pitch{5.0f, -0.5f, 0.5f};
  int32_t deploy = kDeployActive;
  bool trigger = false;
  bool enabled = false;
  float recoil = -1.0f;

 private:
  ItemHandle item_;
  ItemHandle ammunition_;
  int points_ = 0;
  oMatrix44 world_ = oMatrix44::Identity();
  KinematicOutput outputs_[4];
};
IItemDatabase* Mount::database = nullptr;

class WeaponControlTest : public items_test::ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    const std::map<uint32_t, std::string> weapon{
        {kRefireDelay, F32(5)},    {kBurstSize, U32(1)},      {kDefaultWeaponMode, U32(1)},
        {kWeaponFlags, U32(0xD)},  {kReloadTime, F32(0.5f)},  {kClipSize, U32(4)},
        {kUsesAmmunition, U16(1)}, {kStoreSlotCount, U32(1)}, {kStoreCapacityMultiplier, U32(1)},
        {kSmokeDelay, F32(0.25f)}};
    const std::string pack =
        ItemWith("Gun", {{kWeaponRecord, WeaponRecord(weapon)}}) +
        ItemWith("Slugs", {{kCategoryMask, "<U32>128</U32>"},
                           {kAmmunitionRecord, Record(kAmmoRecordBytes, {{kAmmoCapacity, U32(6)}})}});
    WritePack("Win32/Items/Modules_Instance", items_test::Pack(pack));
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);  // the animation values' names
    Mount::database = database_.get();
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
  }
  void TearDown() override {
    objects_.clear();
    for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
    oSymbolTable::ReleaseGlobal();
    ItemWorld::TearDown();
  }
  // A live weapon of the Gun item with that many firing points.
  // A weapon object going live: its mount ("unbound" in its text: not yet
  // bound to its mount rig) and the weapon with that data.
  GameObjectHandle Create(const std::string& mountText, const GameObjectHandle& parent, const void* data = "",
                          uint32_t bytes = 1) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Weapon"));
    EXPECT_TRUE(
        prototypes_.back()->AddComponent("Mount", mountText.c_str(), static_cast<uint32_t>(mountText.size() + 1)));
    EXPECT_TRUE(prototypes_.back()->AddComponent(AmmoStore::kClassName, "", 1));
    EXPECT_TRUE(prototypes_.back()->AddComponent(WeaponControl::kClassName, data, bytes));
    GameObjectHandle object = factory_->CreateFromPrototype(*prototypes_.back(), true, parent);
    GameObject::FromHandle(object)->GoLive();
    for (int i = 0; i < 20 && !object.IsLive(); ++i) system_->RunPass(0.016f);
    objects_.push_back(object);
    return object;
  }
  void Weapon(int points, const GameObjectHandle& parent = GameObjectHandle(), const void* data = "",
              uint32_t bytes = 1) {
    GameObjectHandle object = Create("Gun|" + std::to_string(points), parent, data, bytes);
    ASSERT_TRUE(object.IsLive());
    mount_ = static_cast<Mount*>(object.GetInterfacePlain<IModule>());
    weapon_ = static_cast<WeaponControl*>(object.GetInterfacePlain<IWeaponControl>());
    store_ = object.GetInterfacePlain<IAmmoStore>();
    ASSERT_NE(weapon_, nullptr);
    ASSERT_NE(store_, nullptr);
  }
  // One frame of the weapon and of a firing activity that fires when the
  // weapon is ready and has a round.
  char* Text(const char* text) {
    char* copy = static_cast<char*>(ResourceArena::Get()->Allocate(std::strlen(text) + 1));
    std::memcpy(copy, text, std::strlen(text) + 1);
    return copy;
  }
  WeaponControl::Definition Names(const char* aim, const char* pitch, const char* yaw) {
    WeaponControl::Definition d{};
    if (aim != nullptr) d.aimNode = Ptr32<const char>(Text(aim));
    if (pitch != nullptr) d.pitchJoint = Ptr32<const char>(Text(pitch));
    if (yaw != nullptr) d.yawJoint = Ptr32<const char>(Text(yaw));
    return d;
  }
  int Frame(float dt) {
    weapon_->Update(dt);
    int shots = 0;
    if (weapon_->IsReady() && weapon_->RoundsLoaded() > 0 && weapon_->FiringPointCount() > 0) {
      weapon_->UseRound();
      weapon_->KickRecoil();
      weapon_->FireShot();
      ++shots;
    }
    weapon_->SetFiring(mount_->trigger);
    weapon_->AnimationUpdate();
    return shots;
  }
  bool Value(const char* name) { return *mount_->params.GetOrInsertBool(name, false); }

  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> objects_;
  Mount* mount_ = nullptr;
  WeaponControl* weapon_ = nullptr;
  IAmmoStore* store_ = nullptr;
  ComponentType<Mount> mountType_{"Mount", 2};
  ComponentType<AmmoStore> storeType_{AmmoStore::kClassName, 2};
  ComponentType<WeaponControl> weaponType_{WeaponControl::kClassName, 2};
  ComponentType<DeedRecorder> recorderType_{"DeedRecorder", 2};
};

// The weapon's firing turning on raises one HardpointFiredDeed naming the
// weapon on the ship's deed sink; holding on raises no more.
TEST_F(WeaponControlTest, FiringTurningOnRaisesOneFiredDeed) {
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("DeedRecorder", "", 1));
  const GameObjectHandle ship = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
  GameObject::FromHandle(ship)->GoLive();
  for (int i = 0; i < 20 && !ship.IsLive(); ++i) system_->RunPass(0.016f);
  objects_.push_back(ship);
  auto* recorder = static_cast<DeedRecorder*>(ship.GetInterfacePlain<IDeedSink>());
  ASSERT_NE(recorder, nullptr);
  Weapon(1, ship);
  for (const bool on : {true, true, false, true}) weapon_->SetFiring(on);
  ASSERT_EQ(recorder->sources.size(), 2u);
  EXPECT_EQ(recorder->types, (std::vector<uint32_t>{HardpointFiredDeed::kType.Id(), HardpointFiredDeed::kType.Id()}));
  EXPECT_TRUE(recorder->sources[0] == objects_.back());
  recorder->sources.clear();
}

// Two firing points at a rate of 5: a shot every 0.1 s, alternating points;
// the clip of 4 empties, reloads 4 of the store's 6 after 0.5 s, then the
// last 2; with the store empty the clip stays empty and the reload
// restarts.
TEST_F(WeaponControlTest, TheWeaponFiresItsClipAndReloadsFromTheStore) {
  Weapon(2);
  EXPECT_EQ(weapon_->FiringPointCount(), 2u);
  EXPECT_FLOAT_EQ(weapon_->ShotInterval(), 0.1f);
  EXPECT_EQ(weapon_->RoundsLoaded(), 4);
  EXPECT_EQ(store_->GetRounds(0), 6u);
  EXPECT_EQ(weapon_->GetWeaponMode(), kWeaponGimbal);
  EXPECT_TRUE(weapon_->TestWeaponFlags());

  mount_->trigger = true;
  int shots = 0;
  std::vector<uint32_t> points;
  for (int frame = 0; frame < 40; ++frame) {  // 0.4 s
    points.push_back(weapon_->CurrentFiringPoint());
    shots += Frame(0.01f);
  }
  EXPECT_EQ(shots, 4);
  EXPECT_EQ(weapon_->RoundsLoaded(), 0);
  EXPECT_EQ(weapon_->CurrentFiringPoint(), 0u);  // four shots over two points
  EXPECT_FLOAT_EQ(mount_->recoil, 1.0f);         // kicked, no recovery set
  // The reload: started, then 0.5 s later the clip takes 4 of the store's 6.
  for (int frame = 0; frame < 45; ++frame) shots += Frame(0.01f);
  EXPECT_EQ(weapon_->RoundsLoaded(), 0);
  for (int frame = 0; frame < 10 && weapon_->RoundsLoaded() == 0; ++frame) shots += Frame(0.01f);
  EXPECT_EQ(store_->GetRounds(0), 2u);
  for (int frame = 0; frame < 40; ++frame) shots += Frame(0.01f);
  EXPECT_EQ(shots, 8);
  for (int frame = 0; frame < 100; ++frame) shots += Frame(0.01f);
  EXPECT_EQ(shots, 10);
  EXPECT_EQ(store_->GetRounds(0), 0u);
  // Empty store: the clip stays at 0 and a new reload starts.
  for (int frame = 0; frame < 200; ++frame) shots += Frame(0.01f);
  EXPECT_EQ(shots, 10);
  EXPECT_EQ(weapon_->RoundsLoaded(), 0);
  EXPECT_GE(weapon_->ReloadTimer(), -0.01f);
  // The recoil falls back at the recovery rate.
  mount_->trigger = false;
  weapon_->SetRecoilRecovery(4.0f);
  weapon_->Update(0.1f);
  EXPECT_FLOAT_EQ(mount_->recoil, 0.6f);
  weapon_->Update(0.5f);
  EXPECT_FLOAT_EQ(mount_->recoil, 0.0f);
}

TEST_F(WeaponControlTest, SmokeAndFiringValuesPulseForOneUpdate) {
  Weapon(1);
  mount_->trigger = true;
  std::vector<int> smoking, firing, continuous;
  for (int frame = 0; frame < 40; ++frame) {
    Frame(0.02f);
    if (frame == 0) mount_->trigger = false;  // one shot
    if (Value("GunSmoking")) smoking.push_back(frame);
    if (Value("IsFiring")) firing.push_back(frame);
    if (Value("IsFiringContinuous")) continuous.push_back(frame);
  }
  // The shot in frame 0; the smoke once, in the first update more than
  // 0.25 s later.
  EXPECT_EQ(smoking, std::vector<int>({13}));
  EXPECT_EQ(firing, std::vector<int>({0}));
  EXPECT_EQ(continuous, std::vector<int>({0}));
}

TEST_F(WeaponControlTest, TheModeNameIsSentOnDeployAndOffOnFolding) {
  Weapon(1);
  EXPECT_EQ(weapon_->SentModeName(), nullptr);
  mount_->deploy = kDeployFolded;
  weapon_->Update(0.01f);
  EXPECT_EQ(weapon_->SentModeName(), nullptr);
  mount_->deploy = kDeployActive;
  weapon_->Update(0.01f);
  EXPECT_STREQ(weapon_->SentModeName(), "Gimbal");
  weapon_->SetWeaponMode(kWeaponFireAtWill);
  weapon_->Update(0.01f);
  EXPECT_STREQ(weapon_->SentModeName(), "FireAtWill");
  mount_->deploy = kDeployMovingIn;
  weapon_->Update(0.01f);
  EXPECT_STREQ(weapon_->SentModeName(), "OFF");
}

// A rig without "FiringPoint01": no firing points, the index stays at 0.
TEST_F(WeaponControlTest, ARigWithoutFiringPointsKeepsItsIndex) {
  Weapon(0);
  EXPECT_EQ(weapon_->FiringPointCount(), 0u);
  weapon_->NextFiringPoint();
  weapon_->FireShot();
  EXPECT_EQ(weapon_->CurrentFiringPoint(), 0u);
  EXPECT_EQ(weapon_->GetCurrentFiringPointNode(), nullptr);
  weapon_->KickRecoil();
}

// The aim node and joints are the mount rig's of the data's names: found
// ones start at the neutral direction's angles (0 for straight ahead) and
// are what the aim block turns; names the rig lacks, or data too short to
// name any, leave the weapon without them and the rig's joints untouched.
TEST_F(WeaponControlTest, TheAimNodeAndJointsAreTheMountRigsOfTheDataNames) {
  struct Case {
    const char* what;
    const char *aim, *pitch, *yaw;
    bool shortData, aimFound, pitchFound, yawFound;
  };
  const Case cases[] = {
      {"all three", "GunAim", "GunPitch", "GunYaw", false, true, true, true},
      {"yaw only", nullptr, nullptr, "GunYaw", false, false, false, true},
      {"names the rig lacks", "Aim", "Pitch", "Yaw", false, false, false, false},
      {"short data", "GunAim", "GunPitch", "GunYaw", true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WeaponControl::Definition data = Names(c.aim, c.pitch, c.yaw);
    Weapon(1, GameObjectHandle(), &data, c.shortData ? sizeof data - 4 : sizeof data);
    EXPECT_EQ(weapon_->GetAimNode(), c.aimFound ? &mount_->aimNode : nullptr);
    EXPECT_EQ(weapon_->Aim().yaw, c.yawFound ? &mount_->yaw : nullptr);
    EXPECT_EQ(weapon_->Aim().pitch, c.pitchFound ? &mount_->pitch : nullptr);
    EXPECT_EQ(mount_->yaw.value, c.yawFound ? 0.0f : 5.0f);
    EXPECT_EQ(mount_->pitch.value, c.pitchFound ? 0.0f : 5.0f);
  }
}

// The weapon waits for its hardpoint's mount rig and finds its joints on
// it once the hardpoint is bound.
TEST_F(WeaponControlTest, TheWeaponWaitsForTheMountRig) {
  const WeaponControl::Definition data = Names("GunAim", "GunPitch", "GunYaw");
  const GameObjectHandle object = Create("Gun|1|unbound", GameObjectHandle(), &data, sizeof data);
  EXPECT_FALSE(object.IsLive());
  auto* weapon = static_cast<WeaponControl*>(object.GetInterfacePlain<IWeaponControl>());
  auto* mount = static_cast<Mount*>(object.GetInterfacePlain<IModule>());
  ASSERT_NE(weapon, nullptr);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(weapon->ReadinessPhase2(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for the hardpoint's mount rig");
  EXPECT_EQ(weapon->FiringPointCount(), 0u);
  mount->mountBound = true;
  for (int i = 0; i < 20 && !object.IsLive(); ++i) system_->RunPass(0.016f);
  EXPECT_TRUE(object.IsLive());
  EXPECT_EQ(weapon->FiringPointCount(), 1u);
  EXPECT_EQ(weapon->Aim().yaw, &mount->yaw);
  EXPECT_EQ(weapon->GetAimNode(), &mount->aimNode);
}

// The target holds for one frame on the authority and is replicated.
TEST_F(WeaponControlTest, TheTargetIsKeptForOneFrame) {
  Weapon(1);
  const GameObjectHandle target = objects_.front();
  weapon_->SetTarget(target);
  EXPECT_EQ(weapon_->Aim().target, target);
  weapon_->Update(0.01f);
  EXPECT_EQ(weapon_->ReplicatedTarget(), target);
  EXPECT_FALSE(weapon_->Aim().target.IsSet());
  weapon_->Update(0.01f);
  EXPECT_FALSE(weapon_->ReplicatedTarget().IsSet());
}

// The weapon's replicated values are the target, the aim point and the
// on-target byte, in that order; a peer aims at the target it received
// and keeps it from frame to frame (its own target, which it may not set,
// does not overwrite it).
TEST_F(WeaponControlTest, APeerAimsAtTheReceivedTargetAndKeepsIt) {
  Weapon(1);
  const GameObjectHandle target = objects_.front();
  MessageDispatcher records;
  weapon_->RegisterVariables(records);
  const auto& variables = records.Variables();
  ASSERT_EQ(variables.size(), 3u);
  const void* addresses[3] = {&weapon_->ReplicatedTarget(), &weapon_->Aim().targetPoint, &weapon_->Aim().onTarget};
  const char* kinds[3] = {"GameObjectHandle", "oVector3Data", "bool"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(kinds[i]);
    EXPECT_EQ(variables[i].address, addresses[i]);
    EXPECT_EQ(variables[i].kind, oStringA(kinds[i]));
  }
  weapon_->OnAuthorityLost();
  // What the target's variable writes on receipt.
  *const_cast<GameObjectHandle*>(static_cast<const GameObjectHandle*>(variables[0].address)) = target;
  weapon_->OnVariablesReceived();
  for (int frame = 0; frame < 2; ++frame) {
    weapon_->Update(0.01f);
    EXPECT_EQ(weapon_->ReplicatedTarget(), target);
    EXPECT_EQ(weapon_->Aim().target, target);
  }
  weapon_->SetTarget(GameObjectHandle());
  EXPECT_EQ(weapon_->Aim().target, target);  // a peer sets no target
}

// The authority marks the object for sending when the target or the
// on-target state changes, not when they stay.
TEST_F(WeaponControlTest, ChangesOfTheTargetAndTheOnTargetStateAreSent) {
  Weapon(1);
  MessageDispatcher* dispatcher = weapon_->GetNetObjectService();
  ASSERT_NE(dispatcher, nullptr);
  ASSERT_NE(dispatcher->Object(), nullptr);
  const uint32_t before = dispatcher->Object()->DirtyMarks();
  weapon_->SetAimResult(false, 0.5f);
  EXPECT_EQ(dispatcher->Object()->DirtyMarks(), before);
  weapon_->SetAimResult(true, 1.0f);
  EXPECT_EQ(dispatcher->Object()->DirtyMarks(), before + 1);
  weapon_->SetTarget(objects_.front());
  weapon_->Update(0.01f);
  EXPECT_EQ(dispatcher->Object()->DirtyMarks(), before + 2);
  weapon_->SetTarget(objects_.front());
  weapon_->Update(0.01f);
  EXPECT_EQ(dispatcher->Object()->DirtyMarks(), before + 2);
}

class Listener final : public IWeaponListener {
 public:
  void OnWeaponObject(const GameObjectHandle& object) override { heard.push_back(object); }
  std::vector<GameObjectHandle> heard;
};

TEST_F(WeaponControlTest, ListenersAreToldOnceEachUntilRemoved) {
  Weapon(1);
  Listener first;
  Listener second;
  weapon_->AddListener(&first);
  weapon_->AddListener(&first);
  weapon_->AddListener(&second);
  weapon_->NotifyListeners(objects_.front());
  EXPECT_EQ(first.heard.size(), 1u);
  EXPECT_EQ(second.heard.size(), 1u);
  weapon_->RemoveListener(&first);
  weapon_->RemoveListener(&first);
  weapon_->NotifyListeners(objects_.front());
  EXPECT_EQ(first.heard.size(), 1u);
  EXPECT_EQ(second.heard.size(), 2u);
}

}  // namespace weapon_control_test
