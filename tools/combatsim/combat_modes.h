// The combat simulator's modes: each a row of one table, named on the
// command line ("combatsim <mode> <arguments>"), run in a started
// CombatWorld and writing its report as text. A mode answers 0 when it
// ran, else 1 with the reason in its report. Later modes join the table.
//
// rack <ship>: spawns the ship and prints
//   - its slot table: slot, category mask, fitted item, module object id,
//     module life state ("-" for an empty slot);
//   - the loadout validation of the scripted swaps (each candidate in a
//     slot of the ship that has one): whether it fits, the problem mask and
//     the problem keys in rule order;
//   - a histogram of the external hit layout's picks over 10,000 points
//     drawn evenly in the box around its spheres (fixed seed), by slot
//     ("none" for a point no sphere holds).
#pragma once

#include <string>
#include <vector>

class CombatWorld;

struct CombatMode {
  const char* name;
  const char* usage;  // the arguments
  int (*run)(CombatWorld& world, const std::vector<std::string>& arguments, std::string* report);
};

const std::vector<CombatMode>& CombatModes();
const CombatMode* FindCombatMode(const std::string& name);

int RunRackMode(CombatWorld& world, const std::vector<std::string>& arguments, std::string* report);
