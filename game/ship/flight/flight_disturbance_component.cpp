/*
 * Blends a ship's input with a wobble in proportion to a disturbance level. Attaching fills the
 * settings and builds the wobble; activation then subscribes the per-frame pass through the hub
 * resolved in the constructor. That pass lowers the fading level and advances the wobble, while
 * the const queries read whichever is larger, the fading or the held level. The held level never
 * fades here and changes only through its setter.
 */
#include "game/ship/flight/flight_disturbance_component.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/ship/flight/ship_flight_helpers.h"
#include "src/core/maths/scalar_functions.h"

std::atomic<bool> FlightDisturbanceComponent::gShortSettingsReported{false};
std::atomic<bool> FlightDisturbanceComponent::gFadeTimeReported{false};

const UpdatePass<FlightDisturbanceComponent, &FlightDisturbanceComponent::slot_, float,
                 &FlightDisturbanceComponent::Update>
    FlightDisturbanceComponent::kPass;

namespace {

constexpr float kFrequencies[9] = {0.44f, 1.0f, 2.56f, 1.465f, 1.91f, 3.11f, 5.23f, 7.34f, 10.0f};
constexpr float kAmplitudes[9] = {0.1f, 0.2f, 0.4f, 0.6f, 1.0f, 0.6f, 0.4f, 0.2f, 0.1f};

float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

}  // namespace

FlightDisturbanceComponent::FlightDisturbanceComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
  if (owner != nullptr) owner->ResolveInParents(slot_.hub);
}

void FlightDisturbanceComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IFlightDisturbance>(registry, this, clearing);
}

void FlightDisturbanceComponent::OnAttached() {
  // When the block does not fit, the copy is skipped and the struct's default values stay in
  // force.
  if (ShipFlight::SettingsBlockFits(Data(), DataBytes(), sizeof(FlightDisturbanceSettings), kClassName,
                                    gShortSettingsReported)) {
    std::memcpy(&settings_, Data(), sizeof settings_);
  }
  // A fade time that is not positive would make the fade rate infinite or
  // NaN: 1 s instead.
  for (float* fade : {&settings_.fadeTimeTurning, &settings_.fadeTimeSteady}) {
    if (std::isfinite(*fade) && *fade > 0.0f) continue;
    if (!gFadeTimeReported.exchange(true)) {
      ObjectLogFormat(1, "%s: fade time %g refused; 1 s is used", kClassName, static_cast<double>(*fade));
    }
    *fade = 1.0f;
  }
  if (!std::isfinite(settings_.levelExponent)) settings_.levelExponent = 1.0f;
  if (!std::isfinite(settings_.wobbleFrequencyScale)) settings_.wobbleFrequencyScale = 1.0f;
  // 0.984375 is 1 - 1/64 and 1.015625 is 1 + 1/64, so the axes run at slightly different speeds
  // and do not repeat together.
  const oVector4 drift =
      RandomVector3Range(oVector4::Splat(0.984375f), oVector4::Splat(1.015625f)) * settings_.wobbleFrequencyScale;
  wobble_.Set(drift, kFrequencies, kAmplitudes, 9);
  wobble_.SetTime(RandomVector3(oVector4::Splat(1.0f)) * 60.0f);
}

void FlightDisturbanceComponent::OnActivated() { SubscriberSlot::SubscribeLocal(slot_, kPass); }

void FlightDisturbanceComponent::OnDeactivated() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

oVector4 FlightDisturbanceComponent::GetAssistReduction() const {
  const float level = std::max(fading_, held_);
  // Written as a negated test so that a NaN level also gives zero, and so that pow never sees a
  // zero or negative base. With exponent 2, level 0.5 gives 0.25.
  if (!(level > 0.0f)) return oVector4::Zero();
  return oVector4(Clamp01(std::pow(level, settings_.levelExponent)), 0.0f, 0.0f, 0.0f);
}

oVector4 FlightDisturbanceComponent::Disturb(oVector4 input) const {
  const float level = std::max(fading_, held_);
  // A linear blend: level 0 returns the input unchanged, 0.25 keeps three quarters of it and 1
  // leaves only the wobble.
  return input + (wobble_.Evaluate() - input) * level;
}

bool FlightDisturbanceComponent::Update(float dt) {
  float turning = 0.0f;
  // Without a drive interface, turning stays 0 and the level fades at the steady rate.
  if (const IDriveProperties* drive = LookupInterface<IDriveProperties>()) {
    alignas(16) float rates[4];
    _mm_store_ps(rates, drive->GetRotationRates());
    turning = (Clamp01(rates[0]) + Clamp01(rates[1]) + Clamp01(rates[2])) / 3.0f;
  }
  const float steady = 1.0f / settings_.fadeTimeSteady;
  // Interpolates the rates, not the times. With 2 s turning, 10 s steady and turning 0.5, it is
  // 0.1 + 0.5 x (0.5 - 0.1) = 0.3 per second.
  const float rate = steady + turning * (1.0f / settings_.fadeTimeTurning - steady);
  // The inner clamp makes a level that was set above 1 start falling from 1 at once.
  fading_ = Clamp01(Clamp01(fading_) - dt * rate);
  wobble_.Advance(dt);
  return false;
}
