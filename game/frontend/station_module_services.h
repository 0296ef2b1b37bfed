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
// Game thread.
#pragma once

#include <functional>
#include <vector>

#include "engine/replication/game_object_handle.h"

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
