// IAmmoStore: a module's stock of ammunition outside its loaded clip, in
// slots of one ammunition item each with a capacity and a count. Weapons
// take a clip from slot 0, launchers one round at a time. A slot index the
// store does not have reads as an empty slot and changes nothing. Game
// thread.
#pragma once

#include <cstdint>

#include "game/interfaces/item_database.h"

class IAmmoStore {
 public:
  static constexpr const char* kInterfaceName = "IAmmoStore";

  virtual uint32_t SlotCount() const = 0;
  // Takes n rounds, or what the slot holds when it holds fewer; answers
  // what was taken.
  virtual uint32_t TakeRounds(uint32_t slot, uint32_t n) = 0;
  // Adds up to the capacity.
  virtual void AddRounds(uint32_t slot, uint32_t n) = 0;
  virtual ItemHandle GetAmmoItem(uint32_t slot) const = 0;
  // Sets the slot's item, empties it, takes the item's capacity and fills
  // it when the store fills on set; nothing for an item without an
  // ammunition record.
  virtual void SetAmmoItem(uint32_t slot, const ItemHandle& item) = 0;
  virtual uint32_t GetRounds(uint32_t slot) const = 0;
  virtual uint32_t GetCapacity(uint32_t slot) const = 0;
  virtual void SetFillOnSet(bool fill) = 0;
  virtual void EmptySlot(uint32_t slot) = 0;
  virtual void FillSlot(uint32_t slot) = 0;
  virtual uint32_t TotalRounds() const = 0;

 protected:
  ~IAmmoStore() = default;
};
