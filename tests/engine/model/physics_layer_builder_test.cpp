// Model physics made of the physics layer's objects: each shape type with
// its lengths, a capsule turned onto its axis, shared hulls, meshes fixed up
// in their shape record, bodies with and without mass, joints and their
// limits, and instances joining and leaving a real world.
#include "engine/model/physics_layer_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "engine/model/model_physics_description.h"
#include "engine/model/model_physics_instance.h"
#include "engine/physics/body.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/convex_hull_shape.h"
#include "engine/physics/joint_constraint.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/triangle_mesh.h"
#include "engine/physics/triangle_mesh_shape.h"
#include "engine/physics/world.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"
#include "tools/modelblocks/model_blocks.h"
#include "tools/physics/meshblob/mesh_blob_writer.h"

namespace layer_builder_test {

// Offsets count from the start of the record, whose first 4 bytes are the type. The type is kept
// apart in shape->type, so a field at record offset 8 lands at byte 4 of fields. An offset below 4
// would wrap around.
void PutField(modelblocks::ShapeParams* shape, uint32_t offset, float value) {
  // A 4-byte value written at offset - 4 ends exactly at offset, so a buffer of offset bytes is
  // just long enough.
  if (shape->fields.size() < offset) shape->fields.resize(offset, 0);
  std::memcpy(shape->fields.data() + offset - 4, &value, 4);
}

// A shape record: filter, position x, then fields by record offset.
modelblocks::ShapeParams Record(uint32_t type, uint32_t filter, float x,
                                std::vector<std::pair<uint32_t, float>> fields) {
  modelblocks::ShapeParams shape;
  shape.type = type;
  // Sixty zeroed bytes cover record offsets 4 to 63. What a test doesn't set therefore reads as 0,
  // such as the other position coordinates or a capsule's axis.
  shape.fields.resize(60, 0);
  std::memcpy(shape.fields.data(), &filter, 4);
  PutField(&shape, 8, x);
  for (auto [offset, value] : fields) PutField(&shape, offset, value);
  return shape;
}

// Raw joint record of 24, 52 or 80 bytes for kinds 1, 2 and 3. The two 16-bit body indices come
// first, the parameter sits at 16 and the limit flag at 20. The values 0.25, 0.5 and 0.75 all
// differ, so a limit read from the wrong offset shows up in the joints test.
std::vector<uint8_t> Joint(uint32_t kind, uint16_t a, uint16_t b) {
  std::vector<uint8_t> record(kind == 1 ? 24 : kind == 2 ? 52 : 80, 0);
  std::memcpy(record.data(), &a, 2);
  std::memcpy(record.data() + 2, &b, 2);
  const float parameter = 0.25f, first = 0.5f, second = 0.75f, up[3] = {0, 1, 0}, side[3] = {1, 0, 0};
  const uint32_t limited = 1;
  std::memcpy(record.data() + 16, &parameter, 4);
  std::memcpy(record.data() + 20, &limited, 4);
  if (kind >= 2) {
    std::memcpy(record.data() + 24, up, 12);
    std::memcpy(record.data() + 36, &first, 4);
    std::memcpy(record.data() + 40, &second, 4);
  }
  // The twist pair is written as 0.75 and then 0.5, the reverse of the pair at 36 and 40. Reading
  // one pair in place of the other would swap the numbers and fail the test.
  if (kind == 3) {
    std::memcpy(record.data() + 48, side, 12);
    std::memcpy(record.data() + 72, &second, 4);
    std::memcpy(record.data() + 76, &first, 4);
  }
  return record;
}

ModelTransform At(float x) {
  ModelTransform t = ModelTransform::Identity();
  // Elements 0 to 8 are the rotation and 9 to 11 the translation, so this moves along x alone.
  t.m[9] = x;
  return t;
}

// The job system and the physics library are set up once for the whole suite and shut down in
// reverse order. The arena and the installed builder are renewed for each test, so no test sees
// another's blocks or hulls.
class PhysicsLayerBuilderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JobSystem::Acquire(2));
    ASSERT_TRUE(oPhysics::World::Initialise());
  }
  static void TearDownTestSuite() {
    oPhysics::World::Shutdown();
    JobSystem::Release();
  }
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    ModelPhysicsBuilder::Install(&builder_);
  }
  void TearDown() override {
    // Hulls go first: the descriptions live inside the arena blocks freed below, so they must
    // still be readable here, and the builder is still installed. The arena stops last because
    // Free goes through it.
    for (omModelPhysicsDescription* description : descriptions_) description->ReleaseHulls();
    ModelPhysicsBuilder::Install(nullptr);
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
    ResourceArena::Stop();
  }
  // Builds the description's bytes, copies them into the arena and fixes them up in place. The
  // fixture keeps ownership, and the pointer stays good until TearDown. Instances made in a test
  // body are destroyed before that, so they may refer to it freely.
  omModelPhysicsDescription* Describe(const modelblocks::PhysicsParams& params) {
    const std::vector<uint8_t> bytes = modelblocks::BuildPhysicsDescription(params);
    auto* description = static_cast<omModelPhysicsDescription*>(modelblocks::CopyToArena(bytes));
    // Recorded before the fix-up, so the block is freed even when FixUp reports a failure.
    blocks_.push_back(description);
    oStringA note;
    EXPECT_NE(description->FixUp(static_cast<uint32_t>(bytes.size()), &note), 0u) << note.Text();
    descriptions_.push_back(description);
    return description;
  }
  // The unchecked cast holds because the fixture installs the physics layer's builder, which makes
  // every body an oPhysics::Body.
  static oPhysics::Body* BodyOf(const omModelPhysicsInstance& instance, uint32_t b) {
    return static_cast<oPhysics::Body*>(instance.Body(b));
  }

  // Installed by address, so it has to live until TearDown installs null in its place.
  PhysicsLayerModelBuilder builder_;
  std::vector<void*> blocks_;
  // These point at blocks that blocks_ also lists. They are kept only so their hulls can be
  // released, and must not be freed a second time.
  std::vector<omModelPhysicsDescription*> descriptions_;
};

TEST_F(PhysicsLayerBuilderTest, EachShapeTypeTakesItsLengths) {
  struct Case {
    // The type numbers are the codes stored in model shape records. MakeShape reads as many of the
    // four lengths as the type needs, and those not given here are 0.
    uint32_t type;
    float lengths[4];
    std::function<void(const oPhysics::Shape&)> check;
  };
  const Case cases[] = {
      {0,
       {1.5f},
       [](const oPhysics::Shape& s) { EXPECT_EQ(static_cast<const oPhysics::SphereShape&>(s).radius, 1.5f); }},
      {1,
       {1, 2, 3},
       [](const oPhysics::Shape& s) {  // half extents in, full edges kept
         // Half extents 1, 2, 3 become edges 2, 4, 6. Code that reads size must not double it
         // again.
         const oVector4 size = static_cast<const oPhysics::BoxShape&>(s).size;
         EXPECT_EQ(size.x(), 2.0f);
         EXPECT_EQ(size.y(), 4.0f);
         EXPECT_EQ(size.z(), 6.0f);
       }},
      {2,
       {0.5f, 4},
       [](const oPhysics::Shape& s) {
         EXPECT_EQ(static_cast<const oPhysics::CapsuleShape&>(s).radius, 0.5f);
         EXPECT_EQ(static_cast<const oPhysics::CapsuleShape&>(s).length, 4.0f);
       }},
      {3,
       {1, 3},
       [](const oPhysics::Shape& s) {
         EXPECT_EQ(static_cast<const oPhysics::CylinderShape&>(s).radius, 1.0f);
         EXPECT_EQ(static_cast<const oPhysics::CylinderShape&>(s).length, 3.0f);
       }},
      {4,
       {1, 2, 3},
       [](const oPhysics::Shape& s) { EXPECT_EQ(static_cast<const oPhysics::EllipsoidShape&>(s).radii.z(), 3.0f); }},
      {5,
       {2, 1, 3},
       [](const oPhysics::Shape& s) {
         // The lengths come in the order bottom radius, top radius, length. Three different
         // numbers catch any swap.
         const auto& cone = static_cast<const oPhysics::ConeShape&>(s);
         EXPECT_EQ(cone.bottomRadius, 2.0f);
         EXPECT_EQ(cone.topRadius, 1.0f);
         EXPECT_EQ(cone.length, 3.0f);
       }},
      {6,
       {1, 2, 3, 0.25f},
       [](const oPhysics::Shape& s) {
         // Only the three half extents are doubled, so 2 gives an edge of 4, while the corner
         // radius in the fourth slot stays 0.25.
         const auto& box = static_cast<const oPhysics::RoundedBoxShape&>(s);
         EXPECT_EQ(box.size.y(), 4.0f);
         EXPECT_EQ(box.cornerRadius, 0.25f);
       }},
      {7,
       {1, 3, 0.2f},
       [](const oPhysics::Shape& s) {
         EXPECT_EQ(static_cast<const oPhysics::RoundedCylinderShape&>(s).edgeRadius, 0.2f);
       }},
  };
  const float noAxis[3] = {0, 0, 0};
  for (const Case& c : cases) {
    auto* shape = static_cast<oPhysics::Shape*>(builder_.MakeShape(c.type, c.lengths, noAxis));
    // Stops the test on a null shape, since both TypeCode and the check below dereference it.
    ASSERT_NE(shape, nullptr) << c.type;
    EXPECT_EQ(shape->TypeCode(), c.type);
    c.check(*shape);
    builder_.ReleaseShape(shape);
  }
  // Lengths a model file got wrong make no shape; unused slots are not read.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // One bad value per row: a NaN radius, a negative half extent, an infinite length and a NaN
  // corner radius in the last slot. Type 8 is the hull type, which is made from points and not
  // from lengths, so it is refused here even with a good number.
  const struct {
    uint32_t type;
    float lengths[4];
  } bad[] = {{0, {nan}}, {1, {1, -2, 1}}, {2, {0.5f, INFINITY}}, {6, {1, 1, 1, nan}}, {8, {1}}};
  for (const auto& b : bad) EXPECT_EQ(builder_.MakeShape(b.type, b.lengths, noAxis), nullptr) << b.type;
  const float sphere[4] = {1.0f, nan, nan, nan};
  builder_.ReleaseShape(builder_.MakeShape(0, sphere, noAxis));
}

TEST_F(PhysicsLayerBuilderTest, ACapsuleLiesAlongItsRecordsAxis) {
  // Capsule records: radius 36, length 40, axis 44.
  modelblocks::PhysicsParams params;
  params.bodies.resize(2);
  // Only the axis's x is set and its other two coordinates stay 0, which gives (1, 0, 0).
  params.bodies[0].shapes.push_back(Record(2, 1, 2.0f, {{36, 0.5f}, {40, 3.0f}, {44, 1.0f}}));
  params.bodies[1].shapes.push_back(Record(2, 1, 0.0f, {{36, 0.5f}, {40, 3.0f}}));
  // The arguments after the description are the placement, the scale, a constraint-free default,
  // the switch that makes massless bodies dynamic, and the owner value. With a null world the
  // bodies exist without being simulated.
  omModelPhysicsInstance instance(nullptr, Describe(params), ModelTransform::Identity(), 1.0f, nullptr, false, 0);
  ASSERT_EQ(instance.BodyCount(), 2u);
  const oPhysics::Body* along = BodyOf(instance, 0);
  ASSERT_NE(along->GetShape(), nullptr);
  EXPECT_EQ(along->GetShape()->Type(), oPhysics::ShapeType::Capsule);
  // The core's z runs along x; the position is the record's.
  EXPECT_NEAR(along->shapeLocal.rows[2].x(), 1.0f, 1e-6f);
  EXPECT_NEAR(along->shapeLocal.rows[2].y(), 0.0f, 1e-6f);
  EXPECT_NEAR(along->shapeLocal.translation.x(), 2.0f, 1e-6f);
  // The length is that of the core between the cap centres: 3 + 2 * 0.5 = 4 along x, and 2 * 0.5 =
  // 1 across. A capsule left unturned would show 1 along x and 4 along z.
  const oAabb box = along->GetShape()->ComputeAABB(along->GetShapeWorldTransform());
  EXPECT_NEAR(box.max.x() - box.min.x(), 4.0f, 1e-4f);  // length 3 plus two radii
  EXPECT_NEAR(box.max.z() - box.min.z(), 1.0f, 1e-4f);
  // No axis: along z.
  EXPECT_NEAR(BodyOf(instance, 1)->shapeLocal.rows[2].z(), 1.0f, 1e-6f);
}

TEST_F(PhysicsLayerBuilderTest, HullShapesShareTheDescriptionsCountedHull) {
  const float cube[] = {-1, -1, -1, 1, -1, -1, -1, 1, -1, 1, 1, -1, -1, -1, 1, 1, -1, 1, -1, 1, 1, 1, 1, 1};
  modelblocks::PhysicsParams params;
  params.bodies.resize(1);
  modelblocks::ShapeParams hull = Record(8, 1, 0.0f, {});
  // A hull record is longer than the others: 76 bytes of fields plus the 4-byte type make 80.
  hull.fields.resize(76, 0);
  hull.hullPoints.assign(cube, cube + 24);
  params.bodies[0].shapes.push_back(hull);
  omModelPhysicsDescription* description = Describe(params);
  // The runtime hull is there once the description has been fixed up, before any instance exists.
  auto* runtime = static_cast<oPhysics::Shape*>(omModelPhysicsDescription::HullOf(description->Shape(0, 0)));
  ASSERT_NE(runtime, nullptr);
  EXPECT_EQ(runtime->Type(), oPhysics::ShapeType::ConvexHull);
  EXPECT_NEAR(static_cast<oPhysics::ConvexHullShape*>(runtime)->LocalBox().max.x(), 1.0f, 1e-5f);
  // Counts are compared with this starting value, which includes whatever the description itself
  // holds. Each instance then adds one, and leaving the scope below must give both back.
  const int32_t before = runtime->ReferenceCount();
  {
    omModelPhysicsInstance a(nullptr, description, At(0), 1.0f, nullptr, false, 0);
    omModelPhysicsInstance b(nullptr, description, At(5), 1.0f, nullptr, false, 0);
    EXPECT_EQ(BodyOf(a, 0)->GetShape(), runtime);
    EXPECT_EQ(BodyOf(b, 0)->GetShape(), runtime);
    EXPECT_EQ(runtime->ReferenceCount(), before + 2);
  }
  EXPECT_EQ(runtime->ReferenceCount(), before);
  // A point that is not finite makes no hull.
  float broken[24];
  std::memcpy(broken, cube, sizeof broken);
  // Element 7 is the y of the third point, so a single bad coordinate among 24 is enough to refuse
  // the whole hull.
  broken[7] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(builder_.MakeHull(broken, 8), nullptr);
  EXPECT_EQ(builder_.MakeHull(cube, 0), nullptr);
}

TEST_F(PhysicsLayerBuilderTest, AMeshIsFixedUpInItsShapeRecordAndGivesAMeshShape) {
  // The four corners of a unit square in the plane y = 0, split into triangles 0 1 2 and 1 3 2.
  const float xyz[] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1};
  uint16_t indices[] = {0, 1, 2, 1, 3, 2};
  oPhysics::TriangleMesh* built =
      oPhysics::TriangleMesh::Build(ResourceArena::Get(), xyz, 12, 4, indices, 6, nullptr, nullptr, 0);
  ASSERT_NE(built, nullptr);
  std::vector<uint8_t> blob;
  ASSERT_TRUE(meshblob::WriteMeshBlob(built, &blob));
  built->Release();
  const uint32_t record = sizeof(oPhysics::TriangleMesh);
  // The blob starts with the mesh object itself, followed by its arrays. The split below depends
  // on this size, so a change to TriangleMesh has to show up here first.
  ASSERT_EQ(record, 96u);
  const uint32_t tail = static_cast<uint32_t>(blob.size()) - record;
  // The 192-byte shape, then the mesh's arrays.
  auto* block = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(192 + tail + 16, 16));
  blocks_.push_back(block);
  std::memset(block, 0, 192);
  const uint32_t type = omModelPhysicsDescription::kTriangleMesh;
  std::memcpy(block, &type, 4);
  // The blob is cut in two: the mesh object goes inside the shape record, and its arrays go right
  // after the record's 192 bytes.
  std::memcpy(block + PhysicsLayerModelBuilder::kMeshRecordOffset, blob.data(), record);
  std::memcpy(block + 192, blob.data() + record, tail);
  // Short data is refused and leaves the record as it was.
  EXPECT_EQ(builder_.FixUpMesh(block, block + 192, tail - 4), 0u);
  // Success returns the number of bytes used and failure returns 0. This call works on the same
  // block as the refused one, so it would go wrong if that attempt had already altered the record.
  EXPECT_EQ(builder_.FixUpMesh(block, block + 192, tail), tail);
  auto* shape = static_cast<oPhysics::Shape*>(builder_.MakeMeshShape(block));
  ASSERT_NE(shape, nullptr);
  ASSERT_EQ(shape->Type(), oPhysics::ShapeType::TriangleMesh);
  const oPhysics::TriangleMesh* mesh = static_cast<oPhysics::TriangleMeshShape*>(shape)->Mesh();
  // The shape uses the mesh inside the record and not a copy, so the block must outlive the shape.
  // Here the shape is released before TearDown frees the block.
  EXPECT_EQ(static_cast<const void*>(mesh), block + PhysicsLayerModelBuilder::kMeshRecordOffset);
  EXPECT_EQ(mesh->triangleCount, 2u);
  float corners[3][3];
  // Triangle 1 has the indices 1, 3, 2, so its second corner is vertex 3 at (1, 0, 1).
  mesh->GetTriangle(1, corners);
  EXPECT_EQ(corners[1][0], 1.0f);
  EXPECT_EQ(corners[1][2], 1.0f);
  builder_.ReleaseShape(shape);
}

TEST_F(PhysicsLayerBuilderTest, BodiesTakeTheirMassFiltersAndCompounds) {
  modelblocks::PhysicsParams params;
  params.bodies.resize(3);
  // 0: two shapes and a mass record with products of inertia.
  params.bodies[0].mass = 4.0f;
  // The three diagonal terms come first, then the products xy, xz and yz. The checks below find
  // 0.5 * 4 = 2 at xy, 0.25 * 4 = 1 at xz and 0.125 * 4 = 0.5 at yz.
  const float inertia[6] = {1, 2, 3, 0.5f, 0.25f, 0.125f};
  std::memcpy(params.bodies[0].inertia, inertia, sizeof inertia);
  params.bodies[0].shapes.push_back(Record(0, 0x1, 0.0f, {{20, 1.0f}}));
  params.bodies[0].shapes.push_back(Record(1, 0x4, 3.0f, {{36, 1}, {40, 1}, {44, 1}}));
  // 1: no mass (negative): a fixed body. 2: the same with makeDynamic.
  params.bodies[1].mass = -1.0f;
  params.bodies[1].shapes.push_back(Record(0, 0x8, 0.0f, {{20, 1.0f}}));
  params.bodies[2].mass = -1.0f;
  params.bodies[2].shapes.push_back(Record(0, 0x8, 0.0f, {{20, 1.0f}}));
  // A flat list read two at a time: bodies 0 and 1 ignore each other.
  params.ignoredPairs = {0, 1};
  omModelPhysicsDescription* description = Describe(params);
  omModelPhysicsInstance instance(nullptr, description, At(10), 2.0f, nullptr, false, 0x55);
  oPhysics::Body* solid = BodyOf(instance, 0);
  ASSERT_TRUE(solid->IsRigid());
  const auto* rigid = static_cast<oPhysics::RigidBody*>(solid);
  EXPECT_EQ(rigid->mass, 8.0f);  // scaled by 2
  // Inertia times 4, the products off the diagonal, symmetric.
  EXPECT_FLOAT_EQ(rigid->inertia.rows[0].x(), 4.0f);
  EXPECT_FLOAT_EQ(rigid->inertia.rows[2].z(), 12.0f);
  EXPECT_FLOAT_EQ(rigid->inertia.rows[0].y(), 2.0f);
  EXPECT_FLOAT_EQ(rigid->inertia.rows[1].x(), 2.0f);
  EXPECT_FLOAT_EQ(rigid->inertia.rows[0].z(), 1.0f);
  EXPECT_FLOAT_EQ(rigid->inertia.rows[2].y(), 0.5f);
  ASSERT_EQ(solid->GetShape()->Type(), oPhysics::ShapeType::Compound);
  const auto* compound = static_cast<const oPhysics::CompoundShape*>(solid->GetShape());
  ASSERT_EQ(compound->Children().Count(), 2u);
  EXPECT_EQ(compound->Children()[1].filter.category, 0x4u);
  // Each child's filter word is also its tag (64 would mark a navigation
  // capsule).
  EXPECT_EQ(compound->Children()[0].tag, 0x1u);
  EXPECT_EQ(compound->Children()[1].tag, 0x4u);
  // The scale applies to the shape's offset inside the body, 3 * 2 = 6, but not to the instance's
  // own position, which stays at 10 below.
  EXPECT_NEAR(compound->Children()[1].local.translation.x(), 6.0f, 1e-6f);
  // A compound body asks for the union of its children's filters: 0x1 | 0x4 = 0x5.
  EXPECT_EQ(solid->RequestedFilter().category, 0x5u);
  EXPECT_EQ(solid->owner, reinterpret_cast<void*>(uintptr_t{0x55}));
  EXPECT_NEAR(solid->transform.translation.x(), 10.0f, 1e-6f);
  oPhysics::Body* fixed = BodyOf(instance, 1);
  EXPECT_EQ(fixed->MotionType(), 1u);
  EXPECT_FALSE(fixed->IsRigid());
  EXPECT_EQ(fixed->RequestedFilter().category, 0x8u);
  ASSERT_EQ(solid->Exceptions().Count(), 1u);
  EXPECT_EQ(solid->Exceptions()[0], fixed);

  // The same description with the dynamic switch on: body 2, fixed in the instance above, now
  // becomes a rigid body with a mass of 1 in place of its negative one.
  omModelPhysicsInstance dynamic(nullptr, description, At(0), 1.0f, nullptr, true, 0);
  oPhysics::Body* loose = BodyOf(dynamic, 2);
  ASSERT_TRUE(loose->IsRigid());
  EXPECT_EQ(static_cast<oPhysics::RigidBody*>(loose)->mass, 1.0f);
  EXPECT_EQ(loose->flags & oPhysics::kBodyEnabled, 0u) << "a dynamic body without mass starts disabled";

  // Re-placing moves the body and tells the layer.
  instance.Place(At(10), At(20));
  // The body moves by the change between the two placements, from 10 to 20.
  EXPECT_NEAR(solid->transform.translation.x(), 20.0f, 1e-6f);
}

TEST_F(PhysicsLayerBuilderTest, JointsOfTheThreeKindsTakeTheirLimits) {
  modelblocks::PhysicsParams params;
  params.bodies.resize(2);
  for (auto& body : params.bodies) body.shapes.push_back(Record(0, 1, 0.0f, {{20, 1.0f}}));
  params.constraints[0].push_back(Joint(1, 0, 1));
  params.constraints[1].push_back(Joint(2, 0, 1));
  params.constraints[2].push_back(Joint(3, 0, 1));
  // Held to the world by its second body.
  params.constraints[1].push_back(Joint(2, omModelPhysicsInstance::kWorldBody, 1));
  omModelPhysicsInstance instance(nullptr, Describe(params), At(0), 1.0f, nullptr, false, 0);
  // Joints are numbered kind by kind, not in the order they were added: the point joint is 0, the
  // two hinges 1 and 2, the axis joint 3.
  ASSERT_EQ(instance.ConstraintCount(), 4u);
  auto* point = static_cast<oPhysics::Constraint*>(instance.Constraint(0));
  // The dynamic cast is itself a check: a joint of another class gives null and fails the
  // assertion below.
  auto* hinge = dynamic_cast<oPhysics::HingeConstraint*>(static_cast<oPhysics::Constraint*>(instance.Constraint(1)));
  auto* held = dynamic_cast<oPhysics::HingeConstraint*>(static_cast<oPhysics::Constraint*>(instance.Constraint(2)));
  auto* axis = dynamic_cast<oPhysics::AxisConstraint*>(static_cast<oPhysics::Constraint*>(instance.Constraint(3)));
  ASSERT_NE(point, nullptr);
  EXPECT_NE(dynamic_cast<oPhysics::PointConstraint*>(point), nullptr);
  ASSERT_TRUE(hinge != nullptr && held != nullptr && axis != nullptr);
  EXPECT_EQ(hinge->bodyA, BodyOf(instance, 0));
  EXPECT_EQ(hinge->bodyB, BodyOf(instance, 1));
  EXPECT_EQ(hinge->lowerLimit, 0.5f);
  EXPECT_EQ(hinge->upperLimit, 0.75f);
  // The record names the world first and body 1 second, yet the real body becomes bodyA. A null
  // bodyB stands for the world.
  EXPECT_EQ(held->bodyA, BodyOf(instance, 1));
  EXPECT_EQ(held->bodyB, nullptr);
  EXPECT_EQ(axis->cone, 0.25f);
  EXPECT_EQ(axis->twistMagnitude, 0.75f);  // the lower twist bound is -0.75
  EXPECT_EQ(axis->twistUpper, 0.5f);
  // Bad vectors or kinds make no joint.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Three vectors of three floats, with the NaN opening the second. The first is finite, so the
  // last call, which passes one vector, is refused for having no body at all.
  const float vectors[9] = {0, 0, 0, nan, 1, 0, 1, 0, 0};
  EXPECT_EQ(builder_.MakeConstraint(2, instance.Body(0), instance.Body(1), vectors, 2), nullptr);
  EXPECT_EQ(builder_.MakeConstraint(3, instance.Body(0), instance.Body(1), vectors, 2), nullptr);
  EXPECT_EQ(builder_.MakeConstraint(4, instance.Body(0), instance.Body(1), vectors, 3), nullptr);
  EXPECT_EQ(builder_.MakeConstraint(1, nullptr, nullptr, vectors, 1), nullptr);
}

TEST_F(PhysicsLayerBuilderTest, AnInstanceJoinsAndLeavesARealWorld) {
  modelblocks::PhysicsParams params;
  params.bodies.resize(2);
  for (auto& body : params.bodies) body.shapes.push_back(Record(0, 1, 0.0f, {{20, 1.0f}}));
  params.bodies[1].mass = -1.0f;
  params.constraints[0].push_back(Joint(1, 0, 1));
  omModelPhysicsDescription* description = Describe(params);
  // Declared ahead of the instance's scope so that the world is still alive when the instance
  // takes its bodies and joint out of it.
  oPhysics::World world(oPhysics::World::Params{});
  {
    omModelPhysicsInstance instance(&world, description, At(0), 1.0f, nullptr, false, 0);
    EXPECT_EQ(instance.GetWorld(), &world);
    EXPECT_EQ(BodyOf(instance, 1)->GetWorld(), &world);
    EXPECT_EQ(world.ConstraintCount(1), 1u);
    // Two bodies joined, one of them without mass, yet this count gives 1. An empty count is
    // therefore not proof that all have left, which is why the end of the test walks the body list
    // as well.
    EXPECT_EQ(world.BodyCount(1), 1u);
    world.Advance(1.0f / 60.0f, 1.0f / 60.0f, 1);
  }
  EXPECT_EQ(world.ConstraintCount(1), 0u);
  EXPECT_EQ(world.BodyCount(1), 0u);
  uint32_t left = 0;
  for (oPhysics::Body* b = world.FirstBody(); b != nullptr; b = world.NextBody(b)) ++left;
  EXPECT_EQ(left, 0u);
}

}  // namespace layer_builder_test
