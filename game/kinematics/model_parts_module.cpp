#include "game/kinematics/model_parts_module.h"

#include <memory>

#include "engine/objects/component_type.h"
#include "game/kinematics/greeble_def.h"
#include "game/kinematics/item_model_component.h"
#include "game/kinematics/priority_manager.h"

namespace {

std::unique_ptr<ComponentType<PriorityManager>>& PriorityType() {
  static std::unique_ptr<ComponentType<PriorityManager>> type;
  return type;
}

std::unique_ptr<ComponentType<ItemModelComponent>>& ItemModelType() {
  static std::unique_ptr<ComponentType<ItemModelComponent>> type;
  return type;
}

std::unique_ptr<ComponentType<AttachedItemModelComponent>>& AttachedItemModelType() {
  static std::unique_ptr<ComponentType<AttachedItemModelComponent>> type;
  return type;
}

std::unique_ptr<GreebleDefType>& GreebleType() {
  static std::unique_ptr<GreebleDefType> type;
  return type;
}

}  // namespace

namespace ModelPartsModule {

GreebleDefType* Greebles() { return GreebleType().get(); }

void Register() {
  if (GreebleType() == nullptr) GreebleType() = std::make_unique<GreebleDefType>();
  if (PriorityType() == nullptr) {
    PriorityType() = std::make_unique<ComponentType<PriorityManager>>(
        PriorityManager::kClassName, 20, FixedPool::kUnlimitedBlocks, PriorityManager::kClassKey);
  }
  if (ItemModelType() == nullptr) {
    ItemModelType() = std::make_unique<ComponentType<ItemModelComponent>>(
        ItemModelComponent::kClassName, 20, FixedPool::kUnlimitedBlocks, ItemModelComponent::kClassKey);
  }
  if (AttachedItemModelType() == nullptr) {
    AttachedItemModelType() = std::make_unique<ComponentType<AttachedItemModelComponent>>(
        AttachedItemModelComponent::kClassName, 20, FixedPool::kUnlimitedBlocks, AttachedItemModelComponent::kClassKey);
  }
}

void Unregister() {
  AttachedItemModelType().reset();
  ItemModelType().reset();
  PriorityType().reset();
  GreebleType().reset();
}

bool IsRegistered() { return PriorityType() != nullptr; }

}  // namespace ModelPartsModule
