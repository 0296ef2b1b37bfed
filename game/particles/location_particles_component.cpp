#include "game/particles/location_particles_component.h"

#include "engine/objects/root_object_provider.h"
#include "game/particles/location_particles.h"
#include "src/core/resource/resource_overlay_node.h"

SubscriberHub gParticleRestartHub;

void RestartParticleEffects(const char* effectName) {
  if (effectName != nullptr) gParticleRestartHub.Run(&effectName);
}

using Self = LocationParticlesComponent;
const UpdatePass<Self, &Self::releaseSlot_, float, &Self::RunRelease> Self::kReleasePass;
const UpdatePass<Self, &Self::applySlot_, const EffectsHubArgument&, &Self::RunApply> Self::kApplyPass;
const UpdatePass<Self, &Self::collisionSlot_, const EffectsHubArgument&, &Self::RunCollision> Self::kCollisionPass;
const UpdatePass<Self, &Self::advanceSlot_, const EffectsHubArgument&, &Self::RunAdvance> Self::kAdvancePass;
const UpdatePass<Self, &Self::restartSlot_, const char*, &Self::RunRestart> Self::kRestartPass;

LocationParticlesComponent::LocationParticlesComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {}

LocationParticlesComponent::~LocationParticlesComponent() { Unsubscribe(); }

void LocationParticlesComponent::Unsubscribe() {
  SubscriberSlot::UnsubscribeFrameUpdate(releaseSlot_, kReleasePass);
  if (generalHub_ != nullptr) SubscriberSlot::UnsubscribeHub(applySlot_, *generalHub_, kApplyPass);
  if (firstHub_ != nullptr) SubscriberSlot::UnsubscribeHub(collisionSlot_, *firstHub_, kCollisionPass);
  if (secondHub_ != nullptr) SubscriberSlot::UnsubscribeHub(advanceSlot_, *secondHub_, kAdvancePass);
  SubscriberSlot::UnsubscribeHub(restartSlot_, gParticleRestartHub, kRestartPass);
}

void LocationParticlesComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILocationParticles>(registry, &service_, clearing);
}

bool LocationParticlesComponent::FollowsOriginShifts() const {
  const auto* bytes = static_cast<const uint8_t*>(Data());
  if (bytes == nullptr || DataBytes() <= kNoFrameShiftOffset) return true;
  return bytes[kNoFrameShiftOffset] == 0;
}

void LocationParticlesComponent::BindServices() {
  if (auto* access = LookupInterface<IParticleRenderAccess>())
    service_.SetParticleManager(access->GetParticleRenderer());
  if (auto* root = LookupInterface<IRootObjectProvider>()) service_.SetResourceContext(root->GetCoreResourceNode());
  service_.SetRules(LookupInterface<IParticleEffectRules>());
  auto* general = LookupInterface<IGeneralEffectsHub>();
  auto* first = LookupInterface<IFirstEffectsHub>();
  auto* second = LookupInterface<ISecondEffectsHub>();
  generalHub_ = general != nullptr ? &general->Hub() : nullptr;
  firstHub_ = first != nullptr ? &first->Hub() : nullptr;
  secondHub_ = second != nullptr ? &second->Hub() : nullptr;
}

void LocationParticlesComponent::OnAttached() { BindServices(); }

void LocationParticlesComponent::OnActivated() { SubscriberSlot::SubscribeFrameUpdate(releaseSlot_, kReleasePass); }

void LocationParticlesComponent::OnSecondaryOn() {
  if (generalHub_ != nullptr) {
    SubscriberSlot::MoveToList(applySlot_, *generalHub_, kApplyPass, kApplyList);
    SubscriberSlot::SubscribeHub(applySlot_, *generalHub_, kApplyPass);
  }
  if (firstHub_ != nullptr) SubscriberSlot::SubscribeHub(collisionSlot_, *firstHub_, kCollisionPass);
  if (secondHub_ != nullptr) SubscriberSlot::SubscribeHub(advanceSlot_, *secondHub_, kAdvancePass);
  SubscriberSlot::SubscribeHub(restartSlot_, gParticleRestartHub, kRestartPass);
}

void LocationParticlesComponent::OnSecondaryOff() {
  SubscriberSlot::UnsubscribeHub(restartSlot_, gParticleRestartHub, kRestartPass);
}

bool LocationParticlesComponent::ReadinessPhase3(ReadinessReporter& reporter) {
  return service_.IsReadyToRelease(reporter);
}

bool LocationParticlesComponent::RunRelease(float) {
  service_.ReleasePass();
  return false;
}

bool LocationParticlesComponent::RunApply(const EffectsHubArgument&) {
  service_.ApplyPass();
  return false;
}

bool LocationParticlesComponent::RunCollision(const EffectsHubArgument& argument) {
  service_.CollisionPass(argument.queue, argument.seconds);
  return false;
}

bool LocationParticlesComponent::RunAdvance(const EffectsHubArgument& argument) {
  service_.AdvancePass(argument.queue, argument.seconds);
  return false;
}

bool LocationParticlesComponent::RunRestart(const char* effectName) {
  service_.RestartPass(effectName);
  return false;
}
