// Hierarchy mappings between two skeletons: when a record is made, which
// tables it keeps, its flags, caching, release with either skeleton, and
// level tables rewritten for the target's node order.
#include <gtest/gtest.h>

#include <vector>

#include "engine/model/hierarchy_mapping.h"
#include "engine/model/model_skeleton.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tools/modelblocks/model_blocks.h"

namespace {

// Interns the name in the global symbol table, so that one name used in two skeletons gives the
// same 16-bit symbol. Mappings pair parts by these symbols, so the fixture must have acquired the
// table before a test calls this.
uint16_t MapSym(const char* name) {
  oSymbolTable* table = oSymbolTable::Global();
  return table->Intern(name, table->Hash(name), true);
}

// Holds each skeleton made by Make, since the tests never free one themselves. A mapping refers to
// two skeletons, so both stay allocated until the test body is over.
class Mapping : public ::testing::Test {
 protected:
  void SetUp() override {
    // The arena starts first because skeleton blocks are copied into it. TearDown goes the other
    // way: skeletons, then symbols, then the arena.
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  }
  void TearDown() override {
    for (omModelSkeleton* skeleton : skeletons_) {
      // OnDestroy runs while the block is still allocated, because those it notifies are handed
      // the skeleton's pointer. Freeing first would leave them a dead one.
      skeleton->OnDestroy();
      ResourceArena::Get()->Free(skeleton);
    }
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
  // A skeleton of the named nodes, extras and members (one group "arm" or
  // the given groups).
  omModelSkeleton* Make(std::vector<const char*> nodes, std::vector<const char*> extras,
                        std::vector<const char*> members, std::vector<const char*> groups = {"arm"},
                        std::vector<SkeletonGroupRange> ranges = {}) {
    modelblocks::SkeletonParams params;
    for (const char* n : nodes) params.nodes.push_back(MapSym(n));
    for (const char* n : extras) params.extras.push_back(MapSym(n));
    for (const char* n : members) params.members.push_back(MapSym(n));
    for (const char* n : groups) params.groups.push_back(MapSym(n));
    // Without explicit ranges a single range covers every member: two members give {0, 2}. That
    // fits only the default single group, so a caller naming two groups passes both ranges too.
    params.ranges =
        ranges.empty() ? std::vector<SkeletonGroupRange>{{0, static_cast<uint16_t>(members.size())}} : ranges;
    const std::vector<uint8_t> bytes = modelblocks::BuildSkeletonBlock(params);
    auto* skeleton = static_cast<omModelSkeleton*>(modelblocks::CopyToArena(bytes));
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
    // No physics is asked for, and neither sizes nor a message is collected.
    EXPECT_TRUE(skeleton->FixUp(static_cast<uint32_t>(bytes.size()), false, nullptr, nullptr));
    skeletons_.push_back(skeleton);
    return skeleton;
  }
  std::vector<omModelSkeleton*> skeletons_;
};

TEST_F(Mapping, OneToOneSkeletonsNeedNoMappingUnlessNothingWasFound) {
  omModelSkeleton* a = Make({"hip", "knee"}, {"grip"}, {"elbow", "wrist"});
  omModelSkeleton* b = Make({"hip", "knee"}, {"grip"}, {"elbow", "wrist"});
  // Null means that every index of the source can be used in the target unchanged, so callers must
  // take null as "same layout" and not as a failure.
  EXPECT_EQ(HierarchyMapping::Get(a, b), nullptr);
  EXPECT_EQ(HierarchyMapping::Get(a, a), nullptr);

  // A source without extra names: a record all the same, bit 0 clear, no tables.
  omModelSkeleton* c = Make({"hip", "knee"}, {}, {"elbow", "wrist"});
  // Nodes and members line up, but c has no extras to find in b. The record exists to carry that
  // clear flag, and callers still use node and member indices as they are.
  const HierarchyMapping* mapping = HierarchyMapping::Get(c, b);
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(mapping->Flags(), HierarchyMapping::kMemberFound);
  EXPECT_EQ(mapping->NodeMap(), nullptr);
  EXPECT_EQ(mapping->ExtraMap(), nullptr);
  EXPECT_EQ(mapping->MemberMap(), nullptr);
  EXPECT_EQ(HierarchyMapping::Get(c, b), mapping);  // cached
  EXPECT_EQ(mapping->Source(), c);
  EXPECT_EQ(mapping->Target(), b);
}

TEST_F(Mapping, ReorderedPartsGetTablesWithAbsentEntries) {
  // The ranges are begin and end pairs: "arm" holds elbow and wrist, "head" holds ear alone.
  omModelSkeleton* source =
      Make({"hip", "knee", "tail"}, {"grip", "aim"}, {"elbow", "wrist", "ear"}, {"arm", "head"}, {{0, 2}, {2, 3}});
  omModelSkeleton* target = Make({"knee", "hip"}, {"aim", "grip"}, {"wrist", "elbow"});
  const HierarchyMapping* mapping = HierarchyMapping::Get(source, target);
  ASSERT_NE(mapping, nullptr);
  // Both flags are set although ear has no match, so a flag does not promise that each entry of
  // its table is valid.
  EXPECT_EQ(mapping->Flags(), HierarchyMapping::kExtraFound | HierarchyMapping::kMemberFound);
  ASSERT_NE(mapping->NodeMap(), nullptr);
  // Indexed by source node, giving the target node: hip is at 1, knee at 0, and tail is absent.
  // Node tables are bytes with 255 for absent, while extra and member tables are 16-bit with
  // 0xFFFF.
  EXPECT_EQ(std::vector<uint8_t>(mapping->NodeMap(), mapping->NodeMap() + 3), (std::vector<uint8_t>{1, 0, 255}));
  ASSERT_NE(mapping->ExtraMap(), nullptr);
  EXPECT_EQ(std::vector<uint16_t>(mapping->ExtraMap(), mapping->ExtraMap() + 2), (std::vector<uint16_t>{1, 0}));
  ASSERT_NE(mapping->MemberMap(), nullptr);
  // "ear" sits in group "head", which the target lacks.
  EXPECT_EQ(std::vector<uint16_t>(mapping->MemberMap(), mapping->MemberMap() + 3),
            (std::vector<uint16_t>{1, 0, 0xFFFF}));

  // Only the reordered part keeps a table.
  omModelSkeleton* nodesOnly = Make({"knee", "hip"}, {"grip", "aim"}, {"elbow", "wrist"});
  omModelSkeleton* plain = Make({"hip", "knee"}, {"grip", "aim"}, {"elbow", "wrist"});
  const HierarchyMapping* partial = HierarchyMapping::Get(plain, nodesOnly);
  ASSERT_NE(partial, nullptr);
  EXPECT_NE(partial->NodeMap(), nullptr);
  EXPECT_EQ(partial->ExtraMap(), nullptr);
  EXPECT_EQ(partial->MemberMap(), nullptr);
}

TEST_F(Mapping, DestroyingEitherSkeletonDropsItsMappings) {
  omModelSkeleton* a = Make({"hip", "knee"}, {}, {"elbow"});
  omModelSkeleton* b = Make({"knee", "hip"}, {}, {"elbow"});
  const HierarchyMapping* ab = HierarchyMapping::Get(a, b);
  const HierarchyMapping* ba = HierarchyMapping::Get(b, a);
  ASSERT_NE(ab, nullptr);
  ASSERT_NE(ba, nullptr);
  // Each direction has its own record, since a table is indexed by the source's order.
  EXPECT_NE(ab, ba);
  // Skeleton b is the target of one record and the source of the other, and both go. From here ab
  // and ba dangle, so the test reads the new record's contents and does not compare addresses,
  // which an allocator may reuse.
  HierarchyMapping::ReleaseSkeleton(b);
  // Made afresh: the old records are gone (their tables are rebuilt).
  const HierarchyMapping* again = HierarchyMapping::Get(a, b);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->NodeMap()[0], 1);
}

TEST_F(Mapping, LevelTablesFollowTheTargetsNodeOrder) {
  // hip -> 1, knee -> 2, foot -> 0, tail -> none.
  omModelSkeleton* source = Make({"hip", "knee", "foot", "tail"}, {}, {"elbow"});
  omModelSkeleton* target = Make({"foot", "hip", "knee"}, {}, {"elbow"});
  const HierarchyMapping* mapping = HierarchyMapping::Get(source, target);
  ASSERT_NE(mapping, nullptr);
  // The expected values fit one rule: 1 plus the highest target index among source nodes 0 up to
  // and including the entry. Entry 0 reaches hip, at target 1, and gives 2; entry 1 adds knee, at
  // 2, and gives 3. Entry 4 runs past the last node and still gives 3.
  struct Case {
    const char* what;
    std::vector<uint8_t> table;
    std::vector<uint8_t> want;  // empty: no new table
  } cases[] = {
      {"levels use 3 and 1 nodes", {3, 1}, {3, 3}},
      {"level using 2 nodes reaches knee", {2, 0}, {3, 2}},
      {"the untargeted tail is skipped", {4, 4}, {3, 3}},
      {"already in target order", {3, 3}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t size = static_cast<uint32_t>(c.table.size());
    uint8_t* result = HierarchyMapping::RemapLevelTable(mapping, c.table.data(), size);
    // Null means the rewritten table would equal the given one, so the caller goes on using its
    // own.
    if (c.want.empty()) {
      EXPECT_EQ(result, nullptr);
    } else {
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(std::vector<uint8_t>(result, result + size), c.want);
    }
    // Also reached with a null result in the unchanged case, which FreeLevelTable has to accept.
    // The size must be the one the table was made with.
    HierarchyMapping::FreeLevelTable(result, size);
  }
  // No node map: no table.
  omModelSkeleton* same = Make({"hip", "knee", "foot", "tail"}, {}, {"elbow"});
  // Equal nodes and members, but neither side has extras, so there is a record without a node map.
  const HierarchyMapping* noNodes = HierarchyMapping::Get(same, source);
  ASSERT_NE(noNodes, nullptr);
  const uint8_t table[] = {2, 1};
  EXPECT_EQ(HierarchyMapping::RemapLevelTable(noNodes, table, 2), nullptr);
}

}  // namespace
