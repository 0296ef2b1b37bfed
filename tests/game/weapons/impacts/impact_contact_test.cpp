/*
 * Checks, one at a time, the decisions made about a weapon's contact: which surface was struck,
 * whether the ray passes through, whether the body is usable, whether the ship hit itself, who
 * receives the hit and whether the body is pushed. The tests fill an ImpactContact or a body owner
 * by hand and call one free function, so they do not depend on each other's order. The rest covers
 * plain calculations for effect scale, range falloff and surface names, and the wide capsule added
 * to a body for target probes, first by its structure and then with real ray casts.
 */
#include "game/weapons/impacts/impact_contact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/physics/body.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/triangle_mesh_shape.h"
#include "engine/physics/world.h"
#include "game/interfaces/surface_names.h"
#include "tests/game/weapons/impacts/impact_test_world.h"

namespace impact_contact_test {

using impact_test::DebrisMark;
using impact_test::FixedLookup;
using impact_test::RecordingReceiver;
using impact_test::TestBodyOwner;

// Two triangles (pieces 0 and 1) with a surface each.
struct TwoPieceMesh {
  TwoPieceMesh() {
    // Four corners of a unit square in the plane z = 0. The six indices split it into two
    // triangles that share the edge from corner 1 to corner 2.
    const float corners[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    uint16_t indices[] = {0, 1, 2, 1, 3, 2};
    uint32_t materials[] = {SurfaceIds::Make(0, 0), SurfaceIds::Make(6, 1)};
    oPhysics::TriangleMesh* mesh =
        oPhysics::TriangleMesh::Build(ResourceArena::Get(), corners, 12, 4, indices, 6, nullptr, materials, 0);
    shape = new oPhysics::TriangleMeshShape(mesh);
    // Differs from both piece surfaces, so a test can tell the shape's own surface from one read
    // out of the mesh.
    shape->material = SurfaceIds::Make(1, 2);
    // The shape keeps the mesh alive from here on, so only the reference from Build is given up.
    mesh->Release();
  }
  ~TwoPieceMesh() { shape->Release(); }
  oPhysics::TriangleMeshShape* shape;
};

class ContactSteps : public impact_test::ImpactWorld {};

// The upper 16 bits of the sub key select the piece: 0x00010000 is piece 1, and 0x00000005 is
// still piece 0 because the low bits do not count. An index at or beyond the piece count of 2, or
// a mesh shape without data, falls back to the shape's own material. A sphere uses its material
// whatever the key says.
TEST_F(ContactSteps, TheSurfaceComesFromTheMeshPieceOrElseTheShape) {
  TwoPieceMesh mesh;
  oPhysics::SphereShape sphere(1.0f);
  sphere.material = SurfaceIds::Make(2, 1);
  oPhysics::TriangleMeshShape bare(nullptr);
  bare.material = SurfaceIds::Make(3, 1);
  struct Case {
    const char* name;
    const oPhysics::Shape* shape;
    uint32_t subKey;
    uint32_t surface;
  };
  const Case cases[] = {
      {"sphere", &sphere, 0x00010000u, SurfaceIds::Make(2, 1)},
      {"piece 0", mesh.shape, 0x00000005u, SurfaceIds::Make(0, 0)},
      {"piece 1", mesh.shape, 0x00010000u, SurfaceIds::Make(6, 1)},
      {"piece past the table", mesh.shape, 0xFFFF0000u, SurfaceIds::Make(1, 2)},
      {"piece just past the table", mesh.shape, 0x00020000u, SurfaceIds::Make(1, 2)},
      {"mesh without data", &bare, 0x00010000u, SurfaceIds::Make(3, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImpactContact contact;
    contact.shape = c.shape;
    contact.subKey = c.subKey;
    EXPECT_EQ(ContactSurface(contact), c.surface);
  }
}

// Within group 6, type 3 passes even on a sphere, but type 1 passes only on the mesh with two
// pieces. Types 0 and 2 stop the ray. Type 1 of group 0 stops it too, so the type alone is not
// enough.
TEST_F(ContactSteps, DestructibleGreeblesArePassedThroughAndOtherSurfacesStop) {
  TwoPieceMesh mesh;
  oPhysics::SphereShape sphere(1.0f);
  struct Case {
    const char* name;
    const oPhysics::Shape* shape;
    uint32_t surface;
    bool passes;
  };
  const Case cases[] = {
      {"destructible greeble on a two-piece mesh", mesh.shape, SurfaceIds::Make(6, 1), true},
      {"destructible greeble on a sphere", &sphere, SurfaceIds::Make(6, 1), false},
      {"animated destructible greeble", &sphere, SurfaceIds::Make(6, 3), true},
      {"static greeble", mesh.shape, SurfaceIds::Make(6, 0), false},
      {"animated greeble", mesh.shape, SurfaceIds::Make(6, 2), false},
      {"ship metal of type 1", mesh.shape, SurfaceIds::Make(0, 1), false},
      {"no surface", mesh.shape, SurfaceIds::kNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImpactContact contact;
    contact.shape = c.shape;
    EXPECT_EQ(IsPassThroughSurface(contact, c.surface), c.passes);
  }
}

TEST_F(ContactSteps, TheFilterTakesOnlySaneBodiesOfAWorldWithSaneShapes) {
  oPhysics::World::Params params;
  params.serial = true;
  oPhysics::World world(params);
  auto* sphere = new oPhysics::SphereShape(1.0f);
  oPhysics::BodyKind1 inWorld(oMatrix44::Identity());
  oPhysics::BodyKind1 outside(oMatrix44::Identity());
  oPhysics::BodyKind1 broken(oMatrix44::Identity());
  for (oPhysics::Body* b : {static_cast<oPhysics::Body*>(&inWorld), static_cast<oPhysics::Body*>(&outside),
                            static_cast<oPhysics::Body*>(&broken)}) {
    b->SetShape(sphere, oMatrix44::Identity());
  }
  oPhysics::Body* added[] = {&inWorld, &broken};
  world.AddBodies(added, 2);
  // Set after AddBodies so that this body belongs to the world like inWorld does, and can fail the
  // filter only because of its transform.
  broken.transform.translation = oVector4(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 1.0f);
  oPhysics::TriangleMeshShape bare(nullptr);
  struct Case {
    const char* name;
    oPhysics::Body* body;
    const oPhysics::Shape* shape;
    bool passes;
  };
  // Each failing case breaks one condition and keeps the others valid, so a check dropped from the
  // filter shows up under its own case name.
  const Case cases[] = {
      {"a body of the world", &inWorld, sphere, true},
      {"no body", nullptr, sphere, false},
      {"a body outside any world", &outside, sphere, false},
      {"a body with a transform that is not finite", &broken, sphere, false},
      {"no shape", &inWorld, nullptr, false},
      {"a mesh shape without its mesh", &inWorld, &bare, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImpactContact contact;
    contact.body = c.body;
    contact.shape = c.shape;
    EXPECT_EQ(PassesContactFilter(contact), c.passes);
  }
  // Makes the transform finite again before the world handles the body once more.
  broken.transform.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  // The bodies were declared after the world and are destroyed before it, so they have to leave it
  // first.
  world.RemoveBodies(added, 2);
  // The cases use this pointer directly, so the test holds on to its own reference until the end.
  sphere->Release();
}

// The test for an own ship climbs from the struck object through its parents until it meets the
// firing ship. It does not look downwards: a turret that fires at its parent ship gets false. An
// empty firing handle or a null owner is also not an own hit.
TEST_F(ContactSteps, TheFiringShipAndEverythingBelowItAreItsOwn) {
  const GameObjectHandle ship = Make(*otherShip_);
  const GameObjectHandle turret = Make(*plain_, ship);
  const GameObjectHandle barrel = Make(*plain_, turret);
  const GameObjectHandle stranger = Make(*otherShip_);
  struct Case {
    const char* name;
    GameObjectHandle struck;
    GameObjectHandle firing;
    bool own;
  };
  const Case cases[] = {
      {"the ship's own hull", ship, ship, true},
      {"a child of the ship", turret, ship, true},
      {"a grandchild of the ship", barrel, ship, true},
      {"another ship", stranger, ship, false},
      {"the ship's parent seen from a child", ship, turret, false},
      {"no firing ship", ship, GameObjectHandle(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBodyOwner owner;
    owner.object = c.struck;
    EXPECT_EQ(IsOwnShip(&owner, c.firing), c.own);
  }
  EXPECT_FALSE(IsOwnShip(nullptr, ship));
}

// A receiver found by the lookup wins over the owner's. If the lookup finds a part but no
// receiver, the contact is skipped with a null receiver. If it finds neither, or there is no
// lookup, the owner's own receiver is used.
TEST_F(ContactSteps, TheLookupPicksThePartsReceiverOrSkipsTheContact) {
  RecordingReceiver own;
  RecordingReceiver shield;
  struct Case {
    const char* name;
    bool hasLookup;
    IImpactReceiver* found;
    bool partFlag;
    IImpactReceiver* receiver;
    bool skip;
  };
  const Case cases[] = {
      {"no lookup", false, nullptr, false, &own, false},
      {"the shield answers", true, &shield, true, &shield, false},
      {"a part without a receiver", true, nullptr, true, nullptr, true},
      {"no part, no receiver", true, nullptr, false, &own, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixedLookup lookup;
    lookup.match.receiver = c.found;
    lookup.match.partFlag = c.partFlag;
    TestBodyOwner owner;
    owner.receiver = &own;
    if (c.hasLookup) owner.lookup = &lookup;
    const ContactReceiver result = FindContactReceiver(&owner, SurfaceIds::Make(0, 1));
    EXPECT_EQ(result.receiver, c.receiver);
    EXPECT_EQ(result.skip, c.skip);
    EXPECT_EQ(result.partFlag, c.partFlag);
    if (c.hasLookup) {
      // The lookup must be asked exactly once, with the surface passed in; a second question would
      // make the list longer.
      EXPECT_EQ(lookup.asked, std::vector<uint32_t>{SurfaceIds::Make(0, 1)});
    }
  }
}

// A push needs both a body that can move and an owner marked as debris. The rigid body with a hull
// owner and the fixed body with a debris owner each lack one of the two, and both are refused.
TEST_F(ContactSteps, OnlyDynamicDebrisBodiesArePushedAlongTheRay) {
  auto* sphere = new oPhysics::SphereShape(1.0f);
  oPhysics::MassProperties mass;
  oPhysics::MassProperties::FromRadius(&mass, 1.0f, oMatrix44::Identity(), 1.0f);
  oMatrix44 at = oMatrix44::Identity();
  at.translation = oVector4(0.0f, 0.0f, 10.0f, 1.0f);
  oPhysics::RigidBody chunk(at, mass);
  chunk.SetShape(sphere, oMatrix44::Identity());
  oPhysics::BodyKind1 fixedChunk(at);
  fixedChunk.SetShape(sphere, oMatrix44::Identity());
  // Both bodies hold the sphere by now, so the test's reference can go early.
  sphere->Release();
  DebrisMark debris;
  TestBodyOwner debrisOwner;
  debrisOwner.debris = &debris;
  TestBodyOwner hullOwner;

  ImpactContact contact;
  // The sphere of radius 1 is centred at z = 10, so the ray from the origin meets it at z = 9,
  // with the normal pointing back along the ray.
  contact.position = oVector4(0.0f, 0.0f, 9.0f, 1.0f);
  contact.normal = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  contact.body = &chunk;
  EXPECT_FALSE(PushStruckBody(contact, &hullOwner, oVector4(0.0f, 0.0f, 0.0f, 1.0f)));
  // A refused push must leave the body untouched. This also proves that the velocity checked below
  // starts from zero.
  EXPECT_EQ(chunk.linearVelocity.z(), 0.0f);
  ASSERT_TRUE(PushStruckBody(contact, &debrisOwner, oVector4(0.0f, 0.0f, 0.0f, 1.0f)));
  // An impulse of 2000 on a body of mass 1 along +z, and the force of 3000
  // against the normal.
  EXPECT_FLOAT_EQ(chunk.linearVelocity.z(), 2000.0f);
  EXPECT_FLOAT_EQ(chunk.force.z(), 3000.0f);
  EXPECT_TRUE(chunk.IsAwake());
  contact.body = &fixedChunk;
  EXPECT_FALSE(PushStruckBody(contact, &debrisOwner, oVector4(0.0f, 0.0f, 0.0f, 1.0f)));
}

// Between the two distances the scale is interpolated: at 200 it is 1 + (200 - 100) / (300 - 100)
// x (3 - 1) = 2. Outside them it is held at 1 or 3.
TEST(ImpactEffectScaleTest, TheScaleFollowsTheDistanceToTheMainView) {
  struct Case {
    const char* name;
    ImpactEffectScaleParams params;
    float distance;
    float scale;
  };
  const ImpactEffectScaleParams usual{1.0f, 3.0f, 100.0f, 300.0f};
  // Equal distances would make the interpolation divide by zero. The result has to be a step
  // instead, with the far scale from 200 onwards.
  const ImpactEffectScaleParams equal{1.0f, 3.0f, 200.0f, 200.0f};
  const Case cases[] = {
      {"near", usual, 50.0f, 1.0f},
      {"at the near distance", usual, 100.0f, 1.0f},
      {"half way", usual, 200.0f, 2.0f},
      {"at the far distance", usual, 300.0f, 3.0f},
      {"far", usual, 900.0f, 3.0f},
      {"equal distances, before", equal, 199.0f, 1.0f},
      {"equal distances, at", equal, 200.0f, 3.0f},
      {"equal distances, after", equal, 201.0f, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float scale = ImpactEffectScale(c.params, c.distance);
    // Catches a division by zero under its own check, before the value is compared.
    EXPECT_TRUE(std::isfinite(scale));
    EXPECT_FLOAT_EQ(scale, c.scale);
  }
}

// Between the start and the range the share falls linearly: at 750 it is (1000 - 750) / (1000 -
// 500) = 0.5. When the start lies beyond the range, the range still cuts off, so 850 gives nothing
// although it is below the start of 900.
TEST(RangeFalloffTest, DamageIsFullToTheFalloffStartAndNoneFromTheRange) {
  struct Case {
    float range;
    float start;
    float r;
    float share;
  };
  const Case cases[] = {
      {1000.0f, 500.0f, 0.0f, 1.0f},
      {1000.0f, 500.0f, 500.0f, 1.0f},
      {1000.0f, 500.0f, 750.0f, 0.5f},
      {1000.0f, 500.0f, 1000.0f, 0.0f},
      {1000.0f, 500.0f, 2000.0f, 0.0f},
      // Range equal to the falloff start: a step at that distance.
      {800.0f, 800.0f, 799.0f, 1.0f},
      {800.0f, 800.0f, 800.0f, 0.0f},
      // A falloff start beyond the range.
      {800.0f, 900.0f, 700.0f, 1.0f},
      {800.0f, 900.0f, 850.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.range << " " << c.start << " " << c.r);
    EXPECT_FLOAT_EQ(RangeFalloff(c.range, c.start, c.r), c.share);
  }
  // A distance that is not a number gives no damage, so it cannot spread into the damage sums.
  EXPECT_EQ(RangeFalloff(800.0f, 500.0f, std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

// A name is the group's text followed by the type's. A type past the end of its group's table,
// such as 10 in group 0 or 1 in group 4, gives InvalidSurfaceType without the group, and an
// unknown group gives InvalidSurfaceGroup. The posted sound names begin with these texts, as in
// ShipMetal_i_Impact, so a changed spelling changes the sounds too.
TEST(SurfaceNamesTest, NamesFollowTheGroupAndTypeTables) {
  struct Case {
    uint32_t id;
    const char* name;
  };
  const Case cases[] = {
      {SurfaceIds::Make(0, 0), "ShipMetal"},           {SurfaceIds::Make(0, 1), "ShipShield"},
      {SurfaceIds::Make(0, 9), "ShipShield"},          {SurfaceIds::Make(0, 10), "InvalidSurfaceType"},
      {SurfaceIds::Make(1, 1), "StationGlass"},        {SurfaceIds::Make(2, 0), "AstroidRock"},
      {SurfaceIds::Make(3, 1), "ItemCargoCanister"},   {SurfaceIds::Make(4, 0), "PhysicsShip"},
      {SurfaceIds::Make(4, 1), "InvalidSurfaceType"},  {SurfaceIds::Make(5, 0), "SubmunitionsMissile"},
      {SurfaceIds::Make(6, 0), "GreebleStatic"},       {SurfaceIds::Make(6, 3), "GreebleAnimatedDestructible"},
      {SurfaceIds::Make(7, 0), "InvalidSurfaceGroup"}, {SurfaceIds::kNone, "InvalidSurfaceGroup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(SurfaceTypeName(c.id), c.name);
  }
}

// The single capsule is replaced by a compound of two children: the original, still under the
// body's category, and a wide one under the target category. The wide one takes over the material,
// so a hit on either reads the same surface.
TEST(TargetCapsuleTest, ACapsuleBodyGainsAWideCapsuleOnlyTargetProbesStrike) {
  oPhysics::BodyKind1 missile(oMatrix44::Identity());
  auto* capsule = new oPhysics::CapsuleShape(0.5f, 4.0f);
  capsule->material = SurfaceIds::Make(5, 0);
  missile.SetShape(capsule, oMatrix44::Identity());
  capsule->Release();
  // Set before AddTargetCapsule, because the first child takes its category from the body's filter
  // at that moment.
  missile.SetCollisionFilter(oPhysics::CollisionFilter{1u, 0xFFFFFFFFu});
  ASSERT_TRUE(AddTargetCapsule(&missile, 10.0f));
  // The cast below is only valid for a compound, so the test stops here if the shape is of another
  // type.
  ASSERT_EQ(missile.GetShape()->Type(), oPhysics::ShapeType::Compound);
  const auto* compound = static_cast<const oPhysics::CompoundShape*>(missile.GetShape());
  ASSERT_EQ(compound->Children().Count(), 2u);
  EXPECT_EQ(compound->Children()[0].shape->Type(), oPhysics::ShapeType::Capsule);
  EXPECT_EQ(compound->Children()[0].filter.category, 1u);
  const auto* wide = static_cast<const oPhysics::CapsuleShape*>(compound->Children()[1].shape);
  EXPECT_FLOAT_EQ(wide->radius, 10.0f);
  // The length also comes out as 10, not as the 4 of the original capsule.
  EXPECT_FLOAT_EQ(wide->length, 10.0f);
  EXPECT_EQ(wide->material, SurfaceIds::Make(5, 0));
  EXPECT_EQ(compound->Children()[1].filter.category, kTargetCapsuleCategory);
  // The body has to carry both categories, or a probe looking for just one of them could miss it
  // as a whole.
  EXPECT_EQ(missile.RequestedFilter().category, 1u | kTargetCapsuleCategory);

  // Any other shape is left alone.
  oPhysics::BodyKind1 drone(oMatrix44::Identity());
  auto* sphere = new oPhysics::SphereShape(1.0f);
  drone.SetShape(sphere, oMatrix44::Identity());
  sphere->Release();
  EXPECT_FALSE(AddTargetCapsule(&drone, 10.0f));
  EXPECT_EQ(drone.GetShape()->Type(), oPhysics::ShapeType::Sphere);
  // A null body is refused with false, like a body of the wrong shape.
  EXPECT_FALSE(AddTargetCapsule(nullptr, 10.0f));
}

// Casts real rays at the body built by AddTargetCapsule, to show that the filters on its two
// children decide which surface a probe meets.
TEST(TargetCapsuleTest, ProjectileProbesWithTheTargetFlagStrikeTheWideCapsule) {
  oPhysics::World::Params params;
  params.serial = true;
  oPhysics::World world(params);
  oPhysics::BodyKind1 missile(oMatrix44::Identity());
  auto* capsule = new oPhysics::CapsuleShape(0.5f, 4.0f);
  missile.SetShape(capsule, oMatrix44::Identity());
  capsule->Release();
  missile.SetCollisionFilter(oPhysics::CollisionFilter{2u, 0xFFFFFFFFu});
  ASSERT_TRUE(AddTargetCapsule(&missile, 10.0f));
  oPhysics::Body* body = &missile;
  world.AddBodies(&body, 1);
  world.Advance(1.0f / 60.0f, 1.0f / 60.0f, 1);
  struct Case {
    uint32_t mask;
    float x;
  };
  // Across the missile's axis: the plain probe meets the missile's own
  // capsule, the target probe the wide one.
  const Case cases[] = {{2u, 0.5f}, {258u, 10.0f}};
  // The ray runs along x from 20 to -20. Mask 2 ignores the wide capsule and enters the missile's
  // own at x = 0.5. Mask 258 is 2 + 256, and the added bit makes the ray stop at the wide one, at
  // x = 10.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    oPhysics::RayHit hits[4];
    const int32_t count =
        world.RayCast(oVector4(20.0f, 0.0f, 0.0f, 1.0f), oVector4(-20.0f, 0.0f, 0.0f, 1.0f), hits, 4, c.mask, 4);
    ASSERT_GE(count, 1);
    // Mask 258 also covers the missile's own capsule, 9.5 further along the ray, so the first hit
    // has to be the nearer one.
    EXPECT_NEAR(hits[0].point.x(), c.x, 1e-3f);
  }
  // The missile is destroyed before the world, so it must be taken out here.
  world.RemoveBodies(&body, 1);
}

}  // namespace impact_contact_test
