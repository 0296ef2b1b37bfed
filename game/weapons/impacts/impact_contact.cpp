/*
 * Works out whether a ray contact counts, what surface and object it struck, and what should
 * receive the hit. ContactFromRayHit builds the contact, and PassesContactFilter belongs ahead of
 * the steps that read its body and shape. The surface from ContactSurface then feeds
 * FindContactReceiver and IsPassThroughSurface, while the owner from ContactOwner feeds IsOwnShip,
 * FindContactReceiver and PushStruckBody. No state is kept between calls; PushStruckBody and
 * AddTargetCapsule are the steps that change a physics body, and the scale and falloff functions
 * are plain arithmetic on distances.
 */
#include "game/weapons/impacts/impact_contact.h"

#include "engine/objects/game_object.h"
#include "engine/physics/body.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/scene_query.h"
#include "engine/physics/triangle_mesh_shape.h"
#include "engine/physics/world.h"
#include "game/interfaces/debris.h"
#include "game/interfaces/impact_receiver.h"
#include "game/interfaces/surface_names.h"
#include "game/physics/physics_body_owner.h"

namespace {

const oPhysics::TriangleMesh* MeshOf(const oPhysics::Shape* shape) {
  if (shape == nullptr || shape->Type() != oPhysics::ShapeType::TriangleMesh) return nullptr;
  return static_cast<const oPhysics::TriangleMeshShape*>(shape)->Mesh();
}

}  // namespace

ImpactContact ContactFromRayHit(const oPhysics::RayHit& hit, float rayLength) {
  ImpactContact contact;
  contact.position = hit.point;
  contact.normal = hit.normal;
  contact.shape = hit.shape;
  contact.body = hit.body;
  // A hit at 250 on a ray of 1000 gives 0.25; a ray without length gives 0 instead of dividing by
  // zero.
  contact.fraction = rayLength > 0.0f ? hit.distance / rayLength : 0.0f;
  contact.subKey = hit.partId;
  return contact;
}

bool PassesContactFilter(const ImpactContact& contact) {
  const oPhysics::Body* body = contact.body;
  // A body that has left its world (or never joined one) is not active.
  if (body == nullptr || body->GetWorld() == nullptr || !body->IsSane()) return false;
  if (contact.shape == nullptr) return false;
  // MeshOf answers null both for other shape types and for a mesh shape that has no mesh, so the
  // type test is needed to reject only the latter.
  if (contact.shape->Type() == oPhysics::ShapeType::TriangleMesh && MeshOf(contact.shape) == nullptr) return false;
  return oPhysics::Shape::IsSane(contact.shape);
}

uint32_t ContactSurface(const ImpactContact& contact) {
  if (contact.shape == nullptr) return SurfaceIds::kNone;
  const oPhysics::TriangleMesh* mesh = MeshOf(contact.shape);
  if (mesh != nullptr) {
    const uint32_t* table = mesh->materials.Get();
    // A key of 0x00030007 selects piece 3. The table's entry is masked before it is returned,
    // while the shape's own material below is returned as it stands.
    const uint32_t piece = contact.subKey >> 16;
    // A piece beyond the table is the shape's.
    if (table != nullptr && piece < mesh->triangleCount) return table[piece] & oPhysics::kDefaultMaterial;
  }
  return contact.shape->material;
}

oMatrix44 ContactFrame(const ImpactContact& contact) {
  oMatrix44 frame = oMatrix44::Identity();
  frame.SetBasisFromZ(contact.normal);
  const oVector4 p = contact.position;
  // The fourth lane is set to 1 whatever the contact position carries there, so the frame stays a
  // valid transform.
  frame.translation = oVector4(p.x(), p.Lane(1), p.Lane(2), 1.0f);
  return frame;
}

const PhysicsBodyOwner* ContactOwner(const ImpactContact& contact) { return PhysicsBodies::OwnerOf(contact.body); }

// Climbing from the struck object means the ship itself matches at the first step and a mounted
// part a few steps later, but an object above the ship does not. Once the firing ship is no longer
// live, nothing counts as its own.
bool IsOwnShip(const PhysicsBodyOwner* struck, const GameObjectHandle& firingShip) {
  if (struck == nullptr || !firingShip.IsLive()) return false;
  const IGameObject* object = struck->Lookup<IGameObject>();
  if (object == nullptr) return false;
  GameObjectHandle node;
  object->GetHandle(node);
  // The object tree has no cycles; the bound only guards a broken one.
  for (int depth = 0; node.IsSet() && depth < 1024; ++depth) {
    if (node == firingShip) return true;
    node = GameObject::ParentHandleOf(node);
  }
  return false;
}

ContactReceiver FindContactReceiver(const PhysicsBodyOwner* struck, uint32_t surface) {
  ContactReceiver result;
  if (struck == nullptr) return result;
  if (IImpactReceiverLookup* lookup = struck->Lookup<IImpactReceiverLookup>()) {
    const IImpactReceiverLookup::Match match = lookup->FindReceiver(surface);
    result.receiver = match.receiver;
    result.partFlag = match.partFlag;
    // Returning here keeps a separate part without a receiver from passing its hit to the object's
    // own receiver. A surface that is not a separate part does fall back to that receiver.
    if (match.partFlag && match.receiver == nullptr) {
      result.skip = true;
      return result;
    }
    if (result.receiver == nullptr) result.receiver = struck->Lookup<IImpactReceiver>();
    return result;
  }
  result.receiver = struck->Lookup<IImpactReceiver>();
  return result;
}

// Within the greeble group, type 3 always lets the shot through, type 1 only on a mesh whose
// triangleCount is at least 2, and other types stop it.
bool IsPassThroughSurface(const ImpactContact& contact, uint32_t surface) {
  if (SurfaceIds::Group(surface) != SurfaceIds::kGreebleGroup) return false;
  const uint32_t type = SurfaceIds::Type(surface);
  if (type == 3) return true;
  if (type != 1) return false;
  const oPhysics::TriangleMesh* mesh = MeshOf(contact.shape);
  return mesh != nullptr && mesh->triangleCount >= 2;
}

bool PushStruckBody(const ImpactContact& contact, const PhysicsBodyOwner* struck, oVector4 rayOrigin) {
  // The rigid test must precede the cast to RigidBody below.
  if (struck == nullptr || contact.body == nullptr || !contact.body->IsRigid()) return false;
  if (struck->Lookup<IDebrisSystem>() == nullptr) return false;
  auto* body = static_cast<oPhysics::RigidBody*>(contact.body);
  const oVector4 direction = Normalise3(contact.position - rayOrigin);
  // The impulse acts at the contact and can set the body spinning; the force acts at the centre of
  // mass and only moves it.
  body->ApplyImpulseAtPosition(direction * kPushImpulse, contact.position, false);
  body->AddForceAtPosition(contact.normal * -kPushForce, body->WorldCentreOfMass(), false);
  body->SetAwake(true);
  return true;
}

// With 1 at distance 100 and 3 at 500, a distance of 200 gives t = 0.25 and a scale of 1.5. The
// far test comes first, so equal near and far distances give the far scale at that distance.
float ImpactEffectScale(const ImpactEffectScaleParams& params, float distance) {
  if (distance >= params.farDistance) return params.farScale;
  if (distance <= params.nearDistance) return params.nearScale;
  // Here near < distance < far, so the span is positive.
  const float t = (distance - params.nearDistance) / (params.farDistance - params.nearDistance);
  return params.nearScale + t * (params.farScale - params.nearScale);
}

// With range 1000 and falloff start 600, r = 900 gives 100 / 400 = 0.25. The range test comes
// first, so a start at or past the range still yields 0 from the range on; its negated form also
// turns a NaN distance into 0.
float RangeFalloff(float range, float falloffStart, float r) {
  if (!(r < range)) return 0.0f;
  if (!(r > falloffStart)) return 1.0f;
  const float span = range - falloffStart;
  if (!(span > 0.0f)) return 0.0f;
  const float share = (range - r) / span;
  return share < 0.0f ? 0.0f : (share > 1.0f ? 1.0f : share);
}

// A second call on the same body returns false, because its shape is by then a compound, so target
// capsules cannot pile up.
bool AddTargetCapsule(oPhysics::Body* body, float radius) {
  if (body == nullptr || body->GetShape() == nullptr) return false;
  oPhysics::Shape* old = body->GetShape();
  if (old->Type() != oPhysics::ShapeType::Capsule) return false;
  // This reference keeps the old capsule usable through the shape change, whatever happens to the
  // body's own hold on it; the last Release balances it.
  old->AddReference();
  const oMatrix44 local = body->shapeLocal;
  oPhysics::CollisionFilter filter = body->RequestedFilter();
  auto* compound = new oPhysics::CompoundShape(true);
  // The filter is passed before the target category is added to it, so the old capsule does not
  // answer to that category.
  compound->AddChild(old, oMatrix44::Identity(), filter);
  auto* capsule = new oPhysics::CapsuleShape(radius, radius);
  capsule->material = old->material;
  compound->AddChild(capsule, oMatrix44::Identity(), oPhysics::CollisionFilter{kTargetCapsuleCategory, filter.mask});
  capsule->Release();
  compound->material = old->material;
  body->SetShape(compound, local);
  compound->Release();
  old->Release();
  // The body's own filter needs the category too, beside the child's; the mask is unchanged.
  filter.category |= kTargetCapsuleCategory;
  body->SetCollisionFilter(filter);
  return true;
}
