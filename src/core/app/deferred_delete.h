// Deferred deletion: an object whose last reference is dropped on a thread
// other than its owner's is handed to the owner's list and destroyed later,
// on the owner's thread. The caller compares its thread with the owner's
// and deletes directly when they are the same.
#pragma once

#include <atomic>
#include <cstdint>

// Base of objects that can be deferred: the table of virtual operations
// first, the list link second.
class DeferredDeletable {
 public:
  virtual ~DeferredDeletable() = default;

 private:
  friend class DeferredDeleteList;
  DeferredDeletable* deferredNext_ = nullptr;
};

// A lock-free list: any thread pushes, the owner deletes.
class DeferredDeleteList {
 public:
  constexpr DeferredDeleteList() = default;
  DeferredDeleteList(const DeferredDeleteList&) = delete;
  DeferredDeleteList& operator=(const DeferredDeleteList&) = delete;

  // Hands the object over; it must not be used by the caller afterwards.
  void Push(DeferredDeletable* object);
  // On the owner's thread: deletes every object pushed so far (through its
  // virtual destructor) and answers how many.
  uint32_t DeleteAll();
  bool IsEmpty() const { return head_.load(std::memory_order_acquire) == nullptr; }

 private:
  std::atomic<DeferredDeletable*> head_{nullptr};
};

// The process-wide list, owned by the thread that owns device objects.
extern DeferredDeleteList gDeferredDeleteList;
