/*
 * Callbacks run while lock_ is held. The listener pointer serves as both key and value, so Add
 * turns down a duplicate by address and Remove finds the entry without calling into the listener.
 */
#include "src/core/containers/listener_set.h"

ListenerSet::~ListenerSet() {
  lock_.Lock();
  for (auto* entry = entries_.First(); entry != nullptr; entry = entries_.Next(entry)) {
    Listener* listener = entry->value;
    // The entry is emptied before the delete, so a Notify on this set from the listener's own
    // destructor meets null and skips it instead of calling a half-destroyed object.
    entry->value = nullptr;
    delete listener;
  }
  lock_.Unlock();
  entries_.ClearNodes();
}

bool ListenerSet::Add(Listener* listener) {
  if (listener == nullptr) return false;
  lock_.Lock();
  const auto result = entries_.Insert(listener, listener);
  lock_.Unlock();
  return result.inserted;
}

bool ListenerSet::Remove(Listener* listener) {
  lock_.Lock();
  const bool removed = entries_.Erase(listener) != 0;
  lock_.Unlock();
  return removed;
}

uint32_t ListenerSet::Count() {
  lock_.Lock();
  const uint32_t count = entries_.Count();
  lock_.Unlock();
  return count;
}

void ListenerSet::Notify(uintptr_t argument) {
  lock_.Lock();
  for (auto* entry = entries_.First(); entry != nullptr; entry = entries_.Next(entry)) {
    if (entry->value != nullptr) entry->value->Notify(argument);
  }
  lock_.Unlock();
}

void ListenerSet::NotifyWith(const Arguments& arguments) {
  lock_.Lock();
  for (auto* entry = entries_.First(); entry != nullptr; entry = entries_.Next(entry)) {
    if (entry->value != nullptr) entry->value->NotifyWith(arguments);
  }
  lock_.Unlock();
}
