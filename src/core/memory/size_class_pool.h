// A pool of arrays of 8-byte elements by length class: built with (largest
// pooled length, step), it keeps one lock-free FixedAllocator per class of
// step, 2 x step, ... elements up to the largest, each growing by blocks of
// 64 arrays; longer arrays, and arrays of an empty class that cannot grow,
// come from the general allocator. The pool owns a 16-bit value at byte 6 of
// each element (the graphics layer keeps an interned name there): Alloc
// clears it, Free hands it to the release function given at construction.
//
// Threads: Alloc and Free from any thread (the class allocators are built on
// first use under the pool's lock). Alloc(0) answers null; Free must get the
// length the array was allocated with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

class FixedAllocator;
class oAllocator;

class SizeClassPool {
 public:
  static constexpr uint32_t kElementBytes = 8;
  static constexpr uint32_t kArraysPerBlock = 64;
  using ValueRelease = void (*)(uint16_t value);

  SizeClassPool(uint32_t largestPooled, uint32_t step, ValueRelease release = nullptr, oAllocator* general = nullptr);
  ~SizeClassPool();
  SizeClassPool(const SizeClassPool&) = delete;
  SizeClassPool& operator=(const SizeClassPool&) = delete;

  // An array of n elements with their 16-bit values cleared, 16-byte
  // aligned for the general allocator's arrays; null for n = 0 or when no
  // memory is left.
  void* Alloc(uint32_t n);
  void Free(void* array, uint32_t n);

  uint32_t ClassCount() const { return classCount_; }
  // Elements of class i (0-based), or 0 outside the classes.
  uint32_t ClassLength(uint32_t i) const { return i < classCount_ ? (i + 1) * step_ : 0; }
  // The class an array of n elements uses, or -1 for the general allocator.
  int32_t ClassOf(uint32_t n) const;

 private:
  static constexpr uint32_t kMaxClasses = 32;
  bool BuildClasses();

  uint32_t largest_;
  uint32_t step_;
  uint32_t classCount_;
  ValueRelease release_;
  oAllocator* general_;
  std::mutex lock_;
  bool built_ = false;
  FixedAllocator* classes_[kMaxClasses] = {};
};
