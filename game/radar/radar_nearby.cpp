/*
 * Keeps a periodically rebuilt list of the rocks around the ship and converts it for the display.
 * Update decides when to rebuild and lets Query fill the list from the octree;
 * RadarRocksInShipFrame then turns the world positions into ship-relative offsets.
 */
#include "game/radar/radar_nearby.h"

#include <cmath>

#include "galaxy/bodyrender/cell_rock.h"
#include "galaxy/bodyrender/loose_octree.h"
#include "galaxy/bodyrender/ring_cell_rocks.h"
#include "game/radar/radar_display_update.h"

bool RadarNearbyList::Update(float dt, const LooseOctree* tree, const oVector4& centre, float currentRange) {
  timer_ += dt;
  // The comparison is strict: a timer at exactly 0.5 still waits.
  if (!(timer_ > kRebuildInterval)) return false;
  objects_.clear();
  timer_ = 0.0f;
  // A current range of 1000 m searches 1000 x 1.25 + 550 = 1800 m.
  if (tree != nullptr) Query(*tree, centre, currentRange * kRangeFactor + kRangeMargin, &objects_);
  return true;
}

void RadarNearbyList::Query(const LooseOctree& tree, const oVector4& centre, float radius,
                            std::vector<RadarNearbyObject>* out) {
  // The query walks the tree under its reader lock; the lock itself is not
  // part of what the tree's state means.
  oRWLock& lock = const_cast<LooseOctree&>(tree).Lock();
  lock.LockShared();
  OctreeQuery query(tree, centre, radius);
  while (OctreeItem* found = query.Next()) {
    const auto* item = static_cast<const SceneItem*>(static_cast<OctreeBoxItem*>(found));
    // The kind must be tested before the cast to RockSceneItem below, which is unchecked.
    if (item->kind != SceneItem::kRock) continue;
    const CellRock* rock = static_cast<const RockSceneItem*>(item)->rock;
    if (rock == nullptr) continue;
    RadarNearbyObject object;
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(item));
    object.id = static_cast<uint32_t>(address ^ (address >> 32));
    object.position = rock->Transform().translation;
    object.a = oVector4::FromScalar(item->size);
    object.b = oVector4(rock->Spin().w(), 0.0f, 0.0f, 0.0f);
    // The record holds copied values, so the list stays usable after the lock is released.
    out->push_back(object);
  }
  lock.UnlockShared();
}

void RadarRocksInShipFrame(const std::vector<RadarNearbyObject>& objects, const oMatrix44& own,
                           std::vector<RadarNearbyRock>* out) {
  out->clear();
  // For a pure rotation the transpose is the inverse, so this turns world directions into the
  // ship's axes.
  const oMatrix33 toShip = static_cast<const oMatrix33&>(own).Transposed();
  for (const RadarNearbyObject& object : objects) {
    RadarNearbyRock rock;
    rock.id = object.id;
    rock.offset = toShip.TransformVector(object.position - own.translation);
    if (!std::isfinite(rock.offset.x()) || !std::isfinite(rock.offset.y()) || !std::isfinite(rock.offset.z())) {
      continue;
    }
    rock.sizeA = object.a.x();
    rock.spinB = object.b.x();
    out->push_back(rock);
  }
}
