#include "game/ai_traffic/ai_traffic_module.h"

#include <cstdint>
#include <new>

#include "engine/objects/component_type.h"
#include "game/ai_traffic/potency.h"

namespace AITrafficModule {

namespace {

struct TrafficState {
  uint32_t starts = 0;
  ComponentType<PotencyComponent>* potency = nullptr;
  ComponentType<ShipCreationRecordComponent>* creationRecord = nullptr;
};

TrafficState& TheTrafficState() {
  static TrafficState state;
  return state;
}

}  // namespace

void Startup() {
  TrafficState& s = TheTrafficState();
  if (s.starts++ != 0) return;
  s.potency =
      new (std::nothrow) ComponentType<PotencyComponent>(PotencyComponent::kClassName, PotencyComponent::kPoolElements,
                                                         FixedPool::kUnlimitedBlocks, PotencyComponent::kClassKey);
  s.creationRecord = new (std::nothrow) ComponentType<ShipCreationRecordComponent>(
      ShipCreationRecordComponent::kClassName, ShipCreationRecordComponent::kPoolElements, FixedPool::kUnlimitedBlocks,
      ShipCreationRecordComponent::kClassKey);
}

void Shutdown() {
  TrafficState& s = TheTrafficState();
  if (s.starts == 0 || --s.starts != 0) return;
  delete s.creationRecord;
  s.creationRecord = nullptr;
  delete s.potency;
  s.potency = nullptr;
}

}  // namespace AITrafficModule
