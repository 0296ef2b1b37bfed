// The contact kernels and the pair dispatch: each kernel's closed form on
// small scenes (table of the edge cases that decide its answers), and the
// dispatch's filter test, ordering, compound walk and sensor mode, read
// back from the records a collision job writes.
#include "engine/physics/contact_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/contact.h"
#include "engine/physics/contact_operations.h"
#include "engine/physics/contact_store.h"
#include "engine/physics/contact_stream.h"
#include "engine/physics/custom_shape.h"
#include "engine/physics/pair_cache.h"
#include "engine/physics/pair_collider.h"
#include "engine/physics/persistent_manifold.h"
#include "engine/physics/primitive_shapes.h"
#include "tests/engine/physics/physics_test_support.h"

using namespace oPhysics;
using physics_test::At;

namespace {

// A frame turned by `angle` about z.
oMatrix44 TurnedZ(float angle, float x, float y, float z) {
  // The rows are the frame's own axes in world space, so a point maps to x * rows[0] + y * rows[1]
  // + z * rows[2] + translation. A quarter turn sends local +x to (0, 1, 0).
  oMatrix44 m = At(x, y, z);
  m.rows[0] = oVector4(std::cos(angle), std::sin(angle), 0, 0);
  m.rows[1] = oVector4(-std::sin(angle), std::cos(angle), 0, 0);
  return m;
}

// A frame whose z axis lies along x (capsules and cylinders lie along z).
oMatrix44 AlongX(float x, float y, float z) {
  oMatrix44 m = At(x, y, z);
  // Row 0 has to be -z for the frame to stay right-handed once row 2 is +x: with row 1 along y,
  // (0, 0, -1) x (0, 1, 0) = (1, 0, 0). With +z here the frame would be a mirror image.
  m.rows[0] = oVector4(0, 0, -1, 0);
  m.rows[2] = oVector4(1, 0, 0, 0);
  return m;
}

// Two kinematic owners carrying the shapes; the kernel's contacts as world
// points, normals and depths.
struct Pair {
  // Each transform is stored twice, in the owner and in its proxy. The kernel is handed the
  // proxies, while Point and Depth measure with the owners' transforms, so a test that changes one
  // after construction must change the other too.
  Pair(Shape* a, const oMatrix44& ta, Shape* b, const oMatrix44& tb) : ownerA(ta), ownerB(tb) {
    ownerA.SetShape(a, oMatrix44::Identity());
    ownerB.SetShape(b, oMatrix44::Identity());
    first = {&ownerA, &ownerA, a, ta, {}};
    second = {&ownerB, &ownerB, b, tb, {}};
  }
  ~Pair() {
    // A Pair is a local of the test body, so this runs before the fixture drops its references. It
    // also frees a shape for use in the next Pair, as the box and cylinder table needs.
    ownerA.RemoveShape();
    ownerB.RemoveShape();
  }
  // The kernel writes its contacts straight into the contacts array through the slot pointer and
  // reports how many it wrote. Entries at or past the returned count mean nothing, so tests check
  // the count before reading any.
  uint32_t Run(ContactKernel kernel) {
    KernelResult result;
    result.slot = contacts;
    kernel(first, second, &result);
    return result.count;
  }
  oVector4 Point(uint32_t i) const { return ContactWorldPoint(contacts[i], ownerA.transform, ownerB.transform); }
  oVector4 Normal(uint32_t i) const { return ContactWorldNormal(contacts[i]); }
  float Depth(uint32_t i) const { return ContactDepth(contacts[i], ownerA.transform, ownerB.transform); }
  BodyKind1 ownerA;
  BodyKind1 ownerB;
  BodyProxy first;
  BodyProxy second;
  // Eight is also the largest count a scene here produces, from the box turned 45 degrees. A scene
  // with more contacts needs a larger array.
  Contact contacts[8];
};

// Compares x, y and z only, so w never decides a result and expected values can be written with
// three numbers.
void ExpectNear3(oVector4 a, oVector4 b, float tolerance) {
  EXPECT_NEAR(a.x(), b.x(), tolerance);
  EXPECT_NEAR(a.y(), b.y(), tolerance);
  EXPECT_NEAR(a.z(), b.z(), tolerance);
}

// Shapes made by a test live until the test ends: the fixture holds the
// reference each shape is made with and drops it after the test's bodies and
// compounds have let theirs go.
class ShapeTest : public ::testing::Test {
 protected:
  // Locals of a test body are destroyed before its fixture, which gives the order this release
  // depends on.
  ~ShapeTest() override {
    for (Shape* shape : made_) shape->Release();
  }
  // The new shape's first reference passes to made_, so the caller gets a borrowed pointer and
  // must not release it. Arguments are taken by value and handed on as copies.
  template <typename T, typename... Args>
  T* Make(Args... args) {
    T* shape = new T(args...);
    made_.push_back(shape);
    return shape;
  }

 private:
  std::vector<Shape*> made_;
};

using ContactKernels = ShapeTest;

// Depth is the sum of the radii less the distance, 2 - 1.5 = 0.5. A's surface reaches x = 0.5 and
// B's reaches x = 1, and the contact point lies midway at 0.75.
TEST_F(ContactKernels, SpheresOnePointFiveApartTouchHalfway) {
  Pair p(Make<SphereShape>(1.0f), At(1.5f, 0, 0), Make<SphereShape>(1.0f), At(0, 0, 0));
  ASSERT_EQ(p.Run(CollideSphereSphere), 1u);
  EXPECT_NEAR(p.Depth(0), 0.5f, 1e-5f);
  ExpectNear3(p.Point(0), oVector4(0.75f, 0, 0), 1e-5f);
  ExpectNear3(p.Normal(0), oVector4(1, 0, 0), 1e-6f);  // from B's centre toward A's
  // Coincident centres fall back to +z; apart by 2 (touching) is no contact.
  Pair same(Make<SphereShape>(1.0f), At(0, 0, 0), Make<SphereShape>(1.0f), At(0, 0, 0));
  // Coincident centres give no direction to normalise, so the fallback must be exactly +z, hence
  // the zero tolerance.
  ASSERT_EQ(same.Run(CollideSphereSphere), 1u);
  ExpectNear3(same.Normal(0), oVector4(0, 0, 1), 0.0f);
  Pair apart(Make<SphereShape>(1.0f), At(2, 0, 0), Make<SphereShape>(1.0f), At(0, 0, 0));
  EXPECT_EQ(apart.Run(CollideSphereSphere), 0u);
}

// The box is 2 on a side, so its faces lie 1 from the centre; the cylinder has radius 1 and caps
// at z = 2 and z = -2. Unlike two spheres, a sphere exactly at its radius from a box does count as
// a contact, with depth 0.
TEST_F(ContactKernels, SphereAgainstBoxAndCylinder) {
  struct Case {
    const char* name;
    ContactKernel kernel;
    Shape* solid;
    oVector4 centre;
    float radius;
    uint32_t count;
    oVector4 normal;
    // With the centre outside, depth is the radius less the distance to the surface; inside, it is
    // the radius plus the distance to the nearest face. A centre at z = -0.8 is 0.2 from the face,
    // so radius 0.1 gives 0.3. At (0.5, 0.5, 0) two faces are 0.5 away, giving 0.5 + 0.25 = 0.75
    // on either.
    float depth;
  };
  Shape* box = Make<BoxShape>(oVector4(2, 2, 2));
  Shape* cylinder = Make<CylinderShape>(1.0f, 4.0f);
  const Case cases[] = {
      {"touching at the radius still touches", CollideSphereBox, box, oVector4(1.5f, 0, 0), 0.5f, 1, oVector4(1, 0, 0),
       0.0f},
      {"just beyond the radius", CollideSphereBox, box, oVector4(1.5001f, 0, 0), 0.5f, 0, oVector4(), 0.0f},
      {"inside, +x and +y tie: +x wins", CollideSphereBox, box, oVector4(0.5f, 0.5f, 0), 0.25f, 1, oVector4(1, 0, 0),
       0.75f},
      {"inside nearest -z", CollideSphereBox, box, oVector4(0, 0, -0.8f), 0.1f, 1, oVector4(0, 0, -1), 0.3f},
      {"inside a cylinder near its side: radially out", CollideSphereCylinder, cylinder, oVector4(0.8f, 0, 0), 0.1f, 1,
       oVector4(1, 0, 0), 0.3f},
      {"inside a cylinder near its cap", CollideSphereCylinder, cylinder, oVector4(0, 0, 1.9f), 0.1f, 1,
       oVector4(0, 0, 1), 0.2f},
      {"outside a cylinder's side", CollideSphereCylinder, cylinder, oVector4(0, 1.4f, 0), 0.5f, 1, oVector4(0, 1, 0),
       0.1f},
  };
  // The solid is shared by several cases, while each case makes its own sphere and its own Pair,
  // so no contact carries over from one row to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p(Make<SphereShape>(c.radius), At(c.centre.x(), c.centre.y(), c.centre.z()), c.solid, At(0, 0, 0));
    ASSERT_EQ(p.Run(c.kernel), c.count);
    // Nothing was written for an expected miss, so the normal and depth must not be read.
    if (c.count == 0) continue;
    ExpectNear3(p.Normal(0), c.normal, 1e-5f);
    EXPECT_NEAR(p.Depth(0), c.depth, 1e-5f);
  }
}

TEST_F(ContactKernels, SphereOnACapsuleSegment) {
  // Beside the segment: out across the axis; centre on the segment: some
  // unit vector across the axis.
  Pair beside(Make<SphereShape>(0.5f), At(0, 0.8f, 0.3f), Make<CapsuleShape>(0.5f, 2.0f), At(0, 0, 0));
  // The centre is 0.8 from the axis, so depth is 0.5 + 0.5 - 0.8 = 0.2. Its z of 0.3 falls within
  // the segment, so the normal has no part along z.
  ASSERT_EQ(beside.Run(CollideSphereCapsule), 1u);
  ExpectNear3(beside.Normal(0), oVector4(0, 1, 0), 1e-5f);
  EXPECT_NEAR(beside.Depth(0), 0.2f, 1e-5f);
  Pair on(Make<SphereShape>(0.5f), At(0, 0, 0), Make<CapsuleShape>(0.5f, 2.0f), At(0, 0, 0));
  ASSERT_EQ(on.Run(CollideSphereCapsule), 1u);
  // With the centre on the segment every direction across the axis is equally near, so only unit
  // length and a zero z are required, not one particular vector. The distance is 0, which leaves
  // the full sum of the radii, 1.0, as depth.
  const oVector4 n = on.Normal(0);
  EXPECT_NEAR(Length3f(n), 1.0f, 1e-5f);
  EXPECT_NEAR(n.z(), 0.0f, 1e-6f);
  EXPECT_NEAR(on.Depth(0), 1.0f, 1e-5f);
}

TEST_F(ContactKernels, BoxOnBoxFaceCases) {
  // Equal boxes resting face to face: the four incident corners; offset
  // sideways: the four corners of the overlap rectangle.
  Pair resting(Make<BoxShape>(oVector4(2, 2, 2)), At(0, 1.9f, 0), Make<BoxShape>(oVector4(2, 2, 2)), At(0, 0, 0));
  // The half heights add up to 2 and the centres are 1.9 apart, so each corner is 0.1 deep.
  ASSERT_EQ(resting.Run(CollideBoxBox), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(resting.Depth(i), 0.1f, 1e-5f);
    ExpectNear3(resting.Normal(i), oVector4(0, 1, 0), 1e-6f);
  }
  Pair offset(Make<BoxShape>(oVector4(2, 2, 2)), At(1.0f, 1.95f, 0.5f), Make<BoxShape>(oVector4(2, 2, 2)), At(0, 0, 0));
  ASSERT_EQ(offset.Run(CollideBoxBox), 4u);
  // The upper box covers x 0 to 2 and z -0.5 to 1.5, the lower -1 to 1 on both, so the overlap is
  // x 0 to 1 and z -0.5 to 1. The corners are searched for because their order is not part of what
  // is tested.
  std::vector<std::pair<float, float>> corners;
  for (uint32_t i = 0; i < 4; ++i) {
    const oVector4 q = offset.Point(i);
    corners.emplace_back(q.x(), q.z());
    EXPECT_NEAR(offset.Depth(i), 0.05f, 1e-5f);
  }
  for (auto expected : {std::pair{0.0f, -0.5f}, std::pair{1.0f, -0.5f}, std::pair{0.0f, 1.0f}, std::pair{1.0f, 1.0f}}) {
    bool found = false;
    for (auto c : corners)
      found = found || (std::fabs(c.first - expected.first) < 1e-4f && std::fabs(c.second - expected.second) < 1e-4f);
    EXPECT_TRUE(found) << expected.first << " " << expected.second;
  }
  // A box turned 45 degrees on another: the clipped polygon has 8 corners.
  Pair turned(Make<BoxShape>(oVector4(2, 2, 2)), TurnedZ(0, 0, 1.95f, 0), Make<BoxShape>(oVector4(2, 2, 2)),
              At(0, 0, 0));
  // The turn is about y, which TurnedZ cannot give, so the two rows are written by hand. The
  // turned square's corners reach sqrt(2), about 1.41, past the lower face's edge at 1; all four
  // are cut off, which leaves an octagon.
  turned.first.transform.rows[0] = oVector4(std::sqrt(0.5f), 0, std::sqrt(0.5f), 0);
  turned.first.transform.rows[2] = oVector4(-std::sqrt(0.5f), 0, std::sqrt(0.5f), 0);
  // The owner must follow the proxy, or the pair would hold two different frames for the same box.
  turned.ownerA.transform = turned.first.transform;
  EXPECT_EQ(turned.Run(CollideBoxBox), 8u);
  Pair apart(Make<BoxShape>(oVector4(2, 2, 2)), At(0, 2.01f, 0), Make<BoxShape>(oVector4(2, 2, 2)), At(0, 0, 0));
  EXPECT_EQ(apart.Run(CollideBoxBox), 0u);
}

// The first box is turned about z, so its lowest edge runs along z; the second is turned about x,
// so its highest edge runs along x. The edges cross at a right angle, and the direction across
// both is y.
TEST_F(ContactKernels, BoxEdgeAgainstEdgeGivesOneContact) {
  // Two boxes turned 45 degrees about crossing axes, touching edge to edge.
  oMatrix44 a = At(0, 2.0f * std::sqrt(2.0f) - 0.05f, 0);
  const float s = std::sqrt(0.5f);
  a.rows[0] = oVector4(s, s, 0, 0);
  a.rows[1] = oVector4(-s, s, 0, 0);
  oMatrix44 b = At(0, 0, 0);
  b.rows[1] = oVector4(0, s, s, 0);
  b.rows[2] = oVector4(0, -s, s, 0);
  Pair p(Make<BoxShape>(oVector4(2, 2, 2)), a, Make<BoxShape>(oVector4(2, 2, 2)), b);
  ASSERT_EQ(p.Run(CollideBoxBox), 1u);
  ExpectNear3(p.Normal(0), oVector4(0, 1, 0), 1e-4f);
  EXPECT_NEAR(p.Depth(0), 0.05f, 1e-3f);
  // B's edge is at sqrt(2) and A's is 0.05 lower, so the point midway between them is at sqrt(2) -
  // 0.025.
  EXPECT_NEAR(p.Point(0).y(), std::sqrt(2.0f) - 0.025f, 1e-3f);
}

// Both capsule pairs have axes 0.9 apart and radii adding up to 1, so the depth is 0.1. Crossed
// axes are nearest at one place; parallel ones are equally near along a stretch, and two contacts
// hold it where a single one would let it rock.
TEST_F(ContactKernels, CapsulesCrossedAndParallel) {
  Pair crossed(Make<CapsuleShape>(0.5f, 2.0f), AlongX(0, 0.9f, 0), Make<CapsuleShape>(0.5f, 2.0f), At(0, 0, 0));
  ASSERT_EQ(crossed.Run(CollideCapsuleCapsule), 1u);
  ExpectNear3(crossed.Normal(0), oVector4(0, 1, 0), 1e-5f);
  EXPECT_NEAR(crossed.Depth(0), 0.1f, 1e-5f);
  Pair parallel(Make<CapsuleShape>(0.5f, 2.0f), At(0, 0.9f, 0.5f), Make<CapsuleShape>(0.5f, 2.0f), At(0, 0, 0));
  ASSERT_EQ(parallel.Run(CollideCapsuleCapsule), 2u);
  for (uint32_t i = 0; i < 2; ++i) EXPECT_NEAR(parallel.Depth(i), 0.1f, 1e-4f);
  // The box's top is at y = 1 and the capsule's underside at 1.4 - 0.5 = 0.9, which gives 0.1. The
  // box is the first side here, so the normal points down.
  Pair box(Make<BoxShape>(oVector4(2, 2, 2)), At(0, 0, 0), Make<CapsuleShape>(0.5f, 2.0f), AlongX(0, 1.4f, 0));
  ASSERT_EQ(box.Run(CollideBoxCapsule), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    ExpectNear3(box.Normal(i), oVector4(0, -1, 0), 1e-5f);  // from the capsule toward the box
    EXPECT_NEAR(box.Depth(i), 0.1f, 1e-4f);
  }
}

// The hull's lowest point is at 1.45 - 0.5 = 0.95, just 0.05 under the box's top, while that face
// reaches 1000 from its centre. A small error relative to the box would be large next to the hull,
// so x and z are held to 0.05.
TEST_F(ContactKernels, SmallHullOnAVeryLargeBoxTouchesNearTheHull) {
  Pair p(Make<BoxShape>(oVector4(2000, 2, 2000)), At(0, 0, 0), Make<EllipsoidShape>(oVector4(0.5f, 0.5f, 0.5f)),
         At(300, 1.45f, -200));
  ASSERT_EQ(p.Run(CollideConvex), 1u);
  EXPECT_EQ(p.contacts[0].feature, 1u);
  const oVector4 q = p.Point(0);
  EXPECT_NEAR(q.x(), 300.0f, 0.05f);
  EXPECT_NEAR(q.z(), -200.0f, 0.05f);
  ExpectNear3(p.Normal(0), oVector4(0, -1, 0), 0.01f);
}

// ---------------------------------------------------------------------------
// Dispatch.

class DispatchTest : public ShapeTest {
 protected:
  // The stream is set up once per test and not between runs, so records pile up in area_. A second
  // Run in the same test returns the first run's records too, and its own start after them.
  DispatchTest() : area_(65536) { stream_.Reset(area_.data(), area_.data() + area_.size()); }
  std::vector<ContactStreamHeader*> Run(const BodyProxy& a, const BodyProxy& b, const PersistentManifold* previous) {
    {
      // The collider writes through the writer, and the stream's cursor moves only when a block is
      // flushed. The flush must therefore come before the walk below, which stops at the cursor.
      ContactStreamWriter writer(&stream_);
      PairCollider::CollidePair(&writer, a, b, previous);
      writer.Flush();
    }
    std::vector<ContactStreamHeader*> out;
    // Records lie end to end, and each header's size leads to the next one. The returned pointers
    // point into area_, which is never resized, so those from an earlier run stay valid.
    for (uint8_t* at = area_.data(); at < stream_.Cursor();) {
      auto* h = reinterpret_cast<ContactStreamHeader*>(at);
      out.push_back(h);
      at += h->size;
    }
    return out;
  }
  // Copies the body's transform as it is at the call, so a body must be moved before its side is
  // made. The shape comes from the argument and need not be set on the body.
  static BodyProxy Side(Body* body, Shape* shape) { return {body, body, shape, body->transform, {}}; }

  struct alignas(16) Area {
    explicit Area(size_t n) : bytes(n) {}
    uint8_t* data() { return bytes.data(); }
    size_t size() const { return bytes.size(); }
    std::vector<uint8_t> bytes;
  } area_;
  ContactStreamArea stream_;
};

// The spheres overlap deeply, 0.5 apart with radii of 1, so only the refusal can explain a missing
// manifold. The filters 1 and 2 share no bit; in the second run the filters agree and the owner's
// flag refuses instead.
TEST_F(DispatchTest, FilteredPairsGiveOneRecord) {
  BodyKind1 a(At(0, 0, 0));
  BodyKind1 b(At(0.5f, 0, 0));
  Shape* sphere = Make<SphereShape>(1.0f);
  BodyProxy sa = Side(&a, sphere);
  BodyProxy sb = Side(&b, sphere);
  sa.filter = {1, 1};
  sb.filter = {2, 2};
  auto records = Run(sa, sb, nullptr);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->type, kRecordPairFiltered);
  EXPECT_EQ(records[0]->a, &a);
  sb.filter = {1, 1};
  a.objectFlags |= kObjectNoPairs;
  records = Run(sa, sb, nullptr);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1]->type, kRecordPairFiltered);
}

// The floor is passed first, yet the record and its contact must name the rigid body as A. The
// sphere's underside is at 1.4 - 0.5 = 0.9 under the box's top at 1, hence depth 0.1 and a normal
// up toward the sphere.
TEST_F(DispatchTest, OrderingPicksTheKernelAndKeepsTheManifoldsBodyOrder) {
  MassProperties mass;
  MassProperties::FromBox(&mass, 1.0f, oMatrix44::Identity(), oVector4(1, 1, 1));
  RigidBody rigid(At(0, 1.4f, 0), mass);  // a sphere, the manifold's first body
  BodyKind1 floor(At(0, 0, 0));
  auto records = Run(Side(&floor, Make<BoxShape>(oVector4(2, 2, 2))), Side(&rigid, Make<SphereShape>(0.5f)), nullptr);
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0]->type, kRecordManifold);
  ASSERT_EQ(records[0]->word, 1u);
  EXPECT_EQ(records[0]->a, &rigid);
  const Contact& c = RecordContacts(records[0])[0];
  EXPECT_EQ(c.bodyA, &rigid);
  EXPECT_EQ(c.feature, 0u);  // the sphere-box kernel, not the convex one
  ExpectNear3(ContactWorldNormal(c), oVector4(0, 1, 0), 1e-5f);
  EXPECT_NEAR(ContactDepth(c, rigid.transform, floor.transform), 0.1f, 1e-5f);

  // Cone against ellipsoid: the convex kernel, ellipsoid first.
  BodyKind1 cone(At(0, 0, 0));
  BodyKind1 ellipsoid(At(0, 0, 1.3f));
  records = Run(Side(&cone, Make<ConeShape>(1.0f, 0.0f, 2.0f)),
                Side(&ellipsoid, Make<EllipsoidShape>(oVector4(0.5f, 0.5f, 0.5f))), nullptr);
  // The first record is still the sphere and box from the earlier run, so the cone's is at index
  // 1.
  ASSERT_EQ(records.size(), 2u);
  ASSERT_EQ(records[1]->word, 1u);
  const Contact& convex = RecordContacts(records[1])[0];
  EXPECT_EQ(convex.feature, 1u);
  EXPECT_EQ(convex.shapeA->Type(), ShapeType::Ellipsoid);
}

TEST_F(DispatchTest, SensorPairsWriteOnlyOverlapRecords) {
  BodyKind2 sensor(At(0, 0, 0));
  BodyKind1 near(At(0.5f, 0, 0));
  BodyKind1 far(At(5, 0, 0));
  Shape* sphere = Make<SphereShape>(1.0f);
  // This result is overwritten on purpose: the next run returns both records. Centres 0.5 apart
  // overlap and centres 5 apart do not, and the miss is written too, as a record with word 0.
  auto records = Run(Side(&sensor, sphere), Side(&near, sphere), nullptr);
  records = Run(Side(&sensor, sphere), Side(&far, sphere), nullptr);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]->type, kRecordOverlapResult);
  EXPECT_EQ(records[0]->word, 1u);
  EXPECT_EQ(records[1]->type, kRecordOverlapResult);
  EXPECT_EQ(records[1]->word, 0u);
}

// The body's shape is two levels deep: nested holds compound, which holds spheres at x = -3 and x
// = 3. Contacts found at the bottom must still end up in one manifold record for the pair of
// bodies.
TEST_F(DispatchTest, CompoundsOpenAManifoldAndRecurse) {
  MassProperties mass;
  MassProperties::FromBox(&mass, 1.0f, oMatrix44::Identity(), oVector4(1, 1, 1));
  RigidBody body(At(0, 0, 0), mass);
  BodyKind1 other(At(0, 0, 0));
  auto* compound = Make<CompoundShape>(true);
  compound->AddChild(Make<SphereShape>(0.5f), At(-3, 0, 0), CollisionFilter{});
  compound->AddChild(Make<SphereShape>(0.5f), At(3, 0, 0), CollisionFilter{});
  auto* nested = Make<CompoundShape>(true);
  nested->AddChild(compound, At(0, 0, 0), CollisionFilter{});
  // The other sphere far from both children: an empty manifold; with
  // contacts in the previous substep, a contacts-lost record.
  other.transform = At(0, 0, 0);
  // Only a non-zero count in the previous manifold turns the empty result into a contacts-lost
  // record. The nearest surfaces are 3 - 0.5 - 0.5 = 2 apart, so there are no new contacts.
  PersistentManifold previous{};
  previous.count = 1;
  previous.mask = 1;
  auto records = Run(Side(&body, nested), Side(&other, Make<SphereShape>(0.5f)), &previous);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->type, kRecordContactsLost);
  // Against a compound of two spheres near both children: both children
  // touch, through both compounds.
  auto* pairOfSpheres = Make<CompoundShape>(true);
  // Each sphere is 0.9 from the one on its own side, 0.1 deep, and more than 6 from the other. Of
  // the four child pairs just two touch, which makes the record's word 2.
  pairOfSpheres->AddChild(Make<SphereShape>(0.5f), At(-3, 0.9f, 0), CollisionFilter{});
  pairOfSpheres->AddChild(Make<SphereShape>(0.5f), At(3, 0.9f, 0), CollisionFilter{});
  records = Run(Side(&body, nested), Side(&other, pairOfSpheres), nullptr);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1]->type, kRecordManifold);
  EXPECT_EQ(records[1]->word, 2u);
}

class OrderedCustom : public CustomShape {
 public:
  explicit OrderedCustom(uint32_t word) : CustomShape(0) { parameterWord = word; }
  void ComputeAabb(oAabb* out, const oMatrix44& world) const override {
    out->min = world.translation - oVector4(1, 1, 1, 0);
    out->max = world.translation + oVector4(1, 1, 1, 0);
  }
  float BoundingRadius() const override { return 1.0f; }
  // Notes the first side's word on the shape whose method was called, so a test can read back both
  // which shape ran and in what order the sides arrived. The cast holds because the test pairs
  // these shapes only with each other.
  void CollideContacts(const BodyProxy& first, const BodyProxy& second, KernelResult* result) const override {
    seenFirst = static_cast<const OrderedCustom*>(first.shape)->parameterWord;
    InitContact(result->slot, oVector4(0, 0, 0), oVector4(0, 1, 0), 0.1f, 0, first.owner, second.owner, first.shape,
                second.shape, first.owner->transform, second.owner->transform);
    result->count = 1;
  }
  // Mutable because the collide call is const. Zero means the method has not run, so the words
  // used in the test must not be zero.
  mutable uint32_t seenFirst = 0;
};

TEST_F(DispatchTest, CustomShapesWithoutConvexFlagAreOrderedByTheirWord) {
  BodyKind1 a(At(0, 0, 0));
  BodyKind1 b(At(0, 0, 0));
  struct Case {
    uint32_t wordA;
    uint32_t wordB;
    uint32_t expectedFirst;
  };
  // With words 7 and 3 the sides are swapped, so x runs as the second side and sees 3. With 3 and
  // 7 they stay as given, and y runs and sees 3.
  for (const Case& c : {Case{7, 3, 3}, Case{3, 7, 3}, Case{5, 5, 5}}) {
    auto* x = Make<OrderedCustom>(c.wordA);
    auto* y = Make<OrderedCustom>(c.wordB);
    Run(Side(&a, x), Side(&b, y), nullptr);
    // If neither shape ran, y is picked and its 0 fails the check below.
    const OrderedCustom* second = x->seenFirst != 0 ? x : y;
    EXPECT_EQ(second->seenFirst, c.expectedFirst) << c.wordA << " " << c.wordB;
    // Equal words keep the given order: the second side's slot runs.
    if (c.wordA == c.wordB) {
      EXPECT_NE(y->seenFirst, 0u);
    }
  }
}

// ---------------------------------------------------------------------------
// Contacts asked for outside a step.

TEST(QueryContacts, AnswersWhatTheNarrowPhaseWouldWrite) {
  struct Case {
    const char* name;
    // Half heights of 0.5 each make the boxes meet at 1, so 0.95 gives a depth of 0.05 and 1.5
    // leaves a gap.
    float y;  // the upper box's height over the lower (unit boxes)
    CollisionFilter upper;
    bool noPairs;
    bool sensor;
    bool shapeless;
    uint32_t contacts;
  };
  const CollisionFilter all;
  const Case cases[] = {
      {"resting face on face", 0.95f, all, false, false, false, 4},
      {"apart", 1.5f, all, false, false, false, 0},
      {"filters do not meet", 0.95f, {0, 0}, false, false, false, 0},
      {"an owner refuses pairs", 0.95f, all, true, false, false, 0},
      {"a sensor overlaps but has no contacts", 0.95f, all, false, true, false, 0},
      {"a body without a shape", 0.95f, all, false, false, true, 0},
  };
  MassProperties mass;
  MassProperties::FromBox(&mass, 1.0f, oMatrix44::Identity(), oVector4(1, 1, 1));
  // There is no fixture here, so the test holds this reference itself. One box serves every case,
  // and the bodies take it off at the end of each pass before the release after the loop.
  auto* box = new BoxShape(oVector4(1, 1, 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lower body must be made before the upper: the order of creation decides which is side A
    // below.
    RigidBody lower(At(0, 0, 0), mass);
    RigidBody upper(At(0.1f, c.y, 0), mass);
    BodyKind2 sensor(At(0.1f, c.y, 0));
    Body* other = c.sensor ? static_cast<Body*>(&sensor) : &upper;
    lower.SetShape(box, oMatrix44::Identity());
    if (!c.shapeless) other->SetShape(box, oMatrix44::Identity());
    other->SetCollisionFilter(c.upper);
    // The flag goes on one body only, as one owner's refusal is enough to stop the pair.
    if (c.noPairs) lower.objectFlags |= kObjectNoPairs;
    Contact out[15];
    const uint32_t n = QueryContacts(&lower, other, out);
    EXPECT_EQ(n, c.contacts);
    for (uint32_t i = 0; i < n; ++i) {
      EXPECT_EQ(out[i].bodyA, &lower);  // both rigid: the older (lower id) is side A
      EXPECT_EQ(out[i].bodyB, other);
      EXPECT_NEAR(ContactDepth(out[i], lower.transform, other->transform), 0.05f, 1e-5f);
      ExpectNear3(ContactWorldNormal(out[i]), oVector4(0, -1, 0), 1e-5f);
    }
    // The same pair through a collision job's collider gives the same count.
    if (c.contacts != 0) {
      // The collider is driven by hand here, so its cursor and reserve must be set before the
      // call. It returns the bytes of the record it built, which are compared with the size of a
      // record holding n contacts.
      PairCollider collider;
      alignas(16) uint8_t buffer[sizeof(ContactStreamHeader) + PairCollider::kMaxBuilding * sizeof(Contact)];
      collider.cursor = buffer;
      collider.reserved = PairCollider::ManifoldReserve();
      EXPECT_EQ(collider.CollideBodies(&lower, other), ManifoldRecordBytes(n));
    }
    lower.RemoveShape();
    if (!c.shapeless) other->RemoveShape();
  }
  box->Release();
}

}  // namespace
