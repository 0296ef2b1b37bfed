#include "game/physics/physics_game_module.h"

#include <cstdint>
#include <new>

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
  oPhysics::PhysicsSurfacesDatabase* surfaces = nullptr;
};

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
}

void ShutDown() {
  ModuleState& state = State();
  if (state.types.Stop()) state.surfaces = nullptr;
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
