// The target numbers: the comms row codes, the distance between two placed
// objects and the surface point of a target with and without a rig.
#include "game/frontend/target_helpers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "galaxy/systems/location_interface.h"
#include "game/interfaces/kinematic_rig.h"
#include "src/core/maths/matrix.h"
#include "tests/engine/objects/object_fixture.h"

namespace target_helpers_test {

// The data of the test's components: a position, and for a rig its bounds
// radius (a negative radius: a rig without bounds).
struct PlaceData {
  float x, y, z;
  float radius;
};

class Place final : public ComponentBase, public ILocation {
 public:
  Place(GameObject* owner, const void* data) : ComponentBase(owner, data) { std::memcpy(&place_, data, sizeof place_); }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = oVector4(place_.x, place_.y, place_.z, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }

 private:
  PlaceData place_;
};

class Rig final : public ComponentBase, public IKinematicRig, public IKinematicRigBounds {
 public:
  Rig(GameObject* owner, const void* data) : ComponentBase(owner, data) { std::memcpy(&place_, data, sizeof place_); }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    if (place_.radius >= 0.0f) RegisterInterface<IKinematicRigBounds>(registry, this, clearing);
  }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  float GetBoundsRadius() const override { return place_.radius; }
  float GetBoundsSecondValue() const override { return 0.0f; }
  bool GetBoundsFlag() const override { return false; }

 private:
  PlaceData place_;
};

class TargetWorld : public object_test::ObjectWorld {
 protected:
  // A live object at (x, y, z); with a rig of that radius when asked.
  GameObjectHandle Object(float x, float y, float z, bool placed = true, bool rig = false, float radius = 0.0f) {
    const PlaceData data{x, y, z, radius};
    ObjectPrototype& prototype = Prototype("Thing", {});
    if (placed) {
      EXPECT_TRUE(prototype.AddComponent(oStringA("TestPlace"), &data, sizeof data));
    }
    if (rig) {
      EXPECT_TRUE(prototype.AddComponent(oStringA("TestRig"), &data, sizeof data));
    }
    const GameObjectHandle handle = Create(prototype);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    EXPECT_TRUE(handle.IsLive());
    return handle;
  }
  static void ExpectPoint(const oVector4& p, float x, float y, float z) {
    EXPECT_FLOAT_EQ(p.x(), x);
    EXPECT_FLOAT_EQ(p.y(), y);
    EXPECT_FLOAT_EQ(p.z(), z);
  }

  ComponentType<Place> placeType_{"TestPlace", 8};
  ComponentType<Rig> rigType_{"TestRig", 8};
};

TEST(TargetHelpersTest, CommsRowsShowTheStatusFirstThenTheKind) {
  struct Case {
    int32_t kind, status, code;
  };
  const Case cases[] = {{0, 2, 7}, {4, 2, 7}, {3, 1, 1}, {5, -1, 1}, {3, 0, 3}, {4, 0, 4},
                        {5, 0, 5}, {6, 0, 6}, {2, 0, 2}, {7, 0, 2},  {0, 0, 2}, {-3, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.status));
    EXPECT_EQ(TargetHelpers::CommsEntryIconCode(c.kind, c.status), c.code);
  }
}

TEST_F(TargetWorld, DistancesNeedBothPlaces) {
  const GameObjectHandle a = Object(1.0f, 2.0f, 3.0f);
  const GameObjectHandle b = Object(4.0f, 6.0f, 3.0f);
  const GameObjectHandle nowhere = Object(0.0f, 0.0f, 0.0f, false);
  EXPECT_FLOAT_EQ(TargetHelpers::ObjectDistance(a, b), 5.0f);
  EXPECT_FLOAT_EQ(TargetHelpers::ObjectDistance(b, a), 5.0f);
  EXPECT_EQ(TargetHelpers::ObjectDistance(a, nowhere), 0.0f);
  EXPECT_EQ(TargetHelpers::ObjectDistance(GameObjectHandle(), b), 0.0f);
}

TEST_F(TargetWorld, TheSurfacePointFacesTheViewerByTheRigsRadius) {
  const GameObjectHandle viewer = Object(0.0f, 0.0f, 100.0f);
  // Without a rig: the target's position.
  ExpectPoint(TargetHelpers::TargetSurfacePoint(viewer, Object(0.0f, 0.0f, 10.0f)), 0.0f, 0.0f, 10.0f);
  // With a rig of radius 5: 5 towards the viewer.
  ExpectPoint(TargetHelpers::TargetSurfacePoint(viewer, Object(0.0f, 0.0f, 10.0f, true, true, 5.0f)), 0.0f, 0.0f,
              15.0f);
  ExpectPoint(TargetHelpers::TargetSurfacePoint(viewer, Object(30.0f, 0.0f, 60.0f, true, true, 10.0f)), 24.0f, 0.0f,
              68.0f);
  // Coinciding positions move along (0, 0, 1).
  ExpectPoint(TargetHelpers::TargetSurfacePoint(viewer, Object(0.0f, 0.0f, 100.0f, true, true, 5.0f)), 0.0f, 0.0f,
              105.0f);
  // A rig without bounds moves the point by 0.
  ExpectPoint(TargetHelpers::TargetSurfacePoint(viewer, Object(0.0f, 0.0f, 10.0f, true, true, -1.0f)), 0.0f, 0.0f,
              10.0f);
  // Without both places: the zero point.
  const GameObjectHandle unplaced = Object(7.0f, 7.0f, 7.0f, false, true, 5.0f);
  ExpectPoint(TargetHelpers::TargetSurfacePoint(viewer, unplaced), 0.0f, 0.0f, 0.0f);
  ExpectPoint(TargetHelpers::TargetSurfacePoint(unplaced, Object(1.0f, 1.0f, 1.0f)), 0.0f, 0.0f, 0.0f);
}

}  // namespace target_helpers_test
