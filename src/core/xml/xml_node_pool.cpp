#include "src/core/xml/xml_node_pool.h"

#include <new>

#include "src/core/memory/allocator.h"
#include "src/core/xml/xml_document.h"

namespace {

// Slots hold a pointer in their first word while they wait to be taken
// again, and keep the 8-byte alignment of the objects built in them.
constexpr uint32_t XmlSlotBytes(size_t objectBytes) {
  return static_cast<uint32_t>((objectBytes + 7) & ~static_cast<size_t>(7));
}

char*& XmlNextBlock(char* block) { return *reinterpret_cast<char**>(block); }

}  // namespace

// --- Slot blocks ----------------------------------------------------------------

XmlNodePool::SlotSource::SlotSource(uint32_t bytesPerSlot, uint32_t bytesPerBlock)
    : slotBytes(bytesPerSlot), blockSize(bytesPerBlock) {}

void* XmlNodePool::SlotSource::TakeFromNextBlock() {
  char* block = currentBlock != nullptr ? XmlNextBlock(currentBlock) : firstBlock;
  if (block == nullptr) {
    block = static_cast<char*>(EngineHeapAlloc(16, blockSize, 0));
    if (block == nullptr) return nullptr;
    XmlNextBlock(block) = nullptr;
    if (currentBlock != nullptr) {
      XmlNextBlock(currentBlock) = block;
    } else {
      firstBlock = block;
    }
    blockBytes += blockSize;
  }
  currentBlock = block;
  const uint32_t slots = (blockSize - kSlotBlockHeaderBytes) / slotBytes;
  cursor = block + kSlotBlockHeaderBytes;
  end = cursor + static_cast<size_t>(slots) * slotBytes;
  void* slot = cursor;
  cursor += slotBytes;
  return slot;
}

void XmlNodePool::SlotSource::Rewind() {
  freeList = nullptr;
  currentBlock = nullptr;
  cursor = nullptr;
  end = nullptr;
}

void XmlNodePool::SlotSource::FreeBlocks() {
  for (char* block = firstBlock; block != nullptr;) {
    char* next = XmlNextBlock(block);
    EngineHeapFree(block);
    block = next;
  }
  firstBlock = nullptr;
  blockBytes = 0;
  Rewind();
}

// --- XmlNodePool ----------------------------------------------------------------

XmlNodePool::XmlNodePool()
    : elements_(XmlSlotBytes(sizeof(XmlElement)), kElementBlockBytes),
      attributes_(XmlSlotBytes(sizeof(XmlAttribute)), kAttributeBlockBytes) {}

XmlNodePool::~XmlNodePool() {
  ResetArena();
  elements_.FreeBlocks();
  attributes_.FreeBlocks();
}

void XmlNodePool::ResetArena() {
  for (void* chunk : chunks_) EngineHeapFree(chunk);
  chunks_.Free();
  cursor_ = nullptr;
  lastStart_ = nullptr;
  bytesLeft_ = 0;
  chunkBytes_ = 0;
  elements_.Rewind();
  attributes_.Rewind();
}

XmlNodePool* XmlNodePool::Create() {
  void* memory = EngineHeapAlloc(16, sizeof(XmlNodePool), 0);
  if (memory == nullptr) return nullptr;
  return ::new (memory) XmlNodePool();
}

void XmlNodePool::Release() {
  if (--refCount_ == 0) {
    this->~XmlNodePool();
    EngineHeapFree(this);
  }
}

void* XmlNodePool::ArenaAllocChunk(size_t bytes) {
  if (bytes == 0) return nullptr;
  const size_t size = (bytes + kArenaChunkGranule - 1) / kArenaChunkGranule * kArenaChunkGranule;
  void* chunk = EngineHeapAlloc(16, size, 0);
  if (chunk == nullptr) return nullptr;
  if (chunks_.Append(chunk) == nullptr) {
    EngineHeapFree(chunk);
    return nullptr;
  }
  chunkBytes_ += size;
  cursor_ = static_cast<char*>(chunk);
  bytesLeft_ = size;
  lastStart_ = cursor_;
  cursor_ += bytes;
  bytesLeft_ -= bytes;
  return lastStart_;
}
