/*
 * Reads an AI ship's own state and the physics bodies around it into plain records that avoidance
 * can work on without asking the engine again. ReadShip gathers the ship from whichever services
 * it offers, while QueryBodies first collects candidate bodies by box and then describes each one
 * under the world's shared lock. The two methods share nothing but the lookup component, which is
 * not owned here and must outlive this object. Nothing is kept between calls, so each answer
 * reflects the moment it was asked for.
 */
#include "game/ai_groups/world_surroundings.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/component_base.h"
#include "engine/physics/body.h"
#include "engine/physics/scene_query.h"
#include "engine/physics/world.h"
#include "galaxy/systems/location_interface.h"
#include "game/ai_groups/tactic_sets.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/station_part.h"
#include "game/items/flight_characteristics.h"
#include "game/physics/physics_body_owner.h"
#include "game/physics/physics_system_interface.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/scoped_lock.h"

namespace world_surroundings_detail {

// The fourth lane is not tested, because QueryBodies clears it before using the centre.
bool IsFinite3(oVector4 v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

// The unit vector of v, or the fallback when it has no length.
oVector4 UnitOr(oVector4 v, oVector4 fallback) {
  // A zero, NaN or overflowed length takes the fallback, so the result never comes from a division
  // by zero. For (0, 3, 4) the length is 5 and the result (0, 0.6, 0.8).
  const float length = Length3f(v);
  return length > 0.0f && std::isfinite(length) ? v * (1.0f / length) : fallback;
}

uint32_t ShipClassOf(const GameObjectHandle& object) {
  const ISpaceShip* hull = object.GetInterface<ISpaceShip>();
  ShipAIRecord record;
  // An object without a hull or a readable record gets class 0, which differs from
  // kObstacleShipClass, so it can still count as a ship.
  return hull != nullptr && ShipAIRecord::Read(hull->GetShipItem(), &record) ? record.classValue : 0;
}

}  // namespace world_surroundings_detail

namespace wsd = world_surroundings_detail;

bool WorldSurroundings::ReadShip(AvoidanceShipState* out) const {
  const ILocation* location = lookup_ != nullptr ? lookup_->LookupInterface<ILocation>() : nullptr;
  if (location == nullptr) return false;
  // Filled locally and copied out at the end, so a false return leaves the caller's record
  // untouched.
  AvoidanceShipState ship;
  oMatrix44 transform;
  location->GetTransform(&transform);
  ship.position = ClearW(transform.translation);
  for (int i = 0; i < 3; ++i) ship.orientation.rows[i] = ClearW(transform.rows[i]);
  location->GetVelocity(&ship.velocity);
  location->GetAngularVelocity(&ship.angularVelocity);
  ship.velocity = ClearW(ship.velocity);
  ship.angularVelocity = ClearW(ship.angularVelocity);
  // Ship physics and drive are both optional: without one, its fields keep the defaults of
  // AvoidanceShipState and the read still succeeds.
  if (const IShipPhysics* physics = lookup_->LookupInterface<IShipPhysics>()) {
    ship.boundingRadius = physics->GetBoundingRadius().x();
  }
  if (const IDriveProperties* drive = lookup_->LookupInterface<IDriveProperties>()) {
    if (const FlightCharacteristics* flight = drive->GetCharacteristics()) {
      ship.topSpeed = flight->scalars[FlightWords::kMaxSpeed];
      ship.forwardAcceleration = flight->scalars[FlightWords::kForwardAcceleration];
      ship.reverseAcceleration = flight->scalars[FlightWords::kReverseAcceleration];
      ship.lateralAcceleration = flight->scalars[FlightWords::kLateralAcceleration];
    }
    ship.driveValue = drive->GetSpeed();
    ship.boostSpeed = drive->GetBoostSpeed().x();
    ship.boostDuration = drive->GetBoostDuration().x();
    ship.thrusterFactor = drive->GetAngularAccelerationCurveValue().x();
  }
  *out = ship;
  return true;
}

void WorldSurroundings::QueryBodies(oVector4 centre, float radius, const void* ignoredBody,
                                    std::vector<AvoidanceBody>* out) const {
  // Cleared before any test, so every early return leaves an empty list instead of the previous
  // call's bodies.
  out->clear();
  const IPhysicsSystem* physics = lookup_ != nullptr ? lookup_->LookupInterface<IPhysicsSystem>() : nullptr;
  oPhysics::World* world = physics != nullptr ? physics->GetWorld() : nullptr;
  // A NaN or negative radius would give a box that is not finite or is turned inside out. Radius 0
  // is accepted and asks about a single point.
  if (world == nullptr || !wsd::IsFinite3(centre) || !std::isfinite(radius) || radius < 0.0f) return;
  const oVector4 reach(radius, radius, radius, 0.0f);
  oAabb box;
  // A centre at (100, 0, 0) with radius 50 spans 50 to 150 on x and -50 to 50 on y and z. The box
  // reaches past the sphere at its corners, up to about 86.6 away, and no distance test follows,
  // so such bodies are returned too.
  box.min = ClearW(centre) - reach;
  box.max = ClearW(centre) + reach;
  oPhysics::Body* found[kMaxBodies];
  oPhysics::BodyOverlapQuery query(box, found, kMaxBodies, 0xFFFFFFFFu);
  // Holds the loop inside the array even if the query reports more hits than it has room for.
  const int32_t count = std::min<int32_t>(world->RunQuery(query), static_cast<int32_t>(kMaxBodies));
  if (count <= 0) return;

  const oVector4 position = ClearW(centre);
  // The query has finished before this lock is taken, so a body may have left the world in
  // between; entry.current below checks for that again.
  oSharedGuard<oRWLock> guard(world->WorldLock());
  out->reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    oPhysics::Body* body = found[i];
    AvoidanceBody entry;
    entry.current = body->GetWorld() == world && body->ObjectKind() == oPhysics::kKindBody;
    entry.ignored = body == ignoredBody;
    entry.collides = body->GetCollisionFilter().mask != 0 && (body->objectFlags & oPhysics::kObjectNoPairs) == 0;
    // What a body the avoidance passes over (not of this world, ignored or
    // not colliding) is, its object and the object's kind, is not looked up.
    const bool avoided = entry.current && !entry.ignored && entry.collides;
    if (avoided) entry.object = PhysicsBodies::ObjectOf(body);
    entry.hasObject = entry.object.IsSet();
    const oAabb& bounds = body->GetWorldBounds();
    const oVector4 lo = ClearW(bounds.min), hi = ClearW(bounds.max);
    const oVector4 size = hi - lo;
    // Bounds of 10 x 4 x 6 give an extent of 5.
    entry.extent = 0.5f * std::max({size.Lane(0), size.Lane(1), size.Lane(2)});
    entry.centre = (lo + hi) * 0.5f;
    // std::clamp would refuse a box turned inside out; min and max do not.
    float near[3];
    for (int axis = 0; axis < 3; ++axis) {
      // Holds the ship's coordinate within the box on each axis: with bounds 0 to 10, a ship at 12
      // gives 10 and a ship at 7 gives 7.
      near[axis] = std::max(lo.Lane(axis), std::min(position.Lane(axis), hi.Lane(axis)));
    }
    const oVector4 nearest(near[0], near[1], near[2], 0.0f);
    const oVector4 away = position - nearest;
    // The exact comparison works because a ship within the bounds gets its own coordinates back
    // unchanged. A ship exactly on a face counts as inside too.
    entry.inside = Length3f(away) == 0.0f;
    entry.contactPoint = entry.inside ? position : nearest;
    const oVector4 up(0.0f, 1.0f, 0.0f, 0.0f);
    // Inside the box the vector from the nearest point is zero and has no direction, so the centre
    // is used; a ship exactly at the centre gets straight up.
    entry.normal = entry.inside ? wsd::UnitOr(position - entry.centre, up) : wsd::UnitOr(away, up);
    // Bodies that are not rigid keep the default velocities of the record.
    if (body->IsRigid()) {
      const auto* rigid = static_cast<const oPhysics::RigidBody*>(body);
      entry.linearVelocity = ClearW(rigid->linearVelocity);
      entry.angularVelocity = ClearW(rigid->angularVelocity);
    }
    if (entry.hasObject) {
      entry.stationPart = entry.object.GetInterface<IStationPart>() != nullptr;
      if (const IShipPhysics* ship = entry.object.GetInterface<IShipPhysics>()) {
        entry.isShip = !entry.stationPart && wsd::ShipClassOf(entry.object) != kObstacleShipClass;
        // Set for any object with ship physics, also when it is a station part or of the obstacle
        // class and isShip stays false.
        entry.shipRadius = ship->GetBoundingRadius().x();
      }
    }
    // Bodies to be passed over are added as well, so a reader of the list has to test current,
    // ignored and collides itself.
    out->push_back(entry);
  }
}
