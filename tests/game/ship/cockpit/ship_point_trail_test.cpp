// The ship's point trails: the history rule (2 s at 60 frames a second,
// length 0, the newest node kept), the settings as read, and both points
// carried through the ship's transform on each run of the hub.
#include "game/ship/cockpit/ship_point_trail.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "galaxy/systems/location_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace ship_point_trail_test {

// The last append is at 600 / 60 = 10 s, so the cut lies at 8 s. Frames 480 to 600 are left, 121
// nodes with both ends counted, and frame 480 survives because an age equal to the history length
// does not remove a node.
TEST(ShipPointTrail, TwoSecondsAtSixtyFramesHoldAHundredAndTwentyOneNodes) {
  ShipPointTrail trail;
  for (int frame = 0; frame <= 600; ++frame) {
    trail.Append(oVector4(static_cast<float>(frame), 0.0f, 0.0f, 0.0f), frame / 60.0, 2.0);
  }
  EXPECT_EQ(trail.Nodes().size(), 121u);
  EXPECT_EQ(trail.Nodes().back().point.x(), 600.0f);
  EXPECT_EQ(trail.Nodes().front().time, 480 / 60.0) << "exactly 2 s old stays";
}

// The two nodes at 1.0 have age 0, which a zero history still allows, so equal times are no
// duplicates to drop. The append at 1.5 makes both of them 0.5 s old and removes them together,
// leaving the new one.
TEST(ShipPointTrail, AZeroHistoryKeepsOnlyTheNodesOfTheCurrentTime) {
  ShipPointTrail trail;
  trail.Append(oVector4::Zero(), 1.0, 0.0);
  trail.Append(oVector4::Zero(), 1.0, 0.0);
  EXPECT_EQ(trail.Nodes().size(), 2u);
  trail.Append(oVector4::Zero(), 1.5, 0.0);
  ASSERT_EQ(trail.Nodes().size(), 1u);
  EXPECT_EQ(trail.Nodes().front().time, 1.5) << "the newest node is never removed";
}

// The ship's place: a quarter turn about Y at (100, 0, 0).
class Place final : public ComponentBase, public ILocation {
 public:
  static constexpr const char* kClassName = "PointTrailPlace";
  Place(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  // Row 0 sends local X to world -Z and row 2 sends local Z to world X, so a local point (x, 0, z)
  // lands at (100 + z, 0, -x).
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
    out->rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
    out->translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
};

class PointTrail : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    ShipCockpitModule::StartUp();
    // The hub has to be registered before a ship goes live, since Run drives the trails through
    // this object alone.
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC_);
  }
  // The order does not mirror SetUp: the world goes first, while the cockpit module is still
  // started.
  void TearDown() override {
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
  }
  // The checks on the prototype are EXPECT and not ASSERT because a fatal assertion needs a
  // function that returns void. Callers therefore test the returned pointer themselves.
  ShipPointTrailComponent* MakeShip(const void* settings, uint32_t bytes) {
    ObjectPrototype& prototype = NewPrototype("TrailShip");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Place::kClassName), nullptr, 0));
    EXPECT_TRUE(prototype.AddComponentByKey(ShipPointTrailComponent::kClassKey, settings, bytes));
    return ComponentOf<ShipPointTrailComponent>(MakeLive(prototype));
  }
  // The history length is the float at byte 8 of the 12-byte block; the eight bytes before it stay
  // zero.
  static std::vector<uint8_t> Settings(float history) {
    std::vector<uint8_t> block(12, 0);
    std::memcpy(block.data() + 8, &history, 4);
    return block;
  }
  void Run() {
    float dt = 1.0f / 60.0f;
    hubC_.Run(&dt);
  }

  SubscriberHub hubC_;
  ComponentType<Place> placeType_{Place::kClassName, 4};
};

// A refused value and a valid zero both end as history 0, so the log count tells them apart: one
// line for a refusal, none for zero. The 8-byte block ends just where the float would begin.
TEST_F(PointTrail, SettingsAreReadAndCheckedAtAttachment) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    std::vector<uint8_t> block;
    float history;
    size_t logged;
  } cases[] = {
      {"two seconds", Settings(2.0f), 2.0f, 0},
      {"zero", Settings(0.0f), 0.0f, 0},
      {"negative", Settings(-1.0f), 0.0f, 1},
      {"not a number", Settings(nan), 0.0f, 1},
      {"infinite", Settings(std::numeric_limits<float>::infinity()), 0.0f, 1},
      {"short block", std::vector<uint8_t>(8, 0), 0.0f, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made before the ship to take in what attachment logs, and made anew for each case so that
    // counts do not add up.
    object_test::LogLines log;
    ShipPointTrailComponent* trail = MakeShip(c.block.data(), static_cast<uint32_t>(c.block.size()));
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->HistoryLength(), c.history);
    EXPECT_EQ(log.CountContaining("ShipPointTrailComponent"), c.logged);
  }
}

TEST_F(PointTrail, BothPointsFollowTheShipsTransformEachRun) {
  const std::vector<uint8_t> settings = Settings(60.0f);
  ShipPointTrailComponent* trail = MakeShip(settings.data(), static_cast<uint32_t>(settings.size()));
  ASSERT_NE(trail, nullptr);
  for (int i = 0; i < 3; ++i) Run();
  for (uint32_t side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    const auto& nodes = trail->Trail(side).Nodes();
    ASSERT_EQ(nodes.size(), 3u) << "60 s keeps every run";
    const oVector4 point = nodes.back().point;
    const float sign = side == 0 ? -1.0f : 1.0f;
    EXPECT_EQ(point.x(), 100.0f);
    EXPECT_EQ(point.y(), 0.0f);
    // Side 0 sits at local x -5 and comes out at world z 5; side 1 sits at 5 and comes out at -5.
    // World x of exactly 100 shows that neither point has a local z offset.
    EXPECT_EQ(point.z(), -5.0f * sign) << "the ship's X axis points along world -Z";
    EXPECT_LE(nodes.front().time, nodes.back().time);
  }
  // Deactivated: the runs no longer reach it.
  GameObject::FromHandle(objects_.back())->Deactivate();
  Run();
  // Deactivation stops new nodes but does not clear the three already stored.
  EXPECT_EQ(trail->Trail(0).Nodes().size(), 3u);
}

}  // namespace ship_point_trail_test
