// DriveModule (key 0xE2C569A5): the visible side of a ship's drive module
// object, which hangs on a node of the ship's rig. It runs the module's
// machines "Drive" and, when the item has one, "RetroDrive" ("Active", or
// "Active_Flip" for the drive when the module's "KinematicRigPostfix" is
// not empty, and "Off" while the ship's operation mode is 2), publishes the
// flight values "AbsoluteSpeed", "Prop_Of_MaxSpeed", "Prop_Of_AvailSpeed"
// (floats), "BoostActivated" (a flag) and "BoostLevel" (a float) into the
// ship's parameter table under the module's qualified names, drives the
// module's thruster visual, hands the ship's sound the thrust vector, heats
// the module while it thrusts (dt x the drive's thrust effort x the heat
// rate: the first float of the record that byte 36 of the module's item
// data points at) outside supercruise, operation mode 2 and the pilot
// control's start flag, and mirrors the power switch of the ship's main
// drive module. A mount name beginning with "!" names a node of the ship's
// item ("<ship item name>!<name>"); with a retro drive the module's
// "RetroThrusterBoneName" is "<name>Retro".
//
// Definition word 2: the list phase of the heat and power pass (taken when
// the module initialises, before the pass first joins its list).
//
// The drive module interface (IDriveModule) is the main drive's component
// (DriveModuleComponent); this one registers none, so that the flight
// controller keeps finding that one.
//
// Game thread; the passes run in their hub between the game thread's
// calls.
#pragma once

#include <cstdint>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/local_transform.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_thruster_visuals.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/text/string.h"

class GenericParamTable;

class DriveModule final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "DriveModule";
  static constexpr uint32_t kClassKey = 0xE2C569A5u;
  static constexpr uint32_t kPoolSize = 32;
  static constexpr uint32_t kListWord = 2;
  static constexpr uint32_t kHeatRecordByte = 36;
  static constexpr const char* kDriveMachine = "Drive";
  static constexpr const char* kRetroMachine = "RetroDrive";
  static constexpr const char* kOff = "Off";
  static constexpr const char* kActive = "Active";
  static constexpr const char* kActiveFlip = "Active_Flip";

  DriveModule(GameObject* owner, const void* data);
  ~DriveModule() override;

  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // Pass A: heat and the main drive's power switch.
  bool UpdateHeatAndPower(float dt);
  // Pass B: the machines' states, the thruster visual and the sound.
  bool UpdateDrive(float dt);

  bool HasRetro() const { return hasRetro_; }
  const char* DriveActiveState() const { return driveActiveState_; }
  const KinematicOutput* AttachNode() const { return attachNode_; }
  const oStringA& NodeName() const { return nodeName_; }
  oVector4 ThrustOrigin() const { return thrustOrigin_; }
  oVector4 ThrustAxis() const { return thrustAxis_; }
  float LastThrustValue() const { return lastThrustValue_; }

  UpdateSlot heatSlot_;
  UpdateSlot driveSlot_;

 private:
  GenericParamTable* ShipParams() const;
  int32_t OperationMode() const;
  void RequestStates(const char* drive, const char* retro);

  InterfaceRef<IKinematicRig> shipRig_;
  InterfaceRef<IKinematicRig> ownRig_;
  InterfaceRef<IModule> module_;
  InterfaceRef<IStateMachineHost> machines_;
  InterfaceRef<ILocalTransform> localTransform_;
  ShipThrusterVisuals thrusterVisual_;
  BoundInterface driveMachine_;
  BoundInterface retroMachine_;
  const char* driveActiveState_ = kOff;
  const char* retroActiveState_ = kOff;
  const KinematicOutput* attachNode_ = nullptr;
  oStringA nodeName_;
  bool hasRetro_ = false;
  int32_t lastDriveMode_ = 0;
  float lastThrustValue_ = 0.0f;
  oVector4 thrustOrigin_ = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  oVector4 thrustAxis_ = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  InputControlRef rumbleControl_;
};
