/*
 * Runs the system map camera as a component of a game object, with fakes in place of the map, the
 * view and the hover source. The fixture puts the map and the view into the global interface
 * registry before an object is made, since the camera finds them there on attach and during its
 * readiness check. The hover source is handed over directly, by the one test that needs it. Time
 * passes only when a test asks for it, through PassUntil for readiness or Frames for camera
 * updates.
 */
#include "game/galaxymap/system_map_camera_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/objects/component_type.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/model/system_address.h"
#include "game/maps/system/system_map_view.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

// The map service the camera registers with.
struct FakeMap final : ISystemMap {
  bool IsSceneReady() override { return true; }
  void Show() override {}
  void SetCamera(ISystemMapCamera* c) override { camera = c; }
  void Leave() override {}
  void SetSystemAddress(const SystemAddress&) override {}
  const SystemAddress* GetSystemAddress() const override { return nullptr; }
  bool IsPrepared() const override { return true; }
  ISystemMapCamera* camera = nullptr;
};

struct FakeView final : system_map::ISystemMapView {
  // The scale is written even while built is false, so a caller has to go by the returned bool and
  // not by the value.
  bool MaxBodyScale(float* out) const override {
    *out = scale;
    return built;
  }
  system_map::ISystemMapBodyObject* FindBody(uint64_t) override { return nullptr; }
  bool built = false;
  float scale = 0.0f;
};

struct FakeHover final : ISystemMapHover {
  bool HoveredPosition(oVector4* out) const override {
    // With nothing hovered the out parameter is left as it was, so only a true answer makes it
    // usable.
    if (!hovering) return false;
    *out = position;
    return true;
  }
  bool hovering = false;
  oVector4 position = oVector4::Zero();
};

class CameraWorld : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    global_.Register(InterfaceIdFor<ISystemMap>(), static_cast<ISystemMap*>(&map_));
    global_.Register(InterfaceIdFor<system_map::ISystemMapView>(), static_cast<system_map::ISystemMapView*>(&view_));
  }
  // A live map object holding the camera.
  SystemMapCamera* Make() {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("SystemMap"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(SystemMapCamera::kClassName, nullptr, 0));
    object_ = Create(*prototypes_.back());
    GameObject::FromHandle(object_)->GoLive();
    // The downcast holds because SystemMapCamera is the one component added to the prototype
    // above, so whoever answers the interface is that class.
    return static_cast<SystemMapCamera*>(object_.GetInterface<ISystemMapCamera>());
  }
  // A fixed step of 0.016 s keeps the runs repeatable: 30 frames are 0.48 s and 600 are 9.6 s,
  // long enough for the smoothing to run out.
  void Frames(SystemMapCamera& camera, int count) {
    for (int i = 0; i < count; ++i) camera.Update(0.016f);
  }

  FakeMap map_;
  FakeView view_;
  FakeHover hover_;
  GameObjectHandle object_;
  ComponentType<SystemMapCamera> type_{SystemMapCamera::kClassName, 4};
};

TEST_F(CameraWorld, TheCameraWaitsForTheViewsScaleAndStandsAtTheMapsDefaults) {
  SystemMapCamera* camera = Make();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(map_.camera, camera);  // registered with the map on attach

  ReadinessReporter reporter(true);
  // The view answers false at this point, so phase 1 fails and names the interface it waits for,
  // and the object is not live although GoLive was called.
  EXPECT_FALSE(camera->CheckPhase(1, reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("ISystemMapView"), std::string::npos) << reporter.Text().Text();
  EXPECT_FALSE(object_.IsLive());

  view_.built = true;
  view_.scale = 2.0f;
  PassUntil([&] { return object_.IsLive(); });
  ASSERT_TRUE(object_.IsLive());
  // No display: the minimum distance stays the map's.
  EXPECT_FLOAT_EQ(camera->Controller().minimumDistance, 0.0f);
  EXPECT_FLOAT_EQ(camera->Controller().minDistance, 8.0f);

  // 85 degrees of pitch, no yaw, SystemDistance (0 + 4) brought into 8..30.
  const SystemMapCameraController& c = camera->Controller();
  // 85 degrees x pi / 180 = 1.4835298 radians.
  EXPECT_FLOAT_EQ(c.current.pitch, 1.4835298f);
  EXPECT_FLOAT_EQ(c.target.yaw, 0.0f);
  EXPECT_FLOAT_EQ(camera->CurrentDistance(), 8.0f);
  const oMatrix44 t = camera->Transform();
  // The focus is at the origin, so the height is the distance times the sine of the pitch: 8 x
  // 0.9962, about 7.97.
  EXPECT_NEAR(t.Row(3).y(), 8.0f * std::sin(1.4835298f), 1e-4f);  // above the plane, looking down
  EXPECT_FLOAT_EQ(camera->GetZoomFraction().x(), 0.0f);
}

TEST_F(CameraWorld, LeavingWithoutEnteringDoesNothingAndTheSceneHoldsThePass) {
  SystemMapCamera* camera = Make();
  ASSERT_NE(camera, nullptr);
  camera->LeaveScene();
  // Left reports a completed enter and leave pair, so a leave with no enter before it must not set
  // it.
  EXPECT_FALSE(camera->Left());
  EXPECT_FALSE(camera->InPass());
  camera->EnterScene();
  EXPECT_TRUE(camera->Entered());
  EXPECT_TRUE(camera->InPass());
  camera->LeaveScene();
  EXPECT_TRUE(camera->Left());
  EXPECT_FALSE(camera->Entered());
  EXPECT_FALSE(camera->InPass());
}

TEST_F(CameraWorld, TheCameraDriftsToTheHoveredBodyAndHoldsOnAPickedOne) {
  SystemMapCamera* camera = Make();
  ASSERT_NE(camera, nullptr);
  camera->RegisterMap(&hover_);
  camera->EnterScene();

  // Nothing hovered: the focus stays at the origin.
  Frames(*camera, 30);
  EXPECT_FLOAT_EQ(camera->CurrentFocus().x(), 0.0f);

  hover_.hovering = true;
  hover_.position = oVector4(2.0f, 0.0f, 1.0f, 0.0f);
  Frames(*camera, 600);
  EXPECT_NEAR(camera->CurrentFocus().x(), 2.0f, 0.02f);
  EXPECT_NEAR(camera->CurrentFocus().z(), 1.0f, 0.02f);
  // Drifting to a hovered body is not a pick, so the centred flag stays clear and a later hover
  // can still draw the focus away.
  EXPECT_FALSE(camera->IsCentred());

  // A picked body holds the camera, whatever is hovered.
  camera->FocusOn(oVector4(-3.0f, 0.0f, 0.5f, 1.0f));
  EXPECT_TRUE(camera->IsCentred());
  Frames(*camera, 600);
  // Compared exactly, unlike the hover drift above, because a picked focus settles onto its target
  // once it is close enough.
  EXPECT_FLOAT_EQ(camera->CurrentFocus().x(), -3.0f);
  EXPECT_FLOAT_EQ(camera->CurrentFocus().z(), 0.5f);
  // FocusOn was given a fourth lane of 1, and the focus has to come out with 0 there.
  EXPECT_FLOAT_EQ(camera->CurrentFocus().Lane(3), 0.0f);
}

}  // namespace
