#include "src/core/app/deferred_delete.h"

constinit DeferredDeleteList gDeferredDeleteList;

void DeferredDeleteList::Push(DeferredDeletable* object) {
  if (object == nullptr) return;
  DeferredDeletable* head = head_.load(std::memory_order_relaxed);
  do {
    object->deferredNext_ = head;
  } while (!head_.compare_exchange_weak(head, object, std::memory_order_release, std::memory_order_relaxed));
}

uint32_t DeferredDeleteList::DeleteAll() {
  // Taking the whole chain at once leaves nothing for a concurrent push to
  // race with.
  DeferredDeletable* object = head_.exchange(nullptr, std::memory_order_acquire);
  uint32_t count = 0;
  while (object != nullptr) {
    DeferredDeletable* next = object->deferredNext_;
    delete object;
    object = next;
    ++count;
  }
  return count;
}
