// Boxes dropped onto a writer-made, fixed-up terrain block come to rest on
// it and sleep: the loaded mesh, its tree walks and the mesh contact path
// inside a stepping world.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/mass_properties.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/triangle_mesh_shape.h"
#include "engine/physics/world.h"
#include "src/core/jobs/job_system.h"
#include "tests/engine/physics/mesh_test_support.h"
#include "tests/engine/physics/physics_test_support.h"
#include "tools/physics/meshblob/mesh_blob_writer.h"

using namespace oPhysics;
using physics_test::At;

namespace {

constexpr float kMeshSceneStep = 1.0f / 60.0f;

// Adds up the bodies reported asleep. A body that woke and slept again would count twice, so the
// total alone does not prove that each one is at rest.
class Sleeps : public WorldListener {
 public:
  uint32_t slept = 0;
  void StepBegin(const StepInfo&) override {}
  void SubstepBegin(const StepInfo&) override {}
  void ContactsReady(const StepInfo&) override {}
  void Solved(const StepInfo&) override {}
  void SubstepEnd(const StepInfo&) override {}
  void StepEnd(const StepInfo&) override {}
  void BodiesAdded(Body* const*, uint32_t) override {}
  void BodiesRemoved(Body* const*, uint32_t) override {}
  void BodiesWoke(Body* const*, uint32_t) override {}
  void BodiesSlept(Body* const*, uint32_t n) override { slept += n; }
  void ConstraintsAdded(Constraint* const*, uint32_t) override {}
  void ConstraintsRemoved(Constraint* const*, uint32_t) override {}
};

// The job system and its workers are started before the world's shared state is initialised, and
// teardown goes in the reverse order. This happens once for the whole suite.
class MeshSceneTest : public mesh_test::MeshTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JobSystem::Acquire(4));
    ASSERT_NE(JobSystem::Instance()->StartWorkers(nullptr, 0, 3, nullptr), 0u);
    ASSERT_TRUE(World::Initialise());
  }
  static void TearDownTestSuite() {
    World::Shutdown();
    JobSystem::Release();
  }
};

TEST_F(MeshSceneTest, BoxesDroppedOnALoadedTerrainComeToRest) {
  // A flat 100 x 50 terrain of 10,000 triangles at y = 0, welded, with its
  // open edges marked; written as a block and fixed up in the arena.
  std::vector<float> xyz;
  std::vector<uint16_t> idx;
  Grid(100, 50, 1.0f, &xyz, &idx);
  TriangleMesh* built = Build(xyz, idx, WeldVertices | MarkOpenEdges, {},
                              std::vector<uint32_t>(idx.size() / 3, kDefaultTriangleMaterial));
  ASSERT_EQ(built->triangleCount, 10000u);
  std::vector<uint8_t> blob;
  ASSERT_TRUE(meshblob::WriteMeshBlob(built, &blob));
  auto* block = static_cast<uint8_t*>(arena->Allocate(blob.size(), 16));
  std::memcpy(block, blob.data(), blob.size());
  auto* loaded = reinterpret_cast<TriangleMesh*>(block);
  uint8_t* cursor = block + sizeof(TriangleMesh);
  oStringA error;
  ASSERT_TRUE(loaded->FixUp(&cursor, block + blob.size(), &error)) << error.Text();

  // Declared outside the block below so that it outlives the world that holds a pointer to it.
  Sleeps listener;
  {
    World::Params params;
    params.serial = false;
    World world(params);
    world.SetListener(&listener);
    auto* terrainShape = new TriangleMeshShape(loaded);
    // Centres the terrain on the origin, covering x in [-50, 50] and z in [-25, 25], so all the
    // drop spots lie well inside its edges.
    BodyKind1 terrain(At(-50, 0, -25));
    terrain.SetShape(terrainShape, oMatrix44::Identity());
    // Gives up the creator's reference once the body has the shape; the body's hold lasts until
    // RemoveShape.
    terrainShape->Release();
    auto* box = new BoxShape(oVector4(1, 1, 1));
    std::vector<std::unique_ptr<RigidBody>> boxes;
    // Over cell corners, edges and faces.
    const float spots[][2] = {{0, 0}, {3.5f, 1.5f}, {-7.3f, 4.2f}, {10.5f, -6}, {-20.25f, -10.75f}, {30, 15.5f}};
    for (const auto& s : spots) {
      MassProperties mass;
      MassProperties::FromBox(&mass, 1.0f, oMatrix44::Identity(), oVector4(1, 1, 1));
      // The unit box starts with its centre at 1.5, leaving a gap of 1 below it. Each body has its
      // own allocation, so its address stays fixed while the vector grows.
      boxes.push_back(std::make_unique<RigidBody>(At(s[0], 1.5f, s[1]), mass));
      boxes.back()->SetShape(box, oMatrix44::Identity());
    }
    box->Release();
    std::vector<Body*> all{&terrain};
    for (auto& b : boxes) all.push_back(b.get());
    world.AddBodies(all.data(), static_cast<uint32_t>(all.size()));
    int frames = 0;
    // The frame limit, 20 seconds of simulated time, ends the loop if a box never settles; the
    // check after it then fails with the frame count.
    while (listener.slept < boxes.size() && frames < 1200) {
      world.Advance(kMeshSceneStep, kMeshSceneStep, 4);
      ++frames;
    }
    EXPECT_EQ(listener.slept, boxes.size()) << "frames " << frames;
    for (size_t i = 0; i < boxes.size(); ++i) {
      SCOPED_TRACE(i);
      const RigidBody& b = *boxes[i];
      EXPECT_FALSE(b.IsAwake());
      // A unit box rests with its centre at 0.5. It may sink by up to 0.03 but stand at most 0.01
      // too high.
      EXPECT_GT(b.transform.translation.y(), 0.5f - 0.03f);
      EXPECT_LT(b.transform.translation.y(), 0.5f + 0.01f);
      EXPECT_NEAR(b.transform.translation.x(), spots[i][0], 0.05f);
      EXPECT_NEAR(b.transform.translation.z(), spots[i][1], 0.05f);
      // The y part of the box's own up axis is 1 when upright and 0 on its side; the tolerance
      // allows a tilt of about 2.5 degrees.
      EXPECT_NEAR(b.transform.rows[1].y(), 1.0f, 1e-3f);
    }
    // The bodies were declared after the world and are destroyed before it, so they must leave it
    // first. Dropping their shapes then releases the last holds on the terrain shape, which the
    // reference count below relies on.
    world.RemoveBodies(all.data(), static_cast<uint32_t>(all.size()));
    terrain.RemoveShape();
    for (auto& b : boxes) b->RemoveShape();
  }
  // The shapes have gone; the block's own reference remains.
  EXPECT_EQ(loaded->referenceCount, 1);
}

}  // namespace
