// Where native decision nodes and their arrays live. MotionGraphNodePool
// (made at start-up by ScriptingStartUp) keeps one lock-free free list for
// each of the seven node object sizes that decisions use most; other sizes,
// and every node while no pool exists, come from the engine heap (16-byte
// aligned). Each node remembers its source and goes back to it, so nodes
// made before the pool existed are freed to the heap.
//
// Input-pointer arrays (length classes 1, 2, 4, 8) and weight arrays
// (classes 2, 4, 8) come from two shared array pools that build their
// classes on first use under their own lock; longer arrays come from the
// general allocator.
//
// Threads: allocation and release from any thread; Start and Stop on the
// start-up thread with no node alive.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>

class FixedAllocator;
class oAllocator;

class MotionGraphNodePool {
 public:
  static constexpr uint32_t kClassCount = 7;

  // The node object sizes of the pool's classes, in this order: the scope
  // end, the one-word result nodes, the on-entry scope, the random choice
  // scope end, the linear sequence of scopes, the random sequence scope
  // begin and the action handlers.
  static void ClassSizes(size_t sizes[kClassCount]);

  MotionGraphNodePool();
  ~MotionGraphNodePool();
  MotionGraphNodePool(const MotionGraphNodePool&) = delete;
  MotionGraphNodePool& operator=(const MotionGraphNodePool&) = delete;

  // The class of a node object of bytes, or -1.
  int32_t ClassOf(size_t bytes) const;
  // A node object of bytes: from its class, else the heap; null when no
  // memory is left.
  static void* Allocate(size_t bytes);
  static void Release(void* node);
  // Where a live node's memory came from: a class index, or -1 (the heap).
  static int32_t SourceOf(const void* node);

  // The pool nodes come from (null: the heap).
  static MotionGraphNodePool* Get();
  static bool Start();
  // Nodes still alive keep the stopped pool until the last of them goes.
  static void Stop();
  // The pool's nodes alive.
  int64_t Live() const { return live_.load(std::memory_order_relaxed); }

 private:
  struct Header;
  size_t sizes_[kClassCount];
  FixedAllocator* classes_[kClassCount] = {};
  std::atomic<int64_t> live_{0};
  std::atomic<bool> detached_{false};
};

// Arrays of one element size in a few length classes.
class MotionGraphArrayPool {
 public:
  MotionGraphArrayPool(uint32_t elementBytes, std::initializer_list<uint32_t> lengths);
  ~MotionGraphArrayPool();
  MotionGraphArrayPool(const MotionGraphArrayPool&) = delete;
  MotionGraphArrayPool& operator=(const MotionGraphArrayPool&) = delete;

  // Room for n elements, not cleared; null for n = 0 or when no memory is
  // left. Free must get the n the array was made with.
  void* Alloc(uint32_t n);
  void Free(void* array, uint32_t n);
  // The class an array of n elements uses (the shortest that holds it), or
  // -1 for the general allocator.
  int32_t ClassOf(uint32_t n) const;
  uint32_t ClassLength(uint32_t i) const { return i < count_ ? lengths_[i] : 0; }
  uint32_t ClassCount() const { return count_; }
  // True when array lies in one of the classes' blocks (exclusive use).
  bool Holds(const void* array) const;

 private:
  static constexpr uint32_t kMaxClasses = 4;
  static constexpr uint32_t kArraysPerBlock = 64;
  bool Build();

  uint32_t elementBytes_;
  uint32_t lengths_[kMaxClasses] = {};
  uint32_t count_ = 0;
  oAllocator* general_;
  std::mutex lock_;
  std::atomic<bool> built_{false};
  FixedAllocator* classes_[kMaxClasses] = {};
};

// The shared pools: node input pointers (1, 2, 4, 8) and weights (2, 4, 8).
MotionGraphArrayPool& MotionGraphInputArrays();
MotionGraphArrayPool& MotionGraphWeightArrays();

// A float array from the weight pool, sized once.
class MotionGraphWeightArray {
 public:
  MotionGraphWeightArray() = default;
  ~MotionGraphWeightArray() { Clear(); }
  MotionGraphWeightArray(const MotionGraphWeightArray&) = delete;
  MotionGraphWeightArray& operator=(const MotionGraphWeightArray&) = delete;

  // n copies of value (false when no memory is left: empty).
  bool Assign(uint32_t n, float value);
  void Clear();
  uint32_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  float& operator[](uint32_t i) { return data_[i]; }
  float operator[](uint32_t i) const { return data_[i]; }

 private:
  float* data_ = nullptr;
  uint32_t size_ = 0;
};
