/*
 * Checks how a location component keeps an object's place in a body's frame while the scene's
 * origin moves. The fixture lazily makes one live scene and hangs located children on it; the
 * tests then push transforms into a child and read back its location, its smoothed display and its
 * scene transform. A shift takes two steps: the anchor moves itself and asks, then the scene moves
 * its body objects in the next frame, so the number of Frame calls between checks matters. The
 * last test uses an object made without a parent and goes through the messages given while the
 * system or body cannot be found.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "galaxy/systems/frame_maths.h"
#include "scene_fixture.h"

namespace scene_test {
namespace {

// Runs phase two with a collecting reporter and returns its text. The phase's own answer is
// dropped, and the text is copied into a string because the reporter ends with the call.
std::string WhyPhase2(BodyLocationComponent* location) {
  ReadinessReporter reporter(true);
  location->ReadinessPhase2(reporter);
  return reporter.Text().Text();
}

class BodyLocationTest : public SceneWorld {
 protected:
  // A live scene and a child object with a location at `where`.
  BodyLocationComponent* LocatedChild(const BodyFrameLocation& where, const BodyLocationData& data,
                                      bool anchor = false) {
    // The scene is made on the first call and reused afterwards, so further children share one
    // origin. It has to be live before a child is added, and callers run MakeSystem first.
    if (scene_ == nullptr) {
      sceneObject_ = MakeScene();
      scene_ = SceneOf(sceneObject_);
      PassUntil([&] { return sceneObject_->Handle().IsLive(); });
    }
    GameObject* child = MakeChild(sceneObject_, BodyLocationComponent::kClassKey, &data, sizeof data);
    BodyLocationComponent* location = LocationOf(child);
    if (location == nullptr) return nullptr;
    // The anchor role and the location are both set before the passes that bring the child to
    // life, so it starts with them in place.
    if (anchor) location->MakeFORAnchor();
    location->SetLocationFrom(GameObjectHandle(), where);
    PassUntil([&] { return child->Handle().IsLive(); });
    return location;
  }
  GameObject* sceneObject_ = nullptr;
  StarSystemScene* scene_ = nullptr;
};

// Drives the spring with one frame too short for a step and one that holds several, then turns
// smoothing off to see the displayed location jump to the real one.
TEST_F(BodyLocationTest, SpringsStepInWholePeriodsOfOneHundredTwentiethOfASecond) {
  MakeSystem();
  BodyLocationComponent* location = LocatedChild(At(bodies_.p, 0.0, 0.0, 5e6), BodyLocationData());
  ASSERT_NE(location, nullptr);
  // Smoothing applies only without local authority; with it the location would be shown at once
  // and no spring would step.
  location->SetLocalAuthority(false);
  oMatrix44 moved;
  location->GetSceneTransform(&moved);
  moved.translation = moved.translation + oVector4(100.0f, 0.0f, 0.0f, 0.0f);
  // A frame shorter than the period accumulates without a step.
  location->SetTransformAndSmooth(moved, 0.005f, true);
  EXPECT_EQ(location->SpringSteps(), 0u);
  EXPECT_NEAR(location->SpringAccumulator(), 0.005, 1e-9);
  const double before = location->PreviousLocation().position[0];
  // 0.005 + 0.05 holds six whole periods.
  location->SetTransformAndSmooth(moved, 0.05f, true);
  // The accumulator holds 0.055 s, which is 6.6 periods of 1/120 s: six are stepped and about
  // 0.005 s is left over.
  EXPECT_EQ(location->SpringSteps(), 6u);
  const double after = location->PreviousLocation().position[0];
  EXPECT_GT(after, before);
  // After six steps the shown position has left its start but not yet reached the target 100 m
  // away, so it must lie strictly between the two.
  EXPECT_LT(after, location->GetLocation().position[0]);
  EXPECT_TRUE(location->DisplayedValid());
  // The authority (or a call without smoothing) shows the location at once.
  location->SetTransformAndSmooth(moved, 0.05f, false);
  EXPECT_EQ(location->PreviousLocation().position[0], location->GetLocation().position[0]);
}

TEST_F(BodyLocationTest, AnAnchorBeyondTheThresholdShiftsItselfAtOnceAndTheSceneInTheNextShiftUpdate) {
  MakeSystem();
  BodyLocationData data;
  data.shiftThreshold = 1000.0f;
  const BodyFrameLocation start = At(bodies_.p, 0.0, 0.0, 5e6);
  BodyLocationComponent* anchor = LocatedChild(start, data, true);
  ASSERT_NE(anchor, nullptr);
  auto* planet = static_cast<RecordingRenderObject*>(scene_->FindBodyObjectOf(bodies_.p));
  ASSERT_NE(planet, nullptr);
  // Within the threshold nothing happens.
  oMatrix44 transform;
  anchor->GetSceneTransform(&transform);
  // 500 m along x is half the threshold of 1000 m set above.
  transform.translation = transform.translation + oVector4(500.0f, 0.0f, 0.0f, 0.0f);
  anchor->SetTransformAndSmooth(transform, 0.016f, false);
  Frame();
  EXPECT_FALSE(scene_->ShiftPending());
  EXPECT_EQ(scene_->ShiftCount(), 0u);
  // 2000 m from the origin: the anchor moves its own transforms to the new
  // origin and asks for the shift; the scene shifts in the next frame.
  transform.translation = transform.translation + oVector4(1500.0f, 0.0f, 0.0f, 0.0f);
  anchor->SetTransformAndSmooth(transform, 0.016f, false);
  Frame();
  EXPECT_TRUE(scene_->ShiftPending());
  oMatrix44 own;
  anchor->GetSceneTransform(&own);
  EXPECT_NEAR(own.translation.x(), 0.0f, 1e-2f);
  EXPECT_NEAR(own.translation.z(), 0.0f, 1e-2f);
  // The anchor already reads as being at the origin, yet the planet's object has had no shift: for
  // this one frame only the anchor has moved.
  EXPECT_EQ(planet->shifts.size(), 0u);
  Frame();
  EXPECT_EQ(scene_->ShiftCount(), 1u);
  ASSERT_EQ(planet->shifts.size(), 1u);
  // Body objects move opposite to the anchor: it went 2000 m along +x, so they are shifted by
  // -2000 m and keep their distance from it.
  EXPECT_NEAR(planet->shifts[0].translation.x(), -2000.0f, 1e-2f);
  EXPECT_TRUE(scene_->GetOrigin().Equals(anchor->GetLocation()));
  // Once: nothing more while the anchor stays.
  Frame();
  EXPECT_EQ(scene_->ShiftCount(), 1u);
}

TEST_F(BodyLocationTest, OtherLocationsFollowTheShiftThroughTheLocationHub) {
  MakeSystem();
  BodyLocationComponent* ship = LocatedChild(At(bodies_.p, 100.0, 0.0, 5e6), BodyLocationData());
  ASSERT_NE(ship, nullptr);
  oMatrix44 before;
  ship->GetSceneTransform(&before);
  EXPECT_NEAR(before.translation.x(), 100.0f, 1e-3f);
  // The new origin lies 40 m along x in the same body frame, so the ship at 100 m is then seen at
  // 100 - 40 = 60 m, although its own location was not touched.
  scene_->RequestFORShift(At(bodies_.p, 40.0, 0.0, 5e6));
  Frame();
  oMatrix44 after;
  ship->GetSceneTransform(&after);
  EXPECT_NEAR(after.translation.x(), 60.0f, 1e-3f);
}

TEST_F(BodyLocationTest, PhaseTwoWaitsForTheSystemAndTheBody) {
  MakeSystem();
  BodyLocationData data;
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Lost"));
  ASSERT_TRUE(prototypes_.back()->AddComponentByKey(BodyLocationComponent::kClassKey, &data, sizeof data));
  // The object gets an empty parent handle, so it belongs to no scene, and phase two can be called
  // by hand with one location after another.
  GameObjectHandle handle = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
  handles_.push_back(handle);
  BodyLocationComponent* location = LocationOf(GameObject::FromHandle(handle));
  ASSERT_NE(location, nullptr);
  BodyFrameLocation nowhere = At(bodies_.p, 0.0, 0.0, 0.0);
  nowhere.bodyAddress ^= 0x10;  // another system
  location->SetLocation(nowhere);
  EXPECT_EQ(WhyPhase2(location),
            "Failed to get star system simulation unit\nMake sure the container address is valid before calling "
            "Variables Initialised\nSystem address: " +
                std::to_string(static_cast<uint32_t>(nowhere.bodyAddress & BodyAddress::kSystemMask)));
  BodyFrameLocation missing = At(bodies_.p, 0.0, 0.0, 0.0);
  // Keeps the system part of the address and puts 300 in the bits from 55 up. Nine bits remain
  // there, so the largest index that fits is 511 and 300 is stored whole.
  missing.bodyAddress = (missing.bodyAddress & BodyAddress::kSystemMask) | (uint64_t{300} << 55);
  location->SetLocation(missing);
  EXPECT_EQ(WhyPhase2(location), "Failed to find reference body\nInfinite loop expected\nSystem name: " +
                                     std::string(system_->Name().Text()) + "\nBody ID: 300");
  location->SetLocation(At(bodies_.q, 0.0, 0.0, 0.0));
  ReadinessReporter quiet;
  // With a system and a body that both exist the phase passes, and the body it found is kept as
  // the reference body.
  EXPECT_TRUE(location->ReadinessPhase2(quiet));
  EXPECT_EQ(location->ReferenceBody(), bodies_.q);
}

}  // namespace
}  // namespace scene_test
