// CountermeasureController: the component of an AI ship that uses its
// defensive utility modules on their random timers and deploys its
// hardpoints near a person's armed ship (CountermeasurePlan decides). It
// has no operations beyond the common interface. It reads:
//
//   the frame shift drive: active while it charges (a state other than 0)
//       or jumps; nothing is used then;
//   the sensor contacts: the threat report is the incoming-missile
//       warning, the hostile flag a listed ship of hostile relation, and
//       the ship contacts (live ones) with their control blocks (flown by
//       a person: owned flag clear; hardpoints out: the hardpoint switch)
//       and their distance from this ship's location;
//   the control block's hardpoint switch (read, and set to deploy or
//       retract), the heat level (heat over capacity), the damage level
//       (1 - health of the damage status), and the current target's
//       hardpoint switch and weapon mounts (a mount of kind 1, 2 or 3 in
//       its IAIWeaponModules);
//   IAIUtilityModules for the utility module list and the damage-response
//       module of the rack. Without it no module is used; the hardpoints
//       are still deployed.
//
// Data block: CountermeasureData (80 bytes). A short block or a value that
// is not finite is refused with a log line and the component stays idle.
// It joins its list (the activity update hub) only on the machine that
// flies the ship, reading the pilot's skill as it does.
//
// Game thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/ai_groups/countermeasure_plan.h"
#include "game/interfaces/countermeasures.h"
#include "src/core/app/subscriber_hub.h"

class IDamageStatus;
class IFrameShiftDrive;
class ILocation;
class ISensorContacts;
class IShipControl;
class ITargeting;
class IUnitController;
class ShipHeatState;

class IAIUtilityModules {
 public:
  static constexpr const char* kInterfaceName = "IAIUtilityModules";

  // The utility module list.
  virtual uint32_t Count() const = 0;
  virtual bool HasControl(uint32_t index) const = 0;
  virtual uint32_t TypeBits(uint32_t index) const = 0;
  virtual bool IsActive(uint32_t index) const = 0;
  virtual bool IsReady(uint32_t index) const = 0;
  virtual int32_t State(uint32_t index) const = 0;
  virtual float Status(uint32_t index) const = 0;
  // Switches the control to state 1.
  virtual void Arm(uint32_t index) = 0;
  virtual void Switch(uint32_t index, bool on) = 0;
  virtual void Fire(uint32_t index) = 0;
  // The first live module of the rack whose item flags hold 0x40000 (-1:
  // none), whether its control reports it engaged, its switch, and whether
  // the ship lets it be switched on.
  virtual int32_t FindDamageModule() const = 0;
  virtual bool DamageModuleEngaged() const = 0;
  virtual void SwitchDamageModule(bool on) = 0;
  virtual bool ShipAllowsDamageModule() const = 0;

 protected:
  ~IAIUtilityModules() = default;
};

class CountermeasureController final : public ComponentBase,
                                       public ICountermeasureController,
                                       private CountermeasureShip {
 public:
  static constexpr const char* kClassName = "CountermeasureController";
  static constexpr uint32_t kClassKey = 0x7095918Cu;
  static constexpr uint32_t kPoolElements = 20;

  CountermeasureController(GameObject* owner, const void* data);
  ~CountermeasureController() override;

  bool Subscribed() const { return subscribed_; }
  const CountermeasurePlan* Plan() const { return plan_ ? &*plan_ : nullptr; }

  // One frame; never ends.
  bool Update(float dt);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  UpdateSlot slot_;
  static const UpdatePass<CountermeasureController, &CountermeasureController::slot_, float,
                          &CountermeasureController::Update>
      kPass;

 private:
  // CountermeasureShip.
  bool FrameShiftActive() const override;
  uint32_t UtilityCount() const override;
  bool UtilityHasControl(uint32_t index) const override;
  uint32_t UtilityTypeBits(uint32_t index) const override;
  bool UtilityActive(uint32_t index) const override;
  bool UtilityReady(uint32_t index) const override;
  int32_t UtilityState(uint32_t index) const override;
  float UtilityStatus(uint32_t index) const override;
  void ArmUtility(uint32_t index) override;
  void SwitchUtility(uint32_t index, bool on) override;
  void FireUtility(uint32_t index) override;
  int32_t FindDamageModule() const override;
  bool DamageModuleEngaged() const override;
  void SwitchDamageModule(bool on) override;
  bool ShipAllowsDamageModule() const override;
  float DamageLevel() const override;
  bool TargetShowsDeployedMounts() const override;
  bool ThreatReported() const override;
  bool HostileFlag() const override;
  bool HardpointsDeployed() const override;
  void DeployHardpoints(bool deployed) override;
  float HeatRatio() const override;
  uint32_t ContactCount() const override;
  bool Contact(uint32_t index, bool* flownByPerson, bool* deployed, float* distance) const override;

  std::optional<CountermeasurePlan> plan_;
  IAIUtilityModules* utilities_ = nullptr;
  IFrameShiftDrive* drive_ = nullptr;
  ISensorContacts* contacts_ = nullptr;
  IShipControl* control_ = nullptr;
  ILocation* location_ = nullptr;
  IDamageStatus* damage_ = nullptr;
  ITargeting* targeting_ = nullptr;
  IUnitController* unit_ = nullptr;
  ShipHeatState* heat_ = nullptr;
  // The live ship contacts of this frame's proximity check.
  mutable std::vector<GameObjectHandle> contactList_;
  bool subscribed_ = false;
};
