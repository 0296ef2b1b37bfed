// AmmoStore: a module's stock of ammunition outside its loaded clip. The
// slots are made once the module's item is known: as many as its weapon
// record names (1 without a weapon record, at most kMaxSlots), each empty.
// On activation every empty slot takes the hardpoint's ammunition item. A
// slot's capacity is the ammunition record's capacity times the module's
// multiplier (1; the weapon record's when it has one; the further module
// record's when it has that). Slot indices the store does not have are
// refused (empty answers, no change). Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/ship_module.h"

class AmmoStore final : public ComponentBase, public IAmmoStore {
 public:
  static constexpr const char* kClassName = "AmmoStore";
  static constexpr uint32_t kClassKey = 0x7F2600FCu;
  static constexpr uint32_t kPoolSize = 64;
  static constexpr uint32_t kMaxSlots = 16;

  AmmoStore(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;

  // Makes the slots for the item (once; later calls keep them).
  void BindItem(const ItemHandle& item);
  // The capacity multiplier of the module's item.
  static uint32_t CapacityMultiplier(const ItemHandle& moduleItem);

  // IAmmoStore.
  uint32_t SlotCount() const override { return static_cast<uint32_t>(slots_.size()); }
  uint32_t TakeRounds(uint32_t slot, uint32_t n) override;
  void AddRounds(uint32_t slot, uint32_t n) override;
  ItemHandle GetAmmoItem(uint32_t slot) const override;
  void SetAmmoItem(uint32_t slot, const ItemHandle& item) override;
  uint32_t GetRounds(uint32_t slot) const override { return slot < slots_.size() ? slots_[slot].count : 0; }
  uint32_t GetCapacity(uint32_t slot) const override { return slot < slots_.size() ? slots_[slot].capacity : 0; }
  void SetFillOnSet(bool fill) override { fillOnSet_ = fill; }
  void EmptySlot(uint32_t slot) override;
  void FillSlot(uint32_t slot) override;
  uint32_t TotalRounds() const override;

 private:
  struct Slot {
    ItemHandle item;
    uint32_t capacity = 0;
    uint32_t count = 0;
  };

  InterfaceRef<IModule> module_;
  InterfaceRef<IAmmoConsumer> consumer_;
  std::vector<Slot> slots_;
  ItemHandle moduleItem_;
  bool bound_ = false;
  bool fillOnSet_ = true;
};
