// The cockpit camera's shake by the ship: the dead zone of its factors,
// the speed and sideways factors from a ship item's flight block (top speed
// 100 m/s, lateral fraction 0.5) and camera shake groups, the intensity a
// cockpit's shake level lends both factors at rest, and frames while the
// frame shift drive jumps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/activities/activity_type.h"
#include "game/cameras/camera_manager.h"
#include "game/cameras/camera_shake.h"
#include "game/interfaces/cockpit_feedback.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/target_calculation.h"
#include "game/items/ship_item_record.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_ref.h"
#include "tests/game/cameras/camera_fixture.h"

namespace {

using camera_test::Bits;

TEST(CameraShakeFactors, SmallFactorsAreDeadAndTheRestIsRescaledUpToOne) {
  struct Case {
    float factor;
    float shaken;
  } cases[] = {{0.0f, 0.0f}, {0.01f, 0.0f}, {0.02f, 0.0f}, {0.51f, 0.5f}, {1.0f, 1.0f}, {1.7f, 1.0f}};
  for (const Case& c : cases) EXPECT_NEAR(CameraShakeSimulation::DeadZone(c.factor), c.shaken, 1e-6f) << c.factor;
}

// The ship: physics, place, item, drive, feedback, and the owner's target
// state that names it.
class ShakenShip final : public ComponentBase,
                         public IShipPhysics,
                         public ILocation,
                         public ISpaceShip,
                         public IFrameShiftDrive,
                         public ICockpitFeedback {
 public:
  static constexpr const char* kClassName = "CameraTestShakenShip";
  // Record size in 32-bit words, up to the end of the inertia block. The byte offsets of
  // ShipItemRecord are divided by 4 in the same way wherever record_ is indexed.
  static constexpr uint32_t kWords = ShipItemRecord::kCameraInertiaEnd / 4;
  ShakenShip(GameObject* owner, const void* data) : ComponentBase(owner, data), scope_(new Scope()) {
    ResourceArena* arena = ResourceArena::Get();
    root_ = static_cast<uint32_t*>(arena->Allocate(4 * 23));
    record_ = static_cast<float*>(arena->Allocate(4 * kWords));
    // Both blocks are cleared first, so that every field not set below reads as zero whatever the
    // arena handed out.
    std::memset(root_, 0, 4 * 23);
    std::memset(record_, 0, 4 * kWords);
    record_[ShipItemRecord::kFlightCharacteristics / 4] = 100.0f;    // MaxSpeed
    record_[ShipItemRecord::kFlightCharacteristics / 4 + 2] = 0.5f;  // LateralSpeedFraction
    // Groups: speed shake pitches 2 degrees, sideways shake rolls 3, the
    // constant shake lifts 0.01 m; every lane at scale 1.
    const float groups[24] = {0, 0, 2, 0, 1, 1, 1, 1, 0, 0, 0, 3, 1, 1, 1, 1, 0.01f, 0, 0, 0, 1, 1, 1, 1};
    // The 24 floats are three groups of eight, four amplitudes and then four scales. The 2
    // therefore stands in the third lane of the first group, the 3 in the fourth lane of the
    // second, and the 0.01 in the first lane of the third.
    std::memcpy(record_ + ShipItemRecord::kCameraShake / 4, groups, sizeof groups);
    // Rates: pitch 30, roll 60, yaw 20 degrees a second; accelerations
    // forward 50, lateral 25. Inertia: translation gains 0.1, 0.2, 0.3;
    // roll 4, yaw 5, pitch up 6, pitch down 7 degrees; response 0.001 s;
    // field-of-view gain 3 degrees.
    const uint32_t flight = ShipItemRecord::kFlightCharacteristics / 4;
    record_[flight + 11] = 30.0f;
    record_[flight + 12] = 60.0f;
    record_[flight + 13] = 20.0f;
    record_[flight + 6] = 50.0f;
    record_[flight + 8] = 25.0f;
    const float inertia[9] = {0.1f, 0.2f, 0.3f, 4.0f, 5.0f, 6.0f, 7.0f, 0.001f, 3.0f};
    std::memcpy(record_ + ShipItemRecord::kCameraInertia / 4, inertia, sizeof inertia);
    // The root refers to the record by its arena offset, not by a pointer, and the entry holds the
    // record's length in words. The chain a reader follows is entry, scope, root, record, so all
    // four have to be in place before the item is used.
    root_[ShipItemRecord::kDefinitionWord] = arena->OffsetOf(record_);
    entry_.recordWords[ShipItemRecord::kDefinitionWord] = kWords;
    scope_->entry.dataWord = reinterpret_cast<uintptr_t>(root_);
    entry_.name = "ShakenShip";
    entry_.definition = ResourceRef(oStringA("ShakenShip:item"), scope_);
  }
  ~ShakenShip() override {
    // Teardown runs against the order of construction: the entry drops its reference first, then
    // the component gives up its own hold on the scope, and only then are the blocks freed that
    // the scope's entry points into.
    entry_.definition = ResourceRef();
    scope_->Release();
    ResourceArena::Get()->Free(record_);
    ResourceArena::Get()->Free(root_);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipPhysics>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IFrameShiftDrive>(registry, this, clearing);
    RegisterInterface<ICockpitFeedback>(registry, this, clearing);
  }
  float GetMass() const override { return 1.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = velocity; }
  void GetAngularVelocity(oVector4* out) const override { *out = angular; }
  oVector4 GetLinearAcceleration() const override { return acceleration; }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  // With an identity transform the ship's axes are the world's, so a velocity or acceleration that
  // a test sets along x is sideways and one along z is forward.
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  // The handle refers to the entry inside this component, so it is good only while the component
  // lives. The cast is needed because the getter is const and the handle takes a mutable entry.
  ItemHandle GetShipItem() const override { return ItemHandle::FromEntry(const_cast<ItemEntry*>(&entry_)); }
  void SetSetupFlag(uint32_t) override {}
  bool IsJumping() const override { return jumping; }
  float GetCockpitShakeLevel() const override { return shake; }

  oVector4 velocity = oVector4::Zero();
  oVector4 angular = oVector4::Zero();
  oVector4 acceleration = oVector4::Zero();
  bool jumping = false;
  float shake = 0.0f;

 private:
  // Answers every lookup with the same entry, so the name given to the ResourceRef plays no part
  // in what is found.
  struct Scope : ResourceObject {
    ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
    ResourceEntry entry;
  };
  Scope* scope_;
  uint32_t* root_ = nullptr;
  float* record_ = nullptr;
  ItemEntry entry_;
};

// A ship's module rack as far as the shake reads it: its listeners, told
// when the test says so, and its modules by index.
class ShakenRack final : public ComponentBase, public IModuleProvider {
 public:
  static constexpr const char* kClassName = "CameraTestShakenRack";
  ShakenRack(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
  }
  // Indices start at 3, so a reader that counts from 0 instead of asking for the first index
  // misses the modules. Two modules give 3 to 4; an empty rack gives a last index of 2, below the
  // first, which makes the range empty.
  int32_t GetFirstModuleIndex() const override { return 3; }
  int32_t GetLastModuleIndex() const override { return 3 + static_cast<int32_t>(modules.size()) - 1; }
  GameObjectHandle GetModuleHandle(int32_t index) const override {
    const int32_t at = index - 3;
    // An index outside the range yields an empty handle, not a failure.
    return at >= 0 && at < static_cast<int32_t>(modules.size()) ? modules[at] : GameObjectHandle();
  }
  void AddListener(IModuleListener* listener) override { listeners.push_back(listener); }
  void RemoveListener(IModuleListener* listener) override {
    // Counted even when the listener is not in the list, so a test can detect a call that would
    // otherwise leave no trace.
    ++removals;
    std::erase(listeners, listener);
  }
  void ModulesChanged() {
    // Walks a copy, because a listener may add or remove itself while it is being told.
    for (IModuleListener* l : std::vector<IModuleListener*>(listeners)) l->OnModulesChanged();
  }
  void ShutDownRack() {
    const std::vector<IModuleListener*> told = listeners;
    // The list is emptied before anyone is told, so a listener that answers by calling
    // RemoveListener changes only the removal count.
    listeners.clear();
    for (IModuleListener* l : told) l->OnProviderShutdown(this);
  }

  std::vector<GameObjectHandle> modules;
  std::vector<IModuleListener*> listeners;
  int removals = 0;
};

class ImpactModule final : public ComponentBase, public IModuleImpact {
 public:
  static constexpr const char* kClassName = "CameraTestImpactModule";
  ImpactModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleImpact>(registry, this, clearing);
  }
  float GetImpactShakeLevel() const override { return level; }
  float level = 0.0f;
};

// Only ITargetCalculation is registered; the target state is reached through it, at index 0, and
// any other index gives null. Tests switch ships by writing the handle directly, and the
// simulations see the change in the next frame.
class ShipTarget final : public ComponentBase, public ITargetCalculation, public ITargetState {
 public:
  static constexpr const char* kClassName = "CameraTestShipTarget";
  ShipTarget(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ITargetCalculation>(registry, this, clearing);
  }
  ITargetState* GetTargetState(uint32_t index) override { return index == 0 ? this : nullptr; }
  void SetTargetObject(const GameObjectHandle& object) override { ship = object; }
  void SetTargetPoint(const GameObjectHandle& object, const char*) override { ship = object; }
  GameObjectHandle GetTargetObject() const override { return ship; }
  GameObjectHandle ship;
};

class ShipShake : public camera_test::CameraWorld {
 protected:
  void SetUp() override {
    CameraWorld::SetUp();
    // The service, the stack and the shake's block all carry the name MainView, which ties them
    // together. The two data structs are members so that the pointers passed to the prototype stay
    // valid for the whole test.
    serviceData_ = {0, 0, Text("MainView")};
    stackData_ = {0, 0, Modes({0}), 1, Text("MainView"), 60.0f, 0.5f, 20000.0f, 0};
    ObjectPrototype& s = NewPrototype("ShakenShip");
    ASSERT_TRUE(s.AddComponent(oStringA(ShakenShip::kClassName)));
    // The ship goes live before the cameras because the target component needs its handle before
    // the shake is created and started.
    shipHandle_ = MakeLive(s);
    ship_ = ComponentOf<ShakenShip>(shipHandle_);
    ObjectPrototype& p = NewPrototype("Cameras");
    ASSERT_TRUE(p.AddComponentByKey(CameraManager::kClassKey));
    ASSERT_TRUE(p.AddComponentByKey(CameraStackService::kClassKey, &serviceData_, sizeof serviceData_));
    ASSERT_TRUE(p.AddComponentByKey(CameraStackComponent::kClassKey, &stackData_, sizeof stackData_));
    ASSERT_TRUE(p.AddComponent(oStringA(ShipTarget::kClassName)));
    cameras_ = MakeLive(p);
    ComponentOf<ShipTarget>(cameras_)->ship = shipHandle_;
    // Interface lookups go to the cameras object through its target component, while the data span
    // is the fixture's arena block, in which both the activity's words and its text lie.
    owner_ = std::make_unique<camera_test::DataOwner>(ComponentOf<ShipTarget>(cameras_), Data());
    const uint32_t block[] = {CameraShakeSimulation::kClassKey, Text("MainView").Offset(), 2, 0};
    block_ = InData(block);
    shake_ = static_cast<CameraShakeSimulation*>(
        FindActivityFactory(CameraShakeSimulation::kClassKey)->Create(owner_.get(), block_, 4));
    shake_->StartAll();
  }
  // An inertial camera in layer 3 of the mode (simulation order 0).
  InertialCameraSimulation* MakeInertia(uint32_t mode, float decay = 0.0f, float gain = 0.0f) {
    // The block consists of 32-bit words, so the two floats go in as their bit patterns; a plain
    // conversion would cut 0.5 to 0.
    const uint32_t block[] = {
        InertialCameraSimulation::kClassKey, Text("MainView").Offset(), 3, 0, mode, Bits(decay), Bits(gain)};
    inertiaBlock_ = InData(block);
    // Call this at most once in a test: the fixture keeps a single pointer, and TearDown destroys
    // only the simulation it finds there.
    inertia_ = static_cast<InertialCameraSimulation*>(
        FindActivityFactory(InertialCameraSimulation::kClassKey)->Create(owner_.get(), inertiaBlock_, 7));
    inertia_->StartAll();
    return inertia_;
  }
  void TearDown() override {
    // The activities go first, while their owner, the objects and the arena blocks they use still
    // exist; the base class frees those last. The inertial camera is there only in tests that made
    // one.
    if (inertia_ != nullptr) inertia_->Destroy();
    shake_->Destroy();
    ComponentOf<ShipTarget>(cameras_)->ship.Reset();
    owner_.reset();
    CameraWorld::TearDown();
  }

  // As members these exist before SetUp adds components by the class names, and they outlast the
  // base TearDown, which waits for the last objects to go.
  ComponentType<ShakenShip> shipType_{ShakenShip::kClassName, 2};
  ComponentType<ShakenRack> rackType_{ShakenRack::kClassName, 2};
  ComponentType<ImpactModule> impactType_{ImpactModule::kClassName, 2};
  ComponentType<ShipTarget> targetType_{ShipTarget::kClassName, 2};
  CameraStackServiceData serviceData_{};
  CameraStackData stackData_{};
  GameObjectHandle shipHandle_, cameras_;
  ShakenShip* ship_ = nullptr;
  std::unique_ptr<camera_test::DataOwner> owner_;
  const uint32_t* block_ = nullptr;
  const uint32_t* inertiaBlock_ = nullptr;
  CameraShakeSimulation* shake_ = nullptr;
  InertialCameraSimulation* inertia_ = nullptr;
};

TEST_F(ShipShake, TheFactorsFollowSpeedAndSidewaysMotionOverTwiceTheShipsLimits) {
  struct Case {
    oVector4 velocity;
    float speed;
    float sideways;
  } cases[] = {
      {oVector4(0.0f, 0.0f, 2.0f), 0.0f, 0.0f},                  // 1 % of 200 m/s
      {oVector4(0.0f, 0.0f, 102.0f), 0.5f, 0.0f},                // 51 %
      {oVector4(0.0f, 0.0f, 500.0f), 1.0f, 0.0f},                // past the limit
      {oVector4(51.0f, 0.0f, 0.0f), 0.235f * 1.0204082f, 0.5f},  // and 51 % of 100 m/s sideways
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.velocity.x() + c.velocity.z());
    ship_->velocity = c.velocity;
    Frame();
    // Twice the top speed is 2 x 100 = 200; twice the lateral limit is 2 x 100 x 0.5 = 100.
    EXPECT_FLOAT_EQ(shake_->SpeedNormaliser(), 200.0f);
    EXPECT_FLOAT_EQ(shake_->SidewaysNormaliser(), 100.0f);
    // Sideways motion counts towards speed too. In the last case 51 / 200 = 0.255, less the dead
    // 0.02 is 0.235, and divided by 0.98 about 0.24.
    EXPECT_NEAR(shake_->SpeedFactor(), c.speed, 1e-5f);
    EXPECT_NEAR(shake_->SidewaysFactor(), c.sideways, 1e-5f);
  }
}

TEST_F(ShipShake, ACockpitShakeLevelShakesAtRestAndAJumpHoldsTheLastOffset) {
  ship_->shake = 0.3f;
  Frame();
  // The level reaches the factors unchanged: put through the dead zone, 0.3 would come out as
  // about 0.286.
  EXPECT_FLOAT_EQ(shake_->SpeedFactor(), 0.3f);
  EXPECT_FLOAT_EQ(shake_->SidewaysFactor(), 0.3f);
  // The constant group lifts the camera; the others turn it.
  const CameraSettings* top = ComponentOf<CameraStackComponent>(cameras_)->Stack().TopCamera();
  EXPECT_EQ(top->transform.translation.x(), 0.0f);
  EXPECT_NE(top->transform.translation.y(), 0.0f);
  // Only the size is compared, so the sign of the lift is left open.
  EXPECT_NEAR(std::fabs(top->transform.translation.y()), std::fabs(shake_->Offset().translation.y()), 1e-7f);
  EXPECT_NE(shake_->Offset().rows[2].y(), 0.0f);  // pitched

  const oMatrix44 before = shake_->Offset();
  ship_->jumping = true;
  // A new level during the jump would show in the factors if the frame still computed them; 0.3
  // must stay.
  ship_->shake = 0.9f;
  Frame();
  EXPECT_FLOAT_EQ(shake_->SpeedFactor(), 0.3f);
  for (int r = 0; r < 4; ++r) {
    // Compared exactly, because the offset has to be held and not worked out again.
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(shake_->Offset().Row(r).Lane(lane), before.Row(r).Lane(lane));
  }
}

// The response time is 0.001 s and a frame lasts about 0.0167 s, so one frame covers it many times
// over and the offsets can be checked against their full targets.
TEST_F(ShipShake, AShortResponseTimeReachesTheInertialTargetsInOneFrame) {
  constexpr float kRad = 0.017453292f;
  InertialCameraSimulation* inertia = MakeInertia(0);
  // Full yaw and pitch rates, half the roll rate; half the forward
  // acceleration; forward at half the top speed.
  ship_->angular = oVector4(30.0f * kRad, 20.0f * kRad, 30.0f * kRad, 0.0f);
  ship_->acceleration = oVector4(0.0f, 0.0f, 25.0f, 0.0f);
  ship_->velocity = oVector4(0.0f, 0.0f, 50.0f, 0.0f);
  Frame();
  // Rotation holds yaw in x, pitch in y and roll in z, whereas the angular velocity has pitch in x
  // and yaw in y. Yaw at 20 of 20 degrees a second gives the full 5 degrees, and roll at 30 of 60
  // gives half of 4.
  EXPECT_NEAR(inertia->Rotation().x(), -5.0f * kRad, 1e-6f);
  EXPECT_NEAR(inertia->Rotation().y(), 6.0f * kRad, 1e-6f);
  EXPECT_NEAR(inertia->Rotation().z(), -0.5f * 4.0f * kRad, 1e-6f);
  EXPECT_NEAR(inertia->Translation().z(), 0.5f * 0.3f, 1e-6f);
  EXPECT_NEAR(inertia->FieldOfViewOffset(), 0.5f * 3.0f, 1e-5f);
  // Pitching down takes the other gain.
  ship_->angular = oVector4(-30.0f * kRad, 0.0f, 0.0f, 0.0f);
  Frame();
  EXPECT_NEAR(inertia->Rotation().y(), 7.0f * kRad, 1e-6f);
  // The field of view stays within twice its gain.
  ship_->velocity = oVector4(0.0f, 0.0f, 5000.0f, 0.0f);
  Frame();
  // At 50 times the top speed the gain alone would ask for 150 degrees; the bound leaves 2 x 3 =
  // 6.
  EXPECT_NEAR(inertia->FieldOfViewOffset(), 6.0f, 1e-5f);
}

TEST_F(ShipShake, DuringAJumpTheInertialOffsetsFadeToZeroInTwoSeconds) {
  InertialCameraSimulation* inertia = MakeInertia(1, 0.0f, 0.5f);
  ship_->angular = oVector4(0.2f, 0.1f, 0.0f, 0.0f);
  ship_->acceleration = oVector4(10.0f, 0.0f, 0.0f, 0.0f);
  Frame();
  // Without offsets to begin with, the zeros expected after the fade would prove nothing.
  ASSERT_NE(inertia->Rotation().x(), 0.0f);
  ASSERT_NE(inertia->Translation().x(), 0.0f);
  ship_->jumping = true;
  // Four frames of 0.5 s make up the two seconds. The checks are for exact zero, so the fade must
  // land there and not merely come close; the fifth frame shows that it does not run past.
  for (int i = 0; i < 4; ++i) Frame(0.5f);
  EXPECT_EQ(inertia->Rotation().x(), 0.0f);
  EXPECT_EQ(inertia->Translation().x(), 0.0f);
  EXPECT_EQ(inertia->FieldOfViewOffset(), 0.0f);
  Frame(0.5f);
  EXPECT_EQ(inertia->Rotation().y(), 0.0f);
}

TEST_F(ShipShake, TheShakeListensToOneShipsModulesAtATime) {
  ObjectPrototype& racked = NewPrototype("RackedShip");
  ASSERT_TRUE(racked.AddComponent(oStringA(ShakenShip::kClassName)));
  ASSERT_TRUE(racked.AddComponent(oStringA(ShakenRack::kClassName)));
  ObjectPrototype& impact = NewPrototype("ImpactModule");
  ASSERT_TRUE(impact.AddComponent(oStringA(ImpactModule::kClassName)));
  ObjectPrototype& plain = NewPrototype("PlainModule");
  const GameObjectHandle other = MakeLive(racked);
  ShakenRack* rack = ComponentOf<ShakenRack>(other);
  const GameObjectHandle first = MakeLive(impact), second = MakeLive(impact);
  ComponentOf<ImpactModule>(first)->level = 0.4f;
  ComponentOf<ImpactModule>(second)->level = 0.6f;
  // The plain module comes first and has no impact interface, so the search must pass over index 3
  // and settle on index 4.
  rack->modules = {MakeLive(plain), first};
  ShipTarget* target = ComponentOf<ShipTarget>(cameras_);
  // Comparing the whole list catches a listener added twice as well as one missing.
  const std::vector<IModuleListener*> justShake{shake_};

  // The first module that reports impacts shakes the camera at rest.
  target->ship = other;
  Frame();
  EXPECT_EQ(rack->listeners, justShake);
  EXPECT_EQ(shake_->ImpactModule(), first);
  EXPECT_FLOAT_EQ(shake_->SpeedFactor(), 0.4f);
  // A change of modules picks again, without listening twice.
  rack->modules = {second};
  rack->ModulesChanged();
  // The new module is picked within the notification itself, before another frame runs.
  EXPECT_EQ(shake_->ImpactModule(), second);
  Frame();
  EXPECT_EQ(rack->listeners, justShake);
  EXPECT_FLOAT_EQ(shake_->SpeedFactor(), 0.6f);

  // Another ship (without a rack): the listener leaves the first.
  target->ship = shipHandle_;
  Frame();
  EXPECT_TRUE(rack->listeners.empty());
  EXPECT_FALSE(shake_->IsListening());
  // This ship is at rest with no shake level, so anything above zero would be left over from the
  // module of the previous ship.
  EXPECT_FLOAT_EQ(shake_->SpeedFactor(), 0.0f);

  // Back again; the rack shuts down: the shake lets go of it and never
  // calls it again, not even at Stop.
  target->ship = other;
  Frame();
  ASSERT_EQ(rack->listeners, justShake);
  rack->ShutDownRack();
  EXPECT_FALSE(shake_->IsListening());
  EXPECT_FALSE(shake_->ImpactModule().IsSet());
  // The rack has already emptied its list, so a stray call at Stop could be seen only in this
  // count.
  const int removals = rack->removals;
  shake_->StopAll();
  EXPECT_EQ(rack->removals, removals);

  // Stop leaves a rack it listens to.
  shake_->StartAll();
  Frame();
  ASSERT_EQ(rack->listeners, justShake);
  shake_->StopAll();
  EXPECT_TRUE(rack->listeners.empty());
}

}  // namespace
