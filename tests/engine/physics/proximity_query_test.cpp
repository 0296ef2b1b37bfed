// Proximity queries over a query tree: the capsule contacts near a centre
// body (nearest surface point, direction, inside, the last accepted capsule
// of a compound, skipped bodies, growth past the first 64) and the n nearest
// bodies within a range, measured to their centres or along a ray.
#include "engine/physics/proximity_query.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/grid_broad_phase.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/query_tree.h"
#include "tests/engine/physics/physics_test_support.h"

using namespace oPhysics;
using physics_test::At;

namespace proximity_test {

// Bodies in a broad phase whose query tree is brought up to date.
class ProbeScene {
 public:
  Body* Add(Shape* shape, const oMatrix44& where) {
    bodies_.push_back(std::make_unique<BodyKind1>(where));
    Body* body = bodies_.back().get();
    body->SetShape(shape, At(0, 0, 0));
    shape->Release();  // the body holds it
    broad_.Add(body);
    return body;
  }
  // A compound of a box and capsules (radius, length along the part's z),
  // each at its own offset with its own filter category.
  struct Part {
    float x, radius, length;
    uint32_t category;
  };
  Body* AddCompound(const oMatrix44& where, const std::vector<Part>& capsules) {
    auto* compound = new CompoundShape(true);
    auto* box = new BoxShape(oVector4(1, 1, 1, 0));
    compound->AddChildDefaultFilter(box, At(0, 0, 0));
    box->Release();
    for (const Part& part : capsules) {
      auto* capsule = new CapsuleShape(part.radius, part.length);
      compound->SetChildTag(compound->AddChild(capsule, At(part.x, 0, 0), CollisionFilter{part.category, ~0u}), 64);
      capsule->Release();
    }
    return Add(compound, where);
  }
  int32_t Run(SceneQuery& query) {
    broad_.UpdateQueryTree();
    return broad_.GetQueryTree()->RunQuery(query);
  }

 private:
  std::vector<std::unique_ptr<BodyKind1>> bodies_;
  GridBroadPhase broad_{GridBroadPhase::WorldCellSize()};
};

float LaneX(oVector4 v) { return v.x(); }
float LaneY(oVector4 v) { return _mm_cvtss_f32(SplatY(v)); }
float LaneZ(oVector4 v) { return _mm_cvtss_f32(SplatZ(v)); }

// The centre: a sphere of radius 20 at the origin whose filter accepts
// category 0x40 only (its own category 0).
struct ProbeCentre {
  BodyKind2 body{At(0, 0, 0)};
  ProbeCentre() {
    auto* sphere = new SphereShape(20.0f);
    body.SetShape(sphere, At(0, 0, 0));
    sphere->Release();
    body.SetCollisionFilter(CollisionFilter{0u, 0x40u});
  }
};

TEST(ProximityQueryTest, EachBodyWithAnAcceptedCapsuleGivesItsNearestSurfacePoint) {
  struct Case {
    const char* name;
    float x, y;                           // the body's place
    std::vector<ProbeScene::Part> parts;  // its capsules (a box is always there)
    bool found;
    float pointX, pointY, pointZ;  // the contact
    float directionX, directionY;
    bool inside;
  };
  const Case cases[] = {
      // Segment along z at x = 25: nearest (25, 0, 0), surface 5 m toward the centre.
      {"beside the segment", 25, 0, {{0, 5, 20, 0x40}}, true, 20, 0, 0, -1, 0, false},
      // Beside the segment along y.
      {"above the segment", 0, 15, {{0, 2, 20, 0x40}}, true, 0, 13, 0, 0, -1, false},
      {"the centre within the radius", 3, 0, {{0, 5, 20, 0x40}}, true, -2, 0, 0, -1, 0, true},
      // The centre on the segment: the fixed x axis.
      {"the centre on the segment", 0, 0, {{0, 4, 20, 0x40}}, true, 4, 0, 0, 1, 0, true},
      // The last accepted capsule counts (the one offset to x = +6).
      {"the last of two", 25, 0, {{-6, 1, 2, 0x40}, {6, 1, 2, 0x40}}, true, 30, 0, 0, -1, 0, false},
      // A later capsule the filter refuses does not count.
      {"a refused later capsule", 25, 0, {{-6, 1, 2, 0x40}, {6, 1, 2, 0x01}}, true, 18, 0, 0, -1, 0, false},
      {"only refused capsules", 25, 0, {{0, 5, 20, 0x01}}, false, 0, 0, 0, 0, 0, false},
      {"no capsule", 25, 0, {}, false, 0, 0, 0, 0, 0, false},
      {"beyond the centre's box", 60, 0, {{0, 5, 20, 0x40}}, false, 0, 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeScene scene;
    ProbeCentre centre;
    Body* body = scene.AddCompound(At(c.x, c.y, 0), c.parts);
    ProximityQuery query;
    query.SetCentreBody(&centre.body);
    ASSERT_TRUE(query.Aim());
    scene.Run(query);
    ASSERT_EQ(query.contacts.Count(), c.found ? 1u : 0u);
    if (!c.found) continue;
    const ProximityContact& contact = query.contacts[0];
    EXPECT_EQ(contact.body, body);
    EXPECT_EQ(contact.bodyId, body->Id());
    EXPECT_NEAR(LaneX(contact.point), c.pointX, 1e-4f);
    EXPECT_NEAR(LaneY(contact.point), c.pointY, 1e-4f);
    EXPECT_NEAR(LaneZ(contact.point), c.pointZ, 1e-4f);
    EXPECT_NEAR(LaneX(contact.direction), c.directionX, 1e-5f);
    EXPECT_NEAR(LaneY(contact.direction), c.directionY, 1e-5f);
    EXPECT_EQ(contact.inside, c.inside);
  }
}

TEST(ProximityQueryTest, ExcludedHiddenAndCentreBodiesAreSkippedAndTheListGrows) {
  ProbeScene scene;
  ProbeCentre centre;
  // A body that is itself a capsule counts as one part.
  Body* plain = scene.Add(new CapsuleShape(1.0f, 4.0f), At(0, 10, 0));
  Body* hidden = scene.AddCompound(At(10, 0, 0), {{0, 1, 4, 0x40}});
  hidden->objectFlags |= kObjectHidden;
  Body* own = scene.AddCompound(At(-10, 0, 0), {{0, 1, 4, 0x40}});
  ProximityQuery query;
  ExcludingQuery filtered(&query);
  filtered.AddExcluded(own);
  query.SetCentreBody(&centre.body);
  ASSERT_TRUE(query.Aim());
  scene.Run(filtered);
  ASSERT_EQ(query.contacts.Count(), 1u);
  EXPECT_EQ(query.contacts[0].body, plain);
  EXPECT_EQ(filtered.GetResultCount(), 1);

  // Seventy candidates: the list grows past its first 64; a new run
  // starts it afresh.
  for (int i = 0; i < 69; ++i) scene.AddCompound(At(-15.0f + 0.4f * i, -12, 0), {{0, 0.5f, 1, 0x40}});
  scene.Run(filtered);
  EXPECT_EQ(query.contacts.Count(), 70u);
  scene.Run(filtered);
  EXPECT_EQ(query.contacts.Count(), 70u);

  // Without a centre body nothing is aimed at and nothing found.
  query.SetCentreBody(nullptr);
  EXPECT_FALSE(query.Aim());
  scene.Run(filtered);
  EXPECT_EQ(query.contacts.Count(), 0u);
}

TEST(NearestBodiesQueryTest, KeepsTheNearestWithinTheRangeNearestFirst) {
  ProbeScene scene;
  std::vector<Body*> at;  // spheres of radius 1 at x = 3, 6, 9, 12, 40
  for (float x : {9.0f, 3.0f, 12.0f, 40.0f, 6.0f}) at.push_back(scene.Add(new SphereShape(1.0f), At(x, 0, 0)));
  struct Case {
    const char* name;
    uint32_t count;
    float minimum, maximum;
    bool alongRay;
    std::vector<float> distances;  // kept, nearest first
  };
  const Case cases[] = {
      {"two nearest centres", 2, 0, 20, false, {3, 6}},
      {"from 4 m on", 2, 4, 20, false, {6, 9}},
      {"all within 20 m", 8, 0, 20, false, {3, 6, 9, 12}},
      // Along the ray each sphere is met 1 m before its centre.
      {"two nearest along the ray", 2, 0, 20, true, {2, 5}},
      {"none kept", 0, 0, 20, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NearestBodiesQuery query(c.count, c.minimum, c.maximum, c.alongRay);
    query.Aim(oVector4(0, 0, 0, 1));
    scene.Run(query);
    ASSERT_EQ(query.Bodies().Count(), c.distances.size());
    for (size_t i = 0; i < c.distances.size(); ++i) {
      EXPECT_NEAR(std::sqrt(query.Bodies()[i].distanceSquared), c.distances[i], 1e-3f) << i;
      EXPECT_NEAR(query.Bodies()[i].body->transform.translation.x(), c.alongRay ? c.distances[i] + 1 : c.distances[i],
                  1e-3f);
    }
    EXPECT_EQ(query.GetResultCount(), static_cast<int32_t>(c.distances.size()));
  }
}

}  // namespace proximity_test
