#include "src/core/file/zlib_support.h"

#include <cstring>

#include "src/core/memory/allocator.h"

voidpf ZlibEngineAlloc(voidpf, uInt items, uInt size) {
  const size_t bytes = static_cast<size_t>(items) * static_cast<size_t>(size);
  void* block = EngineHeapAlloc(16, bytes == 0 ? 1 : bytes, 0);
  if (block != nullptr) std::memset(block, 0, bytes);
  return block;
}

void ZlibEngineFree(voidpf, voidpf address) {
  if (address != nullptr) EngineHeapFree(address);
}

void ZlibUseEngineAllocator(z_stream& stream) {
  stream.zalloc = &ZlibEngineAlloc;
  stream.zfree = &ZlibEngineFree;
  stream.opaque = nullptr;
}
