/*
 * Lets listeners wait until a checker reports a name ready, with one entry per symbol handle.
 * Advance gathers the waiting names under the lock, then asks the checker and calls the listeners
 * with the lock released, so both may call back into Register or Unregister. An entry lasts until
 * its last listener leaves.
 */
#include "engine/ui/ui_name_poller.h"

#include <algorithm>
#include <utility>

void UINamePoller::Register(const oSymbol& name, Listener* listener) {
  if (listener == nullptr || !name.IsValid() || name.IsEmpty()) return;
  lock_.Lock();
  Entry& entry = names_[name.Handle()];
  entry.name = name;
  entry.listeners.push_back(listener);
  lock_.Unlock();
}

void UINamePoller::Unregister(const oSymbol& name, Listener* listener) {
  lock_.Lock();
  auto it = names_.find(name.Handle());
  if (it != names_.end()) {
    auto& listeners = it->second.listeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
    if (listeners.empty()) names_.erase(it);
  }
  lock_.Unlock();
}

bool UINamePoller::Notified(const oSymbol& name) const {
  lock_.Lock();
  auto it = names_.find(name.Handle());
  const bool notified = it != names_.end() && it->second.notified;
  lock_.Unlock();
  return notified;
}

void UINamePoller::Advance(float seconds) {
  accumulated_ += seconds;
  // The sum drops to zero, not by one interval: a frame of 0.5 s runs one round, not eight.
  if (!(accumulated_ > kInterval)) return;
  accumulated_ = 0;
  ++rounds_;
  // The names to ask about, then the calls, outside the lock.
  std::vector<oSymbol> pending;
  lock_.Lock();
  for (const auto& entry : names_) {
    if (!entry.second.notified) pending.push_back(entry.second.name);
  }
  lock_.Unlock();
  for (const oSymbol& name : pending) {
    if (!checker_ || !checker_(name)) continue;
    std::vector<Listener*> listeners;
    lock_.Lock();
    // Looked up again because the entry may have gone, or been notified, while the lock was free.
    auto it = names_.find(name.Handle());
    if (it != names_.end() && !it->second.notified) {
      it->second.notified = true;
      listeners = it->second.listeners;
    }
    lock_.Unlock();
    for (Listener* listener : listeners) listener->OnNameReady(name);
  }
}
