// RadarNearbyList: the objects about the ship that the radar display draws
// as rocks. Every contact update adds its frame time to the rebuild timer;
// once the timer exceeds half a second the list is emptied, the timer
// restarts at 0, and, under the index's shared lock, every rock item of the
// star system scene's octree (SceneItem::kRock) that a query about the
// ship's position with radius current range x 1.25 + 550 m returns becomes
// one record: its identifier (the low 32 bits of its item's address folded
// with the high ones; stable while the rock is indexed), its position (the
// rock's translation), vector A (the item's size, the largest extent of its
// box, in lane 0) and vector B (the rock's spin rate in turns per
// minute in lane 0). A frame-of-reference shift forces the next update to
// rebuild at once.
//
// Game thread (the contact update); the query holds the octree's reader
// lock for its whole walk.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class LooseOctree;
struct RadarNearbyRock;

struct RadarNearbyObject {
  uint32_t id = 0;
  oVector4 position = oVector4::Zero();
  oVector4 a = oVector4::Zero();
  oVector4 b = oVector4::Zero();
};

class RadarNearbyList {
 public:
  static constexpr float kRebuildInterval = 0.5f;
  static constexpr float kRangeFactor = 1.25f;
  static constexpr float kRangeMargin = 550.0f;
  // The timer a frame-of-reference shift sets.
  static constexpr float kShiftTimer = 100.0f;

  // The contact update's step: true when the list was rebuilt (without a
  // tree it is then empty).
  bool Update(float dt, const LooseOctree* tree, const oVector4& centre, float currentRange);
  void ForceRebuild() { timer_ = kShiftTimer; }
  void Clear() { objects_.clear(); }
  float Timer() const { return timer_; }
  const std::vector<RadarNearbyObject>& Objects() const { return objects_; }

  // The rock items of the tree within radius of centre.
  static void Query(const LooseOctree& tree, const oVector4& centre, float radius, std::vector<RadarNearbyObject>* out);

 private:
  float timer_ = 0.0f;
  std::vector<RadarNearbyObject> objects_;
};

// The records as the display takes them: offsets from the ship in the
// ship's frame (own: the ship's world transform), vector A's and B's first
// floats. Records at a place that is not a number are left out.
void RadarRocksInShipFrame(const std::vector<RadarNearbyObject>& objects, const oMatrix44& own,
                           std::vector<RadarNearbyRock>* out);
