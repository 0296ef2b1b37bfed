// The event lists of the render classes: each concrete class owns a few
// subscriber slots (UpdateSlot: the 64-bit slot word and a service
// reference to its hub) and one static pass descriptor per (class, event),
// whose address is the list's key. When the hub runs, the descriptor
// commits the list's pending adds, runs its pass over the live entries with
// the event's argument and compacts the list when the pass met a hole or
// took a member out.
//
// Two pass forms: UpdatePass (subscriber_hub.h), whose handler answers
// true to leave the list, and EventPassNoRemoval below, whose handler's
// answer is ignored. Both run under the list's reader count and allocate
// nothing. The classes' lists come with the classes (planets and stars,
// rings and cells, layers); this header gives the forms and the slot
// operations they share.
//
// Threads: a hub may run its lists on job threads; one list runs one pass
// at a time. Slots change state only by compare-and-swap.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "src/core/app/subscriber_hub.h"

// The pass without removal: every live entry's handler is called with the
// argument; its answer does not take it out of the list.
template <typename Owner, auto SlotMember, typename Arg, auto Handler>
class EventPassNoRemoval final : public UpdatePassInvoker {
 public:
  using Value = std::remove_cvref_t<Arg>;

  static bool Run(ComponentUpdateSystem& list, const Value& argument) {
    return list.Walk([&argument](SubscriberSlot* slot) {
      (SlotOwner<Owner, SlotMember>(slot)->*Handler)(argument);
      return false;
    });
  }
  void Invoke(ComponentUpdateSystem& list, const void* argument) const override {
    list.CommitPendingAdds();
    if (Run(list, *static_cast<const Value*>(argument))) list.Compact();
  }
};

namespace render_slots {

// Subscribes a slot to its list in the hub its reference names: a slot
// already live, pending or moving answers its current list id and index;
// otherwise it is queued (retrying while it moves). The list, or null when
// the hub is not bound or the list cannot be made.
ComponentUpdateSystem* SubscribeInHub(UpdateSlot& slot, const UpdatePassInvoker& key);
// Takes a slot out of its list in a fixed global hub: nothing for a slot in
// state 0; otherwise the list of the slot's list id is found and the slot
// removed, retrying while it changes state.
void UnsubscribeGlobal(SubscriberSlot& slot, SubscriberHub& hub, const UpdatePassInvoker& key);

}  // namespace render_slots

// A pointer to an object with an atomic use count (the object's `useCount`
// member), assigned atomically: the new object's count goes up, the old
// one's down (nothing is deleted at 0), then the pointer is stored.
template <class T>
class UseCountedRef {
 public:
  UseCountedRef() = default;
  UseCountedRef(const UseCountedRef&) = delete;
  UseCountedRef& operator=(const UseCountedRef&) = delete;

  void Assign(T* object) {
    if (object != nullptr) object->useCount.fetch_add(1, std::memory_order_acq_rel);
    T* old = pointer_.exchange(object, std::memory_order_acq_rel);
    if (old != nullptr) old->useCount.fetch_sub(1, std::memory_order_acq_rel);
  }
  T* Get() const { return pointer_.load(std::memory_order_acquire); }

 private:
  std::atomic<T*> pointer_{nullptr};
};
