/*
 * Registers every input node type, the manager's component type and the bindings resource type on
 * the first start, and removes them on the last stop. One function-local state owns the types and
 * holds the count; it has no lock, so starts and stops must not overlap.
 */
#include "engine/input/input_module.h"

#include <memory>
#include <vector>

#include "engine/input/input_manager.h"
#include "engine/input/input_node.h"
#include "engine/objects/component_type.h"
#include "src/core/resource/resource_type_info.h"

namespace {

struct ModuleState {
  std::vector<std::unique_ptr<InputNodeTypeBase>> nodeTypes;
  std::unique_ptr<ComponentType<InputManager>> managerType;
  std::unique_ptr<GenericResourceType> bindingsType;
  int32_t starts = 0;
};

ModuleState& State() {
  static ModuleState state;
  return state;
}

}  // namespace

namespace InputModule {

void StartUp() {
  ModuleState& state = State();
  if (state.starts++ != 0) return;
  AddPhysicalNodeTypes(state.nodeTypes);
  AddValueNodeTypes(state.nodeTypes);
  AddButtonNodeTypes(state.nodeTypes);
  AddSchemeNodeTypes(state.nodeTypes);
  state.managerType = std::make_unique<ComponentType<InputManager>>(
      InputManager::kClassName, 1, FixedPool::kUnlimitedBlocks, InputManager::kClassKey);
  state.bindingsType.reset(RegisterResourceType("Project", "AvaliableBindings", 1, "bindings"));
}

void ShutDown() {
  ModuleState& state = State();
  // A stop without a start is ignored, so the count stays at zero or above. After two starts the
  // first stop leaves 1 and returns; the second reaches 0 and tears down.
  if (state.starts == 0 || --state.starts != 0) return;
  state.bindingsType.reset();
  state.managerType.reset();
  // The node lists go with the types (the hub outlives the heaps).
  gInputNodeHub.ReleaseLists();
  state.nodeTypes.clear();
}

bool IsStarted() { return State().starts != 0; }

uint32_t NodeTypeCount() { return static_cast<uint32_t>(State().nodeTypes.size()); }

InputNodeTypeBase* NodeType(uint32_t index) {
  ModuleState& state = State();
  return index < state.nodeTypes.size() ? state.nodeTypes[index].get() : nullptr;
}

}  // namespace InputModule
