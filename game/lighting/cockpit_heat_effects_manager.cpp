/*
 * Drives cockpit ice, condensation, a screen overlay and panel disturbances from the ship's heat.
 * Start seeds the ice and heat values and subscribes the frame passes, provided there is a heat
 * source. Update moves ice and cockpit heat towards their targets and publishes the glass, while
 * HeatEvents compares the last two heat values to send state machine events. The overlay has its
 * own path: a one-time load, show and hide through the visibility hub, and a release that Stop
 * schedules and destruction waits for.
 */
#include "game/lighting/cockpit_heat_effects_manager.h"

#include <algorithm>
#include <cmath>

#include "engine/activities/state_machine_host.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/postfx/cockpit_glass_effects.h"
#include "engine/postfx/effect_state_resource.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/cockpit_ui.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/resource_service.h"
#include "game/interfaces/ship_heat.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/serialisation/random.h"

namespace cockpit_heat {
namespace {

// NaN passes straight through both comparisons, which is why Fraction tests for it before
// clamping.
float Clamp(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }

// (x - from) / (to - from) within [0, 1]; a step at `to` when the two are
// equal (the division would give NaN at that heat).
float Fraction(float x, float from, float to) {
  if (to == from) return x >= to ? 1.0f : 0.0f;
  // A falling range works as well: from 10 to 0, an x of 2.5 gives -7.5 / -10 = 0.75.
  const float f = (x - from) / (to - from);
  return std::isnan(f) ? 0.0f : Clamp(f, 0.0f, 1.0f);
}

}  // namespace
}  // namespace cockpit_heat

const UpdatePass<CockpitHeatEffectsManager, &CockpitHeatEffectsManager::slot_, float,
                 &CockpitHeatEffectsManager::Update>
    CockpitHeatEffectsManager::kPass;
// This pass carries a bool, the hide flag, where the other four carry a float.
const UpdatePass<CockpitHeatEffectsManager, &CockpitHeatEffectsManager::visibilitySlot_, bool,
                 &CockpitHeatEffectsManager::Visibility>
    CockpitHeatEffectsManager::kVisibilityPass;
const UpdatePass<CockpitHeatEffectsManager, &CockpitHeatEffectsManager::loadSlot_, float,
                 &CockpitHeatEffectsManager::LoadOverlay>
    CockpitHeatEffectsManager::kLoadPass;
const UpdatePass<CockpitHeatEffectsManager, &CockpitHeatEffectsManager::releaseSlot_, float,
                 &CockpitHeatEffectsManager::ReleaseOverlay>
    CockpitHeatEffectsManager::kReleasePass;
const UpdatePass<CockpitHeatEffectsManager, &CockpitHeatEffectsManager::heatEventSlot_, float,
                 &CockpitHeatEffectsManager::HeatEvents>
    CockpitHeatEffectsManager::kHeatEventPass;

CockpitHeatEffectsManager::CockpitHeatEffectsManager(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner == nullptr) return;
  graphics_ = owner->LookupInterface<IGraphicsManager>();
  resources_ = owner->LookupInterface<IResourceService>();
  audio_ = owner->LookupInterface<IAudioService>();
  heatSource_ = owner->LookupInterface<ShipHeatState>();
  heatGate_ = owner->LookupInterface<IShipControl>();
  heatStates_ = owner->LookupInterface<IStateMachineHost>();
  panels_ = owner->LookupInterface<ICockpitUI>();
  void* frame = owner->LookupInterface(InterfaceIdFor<GamePhaseHubC>());
  slot_.BindHub(frame);
  loadSlot_.BindHub(frame);
  releaseSlot_.BindHub(frame);
  heatEventSlot_.BindHub(frame);
  visibilitySlot_.BindHub(owner->LookupInterface(InterfaceIdFor<CockpitVisibilityHub>()));
}

CockpitHeatEffectsManager::~CockpitHeatEffectsManager() {
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  SubscriberSlot::UnsubscribeLocal(visibilitySlot_, kVisibilityPass);
  SubscriberSlot::UnsubscribeLocal(loadSlot_, kLoadPass);
  SubscriberSlot::UnsubscribeLocal(releaseSlot_, kReleasePass);
  SubscriberSlot::UnsubscribeLocal(heatEventSlot_, kHeatEventPass);
  // The stack never keeps a state its owner has freed.
  FreeOverlay();
}

CockpitGlassEffects* CockpitHeatEffectsManager::Glass() const {
  if (glass_ != nullptr) return glass_;
  return graphics_ != nullptr ? graphics_->GetCockpitGlassEffects() : nullptr;
}

HighDynamicRange::EffectBlendingStack* CockpitHeatEffectsManager::Stack() const {
  if (stack_ != nullptr) return stack_;
  return graphics_ != nullptr ? graphics_->GetEffectBlendingStack() : nullptr;
}

// The fallback covers both a missing source and a reading that is not finite, so NaN cannot enter
// the running ice and heat values. Callers choose it: 1 for the ice, 0 for the cockpit's heat.
float CockpitHeatEffectsManager::SourceHeat(float fallback) const {
  const float h = heatSource_ != nullptr ? heatSource_->GetHeatLevel() : fallback;
  return std::isfinite(h) ? h : fallback;
}

// Ice falls from maximum to minimum as heat goes from start to end. With ice 0.1 to 0.9 and heat 0
// to 0.5, a heat of 0.25 gives 0.9 - 0.5 x 0.8 = 0.5.
float CockpitHeatEffectsManager::IceTargetFor(float heat) const {
  const float lo = MinimumIce();
  const float hi = MaximumIce();
  const float m = cockpit_heat::Fraction(heat, IceStartHeat(), IceEndHeat());
  return std::max(std::min(hi - m * (hi - lo), hi), lo);
}

float CockpitHeatEffectsManager::HeatFraction(float heat) const {
  return cockpit_heat::Fraction(heat, ColdHeat(), HotHeat());
}

void CockpitHeatEffectsManager::Start() {
  patternA_ = RandomUnitVector2();
  patternB_ = RandomUnitVector2();
  patternTimer_ = 0.0f;
  CockpitGlassEffects* glass = Glass();
  // Without a heat source the glass is set free of ice and none of the passes is subscribed, so
  // Update does not run.
  if (heatSource_ != nullptr) {
    const float h = SourceHeat(1.0f);
    const float target = IceTargetFor(h);
    if (glass != nullptr) glass->iceScale = cockpit_heat::Clamp(target, 0.0f, 1.0f);
    // The three values start equal, so the ice begins at its target instead of creeping there, and
    // the first rate sent to audio has no jump.
    iceTarget_ = iceCurrent_ = icePrevious_ = target;
    SubscriberSlot::SubscribeLocal(slot_, kPass);
    SubscriberSlot::SubscribeLocal(visibilitySlot_, kVisibilityPass);
    SubscriberSlot::SubscribeLocal(loadSlot_, kLoadPass);
    SubscriberSlot::SubscribeLocal(heatEventSlot_, kHeatEventPass);
    heat_ = h;
  } else {
    if (glass != nullptr) glass->iceScale = 0.0f;
    iceTarget_ = iceCurrent_ = icePrevious_ = 0.0f;
    heat_ = ColdHeat();
  }
  // Equal values mean HeatEvents sees no crossing at the start, even if the ship is already hot.
  previousHeat_ = heat_;
  if (glass != nullptr) glass->condensationScale = 0.0f;
}

bool CockpitHeatEffectsManager::Update(float dt) {
  // 1. The pattern's two vectors.
  patternTimer_ += dt;
  // The newer vector becomes the older one and a single new one is drawn. The remainder stays on
  // the timer, so the period does not drift with the frame length.
  if (patternTimer_ >= PatternPeriod()) {
    patternTimer_ -= PatternPeriod();
    patternA_ = patternB_;
    patternB_ = RandomUnitVector2();
  }

  // 2. The ice follows its target.
  CockpitGlassEffects* glass = Glass();
  iceTarget_ = IceTargetFor(SourceHeat(1.0f));
  // The glass holds the working value when there is one, so a change made to it elsewhere is
  // carried on from here.
  float current = glass != nullptr ? glass->iceScale : iceCurrent_;
  // The step covers a share of the gap: at rate 2 and 0.1 seconds, 0.2 moves towards 0.7 by 0.5 x
  // 0.2 and reaches 0.3. The cap of 1 stops a long frame from overshooting the target.
  if (current != iceTarget_) current += (iceTarget_ - current) * std::min(1.0f, IceFollowRate() * dt);
  iceCurrent_ = current;
  if (glass != nullptr) glass->iceScale = cockpit_heat::Clamp(current, 0.0f, 1.0f);
  if (audio_ != nullptr) {
    if (const char* name = IceParameterName()) audio_->SetGlobalRtpc(name, cockpit_heat::Clamp(current, 0.0f, 1.0f));
    if (const char* name = IceRateParameterName()) {
      // Change per second, limited to one unit either way: 0.02 in 0.1 seconds gives 0.2. A zero
      // frame time sends 0 rather than dividing. The previous ice value may be replaced only after
      // this.
      const float rate = dt > 0.0f ? cockpit_heat::Clamp((current - icePrevious_) / dt, -1.0f, 1.0f) : 0.0f;
      audio_->SetGlobalRtpc(name, rate);
    }
  }
  icePrevious_ = current;

  // 3. The cockpit's heat.
  previousHeat_ = heat_;
  bool effects = true;
  // While the local player flies, heat moves towards the source at a constant rate and stops on
  // it: from 0.5 with a step of 0.1, a target of 0.55 gives 0.55. Otherwise the source is ignored
  // and the cockpit cools to its cold heat.
  if (heatGate_ != nullptr && heatGate_->IsFlownByLocalPlayer()) {
    const float target = SourceHeat(0.0f);
    const float step = HeatRate() * dt;
    heat_ = target > heat_ ? std::min(heat_ + step, target) : std::max(heat_ - step, target);
  } else if (heat_ > ColdHeat()) {
    // The last step may end a little below the cold heat; the next update then takes the branch
    // below.
    heat_ -= HeatRate() * dt;
  } else {
    // Condensation, overlay weight and panel timer keep their last values while the effects are
    // off.
    effects = false;
  }

  if (effects) {
    // 4. Condensation and the overlay's intensity.
    const float n = HeatFraction(heat_);
    // Linear between the two settings: cold 0.2 and hot 1.0 at a fraction of 0.25 give 0.4.
    if (glass != nullptr) glass->condensationScale = ColdCondensation() + (HotCondensation() - ColdCondensation()) * n;
    if (overlay_ != nullptr) overlay_->weight = n;

    // 5. The panels.
    if (panels_ != nullptr) {
      panelTimer_ = std::max(panelTimer_ - dt, 0.0f);
      // One draw is made per interval, and a new interval starts whether or not it succeeds. With
      // chances of 0.1 cold and 0.5 hot, a fraction of 0.5 gives 0.3, or about three draws in ten.
      if (panelTimer_ < kPanelTimerEpsilon) {
        const float chance = ColdPanelChance() + (HotPanelChance() - ColdPanelChance()) * n;
        if (chance >= RandomFloatRange(0.0f, 1.0f)) panels_->TriggerScreenEffect(kDisturbAllPanels, kDisturbKind);
        panelTimer_ = RandomFloatRange(PanelIntervalMinimum(), PanelIntervalMaximum());
      }
    }
  }

  // 6.
  if (glass != nullptr) glass->Publish();
  return false;
}

bool CockpitHeatEffectsManager::HeatEvents(float) {
  if (heat_ == previousHeat_ || heatStates_ == nullptr) return false;
  // Events fire when the heat crosses the midpoint. With cold 0.2 and hot 0.8 that is 0.5: going
  // from 0.48 to 0.5 sends the on event, and from 0.5 to 0.49 the off event. Reaching the midpoint
  // counts as on.
  const float e = ColdHeat() + (HotHeat() - ColdHeat()) / 2.0f;
  const char* event = nullptr;
  if (previousHeat_ < e && e <= heat_) event = kHeatOnEvent;
  if (previousHeat_ >= e && e > heat_) event = kHeatOffEvent;
  if (event == nullptr) return false;
  // The machine is looked up at the first event and the binding is reused afterwards.
  if (!heatMachine_.IsBound()) heatStates_->GetMachine(heatMachine_, kMachineName);
  heatMachine_.Invoke(event);
  return false;
}

void CockpitHeatEffectsManager::ShowOverlay(bool show) {
  HighDynamicRange::EffectBlendingStack* stack = Stack();
  // The shown flag pairs each push with one removal, so repeated requests do not stack the overlay
  // twice.
  if (overlay_ == nullptr || stack == nullptr || show == overlayShown_) return;
  if (show) {
    stack->Push(kOverlayLayer, overlay_.get(), kOverlayViewId);
  } else {
    stack->Remove(kOverlayLayer, overlay_.get(), kOverlayViewId);
  }
  overlayShown_ = show;
}

// Runs once: returning true ends the subscription. If the overlay could not be loaded, ShowOverlay
// finds none and does nothing.
bool CockpitHeatEffectsManager::LoadOverlay(float) {
  const char* name = OverlayName();
  ResourceObject* group = resources_ != nullptr ? resources_->GetResourceGroup() : nullptr;
  if (overlay_ == nullptr && name != nullptr && name[0] != '\0' && group != nullptr) {
    const ResourceRef ref(oStringA(name) + oStringA(":") + oStringA(HighDynamicRange::kEffectStateTag), group);
    if (const uint8_t* record = HighDynamicRange::LoadedEffectStateRecord(ref)) {
      // The manager owns this copy, so Update can change its weight without writing to the loaded
      // record. It becomes the overlay only if the copying succeeds, so a partly filled state is
      // not shown.
      auto copy = std::make_unique<HighDynamicRange::EffectState>();
      if (HighDynamicRange::CopyEffectStateRecord(record, copy.get())) overlay_ = std::move(copy);
    }
  }
  ShowOverlay(true);
  return true;
}

bool CockpitHeatEffectsManager::Visibility(bool hide) {
  // The hub reports hiding, so the flag is inverted. The overlay stays loaded while hidden and can
  // be shown again without a new load.
  ShowOverlay(!hide);
  return false;
}

void CockpitHeatEffectsManager::FreeOverlay() {
  // The stack was given a raw pointer, so the overlay must come off it before the copy is freed.
  ShowOverlay(false);
  // Without a stack to take it off, the copy is only freed once nothing
  // can hold it: a shown overlay always had its stack.
  overlay_.reset();
  overlayShown_ = false;
}

bool CockpitHeatEffectsManager::ReleaseOverlay(float) {
  FreeOverlay();
  // Cleared after the overlay is gone, because IsReadyToDestroy lets the activity go from then on.
  releasing_ = false;
  return true;
}

void CockpitHeatEffectsManager::Stop() {
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  SubscriberSlot::UnsubscribeLocal(visibilitySlot_, kVisibilityPass);
  SubscriberSlot::UnsubscribeLocal(heatEventSlot_, kHeatEventPass);
  // A load still due would put the overlay back after its release.
  SubscriberSlot::UnsubscribeLocal(loadSlot_, kLoadPass);
  // Set before subscribing because the fallback below clears it straight away. In the opposite
  // order it would stay true and IsReadyToDestroy would keep waiting.
  releasing_ = true;
  if (SubscriberSlot::SubscribeLocal(releaseSlot_, kReleasePass) == nullptr) {
    // No hub to run the release: it is done now.
    ReleaseOverlay(0.0f);
  }
}

// True before Stop and again after the release has run. In between, the activity must stay alive,
// since the pending pass still works on its overlay.
bool CockpitHeatEffectsManager::IsReadyToDestroy(ReadinessReporter& reporter) {
  if (!releasing_) return true;
  if (reporter.IsCollecting()) reporter.AddReasonText("Waiting for the cockpit heat overlay to be released");
  return false;
}
