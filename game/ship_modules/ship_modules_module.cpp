#include "game/ship_modules/ship_modules_module.h"

#include "engine/activities/activity_type.h"
#include "engine/objects/module_types.h"
#include "engine/objects/object_action_registry.h"
#include "game/ship_modules/damage_effects.h"
#include "game/ship_modules/damage_receiver_component.h"
#include "game/ship_modules/deployable_module_mount.h"
#include "game/ship_modules/fuel_tank_component.h"
#include "game/ship_modules/module_component.h"
#include "game/ship_modules/module_rack.h"
#include "game/ship_modules/module_requests.h"
#include "game/ship_modules/rig_binding_component.h"

namespace {

ModuleTypes& Types() {
  static ModuleTypes types;
  return types;
}

// The ship damage action while the feature runs: registered on making,
// taken out on release.
class RegisteredDamageAction {
 public:
  RegisteredDamageAction() { registered_ = GlobalObjectActions().Register(SetShipDamageAction::kKey, &action_); }
  ~RegisteredDamageAction() {
    if (registered_) GlobalObjectActions().Unregister(SetShipDamageAction::kKey, &action_);
  }
  RegisteredDamageAction(const RegisteredDamageAction&) = delete;
  RegisteredDamageAction& operator=(const RegisteredDamageAction&) = delete;

 private:
  SetShipDamageAction action_;
  bool registered_ = false;
};

}  // namespace

void RegisterModulesModule() {
  ModuleTypes& types = Types();
  if (!types.Start()) return;
  types.MakeComponentType<DeployableModuleMount>(DeployableModuleMount::kPoolSize, DeployableModuleMount::kClassKey);
  types.Own(new (std::nothrow) ActivityType<DeployableModuleMountRequest>(
      DeployableModuleMountRequest::kClassName, DeployableModuleMountRequest::kPoolSize, FixedPool::kUnlimitedBlocks,
      DeployableModuleMountRequest::kClassKey));
  types.MakeComponentType<RigBindingComponent>(RigBindingComponent::kPoolSize, RigBindingComponent::kClassKey);
  types.Own(new (std::nothrow)
                ActivityType<DoorClientRequest>(DoorClientRequest::kClassName, DoorClientRequest::kPoolSize,
                                                FixedPool::kUnlimitedBlocks, DoorClientRequest::kClassKey));
  types.MakeComponentType<FuelTankComponent>(FuelTankComponent::kPoolSize, FuelTankComponent::kClassKey);
  types.MakeComponentType<ObjectIdSourceComponent>(ObjectIdSourceComponent::kPoolSize,
                                                   ObjectIdSourceComponent::kClassKey);
  types.MakeComponentType<ModuleComponent>(ModuleComponent::kPoolSize, ModuleComponent::kClassKey);
  types.MakeComponentType<ModuleMarkerComponent>(ModuleMarkerComponent::kPoolSize, ModuleMarkerComponent::kClassKey);
  types.MakeComponentType<ModuleRack>(ModuleRack::kPoolSize, ModuleRack::kClassKey);
  types.MakeComponentType<DamageReceiverComponent>(DamageReceiverComponent::kPoolSize,
                                                   DamageReceiverComponent::kClassKey);
  types.Own(new (std::nothrow) RegisteredDamageAction());
}

void UnregisterModulesModule() { Types().Stop(); }

bool IsModulesModuleStarted() { return Types().IsStarted(); }
