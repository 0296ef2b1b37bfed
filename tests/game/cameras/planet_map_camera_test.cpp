// The map's orbit camera in layer 0 of a "MainView" stack: distance and
// altitude limits whichever input moves them, the orbit frame looking at
// the origin, the mode toggle, the fly-through box wrapping at ±5, and the
// view cube's pick through a perspective view of the camera itself.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/activities/activity_type.h"
#include "game/cameras/camera_manager.h"
#include "game/cameras/planet_map_camera.h"
#include "game/interfaces/camera_control.h"
#include "tests/game/cameras/camera_fixture.h"

namespace {

using camera_test::Bits;
using camera_test::ExpectNear;

// A pinhole view through the camera: x = 0.5 + x/z, y = 0.5 − y/z.
class CameraView final : public IViewHeadTransform {
 public:
  void SetHeadTransform(const char*, const oMatrix44&) override {}
  bool ProjectToScreen(const char*, oVector4 world, float* x, float* y) const override {
    const oMatrix44& m = camera->transform;
    const oVector4 d = world - m.translation;
    const float z = Dot3f(d, m.rows[2]);
    if (z <= 0.0f) return false;
    *x = 0.5f + Dot3f(d, m.rows[0]) / z;
    *y = 0.5f - Dot3f(d, m.rows[1]) / z;
    return true;
  }
  const CameraSettings* camera = nullptr;
};

class EventLog final : public ICameraEventTrigger {
 public:
  bool SendEvent(const oStringA& event) override {
    events.push_back(event);
    return true;
  }
  bool IsInState(const char*) const override { return false; }
  std::vector<oStringA> events;
};

class MapOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return inner->GetGameObject(); }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IInputManager>()) return input;
    if (id == InterfaceIdFor<IViewHeadTransform>()) return view;
    if (id == InterfaceIdFor<ICameraEventTrigger>()) return trigger;
    return inner->LookupInterface(id);
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return data; }
  std::unique_ptr<ComponentActivityOwner> inner;
  ActivityDataSpan data;
  IInputManager* input = nullptr;
  IViewHeadTransform* view = nullptr;
  ICameraEventTrigger* trigger = nullptr;
};

constexpr float kQuarterTurn = 1.57079633f;

class PlanetMap : public camera_test::CameraWorld {
 protected:
  void SetUp() override {
    CameraWorld::SetUp();
    serviceData_ = {0, 0, Text("MainView")};
    stackData_ = {0, 0, Modes({0}), 1, Text("MainView"), 60.0f, 0.5f, 20000.0f, 0};
    ObjectPrototype& p = NewPrototype("MapCameras");
    ASSERT_TRUE(p.AddComponentByKey(CameraManager::kClassKey));
    ASSERT_TRUE(p.AddComponentByKey(CameraStackService::kClassKey, &serviceData_, sizeof serviceData_));
    ASSERT_TRUE(p.AddComponentByKey(CameraStackComponent::kClassKey, &stackData_, sizeof stackData_));
    cameras_ = MakeLive(p);
    owner_.inner = std::make_unique<ComponentActivityOwner>(ComponentOf<CameraStackService>(cameras_));
    owner_.data = Data();
    owner_.input = &input_;
    owner_.view = &view_;
    owner_.trigger = &events_;
  }
  void TearDown() override {
    if (map_ != nullptr) map_->Destroy();
    CameraWorld::TearDown();
  }

  // Rates 1 degree per unit, zoom 1, distance 2 to 10, stick factor 1,
  // trigger factor 10, starting level at azimuth 0.
  PlanetMapCamera* MakeMap(uint32_t lock = 0) {
    if (map_ != nullptr) map_->Destroy();
    block_ = {PlanetMapCamera::kClassKey,
              Text("MainView").Offset(),
              0,
              Bits(1.0f),
              Bits(1.0f),
              Bits(1.0f),
              Bits(2.0f),
              Bits(10.0f),
              Bits(1.0f),
              Bits(10.0f),
              Bits(0.0f),
              Bits(0.0f),
              lock};
    map_ = static_cast<PlanetMapCamera*>(FindActivityFactory(PlanetMapCamera::kClassKey)
                                             ->Create(&owner_, InData(block_), static_cast<uint32_t>(block_.size())));
    map_->StartAll();
    view_.camera = map_->GetCamera();
    Frame();
    return map_;
  }
  void FrameWith(std::initializer_list<std::pair<const char*, float>> values,
                 std::initializer_list<const char*> presses = {}, float seconds = 1.0f / 60.0f) {
    for (const auto& [name, value] : values) input_[name].value = value;
    for (const char* name : presses) input_[name].presses = 1;
    Frame(seconds);
    input_.ClearAll();
  }

  CameraStackServiceData serviceData_{};
  CameraStackData stackData_{};
  GameObjectHandle cameras_;
  camera_test::ScriptedInput input_;
  CameraView view_;
  EventLog events_;
  MapOwner owner_;
  std::vector<uint32_t> block_;
  PlanetMapCamera* map_ = nullptr;
};

TEST_F(PlanetMap, TheDistanceStaysWithinItsLimitsWhicheverInputMovesIt) {
  struct Case {
    const char* control;
    float value;
    float seconds;
    float distance;
  } cases[] = {
      {"RadialDistance", 100.0f, 1.0f / 60.0f, 2.0f},    // the wheel in
      {"RadialDistance", -100.0f, 1.0f / 60.0f, 10.0f},  // and out
      {"RadialDistance", 1.0f, 1.0f / 60.0f, 5.2f},      // one unit of zoom
      {"RightTrigger_Value", 1.0f, 1.0f, 2.0f},          // 10 a second in
      {"LeftTrigger_Value", 1.0f, 1.0f, 10.0f},          // and out
      {"LeftTrigger_Value", 1.0f, 0.1f, 7.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    MakeMap();
    EXPECT_FLOAT_EQ(map_->Distance(), PlanetMapCamera::kInitialDistance);
    FrameWith({{c.control, c.value}}, {}, c.seconds);
    EXPECT_NEAR(map_->Distance(), c.distance, 1e-4f);
  }
}

TEST_F(PlanetMap, AltitudeStopsAtAQuarterTurnInBothModesAndAzimuthDoesNot) {
  MakeMap();
  // The mouse turns while rotation is enabled: 200 degrees each way.
  FrameWith({{"RotateEnabled", 1.0f}, {"Altitude", 200.0f}, {"Azimuth", 200.0f}});
  EXPECT_FLOAT_EQ(map_->Altitude(), kQuarterTurn);
  EXPECT_NEAR(map_->Azimuth(), 200.0f * 3.14159265f / 180.0f, 1e-4f);
  // The stick, per second.
  FrameWith({{"CamPitch", -400.0f}, {"CamYaw", 300.0f}}, {}, 1.0f);
  EXPECT_FLOAT_EQ(map_->Altitude(), -kQuarterTurn);
  EXPECT_NEAR(map_->Azimuth(), 500.0f * 3.14159265f / 180.0f, 1e-3f);
  // Without rotation enabled, or with the lock, the mouse does nothing.
  FrameWith({{"Altitude", 50.0f}});
  EXPECT_FLOAT_EQ(map_->Altitude(), -kQuarterTurn);
  MakeMap(1);
  FrameWith({{"RotateEnabled", 1.0f}, {"Altitude", 50.0f}});
  EXPECT_FLOAT_EQ(map_->Altitude(), 0.0f);

  // Fly-through: pitch from the mouse and the stick, limited alike.
  FrameWith({}, {"ToggleFlyThroughCameraKeyboard"});
  ASSERT_TRUE(map_->FlyThrough());
  FrameWith({{"CameraPitchController", -10.0f}}, {}, 1.0f);
  EXPECT_FLOAT_EQ(map_->FlyPitch(), kQuarterTurn);
  FrameWith({{"Altitude", -100.0f}}, {}, 1.0f);
  EXPECT_FLOAT_EQ(map_->FlyPitch(), -kQuarterTurn);
}

TEST_F(PlanetMap, TheOrbitLooksAtTheOriginFromItsDistance) {
  MakeMap();
  // A quarter turn of azimuth, then 30 degrees up.
  FrameWith({{"RotateEnabled", 1.0f}, {"Azimuth", 90.0f}, {"Altitude", 30.0f}});
  Frame();
  const oMatrix44& m = map_->GetCamera()->transform;
  const float s = std::sin(30.0f * 3.14159265f / 180.0f), c = std::cos(30.0f * 3.14159265f / 180.0f);
  ExpectNear(m.rows[0], oVector4(0.0f, 0.0f, -1.0f));
  ExpectNear(m.rows[1], oVector4(s, c, 0.0f));
  ExpectNear(m.rows[2], oVector4(c, -s, 0.0f));
  ExpectNear(m.translation, oVector4(-c, s, 0.0f) * oVector4::Splat(PlanetMapCamera::kInitialDistance));
  EXPECT_FLOAT_EQ(map_->GetCamera()->nearDistance, 0.1f);
  EXPECT_FLOAT_EQ(map_->GetCamera()->farDistance, 20000.0f);
  EXPECT_EQ(map_->GetCamera()->secondFlag, 0);
  // The cube: 1 right, 0.5 down and 1.5 ahead of the eye.
  ExpectNear(map_->CubeFrame().translation,
             m.translation + m.rows[0] - m.rows[1] * oVector4::Splat(0.5f) + m.rows[2] * oVector4::Splat(1.5f));
}

TEST_F(PlanetMap, BothTogglesInOneFrameToggleOnceAndTheFlyThroughBoxWraps) {
  MakeMap();
  FrameWith({}, {"ToggleFlyThroughCameraController", "ToggleFlyThroughCameraKeyboard"});
  EXPECT_TRUE(map_->FlyThrough());

  map_->SetFlyPosition(oVector4(5.5f, 0.0f, -12.0f));
  Frame();
  ExpectNear(map_->FlyPosition(), oVector4(-4.5f, 0.0f, 8.0f));
  Frame();
  ExpectNear(map_->FlyPosition(), oVector4(-4.5f, 0.0f, -2.0f));
  ExpectNear(map_->GetCamera()->transform.translation, oVector4(-4.5f, 0.0f, -2.0f));
  // Held keys move 2 m/s along the view; the stick a metre per frame.
  input_["CameraForwardKeyboard"].down = 1;
  Frame(0.5f);
  input_["CameraForwardKeyboard"].down = 0;
  ExpectNear(map_->FlyPosition(), oVector4(-4.5f, 0.0f, -1.0f));
  FrameWith({{"CameraLeftRightController", 0.25f}});
  ExpectNear(map_->FlyPosition(), oVector4(-4.25f, 0.0f, -1.0f));

  FrameWith({}, {"ToggleFlyThroughCameraKeyboard"});
  EXPECT_FALSE(map_->FlyThrough());
}

TEST_F(PlanetMap, AClickOnAVisibleCubeFaceSendsItsViewAndTurnedAwayFacesAreSkipped) {
  // Level at azimuth 0 the eye is at (0, 0, −6.2) and the cube 1 right,
  // 0.5 down, 1.5 ahead: the left, top and front faces are toward the eye.
  struct Case {
    const char* what;
    float x, y;
    bool click;
    const char* event;
  } cases[] = {
      {"top face", 0.5f + 1.0f / 1.5f, 0.5f + 0.45f / 1.5f, true, "Galaxy Top Cam"},
      // Inside both the right face (turned away, first in order) and the
      // front face before it.
      {"right behind front", 1.2f, 0.845f, true, "Galaxy Front Cam"},
      {"beside the cube", 0.5f, 0.5f, true, nullptr},
      {"no box click", 0.5f + 1.0f / 1.5f, 0.5f + 0.45f / 1.5f, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeMap();
    events_.events.clear();
    input_.cursorX = c.x;
    input_.cursorY = c.y;
    FrameWith({{"BoxClick", c.click ? 1.0f : 0.0f}}, {"MouseSelect"});
    if (c.event == nullptr) {
      EXPECT_TRUE(events_.events.empty());
    } else {
      ASSERT_EQ(events_.events.size(), 1u);
      EXPECT_STREQ(events_.events[0].Text(), c.event);
    }
  }
}

}  // namespace
