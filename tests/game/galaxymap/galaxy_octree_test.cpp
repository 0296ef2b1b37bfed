// The galaxy octree around the focus: weights, tree shape, rebuilds and
// sector generation over the stand-in galaxy.
#include "game/galaxymap/galaxy_octree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_access.h"
#include "one_queue_provider.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/jobs/job_queue_provider.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

const SystemAddress kSolSystem(10477373803ull);

using test_support::OneQueueProvider;

struct Radii {
  float r[8];
};

class GalaxyOctreeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(ResourceArena::Start(256), ResourceArena::StartResult::kStarted);
    world_ = new standin::StandInWorld;
    std::string error;
    ASSERT_TRUE(world_->Build(STANDIN_GALAXY_SOURCE, {}, &error)) << error;
  }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
    ResourceArena::Stop();
  }
  void SetUp() override {
    GalaxyCellSources sources;
    sources.density = world_->density;
    sources.stars = world_->stars;
    cells_ = std::make_unique<SectorCellCache>(64);
    cells_->Bind(sources);
    requests_ = std::make_unique<SystemRequestCache>(*cells_, nullptr, nullptr);
    access_ = std::make_unique<SystemAccess>(*requests_, world_->stars, nullptr, std::vector<int32_t>{},
                                             std::vector<int32_t>{});
    sol_ = requests_->GetSystem(kSolSystem).GetPosition();
    baseNodes_ = GalaxyOctree::LiveNodes();
  }
  void TearDown() override {
    EXPECT_EQ(GalaxyOctree::LiveNodes(), baseNodes_) << "nodes left after Reset";
    access_.reset();
    requests_.reset();
    cells_.reset();
  }
  GalaxyOctreeServices Services(IJobQueueProvider* queues = nullptr) { return {cells_.get(), access_.get(), queues}; }
  OctreeFocusRegion Region(const Radii& radii) const { return OctreeFocusRegion::FromFocus(sol_, radii.r); }

  // Runs the queued work of the octree in place, record by record, as the
  // job threads would (for tests without workers).
  static void GenerateInPlace(GalaxyOctree& octree) {
    for (GalaxyOctreeNode* node : octree.Nodes()) {
      GalaxyOctree::GenerateNode(node, octree.Services().cells, octree.Services().access);
    }
  }

  static inline standin::StandInWorld* world_ = nullptr;
  std::unique_ptr<SectorCellCache> cells_;
  std::unique_ptr<SystemRequestCache> requests_;
  std::unique_ptr<SystemAccess> access_;
  oVector4 sol_;
  int32_t baseNodes_ = 0;
};

constexpr Radii kSmall = {{20.0f, 40.0f, 80.0f, 160.0f, 320.0f, 640.0f, 1280.0f, 1280.0f}};
// The route search's form: every level the same radius, so many level-0
// cells whose generation reads all their ancestors' stars.
constexpr Radii kEven40 = {{40.0f, 40.0f, 40.0f, 40.0f, 40.0f, 40.0f, 40.0f, 40.0f}};

// FNV-1a over what a filled octree holds, in the node array's order: each
// node's cell and weight, its cell's stars (every field generation sets,
// not the caches filled on demand) and its entries in order, without the
// entries' random phases.
class Digest {
 public:
  template <class T>
  void Add(const T& value) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    for (size_t i = 0; i < sizeof(T); ++i) hash_ = (hash_ ^ bytes[i]) * 1099511628211ull;
  }
  void Add(const SectorStar& star) {
    Add(star.address);
    Add(star.hipparcos);
    Add(star.ownId);
    Add(star.primaryId);
    Add(star.mass);
    Add(star.temperature);
    Add(star.radius);
    Add(star.setupValue);
    Add(star.age);
    Add(star.composition);
    Add(star.classFlags);
    Add(star.offsets);
    Add(star.word64);
    Add(star.extentA);
    Add(star.extentB);
    Add(star.permitId);
    Add(star.source);
  }
  uint64_t Value() const { return hash_; }

 private:
  uint64_t hash_ = 14695981039346656037ull;
};

uint64_t DigestOf(const GalaxyOctree& octree) {
  Digest digest;
  for (const GalaxyOctreeNode* node : octree.Nodes()) {
    digest.Add(node->address.Value());
    digest.Add(node->weight);
    digest.Add(node->state.load());
    const uint32_t stars = node->cell ? node->cell->StarCount() : 0;
    digest.Add(stars);
    for (uint32_t i = 0; i < stars; ++i) digest.Add(*node->cell->GetStar(i));
    for (const OctreePointEntry& entry : node->points) {
      digest.Add(entry.request.GetAddress().Value());
      digest.Add(entry.request->Star()->address);
      digest.Add(entry.weight);
      digest.Add(entry.x);
      digest.Add(entry.y);
      digest.Add(entry.z);
    }
    digest.Add(uint32_t{0xB0D1E5});
    for (const OctreeBodyEntry& entry : node->bodies) {
      digest.Add(entry.request.GetAddress().Value());
      digest.Add(entry.request->Star()->address);
      digest.Add(entry.positionRadius.x());
      digest.Add(entry.positionRadius.y());
      digest.Add(entry.positionRadius.z());
      digest.Add(entry.positionRadius.w());
      digest.Add(entry.flag);
    }
  }
  return digest.Value();
}

TEST(OctreeFocusRegion, WeightsRankCoarseBeforeFineAndNearBeforeFar) {
  // Focus in the middle of the level-0 cell at (6000, 4000, 6000).
  const oVector4 focus(60005.0f, 40005.0f, 60005.0f, 0.0f);
  const float radii[8] = {100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f};
  const OctreeFocusRegion region = OctreeFocusRegion::FromFocus(focus, radii);
  struct Case {
    SystemAddress cell;
    float weight;
  } cases[] = {
      {SystemAddress::Pack(6000, 4000, 6000, 0), 1.0f},   // holds the focus: 0 + 1
      {SystemAddress::Pack(6005, 4000, 6000, 0), 0.55f},  // 45 LY away
      {SystemAddress::Pack(6011, 4000, 6000, 0), 0.0f},   // 100 LY away: rejected
      {SystemAddress::Pack(6000, 4000, 6000, 3), 4.0f},   // level 3 holding the focus
      {SystemAddress::Pack(5992, 4000, 6000, 3), 3.95f},  // its neighbour below x, 5 LY away
      {SystemAddress::Pack(6016, 4000, 6000, 3), 0.0f},   // two cells up x, 155 LY away
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(region.Weight(c.cell), c.weight, 1e-4f) << std::hex << c.cell.Value();
  }
  // The box covers focus +- 100 LY in level-0 cells, maximum exclusive.
  EXPECT_EQ(region.minX, 5990u);
  EXPECT_EQ(region.maxX, 6011u);
  EXPECT_EQ(region.minY, 3990u);
  EXPECT_EQ(region.maxY, 4011u);
  EXPECT_FLOAT_EQ(region.LargestRadius(), 100.0f);

  // Radii of 0 reject even the cell holding the focus (0 / 0 is no weight).
  const float zero[8] = {};
  const OctreeFocusRegion none = OctreeFocusRegion::FromFocus(focus, zero);
  EXPECT_EQ(none.Weight(SystemAddress::Pack(6000, 4000, 6000, 0)), 0.0f);
  EXPECT_EQ(none.Weight(SystemAddress::Pack(6005, 4000, 6000, 0)), 0.0f);
}

TEST(GalaxyOctreeCells, ChildrenFollowTheCellHierarchy) {
  const SystemAddress parent = SystemAddress::Pack(6016, 4096, 6032, 4);
  const uint32_t d = 8;
  const uint32_t steps[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
  std::set<uint64_t> distinct;
  for (uint32_t i = 0; i < 8; ++i) {
    const SystemAddress child = GalaxyOctree::ChildCell(parent, i);
    EXPECT_EQ(child.CellLevel(), 3u);
    EXPECT_EQ(child.FullX(), 6016 + d * steps[i][0]) << i;
    EXPECT_EQ(child.FullY(), 4096 + d * steps[i][1]) << i;
    EXPECT_EQ(child.FullZ(), 6032 + d * steps[i][2]) << i;
    EXPECT_EQ(child.ParentCell(), parent) << i;
    distinct.insert(child.Value());
  }
  EXPECT_EQ(distinct.size(), 8u);
  // A root at level-7 grid coordinates: z at bit 3, y at bit 10, x at bit 16.
  const SystemAddress root = GalaxyOctree::RootCell(47, 32, 48);
  EXPECT_EQ(root, SystemAddress::Pack(47 * 128, 32 * 128, 48 * 128, 7));
}

TEST_F(GalaxyOctreeTest, ZeroRadiiGiveAGridWithoutRootsThatNeedsNoWork) {
  SubscriberHub hub;
  GalaxyOctreeServices services = Services();
  services.updateHub = &hub;
  {
    // Reset of an octree never rebuilt: empty and in no list.
    GalaxyOctree fresh(services);
    fresh.Reset();
    EXPECT_FALSE(fresh.WantsUpdate());
    EXPECT_EQ(fresh.slot.GetState(), SubscriberSlot::kNone);
    EXPECT_TRUE(fresh.Nodes().empty());
    // Rebuilt with radii of 0 it joins the list and leaves it in the first
    // pass, with nothing queued.
    const float zero[8] = {};
    fresh.Rebuild(OctreeFocusRegion::FromFocus(sol_, zero));
    EXPECT_TRUE(fresh.WantsUpdate());
    const float frameTime = 0.016f;
    hub.Run(&frameTime);
    EXPECT_FALSE(fresh.WantsUpdate());
    fresh.Reset();
  }
  GalaxyOctree octree(Services());
  const float zero[8] = {};
  OctreeFocusRegion region = OctreeFocusRegion::FromFocus(sol_, zero);
  octree.Rebuild(region);
  EXPECT_EQ(octree.ExtentX() * octree.ExtentY() * octree.ExtentZ(), 1u);
  EXPECT_EQ(octree.Root(0, 0, 0), nullptr);
  EXPECT_TRUE(octree.Nodes().empty());
  EXPECT_TRUE(octree.AllNodesGenerated());
  EXPECT_TRUE(octree.WantsUpdate());
  octree.UpdatePass(0.016f);  // no queue needed: nothing to queue
  EXPECT_FALSE(octree.WantsUpdate());
  octree.Reset();
}

TEST_F(GalaxyOctreeTest, TreesAreSortedHeaviestFirstAndEveryNodeWeighsWithinItsLevel) {
  GalaxyOctree octree(Services());
  const OctreeFocusRegion region = Region(kSmall);
  octree.Rebuild(region);
  const auto& nodes = octree.Nodes();
  ASSERT_GT(nodes.size(), 100u);
  EXPECT_EQ(static_cast<int32_t>(nodes.size()), GalaxyOctree::LiveNodes() - baseNodes_);
  const GalaxyOctreeNode* previous = nullptr;
  for (const GalaxyOctreeNode* node : nodes) {
    const float level = static_cast<float>(node->address.CellLevel());
    EXPECT_GT(node->weight, level);
    EXPECT_LE(node->weight, level + 1.0f);
    EXPECT_FLOAT_EQ(node->weight, region.Weight(node->address));
    if (previous != nullptr) {
      EXPECT_GE(previous->weight, node->weight);
    }
    if (node->parent != nullptr) {
      EXPECT_EQ(node->address.ParentCell(), node->parent->address);
      EXPECT_GT(node->parent->weight, node->weight);
    } else {
      EXPECT_EQ(node->address.CellLevel(), 7u);
    }
    EXPECT_EQ(node->state.load(), GalaxyOctreeNode::kNew);
    previous = node;
  }
  // The level-0 cell holding the focus is in.
  const SystemAddress home = SystemAddress::CellFromPosition(sol_, 0);
  bool found = false;
  for (const GalaxyOctreeNode* node : nodes) found = found || node->address == home;
  EXPECT_TRUE(found);
  octree.Reset();
  EXPECT_TRUE(octree.Nodes().empty());
  EXPECT_EQ(octree.ExtentX(), 0u);
  EXPECT_FALSE(octree.WantsUpdate());
}

TEST_F(GalaxyOctreeTest, RebuildKeepsGeneratedNodesAndReleasesRejectedOnes) {
  GalaxyOctree octree(Services());
  octree.Rebuild(Region(kSmall));
  GenerateInPlace(octree);
  ASSERT_TRUE(octree.AllNodesGenerated());
  const size_t before = octree.Nodes().size();
  const uint32_t stars = octree.CountGeneratedStars();
  EXPECT_GT(stars, 0u);

  // The same region: every node is kept, generated, with its entries.
  octree.Rebuild(Region(kSmall));
  EXPECT_EQ(octree.Nodes().size(), before);
  EXPECT_TRUE(octree.AllNodesGenerated());
  EXPECT_EQ(octree.CountGeneratedStars(), stars);

  // A smaller level-0 radius rejects fine cells (their nodes go back to the
  // allocator); a larger level-1 radius accepts new cells in state 0.
  Radii other = kSmall;
  other.r[0] = 10.0f;
  other.r[1] = 60.0f;
  octree.Rebuild(Region(other));
  EXPECT_EQ(static_cast<int32_t>(octree.Nodes().size()), GalaxyOctree::LiveNodes() - baseNodes_);
  const OctreeFocusRegion region = Region(other);
  uint32_t fresh = 0, kept = 0;
  for (const GalaxyOctreeNode* node : octree.Nodes()) {
    (node->state.load() == GalaxyOctreeNode::kNew ? fresh : kept) += 1;
    // Kept nodes carry the new region's weights, and the order follows them.
    EXPECT_FLOAT_EQ(node->weight, region.Weight(node->address));
  }
  for (size_t i = 1; i < octree.Nodes().size(); ++i) {
    ASSERT_GE(octree.Nodes()[i - 1]->weight, octree.Nodes()[i]->weight) << i;
  }
  EXPECT_GT(fresh, 0u);
  EXPECT_GT(kept, 0u);
  EXPECT_FALSE(octree.AllNodesGenerated());
  octree.Reset();
}

TEST_F(GalaxyOctreeTest, AChildWaitsForItsParentAndEntriesFollowTheStarKinds) {
  GalaxyOctree octree(Services());
  octree.Rebuild(Region(kSmall));
  // Generate the ancestors above Sol's level-4 cell, then run a job holding
  // Sol's level-3 cell before its level-4 parent.
  const SystemAddress home = kSolSystem.CellPart();
  ASSERT_EQ(home.CellLevel(), 3u);
  GalaxyOctreeNode* child = nullptr;
  for (GalaxyOctreeNode* node : octree.Nodes()) {
    if (node->address == home) child = node;
  }
  ASSERT_NE(child, nullptr);
  GalaxyOctreeNode* parent = child->parent;
  std::vector<GalaxyOctreeNode*> ancestors;
  for (GalaxyOctreeNode* a = parent->parent; a != nullptr; a = a->parent) ancestors.insert(ancestors.begin(), a);
  for (GalaxyOctreeNode* a : ancestors) GalaxyOctree::GenerateNode(a, cells_.get(), access_.get());

  GalaxyOctree::SectorJobPayload payload{cells_.get(), access_.get(), 2, {child, parent}};
  GalaxyOctree::RunSectorJob(payload);
  EXPECT_EQ(parent->state.load(), GalaxyOctreeNode::kGenerated);
  EXPECT_EQ(child->state.load(), GalaxyOctreeNode::kNew);
  EXPECT_TRUE(child->points.empty());
  GalaxyOctree::RunSectorJob(payload);  // queued again: now it runs; the parent is left alone
  ASSERT_EQ(child->state.load(), GalaxyOctreeNode::kGenerated);
  ASSERT_TRUE(child->cell);
  EXPECT_EQ(child->cell->Address(), home);

  // Sol's cell: catalogue stars (Sol among them) are never entered; the
  // ordinary stars are points, every other kind a body.
  uint32_t catalogue = 0, points = 0, bodies = 0;
  for (uint32_t i = 0; i < child->cell->StarCount(); ++i) {
    const SectorStar* star = child->cell->GetStar(i);
    if (star->ownId != -1) {
      ++catalogue;
    } else {
      ++(star->source == 5 ? points : bodies);
    }
  }
  EXPECT_GE(catalogue, 1u);
  EXPECT_EQ(child->points.size(), points);
  EXPECT_EQ(child->bodies.size(), bodies);
  for (const OctreePointEntry& entry : child->points) {
    ASSERT_TRUE(entry.request);
    EXPECT_NE(entry.request.GetAddress(), kSolSystem);
    EXPECT_EQ(entry.request->Star()->source, 5);
    EXPECT_EQ(entry.weight, 0.0f);
    EXPECT_LE(entry.phase, 0.0f);
    EXPECT_GT(entry.phase, -0.5f);
    const oVector4 p = entry.request.GetPosition();
    EXPECT_EQ(entry.x, p.x());
    EXPECT_EQ(entry.z, p.z());
    EXPECT_EQ(entry.request->References(), 1) << "the entry's own count; the job's list gave its counts back";
  }
  for (const OctreeBodyEntry& entry : child->bodies) {
    ASSERT_TRUE(entry.request);
    EXPECT_EQ(entry.request->References(), 1);
    EXPECT_NE(entry.request->Star()->source, 5);
    EXPECT_FLOAT_EQ(entry.positionRadius.w(),
                    static_cast<float>(static_cast<uint32_t>(entry.request->Star()->radius)) / 32768.0f);
    EXPECT_EQ(entry.flag, 0);
  }
  octree.Reset();
}

// The fill around Sol as it came out before the generation path was made
// cheaper: the same nodes in the same order, the same stars in every cell
// and the same entries in the same order. Any change to what a cell
// generates, or to which stars become which entries, shows here.
TEST_F(GalaxyOctreeTest, TheFillAroundSolKeepsItsNodesStarsAndEntries) {
  struct Case {
    const char* name;
    Radii radii;
    size_t nodes;
    uint64_t digest;
  } cases[] = {
      {"map radii", kSmall, 618, 0x97d18e34263ccb59ull},
      {"40 LY on every level", kEven40, 590, 0x2e344b6b17b4e7ceull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GalaxyOctree octree(Services());
    octree.Rebuild(Region(c.radii));
    for (int pass = 0; pass < 16 && !octree.AllNodesGenerated(); ++pass) GenerateInPlace(octree);
    ASSERT_TRUE(octree.AllNodesGenerated());
    EXPECT_EQ(octree.Nodes().size(), c.nodes);
    EXPECT_EQ(DigestOf(octree), c.digest) << std::hex << "0x" << DigestOf(octree);
    octree.Reset();
  }
}

TEST_F(GalaxyOctreeTest, WithoutAQueueBindFailsAndNothingIsQueued) {
  GalaxyOctree octree(Services());
  EXPECT_FALSE(octree.Bind());
  OneQueueProvider none(nullptr);
  GalaxyOctree octree2(Services(&none));
  EXPECT_FALSE(octree2.Bind());
  octree2.Rebuild(Region(kSmall));
  EXPECT_FALSE(octree2.QueueSectorGenerators(0.016f));
  for (const GalaxyOctreeNode* node : octree2.Nodes()) ASSERT_EQ(node->state.load(), GalaxyOctreeNode::kNew);
  octree2.Reset();
}

TEST_F(GalaxyOctreeTest, SectorJobsOnWorkersFillTheOctreeAtMost256NodesAFrame) {
  ASSERT_TRUE(JobSystem::Init(4));
  uint32_t workers = 0;
  JobSystem::Instance()->StartWorkers(&workers, 0, 3, nullptr);
  ASSERT_NE(workers, 0u);
  JobQueue* queue = JobSystem::Instance()->CreateQueueNamed("GalaxyOctree test queue", 8192, workers, 0);
  ASSERT_NE(queue, nullptr);
  {
    OneQueueProvider provider(queue);
    SubscriberHub hub;
    GalaxyOctreeServices services = Services(&provider);
    services.updateHub = &hub;
    GalaxyOctree octree(services);
    EXPECT_EQ(octree.slot.GetListId(), GalaxyOctree::kUpdateListId);
    EXPECT_FALSE(octree.WantsUpdate());
    ASSERT_TRUE(octree.Bind());
    octree.Rebuild(Region(kSmall));
    ASSERT_GT(octree.Nodes().size(), 256u);
    EXPECT_FALSE(octree.QueueSectorGenerators(0.016f));
    octree.WaitPending();
    size_t touched = 0;
    for (const GalaxyOctreeNode* node : octree.Nodes()) touched += node->state.load() != GalaxyOctreeNode::kNew;
    EXPECT_GT(touched, 0u);
    EXPECT_LE(touched, 256u);
    // The heaviest nodes went first: the roots are generated.
    EXPECT_EQ(octree.Nodes().front()->state.load(), GalaxyOctreeNode::kGenerated);

    // The hub's octree update list runs the octree until it has queued
    // every node, then lets it go.
    EXPECT_TRUE(octree.WantsUpdate());
    const float frameTime = 0.016f;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);  // hang guard
    while (octree.WantsUpdate() && std::chrono::steady_clock::now() < deadline) hub.Run(&frameTime);
    EXPECT_FALSE(octree.WantsUpdate());
    octree.WaitPending();
    EXPECT_TRUE(octree.AllNodesGenerated());

    // The same stars as generating the cells in place.
    GalaxyOctree inPlace(Services());
    inPlace.Rebuild(Region(kSmall));
    GenerateInPlace(inPlace);
    EXPECT_EQ(octree.CountGeneratedStars(), inPlace.CountGeneratedStars());
    // And the same nodes, stars and entries in the same order, whichever
    // worker took which job.
    EXPECT_EQ(DigestOf(octree), DigestOf(inPlace));
    inPlace.Reset();
    octree.Reset();
  }
  JobSystem::Shutdown();
}

}  // namespace
