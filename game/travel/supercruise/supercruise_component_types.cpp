#include "game/travel/supercruise/supercruise_component_types.h"

#include <cstdint>
#include <memory>

#include "engine/objects/component_type.h"
#include "game/travel/supercruise/supercruise_component.h"

namespace {

std::unique_ptr<ComponentType<SupercruiseComponent>> gType;
int32_t gUsers = 0;

}  // namespace

void RegisterSupercruiseComponents() {
  if (gUsers++ > 0) return;
  gType = std::make_unique<ComponentType<SupercruiseComponent>>(
      SupercruiseComponent::kClassName, SupercruiseComponent::kPoolElements, FixedPool::kUnlimitedBlocks,
      SupercruiseComponent::kClassKey);
}

void UnregisterSupercruiseComponents() {
  if (gUsers == 0 || --gUsers > 0) return;
  gType.reset();
}

bool SupercruiseComponentsRegistered() { return gType != nullptr && gType->IsRegistered(); }
