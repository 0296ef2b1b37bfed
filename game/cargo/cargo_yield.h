// CargoYieldAccumulator: turns the fractional commodity amounts that
// impacts yield (a rock chipped by a mining laser) into whole cargo units
// for the object that receives them. The impact handling keeps one per
// impact source. A change of item restarts the sum; once the sum reaches
// one unit, one unit goes into the target's cargo container and the
// fraction above it is dropped. Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"

class CargoYieldAccumulator {
 public:
  // A null item changes nothing. The target is let go when the call ends.
  void AddYield(const ItemHandle& item, float amount, GameObjectHandle target);

  const ItemHandle& CurrentItem() const { return item_; }
  float Sum() const { return sum_; }

 private:
  ItemHandle item_;
  float sum_ = 0.0f;
};
