/*
 * Keeps one function-local state object that creates the BindingsComponent type at the first
 * StartUp and destroys it at the ShutDown that brings the count back to zero. Two folder settings
 * sit beside it; they do not depend on the count and outlast a shutdown.
 */
#include "engine/input/bindings/bindings_module.h"

#include <memory>

#include "engine/input/bindings/bindings_component.h"
#include "engine/objects/component_type.h"
#include "src/core/app/framework_application.h"
#include "src/core/file/path.h"

namespace {

struct ModuleState {
  std::unique_ptr<ComponentType<BindingsComponent>> type;
  int32_t starts = 0;
  oStringA optionsFolder;
  bool optionsSet = false;
  oStringA gameFolder;
};

ModuleState& State() {
  static ModuleState state;
  return state;
}

}  // namespace

namespace BindingsModule {

void StartUp() {
  ModuleState& state = State();
  if (state.starts++ != 0) return;
  state.type = std::make_unique<ComponentType<BindingsComponent>>(
      BindingsComponent::kClassName, 1, FixedPool::kUnlimitedBlocks, BindingsComponent::kClassKey);
}

void ShutDown() {
  ModuleState& state = State();
  // A ShutDown with no StartUp before it stops at the first test, so the count cannot fall below
  // zero.
  if (state.starts == 0 || --state.starts != 0) return;
  state.type.reset();
}

bool IsStarted() { return State().starts != 0; }

void SetOptionsFolder(const oStringA& folder) {
  State().optionsFolder = folder;
  State().optionsSet = true;
}

oStringA OptionsFolder() {
  const ModuleState& state = State();
  // The flag decides, not the text: a folder set to empty text is returned as it is.
  if (state.optionsSet) return state.optionsFolder;
  oStringA folder;
  CombinePath(folder, oStringA(ApplicationFolderName(kFolderConfig)), oStringA("Options"), 0);
  return folder;
}

void SetGameFolder(const oStringA& folder) { State().gameFolder = folder; }

oStringA GameFolder() { return State().gameFolder; }

}  // namespace BindingsModule
