// The location's anchors: the ring threshold, soft and hard anchors by
// sphere, an object never anchoring itself, "No Location; ", and points
// moved out of exclusion spheres.
#include "game/gameflow/anchor_registry.h"

#include <gtest/gtest.h>

#include <string>

#include "galaxy/systems/location_interface.h"
#include "game/interfaces/anchor.h"
#include "tests/game/gameflow/location_world.h"

namespace {

using location_test::LocationWorld;

// Plays both roles in these tests: an anchor once its handle is passed to AddAnchor, otherwise the
// object being tested. Its plain fields can be changed at any time, and the getters return the
// current values.
class AnchorProbe final : public ComponentBase, public ILocation, public IAnchor {
 public:
  static constexpr const char* kClassName = "AnchorTestProbe";
  AnchorProbe(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IAnchor>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    // Probes lie on the x axis, so the distance between two of them is just the difference of
    // their x values.
    out->translation = oVector4(x, 0.0f, 0.0f, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  // The radius goes in the first component of the vector, and the exclusion sphere below is laid
  // out the same way.
  void GetAnchorSphere(oVector4* sphere) const override { *sphere = oVector4(radius, 0.0f, 0.0f, 0.0f); }
  void GetExclusionSphere(oVector4* sphere) const override { *sphere = oVector4(exclusion, 0.0f, 0.0f, 0.0f); }
  float GetSoftValue() const override { return soft; }
  bool IsHard() const override { return hard; }

  // With the zero defaults a probe has no reach and no soft value, so each test sets only what it
  // is about.
  float x = 0.0f;
  float radius = 0.0f;
  float exclusion = 0.0f;
  float soft = 0.0f;
  bool hard = false;
};

class AnchorRegistryTest : public LocationWorld {
 protected:
  void SetUp() override {
    LocationWorld::SetUp();
    Prototype("Registry", {"#59FAEA07"});
    Prototype("Probe", {AnchorProbe::kClassName});
    Prototype("Bare", {});
    registryObject_ = Make("Registry", true);
    registry_ = ComponentOf<AnchorRegistry>(registryObject_);
    ASSERT_NE(registry_, nullptr);
  }
  // The component is fetched only after the object has gone live and two passes have run. The
  // pointer belongs to the object, so callers must not delete it.
  AnchorProbe* Probe(float x) {
    GameObjectHandle handle = Make("Probe", true);
    GameObject::FromHandle(handle)->GoLive();
    Passes(2);
    auto* probe = ComponentOf<AnchorProbe>(handle);
    probe->x = x;
    return probe;
  }

  ComponentType<AnchorRegistry> registryType_{AnchorRegistry::kClassName, 1, FixedPool::kUnlimitedBlocks,
                                              AnchorRegistry::kClassKey};
  ComponentType<AnchorProbe> probeType_{AnchorProbe::kClassName, 8};
  GameObjectHandle registryObject_;
  AnchorRegistry* registry_ = nullptr;
};

// Both results fit the argument plus the larger of the argument and 2200: 500 + 2200 = 2700 and
// 5000 + 5000 = 10000. The argument thus plays the part of the half thickness in the test's name.
TEST_F(AnchorRegistryTest, TheRingThresholdIsHalfTheThicknessPlusTheLargerOfItAnd2200) {
  EXPECT_DOUBLE_EQ(AnchorRegistry::RingThreshold(500.0), 2700.0);
  EXPECT_DOUBLE_EQ(AnchorRegistry::RingThreshold(5000.0), 10000.0);
  EXPECT_TRUE(2000.0 < AnchorRegistry::RingThreshold(500.0));
  EXPECT_FALSE(2800.0 < AnchorRegistry::RingThreshold(500.0));
}

// The ship is 50 from an anchor of radius 100 and soft value 3. With its own value 2 it gets
// factor 3, and with 4 the factor stays 1. Neither counts as anchored, since a soft anchor only
// affects the factor and the reason text.
TEST_F(AnchorRegistryTest, SoftAnchorsRaiseTheFactorOnlyForObjectsNotAboveTheirValue) {
  AnchorProbe* anchor = Probe(0.0f);
  anchor->radius = 100.0f;
  anchor->soft = 3.0f;
  registry_->AddAnchor(anchor->GetOwnerHandle());
  struct Case {
    float ownSoft;
    float factor;
  };
  for (const Case& c : {Case{2.0f, 3.0f}, Case{4.0f, 1.0f}}) {
    SCOPED_TRACE(c.ownSoft);
    AnchorProbe* ship = Probe(50.0f);
    ship->soft = c.ownSoft;
    // Starts at 0, a value neither case expects, so the result must have been written by the call.
    float factor = 0.0f;
    oStringA why;
    EXPECT_FALSE(registry_->TestAnchored(ship->GetOwnerHandle(), &factor, &why));
    EXPECT_EQ(factor, c.factor);
    // Compares two booleans: the text must begin with the soft anchor reason exactly when the
    // ship's value is at most 3.
    EXPECT_EQ(std::string(why.Text()).find("soft anchor by GameObject (") == 0, c.ownSoft <= 3.0f) << why.Text();
  }
  // A hard anchor counts whatever the soft values; the anchor never anchors
  // itself.
  anchor->hard = true;
  AnchorProbe* ship = Probe(50.0f);
  // Well above the anchor's 3, so the soft rule cannot be what anchors this ship. The anchor was
  // not added again after becoming hard, so the flag is read during the test.
  ship->soft = 9.0f;
  oStringA why;
  EXPECT_TRUE(registry_->TestAnchored(ship->GetOwnerHandle(), nullptr, &why));
  EXPECT_NE(std::string(why.Text()).find("hard anchor by GameObject ("), std::string::npos) << why.Text();
  // The reason gives distance and radius: 50 is less than 100.
  EXPECT_NE(std::string(why.Text()).find(" 50.000000<100.000000); "), std::string::npos) << why.Text();
  // The anchor is at distance 0 from its own centre and is hard, so only the rule about itself
  // keeps this false. Both output pointers may be null.
  EXPECT_FALSE(registry_->TestAnchored(anchor->GetOwnerHandle(), nullptr, nullptr));
  // Outside the sphere nothing anchors.
  ship->x = 150.0f;
  float factor = 0.0f;
  // At 150 the ship is beyond the radius of 100, and the factor falls back to 1.
  EXPECT_FALSE(registry_->TestAnchored(ship->GetOwnerHandle(), &factor, nullptr));
  EXPECT_EQ(factor, 1.0f);
  registry_->RemoveAnchor(anchor->GetOwnerHandle());
  // Removing a handle that is no longer listed has no effect.
  registry_->RemoveAnchor(anchor->GetOwnerHandle());
  EXPECT_EQ(registry_->AnchorCount(), 0u);
}

// The bare object has no component to give a position, so no distance can be tested. The call
// answers true and leaves the factor at the 7 it was given.
TEST_F(AnchorRegistryTest, AnObjectWithoutALocationCountsAsAnchored) {
  const GameObjectHandle bare = Make("Bare", true);
  oStringA why;
  float factor = 7.0f;
  EXPECT_TRUE(registry_->TestAnchored(bare, &factor, &why));
  EXPECT_STREQ(why.Text(), "No Location; ");
  EXPECT_EQ(factor, 7.0f);
}

TEST_F(AnchorRegistryTest, PointsAreMovedOutOfExclusionSpheresAlongTheirRay) {
  AnchorProbe* anchor = Probe(100.0f);
  // Only the exclusion radius is set and the anchor radius stays 0, so the clamping must use the
  // exclusion sphere.
  anchor->exclusion = 50.0f;
  registry_->AddAnchor(anchor->GetOwnerHandle());
  const oVector3d moved = registry_->ClampOutsideAnchors(oVector3d{110.0, 0.0, 0.0});
  // The point is 10 from the centre on the far side, so it moves along that direction to the
  // surface: 100 + 50 = 150.
  EXPECT_DOUBLE_EQ(moved.x, 150.0);
  EXPECT_DOUBLE_EQ(moved.y, 0.0);
  // A point at the exact centre has no direction to move along, so it is pushed out along z by the
  // radius of 50.
  const oVector3d centre = registry_->ClampOutsideAnchors(oVector3d{100.0, 0.0, 0.0});
  EXPECT_DOUBLE_EQ(centre.x, 100.0);
  EXPECT_DOUBLE_EQ(centre.z, 50.0);
  // This point is 100 from the centre, already beyond 50, and comes back unchanged.
  const oVector3d outside = registry_->ClampOutsideAnchors(oVector3d{0.0, 0.0, 0.0});
  EXPECT_DOUBLE_EQ(outside.x, 0.0);
}

}  // namespace
