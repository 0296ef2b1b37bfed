/*
 * Connects the star texture state to the engine: it reads the component's data record, offers the
 * state as an interface and steps it from the frame update. OnAttached leaves the outcome of the
 * read in recordRead_ and recordReason_; ReadinessPhase1 holds readiness back until the read has
 * succeeded and the global effect exists, then builds the particle sets. OnSecondaryOn joins the
 * frame update, whose Simulate call looks the services up afresh and passes them on to the
 * generation. Teardown undoes this and runs both when the component goes off and when it is
 * destroyed.
 */
#include "galaxy/bodyrender/star_texture_generator.h"

#include <cstring>

#include "engine/objects/interface_wait.h"
#include "engine/objects/prototype_item.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/shader_globals.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodyrender/render_services.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"

namespace {

// Both the subscribe and the unsubscribe call name this one object, so the pass taken out is the
// pass that was put in.
const UpdatePass<StarTextureGenerator, &StarTextureGenerator::simulationSlot_, float, &StarTextureGenerator::Simulate>
    kSimulatePass;

// Gives null as soon as one link from the service to the effect is missing; ReadinessPhase1 takes
// that null as the sign to wait.
o3dxEffect* GlobalEffectOf(IRenderingService* service) {
  oFragmentRenderManager* manager = service != nullptr ? service->GetRenderManager() : nullptr;
  return manager != nullptr && manager->shaderGlobals != nullptr ? manager->shaderGlobals->globalEffect : nullptr;
}

}  // namespace

// --- EffectStarTextureGlobals ------------------------------------------------------------------

void EffectStarTextureGlobals::Bind(o3dxEffect* globalEffect) {
  effect_ = globalEffect;
  if (effect_ == nullptr) return;
  burnAvailable_ = effect_->FindParameter("gStarBurnTextureAvailable", true);
  cameraPosition_ = effect_->FindParameter("gStarTexGenCamPos", true);
  starPosition_ = effect_->FindParameter("gStarTexGenStarPos", true);
  billboardUp_ = effect_->FindParameter("gStarTexGenStarBBUp", true);
}

void EffectStarTextureGlobals::SetBurnTextureAvailable(float value) {
  if (effect_ != nullptr && burnAvailable_ != nullptr) effect_->SetFloat(burnAvailable_, value);
}

void EffectStarTextureGlobals::SetVector(const o3dxEffectParam* param, const oVector4& value) {
  if (effect_ == nullptr || param == nullptr) return;
  // Copied lane by lane into a plain array, so SetBytes gets 16 contiguous bytes in the order x,
  // y, z, w.
  const float lanes[4] = {value.Lane(0), value.Lane(1), value.Lane(2), value.Lane(3)};
  effect_->SetBytes(param, lanes, sizeof(lanes));
}

void EffectStarTextureGlobals::SetCameraPosition(const oVector4& value) { SetVector(cameraPosition_, value); }
void EffectStarTextureGlobals::SetStarPosition(const oVector4& value) { SetVector(starPosition_, value); }
void EffectStarTextureGlobals::SetBillboardUp(const oVector4& value) { SetVector(billboardUp_, value); }

// --- StarTextureGenerator ----------------------------------------------------------------------

StarTextureGenerator::StarTextureGenerator(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

StarTextureGenerator::~StarTextureGenerator() { Teardown(); }

void StarTextureGenerator::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IStarTextureGeneration>(registry, &generation_, clearing);
}

// Reads the record through the loaded block that holds it.
void StarTextureGenerator::OnAttached() {
  ResourceArena* arena = ResourceArena::Get();
  ResourceOverlay* overlay = Data() != nullptr ? ResourceSystem::FindAddress(Data()) : nullptr;
  if (arena == nullptr || overlay == nullptr || overlay->LoadInfo() == nullptr) {
    recordRead_ = false;
    recordReason_ = "Star texture data: the component has no loaded record.";
    o3dLog("%s\n", recordReason_.Text());
    return;
  }
  const ArenaItemChecker checker(&FindLoadedBlock, overlay->LoadInfo());
  ReadRecordAt(arena->OffsetOf(Data()), checker);
}

// The outcome stays in recordRead_ and recordReason_ for ReadinessPhase1 to consult later; after a
// failed read the rendering service's size is left as it was.
bool StarTextureGenerator::ReadRecordAt(uint32_t offset, const ArenaItemChecker& checker) {
  recordRead_ = star_texgen::ReadRecord(offset, checker, &config_, &recordReason_);
  if (!recordRead_) {
    o3dLog("%s\n", recordReason_.Text() != nullptr ? recordReason_.Text() : "Star texture data refused.");
    return false;
  }
  if (auto* service = LookupInterface<IRenderingService>()) {
    service->SetStarTextureSize(config_.targetWidth, config_.targetHeight);
  }
  return true;
}

// May run repeatedly: the effect is bound only while globals_ is unbound. The record is tested
// first because waiting for the renderer cannot cure a failed read, and the sets are built from
// config_.
bool StarTextureGenerator::ReadinessPhase1(ReadinessReporter& reporter) {
  if (!recordRead_) {
    reporter.AddReason(recordReason_);
    return false;
  }
  IRenderingService* service = LookupInterface<IRenderingService>();
  o3dxEffect* globalEffect = GlobalEffectOf(service);
  if (globalEffect == nullptr) {
    return AppendInterfaceWait<IRenderingService>(reporter, *this, ServiceRef(InterfaceIdFor<IRenderingService>()));
  }
  if (!globals_.IsBound()) globals_.Bind(globalEffect);
  generation_.CreateParticleSets(config_);
  return true;
}

void StarTextureGenerator::OnSecondaryOn() {
  // A null result leaves subscribed_ false, so a later call tries again; a successful subscription
  // is not repeated.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(simulationSlot_, kSimulatePass) != nullptr;
}

void StarTextureGenerator::OnDeactivated() { generation_.ResetViewNames(); }

void StarTextureGenerator::OnSecondaryOff() { Teardown(); }

void StarTextureGenerator::Teardown() {
  // Leaves the frame update before the generation frees its sets, so that no later step reaches
  // them. On a second run subscribed_ is false and this is skipped.
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(simulationSlot_, kSimulatePass);
  subscribed_ = false;
  generation_.Teardown(Targets());
}

StarTextureTargets StarTextureGenerator::Targets() {
  StarTextureTargets targets;
  targets.views = LookupInterface<IViewService>();
  targets.globals = globals_.IsBound() ? &globals_ : nullptr;
  // The star texture pass and its normal map filter come with the
  // pipeline's star texture node (not made by this pipeline yet).
  return targets;
}

bool StarTextureGenerator::Simulate(float dt) {
  const StarTextureTargets targets = Targets();
  // SelectStar reads the camera through this stored pointer, so it is renewed on each step
  // together with the targets.
  generation_.SetViews(targets.views);
  generation_.Simulate(dt, targets);
  return false;
}

void StarTextureGenerator::Submit(uint32_t passFlags) { generation_.Submit(passFlags, Targets().pass); }
