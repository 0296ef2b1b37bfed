/*
 * Keeps a map of hostile ships in sight and answers which of them is nearest. Acquire inserts
 * records with their sample points, UpdateTracked ages them and erases the ones that are gone, too
 * far or hidden too long, and FindNearer reads the same map without changing it. PathClearOfHits
 * stands apart: it turns the hits of one ray into a clear or blocked answer and uses no state of
 * the class.
 */
#include "game/radar/visual_tracking.h"

#include <cmath>

namespace {

oVector4 Minus(const oVector4& a, const oVector4& b) {
  return oVector4(a.x() - b.x(), a.y() - b.y(), a.z() - b.z(), 0.0f);
}

// The vector normalised; a zero vector gives (0, 0, 1).
oVector4 Direction(const oVector4& v) {
  const float length = std::sqrt(Dot3f(v, v));
  // Written as a negated test so that a NaN length also takes this branch instead of spreading
  // into the result.
  if (!(length > 0.0f)) return oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  return oVector4(v.x() / length, v.y() / length, v.z() / length, 0.0f);
}

}  // namespace

bool PathClearOfHits(const PathHit* hits, uint32_t count, const GameObjectHandle& own, const GameObjectHandle& target,
                     const GameObjectHandle& targetShip) {
  for (uint32_t i = 0; i < count; ++i) {
    const PathHit& hit = hits[i];
    if (!hit.hasOwner || !hit.hasHandleProvider) return false;
    if (!hit.object.IsShutdownRT() || hit.object == own) continue;
    return hit.object == target || (targetShip.IsSet() && hit.object == targetShip);
  }
  return true;
}

VisualTracking::VisualTracking(const VisualSettings& settings)
    : settings_(settings),
      cosHalfAngle_(std::cos(settings.halfAngle * kDegreesToRadians)),
      acquireSquared_(settings.acquireRange * settings.acquireRange),
      keepSquared_(settings.keepRange * settings.keepRange) {
  if (tracked_.InitBuckets()) tracked_.Rehash(kTrackedBuckets);
}

bool VisualTracking::LineOfSight(const oVector4& own, const oMatrix44& target, const GameObjectHandle& handle,
                                 const TrackedShip& record, const IVisualWorld& world) const {
  if (world.IsPathClear(own, target.translation, handle)) return true;
  const oVector4 centre = Direction(Minus(target.translation, own));
  for (const oVector4& point : record.samplePoints) {
    const oVector4 at = target.TransformPoint(oVector4(point.x(), point.y(), point.z(), 0.0f));
    const oVector4 towards = Direction(Minus(at, own));
    // A dot product of 0.999 is an angle of about 2.6 degrees; a point nearer to the centre line
    // than that counts as covered by the centre path, which was just found blocked.
    if (Dot3f(towards, centre) < kSameDirection && world.IsPathClear(own, at, handle)) return true;
  }
  return false;
}

void VisualTracking::UpdateTracked(const oVector4& ownPosition, float dt, const IVisualWorld& world) {
  // Handles are collected here and erased after the loop, because erasing inside it would remove
  // the node that Next continues from.
  std::vector<GameObjectHandle> dropped;
  for (TrackedShipMap::Node* node = tracked_.First(); node != nullptr; node = tracked_.Next(node)) {
    TrackedShip& record = node->value;
    oMatrix44 target;
    if (!world.TransformOf(node->key, &target)) {
      dropped.push_back(node->key);
      continue;
    }
    const oVector4 v = Minus(target.translation, ownPosition);
    record.sightTimer -= dt;
    if (record.sightTimer < 0.0f) {
      // Added rather than assigned, so the overshoot carries over: with an interval of 0.5 a timer
      // at -0.02 becomes 0.48.
      record.sightTimer += settings_.interval;
      record.inSight = LineOfSight(ownPosition, target, node->key, record, world);
    }
    if (Dot3f(v, v) > keepSquared_) {
      dropped.push_back(node->key);
    } else if (record.inSight) {
      record.lastSeen = target;
    } else {
      record.lostTime += dt;
      if (record.lostTime > settings_.lostSightTime) dropped.push_back(node->key);
    }
  }
  for (const GameObjectHandle& handle : dropped) tracked_.Erase(handle);
}

void VisualTracking::Acquire(const RadarContactMap& sightings, const oMatrix44& ownTransform,
                             const IVisualWorld& world) {
  const oVector4& own = ownTransform.translation;
  for (const RadarContactMap::Node* entry = sightings.First(); entry != nullptr; entry = sightings.Next(entry)) {
    if (!IsHostileRelation(entry->value.relation) || tracked_.Find(entry->key) != nullptr) continue;
    oMatrix44 target;
    if (!world.TransformOf(entry->key, &target)) continue;
    const oVector4 v = Minus(target.translation, own);
    const float squared = Dot3f(v, v);
    // Distances are compared as squares, and a NaN fails the test and skips the ship. The lower
    // bound also means Direction below gets a vector that is not zero.
    if (!(squared > kNearestSquared && squared < acquireSquared_)) continue;
    if (!(Dot3f(Direction(v), ownTransform.rows[2]) > cosHalfAngle_)) continue;
    TrackedShipMap::Node* node = tracked_.FindOrInsert(entry->key);
    if (node == nullptr) continue;
    node->value.lastSeen = target;
    // The random first delay spreads the ray casts of ships acquired in the same frame.
    node->value.sightTimer = world.Uniform01() * settings_.interval;
    node->value.lostTime = 0.0f;
    node->value.inSight = true;
    node->value.samplePoints.clear();
    world.SamplePoints(entry->key, target, &node->value.samplePoints);
  }
}

bool VisualTracking::FindNearer(const oVector4& ownPosition, bool jitter, const IVisualWorld& world, oVector4* position,
                                oVector4* velocity, GameObjectHandle* handle, float* bestSquared) const {
  bool replaced = false;
  for (const TrackedShipMap::Node* node = tracked_.First(); node != nullptr; node = tracked_.Next(node)) {
    oMatrix44 target;
    if (!world.TransformOf(node->key, &target)) continue;
    const oVector4 v = Minus(target.translation, ownPosition);
    float squared = Dot3f(v, v);
    if (!std::isfinite(squared)) continue;
    if (jitter) {
      // The jitter is added to the squared distance: a ship 1000 away with u at 300 counts as
      // 1000000 + 90000, or about 1044 away.
      const float u = world.Uniform01() * 500.0f;
      squared += u * u;
    }
    // *bestSquared is both the caller's limit and the running best. The distance uses the current
    // transform, but the position handed out is the last seen one.
    if (squared < *bestSquared) {
      *position = node->value.lastSeen.translation;
      oVector4 moving(0.0f, 0.0f, 0.0f, 0.0f);
      world.VelocityOf(node->key, &moving);
      *velocity = moving;
      *handle = node->key;
      *bestSquared = squared;
      replaced = true;
    }
  }
  return replaced;
}
