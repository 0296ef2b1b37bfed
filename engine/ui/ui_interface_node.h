// Interface nodes: the common base of the movie manager, every movie
// interface and every named UI resource. A node keeps listeners, the objects
// that want to hear from it (the screens and panels that drive a movie, each
// with its handler table of the events it takes).
//
// Listeners attach to a list of newcomers (under a spin lock) and join the
// active list at the next walk, in attachment order; a detached listener is
// cleared in place and unlinked after the walk that meets it. So a listener
// detached during a walk is skipped from then on, and one attached during a
// walk is reached by the next walk.
//
// Threads: attach and detach from any thread, also from inside a handler
// that a walk called; walks hold the active list's lock shared.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>

#include "engine/ui/ui_value.h"
#include "src/core/platform/locks.h"
#include "src/core/text/symbol.h"

class o3dTexture;

// A callback of a handler table: the table's owner and the event's value.
using UIEventHandler = void (*)(void* owner, const UIValueRef& value);

// Event names and their callbacks: one callback per name, a later
// registration of a name replacing the earlier one.
class UIHandlerTable {
 public:
  void Register(const char* name, UIEventHandler handler);
  // Null when no callback is registered under the name.
  UIEventHandler Find(const oSymbol& name) const;
  bool Empty() const { return handlers_.empty(); }

 private:
  std::map<uint16_t, std::pair<oSymbol, UIEventHandler>> handlers_;
};

// What attaches to a node.
class UIInterfaceListener {
 public:
  virtual ~UIInterfaceListener() = default;
  // A value the node hands every listener.
  virtual void OnNotify(const UIValueRef& value) { (void)value; }
  // The texture of the named resource the listener registered for (null:
  // the blank texture), on registering and whenever it changes.
  virtual void OnTexture(o3dTexture* texture) { (void)texture; }
  // The events this listener takes; null for none.
  virtual const UIHandlerTable* Handlers() const { return nullptr; }
  // What the handlers receive as their owner.
  virtual void* HandlerOwner() { return this; }
};

class UIInterfaceNode {
 public:
  static constexpr const char* kUnnamed = "UNNAMED INTERFACE";

  UIInterfaceNode() = default;
  virtual ~UIInterfaceNode();
  UIInterfaceNode(const UIInterfaceNode&) = delete;
  UIInterfaceNode& operator=(const UIInterfaceNode&) = delete;

  void AttachListener(UIInterfaceListener* listener);
  void DetachListener(UIInterfaceListener* listener);
  // Hands every listener to the visitor in attachment order.
  template <typename Visit>
  void ForEachListener(Visit&& visit);
  int32_t ListenerCount() const { return count_.load(std::memory_order_acquire); }
  const char* NodeName() const { return name_; }

 protected:
  virtual void OnFirstListenerAttached() {}
  virtual void OnLastListenerDetached() {}
  virtual void OnListenerAttached(UIInterfaceListener*) {}
  virtual void OnListenerDetached(UIInterfaceListener*) {}
  void SetNodeName(const char* name) { name_ = name; }

 private:
  struct Entry {
    explicit Entry(UIInterfaceListener* l) : listener(l) {}
    std::atomic<UIInterfaceListener*> listener;
  };
  void MergeNewcomers();
  void Compact();

  std::list<Entry> active_;
  std::list<UIInterfaceListener*> newcomers_;
  oRWLock lock_;
  oSpinLock newcomerLock_;
  std::atomic<bool> hasNewcomers_{false};
  std::atomic<int32_t> count_{0};
  const char* name_ = kUnnamed;
};

template <typename Visit>
void UIInterfaceNode::ForEachListener(Visit&& visit) {
  if (hasNewcomers_.load(std::memory_order_acquire)) MergeNewcomers();
  bool cleared = false;
  lock_.LockShared();
  for (Entry& entry : active_) {
    UIInterfaceListener* listener = entry.listener.load(std::memory_order_acquire);
    if (listener == nullptr) {
      cleared = true;
      continue;
    }
    visit(listener);
  }
  lock_.UnlockShared();
  if (cleared) Compact();
}
