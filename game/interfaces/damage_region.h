// DamageRegion: the part of a damageable thing that soaks up damage before
// it reaches what lies behind it (a shield, a module's casing, a hull zone).
// Per DamageKind it takes a share of every dose while it has capacity left;
// the shares fall as its intake within the sliding window nears the
// capacity, and recover as old intake leaves the window.
//
// The owner writes `factors`, `window` and `capacity` (a region with window
// or capacity 0 is disabled and lets every dose pass); the region never
// changes them. History entries live in a fixed pool inside the region, so a
// stream of hits takes nothing from the heap; when the pool runs dry the
// intake of a dose is added to the newest entry.
//
// A region belongs to one component and is used from its update and damage
// handlers on the game thread. The pool's free list is lock-free (one
// compare-and-swap on a counted head returns or takes a whole chain), the
// region takes no lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "game/interfaces/damage_info.h"

class DamageRegion {
 public:
  static constexpr uint32_t kHistoryCapacity = 64;

  DamageRegion();
  ~DamageRegion();
  DamageRegion(const DamageRegion&) = delete;
  DamageRegion& operator=(const DamageRegion&) = delete;

  // Window and capacity both above 0.
  bool IsEnabled() const { return window > 0.0f && capacity > 0.0f; }
  // absorbed / capacity, clamped to 0..1 (0 when disabled).
  float IntakeFraction() const;

  // Scales the dose's amounts in place by the region's shares and answers
  // the dose's total after the pass. A disabled region and a dose of class
  // word 1 leave it untouched.
  float AbsorbDamage(DamageInfo& dose);
  // Moves the clock on (not while disabled) and drops entries older than
  // the window; an emptied history leaves `absorbed` exactly 0.
  void Advance(float dt);
  // Records an intake at the current clock.
  void AddIntake(float amount);

  float Clock() const { return clock_; }
  float Absorbed() const { return absorbed_; }
  uint32_t HistoryCount() const { return historyCount_; }

  // Per kind, the share taken with all capacity left (used clamped to 0..1).
  float factors[kDamageKindCount] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float window = 0.0f;
  float capacity = 0.0f;

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  struct Entry {
    float timestamp;
    float amount;
    uint32_t next;  // towards the newest entry (kNone at the newest)
  };

  // A node from the nodes taken from the free list (refilled by taking the
  // whole free list in one swap); kNone when both are empty.
  uint32_t TakeNode();
  // Returns the chain first..last (linked through `next`) in one swap.
  void ReturnChain(uint32_t first, uint32_t last);

  float clock_ = 0.0f;
  float absorbed_ = 0.0f;
  uint32_t oldest_ = kNone;
  uint32_t newest_ = kNone;
  uint32_t historyCount_ = 0;
  // The free list's head: {index + 1 (0: empty), change counter}.
  std::atomic<uint64_t> freeHead_{0};
  uint32_t taken_ = kNone;  // nodes taken from the free list, not yet in the history
  Entry nodes_[kHistoryCapacity];
};
