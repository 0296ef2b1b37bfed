// ListenerSet: a locked set of listener objects, notified in turn. The set
// owns its listeners and deletes them when it is destroyed.
#pragma once

#include <cstdint>

#include "src/core/containers/hash_map.h"
#include "src/core/platform/locks.h"

class ListenerSet {
 public:
  // The three-word argument of NotifyWith.
  struct Arguments {
    uintptr_t words[3];
  };

  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void Notify(uintptr_t argument) = 0;
    virtual void NotifyWith(const Arguments& arguments) = 0;
  };

  ListenerSet() = default;
  // Under the lock, destroys every listener and clears its entry; then frees
  // the entries and the bucket array.
  ~ListenerSet();
  ListenerSet(const ListenerSet&) = delete;
  ListenerSet& operator=(const ListenerSet&) = delete;

  // Takes ownership of a listener. False when it is already in the set or
  // memory ran out (the caller keeps it then).
  bool Add(Listener* listener);
  // Takes a listener out of the set and hands it back to the caller without
  // destroying it; false when it was not in the set.
  bool Remove(Listener* listener);
  uint32_t Count();

  // Under the lock, calls Notify on every listener in bucket order. A
  // listener may notify the same set again on the same thread.
  void Notify(uintptr_t argument);
  void NotifyWith(const Arguments& arguments);

 private:
  // Entries {next, key, listener}; the key is the listener's address.
  oHashMap<const Listener*, Listener*> entries_;
  oCriticalSection lock_;
};
