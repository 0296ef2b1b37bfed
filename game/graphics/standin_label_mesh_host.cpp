/*
 * Lends one text mesh set to the labels of its object and gives them a place to hang. The view
 * mask is read on attach and doubles as the render layers. Activation joins the render pipeline's
 * device object holders. The set is emptied on deactivation or when the pipeline has device
 * objects released, whichever comes first.
 */
#include "game/graphics/standin_label_mesh_host.h"

#include "engine/objects/root_object_provider.h"
#include "galaxy/systems/location_interface.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_startup.h"

StandInLabelMeshHost::StandInLabelMeshHost(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

void StandInLabelMeshHost::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILabelMeshHost>(registry, this, clearing);
}

void StandInLabelMeshHost::OnAttached() {
  // Data shorter than four bytes counts as none, so the read never runs past its end.
  set_.viewMask = Data() != nullptr && DataBytes() >= sizeof(uint32_t) ? *static_cast<const uint32_t*>(Data()) : 0;
}

void StandInLabelMeshHost::OnActivated() {
  // A non-null pipeline_ means this host is already registered, so a repeated activation adds no
  // second entry.
  if (pipeline_ != nullptr) return;
  pipeline_ = LookupInterface<IRenderPipelineService>();
  if (pipeline_ != nullptr) pipeline_->AddDeviceObjectHolder(this);
}

void StandInLabelMeshHost::OnDeactivated() {
  if (pipeline_ != nullptr) pipeline_->RemoveDeviceObjectHolder(this);
  pipeline_ = nullptr;
  set_.Clear();
}

void StandInLabelMeshHost::ReleaseDeviceObjects() {
  pipeline_ = nullptr;  // the pipeline forgets its holders as it tells them
  set_.Clear();
}

ResourceObject* StandInLabelMeshHost::GetResourceContext(uint32_t value) {
  if (value != kHostValue) return nullptr;
  const auto* provider = GetOwner() != nullptr ? LookupInterface<IRootObjectProvider>() : nullptr;
  ResourceObject* core = provider != nullptr ? provider->GetCoreResourceNode() : nullptr;
  return core != nullptr ? core : GetCoreResourceNode();
}

oMatrix44 StandInLabelMeshHost::OwnTransform() const {
  oMatrix44 transform = oMatrix44::Identity();
  if (const ILocation* location = GetOwner() != nullptr ? LookupInterface<ILocation>() : nullptr) {
    location->GetRenderTransform(&transform);
  }
  return transform;
}

bool StandInLabelMeshHost::FindBone(int32_t id, ModelBonePose* out) const {
  // A refused request leaves the caller's pose untouched.
  if (id != kPlaceBone || out == nullptr) return false;
  out->bone = oMatrix44::Identity();
  out->parent = OwnTransform();
  return true;
}
