/*
 * Keeps attached objects in an append-only array and finds them again by the index each hardpoint
 * stores, so Detach needs no search.
 */
#include "game/interfaces/attachment_list.h"

#include "engine/objects/interface_names.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/repair.h"

void AttachmentList::Attach(const GameObjectHandle& handle) {
  entries_.Append(Entry{handle, {handle, handle, handle, handle}});
  if (auto* hardpoint = static_cast<IHardpoint*>(handle.QueryInterface(InterfaceIdFor<IHardpoint>()))) {
    // Must follow the append, since the index is the new count less one: the third object gets 2.
    hardpoint->SetSlotIndex(static_cast<int32_t>(entries_.Count()) - 1);
  }
}

void AttachmentList::Detach(const GameObjectHandle& handle) {
  const auto* hardpoint = static_cast<IHardpoint*>(handle.QueryInterface(InterfaceIdFor<IHardpoint>()));
  if (hardpoint == nullptr) return;
  // The entry is found through the object's own slot index, so that index must still be the one
  // Attach gave.
  const int32_t index = hardpoint->GetSlotIndex();
  if (index < 0 || static_cast<uint32_t>(index) >= entries_.Count()) return;
  Entry& entry = entries_[static_cast<uint32_t>(index)];
  for (GameObjectHandle& slot : entry.slots) slot.Reset();
  entry.object.Reset();
}

IHardpoint* AttachmentList::Attachment(uint32_t index) const {
  if (index >= entries_.Count()) return nullptr;
  return static_cast<IHardpoint*>(entries_[index].slots[1].QueryInterface(InterfaceIdFor<IHardpoint>()));
}

IAmmoType* AttachmentList::Other(uint32_t index) const {
  if (index >= entries_.Count()) return nullptr;
  // The lookup yields an untyped pointer, so the cast and the interface id must name the same
  // type.
  return static_cast<IAmmoType*>(entries_[index].slots[2].QueryInterface(InterfaceIdFor<IAmmoType>()));
}

GameObjectHandle AttachmentList::Handle(uint32_t index) const {
  // Count still includes detached entries, so an index in range can give a reset handle.
  return index < entries_.Count() ? entries_[index].object : GameObjectHandle();
}
