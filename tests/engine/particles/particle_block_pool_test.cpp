// The particle block pool and the particle system's start-up.
#include "engine/particles/particle_block_pool.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/particles/particle_system.h"
#include "src/core/text/symbol.h"

namespace {

// Checks how a byte budget becomes whole particle blocks, how the pool grows when it has none
// free, and where it stops. Take hands out blocks until the ceiling and then gives null; Return
// makes room again. The last test drives the same pool through Particles::StartUp and ShutDown,
// which also set and clear the shader's symbol.
TEST(ParticleBlockPool, TheBudgetReservesWholeBlocks) {
  struct Case {
    uint64_t budget;
    uint32_t total;
    uint32_t reservedBytes;
  } cases[] = {
      // 4 MiB: 1,351 blocks of 3,104 bytes (4,193,504 bytes) in one piece.
      {4194304, 1351, 16 + 4193504},
      {3104, 1, 16 + 3104},
      // Below one block nothing is reserved.
      {3103, 0, 0},
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    ParticleBlockPool pool(c.budget);
    EXPECT_EQ(pool.Total(), c.total);
    EXPECT_EQ(pool.Used(), 0u);
    EXPECT_EQ(pool.ReservedBytes(), c.reservedBytes);
  }
}

TEST(ParticleBlockPool, APoolBelowOneBlockGrowsBySixtyFour) {
  // Nothing is reserved until the first Take, which adds one piece of 16 + 64 * 3,104 = 198,672
  // bytes.
  ParticleBlockPool pool(100);
  ParticleBlock* block = pool.Take();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(pool.Used(), 1u);
  EXPECT_EQ(pool.ReservedBytes(), ParticleBlockPool::kGrowthBytes);
  EXPECT_EQ(ParticleBlockPool::kGrowthBytes, 16u + 64u * 3104u);
  // Blocks are whole and writable.
  block->particles[31].link = 7;
  pool.Return(block);
  EXPECT_EQ(pool.Used(), 0u);
}

TEST(ParticleBlockPool, TakingStopsAtTheCeilingAndResumesWhenBlocksReturn) {
  // A maxBlocks of 0 derives the ceiling from the reservation; any other value here replaces it,
  // so 12 wins over 80.
  struct Case {
    uint64_t budget;
    uint32_t maxBlocks;
    uint32_t ceiling;
  } cases[] = {
      {2 * 3104, 0, 64},    // 8 x 2 is below one growth step
      {10 * 3104, 0, 80},   // 8 x the reservation
      {10 * 3104, 12, 12},  // the setting
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ceiling);
    ParticleBlockPool pool(c.budget, c.maxBlocks);
    EXPECT_EQ(pool.MaxBlocks(), c.ceiling);
    std::vector<ParticleBlock*> held;
    while (ParticleBlock* block = pool.Take()) {
      held.push_back(block);
      // Ends the test if the pool never refuses, as the loop would otherwise not stop.
      ASSERT_LE(held.size(), c.ceiling);
    }
    EXPECT_EQ(held.size(), c.ceiling);
    EXPECT_EQ(pool.Used(), c.ceiling);
    pool.Return(held.back());
    held.pop_back();
    held.push_back(pool.Take());
    EXPECT_NE(held.back(), nullptr);
    for (ParticleBlock* block : held) pool.Return(block);
    EXPECT_EQ(pool.Used(), 0u);
  }
}

TEST(ParticleSystem, StartUpCreatesThePoolAndNamesTheShaderAndShutDownRemovesThem) {
  // The shader name is read back through the global symbol table, so the table is held until after
  // the last ShutDown.
  ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  Particles::ShutDown();  // not started: nothing to do
  Particles::StartUp(Particles::kDefaultBudgetBytes, nullptr);
  ASSERT_NE(Particles::Pool(), nullptr);
  EXPECT_EQ(Particles::Pool()->Total(), 1351u);
  EXPECT_EQ(Particles::Pool()->Used(), 0u);
  EXPECT_STREQ(oSymbolTable::Global()->GetText(Particles::ShaderName()), "AlphaParticleStandard");
  Particles::ShutDown();
  EXPECT_EQ(Particles::Pool(), nullptr);
  EXPECT_EQ(Particles::ShaderName(), 0u);
  Particles::ShutDown();

  // One byte short of a block: the pool exists but starts empty, and the ceiling comes from the
  // third argument.
  Particles::StartUp(3103, "OtherParticleShader", 5);
  ASSERT_NE(Particles::Pool(), nullptr);
  EXPECT_EQ(Particles::Pool()->Total(), 0u);
  EXPECT_EQ(Particles::Pool()->MaxBlocks(), 5u);
  EXPECT_STREQ(oSymbolTable::Global()->GetText(Particles::ShaderName()), "OtherParticleShader");
  Particles::ShutDown();
  oSymbolTable::ReleaseGlobal();
}

}  // namespace
