/*
 * Checks what start-up code left behind before main ran: type ids, the program's global hubs,
 * static allocators and pools, vertex semantic names, the registrar list and vector constants.
 * Much of it needs no set-up in the test bodies, because the objects at the top of the namespace
 * register themselves as the unit is initialised and the tests read the result. Those objects
 * depend on definition order within the unit. The registrar list and the hub chain are shared with
 * other units, so the tests search them for known members and don't assume where those sit.
 */
#include "src/core/app/static_registration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "src/core/app/static_registration_vectors.h"
#include "src/core/app/subscriber_hub.h"

namespace {

// A family of this unit's own, numbered by its initialisers in definition
// order (the program's families are left alone so their counts stay true).
constinit TypeIdFamily gTestFamily;
// The family is constant-initialised, so it is ready before these dynamic initialisers run. They
// run top to bottom within the unit, which gives 0, 1 and 2; swapping two of them swaps their ids.
TypeId gTestFirstId(gTestFamily);
TypeId gTestSecondId(gTestFamily);
TypeId gTestThirdId(gTestFamily);

// The third entry has no registration pointing at it, so it shows that a registration writes its
// own target and not the neighbour.
const char* gTestSemanticNames[3] = {nullptr, nullptr, "untouched"};
VertexSemanticRegistration gTestPositionSemantic(&gTestSemanticNames[0], kVertexUsagePosition);
VertexSemanticRegistration gTestTexcoordSemantic(&gTestSemanticNames[1], kVertexUsageTexcoord);

const int gTestRegistrarTables[2] = {};
// The list links these nodes themselves and holds their addresses, so they need static storage.
// The two table addresses only tell the nodes apart.
RegistrarNode gTestRegistrarFirst{&gTestRegistrarTables[0], nullptr};
RegistrarNode gTestRegistrarSecond{&gTestRegistrarTables[1], nullptr};
// Defined after the nodes, and its constructor does the two pushes back to back, so no other push
// can fall between them during single-threaded initialisation.
struct TestRegistrarPusher {
  TestRegistrarPusher() {
    PushRegistrar(&gTestRegistrarFirst);
    PushRegistrar(&gTestRegistrarSecond);
  }
} gTestRegistrarPusher;

TEST(StaticRegistrationTest, EveryInitialiserRanBeforeMain) { EXPECT_TRUE(StaticRegistrationComplete()); }

TEST(StaticRegistrationTest, TheSevenFamiliesKeepTheirProgramCounts) {
  struct Expected {
    TypeIdFamily* family;
    int32_t count;
  };
  // The rows must follow the index order of TypeIdFamilyAt, since row i is compared with family i.
  const Expected expected[kTypeIdFamilyCount] = {
      {&gInterfaceIdFamily, 791}, {&gClassTypeIdFamily, 471}, {&gMotionValueTypeFamily, 16}, {&gListenerKindFamily1, 8},
      {&gListenerKindFamily2, 2}, {&gListenerKindFamily3, 1}, {&gListenerKindFamily4, 1},
  };
  for (uint32_t i = 0; i < kTypeIdFamilyCount; ++i) {
    const TypeIdFamilyInfo& info = TypeIdFamilyAt(i);
    EXPECT_EQ(info.family, expected[i].family) << i;
    EXPECT_EQ(info.programTypeCount, expected[i].count) << i;
    // No family hands out more ids than the program has types in it.
    EXPECT_LT(info.family->Last(), info.programTypeCount) << info.name;
  }
}

TEST(StaticRegistrationTest, IdsTakenByInitialisersAreDenseInTheirOrder) {
  EXPECT_EQ(gTestFirstId.Value(), 0);
  EXPECT_EQ(gTestSecondId.Value(), 1);
  EXPECT_EQ(gTestThirdId.Value(), 2);
  EXPECT_EQ(gTestFamily.Last(), 2);
}

TEST(StaticRegistrationTest, AFamilyIsDenseFromZeroEvenWhenThreadsRace) {
  // A family with no ids reports -1, so Last() is the newest id and one less than the number
  // handed out.
  TypeIdFamily family;
  EXPECT_EQ(family.Last(), -1);
  constexpr int kThreads = 4;
  constexpr int kPerThread = 1000;
  std::vector<std::vector<int32_t>> taken(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The outer vector is sized beforehand and each thread appends only to its own inner vector,
    // so the family is the only thing the threads contend for.
    threads.emplace_back([&family, &taken, t] {
      for (int i = 0; i < kPerThread; ++i) taken[t].push_back(TypeId(family).Value());
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<int32_t> all;
  for (const auto& ids : taken) all.insert(all.end(), ids.begin(), ids.end());
  std::sort(all.begin(), all.end());
  // After sorting, 4 * 1000 ids must equal their positions 0 to 3999. A duplicate or a gap would
  // shift a value away from its position.
  for (int32_t i = 0; i < kThreads * kPerThread; ++i) ASSERT_EQ(all[i], i);
  EXPECT_EQ(family.Last(), kThreads * kPerThread - 1);
}

TEST(StaticRegistrationTest, The87GlobalHubsAreDistinctAndFindable) {
  std::set<const SubscriberHub*> seen;
  for (uint32_t i = 0; i < kGlobalHubCount; ++i) {
    SubscriberHub* hub = GlobalHub(i);
    ASSERT_NE(hub, nullptr) << i;
    // The set's insert answers false for a pointer it already holds, which is how one hub under
    // two indices would show up.
    EXPECT_TRUE(seen.insert(hub).second) << i;
    EXPECT_EQ(GlobalHubIndex(hub), static_cast<int32_t>(i));
  }
  EXPECT_EQ(GlobalHub(kGlobalHubCount), nullptr);
  EXPECT_EQ(GlobalHub(kFrameUpdateHubIndex), &gFrameUpdateHub);
  EXPECT_EQ(GlobalHub(kFrameEndHubIndex), &gFrameEndHub);
  EXPECT_EQ(GlobalHub(kMaterialRebuildHubIndex), &gMaterialRebuildHub);

  // A hub made here also joins the linked chain, but it has no global index, so the answer is -1,
  // the same as for null.
  SubscriberHub local;
  EXPECT_EQ(GlobalHubIndex(&local), -1);
  EXPECT_EQ(GlobalHubIndex(nullptr), -1);

  // Lookup is by exact spelling: the lower-case form finds nothing.
  EXPECT_EQ(FindGlobalHub("InitMT"), GlobalHub(kInitMTHubIndex));
  EXPECT_EQ(FindGlobalHub("initmt"), nullptr);
  EXPECT_EQ(FindGlobalHub(nullptr), nullptr);
}

TEST(StaticRegistrationTest, TheHubsJoinTheGlobalListInConstructionOrder) {
  // The hubs built here follow one another in the list, in index order.
  std::vector<int32_t> order;
  // The chain may also hold hubs that other code made. Those without a global index give -1 and
  // are skipped, as are global hubs numbered from kStaticHubCount up.
  for (SubscriberHub* hub = SubscriberHub::FirstHub(); hub != nullptr; hub = hub->NextHub()) {
    const int32_t index = GlobalHubIndex(hub);
    if (index >= 0 && index < static_cast<int32_t>(kStaticHubCount)) order.push_back(index);
  }
  ASSERT_EQ(order.size(), kStaticHubCount);
  for (uint32_t i = 0; i < kStaticHubCount; ++i) EXPECT_EQ(order[i], static_cast<int32_t>(i));

  SubscriberHub* first = GlobalHub(0);
  SubscriberHub* hub = first;
  // Stricter than the walk above, which would pass over strangers: here each static hub must be
  // the direct successor of the one before it.
  for (uint32_t i = 1; i < kStaticHubCount; ++i) {
    hub = hub->NextHub();
    ASSERT_EQ(hub, GlobalHub(i)) << "another hub came between the static ones at " << i;
  }
}

TEST(StaticRegistrationTest, StaticFixedAllocatorsHaveTheirSizesAndWork) {
  struct Case {
    FixedAllocator* allocator;
    uint32_t elementBytes;
    uint32_t growthBytes;
  };
  // Growth for allocators that name no size of their own: 16 bytes plus 64 stored elements. For
  // 12-byte elements that is 16 + 64 * 12 = 784.
  auto defaultGrowth = [](uint32_t size) { return 16u + 64u * FixedAllocator::StoredElementSize(size); };
  // Rows with a literal growth size hold a whole number of elements without the extra 16 bytes:
  // 45056 is 1024 * 44, 512 is 32 * 16 and 7936 is 32 * 248.
  const Case cases[] = {
      {&gEffectFragmentParticleAllocator, 52, defaultGrowth(52)},
      {&gGalaxySystemAllocator, 136, defaultGrowth(136)},
      {&gUnclaimedAllocator12, 12, defaultGrowth(12)},
      {&gUnclaimedAllocators32[0], 32, defaultGrowth(32)},
      {&gUnclaimedAllocators32[1], 32, defaultGrowth(32)},
      {&gGraphicsDeviceAllocator116, 116, defaultGrowth(116)},
      {&gIndexBufferAllocator, 44, 45056},
      {&gVertexBufferAllocator, 44, 45056},
      {&gSurfaceViewAllocator, 36, defaultGrowth(36)},
      {&gTextureAllocator, 68, defaultGrowth(68)},
      {&gCommandListAllocator, 16, 512},
      {&gGraphicsDeviceAllocator248, 248, 7936},
      {&gEffectAllocator12, 12, defaultGrowth(12)},
      {&gUnclaimedAllocator16, 16, defaultGrowth(16)},
      {&gUnclaimedAllocator24, 24, defaultGrowth(24)},
      {&gUnclaimedAllocator28, 28, defaultGrowth(28)},
      {&gBlendHierarchyAllocator96, 96, 98304},
      {&gBlendHierarchyAllocator16, 16, 16384},
      {&gModel2Allocator, 64, defaultGrowth(64)},
      {&gFrameworkObjectAllocator, 56, defaultGrowth(56)},
      {&gUnclaimedAllocator48, 48, defaultGrowth(48)},
      {&gSoundEngineAllocator, 60, defaultGrowth(60)},
  };
  // On x86-64 every requested size is already a multiple of 4 and at least
  // a pointer, so the stored sizes are the requested ones.
  EXPECT_EQ(defaultGrowth(52), 16u + 64u * 52u);
  for (const Case& c : cases) {
    EXPECT_EQ(c.allocator->ElementSize(), c.elementBytes);
    EXPECT_EQ(c.allocator->GrowthBlockBytes(), c.growthBytes) << c.elementBytes;
    void* a = c.allocator->Alloc();
    void* b = c.allocator->Alloc();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // Filling the full requested size touches each byte a caller may use, before both elements go
    // back to the allocator.
    std::memset(a, 0x5A, c.elementBytes);
    EXPECT_TRUE(c.allocator->Contains(a));
    c.allocator->Free(b);
    c.allocator->Free(a);
  }
}

TEST(StaticRegistrationTest, StaticFixedPoolsHaveTheirBlocksAndWork) {
  std::vector<std::pair<StaticFixedPool*, uint32_t>> pools = {
      {&gGameObjectPool, 504}, {&gGameFlowRecordPool, 20}, {&gUiRendererPool, 140}, {&gAudioServicePool, 192}};
  for (StaticFixedPool& pool : gUnclaimedPools20a) pools.push_back({&pool, 20});
  for (StaticFixedPool& pool : gUnclaimedPools20b) pools.push_back({&pool, 20});
  // Four named pools plus the two arrays of 20-byte pools must make twelve, so the arrays hold
  // eight between them.
  ASSERT_EQ(pools.size(), 12u);
  for (const auto& [pool, size] : pools) {
    // The expected block is sized for 64 elements. The alignment check below then derives its
    // element count from the block bytes by integer division.
    const uint32_t blockBytes = FixedPool::MemoryFor(size, 64);
    EXPECT_EQ(pool->ElementSize(), FixedPool::StoredElementSize(size));
    EXPECT_EQ(pool->BlockBytes(), blockBytes) << size;
    EXPECT_EQ(pool->Alignment(), FixedPool::BlockAlignment(size, blockBytes / size)) << size;
    EXPECT_EQ(pool->MaxBlockCount(), FixedPool::kUnlimitedBlocks);
    void* element = pool->Alloc();
    ASSERT_NE(element, nullptr) << size;
    std::memset(element, 0xA5, size);
    EXPECT_TRUE(pool->Contains(element));
    pool->Free(element);
  }
}

TEST(StaticRegistrationTest, VertexSemanticsAreFilledFromTheUsageTable) {
  // The position in this array is the usage value, so the order has to match the kVertexUsage
  // constants.
  const char* const names[kVertexUsageCount] = {"none",  "position", "blendweight", "blendindices", "normal",
                                                "psize", "texcoord", "tangent",     "binormal",     "tessfactor",
                                                "color", "fog",      "depth",       "sample",       "index"};
  for (uint32_t i = 0; i < kVertexUsageCount; ++i) EXPECT_STREQ(VertexUsageName(i), names[i]);
  EXPECT_EQ(VertexUsageName(kVertexUsageCount), nullptr);
  EXPECT_STREQ(gTestSemanticNames[0], "position");
  EXPECT_STREQ(gTestSemanticNames[1], "texcoord");
  EXPECT_STREQ(gTestSemanticNames[2], "untouched");
  EXPECT_STREQ(VertexUsageName(kVertexUsageColor), "color");
  EXPECT_STREQ(VertexUsageName(kVertexUsageNormal), "normal");
  EXPECT_STREQ(VertexUsageName(kVertexUsageTangent), "tangent");
}

TEST(StaticRegistrationTest, RegistrarNodesArePushedAtTheHead) {
  RegistrarNode* node = FirstRegistrar();
  // The last push of this unit's initialiser is at the head unless another
  // unit pushed after it; either way the two stay in push order.
  while (node != nullptr && node != &gTestRegistrarSecond) node = node->next;
  // If the node is not in the list, the walk ends on null and this assertion stops the test before
  // node->next is read.
  ASSERT_EQ(node, &gTestRegistrarSecond);
  // Pushing at the head reverses the order: first, then second, leaves second -> first, with older
  // nodes behind them.
  EXPECT_EQ(node->next, &gTestRegistrarFirst);
  EXPECT_EQ(node->next->table, &gTestRegistrarTables[0]);
}

TEST(StaticRegistrationTest, TheProcessorLevelIsAtLeastSse2OnThisPlatform) {
  // SSE2 belongs to the x86-64 baseline, so a level below 2 cannot be right there.
  EXPECT_GE(ProcessorSimdLevel(), 2);
  EXPECT_LE(ProcessorSimdLevel(), 3);
  EXPECT_TRUE(ProcessorHasSse2());
}

// The aligned store needs a 16-byte aligned target, hence the alignas. Lane 0 is x and lane 3 is
// w, and the comparison allows a few units of float rounding.
void ExpectStartupLanes(const oVector4& v, float x, float y, float z, float w) {
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, v.v);
  EXPECT_FLOAT_EQ(lanes[0], x);
  EXPECT_FLOAT_EQ(lanes[1], y);
  EXPECT_FLOAT_EQ(lanes[2], z);
  EXPECT_FLOAT_EQ(lanes[3], w);
}

TEST(StaticRegistrationTest, VectorConstantsHoldTheirValues) {
  ExpectStartupLanes(gStartupIdentity34.rows[0], 1, 0, 0, 0);
  ExpectStartupLanes(gStartupIdentity34.rows[1], 0, 1, 0, 0);
  ExpectStartupLanes(gStartupIdentity34.rows[2], 0, 0, 1, 0);
  ExpectStartupLanes(gStartupOnes, 1, 1, 1, 1);
  for (int i = 0; i < 8; ++i) {
    // x changes slowest, z fastest.
    ExpectStartupLanes(gStartupCubeCorners[i], (i & 4) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 1) ? 1.0f : -1.0f,
                       0);
  }
  ExpectStartupLanes(gStartupCosPiOver8, 0.92387953f, 0, 0, 0);
  ExpectStartupLanes(gStartupSinPiOver8, 0.38268343f, 0, 0, 0);
  ExpectStartupLanes(gStartupTiny, 1e-8f, 0, 0, 0);
  ExpectStartupLanes(gStartupThreePlusTwoRootTwo, 5.828427f, 0, 0, 0);
  // Checks the literal used just above against the formula, in double precision.
  EXPECT_NEAR(5.828427, 3.0 + 2.0 * std::sqrt(2.0), 1e-6);
  // The x lane is 0.4 * pi and the other three are pi / 2, so the lanes are not interchangeable.
  ExpectStartupLanes(gStartupHalfPiLimits, 1.2566371f, 1.5707964f, 1.5707964f, 1.5707964f);
  ExpectStartupLanes(gStartupInverseRootFourPi, 0.28209479f, 1, 1, 1);
  ExpectStartupLanes(gStartupRootFourPi, 3.5449077f, 4, 4, 4);
  ExpectStartupLanes(gStartupDepthFlip.rows[0], 1, 0, 0, 0);
  ExpectStartupLanes(gStartupDepthFlip.rows[1], 0, 1, 0, 0);
  // Read as a row dotted with (x, y, z, 1), this gives 1 - z, so depth 0 becomes 1 and depth 1
  // becomes 0.
  ExpectStartupLanes(gStartupDepthFlip.rows[2], 0, 0, -1, 1);
  ExpectStartupLanes(gStartupDepthFlip.translation, 0, 0, 0, 1);
}

}  // namespace
