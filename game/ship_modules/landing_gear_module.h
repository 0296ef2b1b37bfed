// LandingGearModule: the component of a landing gear's module object,
// which hangs on a node of the ship's rig and carries the gear model's own
// rig. Every frame the gear object follows its node and the gear rig its
// object's place; the gear's machine "LandingGear" is asked for "Up" or
// "Down" through LandingGearControl, and the gear model is shown except
// while the machine is in "Up". The gear joins the ship's gear set while
// live. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/landing_gear.h"
#include "game/interfaces/local_transform.h"
#include "game/interfaces/ship_module.h"
#include "src/core/app/subscriber_hub.h"

class LandingGearModule final : public ComponentBase, public LandingGearControl {
 public:
  static constexpr const char* kClassName = "LandingGearModule";
  static constexpr uint32_t kClassKey = 0xFFF92427u;
  static constexpr uint32_t kPoolSize = 32;
  static constexpr const char* kMachineName = "LandingGear";
  // The node-following pass's list.
  static constexpr int32_t kFollowListId = 9;

  LandingGearModule(GameObject* owner, const void* data);
  ~LandingGearModule() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void OnSecondaryOn() override;
  void OnSecondaryOff() override;

  // LandingGearControl.
  void SetGearState(int32_t state) override;
  int32_t GetStateValue() const override;
  void SetRequestedValue(int32_t value) override { requestedValue_ = value; }
  bool IsDown() const override;
  bool IsMoving() const override;
  void GetReferenceTransform(oMatrix44* out) const override;

  int32_t RequestedValue() const { return requestedValue_; }
  int32_t CommandedState() const { return commandedState_; }
  const KinematicOutput* AttachNode() const { return attachNode_; }

  // Pass A: the gear follows its node; its rig follows its place.
  bool FollowNode(float dt);
  // Pass B: the model is hidden while the gear is up.
  bool UpdateVisibility(float dt);

  UpdateSlot followSlot_;
  UpdateSlot visibilitySlot_;

 private:
  void Place();

  InterfaceRef<IKinematicRig> shipRig_;
  InterfaceRef<LandingGearSet> controller_;
  InterfaceRef<IKinematicRig> ownRig_;
  InterfaceRef<IRigItemBinding> itemBinding_;
  InterfaceRef<IStateMachineHost> machines_;
  InterfaceRef<IModule> module_;
  InterfaceRef<ILocation> location_;
  InterfaceRef<ILocalTransform> localTransform_;
  const KinematicOutput* attachNode_ = nullptr;
  BoundInterface gearMachine_;
  int32_t requestedValue_ = 0;
  int32_t commandedState_ = 0;
};
