#include "engine/objects/root_service_finder.h"

#include "engine/objects/game_object.h"
#include "engine/objects/root_object_provider.h"

void* RootServiceFinder::FindNewest(InterfaceId id) const {
  if (registry_ == nullptr) return nullptr;
  if (void* found = registry_->FindNewest(id)) return found;
  const auto* provider =
      static_cast<IRootObjectProvider*>(registry_->FindNewest(InterfaceIdFor<IRootObjectProvider>()));
  const GameObject* root = provider != nullptr ? GameObject::FromHandle(provider->GetRootObject()) : nullptr;
  if (root == nullptr) return nullptr;
  if (void* found = root->LookupInterface(id)) return found;
  // The services that live beside the game's flow under the root (the
  // galaxy's), as the root's children offer them to their own subtrees.
  for (const GameObject* child : root->Children()) {
    if (void* found = child->LookupInterface(id)) return found;
  }
  return nullptr;
}
