/*
 * Turns contact reports into per-body records, listener calls and collision damage. OnContact
 * creates or refreshes the record of the other body, sorts out contacts that make no damage and
 * picks one of four impact methods, which work out an amount and pass it to Deliver. Age, run by
 * the frame update while the component is active, walks the same records to tell listeners of
 * begin, persist and end, and erases stale ones. OnActivated must have chosen ship mode before
 * OnContact records anything.
 */
#include "game/physics/physics_impact_component.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/physics/body.h"
#include "engine/physics/contact_operations.h"
#include "engine/physics/physics_surfaces_database.h"
#include "engine/physics/shape.h"
#include "engine/physics/triangle_mesh_shape.h"
#include "game/interfaces/cargo_canister.h"
#include "game/interfaces/damage_info.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/limpet_drone.h"
#include "game/interfaces/location.h"
#include "game/interfaces/self_impact_handler.h"
#include "game/interfaces/shield.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/space_ship.h"
#include "game/physics/physics_body_owner.h"
#include "game/physics/physics_game_module.h"
#include "src/core/diagnostics/report_channel.h"
#include "src/core/text/symbol.h"

namespace {

// Both flags are shared by the whole process, so many components with the same bad data give one
// report, not one each.
std::atomic<bool> gTimeoutReported{false};
std::atomic<bool> gShortImpactReported{false};

const UpdatePass<PhysicsImpactComponent, &PhysicsImpactComponent::slot_, float, &PhysicsImpactComponent::Age> kAgePass;

uint32_t ClassOf(uint32_t material) { return material & 0xFFFFu; }
// Bits 16 to 28 of the word. For example 0x00030006 splits into class 6 and sub-class 3, which
// IsPassThrough accepts.
uint32_t SubClassOf(uint32_t material) { return (material >> 16) & 0x1FFFu; }

const oPhysics::TriangleMesh* MeshOf(const oPhysics::Shape* shape) {
  if (shape == nullptr || shape->Type() != oPhysics::ShapeType::TriangleMesh) return nullptr;
  return static_cast<const oPhysics::TriangleMeshShape*>(shape)->Mesh();
}

// The material word a contact side touches: the triangle's for a mesh with
// a material table, else the shape's.
uint32_t SideMaterial(const oPhysics::Shape* shape, uint32_t partId) {
  if (shape == nullptr) return oPhysics::kDefaultMaterial;
  if (const oPhysics::TriangleMesh* mesh = MeshOf(shape)) {
    // The upper half of the part id is the triangle index: 0x00050002 names triangle 5. An index
    // beyond the mesh falls through to the shape's own material.
    const uint32_t triangle = partId >> 16;
    if (mesh->materials.Get() != nullptr && triangle < mesh->triangleCount) return mesh->GetTriangleMaterial(triangle);
  }
  return shape->material;
}

// Surfaces whose contacts are dropped: class 6 with sub-class 3, or
// sub-class 1 on a mesh whose value table has more than one entry.
bool IsPassThrough(const oPhysics::Shape* shape, uint32_t partId) {
  const uint32_t m = SideMaterial(shape, partId);
  if (ClassOf(m) == 6 && SubClassOf(m) == 3) return true;
  const oPhysics::TriangleMesh* mesh = MeshOf(shape);
  return SubClassOf(m) == 1 && mesh != nullptr && mesh->valueCount > 1;
}

// The velocity of the body's material point at p (zero for bodies without
// motion data).
oVector4 PointVelocity(const oPhysics::Body* body, oVector4 p) {
  if (body == nullptr || !body->IsRigid()) return oVector4::Zero();
  const auto* rigid = static_cast<const oPhysics::RigidBody*>(body);
  // Linear velocity plus spin crossed with the arm from the centre of mass. A body spinning in
  // place at 2 rad/s still moves at 6 m/s at a point 3 m from its axis.
  return rigid->linearVelocity + Cross3(rigid->angularVelocity, p - rigid->WorldCentreOfMass());
}

bool Finite(float v) { return std::isfinite(v); }

}  // namespace

ImpactSettings ImpactSettings::Checked(const ImpactSettings* data) {
  ImpactSettings s;
  if (data == nullptr) return s;
  s = *data;
  // The negated >= also catches NaN, which a plain "< 0" would let through. The second test
  // catches infinity, with which no record would ever time out.
  if (!(s.contactTimeout >= 0.0f) || !std::isfinite(s.contactTimeout)) {
    if (!gTimeoutReported.exchange(true)) {
      ReportToChannel(kReportWarning, static_cast<uint32_t>(-1),
                      oStringA("ImpactSettings: the contact timeout is negative; 0.1 s is used"), nullptr);
    }
    s.contactTimeout = kDefaultContactTimeout;
  }
  return s;
}

ImpactSettings ImpactSettings::FromBlock(const void* data, uint32_t bytes) {
  if (data == nullptr || bytes == 0) return ImpactSettings();
  if (bytes < sizeof(ImpactSettings)) {
    if (!gShortImpactReported.exchange(true)) {
      ReportToChannel(kReportWarning, static_cast<uint32_t>(-1),
                      oStringA("ImpactSettings: the data block is shorter than its 4 bytes; 0.1 s is used"), nullptr);
    }
    return ImpactSettings();
  }
  ImpactSettings record;
  // Copying puts no alignment demand on the block. Bytes past the record are not read, so a longer
  // block is accepted.
  std::memcpy(&record, data, sizeof record);
  return Checked(&record);
}

// What one report hands to the impacts.
struct PhysicsImpactComponent::Impact {
  oPhysics::Body* self;
  oPhysics::Body* other;
  GameObjectHandle otherObject;
  oVector4 point;   // world
  oVector4 normal;  // world, from the other body toward this one
  // Points into lastSurfaceName_, so it holds only until the next report assigns that string.
  const char* surfaceName;
  // The entry in records_; the impact methods write their results back through it.
  ContactRecord* record;
};

// The surfaces table is fetched once, here. A component made while the module is stopped keeps
// null until SetSurfaceDatabase is called.
PhysicsImpactComponent::PhysicsImpactComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), surfaces_(PhysicsGameModule::SurfacesDatabase()) {}

PhysicsImpactComponent::~PhysicsImpactComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kAgePass);
  listeners_.Free();
  records_.clear();
}

int32_t PhysicsImpactComponent::GetInterfaceId() const { return InterfaceIdFor<ICollisionHandler>(); }

void PhysicsImpactComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICollisionHandler>(registry, this, clearing);
}

void PhysicsImpactComponent::OnAttached() {
  settings_ = ImpactSettings::FromBlock(Data(), DataBytes());
  enabled_ = GetOwnerHandle().HasLocalAuthority();
}

// OnContact reads the cached flag, so it has to be refreshed whenever authority is checked again.
void PhysicsImpactComponent::OnAuthorityChecked() { enabled_ = GetOwnerHandle().HasLocalAuthority(); }

// The first interface found decides: an object offering both ISpaceShip and ILimpetDrone runs in
// ship mode. The mode is chosen anew on each activation.
void PhysicsImpactComponent::OnActivated() {
  if (LookupInterface<ISpaceShip>() != nullptr) {
    mode_ = kModeShip;
  } else if (LookupInterface<ICargoCanister>() != nullptr) {
    mode_ = kModeCanister;
  } else if (LookupInterface<ILimpetDrone>() != nullptr) {
    mode_ = kModeLimpet;
  } else {
    mode_ = kModeNone;
  }
  // A failed subscription leaves the flag false, so the next activation tries again.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kAgePass) != nullptr;
}

// Records are kept but stop ageing, so their listeners hear nothing more until the next
// activation.
void PhysicsImpactComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kAgePass);
  subscribed_ = false;
}

void PhysicsImpactComponent::AddContactListener(IContactListener* listener, bool replay) {
  if (listener == nullptr || listeners_.Append(listener) == nullptr) return;
  if (!replay) return;
  // Lets a late listener catch up on contacts that began before it was added.
  for (const auto& [id, record] : records_) listener->ContactBegin(record.other, record);
}

void PhysicsImpactComponent::RemoveContactListener(IContactListener* listener) {
  if (listener == nullptr) return;
  listeners_.Remove(listener);
}

// The pointer stays good while other records come and go, as map entries do not move, but dies
// when Age erases this one.
const ContactRecord* PhysicsImpactComponent::FindRecord(uint64_t bodyId) const {
  const auto found = records_.find(bodyId);
  return found != records_.end() ? &found->second : nullptr;
}

bool PhysicsImpactComponent::Age(float dt) {
  for (auto it = records_.begin(); it != records_.end();) {
    ContactRecord& record = it->second;
    // The loop walks listeners_ itself, so a callback must not add or remove listeners.
    for (IContactListener* listener : listeners_) {
      // A duration of exactly 0 marks a record that has not been aged yet; adding dt below turns
      // later calls into ContactPersist.
      if (record.duration == 0.0f) {
        listener->ContactBegin(record.other, record);
      } else {
        listener->ContactPersist(record.other, record);
      }
    }
    // Tested before dt is added, so a new report always gets at least one frame. With a timeout of
    // 0.1 s and frames of 0.04 s, the passes after the last report see 0, 0.04, 0.08 and 0.12, and
    // the fourth ends the contact, just after its last ContactPersist.
    if (record.timeSinceReport > settings_.contactTimeout) {
      for (IContactListener* listener : listeners_) listener->ContactEndOf(record);
      // erase returns the next entry, which keeps the walk valid; the loop must not advance again.
      it = records_.erase(it);
      continue;
    }
    record.timeSinceReport += dt;
    record.duration += dt;
    ++it;
  }
  return false;
}

// Finds the record by body id or makes one with the next serial. The reference stays valid when
// further bodies are added to the map.
ContactRecord& PhysicsImpactComponent::RecordFor(oPhysics::Body* other) {
  const uint64_t key = other->Id();
  auto found = records_.find(key);
  if (found != records_.end()) return found->second;
  ContactRecord& record = records_[key];
  record.otherBodyId = key;
  record.serial = recordCounter_++;
  record.materialThis = oPhysics::kDefaultMaterial;
  record.materialOther = oPhysics::kDefaultMaterial;
  return record;
}

// Works in order from bookkeeping to damage: the record is refreshed before the pass-through and
// authority tests, so listeners also learn of contacts that do no damage here. The first contact
// stands for the whole report in the point, normal and materials; only the pass-through test looks
// at all n.
bool PhysicsImpactComponent::OnContact(oPhysics::Body* other, oPhysics::Contact* contacts, uint32_t n,
                                       uint8_t* ignore) {
  if (other == nullptr || contacts == nullptr || n == 0) return false;
  // A limpet only passes the event to its drone; no record is made, so listeners are not told.
  if (mode_ == kModeLimpet) {
    if (enabled_) {
      if (auto* drone = LookupInterface<ILimpetDrone>()) drone->OnContactMade(0);
    }
    return false;
  }
  if (mode_ != kModeShip) return false;

  // 1. The record of the other body, with the first contact turned so that
  // its side A is this object's body.
  ContactRecord& record = RecordFor(other);
  // Restarts the timeout; duration is left alone, so a continuing contact is not announced as new.
  record.timeSinceReport = 0.0f;
  // A copy, so that turning the sides leaves the caller's array as it was.
  oPhysics::Contact first = contacts[0];
  // Without the swap, materialThis and materialOther would change places and the normal would no
  // longer point toward this object.
  if (first.bodyA == other) {
    oPhysics::SwapSides(&first, oPhysics::BodyTransform(first.bodyA), oPhysics::BodyTransform(first.bodyB));
  }
  const oMatrix44 selfTransform = oPhysics::BodyTransform(first.bodyA);
  const oMatrix44 otherTransform = oPhysics::BodyTransform(first.bodyB);
  record.worldPoint = oPhysics::ContactWorldPoint(first, selfTransform, otherTransform);
  record.contact = first;
  record.materialThis = SideMaterial(first.shapeA, first.partIdA);
  record.materialOther = SideMaterial(first.shapeB, first.partIdB);
  // Looked up until a handle is found, then kept for the life of the record.
  if (!record.other.IsSet()) record.other = PhysicsBodies::ObjectOf(other);

  // 2. Pass-through surfaces: every contact touches one on the same side.
  bool allB = true;
  bool allA = true;
  for (uint32_t i = 0; i < n; ++i) {
    allB = allB && IsPassThrough(contacts[i].shapeB, contacts[i].partIdB);
    allA = allA && IsPassThrough(contacts[i].shapeA, contacts[i].partIdA);
  }
  // One side must pass through in every contact. If contact 0 does so only on side A and contact 1
  // only on side B, both flags are false and the report goes on.
  if (allB || allA) return true;

  // 3. Only the machine with authority over the object makes damage.
  if (!enabled_) return false;

  // 4. The surface name.
  const oPhysics::PhysicsSurface* surface =
      surfaceOverride_ == -1 ? oPhysics::PhysicsSurfacesDatabase::Find(surfaces_, record.materialOther) : nullptr;
  // Must be assigned before the Impact is built, which takes a pointer to this text.
  lastSurfaceName_ = oStringA(surface != nullptr ? surface->name : "");

  Impact impact{
      first.bodyA, other, record.other, record.worldPoint, oPhysics::ContactWorldNormal(first), lastSurfaceName_.Text(),
      &record};

  // 5. Another ship.
  if (PhysicsBodies::OwnerInterface<ISpaceShip>(other) != nullptr) {
    ShipImpact(impact, PhysicsBodies::ObjectOf(other));
    return false;
  }
  // 6. The environment and fixed objects.
  if (ClassOf(record.materialOther) == 3) {
    *ignore = 1;
    // Bit 0x20 is tested first, so a category of 0x30 counts as environment. With neither bit set
    // there is no damage, yet the report still ends here.
    const uint32_t category = other->GetCollisionFilter().category;
    if ((category & 0x20u) != 0) {
      EnvironmentImpact(impact);
    } else if ((category & 0x10u) != 0) {
      ObjectImpact(impact);
    }
    return false;
  }
  // 7. Objects that handle their own impacts, and the owner rule.
  if (PhysicsBodies::OwnerInterface<ISelfImpactHandler>(other) != nullptr) {
    *ignore = 1;
    return true;
  }
  if (const auto* rule = LookupInterface<IImpactOwnerRule>()) {
    // The IsSet test keeps an object without a handle from being compared with the key at all.
    if (rule->IsOwnerMatchingActive() && record.other.IsSet() && record.other.GetId() == rule->OwnerKey()) {
      *ignore = 1;
      return true;
    }
  }
  // 8. Anything else.
  GenericImpact(impact);
  return false;
}

// Falls back to this object's own damageable when there is no defence system, no shield object, no
// shield interface or the shield is down. The damageable may be null, which Deliver handles.
PhysicsImpactComponent::Receiver PhysicsImpactComponent::ReceiverOfThis(ContactRecord& record) const {
  Receiver receiver{LookupInterface<IDamageable>(), GetOwnerHandle()};
  if (const auto* defence = LookupInterface<IDefenceSystem>()) {
    const GameObjectHandle shieldObject = defence->GetShieldObject();
    auto* shield = shieldObject.IsSet() ? shieldObject.GetInterfacePlain<IShield>() : nullptr;
    if (shield != nullptr && !shield->IsDown()) {
      receiver = {shield->GetDamageable(), shieldObject};
      record.materialThis = IShield::MaterialWord();
    }
  }
  return receiver;
}

void PhysicsImpactComponent::Deliver(const Receiver& receiver, float amount, const Impact& impact,
                                     const oMatrix44* frame) {
  // A collision's dose is applied where the struck object is owned: each
  // machine reports the contacts of its own objects.
  if (receiver.damageable == nullptr || !Finite(amount) || !receiver.object.HasLocalAuthority()) return;
  // Reached only with a receiver, a finite amount and local authority over the receiving object,
  // which may be the other body's object or a shield.
  const DamageInfo dose = DamageInfo::Collision(amount);
  // The hit point and direction in the given frame, else in the frame of
  // this object's body.
  const oMatrix44 toLocal = (frame != nullptr ? *frame : oPhysics::BodyTransform(impact.self)).Inverse();
  const oVector4 point = toLocal.TransformPoint(impact.point);
  // W is 0 for the transform so that the frame's translation does not shift a direction.
  const oVector4 direction = SetW(toLocal.TransformVector4(SetW(impact.normal, 0.0f)), 0.0f);
  const oVector4 opposite = SetW(oVector4::Zero() - direction, 0.0f);
  HitRecord hit;
  receiver.damageable->ApplyDoseAt(point, direction, opposite, dose, oSymbolTable::kInvalidSymbol, hit);
}

void PhysicsImpactComponent::ShipImpact(Impact& impact, const GameObjectHandle& otherShip) {
  const oVector4 relative = PointVelocity(impact.self, impact.point) - PointVelocity(impact.other, impact.point);
  // The normal points toward this ship, so s is negative while the ships close in. The record
  // takes the absolute value; the energy below uses squares, so the sign drops out.
  const float s = Dot3f(relative, impact.normal);
  impact.record->normalSpeed = std::fabs(s);
  impact.record->tangentialSpeed = Length3f(relative - impact.normal * oVector4::Splat(s));

  const auto* mine = LookupInterface<IShipPhysics>();
  const auto* theirs = otherShip.IsSet() ? otherShip.GetInterfacePlain<IShipPhysics>() : nullptr;
  // The speeds are already in the record by now, so listeners get them even when no damage can be
  // worked out.
  if (mine == nullptr || theirs == nullptr) return;
  const float ma = mine->GetMass();
  const float mb = theirs->GetMass();
  const float total = ma + mb;
  // The cube root of the square is mass to the power 2/3. Masses of 1000 and 8000 give 100 and
  // 400.
  const float shareA = std::cbrt(ma * ma);
  const float shareB = std::cbrt(mb * mb);
  // Guards the divisions here and below; written with ! so that a NaN mass also stops here.
  if (!(total > 0.0f) || !(shareA + shareB > 0.0f)) return;
  const float va = ma * s / total;
  const float vb = mb * s / total;
  // Equal masses of 1000 meeting at s = 10 give va = vb = 5, and 7.5e-5 * (25000 + 25000) = 3.75.
  const float energy = kEnergyFactor * (mb * va * va + ma * vb * vb);
  // The other ship's mass sets this ship's share: a ship of 1000 hit by one of 8000 takes 400 /
  // 500 = 0.8 of the energy, and one of equal mass takes half.
  const float amount = energy * shareB / (shareA + shareB);
  Deliver(ReceiverOfThis(*impact.record), amount, impact);
}

void PhysicsImpactComponent::EnvironmentImpact(Impact& impact) {
  const auto* ship = LookupInterface<IShipPhysics>();
  if (ship == nullptr) return;
  oVector4 v = oVector4::Zero();
  ship->GetLinearVelocity(&v);
  const float s = Dot3f(v, impact.normal);
  // Stored with its sign, unlike in ShipImpact: negative means moving against the normal, into the
  // surface.
  impact.record->normalSpeed = s;
  impact.record->tangentialSpeed = Length3f(v - impact.normal * oVector4::Splat(s));
  // Uses the full speed, not only the part along the normal, so a grazing hit counts as much as a
  // head-on one. A mass of 1000 at 10 m/s gives 7.5.
  const float amount = kEnergyFactor * ship->GetMass() * Dot3f(v, v);
  if (!impact.otherObject.IsSet()) return;
  const oMatrix44 otherFrame = oPhysics::BodyTransform(impact.other);  // the receiver's frame
  Deliver({impact.otherObject.GetInterfacePlain<IDamageable>(), impact.otherObject}, amount, impact, &otherFrame);
  if (oNetObject* object = impact.otherObject.GetObject()) object->MarkDirty();
}

void PhysicsImpactComponent::ObjectImpact(Impact& impact) {
  // Bodies of another motion type do no damage here, and the record's speeds are left as they
  // were.
  if (impact.other->MotionType() != 0) return;
  // The hit goes with this object's location when it has one.
  oMatrix44 location = oMatrix44::Identity();
  const auto* place = LookupInterface<ILocation>();
  if (place != nullptr) place->GetTransform(&location);
  // A null frame makes Deliver use the transform of this object's body instead.
  Deliver(ReceiverOfThis(*impact.record), kObjectImpactAmount, impact, place != nullptr ? &location : nullptr);
}

void PhysicsImpactComponent::GenericImpact(Impact& impact) {
  // Only the other body's motion counts: one at rest gives s = 0 and an amount of 0, whatever the
  // ship's own speed.
  const oVector4 v = PointVelocity(impact.other, impact.point);
  const float s = Dot3f(v, impact.normal);
  impact.record->normalSpeed = s;
  impact.record->tangentialSpeed = Length3f(v - impact.normal * oVector4::Splat(s));
  const auto* ship = LookupInterface<ISpaceShip>();
  if (ship == nullptr) return;
  const ItemHandle item = ship->GetShipItem();
  if (item.GetDefinition3() == nullptr) return;
  // Squaring removes the sign of s: an item mass of 1000 and s = -4 give 7.5e-5 * 1000 * 16 = 1.2.
  Deliver(ReceiverOfThis(*impact.record), kEnergyFactor * item.GetMass() * s * s, impact);
}
