// Level-of-detail weights read from a block in the resource arena: the
// input is the block, its first 32 bytes the record (two array records with
// raw offsets). Reading must refuse every count or span that does not check
// out and never read outside the block.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/streaming/stream_lod_weights.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(4) != ResourceArena::StartResult::kStarted) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(StreamLODWeightsRecord) || size > 4096) return 0;
  ResourceArena* arena = ResourceArena::Get();
  void* block = arena->Allocate(size);
  if (block == nullptr) return 0;
  std::memcpy(block, data, size);
  StreamLODWeights weights;
  oStringA error;
  if (StreamLODWeights::FromRecord(block, size, &weights, &error)) {
    float sum = 0.0f;
    for (uint32_t k = 0; k < 6; ++k) sum += StreamLODWeights::LevelValue(&weights, k, 0.5f);
    volatile float sink = sum;
    (void)sink;
  }
  arena->Free(block);
  return 0;
}
