// Physics descriptions: slots, shape placement by type, hull objects made
// through the installed builder, and descriptions refused for bad counts,
// body indices and shape types.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/model/model_physics_builder.h"
#include "engine/model/model_physics_description.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"
#include "tools/modelblocks/model_blocks.h"
#include "tools/modelblocks/recording_physics_builder.h"

namespace {

using RecordingBuilder = modelblocks::RecordingPhysicsBuilder;

// Owns the installed builder and the arena blocks. Install gets a pointer to a member of the
// fixture, so TearDown uninstalls it before that member is destroyed.
class PhysicsDescription : public ::testing::Test {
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
  // Copies raw bytes into the arena without fixing them up, so that each test can judge FixUp's
  // own answer. The block is recorded at once and is therefore freed even when its description is
  // refused.
  omModelPhysicsDescription* Place(const std::vector<uint8_t>& bytes) {
    void* block = modelblocks::CopyToArena(bytes);
    blocks_.push_back(block);
    return static_cast<omModelPhysicsDescription*>(block);
  }
  // The common starting point: body 0 has a sphere and a type 2 capsule, body 1 one hull. The byte
  // offsets written out in the tests below follow from these counts, so adding a body, shape, pair
  // or constraint here moves them.
  static modelblocks::PhysicsParams TwoBodies() {
    modelblocks::PhysicsParams params;
    params.bodies.resize(2);
    params.bodies[0].shapes.push_back({omModelPhysicsDescription::kSphere, {}, {}});
    params.bodies[0].shapes.push_back({2, {}, {}});
    // A marker value: reading 5 back through Body(1)[9] shows that the second 48-byte body record
    // was found.
    params.bodies[1].transform[9] = 5.0f;
    // The last list holds the hull's points as x, y, z triples, here four points.
    params.bodies[1].shapes.push_back(
        {omModelPhysicsDescription::kConvexHull, {}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}});
    params.ignoredPairs = {0, 1};
    // Two little-endian 16-bit body indices, 0 and 1. The laid-out record takes 24 bytes, from 328
    // to 352.
    params.constraints[0].push_back(std::vector<uint8_t>{0, 0, 1, 0});
    return params;
  }
  RecordingBuilder builder_;
  std::vector<void*> blocks_;
};

TEST_F(PhysicsDescription, ShapesAndArraysArePlacedAndHullsMade) {
  const std::vector<uint8_t> bytes = modelblocks::BuildPhysicsDescription(TwoBodies());
  omModelPhysicsDescription* description = Place(bytes);
  oStringA note;
  // FixUp returns the number of bytes the description takes, and 0 when it refuses it.
  const uint32_t size = description->FixUp(static_cast<uint32_t>(bytes.size()), &note);
  ASSERT_EQ(size, bytes.size()) << note.Text();
  EXPECT_EQ(description->TotalBytes(), size);
  const auto* base = reinterpret_cast<const uint8_t*>(description);
  auto at = [&](const void* p) { return static_cast<long>(static_cast<const uint8_t*>(p) - base); };
  // 84 header, 2 x 48 bodies, 2 x 32 shape lists, 2 x 40 mass records,
  // 1 pair, 1 kind-1 constraint, pointers 2 + 1, then shapes at 16-byte steps.
  EXPECT_EQ(at(description->Body(0)), 84);
  // Each array starts where the one before it ends: 84 + 2 x 48 = 180, then 180 + 2 x 32 = 244 for
  // the mass records, and 244 + 2 x 40 = 324 for the pairs.
  EXPECT_EQ(at(description->ShapeList(0)), 180);
  EXPECT_EQ(at(description->MassRecord(1)), 244 + 40);
  EXPECT_EQ(at(description->IgnoredPairs()), 324);
  EXPECT_EQ(at(description->Constraints1()), 328);
  // A constraint kind with no records reads as null and takes no room.
  EXPECT_EQ(description->Constraints2(), nullptr);
  // The three 4-byte shape pointers end at 364, and the first shape moves up to the next multiple
  // of 16, 368.
  EXPECT_EQ(at(description->Shape(0, 0)), 368);       // pointers at 352..363
  EXPECT_EQ(at(description->Shape(0, 1)), 368 + 48);  // sphere 48 bytes
  EXPECT_EQ(at(description->Shape(1, 0)), 416 + 64);  // capsule 64 bytes
  // Body 1 has one shape, so index 1 is past its list and answers null.
  EXPECT_EQ(description->Shape(1, 1), nullptr);
  EXPECT_EQ(description->Body(1)[9], 5.0f);
  ASSERT_EQ(builder_.hulls.size(), 1u);
  EXPECT_EQ(builder_.hulls[0].points, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(omModelPhysicsDescription::HullOf(description->Shape(1, 0)), &builder_.hulls[0]);
  uint32_t cell;
  // The slot in the shape is only 4 bytes wide, so it holds an arena cell and not a plain pointer.
  // HullOf turns the cell back into the builder's object.
  std::memcpy(&cell, description->Shape(1, 0) + omModelPhysicsDescription::kHullObjectOffset, 4);
  EXPECT_TRUE(ResourceArena::Get()->IsCell(cell));

  // Releasing both drops the reference and clears the slot. TearDown frees just the block, so a
  // hull's reference has to be given up before that.
  description->ReleaseHulls();
  EXPECT_EQ(builder_.hulls[0].refs, 0);
  EXPECT_EQ(omModelPhysicsDescription::HullOf(description->Shape(1, 0)), nullptr);
}

TEST_F(PhysicsDescription, ShapeSizesFollowTheirTypes) {
  // Indexed by shape type. Zero marks a type that has no size and so cannot be placed. The other
  // sizes are multiples of 16, which keeps shapes laid one after another aligned.
  const uint32_t sizes[] = {48, 96, 64, 64, 96, 64, 96, 64, 80, 0, 192, 0, 0, 0};
  for (uint32_t type = 0; type < 14; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(omModelPhysicsDescription::ShapeBytes(type), sizes[type]);
  }
}

TEST_F(PhysicsDescription, BadDescriptionsAreRefusedWithANote) {
  using Params = modelblocks::PhysicsParams;
  using Bytes = std::vector<uint8_t>;
  // An edit changes the parameters before layout, so the block stays consistent and one value is
  // bad. A patch overwrites a count after layout, so the count and the bytes disagree.
  struct Case {
    const char* what;
    void (*edit)(Params*, RecordingBuilder*);  // before layout (may be null)
    void (*patch)(Bytes*);                     // after layout (may be null)
  } cases[] = {
      {"shape type 9", [](Params* s, RecordingBuilder*) { s->bodies[0].shapes[0].type = 9; }, nullptr},
      {"shape type 11", [](Params* s, RecordingBuilder*) { s->bodies[0].shapes[1].type = 11; }, nullptr},
      {"shape type 12", [](Params* s, RecordingBuilder*) { s->bodies[1].shapes[0].type = 12; }, nullptr},
      {"unknown shape type", [](Params* s, RecordingBuilder*) { s->bodies[0].shapes[0].type = 77; }, nullptr},
      {"ignored pair beyond the bodies",
       [](Params* s, RecordingBuilder*) {
         // With two bodies the valid indices are 0 and 1, so 2 is the first one out of range.
         s->ignoredPairs = {0, 2};
       },
       nullptr},
      {"constraint beyond the bodies",
       [](Params* s, RecordingBuilder*) {
         // Read as two 16-bit indices this is bodies 2 and 0, and the first is out of range.
         s->constraints[2].push_back({2, 0, 0, 0});
       },
       nullptr},
      {"a hull the builder cannot make", [](Params*, RecordingBuilder* r) { r->failHullAt = 0; }, nullptr},
      {"the first of two hulls fails",
       [](Params* s, RecordingBuilder* r) {
         s->bodies[1].shapes.push_back(s->bodies[1].shapes[0]);
         r->failHullAt = 0;
       },
       nullptr},
      {"the second of two hulls fails",
       [](Params* s, RecordingBuilder* r) {
         s->bodies[1].shapes.push_back(s->bodies[1].shapes[0]);
         // The first hull has already been made when the second fails, so the refusal must also
         // give back finished work.
         r->failHullAt = 1;
       },
       nullptr},
      {"a triangle mesh the builder refuses", [](Params* s, RecordingBuilder*) { s->bodies[0].shapes[1].type = 10; },
       nullptr},
      {"body count beyond the bytes", nullptr, [](Bytes* b) { modelblocks::PutU32(b, 0, 0x10000000); }},
      {"shape count beyond the bytes", nullptr, [](Bytes* b) { modelblocks::PutU32(b, 180 + 24, 0x40000000); }},
      {"hull points beyond the bytes", nullptr, [](Bytes* b) { modelblocks::PutU32(b, 480 + 24, 0x20000000); }},
      {"shorter than a header", nullptr, [](Bytes* b) { b->resize(80); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh builder for each case, so that a failure setting or recorded hull from one case
    // cannot affect the next.
    RecordingBuilder builder;
    ModelPhysicsBuilder::Install(&builder);
    Params params = TwoBodies();
    if (c.edit != nullptr) c.edit(&params, &builder);
    Bytes bytes = modelblocks::BuildPhysicsDescription(params);
    // The patched counts are large enough to wrap: 0x10000000 bodies of 48 bytes come to
    // 0x300000000, whose low 32 bits are 0. A size check on a wrapped product would let that count
    // through.
    if (c.patch != nullptr) c.patch(&bytes);
    omModelPhysicsDescription* description = Place(bytes);
    oStringA note;
    EXPECT_EQ(description->FixUp(static_cast<uint32_t>(bytes.size()), &note), 0u);
    EXPECT_FALSE(note.IsEmpty());
    // Whatever was built before the refusal must have been released again.
    for (const RecordingBuilder::Hull& hull : builder.hulls) EXPECT_EQ(hull.refs, 0);
    // The bounds come from the parameters, because a patched block's own counts cannot be used.
    // Refused shapes may read as null, which HullOf has to accept.
    for (uint32_t b = 0; b < params.bodies.size(); ++b) {
      for (uint32_t s = 0; s < params.bodies[b].shapes.size(); ++s) {
        EXPECT_EQ(omModelPhysicsDescription::HullOf(description->Shape(b, s)), nullptr);
      }
    }
  }
  // The last case's builder went out of scope with the loop, so the installed pointer is replaced
  // before anything can use it.
  ModelPhysicsBuilder::Install(&builder_);
}

TEST_F(PhysicsDescription, HullsFailWithoutABuilderAndMeshesTakeWhatTheirFixUpSays) {
  const std::vector<uint8_t> bytes = modelblocks::BuildPhysicsDescription(TwoBodies());
  ModelPhysicsBuilder::Install(nullptr);
  oStringA note;
  // The description is sound, but its hull shape has nothing to make it, so the whole description
  // is refused.
  EXPECT_EQ(Place(bytes)->FixUp(static_cast<uint32_t>(bytes.size()), &note), 0u);
  ModelPhysicsBuilder::Install(&builder_);

  modelblocks::PhysicsParams params;
  params.bodies.resize(1);
  params.bodies[0].shapes.push_back({omModelPhysicsDescription::kTriangleMesh, {}, {}});
  std::vector<uint8_t> mesh = modelblocks::BuildPhysicsDescription(params);
  // Mesh data follows the shape record, so the buffer is given 64 more bytes for the mesh's fix-up
  // to claim from.
  mesh.resize(mesh.size() + 64, 0);
  builder_.meshBytes = 40;
  omModelPhysicsDescription* description = Place(mesh);
  const uint32_t size = description->FixUp(static_cast<uint32_t>(mesh.size()), &note);
  // Here the shape starts at 84 + 48 + 32 + 40 + 4 = 208 and its 192-byte record ends at 400. The
  // builder's 40 mesh bytes make 440, rounded up to 448.
  const uint32_t shapeEnd =
      static_cast<uint32_t>(description->Shape(0, 0) - reinterpret_cast<uint8_t*>(description)) + 192;
  EXPECT_EQ(size, (shapeEnd + 40 + 15) & ~15u) << note.Text();
}

}  // namespace
