/*
 * Arrays of the four class sizes go back to a free list per class and are handed out again from
 * there, while other sizes pass straight through malloc and free.
 */
#include "galaxy/stargen/satellite_array_allocator.h"

#include <cstdlib>

namespace {
constexpr uint32_t kClassCapacity[4] = {1, 4, 8, 16};
}

SatelliteArrayAllocator::~SatelliteArrayAllocator() {
  for (FreeArray*& head : free_) {
    while (head != nullptr) {
      FreeArray* next = head->next;
      std::free(head);
      head = next;
    }
  }
}

uint32_t SatelliteArrayAllocator::NextCapacity(uint32_t capacity) {
  for (uint32_t c : kClassCapacity) {
    if (capacity < c) return c;
  }
  // 16 grows to 32. Above 0x40000000 the answer is 0, for which Alloc gives null.
  return capacity > 0x40000000u ? 0 : capacity * 2;
}

int32_t SatelliteArrayAllocator::ClassOf(uint32_t capacity) {
  for (int32_t i = 0; i < 4; ++i) {
    if (kClassCapacity[i] == capacity) return i;
  }
  return -1;
}

void** SatelliteArrayAllocator::Alloc(uint32_t capacity) {
  if (capacity == 0) return nullptr;
  const int32_t c = ClassOf(capacity);
  if (c >= 0 && free_[c] != nullptr) {
    FreeArray* array = free_[c];
    free_[c] = array->next;
    return reinterpret_cast<void**>(array);
  }
  return static_cast<void**>(std::malloc(sizeof(void*) * capacity));
}

// `capacity` must be the one given to Alloc, as it alone picks the free list.
void SatelliteArrayAllocator::Free(void** array, uint32_t capacity) {
  if (array == nullptr) return;
  const int32_t c = ClassOf(capacity);
  if (c < 0) {
    std::free(array);
    return;
  }
  FreeArray* node = reinterpret_cast<FreeArray*>(array);
  // The link overwrites the array's first element, so even a one-pointer array can hold it.
  node->next = free_[c];
  free_[c] = node;
}
