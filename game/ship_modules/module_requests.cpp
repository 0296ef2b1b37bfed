/*
 * Each request finds its target through the owner's interfaces in Start, passes on the wanted
 * state and keeps the pointer, which IsBlocking then polls.
 */
#include "game/ship_modules/module_requests.h"

#include "galaxy/systems/game_services.h"
#include "game/interfaces/deployable_mount.h"
#include "game/interfaces/rig_binding.h"
#include "game/interfaces/ship_module.h"

void DeployableModuleMountRequest::Start() {
  IActivityOwner* owner = Owner();
  auto* rack = owner != nullptr ? owner->LookupInterface<IModuleProvider>() : nullptr;
  auto* module = owner != nullptr ? owner->LookupInterface<IModule>() : nullptr;
  mount_ = nullptr;
  // The sign test must come before the cast: slot -1 would otherwise become index 4294967295.
  if (rack != nullptr && module != nullptr && module->GetSlotIndex() >= 0) {
    mount_ = rack->MountInSlot(static_cast<uint32_t>(module->GetSlotIndex()));
  }
  if (mount_ != nullptr) mount_->SetDeployed(Deploy());
}

bool DeployableModuleMountRequest::IsBlocking() const {
  // Without a mount there is nothing to wait for, so the request does not block even with wait
  // set.
  if (!Wait() || mount_ == nullptr) return false;
  return Deploy() ? !mount_->IsDeployed() : !mount_->IsRetracted();
}

void DoorClientRequest::Start() {
  IActivityOwner* owner = Owner();
  binding_ = owner != nullptr ? owner->LookupInterface<IRigBinding>() : nullptr;
  if (binding_ != nullptr) binding_->RequestState(Open() ? IRigBinding::kOpen : IRigBinding::kClosed);
}

bool DoorClientRequest::IsBlocking() const { return Wait() && binding_ != nullptr && binding_->IsBusy(); }
