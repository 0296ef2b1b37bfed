/*
 * Looks up event callbacks by symbol handle and keeps a node's listeners in two lists under
 * separate locks, so attaching needs no hold on the active list. A walk first moves newcomers
 * across, and compacts afterwards if it met cleared entries. An atomic count drives the first and
 * last listener hooks.
 */
#include "engine/ui/ui_interface_node.h"

void UIHandlerTable::Register(const char* name, UIEventHandler handler) {
  oSymbol symbol{oStringA(name)};
  if (symbol.IsEmpty() || !symbol.IsValid()) return;
  auto& slot = handlers_[symbol.Handle()];
  slot.first = symbol;
  slot.second = handler;
}

UIEventHandler UIHandlerTable::Find(const oSymbol& name) const {
  auto it = handlers_.find(name.Handle());
  return it == handlers_.end() ? nullptr : it->second.second;
}

UIInterfaceNode::~UIInterfaceNode() {
  active_.clear();
  newcomers_.clear();
}

void UIInterfaceNode::AttachListener(UIInterfaceListener* listener) {
  if (listener == nullptr) return;
  newcomerLock_.Lock();
  newcomers_.push_back(listener);
  hasNewcomers_.store(true, std::memory_order_release);
  newcomerLock_.Unlock();
  if (count_.fetch_add(1, std::memory_order_acq_rel) == 0) OnFirstListenerAttached();
  OnListenerAttached(listener);
}

void UIInterfaceNode::DetachListener(UIInterfaceListener* listener) {
  if (listener == nullptr) return;
  bool found = false;
  lock_.LockShared();
  for (Entry& entry : active_) {
    // Reset for each entry, because a failed exchange overwrites it with the value found.
    UIInterfaceListener* expected = listener;
    // Clearing keeps the list node linked, so a walk's iterator stays valid under the shared lock.
    // One entry is cleared per call: a listener attached twice needs two detaches.
    if (entry.listener.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel)) {
      found = true;
      break;
    }
  }
  lock_.UnlockShared();
  if (!found) {
    newcomerLock_.Lock();
    for (auto it = newcomers_.begin(); it != newcomers_.end(); ++it) {
      if (*it == listener) {
        newcomers_.erase(it);
        found = true;
        break;
      }
    }
    newcomerLock_.Unlock();
  }
  if (!found) return;  // never attached: the count stays as it is
  OnListenerDetached(listener);
  if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) OnLastListenerDetached();
}

void UIInterfaceNode::MergeNewcomers() {
  lock_.LockExclusive();
  newcomerLock_.Lock();
  for (UIInterfaceListener* listener : newcomers_) active_.emplace_back(listener);
  newcomers_.clear();
  // Lowered under the newcomer lock; otherwise it could overwrite the true of an attach that came
  // in between.
  hasNewcomers_.store(false, std::memory_order_release);
  newcomerLock_.Unlock();
  lock_.UnlockExclusive();
}

void UIInterfaceNode::Compact() {
  lock_.LockExclusive();
  active_.remove_if([](const Entry& entry) { return entry.listener.load(std::memory_order_acquire) == nullptr; });
  lock_.UnlockExclusive();
}
