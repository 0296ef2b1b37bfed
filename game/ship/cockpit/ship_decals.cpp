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
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeLocal(slot_, kDecalsPass) != nullptr;
}

void ShipDecalsComponent::OnDeactivated() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeLocal(slot_, kDecalsPass);
  subscribed_ = false;
}

bool ShipDecalsComponent::ReadinessPhase4(ReadinessReporter&) {
  if (DamageDecals* decals = Decals()) decals->ClearTarget(&provider_);
  return true;
}

bool ShipDecalsComponent::Update(float) { return false; }

void ShipDecalsComponent::AddDecal(const DecalHit& hit) {
  if (DamageDecals* decals = Decals()) decals->AddHit(this, hit);
}

void ShipDecalsComponent::AddDecalFor(const void* key, const DecalHit& hit) {
  DamageDecals* decals = Decals();
  if (decals == nullptr) return;
  decals->AddHit(key, hit);
  AddDecal(hit);
}

void ShipDecalsComponent::ClearDecals() {
  if (DamageDecals* decals = Decals()) decals->ClearTarget(this);
}

uint32_t ShipDecalsComponent::CreateTrail(const void* description) {
  DamageDecals* decals = Decals();
  return decals != nullptr ? decals->CreateTrail(description, this, &provider_) : 0;
}

void ShipDecalsComponent::Provider::GetTransform(oMatrix44* out) const {
  if (const auto* location = owner_.LookupInterface<ILocation>()) {
    location->GetTransform(out);
    return;
  }
  *out = owner_.stored_;
}
