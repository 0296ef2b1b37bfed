/*
 * Hands out arrays of 8-byte elements from one fixed allocator per length class, or from the
 * general allocator when a length has no class. Alloc and Free both make that choice through
 * ClassOf from the length alone, so an array carries no record of where it came from. The class
 * allocators are built under the lock on first use; later calls only check the built_ flag.
 */
#include "src/core/memory/size_class_pool.h"

#include <cstring>
#include <new>

#include "src/core/memory/allocator.h"
#include "src/core/memory/fixed_allocator.h"
#include "src/core/platform/engine_assert.h"

SizeClassPool::SizeClassPool(uint32_t largestPooled, uint32_t step, ValueRelease release, oAllocator* general)
    : largest_(largestPooled),
      step_(step == 0 ? 1 : step),
      classCount_(0),
      release_(release),
      general_(general != nullptr ? general : DefaultAllocator()) {
  classCount_ = largest_ / step_;
  if (classCount_ > kMaxClasses) classCount_ = kMaxClasses;
}

SizeClassPool::~SizeClassPool() {
  for (uint32_t i = 0; i < classCount_; ++i) {
    if (classes_[i] != nullptr) {
      classes_[i]->~FixedAllocator();
      general_->Free(classes_[i]);
    }
  }
}

int32_t SizeClassPool::ClassOf(uint32_t n) const {
  // The limit is classCount_ * step_, not largest_: with largest 10 and step 4 there are two
  // classes, so 9 and 10 elements have none.
  if (n == 0 || n > classCount_ * step_) return -1;
  // Rounds up to a whole step: with step 4, length 4 gives class 0 and length 5 gives (5 + 3) / 4
  // - 1 = 1.
  return static_cast<int32_t>((n + step_ - 1) / step_ - 1);
}

bool SizeClassPool::BuildClasses() {
  std::lock_guard<std::mutex> guard(lock_);
  // Another thread may have finished the build while this one waited for the lock.
  if (built_) return true;
  for (uint32_t i = 0; i < classCount_; ++i) {
    void* memory = general_->AllocAligned(alignof(FixedAllocator), sizeof(FixedAllocator));
    if (memory == nullptr) return false;
    const uint32_t arrayBytes = ClassLength(i) * kElementBytes;
    classes_[i] = new (memory)
        FixedAllocator(general_, arrayBytes, FixedAllocator::kBlockHeaderBytes + kArraysPerBlock * arrayBytes);
  }
  // Set last, with release order, so a thread that reads true without the lock also sees every
  // class pointer.
  __atomic_store_n(&built_, true, __ATOMIC_RELEASE);
  return true;
}

void* SizeClassPool::Alloc(uint32_t n) {
  if (n == 0) return nullptr;
  void* array = nullptr;
  const int32_t cls = ClassOf(n);
  if (cls >= 0) {
    // Free knows the class by the length alone, so a class that cannot grow
    // answers null rather than lending a block of the general allocator.
    if (!__atomic_load_n(&built_, __ATOMIC_ACQUIRE) && !BuildClasses()) return nullptr;
    array = classes_[cls]->Alloc();
  } else {
    array = general_->AllocAligned(16, size_t{n} * kElementBytes);
  }
  if (array == nullptr) return nullptr;
  uint8_t* bytes = static_cast<uint8_t*>(array);
  // Free reads these two bytes of every element, so they must not hold leftovers; the other six
  // stay as the allocator gave them.
  for (uint32_t i = 0; i < n; ++i) std::memset(bytes + i * kElementBytes + 6, 0, 2);
  return array;
}

void SizeClassPool::Free(void* array, uint32_t n) {
  if (array == nullptr) return;
  uint8_t* bytes = static_cast<uint8_t*>(array);
  if (release_ != nullptr) {
    for (uint32_t i = 0; i < n; ++i) {
      uint16_t value;
      std::memcpy(&value, bytes + i * kElementBytes + 6, 2);
      if (value != 0) release_(value);
    }
  }
  const int32_t cls = ClassOf(n);
  if (cls >= 0) {
    classes_[cls]->Free(array);
  } else {
    general_->Free(array);
  }
}
