/*
 * Prices the rearming and repair of a commander's current ship and carries those services out on
 * its modules. The two Build functions only read components and fill a list the caller owns, while
 * the others change the ship and take no credits. Rows keep handles rather than component
 * pointers, so each service looks the interfaces up again when it runs. The restock list and the
 * full rearm share one module walk and therefore cover the same modules.
 */
#include "game/frontend/station_module_services.h"

#include <algorithm>

#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/drone_tasks.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/weapon_control.h"

#include "game/interfaces/ammo_store.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/module_service_completion.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_module_list.h"

namespace {

// Without an IPlayerCharacter the result is an empty handle. The callers pass it on untested, so
// their null checks on the interfaces are what deal with a commander who has no ship.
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
  // The last index is inclusive and the first need not be 0: bounds of 2 and 4 visit 2, 3 and 4,
  // and a last index below the first visits nothing.
  const int32_t last = modules->GetLastModuleIndex();
  for (int32_t i = modules->GetFirstModuleIndex(); i <= last; ++i) {
    const GameObjectHandle module = modules->GetModuleHandle(i);
    if (!module.IsSet()) continue;
    // This comes before the ammunition filter, so a drone controller that takes no ammunition
    // still raises the flag although it is not visited. The flag is never lowered here; the caller
    // must clear it first.
    if (hasDrones != nullptr && module.GetInterface<IDroneController>() != nullptr) *hasDrones = true;
    const auto* consumer = module.GetInterface<IAmmoConsumer>();
    if (consumer == nullptr || !consumer->UsesAmmunition()) continue;
    visit(module, *consumer);
  }
}

// An item's value figure: the first word of its market data (0 without).
uint32_t ValueFigure(const ItemHandle& item) {
  // Preset because the result of the read is not tested; an empty item skips the read and keeps 0.
  uint32_t value = 0;
  if (!item.IsEmpty()) item.ReadDefinitionWord(5, 0, &value);
  return value;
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
  // The selection is asked about every module before the first one is changed, so its answers
  // cannot depend on refills made by this same call.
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
    // Told last, so the slots have already been filled when the module reacts.
    if (auto* completion = module.GetInterface<IModuleServiceCompletion>()) completion->OnServiceCompleted();
    // Counts a live selected module even when it has neither an ammunition store nor a completion
    // interface, so this is not a count of refills.
    ++serviced;
  }
  return serviced;
}

void BuildRestockList(const GameObjectHandle& commander, RestockList* list) {
  // The list may be a reused one. The drone flag in particular has to start false, because the
  // module walk can only set it.
  list->rows.clear();
  list->total = 0;
  list->hasDrones = false;
  const auto* wallet = commander.GetInterface<IMarketStats>();
  // Read once and given to every row unreduced, so each row is worked out as if it were the only
  // purchase; the total may exceed the balance.
  const int64_t balance = wallet != nullptr ? wallet->GetCredits() : 0;
  ForEachAmmoModule(
      CurrentShip(commander), &list->hasDrones, [&](const GameObjectHandle& module, const IAmmoConsumer& consumer) {
        RestockRow row;
        row.module = module;
        if (const auto* fitted = module.GetInterface<IModule>()) row.label = fitted->GetItem().GetNameKey();
        row.ammunition = consumer.GetAmmunition();
        AmmoHoldings holdings;
        if (const auto* clip = module.GetInterface<IMagazine>()) {
          // Negative counts are raised to 0 before the cast, since -1 would otherwise turn into
          // 4294967295 rounds.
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
        // The ammunition record is only consulted for a real item. A consumer with no ammunition
        // item still gets its row, with a value of 0 and 0 rounds.
        const uint32_t rounds = row.ammunition.IsEmpty() ? 0 : ModuleItemRecord(row.ammunition).AmmunitionRounds();
        row.figures = ComputeRestock(holdings, value, rounds, balance);
        // Added before the row is moved into the list, as its contents should not be relied on
        // afterwards.
        list->total += row.figures.cost;
        list->rows.push_back(std::move(row));
      });
}

// Passing no flag pointer makes the walk skip its drone test. Neither price nor balance is looked
// at, so payment has to be dealt with elsewhere.
void RearmAll(const GameObjectHandle& commander) {
  ForEachAmmoModule(CurrentShip(commander), nullptr, [](const GameObjectHandle& module, const IAmmoConsumer&) {
    if (auto* store = module.GetInterface<IAmmoStore>()) {
      const uint32_t slots = store->SlotCount();
      for (uint32_t slot = 0; slot < slots; ++slot) store->FillSlot(slot);
    }
    if (auto* clip = module.GetInterface<IMagazine>()) clip->SetRounds(clip->ClipSize());
  });
}

// The rows come in a fixed order: paint, hull, then modules by index. The first two are added even
// when there is no ship to read, with the defaults standing in for wear and health.
void BuildRepairList(const GameObjectHandle& commander, float factor, RepairList* list) {
  list->rows.clear();
  list->total = 0;
  const auto* wallet = commander.GetInterface<IMarketStats>();
  const int64_t balance = wallet != nullptr ? wallet->GetCredits() : 0;
  const GameObjectHandle ship = CurrentShip(commander);
  const auto* defence = ship.GetInterface<IDefenceSystem>();
  const auto* hull = ship.GetInterface<IHealth>();
  const auto* spaceship = ship.GetInterface<ISpaceShip>();

  RepairRow paint;
  paint.object = ship;
  paint.isPaint = true;
  paint.label = oStringA("$STATION_SERVICES_PAINT_LABEL;");
  paint.figures = PaintRepair(defence != nullptr ? defence->GetPaintWear() : 0.0f, balance);
  list->total += paint.figures.charge;
  list->rows.push_back(std::move(paint));

  RepairRow body;
  body.object = ship;
  body.isHull = true;
  body.label = oStringA("$STATION_SERVICES_HULL_LABEL;");
  // Caps the value instead of letting it wrap: a service value of 6000000000 becomes 4294967295.
  // The module values further down are passed on without this cap.
  const uint64_t shipValue = std::min<uint64_t>(
      ServiceValue(ValueFigure(spaceship != nullptr ? spaceship->GetShipItem() : ItemHandle()), factor), UINT32_MAX);
  body.figures = HullRepair(hull != nullptr ? hull->GetHealthFraction() : 1.0f, shipValue, balance);
  list->total += body.figures.charge;
  list->rows.push_back(std::move(body));

  const auto* modules = ship.GetInterface<IModuleProvider>();
  // Leaving here keeps the paint and hull rows, and the total already includes their charges.
  if (modules == nullptr) return;
  const int32_t last = modules->GetLastModuleIndex();
  for (int32_t i = modules->GetFirstModuleIndex(); i <= last; ++i) {
    const GameObjectHandle module = modules->GetModuleHandle(i);
    const auto* health = module.IsSet() ? module.GetInterface<IModuleHealth>() : nullptr;
    if (health == nullptr || module.GetInterface<IFixedIntegrity>() != nullptr) continue;
    RepairRow row;
    row.object = module;
    const auto* fitted = module.GetInterface<IModule>();
    const ItemHandle item = fitted != nullptr ? fitted->GetItem() : ItemHandle();
    // A module without an item keeps its row, with an empty label and a value figure of 0.
    row.label = item.IsEmpty() ? oStringA() : item.GetNameKey();
    row.figures = ModuleRepair(health->GetHealth(), ServiceValue(ValueFigure(item), factor), balance);
    list->total += row.figures.charge;
    list->rows.push_back(std::move(row));
  }
}

// Only the object and the two kind flags of a row are used. Its figures and pending amount are
// ignored, so every repair is a full one whatever the row says is affordable.
void RepairEverything(const std::vector<RepairRow>& rows) {
  for (const RepairRow& row : rows) {
    if (!row.object.IsGoingLiveOrLater()) continue;
    // Hull and paint rows both hold the ship itself, so the flags alone tell them apart. A row
    // with both flags set counts as the hull.
    if (row.isHull || row.isPaint) {
      auto* defence = row.object.GetInterface<IDefenceSystem>();
      if (defence == nullptr) continue;
      if (row.isHull) {
        defence->Repair(1.0f);
      } else {
        defence->SetPaintWear(0.0f);
      }
    } else if (auto* health = row.object.GetInterface<IModuleHealth>()) {
      health->RepairFully();
    }
  }
}
