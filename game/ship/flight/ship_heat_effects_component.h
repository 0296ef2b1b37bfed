// ShipHeatEffectsComponent (key 0x8531FBCE): what a ship's heat level
// does to it. Once a frame (GamePhaseHubA) it hands the hull material's
// heat parameter the level within [0, 1]; on the ship's authority it then
// builds up heat damage across the ship definition's heat band and hands
// it to the ship's damage receiver once a period, and shows the two heat
// warnings on the cockpit's warning channel ("$HeatWarning100;" at full
// heat, "$HeatWarningDamage;" with the ship audio's heat-damage cue at the
// damage threshold; ship_heat_rules.h has the arithmetic). While active it
// offers the radar the heat signature (level x the settings' factor, and
// the factor itself) through the ship's signature.
//
// The heat level is the ship's heat model's (ShipHeatState); the band is
// the ship item's definition record 11 (HeatDamageBand). Settings record:
// ShipHeatEffectSettings; a state machine named there is bound at attach
// with the ship item's name and the settings' value; a material parameter
// named there is taken from the kinematic rig once it is ready (readiness
// phase 1 waits for it). A name slot that points outside the settings
// block is left out, reported once. Pooled (32). Game thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/activities/bound_interface.h"
#include "engine/objects/component_base.h"
#include "game/interfaces/signature.h"
#include "game/ship/flight/ship_heat_rules.h"
#include "src/core/app/subscriber_hub.h"

class ISignature;

class ShipHeatEffectsComponent final : public ComponentBase, public ISignatureSource {
 public:
  static constexpr const char* kClassName = "ShipHeatEffectsComponent";
  static constexpr uint32_t kClassKey = 0x8531FBCEu;
  static constexpr uint32_t kPoolElements = 32;

  ShipHeatEffectsComponent(GameObject* owner, const void* data);

  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool Update(float dt);

  // ISignatureSource: the heat signature, then the factor in the fourth
  // channel.
  float GetChannel0() const override;
  float GetChannel1() const override { return 0.0f; }
  float GetChannel2() const override { return 0.0f; }
  float GetChannel3() const override { return settings_.signatureFactor; }
  float GetChannel4() const override { return 0.0f; }
  float GetChannel5() const override { return 0.0f; }

  const heat::ShipHeatEffectSettings& Settings() const { return settings_; }
  const heat::ShipHeatRules& Rules() const { return rules_; }
  const BoundInterface& Machine() const { return machine_; }
  const float* HeatParameter() const { return parameter_; }

  static std::atomic<bool> gBadNameReported;

 private:
  // A name slot of the settings, null when empty or outside the block.
  const char* SettingText(uint32_t offset) const;
  float HeatLevel() const;
  // The heat-damage band from the ship item's record, once the ship has
  // its item; answers the item.
  ItemHandle ReadBand();

  heat::ShipHeatEffectSettings settings_;
  heat::ShipHeatRules rules_{heat::HeatDamageBand{}};
  bool bandRead_ = false;
  BoundInterface machine_;
  float* parameter_ = nullptr;
  ISignature* signature_ = nullptr;
  UpdateSlot slot_;
  bool subscribed_ = false;

  static const UpdatePass<ShipHeatEffectsComponent, &ShipHeatEffectsComponent::slot_, float,
                          &ShipHeatEffectsComponent::Update>
      kPass;
};
