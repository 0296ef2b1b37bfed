#include "engine/objects/root_service_finder.h"

#include "engine/objects/game_object.h"
#include "engine/objects/root_object_provider.h"

void* RootServiceFinder::FindNewest(InterfaceId id) const {
  if (registry_ == nullptr) return nullptr;
  if (void* found = registry_->FindNewest(id)) return found;
  const auto* provider =
      static_cast<IRootObjectProvider*>(registry_->FindNewest(InterfaceIdFor<IRootObjectProvider>()));
  const GameObject* root = provider != nullptr ? GameObject::FromHandle(provider->GetRootObject()) : nullptr;
  return root != nullptr ? root->LookupInterface(id) : nullptr;
}
