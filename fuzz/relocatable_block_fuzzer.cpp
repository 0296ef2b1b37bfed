// libFuzzer target for relocatable blocks: the input is the stream (first
// byte: byte order). A block is either refused with nothing allocated or
// read with every slot inside the block, pointing into it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "src/core/file/memory_stream.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/relocatable_block.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ResourceArena* arena = ResourceArena::Get();
  const size_t freeBefore = arena->FreeBytes();
  oMemoryStream stream(const_cast<uint8_t*>(data + 1), size - 1, size - 1, (data[0] & 1) != 0);
  uint32_t blockSize = 0;
  oStringA message;
  void* block = ReadRelocatableBlock(stream, &blockSize, &message);
  if (block == nullptr) {
    if (arena->FreeBytes() != freeBefore || message.IsEmpty()) std::abort();
    return 0;
  }
  if (!arena->Contains(block, blockSize == 0 ? 1 : blockSize)) std::abort();
  arena->Free(block);
  return 0;
}
