#include "src/core/memory/five_block_record.h"

#include "src/core/memory/allocator.h"

void FiveBlockRecord::Free(FiveBlockRecord* record) {
  if (record == nullptr) return;
  for (void*& block : record->blocks) {
    if (block != nullptr) EngineHeapFree(block);
    block = nullptr;
  }
}
