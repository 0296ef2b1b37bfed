// XmlNodePool: the per-document source of elements, attributes and array
// storage. Elements and attributes are built in place in blocks of fixed
// size (one kind of slot per block), arrays come from a bump arena; the
// blocks and chunks are freed together when the pool goes.
//
// The pool is reference-counted with a plain integer: the document holds one
// reference and every element and attribute taken from it holds one more.
// A pool is used by one thread at a time, so nothing here locks or takes an
// atomic step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/containers/array.h"

class XmlNodePool {
 public:
  static constexpr uint32_t kElementBlockBytes = 65536;
  static constexpr uint32_t kAttributeBlockBytes = 19264;
  static constexpr uint32_t kArenaChunkGranule = 16384;
  // Each slot block opens with this many bytes: the link to the next block.
  static constexpr uint32_t kSlotBlockHeaderBytes = 16;

  // A new pool with reference count 1; null when memory runs out.
  static XmlNodePool* Create();

  void AddRef() { ++refCount_; }
  // Drops one reference; the last one destroys the pool and frees every
  // block and arena chunk.
  void Release();
  uint32_t RefCount() const { return refCount_; }

  // One element or attribute slot; each raises the reference count. Null
  // when memory runs out.
  void* AllocElement() { return TakeCounted(elements_); }
  void* AllocAttribute() { return TakeCounted(attributes_); }
  // Gives a slot back and drops its reference (which may destroy the pool).
  void FreeElement(void* element) {
    elements_.Give(element);
    Release();
  }
  void FreeAttribute(void* attribute) {
    attributes_.Give(attribute);
    Release();
  }

  // Arena storage, 16-byte aligned; 0 bytes gives null.
  void* ArenaAlloc(size_t bytes) {
    bytes = (bytes + 15) & ~static_cast<size_t>(15);
    if (bytes == 0 || bytesLeft_ < bytes) return ArenaAllocChunk(bytes);
    lastStart_ = cursor_;
    cursor_ += bytes;
    bytesLeft_ -= bytes;
    return lastStart_;
  }
  // Reclaims the bytes only when `memory` is the most recent allocation.
  void ArenaFree(void* memory) {
    if (memory == nullptr || memory != lastStart_) return;
    bytesLeft_ += static_cast<size_t>(cursor_ - lastStart_);
    cursor_ = lastStart_;
  }

  // Frees every arena chunk and starts the slot blocks over from their
  // beginning (the blocks are kept for the next tree). Only for a pool whose
  // sole reference is its document's (no element or attribute lives, so no
  // storage is in use): otherwise a document parsed again and again would
  // keep every earlier tree's arrays until it is destroyed.
  void ResetArena();

  // Bytes taken from the engine heap for arena chunks (for tests).
  size_t ArenaChunkBytes() const { return chunkBytes_; }
  // Bytes taken from the engine heap for element and attribute blocks.
  size_t SlotBlockBytes() const { return elements_.blockBytes + attributes_.blockBytes; }

 private:
  // Slots of one size, handed out in address order from a chain of blocks
  // (each opening with the link to the next); given-back slots wait on a
  // plain list, linked through their first word, and are taken first.
  struct SlotSource {
    SlotSource(uint32_t bytesPerSlot, uint32_t bytesPerBlock);
    void* Take() {
      if (freeList != nullptr) {
        void* slot = freeList;
        freeList = *static_cast<void**>(slot);
        return slot;
      }
      if (cursor != end) {
        void* slot = cursor;
        cursor += slotBytes;
        return slot;
      }
      return TakeFromNextBlock();
    }
    void Give(void* slot) {
      *static_cast<void**>(slot) = freeList;
      freeList = slot;
    }
    void* TakeFromNextBlock();
    // Back to the first slot of the first block, blocks kept.
    void Rewind();
    void FreeBlocks();

    void* freeList = nullptr;
    char* cursor = nullptr;  // next untaken slot of the current block
    char* end = nullptr;     // end of the current block's whole slots
    char* firstBlock = nullptr;
    char* currentBlock = nullptr;
    size_t blockBytes = 0;  // taken from the heap so far
    uint32_t slotBytes;
    uint32_t blockSize;
  };

  XmlNodePool();
  ~XmlNodePool();
  void* TakeCounted(SlotSource& source) {
    void* slot = source.Take();
    if (slot != nullptr) ++refCount_;
    return slot;
  }
  void* ArenaAllocChunk(size_t bytes);

  SlotSource elements_;
  SlotSource attributes_;
  oArray<void*> chunks_;
  char* cursor_ = nullptr;
  char* lastStart_ = nullptr;
  size_t bytesLeft_ = 0;
  size_t chunkBytes_ = 0;
  uint32_t refCount_ = 1;
};
