/*
 * Start-up and shutdown of the cargo feature hang on one use count. The first RegisterCargoModule
 * builds a single CargoModule, whose members are the registrations, then has the schematic display
 * register its own factory, and last creates the schematic info type. Further calls only raise the
 * count. UnregisterCargoModule lowers it and, on reaching zero, takes the three steps back in the
 * opposite order. Each start-up call therefore needs one matching shutdown call.
 */
#include "game/cargo/cargo_module.h"

#include <cstdint>
#include <memory>

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "engine/objects/setup_handler.h"
#include "game/cargo/cargo_canister.h"
#include "game/cargo/cargo_fill.h"
#include "game/cargo/cargo_hold.h"
#include "game/cargo/cargo_rack.h"
#include "game/cargo/eject_cargo_activity.h"
#include "game/cargo/mining_chunk.h"
#include "game/cargo/refinery.h"
#include "game/cargo/refinery_registry.h"
#include "game/cargo/repair.h"
#include "game/cargo/schematic_display.h"
#include "game/cargo/schematic_info_component.h"
#include "game/cargo/ship_grid.h"
#include "game/cargo/ship_mining.h"
#include "game/cargo/thruster.h"

namespace {

// Members are built in the order written and destroyed in reverse, so that order is part of the
// behaviour. Each SetupHandlerRegistration takes the address of the handler declared just above
// it; keeping the handler first means it exists before the registration and outlives it.
struct CargoModule {
  ComponentType<CargoHold> hold{CargoHold::kClassName, 32};
  ComponentType<CargoCanister> canister{CargoCanister::kClassName, 20};
  RecordSetupHandler contentsHandler{&CanisterContentsSetup};
  SetupHandlerRegistration contents{kCanisterContentsSetupKey, &contentsHandler};
  ComponentType<CargoRackComponent> rack{CargoRackComponent::kClassName, 64};
  RecordSetupHandler loadHandler{&CargoLoadSetup};
  SetupHandlerRegistration load{kCargoLoadSetupKey, &loadHandler};
  ActivityType<EjectCargoActivity> eject{EjectCargoActivity::kClassName, 20};
  ComponentType<ShipGridComponent> grid{ShipGridComponent::kClassName, 20};
  ComponentType<RefineryModule> refinery{RefineryModule::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                         RefineryModule::kClassKey};
  ComponentType<RefineryManager> refineries{RefineryManager::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                            RefineryManager::kClassKey};
  ComponentType<RepairManager> repairs{RepairManager::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                       RepairManager::kClassKey};
  ComponentType<Repairer> repairer{Repairer::kClassName, 20, FixedPool::kUnlimitedBlocks, Repairer::kClassKey};
  ComponentType<Repairable> repairable{Repairable::kClassName, 64, FixedPool::kUnlimitedBlocks, Repairable::kClassKey};
  ComponentType<MiningChunkComponent> chunk{MiningChunkComponent::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                            MiningChunkComponent::kClassKey};
  ComponentType<ShipMiningComponent> mining{ShipMiningComponent::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                            ShipMiningComponent::kClassKey};
  ComponentType<ThrusterModule> thruster{ThrusterModule::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                         ThrusterModule::kClassKey};
  ComponentType<cargo::MarkerComponent> marker{cargo::MarkerComponent::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                               cargo::MarkerComponent::kClassKey};
};

std::unique_ptr<CargoModule> gModule;
// Registered after the schematic display's factory, destroyed with it.
std::unique_ptr<ComponentType<SchematicInfoComponent>> gSchematicInfo;
// Plain counter with no lock around it, so start-up and shutdown calls must not overlap.
int32_t gModuleUsers = 0;

}  // namespace

void RegisterCargoModule() {
  // The old value is tested: the first call sees 0 and goes on, a second sees 1, leaves the count
  // at 2 and returns.
  if (gModuleUsers++ > 0) return;
  gModule = std::make_unique<CargoModule>();
  SchematicDisplayComponent::RegisterFactory(SchematicDisplayComponent::kPoolCapacity);
  gSchematicInfo = std::make_unique<ComponentType<SchematicInfoComponent>>(
      SchematicInfoComponent::kClassName, SchematicInfoComponent::kPoolCapacity, FixedPool::kUnlimitedBlocks,
      SchematicInfoComponent::kClassKey);
}

void UnregisterCargoModule() {
  // The zero test comes first so that a surplus shutdown can't push the count to -1, after which
  // two start-ups in a row would both build. With two users the count goes from 2 to 1 and nothing
  // is torn down.
  if (gModuleUsers == 0 || --gModuleUsers > 0) return;
  gSchematicInfo.reset();
  SchematicDisplayComponent::UnregisterFactory();
  gModule.reset();
}
