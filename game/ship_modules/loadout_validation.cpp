/*
 * Judges a module rack as if one slot held the candidate. ValidateLoadout turns the ship's rack
 * and figures into plain values, and ValidateLoadoutModules runs the count, mass, power and cargo
 * checks on them. The list of fitted modules is never edited: the count and power checks swap the
 * candidate in while they read, and the mass and cargo checks correct the ship's totals by the
 * difference between the old and new module.
 */
#include "game/ship_modules/loadout_validation.h"

#include "galaxy/systems/game_services.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/ship_mass.h"
#include "game/interfaces/ship_module.h"

using namespace LoadoutCategory;

namespace {

// One rule on how many modules may carry a category bit; bit is a bit number, which Bit() turns
// into a mask.
struct CountRule {
  uint32_t bit;
  const char* missing;  // null: none is allowed
  const char* tooMany;  // null: any number is allowed
};

// Categories without a row, such as kCargoRack, may occur any number of times.
const CountRule kCountRules[] = {
    {kFrameShiftDrive, "$OutfittingLoadoutProblem_MustHaveAnFSD;", "$OutfittingLoadoutProblem_NoMoreThanOneFSD;"},
    {kLifeSupport, "$OutfittingLoadoutProblem_MustHaveALifeSupport;",
     "$OutfittingLoadoutProblem_NoMoreThanOneLifeSupport;"},
    {kRadar, "$OutfittingLoadoutProblem_MustHaveASensor;", "$OutfittingLoadoutProblem_NoMoreThanOne;"},
    {kPowerDistributorModule, "$OutfittingLoadoutProblem_MustHaveAPowerDistributor;",
     "$OutfittingLoadoutProblem_NoMoreThanOnePowerDistributor;"},
    {kFuelTank, "$OutfittingLoadoutProblem_MustHaveAFuelTank;", "$OutfittingLoadoutProblem_NoMoreThanOneFuelTank;"},
    {kShieldGenerator, nullptr, "$OutfittingLoadoutProblem_NoMoreThanOneShieldGenerator;"},
    {kMainEngine, "$OutfittingLoadoutProblem_MustHaveAMainEngine;",
     "$OutfittingLoadoutProblem_NoMoreThanOneMainEngine;"},
    {kRefinery, nullptr, "$OutfittingLoadoutProblem_NoMoreThanOneRefinery;"},
    {kGenerator, "$OutfittingLoadoutProblem_AtLeastOneGenerator;", nullptr},
    {kFuelScoop, nullptr, "$OutfittingLoadoutProblem_NoMoreThanOneFuelScoop;"},
};

// Several violations can share one bit: a missing radar and a missing fuel tank set
// kLoadoutMissingModule once but append two keys.
void Violate(LoadoutProblemMask& problems, uint32_t bit, oArray<oStringA>* texts, const char* key) {
  problems |= bit;
  if (texts != nullptr && key != nullptr) texts->Append(oStringA(key));
}

// The module in slot i of the changed loadout.
const LoadoutModule& ModuleAt(const std::vector<LoadoutModule>& fitted, uint32_t slot, const LoadoutModule& candidate,
                              uint32_t i) {
  // The callers loop over the fitted size, so the candidate is seen only if slot is an index into
  // fitted.
  return i == slot ? candidate : fitted[i];
}

// Cargo and fuel count at full capacity: a tank of mass 2 that holds 16 weighs 18.
float CarriedMass(const LoadoutModule& module) {
  return module.present ? module.mass + module.cargoCapacity + module.fuelCapacity : 0.0f;
}

}  // namespace

// The category is set before the Has() tests that depend on it. Figures tied to a category stay 0
// for other modules, so an item without the main engine bit has an engine mass limit of 0; fuel
// capacity and power draw are read for every item.
LoadoutModule LoadoutModule::FromItem(const ItemHandle& item) {
  LoadoutModule module;
  if (item.IsEmpty()) return module;
  const ModuleItemRecord record(item);
  module.present = true;
  module.category = record.CategoryMask();
  module.mass = item.GetMass();
  if (module.Has(kCargoRack)) module.cargoCapacity = record.CargoCapacity();
  module.fuelCapacity = record.FuelCapacity();
  if (module.Has(kGenerator)) module.powerOutput = record.PowerOutput();
  module.hasPowerDraw = record.HasPowerDraw();
  module.powerDraw = record.PowerDraw();
  if (module.Has(kMainEngine)) module.engineMassLimit = record.EngineMassLimit();
  if (module.Has(kShieldGenerator)) module.shieldMaxHullMass = record.ShieldMaxHullMass();
  return module;
}

// A module counts towards each rule whose bit it carries. With no shield generator the count is 0
// but that rule has no missing key, so it passes; with two, the tooMany key is reported. The loop
// goes on after a violation to collect the others.
bool CheckModuleCountRules(const oArray<uint64_t>& categories, LoadoutProblemMask& problems, oArray<oStringA>* texts) {
  bool ok = true;
  for (const CountRule& rule : kCountRules) {
    uint32_t count = 0;
    for (uint64_t category : categories) count += (category & Bit(rule.bit)) != 0 ? 1 : 0;
    if (count < 1 && rule.missing != nullptr) {
      Violate(problems, kLoadoutMissingModule, texts, rule.missing);
      ok = false;
    } else if (count > 1 && rule.tooMany != nullptr) {
      Violate(problems, kLoadoutTooManyModules, texts, rule.tooMany);
      ok = false;
    }
  }
  return ok;
}

bool CheckLoadoutModuleCounts(const std::vector<LoadoutModule>& fitted, uint32_t slot, const LoadoutModule& candidate,
                              LoadoutProblemMask& problems, oArray<oStringA>* texts) {
  oArray<uint64_t> categories;
  for (uint32_t i = 0; i < fitted.size(); ++i) {
    const LoadoutModule& module = ModuleAt(fitted, slot, candidate, i);
    // An empty slot becomes category 0, which no rule counts.
    categories.Append(module.present ? module.category : 0);
  }
  return CheckModuleCountRules(categories, problems, texts);
}

// Compares the output of all generators with the draw of the vital modules only. Output 10 covers
// draws of 6 and 4, as equality passes, but not 6 and 5.
bool CheckVitalModulePower(const std::vector<LoadoutModule>& fitted, uint32_t slot, const LoadoutModule& candidate,
                           LoadoutProblemMask& problems, oArray<oStringA>* texts) {
  float generated = 0.0f;
  float vital = 0.0f;
  for (uint32_t i = 0; i < fitted.size(); ++i) {
    const LoadoutModule& module = ModuleAt(fitted, slot, candidate, i);
    if (!module.present) continue;
    if (module.Has(kGenerator)) generated += module.powerOutput;
    if ((module.category & kVitalMask) != 0 && module.hasPowerDraw) vital += module.powerDraw;
  }
  if (generated >= vital) return true;
  Violate(problems, kLoadoutNotEnoughPower, texts, "$OutfittingLoadoutProblem_NotEnoughPowerToSupportVitalModules;");
  return false;
}

// Takes the old module off the laden mass and adds the candidate: 300 laden, 20 removed and 32
// added gives 312. Violations here show only in the mask, as there is no text list.
bool CheckLoadoutMass(const std::vector<LoadoutModule>& fitted, uint32_t slot, const LoadoutModule& candidate,
                      const LoadoutShipFigures& ship, LoadoutProblemMask& problems) {
  const LoadoutModule empty;
  // A slot past the end counts as empty, so nothing is taken off for it.
  const LoadoutModule& current = slot < fitted.size() ? fitted[slot] : empty;
  const float laden = ship.ladenMass - CarriedMass(current) + CarriedMass(candidate);
  bool ok = true;

  const int32_t engineSlot = FindSlotWithCategory(fitted, static_cast<uint32_t>(Bit(kMainEngine)),
                                                  static_cast<uint32_t>(Bit(kMainEngine) >> 32));
  // Stays 0 if no engine is found or its slot is being emptied, so any positive laden mass is then
  // too heavy.
  float engineLimit = 0.0f;
  if (engineSlot >= 0) {
    // When the engine's own slot is changed, the limit has to come from the candidate, not from
    // the engine being replaced.
    const LoadoutModule& engine = static_cast<uint32_t>(engineSlot) == slot ? candidate : fitted[engineSlot];
    if (engine.present) engineLimit = engine.engineMassLimit;
  }
  if (laden > engineLimit) {
    problems |= kLoadoutTooHeavyForEngine;
    ok = false;
  }
  // Tested only when the candidate itself is a shield generator, and against the hull mass, not
  // the laden mass.
  if (candidate.present && candidate.Has(kShieldGenerator) && ship.hullMass > candidate.shieldMaxHullMass) {
    problems |= kLoadoutTooHeavyForShield;
    ok = false;
  }
  return ok;
}

// Corrects the ship's total by the two racks. With capacity 64 and 40 used, replacing a 32 rack by
// a 16 one leaves 48 and passes; emptying the slot leaves 32 and fails.
bool CheckCargoCapacity(const std::vector<LoadoutModule>& fitted, uint32_t slot, const LoadoutModule& candidate,
                        const LoadoutShipFigures& ship, LoadoutProblemMask& problems) {
  int32_t capacity = ship.cargoCapacity;
  if (candidate.present && candidate.Has(kCargoRack)) capacity += static_cast<int32_t>(candidate.cargoCapacity);
  if (slot < fitted.size() && fitted[slot].present && fitted[slot].Has(kCargoRack)) {
    capacity -= static_cast<int32_t>(fitted[slot].cargoCapacity);
  }
  if (capacity >= ship.cargoUsed) return true;
  problems |= kLoadoutCargoDoesNotFit;
  return false;
}

// The halves form one 64-bit mask, so high bit 0 stands for category bit 32. A zero mask finds
// nothing.
int32_t FindSlotWithCategory(const std::vector<LoadoutModule>& fitted, uint32_t low, uint32_t high) {
  const uint64_t mask = (static_cast<uint64_t>(high) << 32) | low;
  for (uint32_t i = 0; i < fitted.size(); ++i) {
    if (fitted[i].present && (fitted[i].category & mask) != 0) return static_cast<int32_t>(i);
  }
  return -1;
}

bool ValidateLoadoutModules(const std::vector<LoadoutModule>& fitted, uint32_t slot, const LoadoutModule& candidate,
                            const LoadoutShipFigures& ship, LoadoutProblemMask& problems, oArray<oStringA>* texts) {
  // Each result is held in a local first; chaining the calls with && would stop at the first
  // failure and lose the later problems.
  const bool counts = CheckLoadoutModuleCounts(fitted, slot, candidate, problems, texts);
  const bool mass = CheckLoadoutMass(fitted, slot, candidate, ship, problems);
  const bool power = CheckVitalModulePower(fitted, slot, candidate, problems, texts);
  const bool cargo = CheckCargoCapacity(fitted, slot, candidate, ship, problems);
  return counts && mass && power && cargo;
}

bool ValidateLoadout(const GameObjectHandle& ship, uint32_t slot, const ItemHandle& candidate,
                     LoadoutProblemMask& problems, oArray<oStringA>* texts) {
  const auto* rack = ship.GetInterface<IModuleProvider>();
  if (rack == nullptr) return false;
  std::vector<LoadoutModule> fitted;
  for (int32_t i = rack->GetFirstModuleIndex(); i <= rack->GetLastModuleIndex(); ++i) {
    const GameObjectHandle module = rack->GetModuleHandle(i);
    const auto* identity = module.IsSet() ? module.GetInterfacePlain<IModule>() : nullptr;
    // An empty position still adds an entry, so that later modules keep their place and slot,
    // matched against places counted from 0, finds the right one.
    fitted.push_back(LoadoutModule::FromItem(identity != nullptr ? identity->GetItem() : ItemHandle()));
  }
  // Figures whose interface the ship lacks stay 0.
  LoadoutShipFigures figures;
  if (const auto* mass = ship.GetInterfacePlain<IShipMass>()) {
    // 3 joins mass flags 1 and 2; cargo and fuel are added below.
    figures.ladenMass = mass->GetMass(3);
    figures.hullMass = mass->GetMass(1);
  }
  if (const auto* cargo = ship.GetInterfacePlain<ICargoContainer>()) {
    figures.ladenMass += cargo->GetCargoMass();
    figures.cargoCapacity = cargo->GetCapacity();
    figures.cargoUsed = cargo->GetUsedSlots();
  }
  if (const auto* fuel = ship.GetInterfacePlain<IFuelManager>()) {
    // Uses the tank's capacity rather than its present level, in line with CarriedMass, so a
    // loadout does not pass just because the tank is low.
    figures.ladenMass += fuel->ActiveTankCapacity() + fuel->FixedFuelAmount();
  }
  return ValidateLoadoutModules(fitted, slot, LoadoutModule::FromItem(candidate), figures, problems, texts);
}
