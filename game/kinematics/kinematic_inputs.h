// KinematicInputTable: the named float inputs of one live rig model. Game
// logic writes an input's value; the rig's bone drivers read it. Each entry
// keeps its own reference to its interned name and lives as long as the
// table, so callers keep the value's address and write through it without
// locks. Minimum and maximum are stored, never applied.
//
// Buckets are chained and indexed by HashUInt32 of the name's symbol modulo
// the bucket count; the table grows when its entry count reaches the bucket
// count, to the smallest prime >= n + n/2 + 1 for n buckets (17 while
// n + n/2 < 16). Game thread.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "game/interfaces/kinematic_joint.h"
#include "src/core/text/symbol.h"

// An input is a joint as game code turns it: its value, minimum and
// maximum, then its name.
struct KinematicInput : KinematicJoint {
  oSymbol name;
};

class KinematicInputTable {
 public:
  // The address of the named input's value; a missing input is added with
  // value 0 and the range given when create is set, else null.
  float* FindOrCreateInput(const char* name, bool create, float minimum, float maximum);
  // The entry of that name, null when none.
  const KinematicInput* Find(const char* name) const;
  KinematicInput* Find(const char* name) {
    return const_cast<KinematicInput*>(static_cast<const KinematicInputTable*>(this)->Find(name));
  }

  uint32_t BucketCount() const { return static_cast<uint32_t>(buckets_.size()); }
  uint32_t Count() const { return static_cast<uint32_t>(entries_.size()); }
  // Every entry in the order they were added.
  template <class F>
  void ForEach(F&& f) const {
    for (const Entry& e : entries_) f(e.input);
  }

  static uint32_t GrownBucketCount(uint32_t buckets);

 private:
  struct Entry {
    KinematicInput input;
    Entry* next = nullptr;
  };
  Entry* Lookup(uint16_t symbol) const;
  void Grow();

  std::deque<Entry> entries_;
  std::vector<Entry*> buckets_;
};
