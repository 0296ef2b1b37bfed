// FlightController: the ship component that owns the ship's flight
// characteristics (from its ship record) and flies it: once a frame
// (GamePhaseHubA, order key from settings offset 8) it takes the pilot's
// demands from the control block, and before every physics sub-step
// (order key 1, ahead of the ship physics' force pass) its flight model
// turns them into a force and a torque on the ship's body. IDriveProperties
// publishes the characteristics and the flight's values.
//
// Readiness phase 1 waits for the ship's item and a ship record that can
// fly ("Ship record <item>: <member> <value>" otherwise).
//
// Threads: Update on the game thread, the flight model in the physics step
// jobs; the demands it copies are plain values of the latest frame.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/drive_properties.h"
#include "game/items/flight_characteristics.h"
#include "game/physics/physics_step_hubs.h"
#include "game/ship/cockpit/flight_model.h"
#include "src/core/app/subscriber_hub.h"

class FlightController final : public ComponentBase, public IDriveProperties {
 public:
  static constexpr const char* kClassName = "FlightController";
  static constexpr uint32_t kPoolElements = 32;
  // The level of the line "Ship '<name>' live: mass <t>, MaxSpeed <m/s>,
  // assist on|off" written when the ship goes live (VerboseLogging 2).
  static constexpr uint32_t kLiveLogLevel = 2;
  static constexpr uint32_t kSettingsBytes = 12;
  static constexpr int32_t kFlightModelKey = 1;

  FlightController(GameObject* owner, const void* data);
  ~FlightController() override;

  // A demand as a peer sent it, made safe to use: non-finite is 0, the rest
  // within [-1, 1].
  static float TameDemand(float value);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // IDriveProperties.
  oVector4 GetItemMaxSpeed() const override;
  const FlightCharacteristics* GetItemCharacteristics() const override { return hasRecord_ ? &record_ : nullptr; }
  const FlightCharacteristics* GetNominalCharacteristics() const override { return &nominal_; }
  const FlightCharacteristics* GetCharacteristics() const override { return &characteristics_; }
  float GetSpeed() const override { return output_.speed; }
  float GetSpeedProportion() const override { return output_.speedProportion; }
  float GetSignedSpeedProportion() const override { return output_.signedSpeedProportion; }
  float GetDemandedSpeedProportion() const override { return output_.demandedSpeedProportion; }
  float GetThrustEffort() const override { return output_.thrustEffort; }
  oVector4 GetAssistFactor() const override;
  int32_t GetBoostState() const override { return 0; }
  oVector4 GetRotationRates() const override { return rotationRates_; }

  // The passes.
  bool Update(float dt);
  bool RunFlightModel(const PhysicsStepArgument& step);

  const FlightModelInput& ModelInput() const { return input_; }
  static std::atomic<bool> gShortSettingsReported;

 private:
  int32_t updateKey_ = 0;
  UpdateSlot updateSlot_;
  SubscriberSlot modelSlot_;
  SubscriberHub* substepHub_ = nullptr;

  bool hasRecord_ = false;
  FlightCharacteristics record_{};
  FlightCharacteristics characteristics_{};
  FlightCharacteristics nominal_{};
  FlightModelInput input_;
  FlightModelState state_;
  FlightModelOutput output_;
  oVector4 rotationRates_ = oVector4::Zero();

  static const UpdatePass<FlightController, &FlightController::updateSlot_, float, &FlightController::Update>
      kUpdatePass;
  static const UpdatePass<FlightController, &FlightController::modelSlot_, const PhysicsStepArgument&,
                          &FlightController::RunFlightModel>
      kModelPass;
};
