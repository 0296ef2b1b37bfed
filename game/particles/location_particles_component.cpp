/*
 * Runs a location's particle service from the frame's hubs, each Run method being a thin pass
 * around one service call. Attaching looks up the renderer access, resource groups, distance rules
 * and hubs; activation then starts the release pass, and the secondary-on hook starts the rest.
 * The apply, collision, advance and view passes first refresh the manager and resource context, so
 * the service follows a rebuilt pipeline. Secondary-off stops just the view and restart passes;
 * the others stay subscribed until the destructor.
 */
#include "game/particles/location_particles_component.h"

#include "engine/graphics/frame_view_list.h"
#include "engine/objects/root_object_provider.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/replication/object_log.h"
#include "engine/startup_resources/stellar_resource_manager.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/particles/location_particles.h"
#include "src/core/diagnostics/debug_panel.h"
#include "src/core/resource/resource_overlay_node.h"

SubscriberHub gParticleRestartHub;

void RestartParticleEffects(const char* effectName) {
  // Run takes the address of the argument, so the pass gets the name itself back as const char*. A
  // null name ends here and reaches no location.
  if (effectName != nullptr) gParticleRestartHub.Run(&effectName);
}

using Self = LocationParticlesComponent;
const UpdatePass<Self, &Self::releaseSlot_, float, &Self::RunRelease> Self::kReleasePass;
const UpdatePass<Self, &Self::applySlot_, const EffectsHubArgument&, &Self::RunApply> Self::kApplyPass;
const UpdatePass<Self, &Self::collisionSlot_, const EffectsHubArgument&, &Self::RunCollision> Self::kCollisionPass;
const UpdatePass<Self, &Self::advanceSlot_, const EffectsHubArgument&, &Self::RunAdvance> Self::kAdvancePass;
const UpdatePass<Self, &Self::restartSlot_, const char*, &Self::RunRestart> Self::kRestartPass;
const UpdatePass<Self, &Self::viewSlot_, const void*, &Self::RunView> Self::kViewPass;

LocationParticlesComponent::LocationParticlesComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {}

// The body runs before the members are destroyed, so no hub can still call a pass once service_
// and the slots are gone.
LocationParticlesComponent::~LocationParticlesComponent() { Unsubscribe(); }

// Covers every slot, whichever hooks have run: view and restart may be off already through
// OnSecondaryOff, while the other four are taken off nowhere else in this class.
void LocationParticlesComponent::Unsubscribe() {
  SubscriberSlot::UnsubscribeFrameUpdate(releaseSlot_, kReleasePass);
  if (generalHub_ != nullptr) SubscriberSlot::UnsubscribeHub(applySlot_, *generalHub_, kApplyPass);
  if (firstHub_ != nullptr) SubscriberSlot::UnsubscribeHub(collisionSlot_, *firstHub_, kCollisionPass);
  if (secondHub_ != nullptr) SubscriberSlot::UnsubscribeHub(advanceSlot_, *secondHub_, kAdvancePass);
  SubscriberSlot::UnsubscribeHub(restartSlot_, gParticleRestartHub, kRestartPass);
  if (viewHub_ != nullptr) SubscriberSlot::UnsubscribeHub(viewSlot_, *viewHub_, kViewPass);
}

void LocationParticlesComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILocationParticles>(registry, &service_, clearing);
}

bool LocationParticlesComponent::FollowsOriginShifts() const {
  const auto* bytes = static_cast<const uint8_t*>(Data());
  // Offset 8 is readable only from 9 bytes of data up. Absent or shorter data means the location
  // follows shifts; 9 bytes with the last one 1 means it does not.
  if (bytes == nullptr || DataBytes() <= kNoFrameShiftOffset) return true;
  return bytes[kNoFrameShiftOffset] == 0;
}

void LocationParticlesComponent::BindServices() {
  particleAccess_ = LookupInterface<IParticleRenderAccess>();
  RefreshManager();
  resourceGroups_ = LookupInterface<IStellarResourceGroups>();
  if (auto* root = LookupInterface<IRootObjectProvider>()) coreNode_ = root->GetCoreResourceNode();
  service_.SetRules(LookupInterface<IParticleEffectRules>());
  auto* general = LookupInterface<IGeneralEffectsHub>();
  auto* first = LookupInterface<IFirstEffectsHub>();
  auto* second = LookupInterface<ISecondEffectsHub>();
  // A missing interface leaves its hub null, and subscribing and unsubscribing both skip a null
  // hub, so the component then simply lacks that pass.
  generalHub_ = general != nullptr ? &general->Hub() : nullptr;
  firstHub_ = first != nullptr ? &first->Hub() : nullptr;
  secondHub_ = second != nullptr ? &second->Hub() : nullptr;
  viewHub_ = static_cast<SubscriberHub*>(LookupInterface(InterfaceIdFor<GamePhaseHubG>()));
}

// Passes a null renderer on as well, which makes the service release the instances of a dropped
// pipeline. The release and restart passes do not call this; they work with the manager the last
// refresh set.
void LocationParticlesComponent::RefreshManager() {
  // The graphics manager makes its particle renderer when it builds its
  // pipeline, after this component is attached, and drops it with the
  // pipeline; the resource groups open after it too: each pass asks again.
  service_.SetParticleManager(particleAccess_ != nullptr ? particleAccess_->GetParticleRenderer() : nullptr);
  // Effects are found in the start-up particles group once the resource
  // manager has opened it, else in the root's core node.
  ResourceOverlayNode* particles =
      resourceGroups_ != nullptr ? resourceGroups_->GetGroup(StellarResourceManager::kParticles) : nullptr;
  service_.SetResourceContext(particles != nullptr ? static_cast<ResourceObject*>(particles) : coreNode_);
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
  if (viewHub_ != nullptr) {
    SubscriberSlot::MoveToList(viewSlot_, *viewHub_, kViewPass, kViewList);
    SubscriberSlot::SubscribeHub(viewSlot_, *viewHub_, kViewPass);
  }
  SubscriberSlot::SubscribeHub(restartSlot_, gParticleRestartHub, kRestartPass);
}

// Leaves apply, collision and advance subscribed: effects go on running to their end without being
// submitted to a view, and the release pass needs that to find them finished and destroy them.
void LocationParticlesComponent::OnSecondaryOff() {
  if (viewHub_ != nullptr) SubscriberSlot::UnsubscribeHub(viewSlot_, *viewHub_, kViewPass);
  SubscriberSlot::UnsubscribeHub(restartSlot_, gParticleRestartHub, kRestartPass);
}

bool LocationParticlesComponent::ReadinessPhase3(ReadinessReporter& reporter) {
  return service_.IsReadyToRelease(reporter);
}

namespace location_particles {
// The level of the summary line and the table.
constexpr uint32_t kLogLevel = 2;

// Writes a panel's text lines to the object log.
class LogPanel final : public DebugPanel {
 public:
  bool EditFloat2(const char*, float[2]) override { return false; }
  void AddText(uint64_t, const oStringA& text) override { ObjectLogWrite(kLogLevel, text); }
};
}  // namespace location_particles

void LocationParticlesComponent::OnDeactivated() {
  // Tested first so that the table is not built when nothing would be written.
  if (!ObjectLogEnabled(location_particles::kLogLevel)) return;
  location_particles::LogPanel panel;
  service_.PrintStatistics(&panel);
}

bool LocationParticlesComponent::RunRelease(float seconds) {
  service_.ReleasePass();
  summaryClock_ += seconds;
  if (summaryClock_ >= 1.0f) {
    // Set to zero, not reduced by one, so lines are at least a second apart: with frames of 0.3 s
    // one comes every fourth frame, at 1.2 s, and a frame of 5 s writes one line, not five. The
    // clock also runs while the log level is off.
    summaryClock_ = 0.0f;
    if (ObjectLogEnabled(location_particles::kLogLevel)) {
      ObjectLogWrite(location_particles::kLogLevel, service_.SummaryLine());
    }
  }
  return false;
}

bool LocationParticlesComponent::RunApply(const EffectsHubArgument&) {
  // Runs even when the pass then stops: a dropped renderer still has to reach the service so that
  // it lets go of its instances.
  RefreshManager();
  // A handle's instance is asked for once: not before there is a particle
  // renderer to make it (none has an instance to apply to before then).
  if (particleAccess_ == nullptr || particleAccess_->GetParticleRenderer() == nullptr) return false;
  service_.ApplyPass();
  return false;
}

bool LocationParticlesComponent::RunCollision(const EffectsHubArgument& argument) {
  RefreshManager();
  service_.CollisionPass(argument.queue, argument.seconds);
  return false;
}

bool LocationParticlesComponent::RunAdvance(const EffectsHubArgument& argument) {
  RefreshManager();
  service_.AdvancePass(argument.queue, argument.seconds);
  return false;
}

bool LocationParticlesComponent::RunRestart(const char* effectName) {
  service_.RestartPass(effectName);
  return false;
}

bool LocationParticlesComponent::RunView(const void* viewList) {
  const auto* views = static_cast<const FrameViewList*>(viewList);
  if (views == nullptr || views->Count() <= 0) return false;
  RefreshManager();
  // Each registered view: its scene, active while the scene takes part in
  // frames, and its switch byte as the view flags (bit 0: the view takes
  // effects in space mode 1).
  ParticleViewTarget targets[FrameViewList::kCapacity];
  // The targets live on the stack with kCapacity places; views beyond that are left out.
  const int32_t count = views->Count() < FrameViewList::kCapacity ? views->Count() : FrameViewList::kCapacity;
  for (int32_t v = 0; v < count; ++v) {
    const FrameViewList::Entry& entry = views->At(v);
    ParticleViewTarget& target = targets[v];
    target.scene = entry.scene;
    // An entry without a scene keeps its place in the array as a view without a record, which the
    // service counts as active. The null test below also has to precede the read of enabled.
    target.hasRecord = entry.scene != nullptr;
    target.active = entry.scene == nullptr || entry.scene->enabled != 0;
    target.flags = entry.switches;
  }
  service_.SubmitPass(targets, static_cast<uint32_t>(count));
  return false;
}
