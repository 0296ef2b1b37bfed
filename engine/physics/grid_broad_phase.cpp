#include "engine/physics/grid_broad_phase.h"

#include "engine/physics/body.h"
#include "engine/physics/hash_grid.h"

namespace oPhysics {

namespace {
constexpr uint32_t kQueuedInGrid = 0x08;
constexpr uint32_t kReinsert = 0x10;
constexpr uint32_t kInGrid = 0x40;
}  // namespace

GridBroadPhase::GridBroadPhase(oVector4 cellSize) : grid_(new HashGrid(cellSize)), ownsGrid_(true) {}

GridBroadPhase::GridBroadPhase(HashGrid* grid) : grid_(grid), ownsGrid_(false) {}

GridBroadPhase::~GridBroadPhase() {
  if (ownsGrid_) {
    RemoveAll();
    delete grid_;
  }
  members_.ClearNodes();
}

void GridBroadPhase::SetPairCache(PairCache* cache) {
  BroadPhase::SetPairCache(cache);
  grid_->SetPairCache(cache);
}

void GridBroadPhase::Add(Body* body) {
  members_.FindOrInsert(body);
  body->objectFlags &= ~(kInGrid | kObjectInTree);
  NotifyChanged(body, true);
}

void GridBroadPhase::NotifyChanged(Body* body, bool reinsert) {
  BroadPhase::NotifyChanged(body, reinsert);
  if ((body->objectFlags & kQueuedInGrid) == 0) grid_->UpdateList().Append(body);
  body->objectFlags |= kObjectBoundsStale | kQueuedInGrid | (reinsert ? kReinsert : 0u);
  queryTree_.Queue(body);
}

void GridBroadPhase::Remove(Body* body) {
  members_.Erase(body);
  RemoveNow(body);
}

void GridBroadPhase::RemoveNow(Body* body) {
  if ((body->objectFlags & kInGrid) != 0) grid_->Remove(body);
  if ((body->objectFlags & kObjectInTree) != 0) queryTree_.Remove(body);
  queryTree_.Unqueue(body);
  body->objectFlags &= ~(kInGrid | kObjectInTree);
  oArray<Body*>& list = grid_->UpdateList();
  for (uint32_t i = 0; i < list.Count(); ++i) {
    if (list[i] == body) {
      list.EraseRange(list.begin() + i, list.begin() + i + 1);
      break;
    }
  }
  body->objectFlags &= ~(kQueuedInGrid | kReinsert);
}

void GridBroadPhase::UpdatePairs() { grid_->Update(); }

void GridBroadPhase::UpdateQueryTree() { queryTree_.Update(); }

void GridBroadPhase::RemoveAll() {
  for (auto* node = members_.First(); node != nullptr; node = members_.Next(node)) {
    RemoveNow(const_cast<Body*>(node->key));
  }
  members_.ClearNodes();
}

}  // namespace oPhysics
