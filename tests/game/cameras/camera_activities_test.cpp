// Camera activities in the "MainView" stack of a camera object (layers in
// modes 0, 1, 2): the field and clip-plane cameras (the configured one by
// the graphics options) and the placed origin
// over the base camera, the wait text while a stack is missing, a layer
// past the ten refused, the entry weight by the activity's blocks, and the
// simple shake's waves, offset and frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/graphics/graphics_options.h"
#include "game/cameras/camera_manager.h"
#include "game/cameras/camera_shake.h"
#include "game/cameras/field_cameras.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/game/cameras/camera_fixture.h"

namespace {

using camera_test::Bits;

struct ActivityDeleter {
  void operator()(Activity* activity) const { activity->Destroy(); }
};
using ActivityPtr = std::unique_ptr<Activity, ActivityDeleter>;

class CameraActivities : public camera_test::CameraWorld {
 protected:
  void SetUp() override {
    CameraWorld::SetUp();
    serviceData_ = {0, 0, Text("MainView")};
    stackData_ = {0, 0, Modes({0, 1, 2}), 3, Text("MainView"), 60.0f, 0.5f, 20000.0f, 0};
    ObjectPrototype& p = NewPrototype("StandInCameras");
    ASSERT_TRUE(p.AddComponentByKey(CameraManager::kClassKey));
    ASSERT_TRUE(p.AddComponentByKey(CameraStackService::kClassKey, &serviceData_, sizeof serviceData_));
    ASSERT_TRUE(p.AddComponentByKey(CameraStackComponent::kClassKey, &stackData_, sizeof stackData_));
    cameras_ = MakeLive(p);
    owner_ = std::make_unique<camera_test::DataOwner>(ComponentOf<CameraStackService>(cameras_), Data());
    stack_ = &ComponentOf<CameraStackComponent>(cameras_)->Stack();
  }
  void TearDown() override {
    activities_.clear();
    owner_.reset();
    CameraWorld::TearDown();
  }

  // An activity of the class from a block {key, stack name, layer, fields}.
  template <class T>
  T* Make(const char* stack, uint32_t layer, std::vector<uint32_t> fields = {}) {
    std::vector<uint32_t> block = {T::kClassKey, stack != nullptr ? Text(stack).Offset() : 0u, layer};
    block.insert(block.end(), fields.begin(), fields.end());
    ActivityFactory* factory = FindActivityFactory(T::kClassKey);
    EXPECT_NE(factory, nullptr);
    Activity* a = factory->Create(owner_.get(), InData(block), static_cast<uint32_t>(block.size()));
    activities_.emplace_back(a);
    return static_cast<T*>(a);
  }

  CameraStackServiceData serviceData_{};
  CameraStackData stackData_{};
  GameObjectHandle cameras_;
  std::unique_ptr<camera_test::DataOwner> owner_;
  CameraStack* stack_ = nullptr;
  std::vector<ActivityPtr> activities_;
};

TEST_F(CameraActivities, FieldAndClipCamerasAdjustTheCameraFromBelowInTheSameFrame) {
  // The origin under everything, then the field of view, then the planes.
  auto* spaced = Make<SpacedCamera>("MainView", 0);
  auto* fov = Make<FixedFOVCamera>("MainView", 1, {Bits(90.0f)});
  auto* planes = Make<OverrideClipPlanes>("MainView", 2, {1, Bits(0.1f), 0, Bits(5.0f)});
  for (CameraActivity* a : std::vector<CameraActivity*>{spaced, fov, planes}) {
    ReadinessReporter reporter(true);
    EXPECT_TRUE(a->IsReadyToStart(reporter));
    a->StartAll();
    EXPECT_TRUE(a->CameraPassSubscribed());
  }
  stack_->Layer(0).Output().transform.translation = oVector4(7.0f, 0.0f, 0.0f, 1.0f);
  Frame();
  const CameraSettings* top = stack_->TopCamera();
  EXPECT_FLOAT_EQ(top->fieldOfView, 90.0f * 0.017453292f);
  EXPECT_FLOAT_EQ(top->nearDistance, 0.1f);
  EXPECT_FLOAT_EQ(top->farDistance, 20000.0f);  // its flag is clear
  EXPECT_EQ(top->secondFlag, 0);
  EXPECT_FLOAT_EQ(top->transform.translation.x(), 0.0f);
  EXPECT_FLOAT_EQ(top->transform.rows[2].z(), 1.0f);

  // Both switches clear: the camera passes through.
  auto* idle = Make<OverrideClipPlanes>("MainView", 3, {0, Bits(0.1f), 0, Bits(5.0f)});
  idle->StartAll();
  Frame();
  EXPECT_FLOAT_EQ(stack_->LayerCamera(3)->nearDistance, 0.1f);
  EXPECT_FLOAT_EQ(stack_->LayerCamera(3)->farDistance, 20000.0f);

  // Stopped, the entries leave and the camera below comes back.
  fov->StopAll();
  EXPECT_FALSE(fov->CameraPassSubscribed());
  EXPECT_EQ(fov->Layer(), nullptr);
  Frame();
  EXPECT_FLOAT_EQ(stack_->TopCamera()->fieldOfView, 60.0f * 0.017453292f);
}

// A graphics manager whose display options the test sets, or none.
class OptionsGraphics final : public graphics_test::NullGraphicsManager {
 public:
  DisplayOptions* GetDisplayOptions() override { return hasOptions ? &options : nullptr; }
  DisplayOptions options;
  bool hasOptions = false;
};

TEST_F(CameraActivities, TheConfiguredFieldOfViewTakesTheGraphicsOptionsAngleOrPassesTheCameraThrough) {
  auto* configured = Make<ConfiguredFOVCamera>("MainView", 1, {Text("unused").Offset()});
  configured->StartAll();
  ASSERT_TRUE(configured->CameraPassSubscribed());
  // No graphics manager yet: the field of view below comes through.
  Frame();
  EXPECT_FLOAT_EQ(stack_->TopCamera()->fieldOfView, 60.0f * 0.017453292f);

  OptionsGraphics graphics;
  ASSERT_TRUE(global_.Register(InterfaceIdFor<IGraphicsManager>(), static_cast<IGraphicsManager*>(&graphics)));
  struct FovCase {
    const char* name;
    bool hasOptions;
    float degrees;
    float expected;  // radians
  } cases[] = {
      {"the default option", true, 56.249f, 56.249f * 0.017453292f},
      {"the widest option", true, DisplayOptions::kMaxFieldOfView, 2.0943951f},
      {"a manager without options", false, 90.0f, 60.0f * 0.017453292f},
  };
  for (const FovCase& c : cases) {
    SCOPED_TRACE(c.name);
    graphics.hasOptions = c.hasOptions;
    graphics.options.fieldOfView = c.degrees;
    Frame();
    EXPECT_FLOAT_EQ(stack_->TopCamera()->fieldOfView, c.expected);
    // Only the field of view is its own; the planes are the camera's below.
    EXPECT_FLOAT_EQ(stack_->TopCamera()->farDistance, 20000.0f);
  }
  // The activity goes before the manager the registry still names.
  activities_.clear();
}

TEST_F(CameraActivities, AMissingStackIsWaitedForByNameAndALayerPastTheTenIsRefused) {
  struct WaitCase {
    const char* stack;
    const char* text;
  } cases[] = {{"Nowhere", "Waiting for camera stack 'Nowhere' to be registered"},
               {nullptr, "Waiting for camera stack '<null>' to be registered"}};
  for (const WaitCase& c : cases) {
    auto* a = Make<FixedFOVCamera>(c.stack, 0, {Bits(70.0f)});
    ReadinessReporter reporter(true);
    EXPECT_FALSE(a->IsReadyToStart(reporter));
    EXPECT_STREQ(reporter.Text().Text(), c.text);
  }

  object_test::LogLines log;
  auto* far = Make<FixedFOVCamera>("MainView", 10, {Bits(70.0f)});
  far->StartAll();
  EXPECT_EQ(far->Layer(), nullptr);
  EXPECT_EQ(log.CountContaining("FixedFOVCamera: layer 10 of camera stack 'MainView'"), 1u);
  Frame();
  EXPECT_FLOAT_EQ(stack_->TopCamera()->fieldOfView, 60.0f * 0.017453292f);
}

TEST_F(CameraActivities, TheEntryWeighsByTheActivitysBlocksAndItsBlendValue) {
  ActivityFactory* factory = FindActivityFactory(FixedFOVCamera::kClassKey);
  ASSERT_NE(factory, nullptr);
  const uint32_t defaults[] = {FixedFOVCamera::kClassKey, 0, 0, Bits(50.0f)};
  struct WeightCase {
    const char* name;
    bool ownBlock;
    bool defaultBlock;
    oVector4 weight;
  } cases[] = {
      {"own block, no default", true, false, oVector4(0.75f, 1.0f, 1.0f, 1.0f)},
      {"own block and a default", true, true, oVector4(1.0f, 1.0f, 1.0f, 1.0f)},
      {"no block at all", false, false, oVector4(0.25f, 0.0f, 0.0f, 0.0f)},
  };
  for (const WeightCase& c : cases) {
    SCOPED_TRACE(c.name);
    factory->SetDefaultBlock(c.defaultBlock ? defaults : nullptr, c.defaultBlock ? 4 : 0);
    const uint32_t own[] = {FixedFOVCamera::kClassKey, 0, 0, Bits(50.0f)};
    ActivityPtr a(factory->Create(owner_.get(), c.ownBlock ? own : nullptr, 4));
    a->SetBaseFloat(0.25f);
    oVector4 w;
    static_cast<FixedFOVCamera*>(a.get())->GetWeight(&w);
    for (int lane = 0; lane < 4; ++lane) EXPECT_FLOAT_EQ(w.Lane(lane), c.weight.Lane(lane)) << lane;
  }
  factory->SetDefaultBlock(nullptr, 0);
}

TEST_F(CameraActivities, ASimpleShakeStartsSixtySecondsIntoItsWavesAndShakesInTheCamerasFrame) {
  // Translation along x only (scale 1, 0.2 m); rotation about the up axis
  // only (scale 2, 3 degrees).
  auto* shake = Make<SimpleCameraShake>(
      "MainView", 4,
      {0, Bits(1.0f), Bits(1.0f), Bits(1.0f), Bits(0.2f), 0, 0, Bits(2.0f), Bits(2.0f), Bits(2.0f), Bits(3.0f), 0, 0});
  // The camera below sits at the origin looking along +z.
  auto* spaced = Make<SpacedCamera>("MainView", 0);
  spaced->StartAll();
  shake->StartAll();
  EXPECT_TRUE(shake->SimulationPassSubscribed());
  EXPECT_FLOAT_EQ(shake->TranslationWobble().Time().x(), 60.0f);
  const float dt = 1.0f / 60.0f;
  Frame(dt);
  EXPECT_FLOAT_EQ(shake->TranslationWobble().Time().x(), 60.0f + dt);

  SineWobble expected;
  expected.Set(oVector4(1.0f, 1.0f, 1.0f, 1.0f), kCameraWaveFrequencies, kCameraWaveAmplitudes, kCameraWaveCount);
  expected.SetTime(oVector4::Splat(60.0f + dt));
  const float x = 0.2f * expected.Evaluate().x();
  expected.Set(oVector4(2.0f, 2.0f, 2.0f, 2.0f), kCameraWaveFrequencies, kCameraWaveAmplitudes, kCameraWaveCount);
  expected.SetTime(oVector4::Splat(60.0f + dt));
  const float yaw = 3.0f * 0.017453292f * expected.Evaluate().x();
  ASSERT_GT(std::fabs(x), 1e-4f);
  ASSERT_GT(std::fabs(yaw), 1e-5f);

  // The shake's simulation ran before the frame's camera passes.
  const CameraSettings* top = stack_->TopCamera();
  EXPECT_NEAR(top->transform.translation.x(), x, 1e-6f);
  EXPECT_NEAR(top->thirdTransform.translation.x(), x, 1e-6f);
  EXPECT_NEAR(std::atan2(top->transform.rows[2].x(), top->transform.rows[2].z()), yaw, 1e-5f);
  EXPECT_NEAR(top->transform.rows[1].y(), 1.0f, 1e-6f);
}

TEST_F(CameraActivities, AShakeWithoutAmplitudesLeavesTheCameraAsItWas) {
  auto* shake = Make<SimpleCameraShake>(
      "MainView", 4, {0, Bits(1.0f), Bits(1.0f), Bits(1.0f), 0, 0, 0, Bits(1.0f), Bits(1.0f), Bits(1.0f), 0, 0, 0});
  shake->StartAll();
  stack_->Layer(3).Output().transform.translation = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
  for (int i = 0; i < 3; ++i) Frame();
  const oMatrix44& below = stack_->LayerCamera(3)->transform;
  const oMatrix44& shaken = stack_->LayerCamera(4)->transform;
  for (int r = 0; r < 4; ++r) {
    for (int lane = 0; lane < 4; ++lane) EXPECT_FLOAT_EQ(shaken.Row(r).Lane(lane), below.Row(r).Lane(lane));
  }
}

TEST_F(CameraActivities, AClassGivesMoreInstancesThanItsPoolReserved) {
  // Twenty are reserved; the twenty-first takes a new block.
  std::vector<SpacedCamera*> cameras;
  for (int i = 0; i < 21; ++i) cameras.push_back(Make<SpacedCamera>("MainView", 0));
  for (SpacedCamera* camera : cameras) {
    ASSERT_NE(camera, nullptr);
    camera->StartAll();
  }
  EXPECT_EQ(stack_->Layer(0).EntryCount(), 21u);
  Frame();
  EXPECT_EQ(stack_->TopCamera()->secondFlag, 0);
}

}  // namespace
