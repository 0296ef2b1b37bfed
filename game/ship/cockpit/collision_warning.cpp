/*
 * Sets four warning flags in the owner's parameter table from two levels, obstruction and
 * proximity, each 0 to 2. SweepObstruction() sweeps the ship's bounding sphere along its velocity,
 * while CheckProximity() tests two widened capsules around the hull. Update() runs both, or zeroes
 * the levels while the ship is landed, inside a station or in supercruise, and then writes the
 * flags. The capsules are made in ReadinessPhase2(), and both they and the update subscription are
 * made only for a ship flown by the local player.
 */
#include "game/ship/cockpit/collision_warning.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/interface_wait.h"
#include "engine/physics/body.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/scene_query.h"
#include "engine/physics/world.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/supercruise.h"
#include "game/physics/physics_body_owner.h"
#include "game/physics/physics_system_interface.h"

const UpdatePass<CollisionWarning, &CollisionWarning::warningSlot_, float, &CollisionWarning::Update>
    CollisionWarning::kUpdatePass;

namespace {

// The order must match the values array in Update(): obstruction levels 1 and 2, then proximity
// levels 1 and 2.
constexpr const char* kFlagNames[4] = {"Warning_Obstruction", "Warning_CloseObstruction", "Warning_CloseProximity",
                                       "Warning_DangerProximity"};
constexpr uint32_t kNavigationCapsuleTag = 64;
// The probes' filter: bit 32 alone of the 64-bit filter.
constexpr oPhysics::CollisionFilter kProbeFilter{0u, 1u};

float Magnitude(oVector4 v) { return std::sqrt(v.x() * v.x() + v.y() * v.y() + v.z() * v.z()); }

// Exact comparison of x, y and z in each row; w is ignored. A NaN compares unequal, so such a
// transform counts as changed.
bool SameRows(const oMatrix44& a, const oMatrix44& b) {
  const oVector4* ra[4] = {&a.rows[0], &a.rows[1], &a.rows[2], &a.translation};
  const oVector4* rb[4] = {&b.rows[0], &b.rows[1], &b.rows[2], &b.translation};
  for (int i = 0; i < 4; ++i) {
    if (ra[i]->x() != rb[i]->x() || ra[i]->y() != rb[i]->y() || ra[i]->z() != rb[i]->z()) return false;
  }
  return true;
}

}  // namespace

CollisionWarning::CollisionWarning(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  warningSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
  if (owner != nullptr) owner->ResolveInParents(warningSlot_.hub);
}

CollisionWarning::~CollisionWarning() { ReleaseProbes(); }

void CollisionWarning::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICollisionWarning>(registry, this, clearing);
}

void CollisionWarning::OnAttached() {
  // A missing or short settings block leaves updateKey_ at its initial value.
  if (Data() != nullptr && DataBytes() >= kSettingsBytes) {
    std::memcpy(&updateKey_, static_cast<const uint8_t*>(Data()) + 8, 4);
  }
  SubscriberSlot::MoveToList(warningSlot_, kUpdatePass, updateKey_);
  // Without a table the flags_ pointers are not set here, which is why Update() tests each one
  // before writing.
  if (auto* table = LookupInterface<GenericParamTable>()) {
    for (int i = 0; i < 4; ++i) flags_[i] = table->GetOrInsertBool(kFlagNames[i], false);
  }
}

bool CollisionWarning::ReadinessPhase2(ReadinessReporter& reporter) {
  IShipPhysics* physics = LookupInterface<IShipPhysics>();
  if (physics == nullptr) {
    return AppendInterfaceWait<IShipPhysics>(reporter, *this, ServiceRef(InterfaceIdFor<IShipPhysics>()));
  }
  IKinematicRig* rig = LookupInterface<IKinematicRig>();
  oPhysics::RigidBody* rigBody = rig != nullptr ? rig->GetRigBody() : nullptr;
  if (rigBody == nullptr) return reporter.AddReasonText("Ship Physics has no shootable body yet");
  const IShipControl* control = LookupInterface<IShipControl>();
  if (control == nullptr) {
    return AppendInterfaceWait<IShipControl>(reporter, *this, ServiceRef(InterfaceIdFor<IShipControl>()));
  }
  // Another pilot's ship is ready without probes. queriesMade_ keeps a repeated call from
  // allocating a second set over the first.
  if (!control->IsFlownByLocalPlayer() || queriesMade_) return true;
  // The navigation capsule: the first child of the rig body's compound
  // shape tagged 64.
  const oPhysics::Shape* shape = rigBody->GetShape();
  if (shape != nullptr && shape->Type() == oPhysics::ShapeType::Compound) {
    for (const oPhysics::CompoundChild& child : static_cast<const oPhysics::CompoundShape*>(shape)->Children()) {
      if (child.tag != kNavigationCapsuleTag || child.shape->Type() != oPhysics::ShapeType::Capsule) continue;
      const auto* capsule = static_cast<const oPhysics::CapsuleShape*>(child.shape);
      // Both probes keep the same segment and differ only in radius. A capsule of radius 4 and
      // length 30 gives segment 26, an inner radius of 8 and an outer radius of 20.
      const float r = capsule->radius;
      // A capsule shorter than its radius would give a negative segment.
      const float segment = capsule->length > r ? capsule->length - r : 0.0f;
      auto* inner = new (std::nothrow) oPhysics::CapsuleShape(2.0f * r, segment);
      auto* outer = new (std::nothrow) oPhysics::CapsuleShape(5.0f * r, segment);
      innerProbe_ = inner != nullptr ? new (std::nothrow) oPhysics::BodyKind2(rigBody->transform) : nullptr;
      outerProbe_ = outer != nullptr ? new (std::nothrow) oPhysics::BodyKind2(rigBody->transform) : nullptr;
      // The probes exist as a pair or not at all; CheckProximity() relies on this when it tests
      // only the outer one.
      if (innerProbe_ != nullptr && outerProbe_ != nullptr) {
        innerProbe_->SetShape(inner, child.local);
        outerProbe_->SetShape(outer, child.local);
        innerProbe_->SetCollisionFilter(kProbeFilter);
        outerProbe_->SetCollisionFilter(kProbeFilter);
      } else {
        delete innerProbe_;
        delete outerProbe_;
        innerProbe_ = outerProbe_ = nullptr;
      }
      // Runs on both branches, so this method gives up its own hold on the shapes whether or not
      // the probes were made.
      if (inner != nullptr) inner->Release();
      if (outer != nullptr) outer->Release();
      break;
    }
  }
  if (innerProbe_ != nullptr) {
    // Room for one result is enough, because CheckProximity() only asks whether there was a
    // contact.
    innerQuery_ = new (std::nothrow) oPhysics::BodyContactQuery(innerProbe_, &innerResult_, 1);
    outerQuery_ = new (std::nothrow) oPhysics::BodyContactQuery(outerProbe_, &outerResult_, 1);
    innerExclusion_ = innerQuery_ != nullptr ? new (std::nothrow) oPhysics::ExcludingQuery(innerQuery_) : nullptr;
    outerExclusion_ = outerQuery_ != nullptr ? new (std::nothrow) oPhysics::ExcludingQuery(outerQuery_) : nullptr;
    if (innerExclusion_ == nullptr || outerExclusion_ == nullptr) {
      ReleaseProbes();
    } else {
      // The probes surround the ship's own rig body, which would otherwise be a constant contact.
      innerExclusion_->AddExcluded(rigBody);
      outerExclusion_->AddExcluded(rigBody);
    }
  }
  // Set even when no tagged capsule was found or an allocation failed: the attempt is not
  // repeated, and the proximity level then stays 0.
  queriesMade_ = true;
  return true;
}

bool CollisionWarning::ReadinessPhase4(ReadinessReporter& reporter) {
  (void)reporter;
  ReleaseProbes();
  return true;
}

// Deletes from the outside in, since each exclusion refers to its query and each query to its
// probe. Clearing the pointers lets the destructor call this again after ReadinessPhase4().
void CollisionWarning::ReleaseProbes() {
  delete innerExclusion_;
  delete outerExclusion_;
  delete innerQuery_;
  delete outerQuery_;
  delete innerProbe_;
  delete outerProbe_;
  innerExclusion_ = outerExclusion_ = nullptr;
  innerQuery_ = outerQuery_ = nullptr;
  innerProbe_ = outerProbe_ = nullptr;
}

void CollisionWarning::OnActivated() {
  const IShipControl* control = LookupInterface<IShipControl>();
  if (control == nullptr || !control->IsFlownByLocalPlayer()) return;
  SubscriberSlot::SubscribeLocal(warningSlot_, kUpdatePass);
  // Remembered so that OnDeactivated() undoes just a subscription that was made, even if the pilot
  // has changed since.
  subscribed_ = true;
}

void CollisionWarning::OnDeactivated() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeLocal(warningSlot_, kUpdatePass);
  subscribed_ = false;
}

void CollisionWarning::GetVector(float out[4]) const {
  for (int i = 0; i < 4; ++i) out[i] = 0.0f;
}

// The flags are written on every pass, including when the levels were just zeroed, so an old
// warning does not linger. The two flags of a pair are exclusive: obstruction 2 with proximity 1
// writes false, true, true, false.
bool CollisionWarning::Update(float dt) {
  (void)dt;
  const IShipDocking* docking = LookupInterface<IShipDocking>();
  const ISupercruise* supercruise = LookupInterface<ISupercruise>();
  if ((docking != nullptr && (docking->IsLanded() || docking->IsInsideStation())) ||
      (supercruise != nullptr && supercruise->IsSupercruising())) {
    obstructionLevel = proximityLevel = 0;
  } else {
    SweepObstruction();
    CheckProximity();
  }
  const bool values[4] = {obstructionLevel == 1, obstructionLevel == 2, proximityLevel == 1, proximityLevel == 2};
  for (int i = 0; i < 4; ++i) {
    if (flags_[i] != nullptr) *flags_[i] = values[i];
  }
  return false;
}

// The level is cleared first, so every early return means no obstruction.
void CollisionWarning::SweepObstruction() {
  obstructionLevel = 0;
  const IKinematicRig* rig = LookupInterface<IKinematicRig>();
  const ILocation* location = LookupInterface<ILocation>();
  const IPhysicsSystem* physics = LookupInterface<IPhysicsSystem>();
  oPhysics::World* world = physics != nullptr ? physics->GetWorld() : nullptr;
  oVector4 sphere;
  if (rig == nullptr || location == nullptr || world == nullptr || !rig->GetModelBoundingSphere(&sphere)) return;
  oMatrix44 t;
  location->GetTransform(&t);
  // The sphere's centre is in model space: it is rotated, then moved by the ship's position. The
  // added w is zero because the radius is taken separately from sphere.w().
  const oVector4 start =
      t.TransformVector(sphere) + oVector4(t.translation.x(), t.translation.y(), t.translation.z(), 0.0f);
  oVector4 v;
  location->GetVelocity(&v);
  const float speed = Magnitude(v);
  // The negated form also returns on a NaN speed, which a plain less-than test would let through.
  if (!(speed >= kRestSpeed)) return;
  const IShipDocking* docking = LookupInterface<IShipDocking>();
  if (docking != nullptr && (docking->IsApproaching() || docking->IsLaunching())) return;
  // The distance covered in kSweepSeconds at the present speed, so a faster ship looks further
  // ahead.
  const float sweep = kSweepSeconds * speed;
  float u[3] = {v.x() / speed, v.y() / speed, v.z() / speed};
  const float fallback[3] = {0.0f, 0.0f, 1.0f};
  for (int i = 0; i < 3; ++i) {
    if (std::isnan(u[i])) u[i] = fallback[i];
  }
  const oVector4 end = start + oVector4(u[0], u[1], u[2], 0.0f) * sweep;
  oPhysics::SweepHit hits[kMaxHits];
  const int32_t count = world->SweepSphere(start, end, oVector4::Splat(sphere.w()), hits, kMaxHits, 1, 1);
  const GameObjectHandle self = GetOwnerHandle();
  bool found = false;
  float nearest = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    const GameObjectHandle object = PhysicsBodies::ObjectOf(hits[i].body);
    // A body without an object still counts as an obstacle, as does an object without a location.
    // The ship itself and objects faster than kMovingSpeed are passed over.
    if (object.IsSet()) {
      if (object == self) continue;
      if (const ILocation* other = object.GetInterface<ILocation>()) {
        oVector4 w;
        other->GetVelocity(&w);
        if (Magnitude(w) > kMovingSpeed) continue;
      }
    }
    // The nearest hit is searched for, so the result does not depend on the order of the hits.
    if (!found || hits[i].distance < nearest) {
      nearest = hits[i].distance;
      found = true;
    }
  }
  // Both sides scale with speed, so level 2 amounts to a time limit: the hit is less than
  // kCloseFraction of kSweepSeconds away at the present speed.
  if (found) obstructionLevel = nearest < kCloseFraction * sweep ? 2 : 1;
}

// The outer capsule is tested first and acts as a gate: it encloses the inner one, so when it
// touches nothing the second query is spared.
void CollisionWarning::CheckProximity() {
  proximityLevel = 0;
  const ILocation* location = LookupInterface<ILocation>();
  const IPhysicsSystem* physics = LookupInterface<IPhysicsSystem>();
  oPhysics::World* world = physics != nullptr ? physics->GetWorld() : nullptr;
  if (outerProbe_ == nullptr || location == nullptr || world == nullptr) return;
  oMatrix44 t;
  location->GetTransform(&t);
  auto place = [&](oPhysics::Body* probe) {
    if (SameRows(probe->transform, t)) return;
    probe->transform = t;
    probe->GetMotionState();
  };
  place(outerProbe_);
  // Reset before each run so that the count read afterwards belongs to this pass.
  outerExclusion_->Reset();
  world->RunQuery(*outerExclusion_);
  if (outerExclusion_->GetResultCount() == 0) return;
  place(innerProbe_);
  innerExclusion_->Reset();
  world->RunQuery(*innerExclusion_);
  // With a hull radius of 4, a body reaching within 20 of the capsule's segment but not within 8
  // gives level 1; within 8 it gives level 2.
  proximityLevel = innerExclusion_->GetResultCount() > 0 ? 2 : 1;
}
