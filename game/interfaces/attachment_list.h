// AttachmentList: the hardpoint objects attached to a ship's combat part or
// a station part. Each entry holds the object's handle and four handle
// slots; an attached object learns its entry index through IHardpoint.
// Entries are cleared, never removed, so indices stay put.
//
// Game thread. Out-of-range indices give null or the empty handle.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/containers/array.h"

class IAmmoType;
class IHardpoint;

class AttachmentList {
 public:
  struct Entry {
    GameObjectHandle object;
    GameObjectHandle slots[4];
  };

  // Appends an entry with every slot set to the handle and tells the
  // object its index.
  void Attach(const GameObjectHandle& handle);
  // Clears the four slots of the object's entry and resets its handle.
  void Detach(const GameObjectHandle& handle);
  // The IHardpoint of the entry's second slot.
  IHardpoint* Attachment(uint32_t index) const;
  // The IAmmoType of the entry's third slot.
  IAmmoType* Other(uint32_t index) const;
  GameObjectHandle Handle(uint32_t index) const;
  uint32_t Count() const { return entries_.Count(); }

 private:
  oArray<Entry> entries_;
};
