/*
 * Puts a volume table behind an interface and keeps a flat list of its volumes up to date.
 * Additions, moves and record changes only mark the table, so several in one frame cost a single
 * rebuild in the next update pass. Leaving the pass keeps the table alive, so the volumes' owners
 * can still remove them while the component waits to shut down.
 */
#include "game/lighting/envmap_instances_component.h"

#include "engine/objects/readiness_reporter.h"
#include "galaxy/bodyrender/render_services.h"

const UpdatePassInvoker& EnvmapInstancesComponent::PassKey() {
  static const UpdatePass<EnvmapInstancesComponent, &EnvmapInstancesComponent::updateSlot_, float,
                          &EnvmapInstancesComponent::Update>
      kPass;
  return kPass;
}

EnvmapInstancesComponent::~EnvmapInstancesComponent() { Leave(); }

void EnvmapInstancesComponent::UseLighting(ILocationLighting* lighting) {
  lookedUp_ = true;
  lighting_ = lighting;
}

void EnvmapInstancesComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IEnvmapInstances>(registry, this, clearing);
}

void EnvmapInstancesComponent::OnActivated() {
  // The lookup runs once, so a null result is not retried. UseLighting sets the same flag, and its
  // pointer, even null, takes the lookup's place.
  if (!lookedUp_) {
    lookedUp_ = true;
    lighting_ = LookupInterface<ILocationLighting>();
  }
  // A table from an earlier activation is kept, so indices handed out before stay valid.
  if (table_ == nullptr && lighting_ != nullptr) {
    table_ = std::make_unique<EnvmapInstanceTable>(lighting_->GetRootLightingNode());
  }
  if (!subscribed_) {
    subscribed_ = true;
    updateSlot_.BindHub(&gFrameUpdateHub);
    SubscriberSlot::SubscribeLocal(updateSlot_, PassKey());
  }
}

void EnvmapInstancesComponent::OnDeactivated() { Leave(); }

// Runs from both deactivation and the destructor; the flag makes the second call do nothing.
void EnvmapInstancesComponent::Leave() {
  if (subscribed_) SubscriberSlot::UnsubscribeLocal(updateSlot_, PassKey());
  subscribed_ = false;
}

bool EnvmapInstancesComponent::ReadinessPhase3(ReadinessReporter& reporter) {
  if (subscribed_) return false;
  if (table_ != nullptr && table_->LiveCount() != 0) {
    return reporter.AppendContainerWait("m_envmapInstances", table_->LiveCount());
  }
  return true;
}

uint32_t EnvmapInstancesComponent::AddInstance(const float size[3], const float offset[3], const float transform[4][4],
                                               LightingRecord* record, uint32_t priority, uint32_t shape) {
  if (table_ == nullptr) return kNoIndex;
  return table_->AddInstance(size, offset, transform, record, priority, shape);
}

void EnvmapInstancesComponent::RemoveInstance(uint32_t index) {
  // The list holds pointers to the instances' nodes, and the removed one may already be deleted,
  // so the rebuild cannot wait for the pass. It also takes in pending changes, which leaves the
  // next Update nothing to do.
  if (table_ == nullptr || !table_->RemoveInstance(index)) return;
  Rebuild();
}

void EnvmapInstancesComponent::SetInstanceTransform(uint32_t index, const float transform[4][4]) {
  if (table_ != nullptr) table_->SetInstanceTransform(index, transform);
}

void EnvmapInstancesComponent::SetInstanceEnvmap(uint32_t index, LightingRecord* record) {
  if (table_ != nullptr) table_->SetInstanceEnvmap(index, record);
}

LightingNode* EnvmapInstancesComponent::FindInstanceAt(const float point[3]) const {
  return table_ != nullptr ? table_->FindInstanceAt(point) : nullptr;
}

bool EnvmapInstancesComponent::Update(float) {
  if (table_ != nullptr && table_->ListChanged()) Rebuild();
  return false;
}

void EnvmapInstancesComponent::Rebuild() {
  table_->BuildVolumes(&volumes_);
  table_->ClearListChanged();
  ++rebuilds_;
}
