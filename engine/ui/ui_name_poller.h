// Waiting for named elements: the objects of a movie that may only act
// once an element of a name is ready (an image showing another movie's
// render texture waits for that movie) register as listeners of the name.
// The poller, advanced with the movie's frames, asks its checker about
// every name not yet notified once more than 0.0625 s have gathered since
// the last round, and calls each listener of a name that has become ready
// once, with the name.
//
// Threads: registration from the movie's advance job (its natives),
// advancing from the game thread between advances; the poller's own lock
// keeps them apart. Listeners are called without the lock held.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "src/core/platform/locks.h"
#include "src/core/text/symbol.h"

class UINamePoller {
 public:
  static constexpr float kInterval = 0.0625f;
  class Listener {
   public:
    virtual void OnNameReady(const oSymbol& name) = 0;

   protected:
    ~Listener() = default;
  };
  using Checker = std::function<bool(const oSymbol& name)>;

  explicit UINamePoller(Checker checker) : checker_(std::move(checker)) {}
  UINamePoller(const UINamePoller&) = delete;
  UINamePoller& operator=(const UINamePoller&) = delete;

  // A name enters with its notified flag clear; a listener added to a name
  // already notified waits for nothing more (it is not called).
  void Register(const oSymbol& name, Listener* listener);
  void Unregister(const oSymbol& name, Listener* listener);
  void Advance(float seconds);
  bool Notified(const oSymbol& name) const;
  // Rounds of checks run so far.
  uint32_t Rounds() const { return rounds_; }

 private:
  struct Entry {
    oSymbol name;
    bool notified = false;
    std::vector<Listener*> listeners;
  };
  Checker checker_;
  mutable oCriticalSection lock_;
  float accumulated_ = 0;
  uint32_t rounds_ = 0;
  std::map<uint16_t, Entry> names_;
};
