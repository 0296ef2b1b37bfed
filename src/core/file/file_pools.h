// The file layer's pools of requests, references, file states and section
// readers: each hands out equal elements from its own free list under its own
// recursive lock and keeps returned elements for reuse. Any thread.
#pragma once

#include <cstddef>

#include "src/core/platform/locks.h"

class FileObjectPool {
 public:
  explicit FileObjectPool(size_t elementSize)
      : elementSize_(elementSize < sizeof(void*) ? sizeof(void*) : elementSize) {}
  FileObjectPool(const FileObjectPool&) = delete;
  FileObjectPool& operator=(const FileObjectPool&) = delete;

  // Null when the heap is exhausted.
  void* Alloc(size_t size);
  void Free(void* element);

 private:
  oCriticalSection lock_;
  void* free_ = nullptr;
  size_t elementSize_;
};

FileObjectPool& FileRequestPool();
FileObjectPool& FileReferencePool();
FileObjectPool& FileStatePool();
FileObjectPool& FileSectionReaderPool();
