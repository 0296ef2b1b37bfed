/*
 * Measures each frame how hard the ship accelerates along its up axis and turns that into a signed
 * strain value that other code can read. The frame pass builds or recovers the strain and passes
 * its magnitude to the audio. A separate render pass reads the same strain and tints the screen
 * overlay. The two passes have their own slots, so the overlay can be switched on and off while
 * the strain keeps running. Settings are copied once on attach; until then, or without a usable
 * record, the defaults apply.
 */
#include "game/ship/cockpit/g_force_component.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/graphics/graphics_manager.h"
#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/view_owner_set.h"
#include "game/lighting/full_screen_overlay.h"

std::atomic<bool> GForceComponent::gShortSettingsReported{false};

// Each key ties one slot to one method. Subscribing and unsubscribing must name the same slot and
// key pair.
const UpdatePass<GForceComponent, &GForceComponent::slot_, float, &GForceComponent::Accumulate> GForceComponent::kPass;
const UpdatePass<GForceComponent, &GForceComponent::overlaySlot_, const void*, &GForceComponent::ApplyOverlay>
    GForceComponent::kOverlayPass;

GForceComponent::GForceComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
  overlaySlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubF>());
  if (owner != nullptr) {
    owner->ResolveInParents(slot_.hub);
    owner->ResolveInParents(overlaySlot_.hub);
  }
}

void GForceComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IGForce>(registry, this, clearing);
}

// The services are looked up before the early returns, so a component without a settings record
// still has sound and overlay. Either pointer may stay null and is tested where it is used.
void GForceComponent::OnAttached() {
  audio_ = LookupInterface<IAudioService>();
  graphics_ = LookupInterface<IGraphicsManager>();
  if (Data() == nullptr) return;
  if (DataBytes() < kSettingsOffset + sizeof(GForceSettings)) {
    // The exchange lets only the first short record in the process log; later components fall back
    // to the defaults silently.
    if (!gShortSettingsReported.exchange(true)) {
      ObjectLogFormat(1, "%s: settings block of %u bytes is shorter than its %u; the defaults are used", kClassName,
                      DataBytes(), static_cast<uint32_t>(kSettingsOffset + sizeof(GForceSettings)));
    }
    return;
  }
  std::memcpy(&settings_, static_cast<const uint8_t*>(Data()) + kSettingsOffset, sizeof settings_);
}

void GForceComponent::OnActivated() { SubscriberSlot::SubscribeLocal(slot_, kPass); }

void GForceComponent::OnDeactivated() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void GForceComponent::StartOverlay() { SubscriberSlot::SubscribeLocal(overlaySlot_, kOverlayPass); }

void GForceComponent::StopOverlay() { SubscriberSlot::UnsubscribeLocal(overlaySlot_, kOverlayPass); }

FullScreenOverlay* GForceComponent::ColourOverlay() const {
  return graphics_ != nullptr ? graphics_->GetColourOverlay() : nullptr;
}

// For example, -0.5 gives (0.5, 0, 0, 0.4), a half-strength red, while +0.5 gives (0, 0, 0, 0.4),
// a plain darkening.
oVector4 GForceComponent::OverlayColour(float accumulator) {
  const float strength = std::fabs(accumulator);
  return oVector4(accumulator < 0.0f ? strength : 0.0f, 0.0f, 0.0f, 0.8f * strength);
}

bool GForceComponent::ApplyOverlay(const void* renderContext) {
  if (renderContext == nullptr) return false;
  return ApplyOverlayToView(*static_cast<const RenderContext*>(renderContext), ColourOverlay());
}

bool GForceComponent::ApplyOverlayToView(const RenderContext& view, FullScreenOverlay* overlay) {
  if ((view.viewFlags & 1u) == 0) return false;
  if (ViewOwnedBy(&view, GetOwnerHandle())) seen_ = true;
  // Only a colour made for this ship's view is written: a view of another
  // ship, or no strain, leaves the overlay to its other writers.
  if (!seen_ || accumulator_ == 0.0f || overlay == nullptr) return false;
  // An overlay already enabled belongs to another writer, so this test must come before the colour
  // is set.
  if (overlay->IsEnabled() != 0) return false;
  overlay->SetColour(OverlayColour(accumulator_), 0);
  overlay->Enable(1, 1);
  return false;
}

// Level 2 follows the latched flag, not the current strain: after a full build-up, a strain that
// has recovered to 0.3 still reports 2. While building, 0.6 reports 1 and exactly 0.5 reports 0.
int32_t GForceComponent::GetWarningLevel() const {
  if (active_) return 2;
  return std::fabs(accumulator_) > 0.5f ? 1 : 0;
}

bool GForceComponent::Accumulate(float dt) {
  if (const ISupercruise* cruise = LookupInterface<ISupercruise>(); cruise != nullptr && cruise->IsSupercruising()) {
    accumulator_ = 0.0f;
    return false;
  }
  const IShipPhysics* physics = LookupInterface<IShipPhysics>();
  const ILocation* location = LookupInterface<ILocation>();
  if (physics == nullptr || location == nullptr) return false;
  oMatrix44 transform;
  location->GetTransform(&transform);
  // Row 1 is the ship's up axis, so sideways and forward acceleration add nothing. 49 m/s2 along
  // it gives about 5 g.
  const float g = _mm_cvtss_f32(Dot3(physics->GetLinearAcceleration(), transform.rows[1])) * kPerG;
  // A measurement that is not a number builds nothing (the frame counts as
  // recovery), and a frame without time changes nothing.
  currentG_ = std::isfinite(g) ? g : 0.0f;
  if (!(dt > 0.0f)) return false;
  if (currentG_ < -settings_.negativeThreshold) {
    // With the default 5 s build time, a frame of 0.1 s moves the strain by 0.02, so 50 such
    // frames reach the limit.
    accumulator_ = std::max(accumulator_ - dt / settings_.negativeBuildTime, -1.0f);
  } else if (currentG_ > settings_.positiveThreshold) {
    accumulator_ = std::min(accumulator_ + dt / settings_.positiveBuildTime, 1.0f);
  } else {
    const float step = dt / settings_.recoveryTime;
    // A step larger than what is left would swing past 0 to the other sign, so it lands on 0. The
    // negated test also catches a step that is not a number.
    if (!(step <= std::fabs(accumulator_))) {
      accumulator_ = 0.0f;
    } else {
      accumulator_ += accumulator_ < 0.0f ? step : -step;
    }
  }
  if (!std::isfinite(accumulator_)) accumulator_ = 0.0f;
  // Two thresholds keep the flag from flickering: it sets at full strain and clears only once the
  // strain falls below 0.01, nearly the whole recovery time later.
  active_ = active_ ? std::fabs(accumulator_) >= 0.01f : std::fabs(accumulator_) >= 1.0f;
  // The strain is heard only in the local player's own ship.
  if (audio_ != nullptr) {
    if (const IShipControl* control = LookupInterface<IShipControl>();
        control != nullptr && control->IsPilotedByLocalPlayer()) {
      audio_->SetGlobalRtpc(kAudioValue, std::fabs(accumulator_));
    }
  }
  return false;
}
