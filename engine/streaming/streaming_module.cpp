#include "engine/streaming/streaming_module.h"

#include "engine/objects/component_type.h"
#include "src/core/resource/resource_type_info.h"
#include "engine/streaming/memory_accounting_component.h"
#include "engine/streaming/resource_streaming_component.h"
#include "engine/streaming/streaming_hub.h"

namespace {

constexpr uint32_t kPoolElements = 20;

struct ModuleState {
  GenericResourceType* weightsType = nullptr;
  ComponentType<MemoryAccountingComponent>* accountingType = nullptr;
  ComponentType<ResourceStreamingComponent>* streamingType = nullptr;
  oStringA* staticName = nullptr;
  int32_t starts = 0;
};

ModuleState& State() {
  static ModuleState state;
  return state;
}

}  // namespace

namespace StreamingModule {

void StartUp() {
  ModuleState& state = State();
  if (state.starts++ != 0) return;
  state.weightsType = RegisterResourceType("Project", "StreamLODWeights", 1, "lodweights");
  state.accountingType = new ComponentType<MemoryAccountingComponent>(
      MemoryAccountingComponent::kClassName, kPoolElements, FixedPool::kUnlimitedBlocks,
      MemoryAccountingComponent::kClassKey);
  state.streamingType = new ComponentType<ResourceStreamingComponent>(
      ResourceStreamingComponent::kClassName, kPoolElements, FixedPool::kUnlimitedBlocks,
      ResourceStreamingComponent::kClassKey);
  state.staticName = new oStringA("STATIC");
}

void ShutDown() {
  ModuleState& state = State();
  if (state.starts == 0 || --state.starts != 0) return;
  delete state.staticName;
  state.staticName = nullptr;
  delete state.streamingType;
  state.streamingType = nullptr;
  delete state.accountingType;
  state.accountingType = nullptr;
  delete state.weightsType;
  state.weightsType = nullptr;
  // The hub is a global that outlives the engine heaps: the pass lists the
  // components made go now, while their heap is still there.
  gStreamingHub.ReleaseLists();
}

bool IsStarted() { return State().starts != 0; }

const oStringA& StaticPartName() {
  static const oStringA kNone;
  return State().staticName != nullptr ? *State().staticName : kNone;
}

GenericResourceType* WeightsType() { return State().weightsType; }

}  // namespace StreamingModule
