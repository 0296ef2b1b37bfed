#include "game/physics/physics_game_module.h"

#include <cstdint>
#include <new>

#include "engine/objects/component_type.h"
#include "engine/physics/physics_surfaces_database.h"
#include "game/physics/loose_octree_component.h"
#include "game/physics/physics_debug_render.h"
#include "game/physics/physics_impact_component.h"
#include "game/physics/physics_system.h"
#include "src/core/resource/resource_type_info.h"

namespace PhysicsGameModule {

namespace {

struct ModuleState {
  uint32_t starts = 0;
  ComponentType<LooseOctreeComponent>* octreeType = nullptr;
  ComponentType<PhysicsSystem>* systemType = nullptr;
  ComponentType<PhysicsImpactComponent>* impactType = nullptr;
  ComponentType<PhysicsDebugRender>* debugType = nullptr;
  GenericResourceType* surfacesType = nullptr;
  oPhysics::PhysicsSurfacesDatabase* surfaces = nullptr;
};

ModuleState& State() {
  static ModuleState state;
  return state;
}

template <class T>
ComponentType<T>* MakeType(uint32_t classKey = 0) {
  return new (std::nothrow) ComponentType<T>(T::kClassName, T::kPoolElements, FixedPool::kUnlimitedBlocks, classKey);
}

}  // namespace

void StartUp() {
  ModuleState& state = State();
  if (state.starts++ != 0) return;
  state.octreeType = MakeType<LooseOctreeComponent>();
  state.systemType = MakeType<PhysicsSystem>(PhysicsSystem::kClassKey);
  state.impactType = MakeType<PhysicsImpactComponent>(PhysicsImpactComponent::kClassKey);
  state.debugType = MakeType<PhysicsDebugRender>(PhysicsDebugRender::kClassKey);
  state.surfacesType = oPhysics::PhysicsSurfacesDatabase::RegisterType();
  state.surfaces = new (std::nothrow) oPhysics::PhysicsSurfacesDatabase();
}

void ShutDown() {
  ModuleState& state = State();
  if (state.starts == 0 || --state.starts != 0) return;
  delete state.surfaces;
  state.surfaces = nullptr;
  delete state.surfacesType;
  state.surfacesType = nullptr;
  delete state.debugType;
  state.debugType = nullptr;
  delete state.impactType;
  state.impactType = nullptr;
  delete state.systemType;
  state.systemType = nullptr;
  delete state.octreeType;
  state.octreeType = nullptr;
}

bool IsStarted() { return State().starts != 0; }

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
