// Skeleton blocks: placement of the arrays after the header, refusal of
// blocks whose arrays or group ranges do not fit, name lookups and the
// physics description's hand-over.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/model/model_physics_description.h"
#include "engine/model/model_skeleton.h"
#include "src/core/file/memory_stream.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/relocatable_block.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"
#include "tools/modelblocks/model_blocks.h"

namespace {

// Gives the symbol for a name and adds the name if it is new. The fixture must hold the global
// table, and tests that need an unknown name must not pass it through here.
uint16_t NameSym(const char* name) {
  oSymbolTable* table = oSymbolTable::Global();
  return table->Intern(name, table->Hash(name), true);
}

class SkeletonBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  }
  void TearDown() override {
    // Blocks are freed without OnDestroy, so listeners hear only the calls a test makes itself.
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
  // Returns null when the copy fails or when FixUp refuses the block. A refused block is still
  // recorded, as the last entry of blocks_, which lets a test look at what the refusal left
  // behind.
  omModelSkeleton* Load(const std::vector<uint8_t>& bytes, bool withPhysics, omModelSkeleton::Sizes* sizes,
                        oStringA* message) {
    void* block = modelblocks::CopyToArena(bytes);
    if (block == nullptr) return nullptr;
    blocks_.push_back(block);
    auto* skeleton = static_cast<omModelSkeleton*>(block);
    return skeleton->FixUp(static_cast<uint32_t>(bytes.size()), withPhysics, sizes, message) ? skeleton : nullptr;
  }
  // Three nodes, one group, two members and one extra. The offsets patched and compared below,
  // such as 388 for the group ranges and 428 for the record list, follow from these counts and
  // move with them.
  modelblocks::SkeletonParams Basic() {
    modelblocks::SkeletonParams params;
    params.nodes = {NameSym("root"), NameSym("spine"), NameSym("head")};
    params.groups = {NameSym("face")};
    params.members = {NameSym("jaw"), NameSym("brow")};
    params.extras = {NameSym("muzzle")};
    params.ranges = {{0, 2}};
    params.listCount = 2;
    return params;
  }
  std::vector<void*> blocks_;
};

TEST_F(SkeletonBlock, ArraysArePlacedInHeaderOrderAtTheirAlignments) {
  omModelSkeleton::Sizes sizes;
  oStringA message;
  omModelSkeleton* skeleton = Load(modelblocks::BuildSkeletonBlock(Basic()), false, &sizes, &message);
  ASSERT_NE(skeleton, nullptr) << message.Text();
  const auto* base = reinterpret_cast<const uint8_t*>(skeleton);
  auto at = [&](const void* p) { return static_cast<long>(static_cast<const uint8_t*>(p) - base); };
  // 3 nodes, 1 group, 2 members, 1 extra.
  EXPECT_EQ(at(skeleton->NodeNames()), 80);
  // Names are 2 bytes each: 80 + 3 x 2 = 86, then one group to 88 and two members to 92.
  EXPECT_EQ(at(skeleton->GroupNames()), 86);
  EXPECT_EQ(at(skeleton->MemberNames()), 88);
  EXPECT_EQ(at(skeleton->ExtraNames()), 92);
  // The single extra ends at 94, and these records start at the next aligned offset, 96. Three of
  // 64 bytes then reach 288, and three of 32 reach 384.
  EXPECT_EQ(at(skeleton->NodeRecords64()), 96);
  EXPECT_EQ(at(skeleton->NodeRecords32()), 288);
  EXPECT_EQ(at(skeleton->NodeBytes()), 384);
  // Three node bytes end at 387, so one byte of padding comes before the ranges.
  EXPECT_EQ(at(skeleton->GroupRanges()), 388);
  EXPECT_EQ(at(skeleton->GetNodeRecord(0)), 392);
  EXPECT_EQ(at(skeleton->NodeValues()), 416);
  EXPECT_EQ(at(skeleton->NodeBits()), 424);
  EXPECT_EQ(at(skeleton->RecordList()), 428);
  // The list's own header takes 8 bytes, and its two records of 36 bytes follow at once, ending at
  // 508.
  EXPECT_EQ(at(skeleton->RecordList()->records.Get()), 436);
  EXPECT_EQ(sizes.skeletonBytes, 436u + 2 * 36);
  EXPECT_EQ(sizes.physicsBytes, 0u);
  uint32_t record;
  std::memcpy(&record, skeleton->GetNodeRecord(2), 4);
  EXPECT_EQ(record, 0x102u);
  // Index 3 is one past the last node and is answered with null.
  EXPECT_EQ(skeleton->GetNodeRecord(3), nullptr);
  // The slots hold arena offsets.
  uint32_t slot;
  std::memcpy(&slot, base + 20, 4);
  // A slot counts from the start of the arena, not of the block, so a block moved after fix-up
  // would hold wrong slots.
  EXPECT_EQ(slot, ResourceArena::Get()->OffsetOf(base) + 80);
}

TEST_F(SkeletonBlock, AbsentArraysTakeNoRoomAndReadAsNull) {
  modelblocks::SkeletonParams params = Basic();
  params.extras.clear();
  params.nodeArrays = false;
  params.recordList = false;
  omModelSkeleton::Sizes sizes;
  oStringA message;
  omModelSkeleton* skeleton = Load(modelblocks::BuildSkeletonBlock(params), false, &sizes, &message);
  ASSERT_NE(skeleton, nullptr) << message.Text();
  EXPECT_EQ(skeleton->ExtraNames(), nullptr);
  EXPECT_EQ(skeleton->NodeRecords64(), nullptr);
  EXPECT_EQ(skeleton->GetNodeRecord(0), nullptr);
  EXPECT_EQ(skeleton->RecordList(), nullptr);
  // Without extras and node arrays the ranges follow the member names directly, at 80 + 6 + 2 + 4
  // = 92. One 4-byte range then ends the block at 96.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(skeleton->GroupRanges()) - reinterpret_cast<const uint8_t*>(skeleton), 92);
  EXPECT_EQ(sizes.skeletonBytes, 96u);

  // A header alone is a skeleton of no arrays, 76 bytes long.
  std::vector<uint8_t> header(omModelSkeleton::kHeaderBytes, 0);
  // The header claims two nodes while its array slots are all zero, so a lookup has to check for
  // the missing array and not trust the count.
  modelblocks::PutU16(&header, 0, 2);
  // Physics is asked for here, but its slot is zero, so there is nothing to fix up and that is not
  // an error.
  skeleton = Load(header, true, &sizes, &message);
  ASSERT_NE(skeleton, nullptr) << message.Text();
  EXPECT_EQ(sizes.skeletonBytes, omModelSkeleton::kHeaderBytes);
  EXPECT_EQ(skeleton->Find(0), 255u);
}

TEST_F(SkeletonBlock, LookupsAnswerTheirOwnAbsentValues) {
  modelblocks::SkeletonParams params = Basic();
  params.groups = {NameSym("face"), NameSym("hands")};
  // The second group's range {2, 2} is empty. Its begin equals the member count, which is allowed.
  params.ranges = {{0, 2}, {2, 2}};
  // Sizes and message are both optional, and null is accepted for each.
  omModelSkeleton* skeleton = Load(modelblocks::BuildSkeletonBlock(params), false, nullptr, nullptr);
  ASSERT_NE(skeleton, nullptr);
  // This name is interned but belongs to no part, so the absent answers come from searching the
  // arrays and not from a failed symbol lookup.
  const uint16_t stranger = NameSym("tail");
  // Node lookups answer 255 when absent, because node indices fit a byte; groups, members and
  // extras answer 0xFFFF. A caller mixing the two up would take 255 for a real extra. Lookup by
  // name ignores case, as "SPINE" and "Muzzle" show.
  struct Case {
    const char* what;
    uint32_t got;
    uint32_t want;
  } cases[] = {
      {"node found", skeleton->Find(NameSym("head")), 2},
      {"node absent", skeleton->Find(stranger), 255},
      {"node by name", skeleton->FindByName("SPINE"), 1},
      {"node by a known name of no node", skeleton->FindByName("tail"), 255},
      {"group found", skeleton->FindGroup(NameSym("hands")), 1},
      {"group absent", skeleton->FindGroup(stranger), 0xFFFF},
      {"member in its group", skeleton->FindInGroup(0, NameSym("brow")), 1},
      {"member not in the group", skeleton->FindInGroup(0, stranger), 0xFFFF},
      {"group with an empty range", skeleton->FindInGroup(1, NameSym("jaw")), 0xFFFF},
      {"group out of range", skeleton->FindInGroup(2, NameSym("jaw")), 0xFFFF},
      {"extra found", skeleton->Find16(NameSym("muzzle")), 0},
      {"extra by name", skeleton->Find16ByName("Muzzle"), 0},
      {"extra absent", skeleton->Find16(stranger), 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST_F(SkeletonBlock, ANameNeverInternedFindsNothingAndIsNotAdded) {
  omModelSkeleton* skeleton = Load(modelblocks::BuildSkeletonBlock(Basic()), false, nullptr, nullptr);
  ASSERT_NE(skeleton, nullptr);
  const char* name = "never-interned-node";
  EXPECT_EQ(skeleton->FindByName(name), 255u);
  EXPECT_EQ(skeleton->Find16ByName(name), 0xFFFFu);
  oSymbolTable* table = oSymbolTable::Global();
  // Find answers 0 for a name the table does not hold. Had the skeleton interned the name in order
  // to look it up, this would be non-zero and each failed lookup would grow the table.
  EXPECT_EQ(table->Find(name, table->Hash(name)), 0);
}

TEST_F(SkeletonBlock, BlocksThatDoNotFitAreRefused) {
  // Each patch spoils one field of a good block. Offsets 0, 2 and 4 hold the node, group and
  // member counts, 388 the first range's begin and end, and 428 the record list's count.
  struct Case {
    const char* what;
    void (*patch)(std::vector<uint8_t>*);
  } cases[] = {
      {"group range past the members", [](std::vector<uint8_t>* b) { modelblocks::PutU16(b, 388 + 2, 3); }},
      {"group range backwards",
       [](std::vector<uint8_t>* b) {
         // Begin 2 and end 1 are each within the two members, so checking them against the count
         // alone would not catch the wrong order.
         modelblocks::PutU16(b, 388, 2);
         modelblocks::PutU16(b, 388 + 2, 1);
       }},
      {"member count past the block", [](std::vector<uint8_t>* b) { modelblocks::PutU16(b, 4, 0xFFFF); }},
      {"group count past the block", [](std::vector<uint8_t>* b) { modelblocks::PutU16(b, 2, 0x7FFF); }},
      {"record list count past the block", [](std::vector<uint8_t>* b) { modelblocks::PutU32(b, 428, 1000); }},
      {"more nodes than a byte can index", [](std::vector<uint8_t>* b) { modelblocks::PutU16(b, 0, 256); }},
      {"block shorter than its header", [](std::vector<uint8_t>* b) { b->resize(64); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = modelblocks::BuildSkeletonBlock(Basic());
    c.patch(&bytes);
    oStringA message;
    EXPECT_EQ(Load(bytes, false, nullptr, &message), nullptr);
    EXPECT_FALSE(message.IsEmpty());
    // The 64-byte case is left out, since reading a full header from it would run past its end.
    if (bytes.size() >= omModelSkeleton::kHeaderBytes) {
      // A refused block answers no arrays.
      const auto* refused = static_cast<const omModelSkeleton*>(blocks_.back());
      EXPECT_EQ(refused->NodeNames(), nullptr);
      EXPECT_EQ(refused->GroupRanges(), nullptr);
      EXPECT_EQ(refused->GetNodeRecord(0), nullptr);
      // FindInGroup reads both the ranges and the member names, so it has to give its absent value
      // when these are gone and not follow a null.
      EXPECT_EQ(refused->FindInGroup(0, 1), 0xFFFFu);
    }
  }
  // A header outside the arena is not fixed up at all.
  std::vector<uint8_t> bytes = modelblocks::BuildSkeletonBlock(Basic());
  // Aligned like an arena block and large enough for the bytes, so the place of the memory is the
  // only reason left to refuse it. Slots hold arena offsets, and memory outside the arena has
  // none.
  alignas(16) uint8_t outside[1024];
  std::memcpy(outside, bytes.data(), bytes.size());
  oStringA message;
  EXPECT_FALSE(reinterpret_cast<omModelSkeleton*>(outside)->FixUp(static_cast<uint32_t>(bytes.size()), false, nullptr,
                                                                  &message));
}

TEST_F(SkeletonBlock, PhysicsIsFixedUpOnlyWhenAskedAndDroppedWhenBad) {
  modelblocks::PhysicsParams physics;
  physics.bodies.resize(1);
  physics.bodies[0].shapes.push_back({omModelPhysicsDescription::kSphere, {}, {}});
  modelblocks::PhysicsParams bad = physics;
  // Type 9 has no size, so this description cannot be placed.
  bad.bodies[0].shapes[0].type = 9;
  struct Case {
    const char* what;
    const modelblocks::PhysicsParams* physics;
    bool withPhysics;
    bool kept;
  } cases[] = {
      {"asked", &physics, true, true}, {"not asked", &physics, false, false}, {"bad shape", &bad, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    modelblocks::SkeletonParams params = Basic();
    params.physics = modelblocks::BuildPhysicsDescription(*c.physics);
    omModelSkeleton::Sizes sizes;
    oStringA message;
    omModelSkeleton* skeleton = Load(modelblocks::BuildSkeletonBlock(params), c.withPhysics, &sizes, &message);
    // Bad physics costs the skeleton only its physics: the load succeeds in all three cases.
    ASSERT_NE(skeleton, nullptr) << message.Text();
    EXPECT_EQ(skeleton->Physics() != nullptr, c.kept);
    uint32_t slot;
    // The raw slot at 68 is checked too. It must be zero when physics is dropped or was not asked
    // for, or a later reader would take a stale value for an offset.
    std::memcpy(&slot, reinterpret_cast<uint8_t*>(skeleton) + 68, 4);
    EXPECT_EQ(slot != 0, c.kept);
    if (c.kept) {
      // The skeleton's own data ends at 508, and the description starts at the next multiple of
      // 16.
      EXPECT_EQ(reinterpret_cast<uint8_t*>(skeleton->Physics()) - reinterpret_cast<uint8_t*>(skeleton), 512);
      EXPECT_EQ(sizes.physicsBytes, skeleton->Physics()->TotalBytes());
      EXPECT_EQ(sizes.physicsBytes, static_cast<uint32_t>(params.physics.size()));
    } else {
      EXPECT_EQ(sizes.physicsBytes, 0u);
    }
    // A message appears only if physics was asked for and could not be kept. Not asking is no
    // failure and says nothing.
    EXPECT_EQ(!message.IsEmpty(), c.withPhysics && !c.kept);
  }
}

TEST_F(SkeletonBlock, ABlockReadAsARelocatableBlockIsFixedUpInPlace) {
  modelblocks::SkeletonParams params = Basic();
  modelblocks::PhysicsParams physics;
  physics.bodies.resize(1);
  params.physics = modelblocks::BuildPhysicsDescription(physics);
  const std::vector<uint8_t> data = modelblocks::BuildSkeletonBlock(params);
  // Header word, data size, no slots, then the data (a multiple of 16).
  std::vector<uint8_t> stream(16, 0);
  // The data size is the word at offset 8 of the 16-byte stream header; the rest of that header
  // stays zero.
  modelblocks::PutU32(&stream, 8, static_cast<uint32_t>(data.size()));
  stream.insert(stream.end(), data.begin(), data.end());
  oMemoryStream input(stream.data(), stream.size(), stream.size());
  uint32_t size = 0;
  oStringA message;
  auto* skeleton = static_cast<omModelSkeleton*>(ReadRelocatableBlock(input, &size, &message));
  ASSERT_NE(skeleton, nullptr) << message.Text();
  // The reader allocated this block in the arena, so it is handed to TearDown like those made by
  // Load.
  blocks_.push_back(skeleton);
  omModelSkeleton::Sizes sizes;
  // Reading and fixing up are separate steps: FixUp is given the size the reader reported and sets
  // the array slots, without which the lookup below would find nothing.
  ASSERT_TRUE(skeleton->FixUp(size, true, &sizes, &message)) << message.Text();
  EXPECT_EQ(skeleton->FindByName("head"), 2u);
  ASSERT_NE(skeleton->Physics(), nullptr);
  EXPECT_EQ(skeleton->Physics()->BodyCount(), 1u);
}

// Counts the calls and keeps the last skeleton reported, so a test can tell one notification from
// two.
class CountingListener : public SkeletonListener {
 public:
  void OnSkeletonDestroyed(const omModelSkeleton* skeleton) override { last = skeleton, ++calls; }
  const omModelSkeleton* last = nullptr;
  int calls = 0;
};

TEST_F(SkeletonBlock, ListenersHearOfDestructionUntilRemoved) {
  omModelSkeleton* skeleton = Load(modelblocks::BuildSkeletonBlock(Basic()), false, nullptr, nullptr);
  ASSERT_NE(skeleton, nullptr);
  CountingListener listener;
  listener.Add();
  // The second Add is deliberate: a listener already in the list must not be entered twice, so a
  // single destruction gives one call.
  listener.Add();
  skeleton->OnDestroy();
  EXPECT_EQ(listener.calls, 1);
  EXPECT_EQ(listener.last, skeleton);
  listener.Remove();
  // OnDestroy only notifies and leaves the block allocated, so it can be called again here. One
  // Remove is enough after two Adds, and the count stays at 1.
  skeleton->OnDestroy();
  EXPECT_EQ(listener.calls, 1);
}

}  // namespace
