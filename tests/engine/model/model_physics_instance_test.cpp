// Model physics instances over a recording builder: shapes scaled, mass
// rules, compounds, ignored pairs, constraints in world space, the world's
// add and remove order, re-placement and the skipping of objects that could
// not be made.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/model/model_physics_builder.h"
#include "engine/model/model_physics_description.h"
#include "engine/model/model_physics_instance.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"
#include "tools/modelblocks/model_blocks.h"
#include "tools/modelblocks/recording_physics_builder.h"

namespace {

using Builder = modelblocks::RecordingPhysicsBuilder;

// Sets the float at a shape record's offset (the fields start at 4).
void SetField(modelblocks::ShapeParams* shape, uint32_t offset, float value) {
  // The type word fills offsets 0 to 3 and is not part of the fields, so record offset 20 is bytes
  // 16 to 19 here and a size of 20 is enough. An offset below 4 would wrap around.
  if (shape->fields.size() < offset) shape->fields.resize(offset, 0);
  std::memcpy(shape->fields.data() + offset - 4, &value, 4);
}

// Builds a shape record by offset: the filter at 4, the x position at 8, and then the caller's
// pairs of offset and value. The position is in the same space as the body's, not relative to the
// body.
modelblocks::ShapeParams Shape(uint32_t type, uint32_t filter, float x,
                               std::vector<std::pair<uint32_t, float>> fields) {
  modelblocks::ShapeParams shape;
  shape.type = type;
  // 60 bytes after the type word reach record offset 64, which covers the highest offset used in
  // these tests, 52.
  shape.fields.resize(60, 0);
  std::memcpy(shape.fields.data(), &filter, 4);
  SetField(&shape, 8, x);
  for (auto [offset, value] : fields) SetField(&shape, offset, value);
  return shape;
}

// Builds one constraint record: body indices at 0 and 2, the pivot from 4 with y and z left at
// zero, a parameter at 16 and the limit flag at 20. Kinds 2 and 3 go on with a vector and two
// limit numbers.
std::vector<uint8_t> Constraint(uint32_t kind, uint16_t a, uint16_t b, float pivotX, bool limited) {
  std::vector<uint8_t> record(kind == 1 ? 24 : kind == 2 ? 52 : 80, 0);
  std::memcpy(record.data(), &a, 2);
  std::memcpy(record.data() + 2, &b, 2);
  std::memcpy(record.data() + 4, &pivotX, 4);
  // The numbers all differ, so a value read from the wrong offset shows up in the comparison.
  const float parameter = 0.25f, first = 0.5f, second = 0.75f, vector[3] = {0, 1, 0};
  const uint32_t flag = limited ? 1 : 0;
  std::memcpy(record.data() + 16, &parameter, 4);
  std::memcpy(record.data() + 20, &flag, 4);
  if (kind >= 2) {
    std::memcpy(record.data() + 24, vector, 12);
    std::memcpy(record.data() + 36, &first, 4);
    std::memcpy(record.data() + 40, &second, 4);
  }
  // Kind 3 has a second vector at 48 and holds the two limit numbers again at 72 and 76, in the
  // opposite order.
  if (kind == 3) {
    std::memcpy(record.data() + 48, vector, 12);
    std::memcpy(record.data() + 72, &second, 4);
    std::memcpy(record.data() + 76, &first, 4);
  }
  return record;
}

// Elements 9 and 10 are the x and y translation. With no rotation, placing one transform in
// another just adds these, which keeps the expected values easy to work out by hand.
ModelTransform At(float x, float y = 0) {
  ModelTransform t = ModelTransform::Identity();
  t.m[9] = x;
  t.m[10] = y;
  return t;
}

// The world is only an address to the code under test, so an int's address stands in for it.
// Descriptions live until TearDown, after the instances, which are locals of the test bodies.
class PhysicsInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    ModelPhysicsBuilder::Install(&builder_);
  }
  void TearDown() override {
    ModelPhysicsBuilder::Install(nullptr);
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
    ResourceArena::Stop();
  }
  // Fixes the description up before handing it out, as an instance reads its bodies and shapes
  // from it. The block is recorded first, so a failed fix-up is still freed.
  const omModelPhysicsDescription* Describe(const modelblocks::PhysicsParams& params) {
    const std::vector<uint8_t> bytes = modelblocks::BuildPhysicsDescription(params);
    auto* description = static_cast<omModelPhysicsDescription*>(modelblocks::CopyToArena(bytes));
    blocks_.push_back(description);
    oStringA note;
    EXPECT_NE(description->FixUp(static_cast<uint32_t>(bytes.size()), &note), 0u) << note.Text();
    return description;
  }
  // Dereferences without a check, so it may be used only for bodies that were made. For one that
  // failed, compare instance.Body(b) with null instead.
  Builder::Body& BodyOf(const omModelPhysicsInstance& instance, uint32_t b) {
    return *static_cast<Builder::Body*>(instance.Body(b));
  }
  Builder builder_;
  std::vector<void*> blocks_;
  int world_ = 0;
};

TEST_F(PhysicsInstance, ShapesAndBodiesAreScaledAndFiltered) {
  modelblocks::PhysicsParams params;
  params.bodies.resize(1);
  params.bodies[0].transform[9] = 1.5f;
  params.bodies[0].mass = 3.0f;
  params.bodies[0].inertia[0] = 2.0f;
  // Shape and body both stand at x 1.5, so the shape's place relative to its body comes to zero.
  params.bodies[0].shapes.push_back(Shape(0, 0x21, 1.5f, {{20, 0.5f}}));
  const omModelPhysicsDescription* description = Describe(params);
  omModelPhysicsInstance instance(&world_, description, At(10), 2.0f, nullptr, false, 77);
  ASSERT_EQ(instance.BodyCount(), 1u);
  const Builder::Body& body = BodyOf(instance, 0);
  ASSERT_NE(body.shape, nullptr);
  EXPECT_EQ(body.shape->type, 0u);
  EXPECT_EQ(body.shape->lengths[0], 1.0f);  // radius 0.5 at scale 2
  EXPECT_EQ(body.pose.m[9], 13.0f);         // 1.5 x 2 placed at 10
  EXPECT_TRUE(body.shapeLocal.IsIdentity()) << "the shape sits at the body's frame";
  // A lone shape hands its own filter to the body.
  EXPECT_EQ(body.filter, 0x21u);
  EXPECT_EQ(body.user, 77u);
  EXPECT_TRUE(body.dynamic);
  EXPECT_EQ(body.mass[0], 6.0f);  // mass x s
  // 2 x 2 x 2 = 8. Inertia grows with the square of the scale while mass grows with the scale
  // itself.
  EXPECT_EQ(body.mass[1], 8.0f);  // inertia x s x s
  EXPECT_EQ(instance.GetWorld(), &world_);
}

TEST_F(PhysicsInstance, MassRecordsAndMakeDynamicChooseTheBodyKind) {
  // A mass of zero or more gives a dynamic body with the record's mass. A negative mass, or no
  // records at all, gives a fixed body unless makeDynamic is set; then it is dynamic, takes the
  // default mass and starts disabled.
  struct Case {
    const char* what;
    bool massRecords;
    float mass;
    bool makeDynamic;
    bool dynamic;
    bool defaultMass;
    bool enabled;
  } cases[] = {
      {"positive mass", true, 2.0f, false, true, false, true},
      {"negative mass", true, -1.0f, false, false, false, true},
      {"negative mass made dynamic", true, -1.0f, true, true, true, false},
      {"no mass records", false, 0.0f, false, false, false, true},
      {"no mass records made dynamic", false, 0.0f, true, true, true, false},
      {"zero mass", true, 0.0f, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    modelblocks::PhysicsParams params;
    params.massRecords = c.massRecords;
    params.bodies.resize(1);
    params.bodies[0].mass = c.mass;
    params.bodies[0].shapes.push_back(Shape(1, 1, 0, {{36, 1}, {40, 2}, {44, 3}}));
    // No world is passed, so the bodies are made without being added anywhere and GetWorld stays
    // null.
    omModelPhysicsInstance instance(nullptr, Describe(params), At(0), 1.0f, nullptr, c.makeDynamic, 0);
    const Builder::Body& body = BodyOf(instance, 0);
    EXPECT_EQ(body.dynamic, c.dynamic);
    EXPECT_EQ(body.defaultMass, c.defaultMass);
    EXPECT_EQ(body.enabled, c.enabled);
    EXPECT_EQ(body.user, 0u);
    EXPECT_EQ(instance.GetWorld(), nullptr);
  }
}

TEST_F(PhysicsInstance, SeveralShapesMakeOneCompound) {
  modelblocks::PhysicsParams params;
  params.bodies.resize(1);
  params.bodies[0].transform[9] = 1.0f;
  params.bodies[0].shapes.push_back(Shape(0, 0x1, 1.0f, {{20, 1}}));
  // Offsets 36 and 40 hold the two lengths, 0.5 and 4, and 44 to 52 the axis (0, 1, 0).
  params.bodies[0].shapes.push_back(Shape(2, 0x2, 3.0f, {{36, 0.5f}, {40, 4}, {44, 0}, {48, 1}, {52, 0}}));
  omModelPhysicsInstance instance(nullptr, Describe(params), At(0), 1.0f, nullptr, false, 0);
  const Builder::Body& body = BodyOf(instance, 0);
  ASSERT_NE(body.shape, nullptr);
  // Type 100 is how the recording builder marks a compound.
  ASSERT_EQ(body.shape->type, 100u);
  EXPECT_TRUE(body.shapeLocal.IsIdentity());
  // The children carry their own filters, so the body itself takes the builder's compound filter
  // and not that of either child.
  EXPECT_EQ(body.filter, builder_.compoundFilter);
  ASSERT_EQ(body.shape->children.size(), 2u);
  EXPECT_EQ(body.shape->children[0].filter, 0x1u);
  EXPECT_EQ(body.shape->children[1].filter, 0x2u);
  // Relative to the body at x = 1: the second shape sits 2 further on.
  EXPECT_EQ(body.shape->children[1].local.m[9], 2.0f);
  EXPECT_EQ(body.shape->children[1].shape->lengths[1], 4.0f);
  EXPECT_EQ(body.shape->children[1].shape->axis[1], 1.0f);
}

TEST_F(PhysicsInstance, PairsConstraintsAndTheWorldFollowTheDescription) {
  modelblocks::PhysicsParams params;
  params.bodies.resize(3);
  for (auto& body : params.bodies) body.shapes.push_back(Shape(0, 1, 0, {{20, 1}}));
  // Both pairs include body 1, which is made to fail below, so neither can be applied.
  params.ignoredPairs = {0, 1, 1, 2};
  params.constraints[0].push_back(Constraint(1, 0, 1, 1.0f, false));
  params.constraints[1].push_back(Constraint(2, 1, 2, 2.0f, true));
  params.constraints[2].push_back(Constraint(3, 0, 2, 3.0f, true));
  params.constraints[2].push_back(Constraint(3, 1, 2, 3.0f, true));  // body 1 will not be made
  // The second body creation fails. Of the four constraints only the one joining bodies 0 and 2
  // can then be made.
  builder_.failBodyAt = 1;
  const omModelPhysicsDescription* description = Describe(params);
  {
    omModelPhysicsInstance instance(&world_, description, At(10), 2.0f, nullptr, false, 0);
    EXPECT_EQ(instance.Body(1), nullptr);
    // Failed constraints keep their slots as null, and the numbering runs through the kinds: kind
    // 1 is slot 0, kind 2 slot 1, and the two of kind 3 are slots 2 and 3.
    EXPECT_EQ(instance.ConstraintCount(), 4u);
    // Only the pair whose bodies both exist.
    EXPECT_TRUE(BodyOf(instance, 0).ignored.empty());
    ASSERT_EQ(builder_.constraints.size(), 1u);
    EXPECT_EQ(instance.Constraint(0), nullptr);
    EXPECT_EQ(instance.Constraint(1), nullptr);
    EXPECT_EQ(instance.Constraint(3), nullptr);
    const Builder::Constraint& c = builder_.constraints[0];
    EXPECT_EQ(instance.Constraint(2), &c);
    EXPECT_EQ(c.kind, 3u);
    // Only the pivot is scaled and moved, 3 x 2 + 10 = 16. The two vectors are directions and keep
    // their length.
    EXPECT_EQ(c.vectors, (std::vector<float>{16, 0, 0, 0, 1, 0, 0, 1, 0}));  // pivot 3 x 2 placed at 10
    EXPECT_TRUE(c.limited);
    EXPECT_EQ(c.parameter, 0.25f);
    // The lower limit is stored as a positive 0.75 and is negated when passed on.
    EXPECT_EQ(c.limits[0], -0.75f);
    EXPECT_EQ(c.limits[1], 0.5f);
    // Bodies go in one at a time and before the constraint that joins them. Body 1 leaves no
    // entry.
    EXPECT_EQ(builder_.log, (std::vector<std::string>{"add bodies 1", "add bodies 1", "add constraint"}));
  }
  // The destructor takes the constraint out before its bodies, so the world never holds a
  // constraint whose body has gone.
  EXPECT_EQ(builder_.log, (std::vector<std::string>{"add bodies 1", "add bodies 1", "add constraint",
                                                    "remove constraint", "remove bodies 1", "remove bodies 1"}));
  // The shape made for the body that failed has to be freed as well, or it would be counted here.
  EXPECT_EQ(builder_.LiveObjects(), 0);
}

TEST_F(PhysicsInstance, IgnoredPairsReachBothBodies) {
  modelblocks::PhysicsParams params;
  params.bodies.resize(2);
  params.ignoredPairs = {0, 1};
  omModelPhysicsInstance instance(nullptr, Describe(params), At(0), 1.0f, nullptr, false, 0);
  ASSERT_EQ(BodyOf(instance, 0).ignored.size(), 1u);
  // The pair is written on both bodies, so the answer does not depend on which of the two is
  // asked.
  EXPECT_EQ(BodyOf(instance, 0).ignored[0], instance.Body(1));
  EXPECT_EQ(BodyOf(instance, 1).ignored[0], instance.Body(0));
}

TEST_F(PhysicsInstance, PlacementMovesOnlyWhatChanges) {
  modelblocks::PhysicsParams params;
  params.bodies.resize(2);
  params.bodies[1].transform[9] = 1.0f;
  params.constraints[0].push_back(Constraint(1, 0, 1, 0, false));
  // Body indices and their poses run in parallel, with the count last. The struct is filled from
  // these two arrays, so they must outlive the constructor call.
  const uint32_t posed[] = {1};
  const ModelTransform poses[] = {At(50, 5)};
  const omModelPhysicsInstance::InitialPoses initial{posed, poses, 1};
  omModelPhysicsInstance instance(nullptr, Describe(params), At(10), 1.0f, &initial, false, 0);
  // An initial pose is taken as it is: 50, and not 60 as it would be if placed at 10 as well.
  EXPECT_EQ(BodyOf(instance, 1).pose, At(50, 5));

  // Same transform: body 0 stays; body 1 returns to its record's place.
  instance.Place(At(10), At(10));
  // Body 0 already stands where its record puts it, so no pose is set on it. Body 1 has left its
  // place and goes back to 1 + 10 = 11.
  EXPECT_EQ(BodyOf(instance, 0).poseSets, 0);
  EXPECT_EQ(BodyOf(instance, 1).pose, At(11));

  // Body 1 marked to move with its constraints keeps its offset.
  BodyOf(instance, 1).flags = omModelPhysicsInstance::kMovedWithConstraintsFlag;
  // Stands in for movement by the simulation, so the body is no longer where its record would put
  // it.
  BodyOf(instance, 1).pose = At(50, 5);
  instance.Place(At(10), At(20));
  EXPECT_EQ(BodyOf(instance, 0).pose, At(20));
  // The flagged body moves by the difference between the two transforms: from 10 to 20 is 10, so
  // 50 becomes 60 and y stays 5. The unflagged body 0 is placed afresh from its record.
  EXPECT_EQ(BodyOf(instance, 1).pose, At(60, 5));
  const int sets = BodyOf(instance, 0).poseSets + BodyOf(instance, 1).poseSets;
  // With equal transforms and both bodies in place there is nothing to move. The count of pose
  // calls shows this, which the poses alone would not.
  instance.Place(At(20), At(20));
  EXPECT_EQ(BodyOf(instance, 0).poseSets + BodyOf(instance, 1).poseSets, sets);
}

TEST_F(PhysicsInstance, NothingIsMadeWithoutABuilderAndFailedShapesAreSkipped) {
  modelblocks::PhysicsParams params;
  params.bodies.resize(1);
  params.bodies[0].shapes.push_back(Shape(0, 1, 0, {{20, 1}}));
  params.bodies[0].shapes.push_back(Shape(0, 2, 0, {{20, 2}}));
  const omModelPhysicsDescription* description = Describe(params);
  ModelPhysicsBuilder::Install(nullptr);
  {
    omModelPhysicsInstance instance(&world_, description, At(0), 1.0f, nullptr, false, 0);
    // Without a builder the instance stays empty and does not keep the world it was given, so
    // there is nothing to undo when it is destroyed.
    EXPECT_EQ(instance.BodyCount(), 0u);
    EXPECT_EQ(instance.GetWorld(), nullptr);
  }
  ModelPhysicsBuilder::Install(&builder_);
  // The first shape creation fails. The body keeps the second shape, radius 2, and it still sits
  // in a compound although it is the only child left.
  builder_.failShapeAt = 0;
  {
    omModelPhysicsInstance instance(&world_, description, At(0), 1.0f, nullptr, false, 0);
    const Builder::Body& body = BodyOf(instance, 0);
    ASSERT_NE(body.shape, nullptr);
    ASSERT_EQ(body.shape->children.size(), 1u);
    EXPECT_EQ(body.shape->children[0].shape->lengths[0], 2.0f);
  }
  builder_.failBodyAt = 2;  // the next body
  { omModelPhysicsInstance instance(&world_, description, At(0), 1.0f, nullptr, false, 0); }
  // Each instance has gone out of scope by now, so anything a failed body or shape left behind
  // would be counted.
  EXPECT_EQ(builder_.LiveObjects(), 0);
}

}  // namespace
