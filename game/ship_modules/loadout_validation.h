// Loadout validation: whether a ship stays a valid ship when one slot of
// its module rack holds a candidate module instead (or nothing). The checks
// OR their reasons into a problem mask (LoadoutProblemMask) and append a
// localisation key per violated count or power rule to an optional text
// list; every check always runs, so the mask and the texts collect every
// violation, the count rules' keys in rule order and the power key last.
//
// The rules work on LoadoutModule values (what the checks read of a
// module's item data); ValidateLoadout gathers them from the ship's rack,
// mass registry, cargo container and fuel manager. Nothing is logged and
// nothing but the mask and the texts changes. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"

// The problem mask's bits.
enum LoadoutProblem : uint32_t {
  kLoadoutMissingModule = 0x08,
  kLoadoutTooManyModules = 0x10,
  kLoadoutNotEnoughPower = 0x20,
  kLoadoutTooHeavyForEngine = 0x40,
  kLoadoutTooHeavyForShield = 0x80,
  kLoadoutCargoDoesNotFit = 0x100,
};
using LoadoutProblemMask = uint32_t;

namespace LoadoutCategory {
inline constexpr uint32_t kShieldGenerator = 3;
inline constexpr uint32_t kRadar = 5;
inline constexpr uint32_t kFrameShiftDrive = 8;
inline constexpr uint32_t kGenerator = 9;
inline constexpr uint32_t kFuelTank = 10;
inline constexpr uint32_t kPowerDistributorModule = 19;
inline constexpr uint32_t kMainEngine = 21;
inline constexpr uint32_t kLifeSupport = 22;
inline constexpr uint32_t kCargoRack = 28;
inline constexpr uint32_t kFuelScoop = 31;
inline constexpr uint32_t kRefinery = 32;
// The modules whose draw the generators must cover.
inline constexpr uint64_t kVitalMask = 0x480528;
constexpr uint64_t Bit(uint32_t bit) { return 1ull << bit; }
}  // namespace LoadoutCategory

// What the rules read of one module (all 0 for an empty slot).
struct LoadoutModule {
  bool present = false;
  uint64_t category = 0;
  float mass = 0.0f;
  float cargoCapacity = 0.0f;  // CargoRack items
  float fuelCapacity = 0.0f;
  float powerOutput = 0.0f;  // Generator items
  bool hasPowerDraw = false;
  float powerDraw = 0.0f;
  float engineMassLimit = 0.0f;    // MainEngine items: the largest of three
  float shieldMaxHullMass = 0.0f;  // ShieldGenerator items

  bool Has(uint32_t bit) const { return (category & LoadoutCategory::Bit(bit)) != 0; }
  // Reads the item's module record (an empty handle: an empty slot).
  static LoadoutModule FromItem(const ItemHandle& item);
};

// The ship figures the mass and cargo checks read.
struct LoadoutShipFigures {
  float ladenMass = 0.0f;  // masses of flags 1 and 2, cargo, fuel at its capacity
  float hullMass = 0.0f;   // mass flag 1
  int32_t cargoCapacity = 0;
  int32_t cargoUsed = 0;
};

bool CheckModuleCountRules(const oArray<uint64_t>& categories, LoadoutProblemMask& problems, oArray<oStringA>* texts);
bool CheckLoadoutModuleCounts(const std::vector<LoadoutModule>& fitted, uint32_t slot, const LoadoutModule& candidate,
                              LoadoutProblemMask& problems, oArray<oStringA>* texts);
bool CheckVitalModulePower(const std::vector<LoadoutModule>& fitted, uint32_t slot, const LoadoutModule& candidate,
                           LoadoutProblemMask& problems, oArray<oStringA>* texts);
bool CheckLoadoutMass(const std::vector<LoadoutModule>& fitted, uint32_t slot, const LoadoutModule& candidate,
                      const LoadoutShipFigures& ship, LoadoutProblemMask& problems);
bool CheckCargoCapacity(const std::vector<LoadoutModule>& fitted, uint32_t slot, const LoadoutModule& candidate,
                        const LoadoutShipFigures& ship, LoadoutProblemMask& problems);
// The first slot whose module's category shares a bit with the mask; -1.
int32_t FindSlotWithCategory(const std::vector<LoadoutModule>& fitted, uint32_t low, uint32_t high);

// The four checks over pure values, in order.
bool ValidateLoadoutModules(const std::vector<LoadoutModule>& fitted, uint32_t slot, const LoadoutModule& candidate,
                            const LoadoutShipFigures& ship, LoadoutProblemMask& problems, oArray<oStringA>* texts);

// The four checks for a ship whose object is going live or later and has
// a module rack; false (with nothing set) for any other ship.
bool ValidateLoadout(const GameObjectHandle& ship, uint32_t slot, const ItemHandle& candidate,
                     LoadoutProblemMask& problems, oArray<oStringA>* texts);
