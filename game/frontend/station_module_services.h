// StationModuleServices: what the station services do to a ship's modules
// once a transaction has gone through.
//
// ApplyModuleStateFlags takes the transaction's module entries in order.
// An entry whose module is not at least going live is skipped (an empty
// handle among them). Flag A set: the module's defence system is repaired
// to full (IDefenceSystem::Repair(1)); flag A clear and flag B set: its
// damage fraction goes to 0 (IDefenceSystem::SetDamageFraction(0));
// neither: the module's health is reset (IModuleHealth::RepairFully). A
// module without the interface its flags call for is left as it is.
//
// ApplyToWeaponSlots walks the ship's module list (IShipModuleList) and
// takes the modules the selection accepts; for each at least going live it
// refills every ammunition slot from 0 to the store's slot count - 1
// (IAmmoStore::FillSlot), then tells the module the service is complete
// (IModuleServiceCompletion, when it has it).
//
// BuildRestockList gives the rearm screen's rows for the commander's
// current ship: its modules by index (IModuleProvider), one row for each
// whose IAmmoConsumer takes ammunition, with the figures of
// ComputeRestock: the clip (IMagazine) and every slot of the ammunition
// store (IAmmoStore), the ammunition item's value figure (first word of
// its market data) over the rounds of its ammunition record, and the
// commander's balance. The total is the sum of the rows' costs; the drone
// flag tells whether any module is a drone controller. A module without a
// clip or a store counts their rounds as 0.
//
// RearmAll fills, for every such module, each slot of its store and then
// its clip.
//
// BuildRepairList gives the repair screen's rows for the commander's
// current ship at a price factor: the paint (its wear from the ship's
// IDefenceSystem), the hull (its IHealth; valued at the ship item's value
// figure x factor, truncated into 32 bits) and each module by index with
// an IModuleHealth and no IFixedIntegrity (valued at its item's value
// figure x factor), with the figures of PaintRepair, HullRepair and
// ModuleRepair against the commander's balance; the total is the sum of
// their charges. A ship without a defence system or health reads as fresh
// paint and a whole hull.
//
// RepairEverything repairs every row whose object is at least going live:
// the hull to health 1 (IDefenceSystem::Repair), the paint to wear 0, a
// module fully.
//
// Game thread.
#pragma once

#include <functional>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/frontend/service_cost_rows.h"
#include "game/interfaces/item_database.h"

struct StationModuleEntry {
  GameObjectHandle module;
  bool flagA = false;
  bool flagB = false;
};

class StationModuleServices {
 public:
  // Which of the ship's modules a service applies to.
  using Selection = std::function<bool(const GameObjectHandle& module)>;

  static void ApplyModuleStateFlags(const std::vector<StationModuleEntry>& entries);
  // Answers how many modules were serviced (none without a module list or
  // a selection).
  static uint32_t ApplyToWeaponSlots(const GameObjectHandle& ship, const Selection& selection);
};

// One row of the rearm screen. The drone row (filled by the station
// service from its market) has no module and no ammunition item.
struct RestockRow {
  GameObjectHandle module;
  oStringA label;
  ItemHandle ammunition;
  RestockFigures figures;
  // Rounds of the purchase pending for this row.
  uint32_t quantity = 0;
  bool isDrone = false;
};

struct RestockList {
  std::vector<RestockRow> rows;
  uint64_t total = 0;
  bool hasDrones = false;
};

void BuildRestockList(const GameObjectHandle& commander, RestockList* list);
void RearmAll(const GameObjectHandle& commander);

// One row of the repair screen: the ship (hull and paint rows) or a module.
struct RepairRow {
  GameObjectHandle object;
  bool isHull = false;
  bool isPaint = false;
  oStringA label;
  RepairFigures figures;
  // Health the pending repair of this row adds.
  float amount = 0.0f;
};

struct RepairList {
  std::vector<RepairRow> rows;
  uint64_t total = 0;
};

void BuildRepairList(const GameObjectHandle& commander, float factor, RepairList* list);
void RepairEverything(const std::vector<RepairRow>& rows);
