// FlightDisturbanceComponent: a ship's disturbance (IFlightDisturbance).
// Once a frame (GamePhaseHubC) the fading level falls at a rate between
// 1 / fadeTimeSteady (not turning) and 1 / fadeTimeTurning (turning at the
// limit on all three axes, from IDriveProperties' rotation rates), and the
// wobble's time advances. The wobble is nine waves (0.44 to 10 Hz) whose
// axes drift apart by up to 1/64.
//
// Settings record: fadeTimeTurning, fadeTimeSteady (seconds), levelExponent
// and wobbleFrequencyScale, four f32 from offset 0. A fade time of 0 or
// less (or not finite) is refused at attach: 1 s is used, reported once. A
// shorter block: 1 s, 1 s, exponent 1, scale 1, reported once.
// Runs on every machine; no replicated state. Game thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/flight_disturbance.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/sine_wobble.h"

struct FlightDisturbanceSettings {
  float fadeTimeTurning = 1.0f;
  float fadeTimeSteady = 1.0f;
  float levelExponent = 1.0f;
  float wobbleFrequencyScale = 1.0f;
};

class FlightDisturbanceComponent final : public ComponentBase, public IFlightDisturbance {
 public:
  static constexpr const char* kClassName = "FlightDisturbanceComponent";
  static constexpr uint32_t kClassKey = 0xD3094BA5u;
  static constexpr uint32_t kPoolElements = 32;

  FlightDisturbanceComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  void SetFadingLevel(float level) override { fading_ = level; }
  void SetHeldLevel(float level) override { held_ = level; }
  oVector4 GetAssistReduction() const override;
  oVector4 Disturb(oVector4 input) const override;

  bool Update(float dt);

  float FadingLevel() const { return fading_; }
  const FlightDisturbanceSettings& Settings() const { return settings_; }
  SineWobble& Wobble() { return wobble_; }

  static std::atomic<bool> gShortSettingsReported;
  static std::atomic<bool> gFadeTimeReported;

 private:
  FlightDisturbanceSettings settings_;
  UpdateSlot slot_;
  SineWobble wobble_;
  float fading_ = 0.0f;
  float held_ = 0.0f;

  static const UpdatePass<FlightDisturbanceComponent, &FlightDisturbanceComponent::slot_, float,
                          &FlightDisturbanceComponent::Update>
      kPass;
};
