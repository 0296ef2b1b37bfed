/*
 * Numbers each kind's walks from 1 and skips objects already stamped with the current number.
 */
#include "src/core/resource/resource_walk.h"

#include "src/core/platform/engine_assert.h"

ResourceWalk::Counter ResourceWalk::counters_[ResourceWalk::kKindCount];

ResourceWalk::Counter& ResourceWalk::CounterOf(Kind kind) {
  ENGINE_ASSERT(kind < kKindCount);
  return counters_[kind];
}

ResourceWalk::ResourceWalk(Kind kind) : counter_(CounterOf(kind)) {
  // Numbers start at 1, so a stamp of 0 matches no walk.
  if (counter_.depth++ == 0) ++counter_.walk;
}

ResourceWalk::~ResourceWalk() { --counter_.depth; }

bool ResourceWalk::Reach(uint64_t& stamp) const {
  if (stamp == counter_.walk) return false;
  stamp = counter_.walk;
  return true;
}
