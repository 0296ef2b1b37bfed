// ResourceWalk: one call's share of a walk over resource objects and their
// links (notices to dependants, files, items and part names behind an
// overlay, name look-ups). The outermost call of a kind starts a new walk;
// each object keeps a stamp per kind, and Reach marks it with the walk, so
// an object reached again in the same walk (a cycle, or a dependency shared
// along several paths) is skipped and a graph costs its links, not its
// paths.
//
// Under the resource lock only (the counters are plain). Each kind counts
// its own walks: a walk of one kind may run inside a walk of another (a
// visitor resolving names while it hears files) without either skipping
// what the other reached. A call must not outlive the one that contains it.
#pragma once

#include <cstdint>

class ResourceWalk {
 public:
  enum Kind : uint32_t { kNotices, kAnnouncements, kFiles, kItems, kPartNames, kLookUps, kKindCount };

  explicit ResourceWalk(Kind kind);
  ~ResourceWalk();
  ResourceWalk(const ResourceWalk&) = delete;
  ResourceWalk& operator=(const ResourceWalk&) = delete;

  // Marks stamp with this walk: false when this walk had reached it already.
  bool Reach(uint64_t& stamp) const;

 private:
  struct Counter {
    uint64_t walk = 0;
    uint32_t depth = 0;
  };
  static Counter counters_[kKindCount];
  static Counter& CounterOf(Kind kind);
  Counter& counter_;
};
