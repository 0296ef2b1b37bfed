// Walks over a generated octree around Sol: order, skipped subtrees and
// culling against the plain walk.
#include "game/galaxymap/octree_iterators.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_access.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

const SystemAddress kSolAddress(10477373803ull);
constexpr float kRadii[8] = {20.0f, 40.0f, 80.0f, 160.0f, 320.0f, 640.0f, 1280.0f, 1280.0f};

class OctreeIteratorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(ResourceArena::Start(256), ResourceArena::StartResult::kStarted);
    world_ = new standin::StandInWorld;
    std::string error;
    ASSERT_TRUE(world_->Build(STANDIN_GALAXY_SOURCE, {}, &error)) << error;
    GalaxyCellSources sources;
    sources.density = world_->density;
    sources.stars = world_->stars;
    cells_ = new SectorCellCache(64);
    cells_->Bind(sources);
    requests_ = new SystemRequestCache(*cells_, nullptr, nullptr);
    access_ = new SystemAccess(*requests_, world_->stars, nullptr, {}, {});
    sol_ = requests_->GetSystem(kSolAddress).GetPosition();
    octree_ = new GalaxyOctree({cells_, access_, nullptr});
    octree_->Rebuild(OctreeFocusRegion::FromFocus(sol_, kRadii));
    for (GalaxyOctreeNode* node : octree_->Nodes()) GalaxyOctree::GenerateNode(node, cells_, access_);
  }
  static void TearDownTestSuite() {
    octree_->Reset();
    delete octree_;
    delete access_;
    delete requests_;
    delete cells_;
    delete world_;
    ResourceArena::Stop();
  }

  // The entries in pre-order by recursion, children 0 to 7, roots x fastest.
  template <class Kind>
  static void Collect(GalaxyOctreeNode* node, std::vector<const typename Kind::Entry*>* out) {
    if (!octree_walk::Ready(node)) return;
    for (const auto& entry : Kind::Of(node)) out->push_back(&entry);
    for (GalaxyOctreeNode* child : node->children) Collect<Kind>(child, out);
  }
  template <class Kind>
  static std::vector<const typename Kind::Entry*> Expected(const GalaxyOctree& octree) {
    std::vector<const typename Kind::Entry*> out;
    for (uint32_t z = 0; z < octree.ExtentZ(); ++z) {
      for (uint32_t y = 0; y < octree.ExtentY(); ++y) {
        for (uint32_t x = 0; x < octree.ExtentX(); ++x) Collect<Kind>(octree.Root(x, y, z), &out);
      }
    }
    return out;
  }
  template <class Kind>
  static std::vector<const typename Kind::Entry*> Walk(const GalaxyOctree& octree,
                                                       const FrustumPlanes* planes = nullptr) {
    std::vector<const typename Kind::Entry*> out;
    for (OctreeEntryIterator<Kind> it(octree, planes); !it.Done(); it.Advance()) out.push_back(&it.Current());
    return out;
  }
  // One plane: x <= limit inside.
  static FrustumPlanes HalfSpace(float limit) {
    FrustumPlanes planes;
    planes.SetCounts(1, 0);
    planes.planes[0] = oVector4(1.0f, 0.0f, 0.0f, limit);
    return planes;
  }

  static inline standin::StandInWorld* world_ = nullptr;
  static inline SectorCellCache* cells_ = nullptr;
  static inline SystemRequestCache* requests_ = nullptr;
  static inline SystemAccess* access_ = nullptr;
  static inline GalaxyOctree* octree_ = nullptr;
  static inline oVector4 sol_;
};

TEST_F(OctreeIteratorTest, PlainWalksProduceEveryEntryInPreOrder) {
  const auto points = Walk<octree_walk::Points>(*octree_);
  const auto bodies = Walk<octree_walk::Bodies>(*octree_);
  EXPECT_GT(points.size(), 100u);
  EXPECT_GT(bodies.size(), 0u);
  EXPECT_EQ(points, Expected<octree_walk::Points>(*octree_));
  EXPECT_EQ(bodies, Expected<octree_walk::Bodies>(*octree_));
  // Every level's entries are produced (none of a level left out).
  size_t held[8] = {}, walked[8] = {};
  for (const GalaxyOctreeNode* node : octree_->Nodes()) held[node->address.CellLevel()] += node->points.size();
  for (OctreePointIterator it(*octree_); !it.Done(); it.Advance()) ++walked[it.CurrentNode()->address.CellLevel()];
  for (int level = 0; level < 8; ++level) EXPECT_EQ(walked[level], held[level]) << level;
}

// Stepping a node at a time lands on the first entry of every node the
// plain walk yields from, once each, in the walk's order.
template <class Kind>
void ExpectNodeStepsFollowTheWalk(const GalaxyOctree& octree) {
  std::vector<const GalaxyOctreeNode*> expected, stepped;
  for (OctreeEntryIterator<Kind> it(octree); !it.Done(); it.Advance()) {
    if (expected.empty() || expected.back() != it.CurrentNode()) expected.push_back(it.CurrentNode());
  }
  for (OctreeEntryIterator<Kind> it(octree); !it.Done(); it.AdvanceNode()) {
    stepped.push_back(it.CurrentNode());
    EXPECT_EQ(&it.Current(), Kind::Of(it.CurrentNode()).data());
  }
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(stepped, expected);
}

TEST_F(OctreeIteratorTest, NodeStepsReachEveryNodeWithEntriesOnceInWalkOrder) {
  ASSERT_GT(octree_->Nodes().size(), 1u);
  ExpectNodeStepsFollowTheWalk<octree_walk::Points>(*octree_);
  ExpectNodeStepsFollowTheWalk<octree_walk::Bodies>(*octree_);
}

TEST_F(OctreeIteratorTest, CullingWithAllInsidePlanesEqualsThePlainWalk) {
  const FrustumPlanes everything = HalfSpace(1e9f);
  EXPECT_EQ(Walk<octree_walk::Points>(*octree_, &everything), Walk<octree_walk::Points>(*octree_));
  EXPECT_EQ(Walk<octree_walk::Bodies>(*octree_, &everything), Walk<octree_walk::Bodies>(*octree_));
  const FrustumPlanes nothing = HalfSpace(-1e9f);
  EXPECT_TRUE(Walk<octree_walk::Points>(*octree_, &nothing).empty());
  EXPECT_TRUE(Walk<octree_walk::Bodies>(*octree_, &nothing).empty());
}

TEST_F(OctreeIteratorTest, CullingKeepsExactlyThePointsInsideInWalkOrder) {
  const FrustumPlanes half = HalfSpace(sol_.x());
  std::vector<const OctreePointEntry*> expected;
  for (const OctreePointEntry* entry : Walk<octree_walk::Points>(*octree_)) {
    if (entry->x <= sol_.x()) expected.push_back(entry);
  }
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Walk<octree_walk::Points>(*octree_, &half), expected);
  // Bodies: every one produced has a box reaching x <= limit.
  for (const OctreeBodyEntry* entry : Walk<octree_walk::Bodies>(*octree_, &half)) {
    const float r = static_cast<float>(static_cast<uint32_t>(entry->request->Star()->radius)) / 32768.0f;
    EXPECT_LE(entry->request.GetPosition().x() - r, sol_.x());
  }
}

TEST_F(OctreeIteratorTest, NodesNotGeneratedAreSkippedWithTheirSubtrees) {
  // A level-6 node with entries below it is put back to "being generated".
  GalaxyOctreeNode* skipped = nullptr;
  for (GalaxyOctreeNode* node : octree_->Nodes()) {
    if (node->address.CellLevel() == 5 && !node->points.empty()) {
      skipped = node;
      break;
    }
  }
  ASSERT_NE(skipped, nullptr);
  skipped->state.store(GalaxyOctreeNode::kGenerating);
  auto inSubtree = [skipped](const GalaxyOctreeNode* node) {
    for (; node != nullptr; node = node->parent) {
      if (node == skipped) return true;
    }
    return false;
  };
  size_t produced = 0;
  for (OctreePointIterator it(*octree_); !it.Done(); it.Advance()) {
    EXPECT_FALSE(inSubtree(it.CurrentNode()));
    ++produced;
  }
  EXPECT_EQ(produced, Expected<octree_walk::Points>(*octree_).size());
  skipped->state.store(GalaxyOctreeNode::kGenerated);

  // A root's own entries may be empty while its children have some: the
  // walk still reaches them (checked by the pre-order match above); an empty
  // grid finishes at once.
  GalaxyOctree empty({cells_, access_, nullptr});
  EXPECT_TRUE(OctreePointIterator(empty).Done());
  const float zero[8] = {};
  empty.Rebuild(OctreeFocusRegion::FromFocus(sol_, zero));
  EXPECT_TRUE(OctreeBodyIterator(empty).Done());
  empty.Reset();
}

TEST(OctreeBodyBox, ANullRequestIsTestedAsAZeroBoxAtTheOrigin) {
  OctreeBodyEntry entry;
  FrustumPlanes planes;
  planes.SetCounts(1, 0);
  planes.planes[0] = oVector4(1.0f, 0.0f, 0.0f, 0.5f);  // x <= 0.5
  EXPECT_EQ(octree_walk::Bodies::Test(planes, entry), 1);
  planes.planes[0] = oVector4(1.0f, 0.0f, 0.0f, -0.5f);  // x <= -0.5
  EXPECT_EQ(octree_walk::Bodies::Test(planes, entry), -1);
}

}  // namespace
