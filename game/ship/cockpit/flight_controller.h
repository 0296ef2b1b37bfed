// FlightController: the ship component that owns the ship's flight
// characteristics (from its ship record) and flies it: once a frame
// (GamePhaseHubA, order key from settings offset 8) it takes the pilot's
// demands from the control block, and before every physics sub-step
// (order key 1, ahead of the ship physics' force pass) its flight model
// turns them into a force and a torque on the ship's body. A form with no
// rigid body (the supercruise form's motion component) is flown from the
// axes, velocities and mass its IShipPhysics reports, once they are finite.
// IDriveProperties publishes the characteristics and the flight's values.
//
// Readiness phase 1 waits for the ship's item and a ship record that can
// fly ("Ship record <item>: <member> <value>" otherwise).
//
// The boost cycle (only for a record whose boost lasts): a boost press while
// idle, with a power distributor whose "Engines" channel can pay the boost's
// energy, sends the "RequestBoost" remote method (kind 14) to the ship's
// machines, each of which then charges (BoostActivated for that first frame
// only) for the charge time, boosts (full forward, BoostSpeed as the cap)
// for the duration and cools down for the cool-down; a press it cannot pay
// for shows "$INFO_boost_denied_not_enough_energy;" to the local pilot,
// one while the drive module is switched off "$INFO_boost_denied_engine_off;".
// While boosting the engines heat the ship ("Engines") and the ship's state
// is sent more urgently.
//
// Switched-off engines take the pilot's demands away; a drive module out of
// order takes the thrust and the turns; landed, or while the ship says its
// flight model is off, the flight model applies nothing. The drive module's
// performance at its level and the three power scales shape the
// characteristics after the blend (the module's not in supercruise). After the last sub-step the stopping
// times and turn rates are published.
//
// The local pilot's pad rumbles ("VibrateControl", the larger value of its
// writers kept) when the thrust effort rises faster than the ship record's
// kick threshold a second; the kick dies away over its duration.
//
// On the approach to a station (flight mode 2) the nearest docking bay's
// rail guides the flight model; in every sub-step the object of the bay
// under the ship (its landing target) is told the ship is over it.
//
// Threads: Update on the game thread, the flight model in the physics step
// jobs; the demands it copies are plain values of the latest frame.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/replication/remote_method.h"
#include "game/interfaces/drive_module.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/ship_thruster_visuals.h"
#include "game/items/flight_characteristics.h"
#include "game/items/ship_item_record.h"
#include "game/physics/physics_step_hubs.h"
#include "game/ship/cockpit/flight_model.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"

class IDockingBay;
namespace oPhysics {
class RigidBody;
}  // namespace oPhysics
class IShipControl;
class IShipPhysics;

class FlightController final : public ComponentBase, public IDriveProperties, public ShipThrusterVisuals {
 public:
  static constexpr const char* kClassName = "FlightController";
  static constexpr uint32_t kPoolElements = 32;
  // The level of the line "Ship '<name>' live: mass <t>, MaxSpeed <m/s>,
  // assist on|off" written when the ship goes live (VerboseLogging 2).
  static constexpr uint32_t kLiveLogLevel = 2;
  static constexpr uint32_t kSettingsBytes = 12;
  static constexpr int32_t kFlightModelKey = 1;
  static constexpr int32_t kTelemetryKey = 8;
  // The heat of a boost's every second is the record's heat rate, under
  // this source; the ship's state is sent this much more urgently a second.
  static constexpr const char* kBoostHeatSource = "Engines";
  static constexpr float kBoostUrgencyRate = 2.0f;
  static constexpr const char* kVibrateControl = "VibrateControl";
  // The boost states and the remote method that starts a boost.
  enum BoostState : int32_t { kBoostIdle = 0, kBoostCharging = 1, kBoosting = 2, kBoostCoolingDown = 3 };
  static constexpr uint32_t kRequestBoostKind = 14;
  static constexpr const char* kBoostDeniedEngineOff = "$INFO_boost_denied_engine_off;";
  static constexpr const char* kBoostDeniedNotEnoughEnergy = "$INFO_boost_denied_not_enough_energy;";

  FlightController(GameObject* owner, const void* data);
  ~FlightController() override;

  // A demand as a peer sent it, made safe to use: non-finite is 0, the rest
  // within [-1, 1].
  static float TameDemand(float value);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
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
  int32_t GetBoostState() const override { return boostState_; }
  oVector4 GetBoostSpeed() const override;
  oVector4 GetBoostDuration() const override { return oVector4(boost_.duration, 0.0f, 0.0f, 0.0f); }
  oVector4 GetBoostChargeProgress() const override;
  oVector4 GetRotationRates() const override { return rotationRates_; }
  void GetStoppingTimes(oVector4* linear, oVector4* angular) const override;
  float GetCorrectedSpeed() const override { return output_.correctedSpeed; }
  float GetCorrectedSpeedProportion() const override { return output_.correctedSpeedProportion; }
  oVector4 GetRailCorrection() const override;
  float GetDriveRating() const override { return driveRating_; }
  oVector4 GetAngularAccelerationCurveValue() const override {
    return oVector4(output_.angularCurveValue, 0.0f, 0.0f, 0.0f);
  }
  float GetTurnRateCurveValue() const override { return output_.turnRateCurveValue; }
  float GetAvailableSpeedRatio() const override { return availableSpeedRatio_; }
  oVector4 GetNormalisedAngularVelocity() const override;
  oVector4 GetTurnEnable() const override { return oVector4::Splat(input_.turnEnable); }
  void SetDriveModule(const GameObjectHandle& module) override;
  GameObjectHandle GetDriveModule() const override { return driveModule_; }
  IDriveModule* GetCharacteristicsModifier() const override { return driveModule_.GetLiveInterface<IDriveModule>(); }
  const FlightCharacteristics* GetAlternateCharacteristics() const override {
    return hasAlternate_ ? &alternate_ : nullptr;
  }
  void SetPowerScaleA(double value, int32_t mode) override;
  double GetPowerScaleA() const override { return powerScaleA_; }
  void SetPowerScaleB(double value) override;
  void SetPowerScaleC(double value) override;
  void SetMinimumForwardSpeed(float speed) override;
  // The pilot's linear (right, up, forward) and turn (pitch, yaw, roll)
  // demands as the flight model takes them this frame.
  void GetDriveDemands(oVector4* l, oVector4* r) const override;
  // The drive's efforts of the last physics step, which the cockpit's mix
  // follows: the thrust effort (x), the linear (y) and the turn effort (z).
  oVector4 GetDriveVector() const override {
    return oVector4(output_.thrustEffort, output_.linearEffort, output_.angularEffort, 0.0f);
  }

  // The passes.
  bool Update(float dt);
  bool RunFlightModel(const PhysicsStepArgument& step);
  // After the last sub-step: the stopping times and the turn rates.
  bool UpdateTelemetry(const PhysicsStepArgument& step);

  const FlightModelInput& ModelInput() const { return input_; }
  // The boost cycle's state as tests read it.
  float BoostTimer() const { return boostTimer_; }
  float BoostLevel() const { return boostLevel_; }
  bool BoostActivated() const { return boostActivated_; }
  const ShipBoostRecord& BoostRecord() const { return boost_; }
  // The engines' share of the power distributor ("Engines"; 0 without one).
  float EnginePowerFactor() const { return enginePowerFactor_; }
  // The characteristics from the ship record: the alternate block in
  // supercruise, else the record blended toward its blend target by the
  // engines' share (fully for the nominal ones), else the record's own.
  void RecomputeCharacteristics();
  // "AbsoluteSpeed", "Prop_Of_MaxSpeed" (clamped to 0..1 of the nominal top
  // speed) and "Prop_Of_AvailSpeed" (of the current top speed, unclamped) in
  // the ship's parameter table, from the body's velocity.
  void PublishSpeed();
  // Sends the boost request to the ship's machines and, when sent, asks
  // for it here too.
  void StartBoost();
  // The speed cap last handed to the ship's body (x): the boost speed while
  // boosting, else the top speed, never below the body's speed.
  oVector4 SpeedCapHint() const { return speedCapHint_; }
  static std::atomic<bool> gShortSettingsReported;

 private:
  bool ModulesReady(ReadinessReporter& reporter) const;
  bool UpdateFlight(float dt);
  int32_t updateKey_ = 0;
  UpdateSlot updateSlot_;
  SubscriberSlot modelSlot_;
  SubscriberSlot telemetrySlot_;
  SubscriberHub* substepHub_ = nullptr;
  SubscriberHub* stepsDoneHub_ = nullptr;
  IShipPhysics* physics_ = nullptr;

  bool hasRecord_ = false;
  FlightCharacteristics record_{};
  FlightCharacteristics characteristics_{};
  FlightCharacteristics nominal_{};
  FlightCharacteristics blend_{};
  FlightCharacteristics alternate_{};
  bool hasBlend_ = false;
  bool hasAlternate_ = false;
  float enginePowerFactor_ = 0.0f;
  // The parameter table's cells (null without a table).
  float* absoluteSpeed_ = nullptr;
  float* propOfMaxSpeed_ = nullptr;
  float* propOfAvailSpeed_ = nullptr;
  bool* boostActivatedCell_ = nullptr;
  float* boostLevelCell_ = nullptr;
  FlightModelInput input_;
  FlightModelState state_;
  FlightModelOutput output_;
  oVector4 rotationRates_ = oVector4::Zero();
  oVector4 linearStoppingTimes_ = oVector4::Zero();
  oVector4 angularStoppingTimes_ = oVector4::Zero();
  // The ship's speed as of the last frame (the mode scaling's reference).
  float currentSpeed_ = 0.0f;
  float availableSpeedRatio_ = 1.0f;
  oVector4 speedCapHint_ = oVector4::Zero();
  // The drive module (its power state and its characteristics modifier).
  GameObjectHandle driveModule_;
  // The nearest station's docking bay (empty without one) and whether its
  // rail guides the ship (the approach's flight mode).
  GameObjectHandle dockingBay_;
  bool railGuided_ = false;
  // The pad rumble: the record's kick and events, the three dying levels,
  // the efforts of the last frame and the two event levels (raised by no
  // code of the flight yet; cleared with every use).
  void Rumble(float dt);
  float driveRating_ = 0.0f;
  ShipRumbleRecord rumble_;
  InputControlRef vibrate_;
  float kickLevel_ = 0.0f;
  float eventLevels_[2] = {0.0f, 0.0f};
  float pendingEvents_[2] = {0.0f, 0.0f};
  float lastLinearEffort_ = 0.0f;
  float lastAngularEffort_ = 0.0f;
  // The bay's object under the ship is told the ship is over it.
  void TellLandingTarget(const IDockingBay& bay, const oPhysics::RigidBody& body);
  double powerScaleA_ = 1.0;
  double powerScaleB_ = 1.0;
  double powerScaleC_ = 1.0;
  int32_t powerScaleMode_ = 0;

  // The boost cycle: its record, state, timer and the request that starts it.
  void RunBoost(float dt, const IShipControl& control, bool enginesOn);
  ShipBoostRecord boost_;
  int32_t boostState_ = kBoostIdle;
  float boostTimer_ = 0.0f;
  float boostLevel_ = 0.0f;
  bool boostActivated_ = false;
  bool boostRequested_ = false;
  TypedRemoteMethod<>* requestBoost_ = nullptr;

  static const UpdatePass<FlightController, &FlightController::updateSlot_, float, &FlightController::Update>
      kUpdatePass;
  static const UpdatePass<FlightController, &FlightController::modelSlot_, const PhysicsStepArgument&,
                          &FlightController::RunFlightModel>
      kModelPass;
  static const UpdatePass<FlightController, &FlightController::telemetrySlot_, const PhysicsStepArgument&,
                          &FlightController::UpdateTelemetry>
      kTelemetryPass;
};
