// DestroyedCapShipModuleComponent: a capital ship's module object. It hangs
// the module on its node of the capital ship's rig once that rig is ready
// (the node named by the module's mount name, else "root" followed by it)
// and owns the module's destruction state, the machine entry
// "DestroyedCapShipModule" ("Dead" when defined, "WarpedOut" once the
// departing ship's portal has passed it). The capital ship's departure
// asks it through IDestroyedCapShipModule whether it is dead and tells it
// when it has warped out. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/big_ship_wake.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/ship_module.h"

class DestroyedCapShipModuleComponent final : public ComponentBase, public IDestroyedCapShipModule {
 public:
  static constexpr const char* kClassName = "DestroyedCapShipModuleComponent";
  static constexpr uint32_t kClassKey = 0xDF3CA4B9u;
  static constexpr uint32_t kPoolSize = 32;
  static constexpr const char* kMachineName = "DestroyedCapShipModule";
  static constexpr const char* kDeadState = "Dead";
  static constexpr const char* kWarpedOutState = "WarpedOut";
  static constexpr const char* kRigWait = "Waiting on cap ship kinematic";

  DestroyedCapShipModuleComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;

  // IDestroyedCapShipModule.
  bool IsDead() const override;
  // Requests "WarpedOut".
  void WarpOut() override;

  // The vessel node the module was hung on (null: none found or not yet).
  const KinematicOutput* AttachNode() const { return attachNode_; }

 private:
  IStateMachineHost* Machines() const { return machines_.Get(); }

  InterfaceRef<IModule> module_;
  InterfaceRef<IStateMachineHost> machines_;
  InterfaceRef<IKinematicRig> vesselRig_;
  InterfaceRef<IKinematicRig> ownRig_;
  const KinematicOutput* attachNode_ = nullptr;
};
