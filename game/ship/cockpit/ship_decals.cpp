/*
 * Turns world-space hits into decals held in the local space of whoever carries them, and hands
 * them to the scene's decal service. The service is looked up afresh on each call; without one a
 * request does nothing or yields null. The component passes itself as the owner, so its decals can
 * later be removed by that same pointer.
 */
#include "game/ship/cockpit/ship_decals.h"

#include "engine/objects/game_object.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location.h"

namespace {

const UpdatePass<ShipDecalsComponent, &ShipDecalsComponent::slot_, float, &ShipDecalsComponent::Update> kDecalsPass;

}  // namespace

ShipDecalsComponent::ShipDecalsComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubE>());
  if (owner != nullptr) owner->ResolveInParents(slot_.hub);
}

ShipDecalsComponent::~ShipDecalsComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeLocal(slot_, kDecalsPass);
}

void ShipDecalsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDecalTarget>(registry, this, clearing);
}

void ShipDecalsComponent::OnAttached() { self_ = GetOwnerHandle(); }

void ShipDecalsComponent::OnActivated() {
  // The flag becomes true only when a slot came back, so a subscription that failed is tried again
  // at the next activation.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeLocal(slot_, kDecalsPass) != nullptr;
}

void ShipDecalsComponent::OnDeactivated() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeLocal(slot_, kDecalsPass);
  subscribed_ = false;
}

bool ShipDecalsComponent::ReadinessPhase4(ReadinessReporter&) {
  if (IDamageDecals* decals = Decals()) decals->RemoveOwner(this);
  return true;
}

bool ShipDecalsComponent::Update(float) { return false; }

void ShipDecalsComponent::File(IDamageDecals* decals, DamageDecalOwner* owner, const DecalHit& hit) {
  oMatrix44 m = oMatrix44::Identity();
  owner->GetDecalTransform(&m);
  // Into the owner's space: the offset from its position, then dotted with
  // each rotation row (directions without the offset).
  auto local = [&m](const oVector4& v, float w) {
    // w picks the treatment and is passed on as the fourth lane: 1 takes the owner's position off,
    // 0 leaves a direction as it is. With the owner at (10, 0, 0) and row 0 equal to (0, 1, 0), a
    // hit at (10, 4, 0) has the offset (0, 4, 0) and lane 0 becomes 4.
    const oVector4 d = w != 0.0f ? v - m.translation : v;
    float out[3];
    for (int r = 0; r < 3; ++r) {
      out[r] = d.Lane(0) * m.rows[r].Lane(0) + d.Lane(1) * m.rows[r].Lane(1) + d.Lane(2) * m.rows[r].Lane(2);
    }
    return oVector4(out[0], out[1], out[2], w);
  };
  decals->AddSingleDamageDecal(local(hit.position, 1.0f), local(hit.direction, 0.0f), local(hit.normal, 0.0f), owner);
}

void ShipDecalsComponent::AddDecal(const DecalHit& hit) {
  if (IDamageDecals* decals = Decals()) File(decals, this, hit);
}

void ShipDecalsComponent::AddDecalFor(DamageDecalOwner* other, const DecalHit& hit) {
  IDamageDecals* decals = Decals();
  if (decals == nullptr) return;
  // Each File call converts with its own owner's transform, so the hit stays in world space for
  // the second one.
  if (other != nullptr) File(decals, other, hit);
  File(decals, this, hit);
}

void ShipDecalsComponent::ClearDecals() {
  if (IDamageDecals* decals = Decals()) decals->RemoveOwner(this);
}

DecalTrailHandle* ShipDecalsComponent::CreateTrail(int32_t* counter) {
  IDamageDecals* decals = Decals();
  return decals != nullptr ? decals->CreateDecalTrail(this, counter) : nullptr;
}

void ShipDecalsComponent::GetDecalTransform(oMatrix44* out) const {
  if (const auto* location = LookupInterface<ILocation>()) {
    location->GetTransform(out);
    return;
  }
  *out = stored_;
}
