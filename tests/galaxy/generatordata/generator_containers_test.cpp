// The generator data's container instances where they add to the engine's.
#include <gtest/gtest.h>

#include "galaxy/generatordata/planet_colour_gradients.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/generatordata/wang_hash_traits.h"
#include "galaxy/model/fixed_point.h"

namespace generator_containers_test {

TEST(GeneratorContainers, SystemAddressMapGrowsFrom17To29Buckets) {
  oHashMap<uint64_t, SystemMetaData, oUInt64WangTraits> map;
  ASSERT_TRUE(map.InitBuckets());
  // The count stays below the 17 starting buckets here; the insert that brings it to 17 moves the
  // map to 29.
  for (uint64_t address = 1; address <= 16; ++address) map.FindOrInsert(address * 7919)->value.population = address;
  EXPECT_EQ(map.BucketCount(), 17u);
  map.FindOrInsert(17 * 7919)->value.population = 17;
  EXPECT_EQ(map.BucketCount(), 29u);
  // Looking the keys up again after the growth shows that no record was dropped or attached to
  // another key, since each population equals the multiplier of its own key.
  for (uint64_t address = 1; address <= 17; ++address) {
    const auto* node = map.Find(address * 7919);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value.population, address);
    EXPECT_EQ(node->value.government, 1u) << "a new record starts with its defaults";
  }
  EXPECT_EQ(oUInt64WangTraits::Hash(12345), WangHash64To32(12345));
}

TEST(GeneratorContainers, StopArrayKeepsItsReserveWhenEmptied) {
  PlanetColourGradients::Gradient stops;
  ASSERT_TRUE(stops.Reserve(8));
  for (int k = 0; k < 32; ++k) stops.Append({static_cast<float>(k), 0xFF000000u});
  const uint32_t grown = stops.Capacity();
  EXPECT_GE(grown, 32u);
  // Erasing from index 4 on leaves 4 of the 32 stops and gives storage back. The array may move
  // while doing so, so a pointer taken before the call can't be relied on afterwards; the returned
  // one marks the place.
  GradientStop* at = stops.EraseRange(stops.begin() + 4, stops.end());
  EXPECT_EQ(at, stops.begin() + 4) << "the position of first in the possibly moved storage";
  EXPECT_LT(stops.Capacity(), grown);
  stops.EraseRange(stops.begin(), stops.end());
  EXPECT_EQ(stops.Count(), 0u);
  EXPECT_EQ(stops.Capacity(), 8u) << "never below the reserve";
}

}  // namespace generator_containers_test

#include "galaxy/generatordata/grid_data.h"
#include "src/core/memory/allocator.h"

namespace generator_containers_test {

TEST(GridData, SizeReportAddsTheHeapBlock) {
  void* block = EngineHeapAlloc(16, 100, 0);
  ASSERT_NE(block, nullptr);
  const ResourceMemorySize size = GridData::MemorySize(block);
  EXPECT_EQ(size.first, 0u);
  // A fixed 28 bytes are counted on top of the heap block, so a block of at least the 100 bytes
  // asked for gives at least 128, and a null pointer gives 28 alone. The block size has to be read
  // before the block is freed.
  EXPECT_EQ(size.second, 28u + EngineHeapBlockSize(block));
  EXPECT_GE(size.second, 128u);
  EngineHeapFree(block);
  EXPECT_EQ(GridData::MemorySize(nullptr).second, 28u);
}

}  // namespace generator_containers_test
