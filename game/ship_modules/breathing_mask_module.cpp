/*
 * Switches two breath effects and fades a full-screen overlay, both by the one test IsMaskNeeded.
 * Readiness creates the effects and finds the camera, and the pass runs between the secondary-on
 * and secondary-off calls. Each Update moves the effects to the camera, steps the fade if the
 * definition asks for it, and picks the visible effect once per interval. The two effect pointers
 * are owned here and go back through ReleaseEffects.
 */
#include "game/ship_modules/breathing_mask_module.h"

#include <algorithm>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/cockpit_state.h"
#include "game/interfaces/effect_service.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/overlay_controller.h"
#include "game/interfaces/ship_module.h"
#include "game/ship_modules/module_definition.h"

namespace {

const UpdatePass<BreathingMaskModule, &BreathingMaskModule::updateSlot_, float, &BreathingMaskModule::Update>
    kBreathingMaskPass;

constexpr const char* kMaskCockpitModule = "ShipCockpit";
constexpr const char* kMaskLifeSupportModule = "LifeSupport";
constexpr const char* kMaskCamera = "Location";

// The fade's change over dt for a fade time (a time of 0 or less, or not
// a number, fades at once).
float FadeStep(float dt, float seconds) { return seconds > 0.0f ? dt / seconds : 1.0f; }

}  // namespace

BreathingMaskModule::BreathingMaskModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  updateSlot_.BindHub(LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
  // Without an owner the overlay reference stays unresolved, so each use below tests
  // overlay_.Get() first.
  if (owner != nullptr) owner->Resolve(overlay_.ref);
}

BreathingMaskModule::~BreathingMaskModule() {
  // Leaving the hub comes first, so the pass cannot reach effects that have been released.
  SubscriberSlot::UnsubscribeLocal(updateSlot_, kBreathingMaskPass);
  ReleaseEffects();
}

void BreathingMaskModule::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IBreathingMask>(registry, this, clearing);
}

void BreathingMaskModule::ReleaseEffects() {
  // Walks the addresses of the members, not copies, so that each pointer is nulled and a second
  // call does nothing.
  for (IEffectInstance** effect : {&normalBreath_, &maskedBreath_}) {
    if (*effect != nullptr) (*effect)->Release();
    *effect = nullptr;
  }
}

bool BreathingMaskModule::ReadinessPhase1(ReadinessReporter&) {
  // Drops the pair from an earlier run of this phase, which would otherwise leak when the pointers
  // are overwritten.
  ReleaseEffects();
  if (auto* effects = LookupInterface<IEffectService>()) {
    const ModuleDefinition definition(Data(), DataBytes());
    const char* normal = definition.Text(kNormalSoundWord);
    const char* masked = definition.Text(kMaskedSoundWord);
    const oMatrix44 at = oMatrix44::Identity();
    if (normal != nullptr) normalBreath_ = effects->CreateOwnedEffectInstance(normal, at, kOwnerTag);
    if (masked != nullptr) maskedBreath_ = effects->CreateOwnedEffectInstance(masked, at, kOwnerTag);
  }
  // A missing effect service or sound name does not hold the module back; the pointer stays null
  // and that breath is skipped.
  return true;
}

void BreathingMaskModule::OnAttached() {
  interval_ = ModuleDefinition(Data(), DataBytes()).Float(kIntervalWord);
  const char* name = ModuleDefinition(Data(), DataBytes()).Text(kItemWord);
  const auto* items = LookupInterface<IItemDatabase>();
  if (items != nullptr && name != nullptr) item_ = items->FindItem(name);
}

bool BreathingMaskModule::ReadinessPhase2(ReadinessReporter& reporter) {
  const auto* modules = LookupInterface<IModuleProvider>();
  const GameObjectHandle cockpit =
      modules != nullptr ? modules->GetModuleByName(kMaskCockpitModule) : GameObjectHandle();
  // An unset handle means no such module, or no provider to ask; a set handle that is not yet live
  // is a wait on that object.
  if (!cockpit.IsSet()) return reporter.AddReasonText(kNoCockpit);
  if (!cockpit.IsLive()) return reporter.AppendServiceWait(cockpit);
  const auto* cameras = LookupInterface<ICameraStackService>();
  camera_ = cameras != nullptr ? cameras->FindStack(kMaskCamera) : nullptr;
  return true;
}

void BreathingMaskModule::OnActivated() {
  const auto* modules = LookupInterface<IModuleProvider>();
  lifeSupport_ = modules != nullptr ? modules->GetModuleByName(kMaskLifeSupportModule) : GameObjectHandle();
  // A mask needed from the start begins at full fade instead of climbing from 0 over the deploy
  // time.
  if (IsMaskNeeded()) fade_ = 1.0f;
}

void BreathingMaskModule::OnSecondaryOn() { SubscriberSlot::SubscribeLocal(updateSlot_, kBreathingMaskPass); }

void BreathingMaskModule::OnSecondaryOff() {
  SubscriberSlot::UnsubscribeLocal(updateSlot_, kBreathingMaskPass);
  if (overlay_.Get() != nullptr) overlay_.Get()->Shutdown();
}

bool BreathingMaskModule::IsMaskNeeded() const {
  // A life support module that answers here is final; the cockpit is asked when the handle is not
  // going live or lacks the interface.
  if (lifeSupport_.IsGoingLiveOrLater()) {
    if (const auto* support = lifeSupport_.GetInterfacePlain<ILifeSupport>()) {
      return support->GetAtmosphereState() == 0;
    }
  }
  const auto* cockpit = LookupInterface<ICockpit>();
  return cockpit != nullptr && cockpit->IsMaskRequired();
}

void BreathingMaskModule::StepOverlay(float dt) {
  const ModuleDefinition definition(Data(), DataBytes());
  const bool needed = IsMaskNeeded();
  // With a deploy time of 2 s and a dt of 0.5 s the step is 0.25, so 0 reaches 1 in four passes;
  // the clamps keep the fade within 0 to 1.
  fade_ = needed ? std::min(1.0f, fade_ + FadeStep(dt, definition.Float(kDeployTimeWord)))
                 : std::max(0.0f, fade_ - FadeStep(dt, definition.Float(kRetractTimeWord)));
  if (fade_ > 0.0f) {
    if (overlayData_.IsEmpty()) {
      const auto* items = LookupInterface<IItemDatabase>();
      const char* name = definition.Text(kOverlayItemWord);
      if (items != nullptr && name != nullptr) overlayData_ = items->FindItem(name).GetDataRef();
    }
    // The fade keeps advancing while the data loads, so the overlay can first show at more than
    // one step of opacity.
    if (!overlayData_.IsLoaded()) return;
    if (!overlayStarted_) {
      if (overlay_.Get() != nullptr) overlay_.Get()->SetItemData(overlayData_);
      overlayStarted_ = true;
    }
    if (overlay_.Get() != nullptr) {
      overlay_.Get()->SetColour(oVector4(0.0f, 0.0f, 0.0f, fade_));
      overlay_.Get()->Enable();
    }
  } else if (overlayData_.IsLoaded()) {
    // At fade 0 the loaded data is let go and the started flag cleared, so the next need finds the
    // item and hands it over again.
    overlayData_.Reset();
    overlayStarted_ = false;
  }
}

bool BreathingMaskModule::Update(float dt) {
  if (const oMatrix44* view = camera_ != nullptr ? camera_->TopCameraTransform() : nullptr) {
    for (IEffectInstance* effect : {normalBreath_, maskedBreath_}) {
      if (effect != nullptr) effect->SetTransform(*view);
    }
  }
  if (ModuleDefinition(Data(), DataBytes()).Word(kAnimateWord) != 0) StepOverlay(dt);
  sinceBreath_ += dt;
  if (sinceBreath_ < interval_) return false;
  // Restarts from zero rather than carrying the excess: with an interval of 4 s, a breath drawn at
  // 4.1 s drops the 0.1.
  sinceBreath_ = 0.0f;
  // Hiding both first leaves at most one visible, even if the need has changed since the last
  // breath.
  for (IEffectInstance* effect : {normalBreath_, maskedBreath_}) {
    if (effect != nullptr) effect->SetVisible(false);
  }
  if (IsMaskNeeded()) {
    if (maskedBreath_ != nullptr) maskedBreath_->SetVisible(true);
  } else if (soundEnabled_ && normalBreath_ != nullptr) {
    normalBreath_->SetVisible(true);
  }
  return false;
}
