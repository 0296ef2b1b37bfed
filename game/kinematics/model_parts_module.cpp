/*
 * Registers the greeble resource type and three component types as one set, with Start and Stop
 * guarding against repeated calls.
 */
#include "game/kinematics/model_parts_module.h"

#include <new>

#include "engine/objects/module_types.h"
#include "game/kinematics/greeble_def.h"
#include "game/kinematics/item_model_component.h"
#include "game/kinematics/priority_manager.h"

namespace {

struct ModelPartsState {
  ModuleTypes types;
  GreebleDefType* greebles = nullptr;
};

ModelPartsState& ModelPartsModuleState() {
  static ModelPartsState state;
  return state;
}

}  // namespace

namespace ModelPartsModule {

GreebleDefType* Greebles() { return ModelPartsModuleState().greebles; }

void Register() {
  ModelPartsState& state = ModelPartsModuleState();
  if (!state.types.Start()) return;
  // A failed allocation gives null here rather than an exception. The resource type goes in before
  // the component types.
  state.greebles = state.types.Own(new (std::nothrow) GreebleDefType());
  state.types.MakeComponentType<PriorityManager>(20, PriorityManager::kClassKey);
  state.types.MakeComponentType<ItemModelComponent>(20, ItemModelComponent::kClassKey);
  state.types.MakeComponentType<AttachedItemModelComponent>(20, AttachedItemModelComponent::kClassKey);
}

void Unregister() {
  ModelPartsState& state = ModelPartsModuleState();
  if (!state.types.Stop()) return;
  // Reached only when Stop has agreed, so a refused call leaves Greebles() as it was.
  state.greebles = nullptr;
}

bool IsRegistered() { return ModelPartsModuleState().types.IsStarted(); }

}  // namespace ModelPartsModule
