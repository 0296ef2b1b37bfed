// The tracked point on a target: offset by the owner or a node, composed
// with the target's transform while it is going live or later, kept
// through the states before going live, dropped with an empty handle.
#include <gtest/gtest.h>

#include "engine/objects/game_object.h"
#include "galaxy/systems/location_interface.h"
#include "game/radar/target_transform.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

class FixedLocation final : public ILocation {
 public:
  void GetTransform(oMatrix44* out) const override { *out = world; }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  oMatrix44 world = oMatrix44::Identity();
};

// A quarter turn about z (x -> y) placed at (100, 0, 0).
oMatrix44 Turned() {
  oMatrix44 m = oMatrix44::Identity();
  m.rows[0] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  m.rows[1] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
  m.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  return m;
}

oMatrix44 Translated(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

void ExpectPoint(const oVector4& p, float x, float y, float z) {
  EXPECT_NEAR(p.x(), x, 1e-4f);
  EXPECT_NEAR(p.y(), y, 1e-4f);
  EXPECT_NEAR(p.z(), z, 1e-4f);
}

class TargetTransformTest : public object_test::ObjectWorld {
 protected:
  GameObjectHandle Made() { return Create(Prototype("Target", {object_test::MakeProbe("t")})); }
};

TEST_F(TargetTransformTest, FollowsTheTargetThroughTheOffsetOrTheNode) {
  const GameObjectHandle target = Made();
  GameObject::FromHandle(target)->GoLive();
  PassUntil([&] { return target.IsLive(); });
  FixedLocation location;
  location.world = Turned();
  TargetTransform tracked;
  tracked.target = target;
  tracked.location = &location;
  tracked.offset = Translated(10.0f, 0.0f, 0.0f);
  EXPECT_TRUE(tracked.Update());
  ExpectPoint(tracked.result.translation, 100.0f, 10.0f, 0.0f);  // the offset turned with the target
  ExpectPoint(tracked.result.rows[0], 0.0f, 1.0f, 0.0f);
  EXPECT_EQ(tracked.result.translation.w(), 1.0f);

  // A node: its local transform inside its parent's makes the offset.
  const oMatrix44 parent = Translated(0.0f, 5.0f, 0.0f);
  TargetTransformNode node;
  node.local = Translated(10.0f, 0.0f, 0.0f);
  node.parent = &parent;
  tracked.node = &node;
  EXPECT_TRUE(tracked.Update());
  ExpectPoint(tracked.offset.translation, 10.0f, 5.0f, 0.0f);
  ExpectPoint(tracked.result.translation, 95.0f, 10.0f, 0.0f);

  // Neither node nor location: nothing changes.
  tracked.node = nullptr;
  tracked.location = nullptr;
  const oMatrix44 before = tracked.result;
  tracked.offset = Translated(1.0f, 2.0f, 3.0f);
  EXPECT_TRUE(tracked.Update());
  ExpectPoint(tracked.result.translation, before.translation.x(), before.translation.y(), before.translation.z());
  target.KillObject(0);
  PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
}

TEST_F(TargetTransformTest, KeepsItsTargetBeforeGoingLiveAndDropsAnEmptyOne) {
  const GameObjectHandle waiting = Made();
  const int32_t state = waiting.GetState();
  ASSERT_GE(state, 2);
  ASSERT_LE(state, 4);
  FixedLocation location;
  TargetTransform tracked;
  tracked.target = waiting;
  tracked.location = &location;
  EXPECT_FALSE(tracked.Update());
  EXPECT_EQ(tracked.target, waiting);
  EXPECT_EQ(tracked.location, &location);

  // It goes live: tracking resumes.
  location.world = Translated(0.0f, 0.0f, 7.0f);
  GameObject::FromHandle(waiting)->GoLive();
  PassUntil([&] { return waiting.IsLive(); });
  EXPECT_TRUE(tracked.Update());
  ExpectPoint(tracked.result.translation, 0.0f, 0.0f, 7.0f);

  TargetTransform empty;
  empty.location = &location;
  EXPECT_FALSE(empty.Update());
  EXPECT_EQ(empty.location, nullptr);
  EXPECT_FALSE(empty.target.IsSet());
  waiting.KillObject(0);
  PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
}

}  // namespace
