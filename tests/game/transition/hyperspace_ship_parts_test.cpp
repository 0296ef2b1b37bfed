// The hyperspace ship's mirrored location and proxy physics: what the
// location reports whatever it is set to, and the velocities set from
// outside with the accelerations measured from their last change.
#include "game/transition/hyperspace_ship_parts.h"

#include <gtest/gtest.h>

#include "engine/objects/game_object.h"
#include "game/transition/transition_module.h"
#include "tests/game/gameflow/location_world.h"

namespace {

using location_test::LocationWorld;

// The rotation stays identity and w is 1, so a test can tell transforms apart by their translation
// alone.
oMatrix44 ShipPartsAt(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

// Uses EXPECT for each component, so one failure still shows the other three. Checking w keeps
// points, with w = 1, apart from velocities, with w = 0.
void ExpectShipPartsVector(const oVector4& v, float x, float y, float z, float w) {
  EXPECT_FLOAT_EQ(v.x(), x);
  EXPECT_FLOAT_EQ(v.y(), y);
  EXPECT_FLOAT_EQ(v.z(), z);
  EXPECT_FLOAT_EQ(v.w(), w);
}

// Each test gets a live object with the mirrored location and the proxy physics side by side,
// because the physics takes its transform from the location. The component pointers belong to
// ship_ and are asserted before use.
class HyperspaceShipPartsTest : public LocationWorld {
 protected:
  void SetUp() override {
    LocationWorld::SetUp();
    RegisterTransitionModule();
    Prototype("PartsShip", {"#BF749EB2", "#55475BBF"});
    ship_ = Make("PartsShip", true);
    GameObject::FromHandle(ship_)->GoLive();
    PassesUntil([&] { return ship_.IsLive(); });
    location_ = ComponentOf<MirroredLocationComponent>(ship_);
    physics_ = ComponentOf<ProxyShipPhysicsComponent>(ship_);
  }
  // The world is torn down before the module, so the component types are still registered while it
  // goes.
  void TearDown() override {
    LocationWorld::TearDown();
    UnregisterTransitionModule();
  }
  // Stands for one frame of the given length; the physics measures its accelerations in this run,
  // not when a velocity is set.
  void Frame(float dt) { gFrameUpdateHub.Run(&dt); }

  GameObjectHandle ship_;
  MirroredLocationComponent* location_ = nullptr;
  ProxyShipPhysicsComponent* physics_ = nullptr;
};

TEST_F(HyperspaceShipPartsTest, TheMirroredLocationReportsWhatItIsSetAndNoMotion) {
  ASSERT_NE(location_, nullptr);
  auto* link = ship_.GetInterface<IHyperspaceShipLink>();
  const auto* location = ship_.GetInterface<ILocation>();
  ASSERT_EQ(link, location_);
  ASSERT_EQ(location, location_);
  GameObjectHandle reference;
  // Before an owner is set there is no reference object, and the call says so by returning false.
  // After SetOwner the same call returns true with the ship.
  EXPECT_FALSE(location->GetReferenceObject(&reference));

  link->SetOwner(ship_);
  link->SetTransform(ShipPartsAt(1.0f, 2.0f, 3.0f));
  // Differs from the transform above in every coordinate, so each getter below shows which of the
  // two it reads: the render transform gives this one, the other two the current one.
  link->SetPreviousTransform(ShipPartsAt(-1.0f, 0.0f, 0.0f));
  EXPECT_TRUE(location->IsValid());
  EXPECT_EQ(location->GetLocationKind(), 1u);
  oMatrix44 m;
  location->GetTransform(&m);
  ExpectShipPartsVector(m.translation, 1.0f, 2.0f, 3.0f, 1.0f);
  location->GetSceneTransform(&m);
  ExpectShipPartsVector(m.translation, 1.0f, 2.0f, 3.0f, 1.0f);
  location->GetRenderTransform(&m);
  ExpectShipPartsVector(m.translation, -1.0f, 0.0f, 0.0f, 1.0f);
  oMatrix44d frame;
  // The frame stays identity although the transform is at (1, 2, 3): the first element of its last
  // row is 0, not 1.
  location->GetFrame(&frame);
  EXPECT_EQ(frame.rows[0][0], 1.0);
  EXPECT_EQ(frame.rows[3][0], 0.0);
  // Filled with nines so that the zeros expected below must have been written by the call.
  oVector4 v(9.0f, 9.0f, 9.0f, 9.0f);
  location->GetVelocity(&v);
  ExpectShipPartsVector(v, 0.0f, 0.0f, 0.0f, 0.0f);
  v = oVector4(9.0f, 9.0f, 9.0f, 9.0f);
  location->GetAngularVelocity(&v);
  ExpectShipPartsVector(v, 0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(location->GetBodyAddress(), 0u);
  EXPECT_TRUE(location->GetReferenceObject(&reference));
  EXPECT_EQ(reference, ship_);
}

TEST_F(HyperspaceShipPartsTest, UnsetPhysicsReportsNoMotionAndTheUnitScale) {
  ASSERT_NE(physics_, nullptr);
  const auto* physics = ship_.GetInterface<IShipPhysics>();
  ASSERT_EQ(physics, physics_);
  // A frame passes before any velocity has been set, and the accelerations must still come out as
  // zero.
  Frame(0.1f);
  oVector4 v(9.0f, 9.0f, 9.0f, 9.0f);
  physics->GetLinearVelocity(&v);
  ExpectShipPartsVector(v, 0.0f, 0.0f, 0.0f, 0.0f);
  physics->GetAngularVelocity(&v);
  ExpectShipPartsVector(v, 0.0f, 0.0f, 0.0f, 0.0f);
  physics->GetSpeed(&v);
  ExpectShipPartsVector(v, 0.0f, 0.0f, 0.0f, 0.0f);
  ExpectShipPartsVector(physics->GetLinearAcceleration(), 0.0f, 0.0f, 0.0f, 0.0f);
  ExpectShipPartsVector(physics->GetAngularAcceleration(), 0.0f, 0.0f, 0.0f, 0.0f);
  // The unset speed vector is one in all four components, unlike the velocities, which start at
  // zero.
  ExpectShipPartsVector(physics->GetSpeedVector(), 1.0f, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(physics->GetActiveBody(), nullptr);
  EXPECT_EQ(physics->GetMass(), 0.0f) << "no ship item";
}

TEST_F(HyperspaceShipPartsTest, AccelerationsComeFromTheLastChangeOfEachVelocity) {
  ASSERT_NE(physics_, nullptr);
  auto* physics = ship_.GetInterface<IShipPhysics>();
  // Set twice, so the last change is from z = 4 to z = 6, and x does not change. Over the 0.5 s
  // frame that gives 2 / 0.5 = 4 along z.
  physics->SetLinearVelocity(oVector4(3.0f, 0.0f, 4.0f, 0.0f));
  physics->SetLinearVelocity(oVector4(3.0f, 0.0f, 6.0f, 0.0f));
  // Set only once, so the change counts from the zero start: 1 / 0.5 = 2 about y.
  physics->SetAngularVelocity(oVector4(0.0f, 1.0f, 0.0f, 0.0f));
  physics->SetSpeedValue(oVector4(400.0f, 0.0f, 0.0f, 0.0f));
  Frame(0.5f);
  ExpectShipPartsVector(physics->GetLinearAcceleration(), 0.0f, 0.0f, 4.0f, 0.0f);
  ExpectShipPartsVector(physics->GetAngularAcceleration(), 0.0f, 2.0f, 0.0f, 0.0f);
  oVector4 linear, angular;
  physics->GetAccelerations(&linear, &angular);
  ExpectShipPartsVector(linear, 0.0f, 0.0f, 4.0f, 0.0f);
  ExpectShipPartsVector(angular, 0.0f, 2.0f, 0.0f, 0.0f);
  oVector4 speed;
  physics->GetSpeed(&speed);
  // GetSpeed gives the length of the linear velocity in x: (3, 0, 6) makes sqrt(9 + 36), about
  // 6.71. The 400 set through SetSpeedValue does not enter it and comes back only from
  // GetSpeedVector.
  ExpectShipPartsVector(speed, std::sqrt(45.0f), 0.0f, 0.0f, 0.0f);
  ExpectShipPartsVector(physics->GetSpeedVector(), 400.0f, 0.0f, 0.0f, 0.0f);

  // Not set again: the same change over the new frame time; a frame
  // without time keeps what the last one measured.
  Frame(0.25f);
  // The stored change of 2 is divided by the new frame time: 2 / 0.25 = 8. The frame of length 0
  // that follows must not divide at all, so 8 remains.
  ExpectShipPartsVector(physics->GetLinearAcceleration(), 0.0f, 0.0f, 8.0f, 0.0f);
  Frame(0.0f);
  ExpectShipPartsVector(physics->GetLinearAcceleration(), 0.0f, 0.0f, 8.0f, 0.0f);

  // The transform is the mirrored location's.
  ship_.GetInterface<IHyperspaceShipLink>()->SetTransform(ShipPartsAt(5.0f, 6.0f, 7.0f));
  oMatrix44 m;
  // The physics is asked after the location was moved, with no frame between, so it must read the
  // location at the call.
  physics->GetTransform(&m);
  ExpectShipPartsVector(m.translation, 5.0f, 6.0f, 7.0f, 1.0f);
}

}  // namespace
