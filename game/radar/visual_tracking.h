// VisualTracking: the ships the visual sensor keeps in sight, by handle.
//
// Acquire takes hostile ships (relation at most -80) from the published
// sightings when they lie ahead: more than 0.5 m and less than acquireRange
// away, with their direction inside the half angle around the own
// transform's third row. A new record remembers where the ship was seen,
// the sample points of its drive and thruster modules (in its own frame),
// and checks its line of sight first after a random part of the interval.
//
// UpdateTracked runs each frame: every interval seconds a record checks the
// straight path to its ship and, when that is blocked, the path to each
// sample point whose direction differs from the centre's (dot product below
// 0.999) until one is clear. A ship beyond keepRange is dropped; one in
// sight has its last seen transform updated; one out of sight adds the
// frame time to its lost time (never reset while the record lives) and is
// dropped past lostSightTime. A record whose ship is gone is dropped.
//
// What is asked of the world goes through IVisualWorld. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/sensor_source.h"
#include "src/core/containers/hash_map.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class IVisualWorld {
 public:
  // The transform of a valid object with a location; false otherwise.
  virtual bool TransformOf(const GameObjectHandle& handle, oMatrix44* transform) const = 0;
  virtual bool VelocityOf(const GameObjectHandle& handle, oVector4* velocity) const = 0;
  virtual bool IsPathClear(const oVector4& from, const oVector4& to, const GameObjectHandle& handle) const = 0;
  // The positions of the ship's drive and thruster modules in its own frame.
  virtual void SamplePoints(const GameObjectHandle& ship, const oMatrix44& transform,
                            std::vector<oVector4>* points) const = 0;
  // A uniform number in [0, 1).
  virtual float Uniform01() const = 0;

 protected:
  ~IVisualWorld() = default;
};

struct TrackedShip {
  oMatrix44 lastSeen = oMatrix44::Identity();
  std::vector<oVector4> samplePoints;
  float sightTimer = 0.0f;  // seconds to the next line-of-sight check
  float lostTime = 0.0f;    // total seconds out of sight
  bool inSight = true;
};

using TrackedShipMap = oHashMap<GameObjectHandle, TrackedShip, ContactHandleTraits>;

// One hit of a line-of-sight ray, as the path rule reads it.
struct PathHit {
  bool hasOwner = false;           // the body has an owner object
  bool hasHandleProvider = false;  // the owner answers its game object
  GameObjectHandle object;         // that object's handle
};

// The path rule over a ray's hits in hit order: a hit without an owner
// object or handle provider blocks; hits on objects that are not valid and
// on the own object are passed; the first other hit decides: clear exactly
// when it is the target or the ship the target module is fitted to. No
// deciding hit: clear.
bool PathClearOfHits(const PathHit* hits, uint32_t count, const GameObjectHandle& own, const GameObjectHandle& target,
                     const GameObjectHandle& targetShip);

class VisualTracking {
 public:
  static constexpr uint32_t kTrackedBuckets = 17;
  static constexpr float kDegreesToRadians = 0.0174533f;
  // Sample points in line with the centre are not cast again.
  static constexpr float kSameDirection = 0.999f;
  static constexpr float kNearestSquared = 0.25f;

  explicit VisualTracking(const VisualSettings& settings);

  void UpdateTracked(const oVector4& ownPosition, float dt, const IVisualWorld& world);
  void Acquire(const RadarContactMap& sightings, const oMatrix44& ownTransform, const IVisualWorld& world);
  // The tracked ship nearer than *bestSquared (see IVisualSensor); true
  // when one replaced the outputs.
  bool FindNearer(const oVector4& ownPosition, bool jitter, const IVisualWorld& world, oVector4* position,
                  oVector4* velocity, GameObjectHandle* handle, float* bestSquared) const;

  const TrackedShipMap& Tracked() const { return tracked_; }
  float CosHalfAngle() const { return cosHalfAngle_; }

 private:
  bool LineOfSight(const oVector4& own, const oMatrix44& target, const GameObjectHandle& handle,
                   const TrackedShip& record, const IVisualWorld& world) const;

  VisualSettings settings_;
  float cosHalfAngle_;
  float acquireSquared_;
  float keepSquared_;
  TrackedShipMap tracked_;
};
