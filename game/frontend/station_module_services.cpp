#include "game/frontend/station_module_services.h"

#include "game/interfaces/ammo_store.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/module_service_completion.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_module_list.h"

void StationModuleServices::ApplyModuleStateFlags(const std::vector<StationModuleEntry>& entries) {
  for (const StationModuleEntry& entry : entries) {
    if (!entry.module.IsGoingLiveOrLater()) continue;
    if (entry.flagA || entry.flagB) {
      auto* defence = entry.module.GetInterface<IDefenceSystem>();
      if (defence == nullptr) continue;
      if (entry.flagA) {
        defence->Repair(1.0f);
      } else {
        defence->SetDamageFraction(0.0f);
      }
    } else if (auto* health = entry.module.GetInterface<IModuleHealth>()) {
      health->RepairFully();
    }
  }
}

uint32_t StationModuleServices::ApplyToWeaponSlots(const GameObjectHandle& ship, const Selection& selection) {
  const auto* list = ship.GetInterface<IShipModuleList>();
  if (list == nullptr || !selection) return 0;
  std::vector<GameObjectHandle> modules;
  const int32_t count = list->Count();
  for (int32_t i = 0; i < count; ++i) {
    GameObjectHandle module = list->GetObject(i);
    if (module.IsSet() && selection(module)) modules.push_back(module);
  }
  uint32_t serviced = 0;
  for (const GameObjectHandle& module : modules) {
    if (!module.IsGoingLiveOrLater()) continue;
    if (auto* store = module.GetInterface<IAmmoStore>()) {
      const uint32_t slots = store->SlotCount();
      for (uint32_t slot = 0; slot < slots; ++slot) store->FillSlot(slot);
    }
    if (auto* completion = module.GetInterface<IModuleServiceCompletion>()) completion->OnServiceCompleted();
    ++serviced;
  }
  return serviced;
}
