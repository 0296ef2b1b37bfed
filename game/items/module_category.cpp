/*
 * Turns module category masks and weapon mode numbers into display names, and tests a mask against
 * a fixed set of categories. Both name tables are indexed directly by bit or mode number, so the
 * order of their entries is part of the data's meaning. Numbers outside a table give an empty
 * text, not null, so callers can print the result unchecked.
 */
#include "game/items/module_category.h"

namespace {

// The position in this table is the bit number: "Drive" is bit 0 and "DestroyedCapShipModule" bit
// 35. The empty entry holds the place of bit 13; removing it would shift each later name down by
// one bit.
const char* const kCategoryNames[ModuleCategory::kNamedBits] = {"Drive",
                                                                "Thruster",
                                                                "ShieldEmitter",
                                                                "ShieldGenerator",
                                                                "Armour",
                                                                "Radar",
                                                                "Hardpoint",
                                                                "Ammunition",
                                                                "FrameShiftDrive",
                                                                "Generator",
                                                                "FuelTank",
                                                                "HeatSink",
                                                                "HeatRadiator",
                                                                "",
                                                                "LandingPad",
                                                                "DockingBayDoor",
                                                                "LandingGear",
                                                                "InnerDockModule",
                                                                "ShieldBank",
                                                                "PowerDistributorModule",
                                                                "Cockpit",
                                                                "MainEngine",
                                                                "LifeSupport",
                                                                "CargoHatch",
                                                                "Repair",
                                                                "DockingComputer",
                                                                "Utility",
                                                                "PaintJob",
                                                                "CargoRack",
                                                                "DroneControl",
                                                                "ExplorationScannerType",
                                                                "FuelScoop",
                                                                "Refinery",
                                                                "Decal",
                                                                "CapShipObjective",
                                                                "DestroyedCapShipModule"};

const char* const kWeaponModeNames[5] = {"ForwardFire", "Gimbal", "TargetOnly", "FireAtWill", "NoMode"};

}  // namespace

namespace ModuleCategory {

const char* BitName(uint32_t bit) { return bit < kNamedBits ? kCategoryNames[bit] : ""; }

// The separator depends on the count of set bits, not on the text so far. Bits 12, 13 and 14
// together give "HeatRadiator||LandingPad", and bit 13 alone gives an empty text instead of
// "None".
oStringA ToText(uint64_t mask) {
  oStringA text;
  uint32_t count = 0;
  for (uint32_t bit = 0; bit < kNamedBits; ++bit) {
    // The 1 must be 64 bits wide, since bits 32 to 35 are tested too and shifting a 32-bit value
    // that far is undefined.
    if ((mask & (uint64_t{1} << bit)) == 0) continue;
    if (count > 0) text.AppendChar('|');
    text.AppendCString(kCategoryNames[bit]);
    ++count;
  }
  return count > 0 ? text : oStringA("None");
}

// The cast drops bits 32 to 63, so "Refinery" (bit 32) alone never matches. A mask of 0x8 (bit 3,
// "ShieldGenerator") does match, while 0x1 ("Drive") does not.
bool MatchesSet(uint64_t mask) { return (static_cast<uint32_t>(mask) & kMatchSet) != 0; }

}  // namespace ModuleCategory

// The mode is signed, so the lower bound matters: -1 would otherwise index before the table.
const char* WeaponModeName(int32_t mode) { return mode >= 0 && mode < 5 ? kWeaponModeNames[mode] : ""; }
