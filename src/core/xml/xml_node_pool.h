// XmlNodePool: the per-document source of elements, attributes and array
// storage. Elements and attributes come from two fixed allocators, arrays
// from a bump arena whose chunks are freed together when the pool goes.
//
// The pool is reference-counted with a plain integer: the document holds one
// reference and every element and attribute taken from it holds one more.
// A pool is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/memory/fixed_allocator.h"

class XmlNodePool {
 public:
  static constexpr uint32_t kElementBlockBytes = 65536;
  static constexpr uint32_t kAttributeBlockBytes = 19264;
  static constexpr uint32_t kArenaChunkGranule = 16384;

  // A new pool with reference count 1; null when memory runs out.
  static XmlNodePool* Create();

  void AddRef() { ++refCount_; }
  // Drops one reference; the last one destroys the pool and frees every
  // arena chunk.
  void Release();
  uint32_t RefCount() const { return refCount_; }

  // One element or attribute slot; each raises the reference count.
  void* AllocElement();
  void* AllocAttribute();
  // Gives a slot back and drops its reference (which may destroy the pool).
  void FreeElement(void* element);
  void FreeAttribute(void* attribute);

  // Arena storage, 16-byte aligned; 0 bytes gives null.
  void* ArenaAlloc(size_t bytes);
  // Reclaims the bytes only when `memory` is the most recent allocation.
  void ArenaFree(void* memory);

  // Frees every arena chunk. Only for a pool whose sole reference is its
  // document's (no element or attribute lives, so no storage is in use):
  // otherwise a document parsed again and again would keep every earlier
  // tree's arrays until it is destroyed.
  void ResetArena();

  // Bytes taken from the engine heap for arena chunks (for tests).
  size_t ArenaChunkBytes() const { return chunkBytes_; }

 private:
  XmlNodePool();
  ~XmlNodePool();

  FixedAllocator elements_;
  FixedAllocator attributes_;
  oArray<void*> chunks_;
  char* cursor_ = nullptr;
  char* lastStart_ = nullptr;
  size_t bytesLeft_ = 0;
  size_t chunkBytes_ = 0;
  uint32_t refCount_ = 1;
};
