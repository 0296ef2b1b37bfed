// Subscriber hubs: the per-type update lists through which components,
// activities and event sources get their per-frame and per-event work.
//
// A SubscriberHub holds per-type lists (ComponentUpdateSystem), each
// identified by a signed list id and a static UpdatePassInvoker, the list's
// key, which runs the pass over the list. SubscriberHub::Run visits the lists
// in ascending list id and hands each one with entries to its invoker.
//
// A member joins a list through a SubscriberSlot, a 64-bit tagged word that
// sits in the member:
//   bit 0       lock
//   bits 1-3    state: 0 none, 1 live, 2 pending add, 3 moving out of the
//               live array, 4 moving out of the pending array, 5 removed
//               (moving, in no array); 6 and 7 are never used
//   bits 4-31   index in the live or pending array
//   bits 32-63  list id (signed)
// The word is changed only by compare-and-swap. States 3 to 5 are
// transitional: an operation that meets one waits and reads again.
//
// Locking rules:
//   - each list has two lock words, one per array: a reader count in the
//     low bits and the writer mark 0xF0000000. A pass holds a reader count
//     on the live array while it walks it; commit, compact and removal from
//     outside a pass hold the writer mark, so once an unsubscribe has
//     returned the member is never run again.
//   - a removal made by an update function (inside the pass over that same
//     list, on the pass's thread) clears the entry at once.
//   - the slot lock is taken last and held only for a few instructions.
//   - a list is run by one thread at a time (a hub's passes run one after
//     another on the thread that runs the hub); a pass must not run its own
//     hub, and an update must not move another member of the list it runs in.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "src/core/containers/array.h"
#include "src/core/platform/locks.h"
#include "src/core/serialisation/service_registry.h"

class ComponentUpdateSystem;
class SubscriberHub;
class UpdatePassInvoker;
struct UpdateSlot;

class SubscriberSlot {
 public:
  enum State : uint32_t {
    kNone = 0,
    kLive = 1,
    kPending = 2,
    kMovingLive = 3,
    kMovingPending = 4,
    kRemoved = 5,
  };
  static constexpr uint64_t kLockBit = 1;
  static constexpr uint32_t kMaxIndex = 0x0FFFFFFFu;

  SubscriberSlot() = default;
  SubscriberSlot(const SubscriberSlot&) = delete;
  SubscriberSlot& operator=(const SubscriberSlot&) = delete;

  // Word layout.
  static constexpr uint64_t MakeWord(uint32_t state, uint32_t index, int32_t listId) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(listId)) << 32) |
           (static_cast<uint64_t>(index & kMaxIndex) << 4) | (static_cast<uint64_t>(state & 7u) << 1);
  }
  static constexpr uint32_t StateOf(uint64_t word) { return static_cast<uint32_t>(word >> 1) & 7u; }
  static constexpr uint32_t IndexOf(uint64_t word) { return static_cast<uint32_t>(word >> 4) & kMaxIndex; }
  static constexpr int32_t ListIdOf(uint64_t word) { return static_cast<int32_t>(static_cast<uint32_t>(word >> 32)); }
  static constexpr bool IsLocked(uint64_t word) { return (word & kLockBit) != 0; }

  uint64_t Word() const { return word_.load(std::memory_order_acquire); }
  uint32_t GetState() const { return StateOf(Word()); }
  uint32_t GetIndex() const { return IndexOf(Word()); }
  int32_t GetListId() const { return ListIdOf(Word()); }

  // Spins until it sets the lock bit by compare-and-swap; returns the word
  // (lock bit set). Hold it briefly and take no other lock meanwhile.
  static uint64_t Lock(SubscriberSlot& slot);
  // Stores the word with the lock bit clear.
  static void Unlock(SubscriberSlot& slot, uint64_t word);

  // The one subscribe operation: nothing when the slot is live or pending
  // (or being moved, which leaves it pending in its new list); otherwise
  // finds or creates the list (slot's list id, key) in the hub and queues
  // the slot (state 2), trying again until it is queued, live or pending.
  // Answers the list, null when the list or its entry could not be
  // allocated.
  static ComponentUpdateSystem* Subscribe(SubscriberSlot& slot, SubscriberHub& hub, const UpdatePassInvoker& key);
  // The one unsubscribe operation: nothing in state 0; otherwise removes
  // the slot from the live or pending array of its list in the hub (state 0,
  // list id kept), trying again while the slot is moving. True when the slot
  // ends in state 0; false when it is listed somewhere else than under this
  // hub and key (it is left alone).
  static bool Unsubscribe(SubscriberSlot& slot, SubscriberHub& hub, const UpdatePassInvoker& key);
  // Gives the slot the list id `listId`. An idle slot only records it; a
  // live or pending slot in another list goes through the moving states:
  // it leaves its old list and is queued in the list (listId, key), where
  // it first runs after the next commit. Answers the slot word before the
  // move (lock bit clear).
  static uint64_t MoveToList(SubscriberSlot& slot, SubscriberHub& hub, const UpdatePassInvoker& key, int32_t listId);

  // The same operations for a given global hub.
  static ComponentUpdateSystem* SubscribeHub(SubscriberSlot& slot, SubscriberHub& hub, const UpdatePassInvoker& key) {
    return Subscribe(slot, hub, key);
  }
  static bool UnsubscribeHub(SubscriberSlot& slot, SubscriberHub& hub, const UpdatePassInvoker& key) {
    return Unsubscribe(slot, hub, key);
  }
  // The frame-update hub.
  static ComponentUpdateSystem* SubscribeFrameUpdate(SubscriberSlot& slot, const UpdatePassInvoker& key);
  static bool UnsubscribeFrameUpdate(SubscriberSlot& slot, const UpdatePassInvoker& key);
  // The frame-end hub.
  static ComponentUpdateSystem* SubscribeFrameEnd(SubscriberSlot& slot, const UpdatePassInvoker& key);
  static bool UnsubscribeFrameEnd(SubscriberSlot& slot, const UpdatePassInvoker& key);
  // The material-rebuild hub.
  static bool UnsubscribeMaterialRebuild(SubscriberSlot& slot, const UpdatePassInvoker& key);

  // The hub that an UpdateSlot's own service reference names (nothing, and
  // null or false, while the reference does not resolve to a hub).
  static ComponentUpdateSystem* SubscribeLocal(UpdateSlot& slot, const UpdatePassInvoker& key);
  static bool UnsubscribeLocal(UpdateSlot& slot, const UpdatePassInvoker& key);
  // MoveToList in the UpdateSlot's hub; an idle slot only records the id
  // (also while its hub is not bound yet).
  static uint64_t MoveToList(UpdateSlot& slot, const UpdatePassInvoker& key, int32_t listId);
  // Other names of the same move.
  static uint64_t MoveToOwner(UpdateSlot& slot, const UpdatePassInvoker& key, int32_t listId) {
    return MoveToList(slot, key, listId);
  }
  static uint64_t MoveToList2(UpdateSlot& slot, const UpdatePassInvoker& key, int32_t listId) {
    return MoveToList(slot, key, listId);
  }

 private:
  friend class ComponentUpdateSystem;
  std::atomic<uint64_t> word_{0};
};
static_assert(sizeof(SubscriberSlot) == 8);

// A subscriber slot followed by the service reference of its hub. The
// reference, once resolved, points at the SubscriberHub itself.
struct UpdateSlot {
  SubscriberSlot slot;
  ServiceRef hub;

  SubscriberHub* Hub() const { return hub.IsResolved() ? hub.Get<SubscriberHub>() : nullptr; }
  // Binds the hub to a service an owner's lookup found; nothing for null.
  void BindHub(void* service) {
    if (service == nullptr) return;
    hub.id = ServiceRef::kResolved;
    hub.pointer = service;
  }
};
static_assert(offsetof(UpdateSlot, slot) == 0, "a list cell holds the address of the UpdateSlot");

// The static key of a list, which runs the pass over it. Every member of
// one class and pass shares one list per hub and list id.
class UpdatePassInvoker {
 public:
  // Runs the pass over the list with the hub run's argument.
  virtual void Invoke(ComponentUpdateSystem& list, const void* argument) const = 0;

 protected:
  ~UpdatePassInvoker() = default;
};

// One per-type list of a hub.
class ComponentUpdateSystem {
 public:
  static constexpr uint32_t kWriterMark = 0xF0000000u;

  ComponentUpdateSystem(SubscriberHub* hub, int32_t listId, const UpdatePassInvoker* key);
  ~ComponentUpdateSystem() = default;
  ComponentUpdateSystem(const ComponentUpdateSystem&) = delete;
  ComponentUpdateSystem& operator=(const ComponentUpdateSystem&) = delete;

  int32_t ListId() const { return listId_; }
  const UpdatePassInvoker& Key() const { return *key_; }
  SubscriberHub* Hub() const { return hub_; }

  // For a slot in state 0 with this list's id: appends it to the pending
  // array, sets state 2 with its pending index and marks the hub as
  // subscribed to. True when queued.
  bool QueueAdd(SubscriberSlot& slot);
  // Appends the slot to the pending array and sets state 2 with that index
  // (and this list's id), without the state test: the last step of a move.
  // False when the array could not grow (the slot is then left in state 0).
  bool AppendPending(SubscriberSlot& slot);
  // Moves the pending slots into the live array (state 1, their live index)
  // under both writer marks. Slots that are being moved out are left to
  // their mover.
  void CommitPendingAdds();
  // Removes a slot in state 1 or 2 of this list: clears its cell and sets
  // state 0 (index 0, list id kept). A slot that is being moved out of this
  // list is taken out the same way; its move then only records the new id.
  // True when removed.
  bool RemoveSlot(SubscriberSlot& slot);
  // For a slot in state 3 or 4: clears its cell and sets state 5. False when
  // the slot is no longer moving (a removal took it out).
  bool MarkRemoved(SubscriberSlot& slot);
  // Fills the holes of the live array with entries from its end, rewriting
  // their indexes, and trims it.
  void Compact();

  // The walk of a pass: takes a reader count on the live array, visits the
  // cells in index order and calls update(slot) for each filled one; a
  // member whose update answers true leaves the list. Answers true when a
  // cell was empty or a member left (the list then wants compacting).
  template <typename Update>
  bool Walk(Update&& update);
  // The material-rebuild pass: Walk with a plain function and the frame's
  // render context.
  bool RunMaterialRebuild(bool (*rebuild)(SubscriberSlot* slot, const void* renderContext), const void* renderContext);

  uint32_t LiveCount() const { return liveCount_.load(std::memory_order_acquire); }
  uint32_t PendingCount() const { return pendingCount_.load(std::memory_order_acquire); }
  bool HasEntries() const { return LiveCount() != 0 || PendingCount() != 0; }
  // The slot in a live cell (null for a hole). Callers hold the reader count
  // or the writer mark.
  SubscriberSlot* LiveEntry(uint32_t index) const;
  uint32_t LiveLockWord() const { return liveLock_.load(std::memory_order_acquire); }

  // Internal results, also used by the slot operations.
  enum class Outcome { kDone, kNotMember, kBusy, kNoMemory };
  Outcome TryQueueAdd(SubscriberSlot& slot);
  Outcome TryRemove(SubscriberSlot& slot);

  // The next list of the hub in running order.
  ComponentUpdateSystem* NextInHub() const { return next_.load(std::memory_order_acquire); }

  // The walks in progress on one thread, innermost first.
  struct WalkFrame {
    const ComponentUpdateSystem* list;
    WalkFrame* outer;
  };

 private:
  friend class SubscriberHub;

  void BeginWalk(WalkFrame& frame);
  void EndWalk(WalkFrame& frame);
  bool WalkedByThisThread() const;
  // The fast way out for a member whose update answered true.
  void LeaveAfterUpdate(uint32_t index, SubscriberSlot* slot);

  SubscriberHub* hub_;
  int32_t listId_;
  const UpdatePassInvoker* key_;
  std::atomic<ComponentUpdateSystem*> next_{nullptr};
  // Lock words: reader count below, writer mark 0xF0000000.
  std::atomic<uint32_t> liveLock_{0};
  std::atomic<uint32_t> pendingLock_{0};
  std::atomic<uint32_t> liveCount_{0};
  std::atomic<uint32_t> pendingCount_{0};
  oArray<SubscriberSlot*> live_;
  oArray<SubscriberSlot*> pending_;
};

template <typename Update>
bool ComponentUpdateSystem::Walk(Update&& update) {
  WalkFrame frame;
  BeginWalk(frame);
  bool result = false;
  // The live array keeps its storage and cells while a reader count is held
  // (commit, compact and removals from other threads hold the writer mark;
  // its release and the reader count's acquire order their writes before
  // this walk),
  // so the walk reads the cells in place; only this walk's own removals
  // clear cells meanwhile.
  const uint32_t count = LiveCount();
  SubscriberSlot** cells = live_.Data();
  for (uint32_t i = 0; i < count; ++i) {
    SubscriberSlot* slot = std::atomic_ref<SubscriberSlot*>(cells[i]).load(std::memory_order_relaxed);
    if (slot == nullptr) {
      result = true;
      continue;
    }
    if (update(slot)) {
      result = true;
      LeaveAfterUpdate(i, slot);
    }
  }
  EndWalk(frame);
  return result;
}

class SubscriberHub {
 public:
  // Links the hub into the global list of hubs (construction order).
  SubscriberHub();
  // Unlinks it and frees its lists.
  ~SubscriberHub();

  // Frees every list of the hub (the final shut-down does this for hubs that
  // outlive the heaps, such as the global hubs); slots still listed are
  // forgotten. Not while a pass runs.
  void ReleaseLists();
  SubscriberHub(const SubscriberHub&) = delete;
  SubscriberHub& operator=(const SubscriberHub&) = delete;

  // The list (listId, key), created when missing; null when it cannot be
  // allocated.
  ComponentUpdateSystem* FindList(int32_t listId, const UpdatePassInvoker& key);
  // The list when it exists.
  ComponentUpdateSystem* FindExistingList(int32_t listId, const UpdatePassInvoker& key) const;

  // Runs, synchronously on the calling thread and in ascending list id
  // (lists of one id in the order they were created), every list with live
  // or pending entries through its invoker with the argument. True when a
  // list ran.
  bool Run(const void* argument);
  // True when the hub ran nothing in its last two runs and nothing
  // subscribed since.
  bool IsIdle() const;
  // True when the hub holds no lists.
  bool IsEmpty() const { return CountLists() == 0; }
  uint32_t CountLists() const { return listCount_.load(std::memory_order_acquire); }

  // A slot was queued in one of the hub's lists.
  void MarkSubscribed() { subscribedSince_.store(true, std::memory_order_release); }

  // The lists in running order.
  ComponentUpdateSystem* FirstList() const { return firstList_.load(std::memory_order_acquire); }

  // The global list of hubs, in construction order.
  static SubscriberHub* FirstHub();
  SubscriberHub* NextHub() const { return nextHub_; }

 private:
  std::atomic<ComponentUpdateSystem*> firstList_{nullptr};
  std::atomic<uint32_t> listCount_{0};
  // Bit 0: the last run ran a list; bit 1: the run before.
  std::atomic<uint32_t> ranHistory_{0};
  std::atomic<bool> subscribedSince_{false};
  oSpinLock listLock_;
  SubscriberHub* previousHub_ = nullptr;
  SubscriberHub* nextHub_ = nullptr;
};

// The global hubs that the slot operations above name.
extern SubscriberHub gFrameUpdateHub;
extern SubscriberHub gFrameEndHub;
extern SubscriberHub gMaterialRebuildHub;

// Joining and leaving a given list directly.
struct UpdateEntry {
  // Queues the entry in the list unless it is already live, pending or
  // moving. The entry's list id must be the list's (false otherwise, and on
  // allocation failure).
  static bool Activate(SubscriberSlot& entry, ComponentUpdateSystem& list);
  // Removes the entry from the list (a pending add is cancelled, a live
  // entry removed); nothing when it is not in the list.
  static void Deactivate(SubscriberSlot& entry, ComponentUpdateSystem& list);
};

// The address of the object of type Owner whose member `SlotMember` (a
// SubscriberSlot or an UpdateSlot) holds the slot.
// SlotOffset is the member's byte offset in Owner, measured once.
template <typename Owner, auto SlotMember>
std::ptrdiff_t SlotOffset() {
  static const std::ptrdiff_t offset = [] {
    alignas(Owner) static unsigned char storage[sizeof(Owner)];
    Owner* probe = reinterpret_cast<Owner*>(storage);
    return reinterpret_cast<char*>(&(probe->*SlotMember)) - reinterpret_cast<char*>(probe);
  }();
  return offset;
}
template <typename Owner, auto SlotMember>
Owner* SlotOwner(SubscriberSlot* slot) {
  return reinterpret_cast<Owner*>(reinterpret_cast<char*>(slot) - SlotOffset<Owner, SlotMember>());
}

// The invoker of one pass: commits the pending adds, walks the list calling
// Owner::*Update with the hub run's argument (of type Arg) and compacts the
// list when the walk met a hole or a member left.
template <typename Owner, auto SlotMember, typename Arg, bool (Owner::*Update)(Arg)>
class UpdatePass final : public UpdatePassInvoker {
 public:
  using Value = std::remove_cvref_t<Arg>;

  // The walk alone; answers whether the list wants compacting.
  static bool Run(ComponentUpdateSystem& list, const Value& argument) {
    const std::ptrdiff_t offset = SlotOffset<Owner, SlotMember>();
    if constexpr (std::is_reference_v<Arg>) {
      return list.Walk([&argument, offset](SubscriberSlot* slot) {
        return (reinterpret_cast<Owner*>(reinterpret_cast<char*>(slot) - offset)->*Update)(argument);
      });
    } else {
      // A value argument is copied once, so that the members' own writes
      // never make the walk read it again.
      return list.Walk([value = argument, offset](SubscriberSlot* slot) {
        return (reinterpret_cast<Owner*>(reinterpret_cast<char*>(slot) - offset)->*Update)(value);
      });
    }
  }

  void Invoke(ComponentUpdateSystem& list, const void* argument) const override {
    list.CommitPendingAdds();
    if (Run(list, *static_cast<const Value*>(argument))) list.Compact();
  }
};
