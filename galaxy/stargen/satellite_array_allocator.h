// SatelliteArrayAllocator: the storage of the primaries' satellite arrays of
// one generation state, by size classes of 1, 4, 8 and 16 pointers (kept on
// free lists of their own for reuse), longer arrays from the engine heap.
// An array that grows past its capacity takes the next class (after the
// last, twice the capacity).
//
// The allocator belongs to its generation state alone: it is not entered in
// any process-wide allocator list, and everything it holds is freed when the
// state goes. One job thread at a time.
#pragma once

#include <cstdint>

class SatelliteArrayAllocator {
 public:
  SatelliteArrayAllocator() = default;
  ~SatelliteArrayAllocator();
  SatelliteArrayAllocator(const SatelliteArrayAllocator&) = delete;
  SatelliteArrayAllocator& operator=(const SatelliteArrayAllocator&) = delete;

  // The capacity after `capacity` when one more element is needed.
  static uint32_t NextCapacity(uint32_t capacity);
  // An array of `capacity` pointers (capacity from NextCapacity); null when
  // no memory is left.
  void** Alloc(uint32_t capacity);
  void Free(void** array, uint32_t capacity);

 private:
  static constexpr uint32_t kClasses = 4;
  static int32_t ClassOf(uint32_t capacity);
  struct FreeArray {
    FreeArray* next;
  };
  FreeArray* free_[kClasses] = {};
};
