/*
 * Ties an object to one animated part of the ship, found by name, and passes open requests and
 * state queries to it by index. At most one open request is held at a time, and it is released on
 * a new request, on deactivation and on destruction.
 */
#include "game/ship_modules/rig_binding_component.h"

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"

RigBindingComponent::RigBindingComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) owner->ResolveInParents(parts_.ref);
}

RigBindingComponent::~RigBindingComponent() { ReleaseRequest(); }

void RigBindingComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IRigBinding>(registry, this, clearing);
}

void RigBindingComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(&partName_);
  dispatcher_ = &dispatcher;
}

void RigBindingComponent::OnActivated() {
  const IShipAnimatedParts* parts = parts_.Get();
  // Index -1 means no part, and the queries then answer closed and not busy. A name set later
  // takes effect at the next activation.
  partIndex_ = parts != nullptr ? parts->FindPart(partName_) : -1;
}

void RigBindingComponent::OnDeactivated() { ReleaseRequest(); }

void RigBindingComponent::GatherChangesAsAuthority() {
  // The flag starts true, so the first gather marks the name; receiving variables arms it again.
  if (!resendName_) return;
  if (dispatcher_ != nullptr) dispatcher_->MarkChanged(&partName_);
  resendName_ = false;
}

void RigBindingComponent::OnVariablesReceived() { resendName_ = true; }

void RigBindingComponent::ReleaseRequest() {
  if (heldRequest_ != nullptr) heldRequest_->Release();
  heldRequest_ = nullptr;
}

bool RigBindingComponent::IsBusy() const {
  const IShipAnimatedParts* parts = parts_.Get();
  return partIndex_ != -1 && parts != nullptr && parts->IsPartBusy(partIndex_);
}

void RigBindingComponent::RequestState(int32_t state) {
  // Releasing first means that any state other than open simply lets the part go.
  ReleaseRequest();
  IShipAnimatedParts* parts = parts_.Get();
  if (partIndex_ != -1 && state == kOpen && parts != nullptr) heldRequest_ = parts->RequestOpen(partIndex_);
}

int32_t RigBindingComponent::PartState() const {
  const IShipAnimatedParts* parts = parts_.Get();
  return partIndex_ == -1 || parts == nullptr ? kClosed : parts->GetPartState(partIndex_);
}

// An owner with id 40 makes NextId return 41, then 42.
void ObjectIdSourceComponent::RegisterVariables(MessageDispatcher&) { nextId_ = GetOwnerHandle().GetId() + 1; }
