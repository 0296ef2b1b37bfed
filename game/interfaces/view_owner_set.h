// ViewOwnerSet: the objects a rendered view belongs to (a ship's cockpit
// and external views hold the ship), as the render context carries it to
// the render-phase passes (`RenderContext::viewOwners`, with its enabled
// byte). `ViewOwnedBy` answers whether the context's view belongs to an
// object: false without a context, a set, its enabled byte or a member.
//
// The renderer fills the set; passes only read it, on the render thread.
#pragma once

#include "engine/renderer/render_context.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/sensor_contacts.h"
#include "src/core/containers/hash_map.h"

class ViewOwnerSet final : public oHashSet<GameObjectHandle, ContactHandleTraits> {};

inline bool ViewOwnedBy(const RenderContext* context, const GameObjectHandle& object) {
  if (context == nullptr || context->viewOwners == nullptr || context->viewOwnersEnabled == 0) return false;
  const ViewOwnerSet& owners = *context->viewOwners;
  return !owners.IsEmpty() && owners.Find(object) != nullptr;
}
