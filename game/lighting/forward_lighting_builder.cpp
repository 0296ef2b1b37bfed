/*
 * Two components share one lighting environment. The builder looks up its services once, creates
 * the environment with a slot and a node in phase 1, and from activation on refreshes the slot
 * through a per-frame Update. The rig component fetches the environment from the builder, takes
 * its own reference and passes it to the rig on activation. Leave and Release do nothing when
 * repeated, so deactivation, phase 3 and the destructor can each call them without tracking which
 * ran first.
 */
#include "game/lighting/forward_lighting_builder.h"

#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/lighting_environment.h"
#include "engine/renderer/lighting_record.h"
#include "engine/renderer/view_lighting_slot.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodyrender/lighting_node.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/lighting/envmap_instances_component.h"

// ---- the builder

const UpdatePassInvoker& ForwardLightingBuilder::UpdateKey() {
  // One static pass object serves both subscribing and unsubscribing, so the two calls name the
  // same slot and method.
  static const UpdatePass<ForwardLightingBuilder, &ForwardLightingBuilder::updateSlot_, float,
                          &ForwardLightingBuilder::Update>
      kPass;
  return kPass;
}

ForwardLightingBuilder::~ForwardLightingBuilder() {
  // updateSlot_ is a member of this object, so it leaves the update list before the object's
  // memory goes.
  Leave();
  Release();
}

void ForwardLightingBuilder::UseServices(const Services& services) {
  // Set even when some services are null: a missing service is accepted as final and LookUp does
  // not ask again.
  lookedUp_ = true;
  rendering_ = services.rendering;
  envmaps_ = services.envmaps;
  location_ = services.location;
}

void ForwardLightingBuilder::LookUp() {
  if (lookedUp_) return;
  Services services;
  services.rendering = LookupInterface<IRenderingService>();
  services.envmaps = LookupInterface<IEnvmapInstances>();
  services.location = LookupInterface<ILocation>();
  UseServices(services);
}

void ForwardLightingBuilder::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IForwardLightingBuilder>(registry, this, clearing);
  RegisterInterface<ILightingLocation>(registry, this, clearing);
}

bool ForwardLightingBuilder::ReadinessPhase1(ReadinessReporter&) {
  LookUp();
  // The environment marks finished start-up, so a repeated call makes no second set. Release
  // clears it, after which phase 1 would build everything anew.
  if (environment_ != nullptr) return true;
  // Without a rendering service the three objects are still made, with a null manager and view
  // index 0; this phase never waits.
  oFragmentRenderManager* manager = rendering_ != nullptr ? rendering_->GetRenderManager() : nullptr;
  const uint32_t mainView = rendering_ != nullptr ? rendering_->GetMainViewIndex() : 0;
  slot_ = new ViewLightingSlot(manager, mainView);
  node_ = new LightingNode();
  environment_ = new LightingEnvironment(manager);
  // The service fills the slots first, so the builder's own slot is the last one written at the
  // main view's index.
  if (rendering_ != nullptr) rendering_->FillViewLightingSlots(environment_);
  environment_->SetViewSlot(mainView, slot_);
  return true;
}

bool ForwardLightingBuilder::ReadinessPhase3(ReadinessReporter&) {
  Leave();
  Release();
  return true;
}

void ForwardLightingBuilder::Release() {
  // The environment and the slot are given up through their own Release, while the node is deleted
  // outright. Nulling each pointer makes a second call harmless and makes Update return early.
  if (environment_ != nullptr) environment_->Release();
  environment_ = nullptr;
  if (slot_ != nullptr) slot_->Release();
  slot_ = nullptr;
  delete node_;
  node_ = nullptr;
}

void ForwardLightingBuilder::OnActivated() {
  if (subscribed_) return;
  updateSlot_.BindHub(&gFrameUpdateHub);
  SubscriberSlot::SubscribeLocal(updateSlot_, UpdateKey());
  subscribed_ = true;
}

void ForwardLightingBuilder::OnDeactivated() { Leave(); }

void ForwardLightingBuilder::Leave() {
  if (subscribed_) SubscriberSlot::UnsubscribeLocal(updateSlot_, UpdateKey());
  subscribed_ = false;
}

bool ForwardLightingBuilder::Update(float) {
  if (node_ == nullptr || slot_ == nullptr) return false;
  if (location_ != nullptr && envmaps_ != nullptr) {
    oMatrix44 transform;
    location_->GetTransform(&transform);
    const oVector4 position = transform.Row(3);
    const float point[3] = {position.x(), position.y(), position.z()};
    // The node is hung under its region before anything is read from it, because the reads below
    // depend on the parent. Without a location or envmap service the node keeps its current parent
    // and the slot is still refreshed.
    LightingNode::SetParent(node_, envmaps_->FindInstanceAt(point));
  }
  // Cleared even when no light source is found, so last frame's lights do not linger.
  slot_->ClearLights();
  if (const ILightListSource* source = LightingNode::FindLightSource(node_)) {
    const uint32_t count = source->LightCount();
    // Light 0 first; past the twelfth the slot takes no more.
    for (uint32_t i = 0; i < count; ++i) {
      if (!slot_->AddLight(source->Light(i))) break;
    }
  }
  LightingRecord* record = LightingNode::AcquireLightingRecord(node_);
  slot_->frame.SetLightingRecord(record);
  // Drops the reference that AcquireLightingRecord gave, only after the slot has been handed the
  // record.
  if (record != nullptr) record->Release();
  LightingNode::LightingTransform(node_, slot_->frame.transform);
  return false;
}

// ---- the rig's lighting

ForwardLitRigComponent::~ForwardLitRigComponent() {
  if (environment_ != nullptr) environment_->Release();
  environment_ = nullptr;
}

void ForwardLitRigComponent::UseServices(IForwardLightingBuilder* builder, IKinematicRig* rig) {
  lookedUp_ = true;
  builderRef_.pointer = builder;
  rig_ = rig;
}

void ForwardLitRigComponent::LookUp() {
  if (lookedUp_ && builderRef_.pointer != nullptr) return;
  // A missing builder is looked up again on each call, but the rig only once. If the first call
  // finds a rig and no builder, the second keeps that rig and asks for the builder alone.
  IKinematicRig* rig = lookedUp_ ? rig_ : LookupInterface<IKinematicRig>();
  UseServices(LookupInterface<IForwardLightingBuilder>(), rig);
}

bool ForwardLitRigComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (environment_ != nullptr) return true;
  LookUp();
  auto* builder = builderRef_.Get<IForwardLightingBuilder>();
  LightingEnvironment* environment = builder != nullptr ? builder->GetLightingEnvironment() : nullptr;
  // Covers both no builder found and a builder whose own phase 1 has not run yet.
  if (environment == nullptr) {
    reporter.AppendIForwardLightingBuilderWait(*this, builderRef_);
    return false;
  }
  // This reference is the component's own and is paired with the Release in phase 3 or, failing
  // that, in the destructor.
  environment->AddRef();
  environment_ = environment;
  return true;
}

void ForwardLitRigComponent::OnActivated() {
  if (rig_ != nullptr && environment_ != nullptr) rig_->SetLightingEnvironment(environment_);
}

bool ForwardLitRigComponent::ReadinessPhase3(ReadinessReporter&) {
  if (environment_ != nullptr) environment_->Release();
  environment_ = nullptr;
  return true;
}
