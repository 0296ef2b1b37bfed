// The headlook camera: its axes target, spring time and response curves as
// tables; in a camera object over a ship that offers HeadlookState, the
// spring toward the headlook axes inside the angle box, nothing moving
// while the headlook is disabled, the field of view and turn applied to
// the camera from below, the tracker followed at once after a snap, a
// look-at bone straight ahead and a yaw limit of 0; and the target bone
// activity's registration.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/activities/activity_type.h"
#include "engine/input/hmd/head_tracker.h"
#include "engine/input/hmd/oculus_component.h"
#include "engine/objects/generic_params_component.h"
#include "game/cameras/camera_manager.h"
#include "game/cameras/headlook_camera.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/target_calculation.h"
#include "tests/game/cameras/camera_fixture.h"

namespace {

using camera_test::Bits;
constexpr float kRad = 0.017453292f;

TEST(HeadlookTargets, TheAxesReachTheLimitsAndThePitchCurveBetween) {
  const float a = 1.0f, b = 0.8f, c = -0.4f;
  struct Case {
    float yaw, pitch;
    // The pitch target is a parabola through c at -1, 0 at 0 and b at 1, because the upward and
    // downward limits differ. At 0.5 it gives (0.8 - 0.4) / 8 + (0.8 + 0.4) / 4 = 0.05 + 0.3 =
    // 0.35, while yaw is linear and gives 0.5.
    float targetYaw, targetPitch;
  } cases[] = {{1.0f, 1.0f, a, b},
               {-1.0f, -1.0f, -a, c},
               {0.0f, 0.0f, 0.0f, 0.0f},
               {0.5f, 0.5f, 0.5f * a, (b + c) / 8.0f + (b - c) / 4.0f}};
  for (const Case& t : cases) {
    const oVector4 target = HeadlookCamera::AxesTarget(t.yaw, t.pitch, a, b, c);
    EXPECT_FLOAT_EQ(target.x(), t.targetYaw) << t.yaw;
    EXPECT_FLOAT_EQ(target.y(), t.targetPitch) << t.pitch;
  }
  // The spring's time step is the frame time clamped to between 1/60 s and 0.05 s: 0.2 becomes
  // 0.05, 0.001 becomes 1/60 and 0.03 passes unchanged.
  struct Step {
    float dt, spring;
  } steps[] = {{0.2f, 0.05f}, {0.001f, 1.0f / 60.0f}, {0.03f, 0.03f}};
  for (const Step& s : steps) EXPECT_FLOAT_EQ(HeadlookCamera::SpringTime(s.dt), s.spring) << s.dt;
}

TEST(HeadlookTargets, TheResponseCurveRisesFromZeroToItsScaleAndMirrorsOnlyWhenAsked) {
  HeadlookCurve curve{2.0f, 3.0f, 4.0f, false};
  EXPECT_NEAR(curve.Evaluate(0.5f), 2.0f / 5.0f, 1e-5f);
  EXPECT_NEAR(curve.Evaluate(0.0f), 0.0f, 1e-3f);
  EXPECT_NEAR(curve.Evaluate(5.0f), 2.0f, 1e-3f);  // clamped to 0.999
  // Without mirroring the sign of the input is dropped, so -0.5 also gives 2 / 5 = 0.4; with
  // mirroring it gives -0.4.
  EXPECT_FLOAT_EQ(curve.Evaluate(-0.5f), curve.Evaluate(0.5f));
  curve.mirror = true;
  EXPECT_FLOAT_EQ(curve.Evaluate(-0.5f), -curve.Evaluate(0.5f));
}

// The ship: its headlook state and a rig with a "Camera" node and bones.
class HeadlookShip final : public ComponentBase, public IKinematicRig {
 public:
  static constexpr const char* kClassName = "CameraTestHeadlookShip";
  HeadlookShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // Both nodes are at height 1 and the second is 5 further along z, so the direction from the
    // camera node to it has no yaw and no pitch.
    nodes[0].local.translation = oVector4(0.0f, 1.0f, 0.0f, 1.0f);  // "Camera"
    nodes[1].local.translation = oVector4(0.0f, 1.0f, 5.0f, 1.0f);  // "Ahead"
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // The state is a plain struct offered by its address, so what a test writes to ship_->state is
    // what the headlook reads, and its results come back in the same struct.
    RegisterInterface<HeadlookState>(registry, &state, clearing);
    RegisterInterface<IKinematicRig>(registry, this, clearing);
  }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  uint32_t FindNodesByName(const char* name, uint32_t* out, uint32_t) const override {
    const std::string n = name;
    if (n != "Camera" && n != "Ahead") return 0;
    *out = n == "Camera" ? 0 : 1;
    return 1;
  }
  const KinematicOutput* GetNodeBinding(uint32_t node) const override { return node < 2 ? &nodes[node] : nullptr; }
  HeadlookState state;
  KinematicOutput nodes[2];
};

class Surroundings final : public ComponentBase,
                           public ITargetCalculation,
                           public ITargetState,
                           public IHeadTracker,
                           public IPlayerViewState {
 public:
  static constexpr const char* kClassName = "CameraTestHeadlookSurroundings";
  Surroundings(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // ITargetState is not registered here; it is reached through GetTargetState. The display is
  // registered as a member object and not as this component.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ITargetCalculation>(registry, this, clearing);
    RegisterInterface<IHeadTracker>(registry, this, clearing);
    RegisterInterface<IPlayerViewState>(registry, this, clearing);
    RegisterInterface<IOculus>(registry, &display, clearing);
  }
  ITargetState* GetTargetState(uint32_t) override { return this; }
  void SetTargetObject(const GameObjectHandle& object) override { ship = object; }
  void SetTargetPoint(const GameObjectHandle& object, const char*) override { ship = object; }
  GameObjectHandle GetTargetObject() const override { return ship; }
  oMatrix44* GetHeadTransform(oMatrix44* out) const override { return out; }
  oVector4 GetRotation() const override { return headAngles; }
  oVector4 GetPosition() const override { return headPlace; }
  bool HasTrackers() const override { return tracking; }
  bool IsActive() const override { return tracking; }
  bool IsLookingAround() const override { return looking; }
  GameObjectHandle ship;
  camera_test::FakeOculus display;
  bool tracking = false;
  bool looking = false;
  oVector4 headAngles = oVector4::Zero();
  oVector4 headPlace = oVector4::Zero();
};

class Headlook : public camera_test::CameraWorld {
 protected:
  void SetUp() override {
    CameraWorld::SetUp();
    serviceData_ = {0, 0, Text("Cockpit")};
    stackData_ = {0, 0, Modes({0}), 1, Text("Cockpit"), 60.0f, 0.5f, 20000.0f, 0};
    ObjectPrototype& s = NewPrototype("HeadlookShip");
    ASSERT_TRUE(s.AddComponent(oStringA(HeadlookShip::kClassName)));
    shipHandle_ = MakeLive(s);
    ship_ = ComponentOf<HeadlookShip>(shipHandle_);
    ship_->state.enabled = 1;
    ObjectPrototype& p = NewPrototype("Cameras");
    ASSERT_TRUE(p.AddComponentByKey(CameraManager::kClassKey));
    ASSERT_TRUE(p.AddComponentByKey(CameraStackService::kClassKey, &serviceData_, sizeof serviceData_));
    ASSERT_TRUE(p.AddComponentByKey(CameraStackComponent::kClassKey, &stackData_, sizeof stackData_));
    // The headlook's pose lives in this component's parameter table, where the test of the
    // disabled headlook presets it by name.
    ASSERT_TRUE(p.AddComponent(oStringA(GenericParamsComponent::kClassName), &params_, sizeof params_));
    ASSERT_TRUE(p.AddComponent(oStringA(Surroundings::kClassName)));
    cameras_ = MakeLive(p);
    around_ = ComponentOf<Surroundings>(cameras_);
    around_->ship = shipHandle_;
    owner_ = std::make_unique<camera_test::DataOwner>(around_, Data());
    block_ = DataWords(kBlockWords);
  }
  void TearDown() override {
    // The headlook is destroyed while its owner and the ship still exist, and the handle to the
    // ship is released before the world takes its objects down.
    if (headlook_ != nullptr) headlook_->Destroy();
    around_->ship.Reset();
    owner_.reset();
    CameraWorld::TearDown();
  }
  // A headlook with stiffness k, damping ratio z, yaw limit 60, pitch up 40
  // and down -20 degrees, the displacement box +-0.1 m, no curves.
  void MakeHeadlook(float k, float z, float yawLimit = 60.0f) {
    const uint32_t head[] = {HeadlookCamera::kClassKey,
                             Text("Cockpit").Offset(),
                             0,
                             Bits(k),
                             Bits(z),
                             Bits(yawLimit),
                             Bits(40.0f),
                             Bits(-20.0f),
                             Bits(-0.1f),
                             Bits(-0.1f),
                             Bits(-0.1f),
                             Bits(0.1f),
                             Bits(0.1f),
                             Bits(0.1f)};
    // The same block is reused for each headlook a test makes, so what the last one left is zeroed
    // first; curve values not set below stay 0.
    std::fill(block_, block_ + kBlockWords, 0u);
    std::copy(std::begin(head), std::end(head), block_);
    // Curve set 1, x: scale 0.2, steepness 1, bias 1.
    block_[1 + 13] = Bits(0.2f);
    // Offsets count from the word after the class key. Scale, steepness and bias take three lanes
    // each, so their x lanes lie three words apart, at words 14, 17 and 20 of the block.
    block_[1 + 16] = Bits(1.0f);
    block_[1 + 19] = Bits(1.0f);
    headlook_ =
        static_cast<HeadlookCamera*>(FindActivityFactory(HeadlookCamera::kClassKey)->Create(owner_.get(), block_, 54));
    headlook_->StartAll();
  }

  ComponentType<HeadlookShip> shipType_{HeadlookShip::kClassName, 2};
  ComponentType<Surroundings> aroundType_{Surroundings::kClassName, 2};
  ComponentType<GenericParamsComponent> paramsType_{GenericParamsComponent::kClassName, 2};
  GenericParamsComponentData params_{};
  CameraStackServiceData serviceData_{};
  CameraStackData stackData_{};
  GameObjectHandle shipHandle_, cameras_;
  HeadlookShip* ship_ = nullptr;
  Surroundings* around_ = nullptr;
  static constexpr size_t kBlockWords = 54;
  std::unique_ptr<camera_test::DataOwner> owner_;
  uint32_t* block_ = nullptr;  // in the test's data
  HeadlookCamera* headlook_ = nullptr;
};

TEST_F(Headlook, TheSpringMovesTowardTheAxesByTheClampedTimeAndStaysInTheBox) {
  MakeHeadlook(100.0f, 1.0f);
  ship_->state.yaw = 1.0f;
  Frame(0.2f);  // integrates with 0.05 s
  const float target = 60.0f * kRad;
  // From rest the damping has nothing to act on. The velocity is updated first and the pose then
  // moves with the new velocity: v = 0.05 * 100 * 1.0472 = 5.236, and the pose becomes 0.05 *
  // 5.236 = 0.2618 rad.
  const float v = 0.05f * 100.0f * target;
  EXPECT_NEAR(headlook_->Pose(0).x(), 0.05f * v, 1e-5f);
  EXPECT_FLOAT_EQ(ship_->state.lastYaw, headlook_->Pose(0).x());
  EXPECT_NEAR(ship_->state.angularTravel, 0.05f * v, 1e-5f);

  // Undamped and stiff, the spring overshoots: the box holds it.
  headlook_->Destroy();
  headlook_ = nullptr;
  MakeHeadlook(10000.0f, 0.0f);
  // Without the box, the first step would move the pose by 0.05 * 0.05 * 10000 = 25 times its
  // distance from the target. Each frame is checked, since a later swing could hide an earlier
  // overshoot.
  for (int i = 0; i < 20; ++i) {
    Frame(0.05f);
    EXPECT_LE(std::fabs(headlook_->Pose(0).x()), target + 1e-6f) << i;
  }
}

TEST_F(Headlook, ADisabledHeadlookHoldsItsPoseAndTheCameraTakesTheTurnAndFieldOfView) {
  MakeHeadlook(100.0f, 1.0f);
  ship_->state.enabled = 0;
  ship_->state.yaw = 1.0f;
  auto* table = &ComponentOf<GenericParamsComponent>(cameras_)->Table();
  // Inserts four zeros if the array is absent. The headlook takes its pose from this array, so
  // writing to it places the pose directly, and the yaw axis of 1 must then have no effect.
  std::vector<float>* pose = table->GetOrInsert<ParamFloatArray>("HeadlookCamYPFov", std::vector<float>(4, 0.0f));
  ASSERT_NE(pose, nullptr);
  (*pose)[0] = 0.3f;   // yaw
  (*pose)[2] = 10.0f;  // degrees more field of view
  Frame();
  EXPECT_FLOAT_EQ(headlook_->Pose(0).x(), 0.3f);
  const CameraSettings* top = ComponentOf<CameraStackComponent>(cameras_)->Stack().TopCamera();
  EXPECT_NEAR(top->fieldOfView, 70.0f * kRad, 1e-6f);
  const oVector4 forward = top->transform.rows[2];
  EXPECT_NEAR(std::atan2(forward.x(), forward.z()), 0.3f, 1e-5f);
}

TEST_F(Headlook, AHeadTrackerIsFollowedAtOnceInsideItsLimits) {
  MakeHeadlook(100.0f, 1.0f);
  around_->tracking = true;
  // Yaw 2.0 is cut to 60 degrees, 1.0472 rad. Pitch 0.1 lies between -20 and 40 degrees and
  // passes, and the third angle arrives unchanged in Pose(1). One frame must reach all of this,
  // where the spring would have covered only part of the way.
  around_->headAngles = oVector4(2.0f, 0.1f, 0.2f, 0.0f);  // yaw past the limit
  around_->headPlace = oVector4(0.05f, 0.5f, 0.0f, 0.0f);  // up past the box
  Frame();
  EXPECT_FLOAT_EQ(headlook_->Pose(0).x(), 60.0f * kRad);
  EXPECT_FLOAT_EQ(headlook_->Pose(0).y(), 0.1f);
  EXPECT_FLOAT_EQ(headlook_->Pose(1).x(), 0.2f);
  EXPECT_FLOAT_EQ(headlook_->Pose(3).y(), 0.1f);
  EXPECT_FLOAT_EQ(headlook_->Pose(3).x(), 0.05f);
}

TEST_F(Headlook, ALookAtBoneAheadTargetsTheCentreAndAZeroYawLimitGivesTheCurvesNoInput) {
  // A yaw limit of 0 leaves no range to scale the yaw against, and a plain division by it would
  // not be finite; the isfinite checks below cover that case.
  for (float yawLimit : {60.0f, 0.0f}) {
    SCOPED_TRACE(yawLimit);
    if (headlook_ != nullptr) headlook_->Destroy();
    MakeHeadlook(100.0f, 1.0f, yawLimit);
    HeadlookTargetBone bone{0.1f, 5.0f, "Ahead"};
    ship_->state.targetBones.Append(&bone);
    Frame(0.05f);
    // The list holds pointers and bone is a local of this pass, so it has to be taken out before
    // the pass ends.
    ship_->state.targetBones.Clear();
    EXPECT_FLOAT_EQ(headlook_->SnapTimer(), 0.0f);
    EXPECT_NEAR(headlook_->Pose(0).x(), 0.0f, 1e-7f);
    EXPECT_NEAR(headlook_->Pose(0).y(), 0.0f, 1e-7f);
    // Field-of-view lane and the lean move toward 5 and 0.1 (+ the curve
    // of u = 0 on x).
    EXPECT_GT(headlook_->Pose(0).z(), 0.0f);
    EXPECT_GT(headlook_->Pose(2).z(), 0.0f);
    EXPECT_TRUE(std::isfinite(headlook_->Pose(2).x()));
    EXPECT_TRUE(std::isfinite(headlook_->Pose(3).x()));
  }
}

TEST_F(Headlook, TheHeadMountedCameraPutsTheHeadPoseOnTheCameraOnlyWithADisplay) {
  const uint32_t block[] = {OculusCamera::kClassKey, Text("Cockpit").Offset(), 0};
  std::copy(std::begin(block), std::end(block), block_);
  ActivityFactory* factory = FindActivityFactory(OculusCamera::kClassKey);
  // No display: in the layer, nothing acquired, no pass.
  auto* idle = static_cast<OculusCamera*>(factory->Create(owner_.get(), block_, 3));
  idle->StartAll();
  EXPECT_NE(idle->Layer(), nullptr);
  EXPECT_FALSE(idle->CameraPassSubscribed());
  idle->StopAll();
  EXPECT_TRUE(around_->display.requests.empty());
  idle->Destroy();

  around_->display.hmd = true;
  // Turned 0.2 rad about the up axis, 0.1 m up.
  const float c = std::cos(0.2f), s = std::sin(0.2f);
  // A turn by 0.2 about y puts the forward row at (sin 0.2, 0, cos 0.2), from which atan2(x, z)
  // below gets the 0.2 back.
  around_->display.pose.rows[0] = oVector4(c, 0.0f, -s, 0.0f);
  around_->display.pose.rows[2] = oVector4(s, 0.0f, c, 0.0f);
  around_->display.pose.translation = oVector4(0.0f, 0.1f, 0.0f, 1.0f);
  auto* oculus = static_cast<OculusCamera*>(factory->Create(owner_.get(), block_, 3));
  oculus->StartAll();
  EXPECT_TRUE(oculus->DisplayAcquired());
  ASSERT_EQ(around_->display.requests, std::vector<int32_t>{1});
  Frame();
  const CameraSettings* top = ComponentOf<CameraStackComponent>(cameras_)->Stack().TopCamera();
  EXPECT_NEAR(std::atan2(top->transform.rows[2].x(), top->transform.rows[2].z()), 0.2f, 1e-6f);
  EXPECT_FLOAT_EQ(top->transform.translation.y(), 0.1f);
  // 2 * atan(1) is 90 degrees, which cannot have come from the stack's 60, so the value must have
  // been replaced while the display was in use.
  EXPECT_NEAR(top->fieldOfView, 2.0f * std::atan(1.0f), 1e-6f);
  EXPECT_FLOAT_EQ(top->thirdTransform.translation.y(), 0.1f);
  EXPECT_NEAR(std::fabs(ship_->state.lastYaw), 0.2f, 1e-5f);
  EXPECT_NEAR(ship_->state.angularTravel, 0.2f, 1e-5f);
  oculus->StopAll();
  // The display is asked for with 1 at the start and given back with -1 at the stop, so the
  // requests balance; the idle camera above made neither.
  EXPECT_EQ(around_->display.requests, (std::vector<int32_t>{1, -1}));
  oculus->Destroy();
}

// An owner that finds the ship's headlook and the player's view state.
class ShipAndViewOwner final : public IActivityOwner {
 public:
  ShipAndViewOwner(HeadlookShip* ship, Surroundings* view) : ship_(ship), view_(view) {}
  GameObject* GetGameObject() const override { return ship_->GetOwner(); }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<HeadlookState>()) return &ship_->state;
    // The result leaves as void*, so it must first be converted to the exact interface:
    // Surroundings has several bases, and its own address need not be that of its IPlayerViewState
    // part.
    if (id == InterfaceIdFor<IPlayerViewState>()) return static_cast<IPlayerViewState*>(view_);
    return ship_->LookupInterface(id);
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return data; }
  // Set before the activity is created from this owner, because the block holds only an offset for
  // the bone name and not the text itself.
  ActivityDataSpan data;

 private:
  HeadlookShip* ship_;
  Surroundings* view_;
};

TEST_F(Headlook, TheTargetBoneIsRegisteredOnceWhileThePlayerDoesNotLookAround) {
  const uint32_t block[] = {HeadlookTargetBoneActivity::kClassKey, Text("Seat").Offset(), Bits(0.2f), Bits(3.0f)};
  std::copy(std::begin(block), std::end(block), block_);
  ShipAndViewOwner owner(ship_, around_);
  owner.data = Data();
  Activity* bone = FindActivityFactory(HeadlookTargetBoneActivity::kClassKey)->Create(&owner, block_, 4);
  bone->StartAll();
  auto* activity = static_cast<HeadlookTargetBoneActivity*>(bone);
  EXPECT_STREQ(activity->Entry().boneName, "Seat");
  struct Step {
    bool looking;
    uint32_t registered;
  } steps[] = {{false, 1}, {false, 1}, {true, 0}, {true, 0}, {false, 1}};
  // The repeated steps matter: a second frame without looking around must not append the bone
  // again, a second one with it must leave the list empty, and the last step shows that the bone
  // comes back.
  for (const Step& step : steps) {
    around_->looking = step.looking;
    Frame();
    ASSERT_EQ(ship_->state.targetBones.Count(), step.registered) << step.looking;
  }
  EXPECT_FLOAT_EQ(ship_->state.targetBones[0]->lean, 0.2f);
  EXPECT_FLOAT_EQ(ship_->state.targetBones[0]->fieldOfViewOffset, 3.0f);
  // The bone is still registered at this point, so stopping has to take it out of the ship's list.
  // The owner is a local, so the activity is also destroyed before the test returns.
  bone->StopAll();
  EXPECT_EQ(ship_->state.targetBones.Count(), 0u);
  EXPECT_FALSE(activity->IsRegistered());
  bone->Destroy();
}

}  // namespace
