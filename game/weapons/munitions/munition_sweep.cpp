#include "game/weapons/munitions/munition_sweep.h"

#include <cmath>

#include "engine/physics/broad_phase.h"
#include "engine/physics/query_tree.h"
#include "engine/physics/scene_query.h"
#include "engine/physics/world.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/munition_records.h"
#include "game/interfaces/owner_link.h"
#include "game/interfaces/weapon_objects.h"
#include "game/physics/physics_body_owner.h"
#include "game/weapons/impacts/impact_contact.h"
#include "src/core/platform/thread_context.h"

namespace {
constexpr uint32_t kSweepHits = 8;
constexpr float kEpsilon = 1.1920929e-7f;

// The path's hits. The sweep runs in the world's step hub, on the stepping
// thread while it holds the world lock for itself; the world's own ray cast
// takes that lock's shared side, which its exclusive holder must not take
// (the platform refuses it, and the matching unlock then lets go of the
// step's hold and leaves the lock broken for good). A holder casts on the
// query tree itself; any other caller goes through the world.
int32_t CastPath(oPhysics::World* world, oVector4 from, oVector4 to, oPhysics::RayHit* hits) {
  if (world->WorldLock().Owner() != GetThreadSerial()) {
    return world->RayCast(from, to, hits, kSweepHits, 0xFFFFFFFFu, kSweepHits);
  }
  oPhysics::BroadPhase* broadPhase = world->GetBroadPhase();
  oPhysics::QueryTree* tree = broadPhase != nullptr ? broadPhase->GetQueryTree() : nullptr;
  if (tree == nullptr) return 0;
  oPhysics::RayCastQuery query(from, to, hits, kSweepHits, 0xFFFFFFFFu, kSweepHits);
  return tree->RunQuery(query);
}
}  // namespace

bool SweepMunitionPath(oVector4* start, float dt, oPhysics::World* world, IMunition* munition, IMunitionFuse* fuse,
                       const ILocation* location, bool contactFused) {
  if (munition == nullptr || fuse == nullptr) return false;
  oMatrix44 here = oMatrix44::Identity();
  if (location != nullptr) location->GetTransform(&here);
  const oVector4 p = here.translation;
  if (std::isnan(start->x())) {
    // Recorded once, never moved afterwards.
    *start = p;
    return false;
  }
  oVector4 velocity = oVector4::Zero();
  if (location != nullptr) location->GetVelocity(&velocity);
  const oVector4 path = p - *start;
  if (!(Dot3f(velocity, velocity) > kEpsilon) || !(Dot3f(path, path) > kEpsilon) || !fuse->Fuse().armed || dt == 0.0f ||
      world == nullptr) {
    return false;
  }
  oPhysics::RayHit hits[kSweepHits];
  const int32_t count = CastPath(world, *start, p, hits);
  const float length = Length3f(path);
  const GameObjectHandle launcher = munition->GetLauncher();
  for (int32_t i = 0; i < count; ++i) {
    const ImpactContact contact = ContactFromRayHit(hits[i], length);
    const uint32_t surface = ContactSurface(contact);
    if (IsPassThroughSurface(contact, surface)) continue;
    const PhysicsBodyOwner* owner = ContactOwner(contact);
    // Its own body, where the path ends, is flown through too.
    if (owner != nullptr && owner->Lookup<IMunition>() == munition) continue;
    const IGameObject* object = owner != nullptr ? owner->Lookup<IGameObject>() : nullptr;
    GameObjectHandle struck;
    if (object != nullptr) {
      object->GetHandle(struck);
      if (const IOwnerLink* link = owner->Lookup<IOwnerLink>()) link->GetOwner(&struck);
      if (launcher.IsSet() && struck == launcher) continue;
      const auto* other = struck.GetInterfacePlain<IMunition>();
      if (other != nullptr && other != munition && launcher.IsSet() && other->GetLauncher() == launcher) continue;
      if (PushStruckBody(contact, owner, *start)) continue;
    }
    munition->SetImpact(contact.position, contact.normal, surface);
    if (contactFused) {
      oMatrix44 at = oMatrix44::Identity();
      const oVector4 forward = velocity * oVector4::Splat(1.0f / Length3f(velocity));
      oVector4 side = Cross3(forward, contact.normal);
      const float sideLength = Length3f(side);
      side = sideLength > 0.0f ? side * oVector4::Splat(1.0f / sideLength) : here.rows[0];
      at.rows[2] = forward;
      at.rows[0] = side;
      at.rows[1] = Cross3(forward, side);
      at.translation = p;
      fuse->Fuse().impacted = true;
      fuse->Explode(at, struck);
    } else {
      fuse->SelfDestruct(here, struck);
    }
    return true;
  }
  return false;
}
