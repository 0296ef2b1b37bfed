// FSDInterdictor: the component of a frame shift drive interdictor module.
// While the ship is in supercruise and the module is on, it scores a
// candidate: for an owned ship the target of slot 1 of the ship's target
// calculator (when that ship is not already in an interdiction), otherwise,
// while the trigger is held, the pilot's target ship. A candidate in range
// and inside the cone ahead is interdicted once this ship flies behind it
// (both noses within the data's angle); until then the pilot sees
// "$Interdiction_GetBehindTarget;" at most every 3 s. The interdiction runs
// on both ships' IInterdiction; the module searches again once its own
// side reports it over.
//
// The interdictor record is the module item's record at byte 172: the range
// factor, the start and end inner and outer cone angles (degrees), the
// behind angle, the time scale, the curve mode and exponent. The cone
// narrows or widens along the curve; equal inner and outer angles make the
// score a step at the inner angle, and a time scale of 0 reads as the
// curve's start.
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/interdictor_state.h"
#include "game/interfaces/target_calculation.h"
#include "src/core/app/subscriber_hub.h"

class ISupercruise;
class IInterdiction;
class ITargeting;
class IShipMessages;
class ILocation;
class IShipControl;
class IModule;
class IModulePowerState;

// The interdictor record (40 bytes).
struct InterdictorData {
  float rangeFactor = 0.0f;    // 0: metres per unit of the supercruise range factor
  float startInner = 0.0f;     // 4, degrees
  float startOuter = 0.0f;     // 8
  float endInner = 0.0f;       // 12
  float endOuter = 0.0f;       // 16
  float behindAngle = 0.0f;    // 20, degrees
  uint32_t unused24 = 0;       // 24
  float timeScale = 0.0f;      // 28
  int32_t curveMode = 0;       // 32: 0 elapsed fraction, 1 progress, other start values
  float curveExponent = 0.0f;  // 36
};
static_assert(sizeof(InterdictorData) == 40);

class FSDInterdictor final : public ComponentBase, public IModuleActivation, public IInterdictorState {
 public:
  static constexpr const char* kClassName = "FSDInterdictor";
  static constexpr uint32_t kClassKey = 0x1502D349u;
  static constexpr uint32_t kPoolSize = 32;
  static constexpr uint32_t kRecordOffset = 172;
  static constexpr float kMessageInterval = 3.0f;
  static constexpr float kDegreesToRadians = 0.017453292f;

  FSDInterdictor(GameObject* owner, const void* data);
  ~FSDInterdictor() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  // IModuleActivation.
  bool DeploysBySelf() const override { return false; }
  void SetEnabledByte(bool) override {}
  bool GetEnabledByte() const override { return false; }
  void SetTrigger(bool on) override { trigger_ = on ? 1 : 0; }
  bool GetTrigger() const override { return trigger_ != 0; }
  bool GetFiring() const override { return trigger_ != 0; }
  bool IsFiring() const override { return trigger_ != 0; }
  bool IsIdle() const override { return true; }
  void SetActivationByte(bool on) override { activation_ = on; }
  bool GetActivationByte() const override { return activation_; }
  int32_t GetDeployState() const override { return 3; }
  int32_t WeaponCategory() const override { return 12; }
  // The supercruise range factor times the record's; 0 without supercruise.
  float WeaponRange() const override;

  // IInterdictorState.
  int32_t GetState() const override { return state_; }
  float GetProgress() const override { return progress_; }

  // The cone's inner and outer angles (degrees) along the curve.
  void ConeAngles(float* inner, float* outer) const;
  // 0 to 1: in range and inside the cone ahead; 0 for a target that is not
  // live or has no location.
  float Score(const GameObjectHandle& target) const;
  // Both ships' forward axes within the record's behind angle.
  bool IsBehind(const GameObjectHandle& target) const;

  // The frame update: searches, starts an interdiction, watches it end.
  // Never leaves its list.
  bool Update(float dt);

  const GameObjectHandle& Target() const { return target_; }
  float MessageCooldown() const { return messageCooldown_; }
  float TimeScale() const { return timeScale_; }
  const TargetCalcRef& TargetLink() const { return targetLink_; }

  UpdateSlot slot_;

 private:
  GameObjectHandle Candidate() const;
  void ReadData();

  InterfaceRef<ISupercruise> supercruise_;
  InterfaceRef<IInterdiction> interdiction_;
  InterfaceRef<ITargeting> targeting_;
  InterfaceRef<IShipMessages> messages_;
  InterfaceRef<ILocation> location_;
  InterfaceRef<ITargetCalculation> calculator_;
  InterfaceRef<IShipControl> control_;
  InterfaceRef<IModule> module_;
  InterfaceRef<IModulePowerState> power_;
  InterdictorData data_;
  bool activation_ = false;
  int32_t state_ = 0;
  GameObjectHandle target_;
  int32_t trigger_ = 0;
  float timeScale_ = 0.0f;
  float progress_ = 0.0f;
  float messageCooldown_ = 0.0f;
  TargetCalcRef targetLink_;
};
