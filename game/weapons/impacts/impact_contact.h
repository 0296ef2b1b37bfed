// The contact steps that the three impact processors share, one function per
// step; each processor applies them in its own order to the contacts of a
// ray or probe result (in the physics layer's order) and stops at the first
// contact it accepts:
//   1 PassesContactFilter   a sane body in a world, with a sane
//                           shape (a triangle mesh with its mesh)
//   2 ContactSurface        the mesh piece's surface, else the shape's
//   3 ContactFrame          rows from the normal, position the contact
//   4 ContactOwner          the struck object (null: static geometry)
//   5 IsOwnShip             the firing ship or an object below it
//   6 FindContactReceiver   the receiver of the struck surface
//   7 IsPassThroughSurface  destructible greebles the shot flies through
//   8 PushStruckBody        debris bodies are pushed, not damaged
// and the size of the effect (ImpactEffectScale) and the range falloff of the
// damage (RangeFalloff).
//
// Bad input: a piece index past the mesh's surface table takes the shape's
// surface; equal near and far distances (or a range equal to its falloff
// start) give a step at that distance, never a division by zero.
// Game thread (the impacts' passes).
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class IImpactReceiver;
class PhysicsBodyOwner;

namespace oPhysics {
class Body;
class Shape;
struct RayHit;
}  // namespace oPhysics

// One contact of a ray or probe result.
struct ImpactContact {
  oVector4 position;
  oVector4 normal;
  const oPhysics::Shape* shape = nullptr;
  oPhysics::Body* body = nullptr;
  // Position along the ray, 0 at its start and 1 at its end.
  float fraction = 0.0f;
  // The struck triangle's key; its upper 16 bits select the mesh piece.
  uint32_t subKey = 0;
};

// The contact of a hit of a ray of the given length.
ImpactContact ContactFromRayHit(const oPhysics::RayHit& hit, float rayLength);

bool PassesContactFilter(const ImpactContact& contact);
uint32_t ContactSurface(const ImpactContact& contact);
oMatrix44 ContactFrame(const ImpactContact& contact);
const PhysicsBodyOwner* ContactOwner(const ImpactContact& contact);
// True when the struck object is the live firing ship or lies below it in
// the object tree.
bool IsOwnShip(const PhysicsBodyOwner* struck, const GameObjectHandle& firingShip);

struct ContactReceiver {
  IImpactReceiver* receiver = nullptr;
  // The surface belongs to a separate part (a shield, for example).
  bool partFlag = false;
  // The part answered no receiver: the contact is skipped.
  bool skip = false;
};
ContactReceiver FindContactReceiver(const PhysicsBodyOwner* struck, uint32_t surface);

bool IsPassThroughSurface(const ImpactContact& contact, uint32_t surface);

// Pushes a dynamic body of a debris object: an impulse of 2000 along the ray
// at the contact and 3000 against the normal added to its force, then wakes
// it. True when it pushed.
bool PushStruckBody(const ImpactContact& contact, const PhysicsBodyOwner* struck, oVector4 rayOrigin);
inline constexpr float kPushImpulse = 2000.0f;
inline constexpr float kPushForce = 3000.0f;

// Gives a capsule body a second, wider capsule that only probes with the
// target-capsule category (256) strike: the body's shape becomes a compound
// of the old capsule (the body's filter) and a capsule of radius and length
// `radius` (category 256, the old surface), and 256 joins the body's
// categories. Bodies of any other shape are left as they are (false).
inline constexpr uint32_t kTargetCapsuleCategory = 256;
bool AddTargetCapsule(oPhysics::Body* body, float radius);

// Near scale, far scale, near distance, far distance.
struct ImpactEffectScaleParams {
  float nearScale = 1.0f;
  float farScale = 1.0f;
  float nearDistance = 0.0f;
  float farDistance = 0.0f;
};
float ImpactEffectScale(const ImpactEffectScaleParams& params, float distance);

// The share of full damage at distance r: 1 up to the falloff start, falling
// linearly to 0 at the range, 0 at and beyond it.
float RangeFalloff(float range, float falloffStart, float r);
