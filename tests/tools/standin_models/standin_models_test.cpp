// The stand-in models: the shipped description builds a pack whose hull and
// crate load through the resource system with every piece the viewer and
// the client draw; bad descriptions are refused with their reason.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "engine/animation/anim_hierarchy_resource.h"
#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_log.h"
#include "engine/animation/anim_mapping.h"
#include "engine/animation/anim_mapping_resource.h"
#include "engine/animation/anim_module.h"
#include "engine/animation/anim_node_kinds.h"
#include "engine/animation/anim_playback.h"
#include "engine/animation/anim_pose.h"
#include "engine/animation/anim_record.h"
#include "engine/animation/anim_ref_set.h"
#include "engine/animation/anim_sampler.h"
#include "engine/model/model_physics_description.h"
#include "engine/model/model_skeleton.h"
#include "engine/models/model2_records.h"
#include "engine/models/model2_resource.h"
#include "engine/models/model_set_records.h"
#include "engine/models/models_log.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tests/support/temp_folder.h"
#include "tools/standin_models/standin_anims.h"
#include "tools/standin_models/standin_models.h"

namespace standin_models_test {

// Turns XML descriptions into model packs and checks both what loads back and what is refused. The
// loading tests write a pack into a temporary folder, mount it as an overlay, run the resource
// queue, require load state 2 and only then resolve items by "name:tag" and read their records.
// They share the fixture's overlay node and overlay, which must be unmounted before the systems
// beneath them shut down. The source tests stay in memory: they pass small or deliberately damaged
// descriptions to the reading and building steps and look for the reason inside the error text.
std::string Shipped() {
  std::ifstream file(STANDIN_MODELS_SOURCE);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Holds what a loading test needs: a device, the file and resource systems, the model types and
// one overlay node. A test sets overlay_ itself when it mounts its pack, and TearDown unmounts
// whatever is still there.
class StandInModelsTest : public o3d_test::DeviceTest {
 protected:
  // The order matters: the resource system must be up before an overlay node is made, and the
  // device must exist before the model types are registered on it. Each step is an ASSERT, so a
  // failure leaves the later members null.
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    ASSERT_TRUE(MakeDevice());
    ASSERT_TRUE(RegisterModelTypes(device));
    node_ = ResourceSystem::NewOverlayNode(10);
    // Lines logged before the test are taken and dropped, so that a later check for an empty log
    // sees only what the test's own pack caused.
    TakeModelsLogLines();
  }
  // Undoes SetUp from the top down: the overlay goes while its node and the model types still
  // exist, and the queue is run so the unmount is carried out. gtest calls this even after a fatal
  // failure in SetUp, hence the null checks.
  void TearDown() override {
    if (overlay_ != nullptr) {
      UnmountOverlay(node_, 1, &overlay_);
      ResourceManager::Get()->ProcessQueue();
    }
    if (node_ != nullptr) node_->Release();
    UnregisterModelTypes();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    DeviceTest::TearDown();
  }

  // As a member, the folder is made before SetUp and removed only after TearDown, so the pack's
  // files outlast the overlay mounted from them.
  test_support::TempFolder temp_{"tools_standin_models_test_"};
  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* overlay_ = nullptr;
};

TEST_F(StandInModelsTest, TheShippedDescriptionLoadsAHullOfEveryKindOfPieceAndACrate) {
  const std::string xml = temp_.Path() + "/StandInModels.xml";
  {
    // The stream's block closes the file, which flushes the text to disk before WriteStandInModels
    // opens it by path.
    std::ofstream out(xml);
    out << Shipped();
  }
  std::string error;
  ASSERT_TRUE(standin_models::WriteStandInModels(xml, temp_.Path() + "/StandInModels", &error)) << error;
  oStringA base;
  NormalisePath(base, oStringA((temp_.Path() + "/StandInModels").c_str()));
  overlay_ = MountOverlay(node_, 1, base.Text());
  // Mounting only queues work; the load state below means something once the queue has been run.
  ResourceManager::Get()->ProcessQueue();
  ASSERT_NE(overlay_, nullptr);
  ASSERT_EQ(overlay_->GetLoadState(), 2) << overlay_->LoadInfo()->Note().Text();
  // A pack can reach the loaded state and still have drawn complaints from the model loaders, so
  // the log has to be empty as well.
  EXPECT_TRUE(TakeModelsLogLines().empty());

  // The references are locals of the test, so they are gone before TearDown unmounts the overlay
  // they point into.
  ResourceRef hullRef(oStringA("StandInHull:mdl2"), node_);
  ResourceRef crateRef(oStringA("StandInCrate:mdl"), node_);
  // DataAddress gives an untyped address, so the cast has to agree with the tag: "mdl2" items are
  // read as omModel2Model and "mdl" items as ModelRecord.
  auto* hull = reinterpret_cast<const omModel2Model*>(hullRef.DataAddress());
  auto* crate = reinterpret_cast<const ModelRecord*>(crateRef.DataAddress());
  ASSERT_NE(hull, nullptr);
  ASSERT_NE(crate, nullptr);

  // Two levels on two parts, both present; level 1 uses fewer bones.
  ASSERT_EQ(hull->levelCount, 2);
  const omModel2Level* levels = hull->levels.Get();
  EXPECT_EQ(levels[0].part, 0);
  EXPECT_EQ(levels[1].part, 1);
  EXPECT_TRUE(hull->set.Get()->PartPresent(0) && hull->set.Get()->PartPresent(1));
  EXPECT_EQ(levels[0].boneCount, 16);
  EXPECT_LT(levels[1].boneCount, levels[0].boneCount);

  // Streams by level: skin modes 1, 0, 2, 3 at level 0, then 1 and 2.
  ASSERT_EQ(hull->streamCount, 6);
  const uint32_t modes[6] = {1, 0, 2, 3, 1, 2};
  for (uint32_t i = 0; i < 6; ++i) {
    const omModel2Stream& s = hull->streams.Get()[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(s.SkinMode(), modes[i]);
    // The mask has one bit per level of detail: streams 0 to 3 carry 1 (bit 0, level 0), streams 4
    // and 5 carry 2 (bit 1, level 1).
    EXPECT_EQ(s.levelMask, i < 4 ? 1 : 2);
    ASSERT_NE(s.Format(), nullptr);
    ASSERT_NE(s.Part(), nullptr);
    EXPECT_GE(s.drawGroupCount, 1);
  }
  const omModel2Stream& canopy = hull->streams.Get()[1];
  const omModelSkeleton* skeleton = hull->skeleton.Get();
  ASSERT_NE(skeleton, nullptr);
  // Stream 1 has skin mode 0 and follows a single bone, so the stream itself names that bone by
  // its index in the skeleton.
  EXPECT_EQ(canopy.bone, skeleton->FindByName("Canopy"));
  // A link holds an index into the material slots and not the slot itself, so the canopy's
  // material is reached in two steps.
  EXPECT_NE(hull->materialSlots.Get()[hull->links.Get()[1].materialSlot].variant & omModel2MaterialSlot::kLayered, 0);
  EXPECT_NE(hull->streams.Get()[3].flags & kModel2Strip, 0);
  EXPECT_NE(hull->streams.Get()[3].flags & kModel2Colour, 0);

  // The gear: legs shown by the flag channel, doors always; the doors'
  // vertex range carries one morph target on the float channel.
  const omModel2Stream& gear = hull->streams.Get()[2];
  EXPECT_NE(gear.flags & kModel2Visibility, 0);
  // The draw groups and vertex ranges lie in the part's CPU block; a stream stores their byte
  // offsets from the start of that block, not pointers.
  const uint8_t* cpu = gear.Part()->cpu.Get();
  const auto* groups = reinterpret_cast<const omModel2DrawGroup*>(cpu + gear.drawGroupOffset);
  ASSERT_EQ(gear.drawGroupCount, 2);
  // A group's visibility is the index of a flag channel, here 0 for the skeleton's only one,
  // GearVisible. The value -1 names no channel, so the group is drawn whatever the flags say.
  EXPECT_EQ(groups[0].visibility, 0);
  EXPECT_EQ(groups[1].visibility, -1);
  ASSERT_EQ(gear.vertexRangeCount, 2);
  const auto* ranges = reinterpret_cast<const omModel2VertexRange*>(cpu + gear.vertexRangeOffset);
  EXPECT_EQ(ranges[0].targetCount, 0);
  EXPECT_EQ(ranges[1].targetCount, 1);
  // endVertex is exclusive: the last range ends at the vertex count, so the two ranges together
  // reach the end of the stream.
  EXPECT_EQ(ranges[1].endVertex, static_cast<int32_t>(gear.vertexCount));
  // The gear's stream at level 1 keeps the split into two ranges but drops the morph target, so
  // the float channel moves the doors at level 0 only.
  EXPECT_EQ(hull->streams.Get()[5].vertexRangeCount, 2);
  EXPECT_EQ(reinterpret_cast<const omModel2VertexRange*>(hull->streams.Get()[5].Part()->cpu.Get() +
                                                         hull->streams.Get()[5].vertexRangeOffset)[1]
                .targetCount,
            0);

  // The skeleton's channels and bones by name.
  EXPECT_EQ(skeleton->NodeCount(), standin_models::kHullBoneCount);
  for (uint32_t b = 0; b < standin_models::kHullBoneCount; ++b) {
    EXPECT_NE(skeleton->FindByName(standin_models::kHullBones[b]), SymbolIndexList::kNoNode)
        << standin_models::kHullBones[b];
  }
  EXPECT_EQ(skeleton->FloatChannelCount(), 1u);
  EXPECT_EQ(skeleton->FlagChannelCount(), 1u);
  // The names of float channels are in MemberNames and those of flag channels in ExtraNames, each
  // a symbol handle that the global table turns into text.
  EXPECT_STREQ(oSymbolTable::Global()->GetText(skeleton->MemberNames()[0]), "GearDoorBulge");
  EXPECT_STREQ(oSymbolTable::Global()->GetText(skeleton->ExtraNames()[0]), "GearVisible");
  const uint32_t gearLeg = skeleton->FindByName("GearLeftLeg");
  EXPECT_EQ(skeleton->Parents()[gearLeg], skeleton->FindByName("GearLeftStrut"));
  // Inverse bind matrices undo each bone's position.
  EXPECT_FLOAT_EQ(skeleton->InverseBindMatrices()[16 * gearLeg + 12], 1.3f);

  // The pennant: pinned and free particles, links in disjoint groups of
  // eight, a sphere and a capsule to collide with.
  ASSERT_EQ(hull->simPieceCount, 1);
  const omModel2SimPiece& piece = hull->simPieces.Get()[0];
  // Every vertex of the piece is a particle, pinned or free.
  EXPECT_EQ(piece.ParticleCount(), piece.vertexCount);
  EXPECT_GT(piece.freeCount, piece.pinnedCount);
  const auto* links = reinterpret_cast<const omModel2SimLink*>(piece.Part()->cpu.Get() + piece.linkOffset);
  // Start of the current set in the shared link array. The second set begins after all links of
  // the first, so the step is totalLinks and not groupedLinks, which counts only the links
  // arranged in eights.
  uint32_t first = 0;
  for (int set = 0; set < 2; ++set) {
    EXPECT_EQ(piece.groupedLinks[set] % 8, 0u);
    EXPECT_GE(piece.groupedLinks[set], 8u);
    for (uint32_t g = 0; g < piece.groupedLinks[set]; g += 8) {
      // A fresh set for each group of eight: the insertions fail if a particle index comes up
      // twice, so a good group touches 16 different particles. The same particle may appear again
      // in another group.
      std::set<uint16_t> seen;
      for (uint32_t k = g; k < g + 8; ++k) {
        EXPECT_TRUE(seen.insert(links[first + k].a).second && seen.insert(links[first + k].b).second)
            << "set " << set << " link " << k;
      }
    }
    first += piece.totalLinks[set];
  }
  EXPECT_EQ(hull->sphereCount, 1);
  EXPECT_EQ(hull->capsuleCount, 1);

  // Two bodies held by one hinge.
  const omModelPhysicsDescription* physics = hull->physics.Get();
  ASSERT_NE(physics, nullptr);
  EXPECT_EQ(physics->BodyCount(), 2u);
  EXPECT_EQ(physics->Constraint2Count(), 1u);

  // The crate: one draw item of vertex format 9 on a loaded buffer and a
  // collision mesh.
  ASSERT_EQ(crate->drawItemCount, 1);
  EXPECT_EQ(crate->drawItems.Get()[0].vertexFormat, 9);
  // A box of 6 faces with 2 triangles each: 6 * 2 * 3 = 36 indices.
  EXPECT_EQ(crate->drawItems.Get()[0].indexCount, 36u);
  ASSERT_NE(crate->meshes.Get()[0].buffer.Get(), nullptr);
  // The mesh refers to a buffer that is a resource of its own, so its index buffer is checked too
  // and not just the reference.
  EXPECT_NE(crate->meshes.Get()[0].buffer.Get()->IndexBuffer(), nullptr);
  EXPECT_EQ(crate->CollisionCount(), 1u);

  // The shield bubble: one material, one rigid stream facing out, the
  // ellipsoid's bounding sphere and one collision body.
  ResourceRef bubbleRef(oStringA("StandInShieldBubble:mdl2"), node_);
  auto* bubble = reinterpret_cast<const omModel2Model*>(bubbleRef.DataAddress());
  ASSERT_NE(bubble, nullptr);
  ASSERT_EQ(bubble->materialSlotCount, 1);
  // The slot's name is a symbol handle, so it is turned into text before the comparison.
  EXPECT_STREQ(oSymbol(bubble->materialSlots.Get()[0].name).Text(), "StandInShieldBubble");
  ASSERT_EQ(bubble->levelCount, 1);
  ASSERT_EQ(bubble->streamCount, 1);
  const omModel2Stream& shell = bubble->streams.Get()[0];
  EXPECT_EQ(shell.SkinMode(), 0u);
  // 8 rings need 9 rows of vertices, and 16 segments need 17 columns because the seam's vertices
  // are there twice for the texture to close: 153 vertices. The indices are 8 * 16 cells of two
  // triangles, 768 in all.
  EXPECT_EQ(shell.vertexCount, 9u * 17u);
  EXPECT_EQ(shell.indexCount, 8u * 16u * 6u);
  // The sphere's fourth number is its radius, half of the bubble's length of 140.
  EXPECT_FLOAT_EQ(bubble->sphere[3], 70.0f);
  ASSERT_NE(bubble->physics.Get(), nullptr);
  EXPECT_EQ(bubble->physics.Get()->BodyCount(), 1u);
  EXPECT_TRUE(bubble->set.Get()->PartPresent(0));
}

// The six rocks of the cells' rock items load under the items' names: each
// a first-format model whose three meshes are its levels of detail, each
// level on its own loaded buffer with fewer triangles than the one before,
// all of one material, and one body whose sphere has the rock's radius.
TEST_F(StandInModelsTest, TheShippedRocksHaveLevelsOfFewerTrianglesAndOneSphereBody) {
  const std::string xml = temp_.Path() + "/StandInModels.xml";
  {
    std::ofstream out(xml);
    out << Shipped();
  }
  std::string error;
  ASSERT_TRUE(standin_models::WriteStandInModels(xml, temp_.Path() + "/StandInModels", &error)) << error;
  oStringA base;
  NormalisePath(base, oStringA((temp_.Path() + "/StandInModels").c_str()));
  overlay_ = MountOverlay(node_, 1, base.Text());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_NE(overlay_, nullptr);
  ASSERT_EQ(overlay_->GetLoadState(), 2) << overlay_->LoadInfo()->Note().Text();

  // One radius is expected in two places: the model's bounding sphere and the sphere of its body.
  const struct {
    const char* name;
    const char* material;
    float radius;
  } rocks[] = {
      {"StandInIceRockSmall", "StandInIceRock", 6.0f},     {"StandInIceRockLarge", "StandInIceRock", 30.0f},
      {"StandInRockSmall", "StandInRock", 6.0f},           {"StandInRockLarge", "StandInRock", 30.0f},
      {"StandInMetalRockSmall", "StandInMetalRock", 6.0f}, {"StandInMetalRockLarge", "StandInMetalRock", 30.0f}};
  for (const auto& rock : rocks) {
    SCOPED_TRACE(rock.name);
    ResourceRef ref(oStringA((std::string(rock.name) + ":mdl").c_str()), node_);
    const auto* model = reinterpret_cast<const ModelRecord*>(ref.DataAddress());
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->meshCount, 3);
    ASSERT_EQ(model->drawItemCount, 3);
    ASSERT_EQ(model->nameCount, 1);
    EXPECT_STREQ(oSymbolTable::Global()->GetText(model->names.Get()[0]), rock.material);
    EXPECT_FLOAT_EQ(model->sphere[3], rock.radius);
    // Each level halves both the rings and the segments, so it has a quarter of the triangles:
    // 576, 144 and 36, which makes 1728, 432 and 108 indices.
    const uint32_t triangles[3] = {12 * 24 * 2, 6 * 12 * 2, 3 * 6 * 2};
    for (uint32_t level = 0; level < 3; ++level) {
      SCOPED_TRACE(level);
      const ModelMesh& mesh = model->meshes.Get()[level];
      // The mesh's links are the half-open range from firstLink to endLink. With one link per
      // level, the next line can go straight from mesh to link to draw item.
      ASSERT_EQ(mesh.endLink - mesh.firstLink, 1);
      const ModelDrawItem& item = model->drawItems.Get()[model->links.Get()[mesh.firstLink].drawItem];
      EXPECT_EQ(item.indexCount, 3 * triangles[level]);
      EXPECT_EQ(item.vertexFormat, 9);
      ASSERT_NE(mesh.buffer.Get(), nullptr) << "the level's buffer did not load";
      EXPECT_NE(mesh.buffer.Get()->IndexBuffer(), nullptr);
      EXPECT_NE(mesh.buffer.Get()->VertexBuffer(), nullptr);
      // The index has to equal the level, which rules out two levels drawing from one buffer.
      EXPECT_EQ(mesh.bufferIndex, level) << "the levels share a buffer";
    }
    const omModelPhysicsDescription* physics = model->physics.Get();
    ASSERT_NE(physics, nullptr);
    ASSERT_EQ(physics->BodyCount(), 1u);
    const uint8_t* shape = physics->Shape(0, 0);
    ASSERT_NE(shape, nullptr);
    // Starts at a value that is not the expected 0, so the check cannot pass on the starting value
    // alone.
    uint32_t type = 1;
    float radius = 0.0f;
    // The shape is raw bytes: the type is the word at 0 and a sphere's radius the float at 20.
    // Copying avoids reading through a pointer of the wrong type.
    std::memcpy(&type, shape, 4);
    std::memcpy(&radius, shape + 20, 4);
    EXPECT_EQ(type, 0u) << "not a sphere";
    EXPECT_FLOAT_EQ(radius, rock.radius);
  }
}

// The flying ships' hulls: the light ship's collision is one body, the
// ship's box (every filter bit) and the navigation capsule along z (filter
// word 64), with the box's mass; its bounding sphere encloses the box.
TEST_F(StandInModelsTest, TheShipHullsCollisionIsTheShipsBoxAndItsNavigationCapsule) {
  std::string error;
  ASSERT_TRUE(standin_models::WriteStandInModels(STANDIN_SHIP_HULLS_SOURCE, temp_.Path() + "/StandInShipHulls", &error))
      << error;
  oStringA base;
  NormalisePath(base, oStringA((temp_.Path() + "/StandInShipHulls").c_str()));
  overlay_ = MountOverlay(node_, 1, base.Text());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_NE(overlay_, nullptr);
  ASSERT_EQ(overlay_->GetLoadState(), 2) << overlay_->LoadInfo()->Note().Text();
  ResourceRef hullRef(oStringA("StandInShipLightHull:mdl2"), node_);
  const auto* hull = reinterpret_cast<const omModel2Model*>(hullRef.DataAddress());
  ASSERT_NE(hull, nullptr);
  // Half the diagonal of the 20 x 8 x 40 box: sqrt(400 + 64 + 1600) = 45.43, so a radius of about
  // 22.72.
  EXPECT_NEAR(hull->sphere[3], 0.5f * std::sqrt(20.0f * 20.0f + 8.0f * 8.0f + 40.0f * 40.0f), 1e-4f);
  const omModelPhysicsDescription* physics = hull->physics.Get();
  ASSERT_NE(physics, nullptr);
  ASSERT_EQ(physics->BodyCount(), 1u);
  EXPECT_EQ(physics->Constraint2Count(), 0u);
  // Box and capsule are two shapes in the list of the one body, so they move together without any
  // constraint.
  ASSERT_EQ(physics->ShapeList(0)->shapeCount, 2u);
  // Reads one 32-bit word at a byte offset into a shape or mass record; number below does the same
  // for a float. Both copy the bytes because the records are reached as plain byte pointers.
  auto word = [](const uint8_t* record, uint32_t offset) {
    uint32_t w;
    std::memcpy(&w, record + offset, 4);
    return w;
  };
  auto number = [](const uint8_t* record, uint32_t offset) {
    float f;
    std::memcpy(&f, record + offset, 4);
    return f;
  };
  const uint8_t* box = physics->Shape(0, 0);
  const uint8_t* capsule = physics->Shape(0, 1);
  ASSERT_NE(box, nullptr);
  ASSERT_NE(capsule, nullptr);
  EXPECT_EQ(word(box, 0), 1u);
  EXPECT_EQ(word(box, 4), 0xFFFFFFFFu);
  // The box is stored as half sizes from byte 36 on: 10, 4 and 20 for a box of 20 x 8 x 40.
  EXPECT_EQ(number(box, 36), 10.0f);
  EXPECT_EQ(number(box, 40), 4.0f);
  EXPECT_EQ(number(box, 44), 20.0f);
  // Shape types seen in these tests are 0 for a sphere, 1 for a box and 2 for a capsule. The word
  // after the type is the filter, which differs between the two shapes of this body.
  EXPECT_EQ(word(capsule, 0), 2u);
  EXPECT_EQ(word(capsule, 4), standin_models::kNavigationCapsuleFilter);
  EXPECT_EQ(number(capsule, 36), 4.0f);
  EXPECT_EQ(number(capsule, 40), 40.0f);
  for (uint32_t axis = 44; axis < 56; axis += 4) EXPECT_EQ(number(capsule, axis), 0.0f) << axis;
  const uint8_t* mass = physics->MassRecord(0);
  ASSERT_NE(mass, nullptr);
  // The mass equals the box's volume, 20 * 8 * 40 = 6400, and the capsule adds nothing to it.
  // Whole numbers of this size are exact in a float, so plain equality works.
  EXPECT_EQ(number(mass, 12), 20.0f * 8.0f * 40.0f);
}

// A rig's bones are turned in model space as their "turn"s say, a child's
// too under a turned parent, and each bone's inverse bind takes its model
// frame back to the identity.
TEST_F(StandInModelsTest, ARigsTurnedBonesStandInModelSpaceWithTheirInverseBinds) {
  const std::string source = temp_.Path() + "/Turned.xml";
  {
    std::ofstream out(source);
    // B gives its place and turn in model space although its parent is turned. If they were taken
    // relative to A, B would stand neither at (1, 2, 5) nor with its x axis unturned.
    out << "<StandInModels><Rig name=\"TurnedRig\"><Bone name=\"Root\"/>"
           "<Bone name=\"A\" parent=\"Root\" at=\"1 2 3\" turn=\"0 0 1 90\"/>"
           "<Bone name=\"B\" parent=\"A\" at=\"1 2 5\" turn=\"1 0 0 90\"/></Rig></StandInModels>";
  }
  std::string error;
  ASSERT_TRUE(standin_models::WriteStandInModels(source, temp_.Path() + "/Turned", &error)) << error;
  oStringA base;
  NormalisePath(base, oStringA((temp_.Path() + "/Turned").c_str()));
  overlay_ = MountOverlay(node_, 1, base.Text());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_NE(overlay_, nullptr);
  ASSERT_EQ(overlay_->GetLoadState(), 2) << overlay_->LoadInfo()->Note().Text();
  ResourceRef ref(oStringA("TurnedRig:mdl2"), node_);
  const auto* rig = reinterpret_cast<const omModel2Model*>(ref.DataAddress());
  ASSERT_NE(rig, nullptr);
  const omModelSkeleton* skeleton = rig->skeleton.Get();
  ASSERT_NE(skeleton, nullptr);
  // The bind pose gives each bone's frame in model space, worked out from the skeleton alone with
  // no animation applied.
  const omAnimPose bind = omAnimPose::BindPose(*skeleton);
  // A's quarter turn about z takes x to (0, 1, 0) and y to (-1, 0, 0). B's quarter turn about x
  // leaves x alone and takes y to (0, 0, 1) and z to (0, -1, 0), with no trace of A's turn.
  const struct {
    const char* bone;
    float rows[4][3];  // x, y and z axes, then the place
  } cases[] = {
      {"A", {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 2, 3}}},
      {"B", {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {1, 2, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bone);
    const uint32_t bone = skeleton->FindByName(c.bone);
    // A name that is not found gives an index outside the skeleton, so this must hold before the
    // index is used for the pose and the matrices.
    ASSERT_LT(bone, skeleton->NodeCount());
    const omAnimMatrix model = bind.GetBoneModelTransform(bone);
    for (int row = 0; row < 4; ++row) {
      for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(model.m[row][axis], c.rows[row][axis], 1e-5f) << row;
    }
    // The model frame as a 4 x 4 of rows, then the inverse bind (rows)
    // times it: the identity.
    float frame[4][4];
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 3; ++column) frame[row][column] = model.m[row][column];
      // The bone's matrix has only three columns. The fourth is 0 for the three axes and 1 for the
      // place, which makes the frame a full 4 x 4 with the translation in its last row.
      frame[row][3] = row == 3 ? 1.0f : 0.0f;
    }
    const float* inverse = skeleton->InverseBindMatrices() + 16 * bone;
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 4; ++column) {
        float sum = 0.0f;
        // With translations in the last row, the inverse bind stands on the left: a point goes
        // from model space into the bone's space first and then back out through the frame.
        for (int k = 0; k < 4; ++k) sum += inverse[4 * row + k] * frame[k][column];
        EXPECT_NEAR(sum, row == column ? 1.0f : 0.0f, 1e-5f) << row << " " << column;
      }
    }
  }
}

// The station's rigs: skeletons whose bones are the nodes; the station's
// and the modules' over one body of their collision box (every filter bit,
// the box's mass) with a bounding sphere through the box's corners however
// far the nodes reach, the pads' without collision.
TEST_F(StandInModelsTest, TheStationRigsAreSkeletonsOverTheirCollisionBox) {
  std::string error;
  ASSERT_TRUE(standin_models::WriteStandInModels(STANDIN_SHIP_HULLS_SOURCE, temp_.Path() + "/StandInShipHulls", &error))
      << error;
  oStringA base;
  NormalisePath(base, oStringA((temp_.Path() + "/StandInShipHulls").c_str()));
  overlay_ = MountOverlay(node_, 1, base.Text());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_NE(overlay_, nullptr);
  ASSERT_EQ(overlay_->GetLoadState(), 2) << overlay_->LoadInfo()->Note().Text();
  // One rig and what is expected of it. The first box size doubles as the switch for collision, so
  // a rig with collision needs a nonzero first size.
  struct Case {
    const char* name;
    float box[3];
    const char* bone;  // a node and where it is
    float at[3];
    float reach;  // the sphere's radius
  };
  // A box of 0: no collision.
  const Case cases[] = {
      {"StandInStationRig", {60, 60, 60}, "StandInPad3", {120, -100, -100}, 0.5f * std::sqrt(3.0f) * 60},
      {"StandInPadRig40x20", {0, 0, 0}, "Base", {0, 0, 0}, 1.0f},
      {"StandInPadRig30x60", {0, 0, 0}, "Base", {0, 0, 0}, 1.0f},
      {"StandInStationModuleRig", {60, 60, 60}, "!AttachFront1", {0, 20, 30}, 0.5f * std::sqrt(3.0f) * 60},
  };
  auto number = [](const uint8_t* record, uint32_t offset) {
    float f;
    std::memcpy(&f, record + offset, 4);
    return f;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResourceRef ref(oStringA((std::string(c.name) + ":mdl2").c_str()), node_);
    const auto* rig = reinterpret_cast<const omModel2Model*>(ref.DataAddress());
    ASSERT_NE(rig, nullptr);
    // The rigs carry bones but no levels of detail, so they have nothing to draw.
    EXPECT_EQ(rig->levelCount, 0);
    // For the 60-unit box the radius is 0.5 * sqrt(3) * 60 = 51.96, although the station's node
    // StandInPad3 is about 185 from the origin: the nodes do not widen the sphere. The pads, with
    // no box, have a radius of 1.
    EXPECT_NEAR(rig->sphere[3], c.reach, 0.05f);
    const omModelSkeleton* skeleton = rig->skeleton.Get();
    ASSERT_NE(skeleton, nullptr);
    const uint32_t bone = skeleton->FindByName(c.bone);
    ASSERT_LT(bone, skeleton->NodeCount());
    const omAnimPose bind = omAnimPose::BindPose(*skeleton);
    const auto place = bind.GetBoneModelTransform(bone);
    // Row 3 of the bone's matrix is its place; rows 0 to 2 are its axes.
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(place.m[3][axis], c.at[axis], 1e-3f) << axis;
    const omModelPhysicsDescription* physics = rig->physics.Get();
    // A rig without a box has no physics description at all, not an empty one, so the remaining
    // checks are skipped.
    if (c.box[0] == 0.0f) {
      EXPECT_EQ(physics, nullptr);
      continue;
    }
    ASSERT_NE(physics, nullptr);
    ASSERT_EQ(physics->BodyCount(), 1u);
    ASSERT_EQ(physics->ShapeList(0)->shapeCount, 1u);
    const uint8_t* box = physics->Shape(0, 0);
    ASSERT_NE(box, nullptr);
    uint32_t type = 0, filter = 0;
    std::memcpy(&type, box, 4);
    std::memcpy(&filter, box + 4, 4);
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(filter, 0xFFFFFFFFu);
    // Half sizes again, 30 on each axis, in the three floats from byte 36.
    for (uint32_t axis = 0; axis < 3; ++axis) EXPECT_EQ(number(box, 36 + 4 * axis), 0.5f * c.box[axis]) << axis;
    const uint8_t* mass = physics->MassRecord(0);
    ASSERT_NE(mass, nullptr);
    // The volume once more: 60 * 60 * 60 = 216000.
    EXPECT_EQ(number(mass, 12), c.box[0] * c.box[1] * c.box[2]);
  }
}

// The shipped animations join the pack: the six animations, the hull's
// hierarchy and mapping load beside the hull, the graph is built on the
// hull's skeleton and every leaf binds the animation its mapping names.
// The scenario rig: a model of bones and flag channels only, which draws
// nothing, and its animation over those bones.
TEST_F(StandInModelsTest, TheScenarioRigIsASkeletonOnlyModelWithItsAnimation) {
  // The animation module is started before a pack with animations is mounted, and shut down only
  // after that pack has been unmounted.
  ASSERT_TRUE(omAnimStartUp());
  std::string error;
  // The last argument is the animation description; the tests without animations leave it out.
  ASSERT_TRUE(standin_models::WriteStandInModels(STANDIN_SCENARIO_SOURCE, temp_.Path() + "/StandInScenario", &error,
                                                 STANDIN_SCENARIO_ANIMS_SOURCE))
      << error;
  oStringA base;
  NormalisePath(base, oStringA((temp_.Path() + "/StandInScenario").c_str()));
  overlay_ = MountOverlay(node_, 1, base.Text());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(overlay_->GetLoadState(), 2) << overlay_->LoadInfo()->Note().Text();
  {
    // The block releases the references before the overlay is unmounted further down in this same
    // test.
    ResourceRef rigRef(oStringA("StandInScenario:mdl2"), node_);
    const auto* rig = reinterpret_cast<const omModel2Model*>(rigRef.DataAddress());
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(rig->levelCount, 0);
    EXPECT_EQ(rig->streamCount, 0);
    const omModelSkeleton* skeleton = rig->skeleton.Get();
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->NodeCount(), 4u);
    const char* bones[] = {"Root", "ShipA", "ShipB", "Camera"};
    // A bone's index equals its place in this list, which is what the parent indices below rely
    // on.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(skeleton->FindByName(bones[i]), i) << bones[i];
    EXPECT_EQ(skeleton->Parents()[1], 0);
    // 255 stands for no parent; the ships and the camera cannot be told from the root by index
    // alone.
    EXPECT_EQ(skeleton->Parents()[0], 255);
    ASSERT_EQ(skeleton->FlagChannelCount(), 2u);
    ResourceRef flyBy(oStringA("Scenario_FlyBy:mani"), node_);
    const auto* animation = reinterpret_cast<const omAnimation*>(flyBy.DataAddress());
    ASSERT_NE(animation, nullptr);
    // 3 * 30 = 90 steps need 91 frames, since both the first and the last instant have one.
    EXPECT_EQ(animation->frameCount, 91);  // 3 s at 30 frames a second
  }
  // Unmounted here and not left to TearDown, because the animations have to be gone before the
  // module that serves them is shut down.
  UnmountOverlay(node_, 1, &overlay_);
  ResourceManager::Get()->ProcessQueue();
  omAnimShutDown();
}

// Takes the shipped hull through the whole animation chain: the pack with its animations is
// loaded, the hierarchy is instantiated on the hull's skeleton, and the mapping is then bound so
// that each leaf gets its animation.
TEST_F(StandInModelsTest, TheShippedAnimationsBuildAndBindTheHullsGraph) {
  ASSERT_TRUE(omAnimStartUp());
  std::string error;
  ASSERT_TRUE(standin_models::WriteStandInModels(STANDIN_MODELS_SOURCE, temp_.Path() + "/StandInModels", &error,
                                                 STANDIN_ANIMS_SOURCE))
      << error;
  oStringA base;
  NormalisePath(base, oStringA((temp_.Path() + "/StandInModels").c_str()));
  overlay_ = MountOverlay(node_, 1, base.Text());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(overlay_->GetLoadState(), 2) << overlay_->LoadInfo()->Note().Text();
  {
    // An animation's frame count is its duration times 30 plus one: 61 frames for 2 s, 46 for 1.5
    // s, 31 for 1 s and 16 for half a second.
    struct Expected {
      const char* name;
      int32_t frames;
      uint32_t flags;
    } animations[] = {{"Hull_Idle", 61, 0},
                      {"Hull_GearDeploy", 61, omAnimation::kQuantised},
                      {"Hull_GearRetract", 61, omAnimation::kQuantised},
                      {"Hull_Taxi", 31, 0},
                      {"Hull_CanopyOpen", 46, 0},
                      {"Hull_Shake", 16, omAnimation::kAdditive}};
    for (const Expected& e : animations) {
      ResourceRef ref(oStringA((std::string(e.name) + ":mani").c_str()), node_);
      const auto* a = reinterpret_cast<const omAnimation*>(ref.DataAddress());
      ASSERT_NE(a, nullptr) << e.name;
      EXPECT_EQ(a->frameCount, e.frames) << e.name;
      // The flags are compared as a whole, so a bit beyond the listed ones and kReady fails the
      // test as surely as a missing one.
      EXPECT_EQ(a->animFlags, e.flags | omAnimation::kReady) << e.name;
    }
    ResourceRef taxi(oStringA("Hull_Taxi:mani"), node_);
    // The shift binds tighter than the OR, so the expected value is 0xD0000: nothing in the low
    // half, and bits 0, 2 and 3 in the high half.
    EXPECT_EQ(omAnimMotionTracks(*reinterpret_cast<const omAnimation*>(taxi.DataAddress())), 0u | 0xDu << 16);
    ResourceRef canopy(oStringA("Hull_CanopyOpen:mani"), node_);
    std::vector<AnimEventRecord> events;
    // Scans from frame 30 to frame 45, the last of the animation's 46, and must meet the one event
    // in that stretch.
    ScanEventCurves(events, *reinterpret_cast<const omAnimation*>(canopy.DataAddress()), {30, 30, 0.0f}, {45, 45, 0.0f},
                    0, 0, 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_STREQ(oSymbolTable::Global()->GetText(events[0].eventId), "CanopyLocked");

    ResourceRef hullRef(oStringA("StandInHull:mdl2"), node_);
    // Hull, hierarchy and mapping share the name StandInHull and are told apart by their tags
    // alone.
    ResourceRef hier(oStringA("StandInHull:hier"), node_);
    ResourceRef mapping(oStringA("StandInHull:amxml"), node_);
    ASSERT_TRUE(hier.HasData());
    ASSERT_TRUE(mapping.HasData());
    const omModelSkeleton* skeleton = reinterpret_cast<const omModel2Model*>(hullRef.DataAddress())->skeleton.Get();
    std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton, true, false));
    ASSERT_NE(instance, nullptr);
    instance->BeginChanges();
    // The instance may have nodes of its own already. The hierarchy's nodes are appended behind
    // them, so this count is where they start.
    const uint32_t before = instance->Nodes().Count();
    AnimListenerLink link;
    ASSERT_TRUE(instance->InstantiateHierarchy(&link, nullptr, &hier, true));
    EXPECT_TRUE(TakeAnimLogLines().empty());
    ASSERT_EQ(instance->Nodes().Count(), before + 9);
    // Declared outside the block below, so it is still alive when the instance is reset at the
    // block's end.
    omAnimRefSet set(node_);
    {
      // The two low bits of the address are cleared before the cast, which leaves a four-byte
      // aligned pointer to the mapping data.
      omAnimMapping document(reinterpret_cast<const omAnimMappingData*>(mapping.DataAddress() & ~uintptr_t{3}),
                             skeleton, &set);
      oStringA errors;
      // One call on the root is enough: the loop below checks that the binding has reached every
      // leaf of the hierarchy.
      EXPECT_TRUE(instance->Root()->Bind(document, &errors)) << errors.Text();
      uint32_t leaves = 0;
      for (uint32_t i = before; i < instance->Nodes().Count(); ++i) {
        omAnimNode* node = instance->Nodes()[i];
        // The cast to LeafNode is valid only for nodes of this kind, so the others are skipped
        // before it; four of the nine nodes are leaves.
        if (node->Kind() != kAnimLeafNode) continue;
        ++leaves;
        EXPECT_NE(static_cast<LeafNode*>(node)->anim, nullptr) << oSymbolTable::Global()->GetText(node->name.Handle());
      }
      EXPECT_EQ(leaves, 4u);
      // The node is found by position, third among the hierarchy's nodes, so reordering the
      // shipped hierarchy would move it.
      const auto* turret = static_cast<const SwitchNode*>(instance->Nodes()[before + 2]);
      // The mask has one bit per bone index. Equality means that the two turret bones are in it
      // and no other bone of the first word is.
      EXPECT_EQ(turret->mask.words[0],
                1u << skeleton->FindByName("TurretBase") | 1u << skeleton->FindByName("TurretGun"));
      instance->PruneFinishedSources(true);
      // Locals are destroyed in reverse order, so without this reset the instance would outlive
      // the reference set and the listener link, both declared after it and both handed to it or
      // to its binding.
      instance.reset();
    }
  }
  UnmountOverlay(node_, 1, &overlay_);
  ResourceManager::Get()->ProcessQueue();
  omAnimShutDown();
}

// Each case makes one change to the shipped description, so the refusal can be put down to that
// change. The first case is a whole document of its own, for the root element.
TEST(StandInModelsSourceTest, BadDescriptionsAreRefusedWithTheirReason) {
  const std::string shipped = Shipped();
  // Cuts the first occurrence only. A text that is not found fails the test, so a case cannot go
  // stale unnoticed when the shipped file changes, and the erase is skipped because its position
  // would be out of range.
  auto without = [&](const std::string& cut) {
    std::string text = shipped;
    const size_t at = text.find(cut);
    EXPECT_NE(at, std::string::npos) << cut;
    if (at != std::string::npos) text.erase(at, cut.size());
    return text;
  };
  // Like without, but puts other text in place of the first occurrence. Where the same attribute
  // appears on several elements, the earliest one in the file is the one changed.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = shipped;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  // The reason is only a piece of the expected message, so the wording around it may change
  // freely.
  struct Case {
    std::string xml;
    std::string reason;
  };
  const Case cases[] = {
      {"<Models/>", "the root element is not <StandInModels>"},
      {without("<Bone name=\"MastTip\" parent=\"Mast\" at=\"0 2.2 -4.6\"/>"), "no bone 'MastTip'"},
      {replaced("<Bone name=\"Root\"/>", "<Bone name=\"Root\" parent=\"Body\"/>"), "names a later or unknown parent"},
      {replaced("<Bone name=\"Canopy\" parent=\"Body\"", "<Bone name=\"Body\" parent=\"Body\""), "given twice"},
      {without("<Material role=\"glass\" name=\"StandInCanopyGlass\"/>"), "no material for 'glass'"},
      {replaced("role=\"glass\"", "role=\"chrome\""), "needs a name and one of the roles"},
      {without("<FlagChannel name=\"GearVisible\"/>"), "needs a flag channel and a float channel"},
      {replaced("columns=\"8\"", "columns=\"1\""), "the pennant needs"},
      {replaced("segments=\"12\"", "segments=\"1\""), "segments 2 to 64"},
      {replaced("at=\"0 0.9 3.2\"", "at=\"0 north 3.2\""), "a bad <Bone>"},
      {replaced("size=\"1.2\"", "size=\"0\""), "the size is not positive"},
      {replaced("material=\"StandInShieldBubble\"", ""), "bubble 'StandInShieldBubble': no material"},
      {replaced("rings=\"8\"", "rings=\"1\""), "rings 2 to 64"},
      {replaced("length=\"140\"", "length=\"-1\""), "sizes must be positive, rings"},
      {replaced("material=\"StandInIceRock\" radius=\"6\"", "radius=\"6\""), "rock 'StandInIceRockSmall': no material"},
      {replaced("radius=\"30\" seed=\"2\"", "radius=\"0\" seed=\"2\""), "the radius must be positive"},
      {replaced("seed=\"3\"", "seed=\"3\" levels=\"4\""), "the levels 1 to 3"},
      {replaced("segments=\"12\">", "segments=\"12\" capsule=\"0 40\">"), "the capsule needs a positive radius"},
      {replaced("segments=\"12\">", "segments=\"12\" capsule=\"4\">"), "the capsule needs a positive radius"},
      {replaced("segments=\"12\">", "segments=\"12\" capsule=\"4 -1\">"), "the capsule needs a positive radius"},
      {replaced("segments=\"12\">", "segments=\"12\" capsule=\"4 40 2\">"), "the capsule needs a positive radius"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    standin_models::Sources sources;
    modelblocks::ModelPackParams pack;
    std::string error;
    // BuildPack runs only if reading succeeded. A case may be refused at either stage, and the
    // same error string carries the reason of both.
    const bool ok =
        standin_models::ReadSources(c.xml, &sources, &error) && standin_models::BuildPack(sources, &pack, &error);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(StandInModelsSourceTest, BadRigsAreRefusedWithTheirReason) {
  // Wraps the children in a rig named R. Cases that need attributes on the rig itself, such as a
  // box or a capsule, spell out the whole document.
  auto rig = [](const std::string& children) {
    return "<StandInModels><Rig name=\"R\">" + children + "</Rig></StandInModels>";
  };
  struct Case {
    std::string xml;
    std::string reason;
  };
  // Besides missing values, the table covers values that do read as numbers: "nan" as a size,
  // "inf" as degrees, an axis of length zero and a fifth number after a complete turn. A capsule
  // that is fine by itself is refused when the rig has no box.
  const Case cases[] = {
      {rig(""), "rig 'R': no bones"},
      {"<StandInModels><Rig/></StandInModels>", "a <Rig> without a name"},
      {rig("<Bone name=\"A\"/><Bone name=\"A\"/>"), "bone 'A' given twice"},
      {rig("<Bone name=\"A\" parent=\"B\"/><Bone name=\"B\"/>"), "names a later or unknown parent"},
      {rig("<Bone name=\"A\" at=\"0 up 0\"/>"), "a bad <Bone>"},
      {rig("<Bone name=\"A\"/><FlagChannel/>"), "a channel without a name"},
      {rig("<Bone name=\"A\"/><FloatChannel name=\"F\"/>"), "an unknown <FloatChannel>"},
      {"<StandInModels><Rig name=\"R\" box=\"4 0 4\"><Bone name=\"A\"/></Rig></StandInModels>",
       "rig 'R': the box needs three positive sizes"},
      {"<StandInModels><Rig name=\"R\" box=\"4 4\"><Bone name=\"A\"/></Rig></StandInModels>",
       "rig 'R': the box needs three positive sizes"},
      {"<StandInModels><Rig name=\"R\" box=\"4 4 nan\"><Bone name=\"A\"/></Rig></StandInModels>",
       "rig 'R': the box needs three positive sizes"},
      {rig("<Bone name=\"A\" turn=\"1 0 0\"/>"), "bone 'A' needs a turn of an axis and degrees"},
      {rig("<Bone name=\"A\" turn=\"0 0 0 90\"/>"), "bone 'A' needs a turn of an axis and degrees"},
      {rig("<Bone name=\"A\" turn=\"1 0 0 inf\"/>"), "bone 'A' needs a turn of an axis and degrees"},
      {rig("<Bone name=\"A\" turn=\"1 0 0 90 1\"/>"), "bone 'A' needs a turn of an axis and degrees"},
      {"<StandInModels><Rig name=\"R\" capsule=\"1 4\"><Bone name=\"A\"/></Rig></StandInModels>",
       "rig 'R': the capsule needs a box, a positive radius and a length"},
      {"<StandInModels><Rig name=\"R\" box=\"4 4 4\" capsule=\"0 4\"><Bone name=\"A\"/></Rig></StandInModels>",
       "rig 'R': the capsule needs a box, a positive radius and a length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // New sources and a new pack for each case, so nothing read for one rig is left over for the
    // next.
    standin_models::Sources sources;
    modelblocks::ModelPackParams pack;
    std::string error;
    const bool ok =
        standin_models::ReadSources(c.xml, &sources, &error) && standin_models::BuildPack(sources, &pack, &error);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(StandInModelsSourceTest, BadAnimationDescriptionsAreRefusedWithTheirReason) {
  standin_models::Sources sources;
  std::string error;
  // The models are read once, unchanged, and serve every case: the animation descriptions are
  // checked against the hull, bones and channels found here.
  ASSERT_TRUE(standin_models::ReadSources(Shipped(), &sources, &error)) << error;
  std::ifstream file(STANDIN_ANIMS_SOURCE);
  std::stringstream in;
  in << file.rdbuf();
  const std::string shipped = in.str();
  // Same rule as in the model cases: the first occurrence is changed, and a text that is missing
  // from the shipped animations fails the test.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = shipped;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  struct Case {
    std::string xml;
    std::string reason;
  };
  const Case cases[] = {
      {"<Anims/>", "the root element is not <StandInHullAnims>"},
      {replaced("hull=\"StandInHull\"", "hull=\"StandInBarge\""), "no hull 'StandInBarge'"},
      {replaced("rate=\"30\"", "rate=\"0\""), "the frame rate is not 1 to 240"},
      {replaced("bone=\"Mast\"", "bone=\"Keel\""), "animation 'Hull_Idle': no bone 'Keel'"},
      {replaced("channel=\"GearVisible\"", "channel=\"GearHidden\""), "no flag channel 'GearHidden'"},
      {replaced("<Float channel=\"GearDoorBulge\" values=\"0 1 0.2\"/>", "<Float channel=\"GearDoorBulge\"/>"),
       "a <Float> without values"},
      {replaced("axis=\"0 0 1\"", "axis=\"0 0 0\""), "a <Rotation> needs an axis"},
      {replaced("<Translation bone=\"Body\" values=\"0 0 0  0 0.03 0  0 0 0\"/>",
                "<Translation bone=\"Body\" values=\"0 0\"/>"),
       "a <Translation> without values"},
      {replaced("duration=\"2\"", "duration=\"0\""), "a name and a duration of up to 600 s"},
      {replaced("kind=\"HookNode\"", "kind=\"Hook\""), "hierarchy 'StandInHull': kind 'Hook'"},
      {replaced("bones=\"TurretBase TurretGun\"", "bones=\"TurretBase Cannon\""), "no bone 'Cannon'"},
      {replaced("child=\"Taxi\"/>", "child=\"Taxiing\"/>"), "link child 'Taxiing' is not known"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    modelblocks::ModelPackParams pack;
    // The string is shared by all cases, so the last case's reason must not stay behind and
    // satisfy this one's search.
    error.clear();
    bool ok = standin_models::ReadHullAnims(c.xml, sources, &pack, &error);
    // Names are checked when the pack's parts are built.
    if (ok) {
      // The description was accepted, so the pack is written as well and ok takes that result; the
      // refusal may come from either step.
      PackWriterOutput out;
      ok = modelblocks::WriteModelPack(pack, out, &error);
    }
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// A label is one quad of its material in the model's x-y plane, about its
// offset, whose two triangles face +z (the side a label facing the camera
// shows) and whose texture coordinates run from (0, 0) at the top left to
// (1, 1) at the bottom right, so that the label's cell reads upright. Its
// slot is not layered: the renderer draws a layered slot once per layer, and
// a label drawn so adds over itself.
TEST(StandInModelsSourceTest, ALabelIsOneQuadFacingZWithItsCellFromTheTopLeft) {
  standin_models::Sources sources;
  modelblocks::ModelPackParams pack;
  std::string error;
  ASSERT_TRUE(standin_models::ReadSources(
      "<StandInModels><Label name=\"Tag\" material=\"Look\" width=\"0.4\" height=\"0.1\" offset=\"0.3 -0.05\"/>"
      "</StandInModels>",
      &sources, &error))
      << error;
  // The pack is examined as built in memory, so this test needs no device, files or resource
  // system.
  ASSERT_TRUE(standin_models::BuildPack(sources, &pack, &error)) << error;
  ASSERT_EQ(pack.sets2.size(), 1u);
  const modelblocks::ModelSet2Params& set = pack.sets2[0];
  ASSERT_EQ(set.models.size(), 1u);
  const modelblocks::Model2ModelParams& model = set.models[0];
  EXPECT_EQ(model.name, "Tag");
  ASSERT_EQ(model.materialSlots.size(), 1u);
  // The slot holds an index into the set's list of names, not the name itself.
  EXPECT_EQ(set.names[model.materialSlots[0].name], "Look");
  EXPECT_EQ(model.materialSlots[0].variant & omModel2MaterialSlot::kLayered, 0);
  EXPECT_TRUE(model.physics.empty());
  ASSERT_EQ(model.streams.size(), 1u);
  const omModel2Stream& stream = model.streams[0];
  ASSERT_EQ(stream.vertexCount, 4u);
  ASSERT_EQ(stream.indexCount, 6u);
  // The texture coordinates are declared under the name a label effect's
  // input reads (its semantic and index); under any other name the input
  // layout feeds that input a constant and every pixel samples its cell's
  // corner.
  ASSERT_EQ(set.declarations.size(), 1u);
  ASSERT_EQ(set.declarations[0].size(), 1u);
  EXPECT_EQ(set.declarations[0][0].name, "TEXCOORD");
  EXPECT_EQ(set.declarations[0][0].usage, 0);
  EXPECT_EQ(set.declarations[0][0].format, o3dFormat_R32G32f_In32);
  // 24-byte vertices: position, packed normal, texture coordinates.
  const std::vector<uint8_t>& bytes = set.parts[0].vertices;
  // Checked before the copies below, which read four vertices of 24 bytes from the stream's
  // offset.
  ASSERT_GE(bytes.size(), stream.vertexOffset + 4u * 24u);
  struct Corner {
    float p[3], uv[2];
  } corners[4];
  for (uint32_t v = 0; v < 4; ++v) {
    const uint8_t* at = bytes.data() + stream.vertexOffset + v * 24u;
    // The position takes bytes 0 to 11 and the texture coordinates bytes 16 to 23; the packed
    // normal between them is not read.
    std::memcpy(corners[v].p, at, 12);
    std::memcpy(corners[v].uv, at + 16, 8);
  }
  // The offset's x is negated: 0.3 puts the centre at x = -0.3. With a width of 0.4 and a height
  // of 0.1, x runs from -0.5 to -0.1 and y from -0.1 to 0, while u grows as x falls.
  struct Expected {
    float x, y, u, v;
  } const expected[] = {{-0.1f, 0.0f, 0, 0}, {-0.5f, 0.0f, 1, 0}, {-0.5f, -0.1f, 1, 1}, {-0.1f, -0.1f, 0, 1}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(::testing::Message() << "(" << e.x << ", " << e.y << ")");
    int found = 0;
    for (const Corner& c : corners) {
      // Vertices are matched by place and not by index, so the writer may put the corners in any
      // order; each expected corner must turn up exactly once.
      if (std::fabs(c.p[0] - e.x) < 1e-6f && std::fabs(c.p[1] - e.y) < 1e-6f && c.p[2] == 0.0f) {
        ++found;
        EXPECT_EQ(c.uv[0], e.u);
        EXPECT_EQ(c.uv[1], e.v);
      }
    }
    EXPECT_EQ(found, 1);
  }
  const std::vector<uint8_t>& indexBytes = set.parts[0].indices;
  // Six 16-bit indices are 12 bytes.
  ASSERT_GE(indexBytes.size(), stream.firstIndexOffset + 12u);
  uint16_t indices[6];
  std::memcpy(indices, indexBytes.data() + stream.firstIndexOffset, 12);
  for (int t = 0; t < 2; ++t) {
    const Corner& a = corners[indices[3 * t]];
    const Corner& b = corners[indices[3 * t + 1]];
    const Corner& c = corners[indices[3 * t + 2]];
    // The z part of the cross product of two edges, which is twice the triangle's signed area. It
    // is positive when the corners run counter-clockwise as seen from +z.
    const float z = (b.p[0] - a.p[0]) * (c.p[1] - a.p[1]) - (b.p[1] - a.p[1]) * (c.p[0] - a.p[0]);
    EXPECT_GT(z, 0.0f) << "triangle " << t;
  }
  // The bounding sphere holds the quad.
  EXPECT_NEAR(model.sphere[0], -0.3f, 1e-6f);
  EXPECT_NEAR(model.sphere[1], -0.05f, 1e-6f);
  EXPECT_GE(model.sphere[3], 0.2f);

  // Attributes put into an otherwise complete label, and a piece of the message they must lead to.
  // These are refused while reading, so no pack is built.
  struct Bad {
    const char* attributes;
    const char* reason;
  } const bad[] = {
      {"width=\"1\"", "label 'Tag': no material"},
      {"material=\"M\" width=\"0\"", "the width and height must be positive"},
      {"material=\"M\" height=\"-1\"", "the width and height must be positive"},
      {"material=\"M\" offset=\"1\"", "the offset needs two numbers"},
      {"material=\"M\" offset=\"1 up\"", "the offset needs two numbers"},
      {"material=\"M\" offset=\"1 2 3\"", "the offset needs two numbers"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.attributes);
    EXPECT_FALSE(standin_models::ReadSources(
        std::string("<StandInModels><Label name=\"Tag\" ") + b.attributes + "/></StandInModels>", &sources, &error));
    EXPECT_NE(error.find(b.reason), std::string::npos) << error;
  }
}

}  // namespace standin_models_test
