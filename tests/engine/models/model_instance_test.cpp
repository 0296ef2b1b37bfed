// Model instances over a recording physics builder: refused descriptions,
// the root inverse with scale, template overrides, joints to the world, and
// moves that change nothing, carry jointed bodies and keep or renew the
// root inverse.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/model/model_physics_builder.h"
#include "engine/model/model_physics_description.h"
#include "engine/models/model_instance.h"
#include "engine/models/models_log.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"
#include "tools/modelblocks/model_blocks.h"
#include "tools/modelblocks/recording_physics_builder.h"

namespace model_instance_test {

using Builder = modelblocks::RecordingPhysicsBuilder;

// Elements 0 to 8 are the three axes as rows and 9 to 11 the translation, so points multiply from
// the left as row vectors.
ModelTransform At(float x, float y = 0, float z = 0) {
  ModelTransform t = ModelTransform::Identity();
  t.m[9] = x;
  t.m[10] = y;
  t.m[11] = z;
  return t;
}

// A quarter turn about z (x goes to y) at a position.
ModelTransform Turned(float x, float y) {
  ModelTransform t{{0, 1, 0, -1, 0, 0, 0, 0, 1, x, y, 0}};
  return t;
}

// A kind 1 joint of bodies a and b with a pivot on x.
std::vector<uint8_t> Joint(uint16_t a, uint16_t b, float pivotX) {
  // The record is 24 bytes: body a at 0, body b at 2, the pivot's x at 4. Everything else stays
  // zero, so the pivot lies on the x axis.
  std::vector<uint8_t> record(24, 0);
  std::memcpy(record.data(), &a, 2);
  std::memcpy(record.data() + 2, &b, 2);
  std::memcpy(record.data() + 4, &pivotX, 4);
  return record;
}

void ExpectNear(const ModelTransform& got, const ModelTransform& want) {
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(got.m[i], want.m[i], 1e-5f) << "element " << i;
}

// Installs a recording builder in place of a real physics engine, so a test can read the poses,
// joints and pose changes an instance asked for. The description blocks are arena memory owned by
// the fixture; instances belong to the test that creates them and are deleted there.
class ModelInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    ModelPhysicsBuilder::Install(&builder_);
    // Taking the lines empties the log, so a later count sees only what the test itself caused.
    TakeModelsLogLines();
  }
  void TearDown() override {
    // The global pointer to builder_ is withdrawn before the member goes away, and the blocks are
    // freed while their arena still runs.
    ModelPhysicsBuilder::Install(nullptr);
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
    ResourceArena::Stop();
  }
  // Body 0 at the model's origin, body 1 (the root) turned at (1, 2, 0).
  modelblocks::PhysicsParams TwoBodies() {
    modelblocks::PhysicsParams params;
    params.bodies.resize(2);
    const ModelTransform root = Turned(1, 2);
    std::memcpy(params.bodies[1].transform, root.m, sizeof root.m);
    params.massRecords = false;
    return params;
  }
  const omModelPhysicsDescription* Describe(const modelblocks::PhysicsParams& params, uint32_t rootBody) {
    std::vector<uint8_t> bytes = modelblocks::BuildPhysicsDescription(params);
    // The root body index is written straight into the built bytes at offset 72, which lets a test
    // name a body that does not exist. FixUp then works on the arena copy, in place.
    modelblocks::PutU32(&bytes, 72, rootBody);
    auto* description = static_cast<omModelPhysicsDescription*>(modelblocks::CopyToArena(bytes));
    blocks_.push_back(description);
    oStringA note;
    EXPECT_NE(description->FixUp(static_cast<uint32_t>(bytes.size()), &note), 0u) << note.Text();
    return description;
  }
  Builder::Body& BodyOf(const omModelInstance& instance, uint32_t b) {
    return *static_cast<Builder::Body*>(instance.Body(b));
  }

  Builder builder_;
  std::vector<void*> blocks_;
  // Only the address of this int is used, as a world pointer that can be compared but is not
  // looked into.
  int world_ = 0;
};

TEST_F(ModelInstanceTest, DescriptionsWithoutARootBodyMakeNoInstance) {
  modelblocks::PhysicsParams none;
  const omModelPhysicsDescription* empty = Describe(none, 0);
  // Two bodies have indices 0 and 1, so root 2 is the first one out of range.
  const omModelPhysicsDescription* pastRoot = Describe(TwoBodies(), 2);
  for (const omModelPhysicsDescription* d : {empty, pastRoot, static_cast<const omModelPhysicsDescription*>(nullptr)}) {
    EXPECT_EQ(omModelInstance::Create(nullptr, d, &world_, At(0), 1.0f, nullptr, false, 0), nullptr);
    const std::vector<std::string> lines = TakeModelsLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("makes no instance"), std::string::npos) << lines[0];
  }
  // Refusal comes before any body is built, so there is nothing to undo.
  EXPECT_TRUE(builder_.bodies.empty());
}

// The root rests at (1, 2, 0), doubled to (2, 4, 0). Multiplied by the transposed turn that is (4,
// -2, 0), and negated (-4, 2, 0), the last row expected below. The model's own placement at (10,
// 0, 5) takes no part in it.
TEST_F(ModelInstanceTest, RootInverseUndoesTheScaledRestPoseOfTheRoot) {
  const omModelPhysicsDescription* d = Describe(TwoBodies(), 1);
  const ModelTransform placed = At(10, 0, 5);
  omModelInstance* instance = omModelInstance::Create(nullptr, d, &world_, placed, 2.0f, nullptr, false, 0);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->InverseScale(), 0.5f);
  // R transposed, translation -(t x 2) R^T.
  ExpectNear(instance->RootInverse(), ModelTransform{{0, -1, 0, 1, 0, 0, 0, 0, 1, -4, 2, 0}});
  ExpectNear(instance->CurrentTransform(), placed);
  EXPECT_EQ(instance->Origin()[0], 10.0f);
  EXPECT_EQ(instance->Origin()[2], 5.0f);
  EXPECT_EQ(instance->Origin()[3], 0.0f);
  // The rest translation is doubled and placed: (2, 4, 0) + (10, 0, 5).
  ExpectNear(BodyOf(*instance, 1).pose, Turned(12, 4).Then(At(0, 0, 5)));
  delete instance;
}

TEST_F(ModelInstanceTest, TemplateOverridesReplaceTheRestPose) {
  const omModelPhysicsDescription* d = Describe(TwoBodies(), 1);
  const omModelInstance::Overrides overrides = {{0, At(3)}, {7, At(9)}};  // 7 is not a body
  omModelInstance* instance = omModelInstance::Create(nullptr, d, nullptr, At(10), 2.0f, &overrides, false, 0);
  ASSERT_NE(instance, nullptr);
  // An override is in model space and unscaled, like the rest pose it replaces: 3 x 2 + 10 = 16.
  // Body 1 has no override and keeps its rest pose, 1 x 2 + 10 = 12.
  ExpectNear(BodyOf(*instance, 0).pose, At(16));
  ExpectNear(BodyOf(*instance, 1).pose, Turned(12, 4));
  EXPECT_EQ(instance->GetWorld(), nullptr);
  delete instance;
}

TEST_F(ModelInstanceTest, JointsToTheWorldHoldTheOtherBody) {
  modelblocks::PhysicsParams params = TwoBodies();
  // Body index 0xFFFF stands for the world and reaches the builder as a null body, on whichever
  // side it was given.
  params.constraints[0] = {Joint(0xFFFF, 0, 1.0f), Joint(1, 0xFFFF, 2.0f), Joint(0, 1, 3.0f)};
  const omModelPhysicsDescription* d = Describe(params, 1);
  omModelInstance* instance = omModelInstance::Create(nullptr, d, &world_, At(10), 2.0f, nullptr, false, 0);
  ASSERT_NE(instance, nullptr);
  ASSERT_EQ(builder_.constraints.size(), 3u);
  EXPECT_EQ(builder_.constraints[0].a, nullptr);
  EXPECT_EQ(builder_.constraints[0].b, &BodyOf(*instance, 0));
  EXPECT_EQ(builder_.constraints[1].a, &BodyOf(*instance, 1));
  EXPECT_EQ(builder_.constraints[1].b, nullptr);
  // Pivots scaled by 2 and placed.
  EXPECT_EQ(builder_.constraints[0].vectors[0], 12.0f);
  // A joint between two bodies gets its pivot in world space as well: 3 x 2 + 10 = 16.
  EXPECT_EQ(builder_.constraints[2].vectors[0], 16.0f);
  delete instance;
}

TEST_F(ModelInstanceTest, MovesPlaceBodiesAndKeepOrRenewTheRootInverse) {
  struct Case {
    bool joints;
    bool carried;  // body 0 has the flag that carries it with the model
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << "joints " << c.joints << " carried " << c.carried);
    // A fresh recorder for each case drops the bodies and joints of the last one. It is assigned
    // to the same object, so the installed pointer stays good.
    builder_ = Builder();
    modelblocks::PhysicsParams params = TwoBodies();
    if (c.joints) params.constraints[0] = {Joint(0, 1, 0.0f)};
    const omModelPhysicsDescription* d = Describe(params, 1);
    omModelInstance* instance = omModelInstance::Create(nullptr, d, &world_, At(10), 1.0f, nullptr, false, 0);
    ASSERT_NE(instance, nullptr);
    const ModelTransform rootInverse = instance->RootInverse();
    // The transform it already has: nothing moves.
    instance->SetTransform(At(10));
    EXPECT_EQ(BodyOf(*instance, 0).poseSets, 0);
    EXPECT_EQ(BodyOf(*instance, 1).poseSets, 0);
    // Body 0 pushed away by the simulation; then the model moves by 5 in y.
    BodyOf(*instance, 0).pose = At(11);
    if (c.carried) BodyOf(*instance, 0).flags = omModelPhysicsInstance::kMovedWithConstraintsFlag;
    instance->SetTransform(At(10, 5));
    ExpectNear(BodyOf(*instance, 1).pose, Turned(11, 7));
    // A carried body keeps its drift and gets only the model's step: (11, 0) + (0, 5). Otherwise
    // the body returns to its rest pose under the new transform, (10, 5), and the push is lost.
    ExpectNear(BodyOf(*instance, 0).pose, c.carried ? At(11, 5) : At(10, 5));
    ExpectNear(instance->CurrentTransform(), At(10, 5));
    ExpectNear(instance->RootInverse(), rootInverse);
    // The origin gathers the root body's new translation at every move.
    EXPECT_NEAR(instance->Origin()[0], 10.0f + 11.0f + 11.0f, 1e-5f);
    EXPECT_NEAR(instance->Origin()[1], 2.0f + 7.0f, 1e-5f);
    delete instance;
  }
}

// The input has slightly skewed x and y axes and a z axis of length 5, so both small drift and a
// plain wrong length must be repaired. Each row is checked for length 1 and each pair of rows for
// a right angle.
TEST_F(ModelInstanceTest, OrthonormalisingRepairsDriftedAxes) {
  const ModelTransform drifted{{1.001f, 0.002f, 0, 0, 0.998f, 0.001f, 0, 0, 5, 1, 2, 3}};
  const ModelTransform r = Orthonormalised(drifted);
  for (int a = 0; a < 3; ++a) {
    const float* v = r.m + 3 * a;
    EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0f, 1e-6f);
    for (int b = a + 1; b < 3; ++b) {
      const float* w = r.m + 3 * b;
      EXPECT_NEAR(v[0] * w[0] + v[1] * w[1] + v[2] * w[2], 0.0f, 1e-6f);
    }
  }
  // The translation is no axis and must come through exactly, hence the test for equality rather
  // than nearness.
  EXPECT_EQ(r.m[9], 1.0f);
  EXPECT_EQ(r.m[11], 3.0f);
}

}  // namespace model_instance_test
