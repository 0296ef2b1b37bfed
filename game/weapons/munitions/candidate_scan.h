// BestCandidateScan: a visitor of one spatial-index query that keeps the
// object of the highest score above the lowest, the first of equal scores.
// The score is the caller's (a seeker's or a mine's rule).
#pragma once

#include <utility>

#include "engine/replication/game_object_handle.h"
#include "game/physics/loose_octree_interface.h"

template <typename Score>
class BestCandidateScan final : public IOctreeSceneVisitor {
 public:
  BestCandidateScan(float lowest, Score score) : best(lowest), score_(std::move(score)) {}
  void Visit(OctreeSceneItem* item) override {
    if (item == nullptr) return;
    const float score = score_(item->Handle());
    if (score > best) {
      best = score;
      candidate = item->Handle();
    }
  }
  float best;
  GameObjectHandle candidate;

 private:
  Score score_;
};
