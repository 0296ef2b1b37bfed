/*
 * Holds the table of modes the simulator can run, the lookup by name, and the rack mode itself. A
 * caller finds a row with FindCombatMode and calls its function pointer with a world, the
 * arguments and a report string to append to. RunRackMode spawns the ship, lets the world run
 * until its modules are live, then passes the same rack to SlotTable, Swaps and Histogram in that
 * order. Failures are told as text in the report and as a result of 1.
 */
#include "tools/combatsim/combat_modes.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <random>

#include "engine/replication/net_object_record.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/module_hit_layout.h"
#include "game/interfaces/module_rack_records.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/ship_modules/loadout_validation.h"
#include "game/ship_modules/module_hit_layout.h"
#include "tools/combatsim/combat_text.h"
#include "tools/combatsim/combat_world.h"

namespace combat_modes {

// The swaps the rack mode validates: a candidate item for a named slot.
struct ScriptedSwap {
  const char* slot;
  const char* item;
};
// Rows are independent: the loop in Swaps fits nothing itself, so Hardpoint1 can appear twice with
// different candidates.
constexpr ScriptedSwap kScriptedSwaps[] = {
    {"Hardpoint1", "StandInBurstLaser"}, {"Hardpoint2", "StandInBurstLaser"},
    {"Hardpoint1", "StandInCargoRack"},  {"PowerPlant", "StandInCargoRack"},
    {"Armour", "StandInHeavyArmour"},    {"FuelTank", "StandInLargeFuelTank"},
    {"CargoRack2", "StandInCargoRack"},  {"ShieldGenerator", "StandInLifeSupport"},
};
constexpr uint32_t kPickPoints = 10000;
// A constant seed keeps the histogram comparable between runs. The standard leaves the algorithm
// of uniform_real_distribution open, so another standard library may give slightly different
// counts.
constexpr uint32_t kPickSeed = 81;

using combat_text::Format;

// Changes only the ASCII letters A to Z, whatever the locale; digits, underscores and other bytes
// pass through. Histogram needs it for the layout key, where a ship item "AbC" becomes
// "abc_external".
std::string Lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

void SlotTable(IModuleProvider& rack, std::string* report) {
  *report += Format("%-4s %-18s %-18s %-24s %-24s %s\n", "slot", "name", "category", "item", "module", "state");
  // The range is half open and starts at FirstSlot, so the index printed is the rack's own and
  // need not begin at 0.
  for (uint32_t i = rack.FirstSlot(); i < rack.EndSlot(); ++i) {
    // Declared inside the loop so that an empty slot can't show the item of the slot before it.
    ItemHandle item;
    const bool fitted = rack.ItemInSlot(i, &item);
    const GameObjectHandle module = rack.ModuleInSlot(i);
    *report += Format("%-4u %-18s 0x%016" PRIX64 " %-24s %-24s %s\n", i, rack.SlotName(i).Text(),
                      rack.SlotCategoryMask(i), fitted && !item.IsEmpty() ? item.GetName().Text() : "-",
                      module.IsSet() ? module.GetIdText().Text() : "-",
                      module.IsSet() ? NetObjectRecord::LifeStateName(module.GetState()) : "-");
  }
}

// Reports two answers side by side for each row: the rack's own yes or no from CanFitItem, and the
// problem mask and keys from ValidateLoadout.
void Swaps(CombatWorld& world, const GameObjectHandle& ship, IModuleProvider& rack, std::string* report) {
  IItemDatabase* items = world.Items();
  for (const ScriptedSwap& swap : kScriptedSwaps) {
    const int32_t slot = rack.SlotIndexByName(swap.slot);
    // A negative index means the ship has no slot of that name; the row is left out of the report.
    if (slot < 0) continue;
    // Without an item database the candidate is an empty handle, and the row is still validated
    // and printed.
    const ItemHandle candidate = items != nullptr ? items->FindItem(swap.item) : ItemHandle();
    LoadoutProblemMask problems = 0;
    oArray<oStringA> keys;
    ValidateLoadout(ship, static_cast<uint32_t>(slot), candidate, problems, &keys);
    std::string keyText;
    for (const oStringA& key : keys) keyText += std::string(keyText.empty() ? "" : ", ") + key.Text();
    *report += Format("swap %-16s <- %-22s fits %-3s problems 0x%03X keys [%s]\n", swap.slot, swap.item,
                      rack.CanFitItem(candidate, swap.slot) ? "yes" : "no", problems, keyText.c_str());
  }
}

// The slot of a picked module by its IModule, else "none".
std::string SlotOf(const GameObjectHandle& module) {
  const IModule* m = module.IsSet() ? module.GetInterfacePlain<IModule>() : nullptr;
  return m != nullptr ? std::string(m->GetSlotName().Text()) : std::string("none");
}

// Returns false, which becomes exit code 1, when there is nothing to sample. Otherwise the counts
// add up to kPickPoints, so a slot with 2500 picks was hit by a quarter of the points.
bool Histogram(CombatWorld& world, const GameObjectHandle& ship, IModuleProvider& rack, std::string* report) {
  auto* layout = ship.GetInterfacePlain<IModuleHitLayout>();
  const IModuleTables* tables = world.Tables();
  if (layout == nullptr || tables == nullptr) {
    *report += "the ship has no hit layout\n";
    return false;
  }
  for (uint32_t i = rack.FirstSlot(); i < rack.EndSlot(); ++i) {
    const GameObjectHandle module = rack.ModuleInSlot(i);
    // Registration is finished for the whole rack before the first pick is taken.
    if (module.IsSet()) layout->RegisterModule(module);
  }
  // The box around the external spheres.
  const auto* record = static_cast<const ModuleHitLayoutRecord*>(
      tables->FindHitLayout((Lowered(ship.GetInterfacePlain<ISpaceShip>() != nullptr
                                         ? ship.GetInterfacePlain<ISpaceShip>()->GetItemName().Text()
                                         : "") +
                             "_external")
                                .c_str()));
  // The box below starts from entry 0, so a record without entries has to stop here.
  if (record == nullptr || record->count == 0) {
    *report += "the ship's external hit layout is empty\n";
    return false;
  }
  float low[3], high[3];
  for (int axis = 0; axis < 3; ++axis) {
    // Starting from a real centre rather than from zero keeps the origin out of the box when no
    // sphere reaches it.
    low[axis] = high[axis] = record->entries.Get()[0].centre[axis];
  }
  for (uint32_t e = 0; e < record->count; ++e) {
    const ModuleHitLayoutEntry& entry = record->entries.Get()[e];
    for (int axis = 0; axis < 3; ++axis) {
      // Spheres at 2 with radius 1 and at 5 with radius 0.5 give 1 to 5.5 on that axis. Entry 0 is
      // visited again here because its radius hasn't been counted yet.
      low[axis] = std::min(low[axis], entry.centre[axis] - entry.radius);
      high[axis] = std::max(high[axis], entry.centre[axis] + entry.radius);
    }
  }
  std::mt19937 random(kPickSeed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::map<std::string, uint32_t> counts;
  for (uint32_t i = 0; i < kPickPoints; ++i) {
    float at[3];
    // Each point takes three draws in x, y, z order; an extra draw or another order would change
    // every later point and so the counts.
    for (int axis = 0; axis < 3; ++axis) at[axis] = low[axis] + (high[axis] - low[axis]) * unit(random);
    // A slot seen for the first time starts at 0. The map sorts by slot name, so the printed order
    // doesn't depend on which slot was picked first.
    ++counts[SlotOf(layout->PickModuleAtPoint(oVector4(at[0], at[1], at[2], 1.0f)))];
  }
  *report += Format("hit layout picks over %u points in (%.1f %.1f %.1f)-(%.1f %.1f %.1f):\n", kPickPoints, low[0],
                    low[1], low[2], high[0], high[1], high[2]);
  for (const auto& [slot, count] : counts) *report += Format("  %-18s %u\n", slot.c_str(), count);
  return true;
}

}  // namespace combat_modes

const std::vector<CombatMode>& CombatModes() {
  // Built once on the first call and kept until the program ends, so the pointers FindCombatMode
  // hands out stay valid.
  static const std::vector<CombatMode> modes = {
      {"rack", "<ship>", &RunRackMode},
      {"shields", "<ship> [--script <file>]", &RunShieldsMode},
      {"firing",
       "<ship> [--seconds <n>] [--trigger <from> <to>] [--pulse <from> <to>] [--heatsink <at>]... [--chaff <at>]... "
       "[--ecm <from> <to>] [--target <ship> <x> <y> <z>] [--pip <at> <weapons|engines|systems|reset>]... [--scan "
       "<from> <to>]",
       &RunFiringMode},
      {"cargo",
       "<ship> [--seconds <n>] [--load <commodity> <n>] [--eject <at> <n>]... [--scoop <from> <to>] "
       "[--target-canister <n>]",
       &RunCargoMode},
      {"duel", "[--fighter <ship>] [--freighter <ship>] [--range <m>] [--seconds <n>] [--trigger <from> <to>]",
       &RunDuelMode},
  };
  return modes;
}

const CombatMode* FindCombatMode(const std::string& name) {
  for (const CombatMode& mode : CombatModes()) {
    // Compares the characters, with case: "Rack" finds nothing and the caller gets null.
    if (name == mode.name) return &mode;
  }
  return nullptr;
}

int RunRackMode(CombatWorld& world, const std::vector<std::string>& arguments, std::string* report) {
  if (arguments.size() != 1) {
    *report += "usage: combatsim rack <ship>\n";
    return 1;
  }
  std::string error;
  const GameObjectHandle ship = world.SpawnShip(arguments[0], &error);
  if (!ship.IsSet()) {
    *report += error + "\n";
    return 1;
  }
  auto* rack = ship.GetInterfacePlain<IModuleProvider>();
  if (rack == nullptr) {
    *report += "\"" + arguments[0] + "\" has no module rack\n";
    return 1;
  }
  // Every module the rack made is live before the table is read.
  const bool settled = world.RunUntil([&] {
    if (!rack->IsSettled()) return false;
    for (uint32_t i = rack->FirstSlot(); i < rack->EndSlot(); ++i) {
      const GameObjectHandle module = rack->ModuleInSlot(i);
      // An empty slot doesn't hold up the wait; only a module that exists and isn't live yet does.
      if (module.IsSet() && !module.IsLive()) return false;
    }
    return true;
  });
  *report += combat_modes::Format("ship %s: %u slots%s\n", arguments[0].c_str(), rack->SlotCount(),
                                  settled ? "" : " (not settled: a module is still waiting)");
  combat_modes::SlotTable(*rack, report);
  combat_modes::Swaps(world, ship, *rack, report);
  // Histogram stands left of && so that it runs and reports even when the ship didn't settle; the
  // result is 0 only when both succeeded.
  return combat_modes::Histogram(world, ship, *rack, report) && settled ? 0 : 1;
}
