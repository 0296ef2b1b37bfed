#include "game/ship_modules/ship_modules_module.h"

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "engine/objects/module_types.h"
#include "engine/objects/object_action_registry.h"
#include "engine/replication/object_log.h"
#include "game/ship_modules/anim_manager_provider_component.h"
#include "game/ship_modules/breathing_mask_module.h"
#include "game/ship_modules/capital_ship_module.h"
#include "game/ship_modules/cargo_hatch_component.h"
#include "game/ship_modules/cockpit_component.h"
#include "game/ship_modules/cockpit_gunsight.h"
#include "game/ship_modules/cockpit_interdiction_panel.h"
#include "game/ship_modules/cockpit_panel_components.h"
#include "game/ship_modules/damage_effects.h"
#include "game/ship_modules/damage_receiver_component.h"
#include "game/ship_modules/damage_regions_component.h"
#include "game/ship_modules/deployable_module_mount.h"
#include "game/ship_modules/destroyed_module.h"
#include "game/ship_modules/destructible_module.h"
#include "game/ship_modules/docking_bay_door_module.h"
#include "game/ship_modules/drive_module.h"
#include "game/ship_modules/fuel_tank_component.h"
#include "game/ship_modules/gaze_areas_component.h"
#include "game/ship_modules/generator_component.h"
#include "game/ship_modules/heat_dissipation_component.h"
#include "game/ship_modules/inner_dock_module.h"
#include "game/ship_modules/interdictor_module.h"
#include "game/ship_modules/landing_gear_module.h"
#include "game/ship_modules/livery_module.h"
#include "game/ship_modules/malfunction_component.h"
#include "game/ship_modules/module_component.h"
#include "game/ship_modules/module_health_component.h"
#include "game/ship_modules/module_heat_component.h"
#include "game/ship_modules/module_hit_layout_component.h"
#include "game/ship_modules/module_link_components.h"
#include "game/ship_modules/module_power_state.h"
#include "game/ship_modules/module_rack.h"
#include "game/ship_modules/module_requests.h"
#include "game/ship_modules/power_consumer_component.h"
#include "game/ship_modules/power_distributor_module.h"
#include "game/ship_modules/power_plant_component.h"
#include "game/ship_modules/power_source_component.h"
#include "game/ship_modules/request_power_distribution.h"
#include "game/ship_modules/rig_binding_component.h"
#include "game/ship_modules/shield_bank_module.h"
#include "game/ship_modules/shield_emitter_module.h"
#include "game/ship_modules/shield_generator_module.h"
#include "game/ship_modules/shield_zone.h"
#include "game/ship_modules/swinging_body_component.h"
#include "game/ship_modules/target_calculator.h"
#include "src/core/resource/resource_type_info.h"

const ModuleResourceKind kModuleResourceKinds[kModuleResourceKindCount] = {
    {"ModuleDefaultPrototypes", "moduleDefaultPrototypes"},
    {"ModuleLoadout", "ModuleLoadout"},
    {"ModuleHitLayout", "ModuleHitLayout"},
};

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

// One row of the feature's registrations, at VerboseLogging 2 (a row that
// could not be made at 1).
void LogRow(const char* registry, const char* className, uint32_t classKey, uint32_t capacity, bool made) {
  if (made) {
    ObjectLogFormat(2, "Modules: %s %s 0x%08X, pool of %u", registry, className, classKey, capacity);
  } else {
    ObjectLogFormat(1, "Modules: %s %s 0x%08X could not be registered", registry, className, classKey);
  }
}

// Each class's pool holds its capacity in one block: a further object of
// the class is not made while the pool is full.
template <class T>
void ComponentClass(ModuleTypes& types) {
  const auto* type = types.Own(new (std::nothrow) ComponentType<T>(T::kClassName, T::kPoolSize, 1, T::kClassKey));
  LogRow("component", T::kClassName, T::kClassKey, T::kPoolSize, type != nullptr && type->IsRegistered());
}

template <class T>
void ActivityClass(ModuleTypes& types) {
  const auto* type = types.Own(new (std::nothrow) ActivityType<T>(T::kClassName, T::kPoolSize, 1, T::kClassKey));
  LogRow("activity", T::kClassName, T::kClassKey, T::kPoolSize, type != nullptr && type->IsRegistered());
}

}  // namespace

void RegisterModulesModule() {
  ModuleTypes& types = Types();
  if (!types.Start()) return;
  // The module table, in its order.
  ComponentClass<ModuleHealthComponent>(types);
  ComponentClass<ModuleHealthMirrorComponent>(types);
  ComponentClass<DeployableModuleMount>(types);
  ActivityClass<DeployableModuleMountRequest>(types);
  ComponentClass<RigBindingComponent>(types);
  ActivityClass<DoorClientRequest>(types);
  ComponentClass<FuelTankComponent>(types);
  ComponentClass<HeatDissipationComponent>(types);
  ComponentClass<MalfunctionComponent>(types);
  ComponentClass<ObjectIdSourceComponent>(types);
  ComponentClass<ModuleComponent>(types);
  ComponentClass<ModuleMarkerComponent>(types);
  ComponentClass<ModuleSignatureComponent>(types);
  ComponentClass<ModuleHeatComponent>(types);
  ComponentClass<ModuleHitLayoutComponent>(types);
  ComponentClass<ModuleRack>(types);
  ComponentClass<ModulePowerStateComponent>(types);
  ComponentClass<PowerConsumerComponent>(types);
  ComponentClass<PowerSourceComponent>(types);
  // The ship's power plant and distributor, the distribution request and
  // the generator.
  ComponentClass<PowerPlantComponent>(types);
  ComponentClass<PowerDistributorModule>(types);
  ActivityClass<RequestPowerDistribution>(types);
  ComponentClass<GeneratorComponent>(types);
  // Simple objects' damage receiver; its pool grows.
  types.MakeComponentType<DamageReceiverComponent>(DamageReceiverComponent::kPoolSize,
                                                   DamageReceiverComponent::kClassKey);
  ComponentClass<DamageRegionsComponent>(types);
  // The shield, its generator and its bubble's zone.
  ComponentClass<ShieldEmitterModule>(types);
  ComponentClass<ShieldGeneratorModule>(types);
  ComponentClass<ShieldZone>(types);
  ComponentClass<ShieldBankModule>(types);
  // The ship's four shared target slots and the two activities that write
  // them.
  ComponentClass<TargetCalculatorComponent>(types);
  ActivityClass<TargetIsKRigBone>(types);
  ActivityClass<CalculateTargetFromTarget>(types);
  // The hull's module objects: capital ship modules, landing gear and the
  // modules shown on the outside of a ship.
  ComponentClass<DestroyedCapShipModuleComponent>(types);
  ComponentClass<LandingGearModule>(types);
  ComponentClass<DestroyedModule>(types);
  ComponentClass<InnerDockModule>(types);
  ComponentClass<DestructibleModuleComponent>(types);
  // The links of module objects to their vessel.
  ComponentClass<ArmourModule>(types);
  ComponentClass<RigTransformFeedComponent>(types);
  ComponentClass<CapShipObjectiveModuleComponent>(types);
  // The cockpit's gaze areas.
  ComponentClass<GazeAreasComponent>(types);
  // The cargo hatch and its scoop.
  ComponentClass<CargoHatchComponent>(types);
  // The frame shift drive interdictor.
  ComponentClass<FSDInterdictor>(types);
  // Paint jobs and decals.
  ComponentClass<LiveryModuleComponent>(types);
  types.Own(new (std::nothrow) RegisteredDamageAction());
  // The cockpit's panels, the docking bay door and the drive module.
  ComponentClass<CockpitChatWindowComponent>(types);
  ComponentClass<CockpitModuleComponent>(types);
  ComponentClass<DockingBayDoorModule>(types);
  ComponentClass<DriveModule>(types);
  // The cockpit, its breathing mask, its gunsight and its interdiction panel.
  ComponentClass<CockpitComponent>(types);
  ComponentClass<BreathingMaskModule>(types);
  ComponentClass<CockpitGunsightComponent>(types);
  ComponentClass<CockpitInterdictionComponent>(types);
  // The rig-hung swinging body of a cockpit.
  ComponentClass<SwingingBodyComponent>(types);
  // The animated model's provider of its animation, transform input and
  // priority location.
  ComponentClass<AnimManagerProviderComponent>(types);
  // The module resources last, so that they go first.
  for (const ModuleResourceKind& kind : kModuleResourceKinds) {
    const bool made = types.Own(RegisterResourceType(kModuleResourceGroup, kind.typeName, kModuleResourceTypeKind,
                                                     kind.extension)) != nullptr;
    ObjectLogFormat(made ? 2 : 1, "Modules: resource type \"%s\" (\"%s\") %s", kind.typeName, kind.extension,
                    made ? "registered" : "could not be registered");
  }
}

void UnregisterModulesModule() { Types().Stop(); }

bool IsModulesModuleStarted() { return Types().IsStarted(); }
