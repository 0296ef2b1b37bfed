// The view shift: the shifts of the followed location's frame of reference
// that the camera hub has not yet caught up with.
#include "client/client_view_shift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "game/cameras/camera_hub.h"
#include "game/gameflow/location_info_components.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/game/gameflow/location_world.h"

namespace {

using location_test::LocationWorld;

// A camera away from the origin, turned a quarter about y.
oMatrix44 Camera() {
  oMatrix44 camera = oMatrix44::Identity();
  camera.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  camera.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  camera.translation = oVector4(1200.0f, -40.0f, 350.0f, 1.0f);
  return camera;
}

// A shift: the new origin's frame turned about z and moved.
oMatrix44 Shift(float angle, float x, float y, float z) {
  oMatrix44 shift = oMatrix44::Identity();
  shift.rows[0] = oVector4(std::cos(angle), std::sin(angle), 0.0f, 0.0f);
  shift.rows[1] = oVector4(-std::sin(angle), std::cos(angle), 0.0f, 0.0f);
  shift.translation = oVector4(x, y, z, 0.0f);
  return shift;
}

void ExpectFrame(const oMatrix44& got, const oMatrix44& want) {
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(row);
    EXPECT_NEAR(got.Row(row).x(), want.Row(row).x(), 1e-3f);
    EXPECT_NEAR(got.Row(row).y(), want.Row(row).y(), 1e-3f);
    EXPECT_NEAR(got.Row(row).z(), want.Row(row).z(), 1e-3f);
  }
}

class ClientViewShiftTest : public LocationWorld {
 protected:
  void SetUp() override {
    LocationWorld::SetUp();
    Prototype("Location", {"#370F0046"});
  }
  void TearDown() override {
    LocationWorld::TearDown();
    gCameraHub.ReleaseLists();
  }
  GameObjectHandle Location() {
    GameObjectHandle handle = Make("Location", true);
    GameObject::FromHandle(handle)->GoLive();
    PassesUntil([&] { return handle.IsLive(); });
    return handle;
  }
  static SubscriberHub& ShiftHub(const GameObjectHandle& location) {
    return *static_cast<SubscriberHub*>(
        GameObject::FromHandle(location)->LookupInterface(InterfaceIdFor<ObjectFORShiftHub>()));
  }
  static void RunShift(const GameObjectHandle& location, const oMatrix44& shift) { ShiftHub(location).Run(&shift); }
  static void RunCameraHub() {
    const float dt = 1.0f / 60.0f;
    gCameraHub.Run(&dt);
  }
  ComponentType<LocationHubs> hubsType_{LocationHubs::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                        LocationHubs::kClassKey};
};

// A camera the hub wrote before the followed location shifted is carried
// into the new frame, through every shift until the camera hub runs again,
// and then it is the camera itself.
TEST_F(ClientViewShiftTest, ACameraIsCarriedThroughTheShiftsUntilTheCameraHubRuns) {
  const GameObjectHandle location = Location();
  ClientViewShift view;
  view.Follow(location);
  const oMatrix44 camera = Camera();
  EXPECT_FALSE(view.Pending());
  oMatrix44 carried = view.Carry(camera);
  EXPECT_EQ(std::memcmp(&camera, &carried, sizeof camera), 0) << "carried without a shift";

  const oMatrix44 first = Shift(0.5f, -1000.0f, 20.0f, 0.0f);
  const oMatrix44 second = Shift(-0.2f, 0.0f, 0.0f, 300.0f);
  RunShift(location, first);
  ASSERT_TRUE(view.Pending());
  ExpectFrame(view.Carry(camera), TransformFrame(camera, first));
  RunShift(location, second);
  ExpectFrame(view.Carry(camera), TransformFrame(TransformFrame(camera, first), second));

  RunCameraHub();
  EXPECT_FALSE(view.Pending());
  carried = view.Carry(camera);
  EXPECT_EQ(std::memcmp(&camera, &carried, sizeof camera), 0) << "still carried after the camera hub";
}

// Only the followed location's shifts count; following another, or none,
// drops what was gathered; a location that went is let go without its hub
// being touched, and the next one is followed.
TEST_F(ClientViewShiftTest, OnlyTheFollowedLocationsShiftsAreCarried) {
  const GameObjectHandle here = Location();
  const GameObjectHandle there = Location();
  const oMatrix44 shift = Shift(0.0f, 500.0f, 0.0f, 0.0f);
  ClientViewShift view;

  struct Row {
    const char* what;
    const GameObjectHandle* followed;
    const GameObjectHandle* shifted;
    bool pending;
  } rows[] = {
      {"no location followed", nullptr, &here, false}, {"the followed one shifts", &here, &here, true},
      {"another one shifts", &here, &there, false},    {"after moving to the other", &there, &here, false},
      {"the new one shifts", &there, &there, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    view.Follow(row.followed != nullptr ? *row.followed : GameObjectHandle());
    RunCameraHub();
    RunShift(*row.shifted, shift);
    EXPECT_EQ(view.Pending(), row.pending);
  }
  view.Follow(here);
  EXPECT_FALSE(view.Pending()) << "a move to another location kept the shift";

  // The followed location goes; its hub went with it.
  here.KillObject(0);
  ASSERT_TRUE(PassesUntil([&] { return GameObject::FromHandle(here) == nullptr; }));
  view.Follow(there);
  RunShift(there, shift);
  EXPECT_TRUE(view.Pending());
  view.Follow(GameObjectHandle());
  EXPECT_FALSE(view.Pending());
  RunShift(there, shift);
  EXPECT_FALSE(view.Pending()) << "still in the hub after letting the location go";
}

}  // namespace
