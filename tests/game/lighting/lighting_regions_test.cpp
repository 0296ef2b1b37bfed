// The lighting region tree (what a node inherits from its ancestors, and
// re-parenting and destruction) and the environment map volumes below it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/renderer/lighting_record.h"
#include "engine/replication/object_log.h"
#include "galaxy/bodyrender/lighting_node.h"
#include "game/lighting/envmap_instances.h"

namespace {

// The test compares only the address of this source, as handed back by the nodes. Light() gives
// null although LightCount() says 2, so a test that walks the lights needs a fuller source.
class TwoLights final : public ILightListSource {
 public:
  uint32_t LightCount() const override { return 2; }
  LightParamObject* Light(uint32_t) const override { return nullptr; }
};

// Collects object log lines while it lives. The constructor registers this object's own address
// and the destructor clears the observer without restoring an earlier one, so keep one alive at a
// time and don't copy or move it.
class RegionLogLines {
 public:
  RegionLogLines() { SetObjectLogObserver(&RegionLogLines::Observe, this); }
  ~RegionLogLines() { SetObjectLogObserver(nullptr, nullptr); }
  std::vector<std::string> lines;

 private:
  static void Observe(uint32_t, const oStringA& line, void* user) {
    static_cast<RegionLogLines*>(user)->lines.push_back(line.Text());
  }
};

// A counted record whose count the test reads.
LightingRecord* NewRecord() {
  // A new record starts at a count of zero, so this AddRef makes the caller its first owner. Each
  // caller owes one Release, and until then can read refCount even after the nodes or the table
  // have dropped the record.
  auto* record = new LightingRecord();
  record->AddRef();
  return record;
}

// --- Lighting nodes -----------------------------------------------------------------------------

TEST(LightingNodeTest, InheritsLightsRecordAndTransformFromTheNearestAncestorThatHasThem) {
  LightingNode root;
  LightingNode region;
  LightingNode leaf;
  LightingNode::SetParent(&region, &root);
  LightingNode::SetParent(&leaf, &region);

  // No record anywhere: none, and the identity transform.
  float transform[3][4];
  EXPECT_EQ(LightingNode::AcquireLightingRecord(&leaf), nullptr);
  LightingNode::LightingTransform(&leaf, transform);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(transform[r][c], r == c ? 1.0f : 0.0f);
  }
  EXPECT_EQ(LightingNode::FindLightSource(&leaf), nullptr);

  TwoLights lights;
  root.SetLightSource(&lights);
  LightingRecord* outer = NewRecord();
  LightingRecord* inner = NewRecord();
  root.SetLightingRecord(outer);
  // The two translations differ to show which node answers: the leaf reads 7, not 12, so
  // transforms aren't added up along the chain.
  root.transform[0][3] = 5.0f;
  region.SetLightingRecord(inner);
  region.transform[0][3] = 7.0f;
  // Lights come from the root, the record and transform from the nearer
  // region.
  EXPECT_EQ(LightingNode::FindLightSource(&leaf), &lights);
  // The acquired record carries a reference of its own that the caller has to give back, which
  // takes the count from 3 to 2.
  LightingRecord* got = LightingNode::AcquireLightingRecord(&leaf);
  EXPECT_EQ(got, inner);
  EXPECT_EQ(inner->refCount, 3);  // the test's, the region's and the acquired one
  got->Release();
  LightingNode::LightingTransform(&leaf, transform);
  EXPECT_EQ(transform[0][3], 7.0f);
  // region.transform still holds 7 after this, yet the leaf reads the root's 5: the region's
  // transform is used only while the region has a record.
  region.SetLightingRecord(nullptr);
  LightingNode::LightingTransform(&leaf, transform);
  EXPECT_EQ(transform[0][3], 5.0f);
  EXPECT_EQ(inner->refCount, 1);
  inner->Release();
  root.SetLightingRecord(nullptr);
  outer->Release();
}

TEST(LightingNodeTest, ReparentingKeepsOneChildEntryAndDestructionLeavesChildrenAsRoots) {
  LightingNode a;
  LightingNode b;
  LightingNode child;
  LightingNode::SetParent(&child, &a);
  LightingNode::SetParent(&child, &a);
  EXPECT_EQ(a.Children().Count(), 1u);
  LightingNode::SetParent(&child, &b);
  EXPECT_EQ(a.Children().Count(), 0u);
  ASSERT_EQ(b.Children().Count(), 1u);
  EXPECT_EQ(child.Parent(), &b);

  // On the heap so that it can be destroyed in the middle of a tree, with two children below it
  // and a parent above. The children end up with no parent; they don't move up to a.
  auto* parent = new LightingNode();
  LightingNode first;
  LightingNode second;
  LightingNode::SetParent(&first, parent);
  LightingNode::SetParent(&second, parent);
  LightingNode::SetParent(parent, &a);
  delete parent;
  EXPECT_EQ(first.Parent(), nullptr);
  EXPECT_EQ(second.Parent(), nullptr);
  EXPECT_EQ(a.Children().Count(), 0u);
  // A detached child joins a new parent normally.
  LightingNode::SetParent(&first, &b);
  EXPECT_EQ(b.Children().Count(), 2u);
  EXPECT_EQ(first.Parent(), &b);
}

// --- Environment map volumes --------------------------------------------------------------------

struct VolumeAt {
  // Rows 0 to 2 are the axes and row 3 is the translation, unlike a node's 3x4 transform, which
  // keeps its translation in column 3.
  float transform[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  explicit VolumeAt(float x = 0.0f, float y = 0.0f, float z = 0.0f) {
    transform[3][0] = x;
    transform[3][1] = y;
    transform[3][2] = z;
  }
};

TEST(EnvmapInstanceTableTest, FindsTheHighestPriorityVolumeThatContainsThePoint) {
  LightingNode root;
  EnvmapInstanceTable table(&root);
  const float box[3] = {4.0f, 4.0f, 4.0f};
  const float none[3] = {0.0f, 0.0f, 0.0f};
  const VolumeAt origin;
  const VolumeAt shifted(1.0f, 0.0f, 0.0f);
  const uint32_t low = table.AddInstance(box, none, origin.transform, nullptr, 1, 0);
  const uint32_t high = table.AddInstance(box, none, shifted.transform, nullptr, 2, 0);
  // Same box and priority as low, so only the order of adding separates the two, and the later one
  // has to win.
  const uint32_t equalLater = table.AddInstance(box, none, origin.transform, nullptr, 1, 0);
  // An elliptic cylinder of {4, 2, 10} far away along y; and a volume whose
  // priority 0x80000000 is the highest when compared unsigned.
  const float cylinder[3] = {4.0f, 2.0f, 10.0f};
  const uint32_t elliptic = table.AddInstance(cylinder, none, VolumeAt(0.0f, 100.0f, 0.0f).transform, nullptr, 1, 1);
  const float offset[3] = {0.0f, 0.0f, 10.0f};
  const uint32_t top = table.AddInstance(box, offset, VolumeAt(0.0f, 50.0f, 0.0f).transform, nullptr, 0x80000000u, 0);
  // The node addresses are taken after the last add, so the expected values don't depend on
  // whether adding moves earlier instances.
  auto node = [&](uint32_t index) { return &table.Instance(index)->node; };
  // Sizes are full extents: low spans x from -2 to 2 and high from -1 to 3, so x = 1.5 is in both
  // and x = -1.5 misses high. The cylinder has half axes 2 and 1: (1.9, 0) gives 0.95 squared,
  // about 0.90, inside; adding 0.5 along y gives 0.90 + 0.25 = 1.15, outside.
  struct Case {
    const char* name;
    float point[3];
    const LightingNode* expected;
  } cases[] = {
      {"in both boxes: priority 2", {1.5f, 0.0f, 0.0f}, node(high)},
      {"only in the equal-priority pair: the later one", {-1.5f, 0.0f, 0.0f}, node(equalLater)},
      {"on the boundary of the shifted box only (|x| = half size): outside", {3.0f, 0.0f, 0.0f}, &root},
      {"outside every volume: the root", {0.0f, 20.0f, 0.0f}, &root},
      {"cylinder (1.9, 0, 0): inside", {1.9f, 100.0f, 0.0f}, node(elliptic)},
      {"cylinder (1.9, 0.5, 0): outside", {1.9f, 100.5f, 0.0f}, &root},
      {"cylinder beyond its half height", {0.0f, 100.0f, 5.0f}, &root},
      {"a box found through its centre offset", {0.0f, 50.0f, 11.0f}, node(top)},
      {"where the offset box would be without its offset", {0.0f, 50.0f, 0.0f}, &root},
  };
  (void)low;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(table.FindInstanceAt(c.point), c.expected);
  }
  for (uint32_t i = 0; i < table.SlotCount(); ++i) EXPECT_EQ(table.Instance(i)->node.Parent(), &root);
}

TEST(EnvmapInstanceTableTest, ReusesTheLastFreedIndexAndIgnoresASecondRemoval) {
  RegionLogLines log;
  LightingNode root;
  EnvmapInstanceTable table(&root);
  const float size[3] = {2.0f, 2.0f, 2.0f};
  const float none[3] = {};
  const VolumeAt at;
  LightingRecord* record = NewRecord();
  // The adds take indices 0, 1 and 2 with priorities 3, 1 and 2, and each instance holds a
  // reference, so the count is the test's one plus three.
  for (uint32_t priority : {3u, 1u, 2u}) table.AddInstance(size, none, at.transform, record, priority, 0);
  EXPECT_EQ(record->refCount, 4);
  EXPECT_EQ(root.Children().Count(), 3u);

  // Removed in the order 0, 2, so the free list hands out 2 first and then 0; only when it is
  // empty does the table grow to index 3.
  EXPECT_TRUE(table.RemoveInstance(0));
  EXPECT_TRUE(table.RemoveInstance(2));
  EXPECT_EQ(record->refCount, 2);
  EXPECT_EQ(root.Children().Count(), 1u);
  // The second removal of an index, and one never added, change nothing:
  // the free list keeps each index once.
  EXPECT_FALSE(table.RemoveInstance(2));
  EXPECT_FALSE(table.RemoveInstance(9));
  EXPECT_EQ(table.FreeCount(), 2u);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("m_envmapInstances"), std::string::npos) << log.lines[0];

  EXPECT_EQ(table.AddInstance(size, none, at.transform, nullptr, 5, 0), 2u);
  EXPECT_EQ(table.AddInstance(size, none, at.transform, nullptr, 6, 0), 0u);
  EXPECT_EQ(table.AddInstance(size, none, at.transform, nullptr, 7, 0), 3u);
  EXPECT_EQ(table.LiveCount(), 4u);

  // The volume list: live instances only, highest priority first, each
  // centred at translation plus rotated offset.
  ASSERT_TRUE(table.RemoveInstance(1));
  float turned[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 1}};
  table.SetInstanceTransform(3, turned);
  oArray<EnvmapVolumeDescription> volumes;
  table.BuildVolumes(&volumes);
  ASSERT_EQ(volumes.Count(), 3u);
  // After index 1 is removed, priorities 7, 6 and 5 belong to indices 3, 0 and 2, so the list
  // order follows neither the index nor the order of the slots.
  EXPECT_EQ(volumes[0].node, &table.Instance(3)->node);
  EXPECT_EQ(volumes[1].node, &table.Instance(0)->node);
  EXPECT_EQ(volumes[2].node, &table.Instance(2)->node);
  EXPECT_EQ(volumes[0].centre[0], 10.0f);
  EXPECT_EQ(table.Instance(3)->node.transform[0][1], 1.0f);
  record->Release();
}

TEST(EnvmapInstanceTableTest, AVolumeListAfterRemovalsHoldsOnlyLiveVolumesAndTheOffsetCentre) {
  LightingNode root;
  EnvmapInstanceTable table(&root);
  const float size[3] = {2.0f, 2.0f, 2.0f};
  const float offset[3] = {1.0f, 0.0f, 0.0f};
  float turned[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 1}};
  table.AddInstance(size, offset, turned, nullptr, 1, 0);
  oArray<EnvmapVolumeDescription> volumes;
  table.BuildVolumes(&volumes);
  ASSERT_EQ(volumes.Count(), 1u);
  // The offset along the instance's x axis, which points along world y.
  EXPECT_EQ(volumes[0].centre[0], 10.0f);
  // The offset (1, 0, 0) times the first row (0, 1, 0) gives (0, 1, 0); with the translation the
  // centre is (10, 1, 0).
  EXPECT_EQ(volumes[0].centre[1], 1.0f);
  // This point is 0.5 from the centre, within the half size of 1. Had the offset been ignored it
  // would be 1.5 away, and outside.
  const float inside[3] = {10.0f, 1.5f, 0.0f};
  EXPECT_EQ(table.FindInstanceAt(inside), &table.Instance(0)->node);
  ASSERT_TRUE(table.RemoveInstance(0));
  // The same array is passed again, so a count of zero also shows that the list is replaced and
  // not appended to.
  table.BuildVolumes(&volumes);
  EXPECT_EQ(volumes.Count(), 0u);
  EXPECT_EQ(table.FindInstanceAt(inside), &root);
}

}  // namespace
