// The small components that tie a module object to its vessel:
// - ArmourModule makes an armour module known to the ship's defence system
//   while the module is live (the same object's handle in and out).
// - RigTransformFeedComponent places the module object's rig where the
//   object's location says, every frame.
// - CapShipObjectiveModuleComponent hangs the module object's rig on the
//   node of the vessel's rig that its mount name names, once, before the
//   module is ready (a name the rig does not know hangs it on no node).
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/ship_module.h"
#include "src/core/app/subscriber_hub.h"

class ArmourModule final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "ArmourModule";
  static constexpr uint32_t kClassKey = 0xCA6FC2E1u;
  static constexpr uint32_t kPoolSize = 32;

  ArmourModule(GameObject* owner, const void* data);
  void OnActivated() override;
  void OnDeactivated() override;

 private:
  InterfaceRef<IDefenceSystem> defence_;
  InterfaceRef<IModule> module_;
};

class RigTransformFeedComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "RigTransformFeedComponent";
  static constexpr uint32_t kClassKey = 0xB47910ACu;
  static constexpr uint32_t kPoolSize = 32;

  RigTransformFeedComponent(GameObject* owner, const void* data);
  ~RigTransformFeedComponent() override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool Feed(float dt);

  UpdateSlot slot_;

 private:
  InterfaceRef<IKinematicRig> rig_;
  InterfaceRef<ILocation> location_;
};

class CapShipObjectiveModuleComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "CapShipObjectiveModuleComponent";
  static constexpr uint32_t kClassKey = 0xD81500C1u;
  static constexpr uint32_t kPoolSize = 32;

  CapShipObjectiveModuleComponent(GameObject* owner, const void* data);
  bool ReadinessPhase2(ReadinessReporter& reporter) override;

 private:
  InterfaceRef<IKinematicRig> vesselRig_;
  InterfaceRef<IKinematicRig> ownRig_;
  InterfaceRef<IModule> module_;
};

// The attachment CapShipObjectiveModuleComponent makes (the cargo hatch
// makes it too): false with the wait text while either rig is not ready.
bool AttachModuleRig(ReadinessReporter& reporter, const ComponentBase& waiter,
                     const InterfaceRef<IKinematicRig>& vessel, const InterfaceRef<IKinematicRig>& own,
                     const IModule* module);
