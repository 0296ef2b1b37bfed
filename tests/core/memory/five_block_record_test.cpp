// The release of a record of five engine heap blocks.
#include <gtest/gtest.h>

#include "src/core/memory/allocator.h"
#include "src/core/memory/five_block_record.h"

namespace {

TEST(FiveBlockRecord, FreesEveryBlockAndClearsItsPointer) {
  FiveBlockRecord::Free(nullptr);  // nothing to do
  FiveBlockRecord record{};
  for (int i = 0; i < 5; ++i) record.blocks[i] = i == 2 ? nullptr : EngineHeapAlloc(16, 64 + 16 * i, 0);
  FiveBlockRecord::Free(&record);
  for (void* block : record.blocks) EXPECT_EQ(block, nullptr);
}

}  // namespace
