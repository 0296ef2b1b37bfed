/*
 * Registers the streaming resource type and the two component types, and holds the shared part
 * name, all in one function-local state. StartUp and ShutDown do their work only when
 * types.Start() or types.Stop() answers true, so a repeated start registers nothing twice. The
 * accessors read that state and fall back to an unset string or null when it holds nothing.
 */
#include "engine/streaming/streaming_module.h"

#include <new>

#include "engine/objects/module_types.h"
#include "engine/streaming/memory_accounting_component.h"
#include "engine/streaming/resource_streaming_component.h"
#include "engine/streaming/streaming_hub.h"
#include "src/core/resource/resource_type_info.h"

namespace {

constexpr uint32_t kPoolElements = 20;

struct ModuleState {
  ModuleTypes types;
  GenericResourceType* weightsType = nullptr;
  oStringA* staticName = nullptr;
};

ModuleState& State() {
  static ModuleState state;
  return state;
}

}  // namespace

namespace StreamingModule {

void StartUp() {
  ModuleState& state = State();
  if (!state.types.Start()) return;
  state.weightsType = state.types.Own(RegisterResourceType("Project", "StreamLODWeights", 1, "lodweights"));
  state.types.MakeComponentType<MemoryAccountingComponent>(kPoolElements, MemoryAccountingComponent::kClassKey);
  state.types.MakeComponentType<ResourceStreamingComponent>(kPoolElements, ResourceStreamingComponent::kClassKey);
  state.staticName = state.types.Own(new (std::nothrow) oStringA("STATIC"));
}

void ShutDown() {
  ModuleState& state = State();
  if (!state.types.Stop()) return;
  // Only the pointers are cleared here, because the objects were handed to types.Own in StartUp.
  state.staticName = nullptr;
  state.weightsType = nullptr;
  // The hub is a global that outlives the engine heaps: the pass lists the
  // components made go now, while their heap is still there.
  gStreamingHub.ReleaseLists();
}

bool IsStarted() { return State().types.IsStarted(); }

const oStringA& StaticPartName() {
  static const oStringA kNone;
  // A failed allocation in StartUp also ends in kNone, so callers get a valid reference either
  // way.
  return State().staticName != nullptr ? *State().staticName : kNone;
}

GenericResourceType* WeightsType() { return State().weightsType; }

}  // namespace StreamingModule
