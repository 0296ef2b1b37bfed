/*
 * Hands out arrays rounded up to a size class and takes them back. BuildClasses turns the class
 * list into a table from count to class; Allocate picks an allocator with it, and Free looks up
 * the stored capacity in the same table. The Storage record ties an array to its origin, so its
 * capacity and heap fields must come back unchanged.
 */
#include "galaxy/sectors/list_storage_pool.h"

#include <new>

#include "src/core/memory/fixed_allocator.h"
#include "src/core/platform/engine_assert.h"
#include "src/core/platform/scoped_lock.h"

const uint32_t ListStoragePool::kPointerClasses[] = {4, 8, 16, 32, 64, 128, 0};
const uint32_t ListStoragePool::kStarRecordClasses[] = {2, 4, 6, 8, 10, 12, 16, 20, 24, 0};
const uint32_t ListStoragePool::kIdClasses[] = {4, 8, 16, 32, 64, 0};

ListStoragePool::ListStoragePool(uint32_t elementBytes, const uint32_t* classes)
    : classes_(classes), elementBytes_(elementBytes) {
  while (classes_[classCount_] != 0) ++classCount_;
  ENGINE_ASSERT(classCount_ > 0 && classCount_ <= kMaxClasses);
}

ListStoragePool::~ListStoragePool() {
  for (FixedAllocator*& allocator : allocators_) {
    delete allocator;
    allocator = nullptr;
  }
  delete[] classOfCount_;
}

bool ListStoragePool::BuildClasses() {
  const uint32_t largest = classes_[classCount_ - 1];
  classOfCount_ = new (std::nothrow) uint8_t[largest + 1];
  if (classOfCount_ == nullptr) return false;
  uint32_t c = 0;
  // For classes 4, 8, 16 the counts 0 to 4 map to class 0 and 5 to 8 to class 1. The single
  // forward pass works because the classes rise.
  for (uint32_t n = 0; n <= largest; ++n) {
    while (classes_[c] < n) ++c;
    classOfCount_[n] = static_cast<uint8_t>(c);
  }
  for (uint32_t i = 0; i < classCount_; ++i) {
    allocators_[i] = new (std::nothrow) OwnedFixedAllocator(classes_[i] * elementBytes_);
    if (allocators_[i] == nullptr) return false;
  }
  built_ = true;
  return true;
}

ListStoragePool::Storage ListStoragePool::Allocate(uint32_t count) {
  Storage storage;
  if (count == 0) return storage;
  {
    oScopedLock<oCriticalSection> guard(lock_);
    if ((built_ || BuildClasses()) && count <= classes_[classCount_ - 1]) {
      const uint32_t c = classOfCount_[count];
      storage.data = allocators_[c]->Alloc();
      if (storage.data != nullptr) {
        storage.capacity = classes_[c];
        return storage;
      }
    }
  }
  storage.data = ::operator new(static_cast<size_t>(count) * elementBytes_, std::nothrow);
  storage.capacity = storage.data != nullptr ? count : 0;
  storage.heap = true;
  return storage;
}

void ListStoragePool::Free(const Storage& storage) {
  if (storage.data == nullptr) return;
  if (storage.heap) {
    ::operator delete(storage.data);
    return;
  }
  oScopedLock<oCriticalSection> guard(lock_);
  ENGINE_ASSERT(built_ && storage.capacity <= classes_[classCount_ - 1]);
  // A class size maps back to its own class, so the capacity is enough to find the allocator: 7
  // star records get capacity 8 from class 3 and return to class 3.
  allocators_[classOfCount_[storage.capacity]]->Free(storage.data);
}
