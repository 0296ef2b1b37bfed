#include "game/physics/physics_game_module.h"

#include <cstdint>
#include <new>

#include "engine/objects/component_type.h"
#include "engine/physics/physics_surfaces_database.h"
#include "game/physics/loose_octree_component.h"
#include "src/core/resource/resource_type_info.h"

namespace PhysicsGameModule {

namespace {

struct ModuleState {
  uint32_t starts = 0;
  ComponentType<LooseOctreeComponent>* octreeType = nullptr;
  GenericResourceType* surfacesType = nullptr;
};

ModuleState& State() {
  static ModuleState state;
  return state;
}

}  // namespace

void StartUp() {
  ModuleState& state = State();
  if (state.starts++ != 0) return;
  state.octreeType = new (std::nothrow)
      ComponentType<LooseOctreeComponent>(LooseOctreeComponent::kClassName, LooseOctreeComponent::kPoolElements);
  state.surfacesType = oPhysics::PhysicsSurfacesDatabase::RegisterType();
}

void ShutDown() {
  ModuleState& state = State();
  if (state.starts == 0 || --state.starts != 0) return;
  delete state.surfacesType;
  state.surfacesType = nullptr;
  delete state.octreeType;
  state.octreeType = nullptr;
}

bool IsStarted() { return State().starts != 0; }

}  // namespace PhysicsGameModule
