// The cameras placed by their owner's target: at the target with its local
// frame, without a target at the origin, the target's weight by the
// register flag, looking back at the target from a distance, and from an
// offset in the target's frame when the rig node is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/activities/activity_type.h"
#include "game/cameras/camera_manager.h"
#include "game/cameras/field_cameras.h"
#include "game/interfaces/target_calculation.h"
#include "tests/game/cameras/camera_fixture.h"

namespace {

using camera_test::Bits;

// One object plays both the target calculation and the state it hands out. Only the calculation is
// registered as an interface; the state is reached through GetTargetState, which gives null while
// `present` is false.
class Placer final : public ComponentBase, public ITargetCalculation, public ITargetState {
 public:
  static constexpr const char* kClassName = "CameraTestPlacer";
  Placer(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ITargetCalculation>(registry, this, clearing);
  }
  ITargetState* GetTargetState(uint32_t) override { return present ? this : nullptr; }
  void SetTargetObject(const GameObjectHandle& object) override { target = object; }
  void SetTargetPoint(const GameObjectHandle& object, const char*) override { target = object; }
  GameObjectHandle GetTargetObject() const override { return target; }
  // Both matrices are written even when no target is set, so the return value alone says whether
  // they count.
  bool GetTargetTransforms(oMatrix44* w, oMatrix44* l) override {
    *w = world;
    *l = local;
    return target.IsSet();
  }
  bool present = true;
  GameObjectHandle target;
  oMatrix44 world = oMatrix44::Identity();
  oMatrix44 local = oMatrix44::Identity();
};

class PlacedCameras : public camera_test::CameraWorld {
 protected:
  void SetUp() override {
    CameraWorld::SetUp();
    serviceData_ = {0, 0, Text("External")};
    stackData_ = {0, 0, Modes({0}), 1, Text("External"), 60.0f, 0.5f, 20000.0f, 0};
    ObjectPrototype& p = NewPrototype("Cameras");
    ASSERT_TRUE(p.AddComponentByKey(CameraManager::kClassKey));
    ASSERT_TRUE(p.AddComponentByKey(CameraStackService::kClassKey, &serviceData_, sizeof serviceData_));
    ASSERT_TRUE(p.AddComponentByKey(CameraStackComponent::kClassKey, &stackData_, sizeof stackData_));
    ASSERT_TRUE(p.AddComponent(oStringA(Placer::kClassName)));
    cameras_ = MakeLive(p);
    placer_ = ComponentOf<Placer>(cameras_);
    owner_ = std::make_unique<camera_test::DataOwner>(placer_, Data());
    // The pointer is fetched once and read again after later frames, so the tests depend on the
    // stack keeping its top camera settings at the same address.
    top_ = ComponentOf<CameraStackComponent>(cameras_)->Stack().TopCamera();
  }
  // The activities go first, while the owner they were created with still exists. The target is
  // reset because the tests point it at `cameras_`, the very object that holds the placer, and
  // that handle should not outlive the base tear-down.
  void TearDown() override {
    for (Activity* a : made_) a->Destroy();
    placer_->target.Reset();
    owner_.reset();
    CameraWorld::TearDown();
  }
  template <class T>
  T* Make(std::vector<uint32_t> fields) {
    // The first three words are common to these activities: class key, stack name and 0. The
    // fields a test passes follow from word 3 on, so InspectCamera with its single distance gets a
    // block of four words.
    std::vector<uint32_t> block = {T::kClassKey, Text("External").Offset(), 0};
    block.insert(block.end(), fields.begin(), fields.end());
    Activity* a =
        FindActivityFactory(T::kClassKey)->Create(owner_.get(), InData(block), static_cast<uint32_t>(block.size()));
    // Stored before the start, so TearDown also destroys an activity whose test ends early.
    made_.push_back(a);
    a->StartAll();
    return static_cast<T*>(a);
  }

  ComponentType<Placer> placerType_{Placer::kClassName, 2};
  CameraStackServiceData serviceData_{};
  CameraStackData stackData_{};
  GameObjectHandle cameras_;
  Placer* placer_ = nullptr;
  std::unique_ptr<camera_test::DataOwner> owner_;
  const CameraSettings* top_ = nullptr;
  std::vector<Activity*> made_;
};

TEST_F(PlacedCameras, APlacedCameraSitsAtItsTargetInTheTargetsLocalFrameOrAtTheOrigin) {
  placer_->present = false;
  Make<PlacedCamera>({1});
  Frame();
  EXPECT_FLOAT_EQ(top_->transform.translation.x(), 0.0f);
  EXPECT_FLOAT_EQ(top_->transform.rows[0].x(), 1.0f);

  // The target appears while the activity is already running; the next frame has to pick it up
  // without a restart.
  placer_->present = true;
  placer_->target = cameras_;
  placer_->world.translation = oVector4(5.0f, 0.0f, 0.0f, 1.0f);
  placer_->local.translation = oVector4(1.0f, 0.0f, 0.0f, 1.0f);
  Frame();
  EXPECT_FLOAT_EQ(top_->transform.translation.x(), 5.0f);
  EXPECT_FLOAT_EQ(top_->thirdTransform.translation.x(), 1.0f);
  // With no rotation in either matrix the local part simply comes off the world position: 5 − 1 =
  // 4.
  EXPECT_FLOAT_EQ(top_->secondTransform.translation.x(), 4.0f);
  // Registered without a camera target ship: the target weighs 1.
  const auto* weight = top_->objectWeights.Find(cameras_);
  // A missing entry has to end the test here, since the next line dereferences the pointer.
  ASSERT_NE(weight, nullptr);
  EXPECT_FLOAT_EQ(weight->value, 1.0f);
}

TEST_F(PlacedCameras, WithoutTheRegisterFlagTheWeightsAreCleared) {
  placer_->target = cameras_;
  Make<PlacedCamera>({0});
  Frame();
  EXPECT_EQ(top_->objectWeights.Count(), 0u);
}

// The distance of 5 runs along the target's x axis, so a target at (0, 0, 10) puts the camera at
// (5, 0, 10). Its z axis then points back along −x, and up stays +y.
TEST_F(PlacedCameras, AnInspectCameraLooksBackAtItsTargetFromItsDistance) {
  placer_->target = cameras_;
  placer_->world.translation = oVector4(0.0f, 0.0f, 10.0f, 1.0f);
  Make<InspectCamera>({Bits(5.0f)});
  Frame();
  EXPECT_FLOAT_EQ(top_->transform.translation.x(), 5.0f);
  EXPECT_FLOAT_EQ(top_->transform.translation.z(), 10.0f);
  EXPECT_NEAR(top_->transform.rows[2].x(), -1.0f, 1e-6f);
  EXPECT_NEAR(top_->transform.rows[1].y(), 1.0f, 1e-6f);
  EXPECT_EQ(top_->secondFlag, 0);
}

TEST_F(PlacedCameras, AFixedInspectCameraWithoutItsNodeTakesTheOffsetInTheTargetsFrame) {
  placer_->target = cameras_;
  // The target turned a quarter about Y: its Z axis is world +x.
  placer_->world.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  placer_->world.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  placer_->world.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  // No node "Nose" exists, so the offsets 2 up and −4 along the target's z axis apply. That axis
  // is world +x, which gives x = 100 − 4 = 96 and y = 2.
  auto* fixed = Make<InspectCameraFixed>({Text("Nose").Offset(), 0, Bits(2.0f), Bits(-4.0f)});
  EXPECT_FALSE(fixed->HasNode());
  Frame();
  EXPECT_FLOAT_EQ(top_->transform.translation.x(), 96.0f);
  EXPECT_FLOAT_EQ(top_->transform.translation.y(), 2.0f);
  // It looks at the target's origin, its up toward the target's up.
  const float len = std::sqrt(16.0f + 4.0f);
  EXPECT_NEAR(top_->transform.rows[2].x(), 4.0f / len, 1e-6f);
  EXPECT_NEAR(top_->transform.rows[2].y(), -2.0f / len, 1e-6f);
  EXPECT_GT(top_->transform.rows[1].y(), 0.0f);
  // The view is tilted down, so the target's up (0, 1, 0) is not at right angles to it: their dot
  // product is about −0.447. The camera's up has to be straightened against the view direction to
  // pass.
  EXPECT_NEAR(Dot3f(top_->transform.rows[1], top_->transform.rows[2]), 0.0f, 1e-6f);
}

// The reach is the hit distance less 5, but at least 10. A hit at 8 would give 3 and is raised to
// 10, a hit at 15 gives exactly 10, and a hit at 20 gives 15.
TEST(DeathCameraReach, TheCameraStopsFiveMetresShortOfAnObstacleButNotNearerThanTen) {
  struct Case {
    float hit, reach;
  } cases[] = {{6000.0f, 5995.0f}, {8.0f, 10.0f}, {15.0f, 10.0f}, {20.0f, 15.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(CameraShipDied::MaximumDistance(c.hit), c.reach) << c.hit;
}

TEST_F(PlacedCameras, TheDeathCameraRampsItsSpeedAwayFromTheShipAndLooksBack) {
  placer_->target = cameras_;
  placer_->world.translation = oVector4(0.0f, 0.0f, 50.0f, 1.0f);
  // Final 20 m/s from 0 over 2 s, straight along the ship's Z axis.
  auto* died = Make<CameraShipDied>({Bits(20.0f), Bits(0.0f), Bits(2.0f), 0, 0, Bits(1.0f)});
  EXPECT_FLOAT_EQ(died->MaximumDistance(), 5995.0f);  // open sky
  for (int i = 0; i < 60; ++i) Frame(1.0f / 60.0f);
  // Speed grows by 10 m/s each second, so one second covers ½ · 10 · 1² = 5 m. Sixty discrete
  // steps can miss that by about 0.083 m either way, which is why the tolerance is 0.1.
  EXPECT_NEAR(died->Distance(), 5.0f, 0.1f);
  for (int i = 0; i < 60; ++i) Frame(1.0f / 60.0f);
  const float atTwo = died->Distance();
  for (int i = 0; i < 60; ++i) Frame(1.0f / 60.0f);
  // After two seconds the speed is constant, so one more second adds exactly 20 m and the
  // tolerance can be tight.
  EXPECT_NEAR(died->Distance() - atTwo, 20.0f, 1e-3f);
  EXPECT_NEAR(top_->transform.translation.z(), 50.0f + died->Distance(), 1e-3f);
  EXPECT_NEAR(top_->transform.rows[2].z(), -1.0f, 1e-6f);
  EXPECT_EQ(top_->secondFlag, 0);
}

}  // namespace
