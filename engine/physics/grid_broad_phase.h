// The world's broad phase: a hashed grid that finds overlapping pairs for
// the pair cache, and a member set of the objects added to it. Bodies are
// queued by NotifyChanged and placed, moved or removed by the next
// UpdatePairs. The same notices queue bodies for the query tree, which
// UpdateQueryTree brings up to date once per step.
//
// Called on the stepping thread or under the world's exclusive lock (see
// broad_phase.h). A broad phase built with its own grid owns and destroys
// it; one built over a grid of its creator only forgets its members.
#pragma once

#include <cstdint>

#include "engine/physics/broad_phase.h"
#include "engine/physics/query_tree.h"
#include "src/core/containers/hash_map.h"
#include "src/core/maths/vector.h"

namespace oPhysics {

class HashGrid;

class GridBroadPhase : public BroadPhase {
 public:
  // The cell size of a world's own broad phase.
  static oVector4 WorldCellSize() { return oVector4(40.0f, 200.0f, 40.0f, 0.0f); }

  // Owns a new grid with the given cell size.
  explicit GridBroadPhase(oVector4 cellSize);
  // Over a grid that its creator keeps.
  explicit GridBroadPhase(HashGrid* grid);
  ~GridBroadPhase() override;

  void SetPairCache(PairCache* cache) override;
  void Add(Body* body) override;
  void Remove(Body* body) override;
  void NotifyChanged(Body* body, bool reinsert) override;
  void UpdatePairs() override;
  void UpdateQueryTree() override;
  void RemoveAll() override;
  // Takes the object out of the grid at once and out of the update list.
  void RemoveNow(Body* body);

  HashGrid* Grid() const { return grid_; }
  QueryTree* GetQueryTree() override { return &queryTree_; }
  bool IsMember(const Body* body) const { return members_.Find(body) != nullptr; }
  uint32_t MemberCount() const { return members_.Count(); }

 private:
  HashGrid* grid_;
  bool ownsGrid_;
  oHashSet<const Body*> members_;
  QueryTree queryTree_;
};

}  // namespace oPhysics
