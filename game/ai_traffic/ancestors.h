// InAncestors: the nearest ancestor of a component's owner (its parent
// first, then up the tree) that offers an interface; null when none does.
// The traffic's registries are found so. Game thread.
#pragma once

#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"

template <class I>
I* InAncestors(const ComponentBase& component) {
  const GameObject* owner = component.GetGameObject();
  for (const GameObject* up = owner != nullptr ? owner->Parent() : nullptr; up != nullptr; up = up->Parent()) {
    if (I* found = up->Handle().GetInterfacePlain<I>()) return found;
  }
  return nullptr;
}
