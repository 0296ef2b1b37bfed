// The pool registry over the kit's memory manager: pool kinds, the limit
// and the numbering of dedicated pools, the allocation check, and what each
// kind of bank record binds and gives back.
#include <gtest/gtest.h>

#include "engine/audio/pool_registry.h"
#include "platform/sound/ssnd_memory.h"

namespace {

class PoolRegistryTest : public ::testing::Test {
 protected:
  // The memory manager has to be up before a pool is created. The registry object already exists
  // by then, but has made no pools.
  void SetUp() override { ASSERT_EQ(ssnd::memory::Init(64), ssnd::kSuccess); }
  void TearDown() override {
    // The registry goes first, so that its pools are given up while the memory manager is still
    // running.
    registry_.reset();
    ssnd::memory::Term();
  }
  static omWisePoolSpec Spec(uint32_t kind, uint32_t fixed, uint32_t block, uint32_t size, uint32_t index) {
    omWisePoolSpec spec;
    spec.kind = kind;
    spec.fixedSizeBlocks = fixed;
    spec.blockSize = block;
    spec.poolSize = size;
    spec.index = index;
    return spec;
  }
  std::unique_ptr<omWisePoolRegistry> registry_ = std::make_unique<omWisePoolRegistry>();
};

TEST_F(PoolRegistryTest, KindThreeIsRefusedAndLeavesTheRegistryAlone) {
  ASSERT_TRUE(registry_->CreatePool(Spec(1, 0, 0, 65536, 1), nullptr));
  EXPECT_FALSE(registry_->CreatePool(Spec(3, 0, 0, 65536, 2), nullptr));
  // Index 1 is in use here. The refused request must not replace or destroy the pool that is
  // already there.
  EXPECT_FALSE(registry_->CreatePool(Spec(3, 0, 0, 65536, 1), nullptr));
  EXPECT_EQ(registry_->PoolCount(), 1u);
  EXPECT_NE(registry_->GetPoolId(1), -1);
  EXPECT_EQ(registry_->GetPoolId(2), -1);
  // Looking up by id reverses the lookup by index, and either one answers -1 for something
  // unknown.
  EXPECT_EQ(registry_->IndexOfPool(registry_->GetPoolId(1)), 1);
  EXPECT_EQ(registry_->IndexOfPool(999), -1);
}

TEST_F(PoolRegistryTest, DedicatedPoolsTakeTheFirstFreeIndexAtOrAboveTheLimit) {
  registry_->SetLimit(32);
  // With a limit of 32 the search for a dedicated index starts at 32. That one is taken, so the
  // pool gets 33. The free indices from 3 to 31 are passed over.
  for (uint32_t index : {1u, 2u, 32u}) ASSERT_TRUE(registry_->CreatePool(Spec(1, 0, 0, 4096, index), nullptr));
  omWiseBankRecord record;
  record.flags = kBankLoadByName;
  ASSERT_TRUE(registry_->Allocate(&record, omWisePoolRegistry::kDedicated, 8192));
  EXPECT_EQ(registry_->IndexOfPool(record.poolId), 33);
  EXPECT_EQ(registry_->DedicatedPools(), std::vector<int32_t>{record.poolId});
  // Giving it back destroys the dedicated pool.
  ASSERT_TRUE(registry_->Free(&record));
  EXPECT_EQ(record.poolId, -1);
  EXPECT_EQ(registry_->GetPoolId(33), -1);
  EXPECT_TRUE(registry_->DedicatedPools().empty());
}

TEST_F(PoolRegistryTest, TheAllocationCheckFollowsFreeBytesAndTheBlockSize) {
  // Pool 1 has fixed blocks of 1024 bytes and pool 2 takes any size up to its free bytes. Both
  // bounds are strict: 1023 passes and 1024 does not, 8191 passes and 8192 does not.
  ASSERT_TRUE(registry_->CreatePool(Spec(1, 1, 1024, 8192, 1), nullptr));
  ASSERT_TRUE(registry_->CreatePool(Spec(2, 0, 0, 8192, 2), nullptr));
  // Two pools exist, so a limit of 2 leaves no room for a dedicated one.
  registry_->SetLimit(2);
  omWiseBankRecord record;
  struct Case {
    int32_t index;
    uint32_t size;
    bool can;
  } cases[] = {
      {1, 1023, true},
      {1, 1024, false},  // the block size itself is refused
      {2, 8191, true},
      {2, 8192, false},
      {3, 10, false},                               // no pool there
      {omWisePoolRegistry::kDedicated, 10, false},  // two pools: at the limit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(registry_->CanAllocate(&record, c.index, c.size), c.can) << c.index << " " << c.size;
  }
  // A record that is only prepared takes no pool, so the limit that refused the last row does not
  // apply to it.
  record.flags = kBankPrepareOnly;
  EXPECT_TRUE(registry_->CanAllocate(&record, omWisePoolRegistry::kDedicated, 10));
}

TEST_F(PoolRegistryTest, RecordsBindAndGiveBackByTheirKind) {
  ASSERT_TRUE(registry_->CreatePool(Spec(1, 1, 4096, 8192, 1), nullptr));
  ASSERT_TRUE(registry_->CreatePool(Spec(1, 0, 0, 65536, 2), nullptr));
  // The flags decide whether a record gets memory and the index decides whose pool it uses. A bank
  // loaded by name is only bound to a pool, while one in memory also gets a block from it.
  struct Case {
    const char* name;
    uint32_t flags;
    int32_t index;
    bool memory;     // the record gets memory of its own
    bool dedicated;  // a pool made for it
  } cases[] = {
      {"by name", kBankLoadByName, 2, false, false},
      {"prepare only", kBankLoadByName | kBankPrepareOnly, omWisePoolRegistry::kDedicated, false, false},
      {"by name, dedicated", kBankLoadByName, omWisePoolRegistry::kDedicated, false, true},
      {"in memory, fixed blocks", 0, 1, true, false},
      {"in memory, any size", 0, 2, true, false},
      {"in memory, dedicated", 0, omWisePoolRegistry::kDedicated, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    omWiseBankRecord record;
    record.flags = c.flags;
    // 3000 bytes fit both the 4096-byte block of pool 1 and the free space of pool 2, so size is
    // not a reason to refuse any row.
    ASSERT_TRUE(registry_->Allocate(&record, c.index, 3000));
    EXPECT_EQ(record.memory != nullptr, c.memory);
    EXPECT_EQ(registry_->DedicatedPools().size(), c.dedicated ? 1u : 0u);
    if (!(c.flags & kBankPrepareOnly)) {
      EXPECT_NE(record.poolId, -1);
    }
    // Counted after the allocation, so a dedicated pool is included and has to be missing again
    // after Free. Shared pools must survive it.
    const size_t pools = registry_->PoolCount();
    ASSERT_TRUE(registry_->Free(&record));
    EXPECT_EQ(record.memory, nullptr);
    EXPECT_EQ(registry_->PoolCount(), c.dedicated ? pools - 1 : pools);
    // The id is expected to be reset where the record gave back memory or a pool of its own.
    if (!(c.flags & kBankPrepareOnly) && (c.memory || c.dedicated)) {
      EXPECT_EQ(record.poolId, -1);
    }
  }
}

TEST_F(PoolRegistryTest, AFullPoolRefusesAndAFailedFreeChangesNothing) {
  // The pool is exactly one block of 4096 bytes, so the first record uses it up with a request for
  // only 100.
  ASSERT_TRUE(registry_->CreatePool(Spec(1, 1, 4096, 4096, 1), nullptr));
  omWiseBankRecord a, b;
  ASSERT_TRUE(registry_->Allocate(&a, 1, 100));
  EXPECT_FALSE(registry_->Allocate(&b, 1, 100));
  EXPECT_EQ(b.memory, nullptr);
  omWiseBankRecord stranger;
  stranger.poolId = a.poolId;
  // An address 16 bytes inside the block is not one the pool handed out, so the free fails and the
  // record keeps its pool id.
  stranger.memory = static_cast<char*>(a.memory) + 16;
  EXPECT_FALSE(registry_->Free(&stranger));
  EXPECT_EQ(stranger.poolId, a.poolId);
  // The real owner can still free its block, which shows that the failed attempt left the pool as
  // it was.
  EXPECT_TRUE(registry_->Free(&a));
}

}  // namespace
