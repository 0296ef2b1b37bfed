// libFuzzer target for the bank info block check: any bytes as the first
// stage of an AudioBank resource, placed in the resource arena. A refused
// block sets nothing; an accepted one has its table and three names inside
// the block.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/audio/bank_loader.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    FrameworkEarlySetUp();
    return ResourceArena::Start(16) == ResourceArena::StartResult::kStarted;
  }();
  if (!ready) std::abort();
  auto* block = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(size + 1, 16));
  if (!block) return 0;
  std::memcpy(block, data, size);
  block[size] = 0xEE;  // a byte past the block that must never be taken as a NUL
  auto* info = reinterpret_cast<omWiseBankInfo*>(block);
  oStringA error;
  if (size >= sizeof(omWiseBankInfo)) {
    std::memset(block + 16, 0, 20);  // the load-time slots
    if (info->SetAddresses(size, &error)) {
      const uint8_t* end = block + size;
      for (const char* name : {info->bankName.Get(), info->bankFileAuxName.Get(), info->mediaFileAuxName.Get()}) {
        if (!name || reinterpret_cast<const uint8_t*>(name) + std::strlen(name) >= end) std::abort();
      }
      if (info->streamedCount > 0 && reinterpret_cast<const uint8_t*>(info->table.Get() + info->streamedCount) > end) {
        std::abort();
      }
    } else if (!info->bankName.IsNull() || error.Length() == 0) {
      std::abort();
    }
  } else if (info->SetAddresses(size, &error)) {
    std::abort();  // shorter than its header
  }
  ResourceArena::Get()->Free(block);
  return 0;
}
