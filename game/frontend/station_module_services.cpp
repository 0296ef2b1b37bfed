#include "game/frontend/station_module_services.h"

#include <algorithm>

#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/drone_tasks.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/weapon_control.h"

#include "game/interfaces/ammo_store.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/module_service_completion.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_module_list.h"

namespace {

GameObjectHandle CurrentShip(const GameObjectHandle& commander) {
  const auto* character = commander.GetInterface<IPlayerCharacter>();
  return character != nullptr ? character->GetCurrentShip() : GameObjectHandle();
}

// Visits the ship's modules by index that take ammunition; sets the flag
// when any module is a drone controller.
template <class Visit>
void ForEachAmmoModule(const GameObjectHandle& ship, bool* hasDrones, Visit visit) {
  const auto* modules = ship.GetInterface<IModuleProvider>();
  if (modules == nullptr) return;
  const int32_t last = modules->GetLastModuleIndex();
  for (int32_t i = modules->GetFirstModuleIndex(); i <= last; ++i) {
    const GameObjectHandle module = modules->GetModuleHandle(i);
    if (!module.IsSet()) continue;
    if (hasDrones != nullptr && module.GetInterface<IDroneController>() != nullptr) *hasDrones = true;
    const auto* consumer = module.GetInterface<IAmmoConsumer>();
    if (consumer == nullptr || !consumer->UsesAmmunition()) continue;
    visit(module, *consumer);
  }
}

}  // namespace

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

void BuildRestockList(const GameObjectHandle& commander, RestockList* list) {
  list->rows.clear();
  list->total = 0;
  list->hasDrones = false;
  const auto* wallet = commander.GetInterface<IMarketStats>();
  const int64_t balance = wallet != nullptr ? wallet->GetCredits() : 0;
  ForEachAmmoModule(
      CurrentShip(commander), &list->hasDrones, [&](const GameObjectHandle& module, const IAmmoConsumer& consumer) {
        RestockRow row;
        row.module = module;
        if (const auto* fitted = module.GetInterface<IModule>()) row.label = fitted->GetItem().GetNameKey();
        row.ammunition = consumer.GetAmmunition();
        AmmoHoldings holdings;
        if (const auto* clip = module.GetInterface<IMagazine>()) {
          holdings.clipCapacity = static_cast<uint32_t>(std::max(clip->ClipSize(), 0));
          holdings.clipContent = static_cast<uint32_t>(std::max(clip->RoundsLoaded(), 0));
        }
        if (const auto* store = module.GetInterface<IAmmoStore>()) {
          const uint32_t slots = store->SlotCount();
          for (uint32_t slot = 0; slot < slots; ++slot) {
            holdings.magazines.emplace_back(store->GetCapacity(slot), store->GetRounds(slot));
          }
        }
        uint32_t value = 0;
        if (!row.ammunition.IsEmpty()) row.ammunition.ReadDefinitionWord(5, 0, &value);
        const uint32_t rounds = row.ammunition.IsEmpty() ? 0 : ModuleItemRecord(row.ammunition).AmmunitionRounds();
        row.figures = ComputeRestock(holdings, value, rounds, balance);
        list->total += row.figures.cost;
        list->rows.push_back(std::move(row));
      });
}

void RearmAll(const GameObjectHandle& commander) {
  ForEachAmmoModule(CurrentShip(commander), nullptr, [](const GameObjectHandle& module, const IAmmoConsumer&) {
    if (auto* store = module.GetInterface<IAmmoStore>()) {
      const uint32_t slots = store->SlotCount();
      for (uint32_t slot = 0; slot < slots; ++slot) store->FillSlot(slot);
    }
    if (auto* clip = module.GetInterface<IMagazine>()) clip->SetRounds(clip->ClipSize());
  });
}
