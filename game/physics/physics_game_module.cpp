/*
 * Brings the physics component types, the surfaces table and the model body builder up and down as
 * one unit. All state sits in one function-local static. ModuleTypes decides which calls do the
 * work: StartUp and ShutDown return at once when its Start or Stop answers false.
 */
#include "game/physics/physics_game_module.h"

#include <cstdint>
#include <new>

#include "engine/model/physics_layer_builder.h"
#include "engine/objects/module_types.h"
#include "engine/physics/physics_surfaces_database.h"
#include "game/physics/loose_octree_component.h"
#include "game/physics/physics_debug_render.h"
#include "game/physics/physics_impact_component.h"
#include "game/physics/physics_system.h"
#include "src/core/resource/resource_type_info.h"

namespace PhysicsGameModule {

namespace {

struct ModuleState {
  ModuleTypes types;
  // Handed to types.Own in StartUp; this copy only gives quick access and is cleared in ShutDown.
  oPhysics::PhysicsSurfacesDatabase* surfaces = nullptr;
  // Model instances (rig parts, props) make their bodies through it while
  // the module runs, unless another builder was installed first.
  PhysicsLayerModelBuilder modelBuilder;
  // True only when StartUp put modelBuilder in place, so ShutDown knows whether there is anything
  // to take out.
  bool installedBuilder = false;
};

// Built on the first call, so callers do not depend on the order of global constructors.
ModuleState& State() {
  static ModuleState state;
  return state;
}

}  // namespace

void StartUp() {
  ModuleState& state = State();
  if (!state.types.Start()) return;
  state.types.MakeComponentType<LooseOctreeComponent>(LooseOctreeComponent::kPoolElements);
  state.types.MakeComponentType<PhysicsSystem>(PhysicsSystem::kPoolElements, PhysicsSystem::kClassKey);
  state.types.MakeComponentType<PhysicsImpactComponent>(PhysicsImpactComponent::kPoolElements,
                                                        PhysicsImpactComponent::kClassKey);
  state.types.MakeComponentType<PhysicsDebugRender>(PhysicsDebugRender::kPoolElements, PhysicsDebugRender::kClassKey);
  state.types.Own(oPhysics::PhysicsSurfacesDatabase::RegisterType());
  state.surfaces = state.types.Own(new (std::nothrow) oPhysics::PhysicsSurfacesDatabase());
  if (ModelPhysicsBuilder::Installed() == nullptr) {
    ModelPhysicsBuilder::Install(&state.modelBuilder);
    state.installedBuilder = true;
  }
}

void ShutDown() {
  ModuleState& state = State();
  if (!state.types.Stop()) return;
  state.surfaces = nullptr;
  // Both tests are needed: if another builder was installed after StartUp, it is no longer ours to
  // remove and stays.
  if (state.installedBuilder && ModelPhysicsBuilder::Installed() == &state.modelBuilder) {
    ModelPhysicsBuilder::Install(nullptr);
  }
  state.installedBuilder = false;
}

bool IsStarted() { return State().types.IsStarted(); }

const oPhysics::PhysicsSurfacesDatabase* SurfacesDatabase() { return State().surfaces; }

bool LoadSurfaces(const void* header, oStringA* error) {
  oPhysics::PhysicsSurfacesDatabase* table = State().surfaces;
  if (table == nullptr) {
    if (error != nullptr) *error = oStringA("the physics module is not started");
    return false;
  }
  return table->BuildFromResource(header, error);
}

}  // namespace PhysicsGameModule
