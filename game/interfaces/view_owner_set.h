// ViewOwnerSet: the objects a rendered view belongs to (a ship's cockpit
// and external views hold the ship), as the render context carries it to
// the render-phase passes (`RenderContext::viewOwners`, with its enabled
// byte), and as the frame's view list carries it to the view-list passes
// (`FrameViewList::Entry::viewOwners`). `ViewOwnedBy` answers whether the
// context's view belongs to an object, `ViewEntryOwnedBy` whether the
// entry's does: false without a context or entry, a set, its enabled byte
// or a member.
//
// The renderer fills the set; passes only read it, on the render thread.
#pragma once

#include "engine/graphics/frame_view_list.h"
#include "engine/renderer/render_context.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/sensor_contacts.h"
#include "src/core/containers/hash_map.h"

class ViewOwnerSet final : public oHashSet<GameObjectHandle, ContactHandleTraits> {};

inline bool ViewOwnersHold(const ViewOwnerSet* owners, uint8_t enabled, const GameObjectHandle& object) {
  return owners != nullptr && enabled != 0 && !owners->IsEmpty() && owners->Find(object) != nullptr;
}

inline bool ViewOwnedBy(const RenderContext* context, const GameObjectHandle& object) {
  return context != nullptr && ViewOwnersHold(context->viewOwners, context->viewOwnersEnabled, object);
}

inline bool ViewEntryOwnedBy(const FrameViewList::Entry* entry, const GameObjectHandle& object) {
  return entry != nullptr && ViewOwnersHold(entry->viewOwners, entry->viewOwnersEnabled, object);
}
