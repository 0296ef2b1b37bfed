/*
 * Keeps subscribers in lists chained under hubs and runs a hub's lists in one pass. A new
 * subscriber goes into a list's pending array, CommitPendingAdds carries it over to the live array
 * that walks read, removal leaves a null cell and Compact closes the holes. Each slot's word packs
 * a lock bit, a state, a cell index and a list id, so a slot leads straight to its own cell. Where
 * several locks are held, the order is live array, pending array, slot word. Reads of a word
 * without its lock are hints that are checked again under the locks.
 */
#include "src/core/app/subscriber_hub.h"

#include <new>

namespace {

using Outcome = ComponentUpdateSystem::Outcome;
constexpr uint32_t kHubWriterMark = ComponentUpdateSystem::kWriterMark;

// The walks in progress on this thread, innermost first.
thread_local ComponentUpdateSystem::WalkFrame* tSubscriberWalks = nullptr;

// The global list of hubs, in construction order.
constinit oSpinLock gSubscriberHubChainLock;
// Constant initialisation matters here: hubs with static storage link themselves in from their
// constructors, which may run before other initialisers of this unit, and they must find the lock
// and both ends ready.
constinit SubscriberHub* gFirstSubscriberHub = nullptr;
constinit SubscriberHub* gLastSubscriberHub = nullptr;

void SubscriberBackOff() { SpinPause(BackoffQuanta() * 16); }

// Reader side of a list's lock word: waits while a writer holds the mark.
void ListReadLock(std::atomic<uint32_t>& word) {
  // The exchange succeeds only if the word is still the one loaded, so a mark set between the two
  // steps sends the reader back to wait instead of being overlooked.
  for (;;) {
    uint32_t value = word.load(std::memory_order_relaxed);
    if ((value & kHubWriterMark) == 0 &&
        word.compare_exchange_weak(value, value + 1, std::memory_order_acquire, std::memory_order_relaxed)) {
      return;
    }
    SubscriberBackOff();
  }
}

void ListReadUnlock(std::atomic<uint32_t>& word) { word.fetch_sub(1, std::memory_order_release); }

// Writer side: sets the mark (which keeps new readers out), then waits for
// the readers to drain.
void ListWriteLock(std::atomic<uint32_t>& word) {
  // With two readers inside, the word becomes the mark plus 2 and falls to the mark alone as each
  // reader subtracts 1; then the writer goes on. A thread that holds a reader count on the same
  // word must not come here, since it would wait for itself.
  for (;;) {
    uint32_t value = word.load(std::memory_order_relaxed);
    if ((value & kHubWriterMark) == 0 &&
        word.compare_exchange_weak(value, value | kHubWriterMark, std::memory_order_acquire,
                                   std::memory_order_relaxed)) {
      break;
    }
    SubscriberBackOff();
  }
  while ((word.load(std::memory_order_acquire) & ~kHubWriterMark) != 0) SubscriberBackOff();
}

void ListWriteUnlock(std::atomic<uint32_t>& word) { word.fetch_and(~kHubWriterMark, std::memory_order_release); }

// The cells are plain pointers in an array, yet a removal made from inside a walk clears one under
// a reader count, while other threads may be reading the same array. Both sides therefore go
// through atomic access.
SubscriberSlot* LoadListCell(SubscriberSlot*& cell) {
  return std::atomic_ref<SubscriberSlot*>(cell).load(std::memory_order_acquire);
}

void StoreListCell(SubscriberSlot*& cell, SubscriberSlot* value) {
  std::atomic_ref<SubscriberSlot*>(cell).store(value, std::memory_order_release);
}

}  // namespace

SubscriberHub gFrameUpdateHub;
SubscriberHub gFrameEndHub;
SubscriberHub gMaterialRebuildHub;

// --- SubscriberSlot -------------------------------------------------------------

uint64_t SubscriberSlot::Lock(SubscriberSlot& slot) {
  for (;;) {
    uint64_t word = slot.word_.load(std::memory_order_relaxed);
    if (!IsLocked(word) &&
        slot.word_.compare_exchange_weak(word, word | kLockBit, std::memory_order_acquire, std::memory_order_relaxed)) {
      return word | kLockBit;
    }
    SpinPause(1);
  }
}

// Publishes state, index and list id and gives up the lock in a single store. Callers pass the
// locked word back to leave the slot as it was, or a word from MakeWord to change it; the lock bit
// is stripped in either case.
void SubscriberSlot::Unlock(SubscriberSlot& slot, uint64_t word) {
  slot.word_.store(word & ~kLockBit, std::memory_order_release);
}

// The list id recorded in the slot picks the list, and the hub creates that list if needed. A slot
// that is already listed is not added twice: the answer is its present list, or null if this hub
// has no list with that id and key. Null also means that memory ran out.
ComponentUpdateSystem* SubscriberSlot::Subscribe(SubscriberSlot& slot, SubscriberHub& hub,
                                                 const UpdatePassInvoker& key) {
  for (;;) {
    const uint64_t word = slot.Word();
    const uint32_t state = StateOf(word);
    if (state == kLive || state == kPending || state == kMovingLive || state == kMovingPending) {
      return hub.FindExistingList(ListIdOf(word), key);
    }
    // The slot is locked or between two lists. MoveToList settles it in the end, as pending or as
    // idle, so waiting and reading the word again is enough.
    if (IsLocked(word) || state != kNone) {
      SubscriberBackOff();
      continue;
    }
    ComponentUpdateSystem* list = hub.FindList(ListIdOf(word), key);
    if (list == nullptr) return nullptr;
    switch (list->TryQueueAdd(slot)) {
      case Outcome::kDone:
        return list;
      case Outcome::kNoMemory:
        return nullptr;
      // Another thread listed the slot or changed its list id after the word was read; the next
      // turn decides from the new word.
      default:
        SubscriberBackOff();
        break;
    }
  }
}

// True means the slot is in no list, which includes one that was never added. False means it is
// listed, but not where this hub and key lead.
bool SubscriberSlot::Unsubscribe(SubscriberSlot& slot, SubscriberHub& hub, const UpdatePassInvoker& key) {
  for (;;) {
    const uint64_t word = slot.Word();
    const uint32_t state = StateOf(word);
    if (state == kNone) return true;
    if (IsLocked(word) || state == kRemoved) {
      SubscriberBackOff();
      continue;
    }
    ComponentUpdateSystem* list = hub.FindExistingList(ListIdOf(word), key);
    if (list == nullptr) {
      // No such list in this hub: listed elsewhere, unless the word changed.
      if (slot.Word() == word) return false;
      continue;
    }
    switch (list->TryRemove(slot)) {
      case Outcome::kDone:
        return true;
      case Outcome::kNotMember:
        // Either another thread took the slot out first, which is as good as done, or it has
        // settled in another list and stays there.
        return slot.GetState() == kNone;
      default:
        SubscriberBackOff();
        break;
    }
  }
}

uint64_t SubscriberSlot::MoveToList(SubscriberSlot& slot, SubscriberHub& hub, const UpdatePassInvoker& key,
                                    int32_t listId) {
  // Answers the word from before the move, lock bit cleared. A live slot at index 5 of list 1 that
  // moves to list 3 passes through kMovingLive/5/1, kRemoved/0/1 and kRemoved/0/3 to kPending with
  // its new index in list 3. It is live again once that list commits its pending entries.
  uint64_t before = 0;
  for (;;) {
    const uint64_t word = Lock(slot);
    before = word & ~kLockBit;
    const uint32_t state = StateOf(word);
    if (state == kNone) {
      // An idle slot has no cell to leave; the recorded id is what a later Subscribe uses to
      // choose the list.
      Unlock(slot, MakeWord(kNone, 0, listId));
      return before;
    }
    if (state == kLive || state == kPending) {
      if (ListIdOf(word) == listId) {
        Unlock(slot, word);
        return before;
      }
      // The moving state shuts out a second mover, while index and list id stay so that
      // MarkRemoved can find the cell. TryRemove accepts moving states too, so an unsubscribe can
      // still overtake the move.
      Unlock(slot, MakeWord(state == kLive ? kMovingLive : kMovingPending, IndexOf(word), ListIdOf(word)));
      break;
    }
    // Another move is under way.
    Unlock(slot, word);
    // The slot lock is given up before waiting because the other move needs it to finish.
    SubscriberBackOff();
  }

  ComponentUpdateSystem* oldList = hub.FindExistingList(ListIdOf(before), key);
  if (oldList == nullptr || !oldList->MarkRemoved(slot)) {
    const uint64_t word = Lock(slot);
    if (StateOf(word) == kNone) {
      // A removal took the slot out meanwhile: the move only records the id.
      Unlock(slot, MakeWord(kNone, 0, listId));
    } else if (oldList == nullptr) {
      // Not listed under this hub and key: left as it was.
      Unlock(slot, before);
    } else {
      Unlock(slot, word);
    }
    return before;
  }

  ComponentUpdateSystem* newList = hub.FindList(listId, key);
  Lock(slot);
  // With no memory for the new list the slot ends up idle, with the new id kept for a later
  // Subscribe.
  if (newList == nullptr) {
    Unlock(slot, MakeWord(kNone, 0, listId));
    return before;
  }
  // The slot is unlocked before AppendPending, which takes the list lock first and the slot lock
  // second; holding the slot here would turn that order round and could deadlock. Meanwhile
  // kRemoved makes Subscribe, Unsubscribe and other movers wait.
  Unlock(slot, MakeWord(kRemoved, 0, listId));
  newList->AppendPending(slot);
  return before;
}

ComponentUpdateSystem* SubscriberSlot::SubscribeFrameUpdate(SubscriberSlot& slot, const UpdatePassInvoker& key) {
  return Subscribe(slot, gFrameUpdateHub, key);
}

bool SubscriberSlot::UnsubscribeFrameUpdate(SubscriberSlot& slot, const UpdatePassInvoker& key) {
  return Unsubscribe(slot, gFrameUpdateHub, key);
}

ComponentUpdateSystem* SubscriberSlot::SubscribeFrameEnd(SubscriberSlot& slot, const UpdatePassInvoker& key) {
  return Subscribe(slot, gFrameEndHub, key);
}

bool SubscriberSlot::UnsubscribeFrameEnd(SubscriberSlot& slot, const UpdatePassInvoker& key) {
  return Unsubscribe(slot, gFrameEndHub, key);
}

bool SubscriberSlot::UnsubscribeMaterialRebuild(SubscriberSlot& slot, const UpdatePassInvoker& key) {
  return Unsubscribe(slot, gMaterialRebuildHub, key);
}

ComponentUpdateSystem* SubscriberSlot::SubscribeLocal(UpdateSlot& slot, const UpdatePassInvoker& key) {
  SubscriberHub* hub = slot.Hub();
  return hub != nullptr ? Subscribe(slot.slot, *hub, key) : nullptr;
}

bool SubscriberSlot::UnsubscribeLocal(UpdateSlot& slot, const UpdatePassInvoker& key) {
  SubscriberHub* hub = slot.Hub();
  // Without a hub there is no list to search, so success depends on the slot being idle already.
  if (hub == nullptr) return slot.slot.GetState() == kNone;
  return Unsubscribe(slot.slot, *hub, key);
}

uint64_t SubscriberSlot::MoveToList(UpdateSlot& slot, const UpdatePassInvoker& key, int32_t listId) {
  SubscriberHub* hub = slot.Hub();
  if (hub != nullptr) return MoveToList(slot.slot, *hub, key, listId);
  // Without a hub an idle slot still gets the new id recorded; a listed one is left unchanged.
  const uint64_t word = Lock(slot.slot);
  if (StateOf(word) == kNone) {
    Unlock(slot.slot, MakeWord(kNone, 0, listId));
  } else {
    Unlock(slot.slot, word);
  }
  return word & ~kLockBit;
}

// --- ComponentUpdateSystem ------------------------------------------------------

ComponentUpdateSystem::ComponentUpdateSystem(SubscriberHub* hub, int32_t listId, const UpdatePassInvoker* key)
    : hub_(hub), listId_(listId), key_(key) {}

// The answer can be null, since a removed entry leaves a hole until Compact runs. The cast is
// there because atomic_ref needs a mutable object; the cell is only read.
SubscriberSlot* ComponentUpdateSystem::LiveEntry(uint32_t index) const {
  return LoadListCell(const_cast<oArray<SubscriberSlot*>&>(live_)[index]);
}

// Makes one attempt and leaves the slot unchanged unless it succeeds. Here kNotMember means that
// the slot was not idle and kBusy that its list id is no longer this list's; the looping callers
// read the word again after either.
Outcome ComponentUpdateSystem::TryQueueAdd(SubscriberSlot& slot) {
  ListWriteLock(pendingLock_);
  const uint64_t word = SubscriberSlot::Lock(slot);
  Outcome outcome = Outcome::kDone;
  if (SubscriberSlot::StateOf(word) != SubscriberSlot::kNone) {
    SubscriberSlot::Unlock(slot, word);
    outcome = Outcome::kNotMember;
  } else if (SubscriberSlot::ListIdOf(word) != listId_) {
    SubscriberSlot::Unlock(slot, word);
    outcome = Outcome::kBusy;
  } else if (pending_.Count() > SubscriberSlot::kMaxIndex || pending_.Append(&slot) == nullptr) {
    SubscriberSlot::Unlock(slot, word);
    outcome = Outcome::kNoMemory;
  } else {
    // The index equals the count before the append: with three cells present the new one is 3.
    // That is why the count is compared with kMaxIndex before appending.
    const uint32_t index = pending_.Count() - 1;
    pendingCount_.store(pending_.Count(), std::memory_order_release);
    SubscriberSlot::Unlock(slot, SubscriberSlot::MakeWord(SubscriberSlot::kPending, index, listId_));
    hub_->MarkSubscribed();
  }
  ListWriteUnlock(pendingLock_);
  return outcome;
}

bool ComponentUpdateSystem::QueueAdd(SubscriberSlot& slot) { return TryQueueAdd(slot) == Outcome::kDone; }

// Second half of a move. The slot's state is not tested, because the mover has set it to kRemoved
// and other callers wait on that. If the append fails the slot becomes idle with this list's id,
// so it does not stay in kRemoved and hold them up for good.
bool ComponentUpdateSystem::AppendPending(SubscriberSlot& slot) {
  ListWriteLock(pendingLock_);
  SubscriberSlot::Lock(slot);
  bool appended = false;
  if (pending_.Count() <= SubscriberSlot::kMaxIndex && pending_.Append(&slot) != nullptr) {
    const uint32_t index = pending_.Count() - 1;
    pendingCount_.store(pending_.Count(), std::memory_order_release);
    SubscriberSlot::Unlock(slot, SubscriberSlot::MakeWord(SubscriberSlot::kPending, index, listId_));
    hub_->MarkSubscribed();
    appended = true;
  } else {
    SubscriberSlot::Unlock(slot, SubscriberSlot::MakeWord(SubscriberSlot::kNone, 0, listId_));
  }
  ListWriteUnlock(pendingLock_);
  return appended;
}

// Moves pending entries to the end of the live array in the order they were queued. It needs the
// writer side of the live lock and so waits for running walks to end; a thread must not call it
// from inside its own walk of this list.
void ComponentUpdateSystem::CommitPendingAdds() {
  // Tested before either lock is taken, so a list with nothing new does not wait for its walks.
  if (PendingCount() == 0) return;
  ListWriteLock(liveLock_);
  ListWriteLock(pendingLock_);
  const uint32_t count = pending_.Count();
  bool stopped = false;
  for (uint32_t p = 0; p < count; ++p) {
    SubscriberSlot* slot = pending_[p];
    if (slot == nullptr) continue;
    const uint64_t word = SubscriberSlot::Lock(*slot);
    if (SubscriberSlot::StateOf(word) == SubscriberSlot::kPending && SubscriberSlot::IndexOf(word) == p &&
        SubscriberSlot::ListIdOf(word) == listId_) {
      if (live_.Count() > SubscriberSlot::kMaxIndex || live_.Append(slot) == nullptr) {
        // Out of memory: the rest stays pending for the next commit.
        SubscriberSlot::Unlock(*slot, word);
        stopped = true;
        break;
      }
      SubscriberSlot::Unlock(*slot, SubscriberSlot::MakeWord(SubscriberSlot::kLive, live_.Count() - 1, listId_));
    } else {
      // Being moved out: its mover finds the cell gone.
      SubscriberSlot::Unlock(*slot, word);
    }
    pending_[p] = nullptr;
  }
  // After a stop the array keeps its length and its holes. If the append fails at the second of
  // three entries, the cells are null, b, c, and the words of b and c still say 1 and 2; the next
  // commit skips the null and goes on with b.
  if (!stopped) pending_.Clear();
  liveCount_.store(live_.Count(), std::memory_order_release);
  pendingCount_.store(pending_.Count(), std::memory_order_release);
  ListWriteUnlock(pendingLock_);
  ListWriteUnlock(liveLock_);
}

// The word read without a lock only tells which array's lock to take. Once that lock and the
// slot's are held, state, list id, index and cell are all compared again before anything is
// cleared.
Outcome ComponentUpdateSystem::TryRemove(SubscriberSlot& slot) {
  const uint64_t seen = slot.Word();
  const uint32_t seenState = SubscriberSlot::StateOf(seen);
  if (seenState == SubscriberSlot::kNone) return Outcome::kNotMember;
  if (SubscriberSlot::IsLocked(seen) || seenState == SubscriberSlot::kRemoved) return Outcome::kBusy;
  if (SubscriberSlot::ListIdOf(seen) != listId_) return Outcome::kNotMember;

  const bool fromLive = seenState == SubscriberSlot::kLive || seenState == SubscriberSlot::kMovingLive;
  // Inside a pass over this list the walker's own reader count stands for
  // the lock: nothing else can change the live array meanwhile.
  const bool insideWalk = fromLive && WalkedByThisThread();
  std::atomic<uint32_t>& lock = fromLive ? liveLock_ : pendingLock_;
  oArray<SubscriberSlot*>& cells = fromLive ? live_ : pending_;
  const uint32_t stable = fromLive ? SubscriberSlot::kLive : SubscriberSlot::kPending;
  const uint32_t moving = fromLive ? SubscriberSlot::kMovingLive : SubscriberSlot::kMovingPending;

  // Inside a walk the writer side would wait for this thread's own reader count, which is not
  // given up before EndWalk.
  if (!insideWalk) ListWriteLock(lock);
  const uint64_t word = SubscriberSlot::Lock(slot);
  const uint32_t state = SubscriberSlot::StateOf(word);
  const uint32_t index = SubscriberSlot::IndexOf(word);
  Outcome outcome;
  if ((state == stable || state == moving) && SubscriberSlot::ListIdOf(word) == listId_ && index < cells.Count() &&
      LoadListCell(cells[index]) == &slot) {
    // The cell is cleared, not erased: erasing would shift later entries, making their stored
    // indices wrong and letting a running walk skip one.
    StoreListCell(cells[index], nullptr);
    SubscriberSlot::Unlock(slot, SubscriberSlot::MakeWord(SubscriberSlot::kNone, 0, listId_));
    outcome = Outcome::kDone;
  } else {
    SubscriberSlot::Unlock(slot, word);
    if (state == SubscriberSlot::kNone) {
      outcome = Outcome::kNotMember;
    } else if ((state == SubscriberSlot::kLive || state == SubscriberSlot::kPending) &&
               (state == stable || SubscriberSlot::ListIdOf(word) != listId_)) {
      // Settled in some other array or list.
      outcome = Outcome::kNotMember;
    } else {
      // One way here: the slot was pending when first read, and a commit made it live while this
      // call waited for the pending lock. The list is right but the array is not, so the caller's
      // next attempt takes the live one.
      outcome = Outcome::kBusy;
    }
  }
  if (!insideWalk) ListWriteUnlock(lock);
  return outcome;
}

bool ComponentUpdateSystem::RemoveSlot(SubscriberSlot& slot) { return TryRemove(slot) == Outcome::kDone; }

// Empties the old cell for MoveToList and leaves the slot in kRemoved under its old list id. False
// means that the slot was not in a moving state or left it before the locks were held, for
// instance because TryRemove came first; the mover then looks at the slot again.
bool ComponentUpdateSystem::MarkRemoved(SubscriberSlot& slot) {
  const uint32_t seenState = slot.GetState();
  if (seenState != SubscriberSlot::kMovingLive && seenState != SubscriberSlot::kMovingPending) return false;
  const bool fromLive = seenState == SubscriberSlot::kMovingLive;
  const bool insideWalk = fromLive && WalkedByThisThread();
  std::atomic<uint32_t>& lock = fromLive ? liveLock_ : pendingLock_;
  oArray<SubscriberSlot*>& cells = fromLive ? live_ : pending_;

  if (!insideWalk) ListWriteLock(lock);
  const uint64_t word = SubscriberSlot::Lock(slot);
  bool marked = false;
  if (SubscriberSlot::StateOf(word) == seenState) {
    const uint32_t index = SubscriberSlot::IndexOf(word);
    // A commit may already have dropped a pending cell of a moving slot.
    if (index < cells.Count() && LoadListCell(cells[index]) == &slot) StoreListCell(cells[index], nullptr);
    SubscriberSlot::Unlock(slot, SubscriberSlot::MakeWord(SubscriberSlot::kRemoved, 0, SubscriberSlot::ListIdOf(word)));
    marked = true;
  } else {
    SubscriberSlot::Unlock(slot, word);
  }
  if (!insideWalk) ListWriteUnlock(lock);
  return marked;
}

// Fills each hole with the last entry, so the order of entries is not kept. From a, null, b, null,
// c, null the trailing null is dropped and c goes to cell 1; the hole at 3 then has nothing behind
// it, and the array ends as a, c, b. Like a commit, it must not be called from inside this
// thread's own walk of the list.
void ComponentUpdateSystem::Compact() {
  ListWriteLock(liveLock_);
  uint32_t end = live_.Count();
  for (uint32_t i = 0; i < end; ++i) {
    if (live_[i] != nullptr) continue;
    while (end > i + 1 && live_[end - 1] == nullptr) --end;
    if (end <= i + 1) {
      end = i;
      break;
    }
    SubscriberSlot* moved = live_[end - 1];
    // The index changes under the slot's lock while state and list id are kept, so a slot in the
    // middle of a move stays kMovingLive and MarkRemoved finds it in its new cell.
    const uint64_t word = SubscriberSlot::Lock(*moved);
    StoreListCell(live_[i], moved);
    StoreListCell(live_[end - 1], nullptr);
    SubscriberSlot::Unlock(*moved,
                           SubscriberSlot::MakeWord(SubscriberSlot::StateOf(word), i, SubscriberSlot::ListIdOf(word)));
    --end;
  }
  while (end > 0 && live_[end - 1] == nullptr) --end;
  if (end < live_.Count()) live_.EraseRange(live_.begin() + end, live_.end());
  liveCount_.store(live_.Count(), std::memory_order_release);
  ListWriteUnlock(liveLock_);
}

// The frame is linked, not copied, so it must stay alive until EndWalk. Nested walks have to end
// innermost first, because EndWalk simply restores the outer frame.
void ComponentUpdateSystem::BeginWalk(WalkFrame& frame) {
  ListReadLock(liveLock_);
  frame.list = this;
  frame.outer = tSubscriberWalks;
  tSubscriberWalks = &frame;
}

void ComponentUpdateSystem::EndWalk(WalkFrame& frame) {
  // The frame is unlinked while the reader count is still held, so WalkedByThisThread never claims
  // a protection that has already been given up.
  tSubscriberWalks = frame.outer;
  ListReadUnlock(liveLock_);
}

// Outer walks count too: a callback in an inner walk may remove a slot from a list that the same
// thread is walking further out.
bool ComponentUpdateSystem::WalkedByThisThread() const {
  for (const WalkFrame* frame = tSubscriberWalks; frame != nullptr; frame = frame->outer) {
    if (frame->list == this) return true;
  }
  return false;
}

// Takes a slot out of the cell the walk is at; the caller must be inside a walk of this list,
// because the live cell is cleared without the writer mark. A slot that is already idle needs
// nothing.
void ComponentUpdateSystem::LeaveAfterUpdate(uint32_t index, SubscriberSlot* slot) {
  const uint64_t word = SubscriberSlot::Lock(*slot);
  const uint32_t state = SubscriberSlot::StateOf(word);
  if (state == SubscriberSlot::kNone) {
    SubscriberSlot::Unlock(*slot, word);
    return;
  }
  if (SubscriberSlot::ListIdOf(word) == listId_ &&
      (state == SubscriberSlot::kLive || state == SubscriberSlot::kMovingLive) &&
      SubscriberSlot::IndexOf(word) == index && LoadListCell(live_[index]) == slot) {
    // The fast way: this walk owns the cell. A mover waiting for the writer
    // mark then finds the slot idle and only records its new id.
    StoreListCell(live_[index], nullptr);
    SubscriberSlot::Unlock(*slot, SubscriberSlot::MakeWord(SubscriberSlot::kNone, 0, listId_));
    return;
  }
  // The slot is no longer in this cell, for example because it was moved to another list. It must
  // be unlocked first, as Unsubscribe would otherwise wait on the lock held here; that call then
  // follows the list id the slot has now.
  SubscriberSlot::Unlock(*slot, word);
  SubscriberSlot::Unsubscribe(*slot, *hub_, *key_);
}

bool ComponentUpdateSystem::RunMaterialRebuild(bool (*rebuild)(SubscriberSlot* slot, const void* renderContext),
                                               const void* renderContext) {
  return Walk([rebuild, renderContext](SubscriberSlot* slot) { return rebuild(slot, renderContext); });
}

// --- SubscriberHub --------------------------------------------------------------

SubscriberHub::SubscriberHub() {
  gSubscriberHubChainLock.Lock();
  previousHub_ = gLastSubscriberHub;
  if (gLastSubscriberHub != nullptr) {
    gLastSubscriberHub->nextHub_ = this;
  } else {
    gFirstSubscriberHub = this;
  }
  gLastSubscriberHub = this;
  gSubscriberHubChainLock.Unlock();
}

// The hub leaves the global chain before its lists are freed, so a later FirstHub does not lead to
// a hub that is being taken apart. For the last remaining hub both ends of the chain become null.
SubscriberHub::~SubscriberHub() {
  gSubscriberHubChainLock.Lock();
  if (previousHub_ != nullptr) {
    previousHub_->nextHub_ = nextHub_;
  } else {
    gFirstSubscriberHub = nextHub_;
  }
  if (nextHub_ != nullptr) {
    nextHub_->previousHub_ = previousHub_;
  } else {
    gLastSubscriberHub = previousHub_;
  }
  gSubscriberHubChainLock.Unlock();
  ReleaseLists();
}

void SubscriberHub::ReleaseLists() {
  // The exchange detaches the whole chain at once, so a second call, such as the destructor's
  // after an earlier release, finds nothing to free. No pass or lookup may be running on this hub,
  // since those follow the chain without a lock.
  ComponentUpdateSystem* list = firstList_.exchange(nullptr, std::memory_order_acq_rel);
  listCount_.store(0, std::memory_order_release);
  while (list != nullptr) {
    ComponentUpdateSystem* next = list->NextInHub();
    delete list;
    list = next;
  }
}

SubscriberHub* SubscriberHub::FirstHub() {
  gSubscriberHubChainLock.Lock();
  SubscriberHub* first = gFirstSubscriberHub;
  gSubscriberHubChainLock.Unlock();
  return first;
}

// Keys are compared by address, so two invoker objects make two lists even under one id. The chain
// is sorted by id, which lets the search stop at the first higher one.
ComponentUpdateSystem* SubscriberHub::FindExistingList(int32_t listId, const UpdatePassInvoker& key) const {
  for (ComponentUpdateSystem* list = FirstList(); list != nullptr; list = list->NextInHub()) {
    if (list->listId_ > listId) break;
    if (list->listId_ == listId && list->key_ == &key) return list;
  }
  return nullptr;
}

ComponentUpdateSystem* SubscriberHub::FindList(int32_t listId, const UpdatePassInvoker& key) {
  ComponentUpdateSystem* found = FindExistingList(listId, key);
  if (found != nullptr) return found;

  listLock_.Lock();
  // Looks again under the lock, because another thread may have created the same list since the
  // first search; without this there could be two lists for one id and key.
  found = FindExistingList(listId, key);
  if (found == nullptr) {
    found = new (std::nothrow) ComponentUpdateSystem(this, listId, &key);
    if (found != nullptr) {
      // After every list of a lower or equal id: lists of one id keep their
      // creation order. Readers walk the chain without the lock, so the new
      // list is published with one release store.
      ComponentUpdateSystem* previous = nullptr;
      ComponentUpdateSystem* next = FirstList();
      // With lists of ids 0, 2, 2, 5, a new list of id 2 goes between the second 2 and the 5.
      while (next != nullptr && next->listId_ <= listId) {
        previous = next;
        next = next->NextInHub();
      }
      found->next_.store(next, std::memory_order_relaxed);
      if (previous != nullptr) {
        previous->next_.store(found, std::memory_order_release);
      } else {
        firstList_.store(found, std::memory_order_release);
      }
      listCount_.fetch_add(1, std::memory_order_release);
    }
  }
  listLock_.Unlock();
  return found;
}

bool SubscriberHub::Run(const void* argument) {
  // Cleared before the lists run, not after, so that a flag set during the pass is still there for
  // IsIdle.
  subscribedSince_.store(false, std::memory_order_release);
  bool ran = false;
  // Follows the chain order: lower ids first, and older lists first within one id. Lists without
  // entries are skipped and do not count as a run.
  for (ComponentUpdateSystem* list = FirstList(); list != nullptr; list = list->NextInHub()) {
    if (!list->HasEntries()) continue;
    ran = true;
    list->key_->Invoke(*list, argument);
  }
  const uint32_t history = ranHistory_.load(std::memory_order_relaxed);
  // Keeps one bit for this pass and one for the pass before. After a pass that ran, a history of 1
  // becomes 2 with the first empty pass and 0 with the second.
  ranHistory_.store(((history << 1) | (ran ? 1u : 0u)) & 3u, std::memory_order_release);
  return ran;
}

// An idle hub has had no entries to run in its last two passes and no subscription flagged since
// the latest pass began.
bool SubscriberHub::IsIdle() const {
  return ranHistory_.load(std::memory_order_acquire) == 0 && !subscribedSince_.load(std::memory_order_acquire);
}

// --- UpdateEntry ----------------------------------------------------------------

bool UpdateEntry::Activate(SubscriberSlot& entry, ComponentUpdateSystem& list) {
  for (;;) {
    // Works like Subscribe, but the caller supplies the list, so no hub is searched. A slot that
    // is already listed gives true, whichever list it is in.
    const uint64_t word = entry.Word();
    const uint32_t state = SubscriberSlot::StateOf(word);
    if (state == SubscriberSlot::kLive || state == SubscriberSlot::kPending || state == SubscriberSlot::kMovingLive ||
        state == SubscriberSlot::kMovingPending) {
      return true;
    }
    if (SubscriberSlot::IsLocked(word) || state != SubscriberSlot::kNone) {
      SubscriberBackOff();
      continue;
    }
    // Without this test the loop would not end for an idle slot with another list id: TryQueueAdd
    // would answer kBusy each time.
    if (SubscriberSlot::ListIdOf(word) != list.ListId()) return false;
    switch (list.TryQueueAdd(entry)) {
      case Outcome::kDone:
        return true;
      case Outcome::kNoMemory:
        return false;
      default:
        SubscriberBackOff();
        break;
    }
  }
}

// Returns once the slot is idle or turns out to belong elsewhere; a slot under another list id is
// left alone, and the caller is not told which case it was.
void UpdateEntry::Deactivate(SubscriberSlot& entry, ComponentUpdateSystem& list) {
  for (;;) {
    const uint64_t word = entry.Word();
    const uint32_t state = SubscriberSlot::StateOf(word);
    if (state == SubscriberSlot::kNone) return;
    if (SubscriberSlot::IsLocked(word) || state == SubscriberSlot::kRemoved) {
      SubscriberBackOff();
      continue;
    }
    if (SubscriberSlot::ListIdOf(word) != list.ListId()) return;
    const Outcome outcome = list.TryRemove(entry);
    if (outcome == Outcome::kDone || outcome == Outcome::kNotMember) return;
    // Reached when the slot changed array or state during the attempt, for example through a
    // commit; the next turn starts from its new word.
    SubscriberBackOff();
  }
}
