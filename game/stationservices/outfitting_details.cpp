/*
 * Turns a module item, or a whole ship, into the figures the outfitting screen shows, each with a
 * state telling whether a change would be better or worse. For a module, ModuleFigures::Read
 * copies raw numbers out of the item's data blocks and ModuleDetails::Build makes rows from them;
 * a built ModuleDetails can then be the base another build compares with, so the base has to be
 * built first. For a ship, OfShip gathers the present figures, WhatIf exchanges one module through
 * Contribute and then has Ranges recompute the jump ranges, and Entries packs the result. Field
 * ids index the key table and summary kinds index the figures array, so both numberings are fixed.
 */
#include "game/stationservices/outfitting_details.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/ui/ui_data_row.h"
#include "galaxy/systems/game_services.h"
#include "game/cargo/refinery.h"
#include "game/cargo/repair.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/jump_range_function.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/sensor_source.h"
#include "game/interfaces/ship_mass.h"
#include "game/weapons/weapon_records.h"

namespace OutfittingFields {

namespace {

// A key's position is its field id, so the order must follow the Field ids further down: entry 17
// is the range key and kRange is 17. The assertion after the table checks the number of entries,
// not their order.
const char* const kKeys[] = {
    "$OutfittingFieldType_Size;",
    "$OutfittingFieldType_Class;",
    "$OutfittingFieldType_Mass;",
    "$OutfittingFieldType_Integrity;",
    "$OutfittingFieldType_PowerCapacity;",
    "$OutfittingFieldType_HeatEfficiency;",
    "$OutfittingFieldType_PowerDraw;",
    "$OutfittingFieldType_EngineOptimalMass;",
    "$OutfittingFieldType_MaximumMass;",
    "$OutfittingFieldType_FSDOptimalMass;",
    "$OutfittingFieldType_MaxFuelPerJump;",
    "$OutfittingFieldType_WeaponsCapacity;",
    "$OutfittingFieldType_WeaponsRecharge;",
    "$OutfittingFieldType_EnginesCapacity;",
    "$OutfittingFieldType_EnginesRecharge;",
    "$OutfittingFieldType_SystemsCapacity;",
    "$OutfittingFieldType_SystemsRecharge;",
    "$OutfittingFieldType_Range;",
    "$OutfittingFieldType_CargoCapacity;",
    "$OutfittingFieldType_ShieldGenOptimalMass;",
    "$OutfittingFieldType_ShieldGenMaximumMass;",
    "$OutfittingFieldType_ShieldGenStrength;",
    "$OutfittingFieldType_ArmourStrength;",
    "$OutfittingFieldType_ArmourResistance;",
    "$OutfittingFieldType_ScannerType;",
    "$OutfittingFieldType_ScannerRange;",
    "$OutfittingFieldType_ScannerTimeToScan;",
    "$OutfittingFieldType_ScannerDescription;",
    "$OutfittingFieldType_AmmoClipSize;",
    "$OutfittingFieldType_AmmoMaximum;",
    "$OutfittingFieldType_AFMRepairCapacity;",
    "$OutfittingFieldType_DamageType;",
    "$OutfittingFieldType_Damage;",
    "$OutfittingFieldType_ArmourPenetration;",
    "$OutfittingFieldType_CombatEffectiveness;",
    "$OutfittingFieldType_RateOfFire;",
    "$OutfittingFieldType_DamagePerSecond;",
    "$OutfittingFieldType_ThermalLoad;",
    "$OutfittingFieldType_EffectiveRange;",
    "$OutfittingFieldType_MaximumRange;",
    "$OutfittingFieldType_OxygenTimeCapacity;",
    "$OutfittingFieldType_FuelCapacity;",
    "$OutfittingFieldType_RefineryBins;",
    "$OutfittingFieldType_Health;",
    "$OutfittingFieldType_WeaponMode;",
    "MAX FIELD",
};
static_assert(sizeof(kKeys) / sizeof(kKeys[0]) == kFieldCount + 1, "one key per field type and the marker");

// Equality is settled first, so afterwards the sign tells better from worse and the size tells
// which rule applied. With 8 against 10, a lower-is-better figure gives 2 and a higher-is-better
// figure gives -1.
int32_t Compare(bool lowerIsBetter, float value, float other) {
  if (value == other) return 0;
  if (lowerIsBetter) return value < other ? 2 : -2;
  return value > other ? 1 : -1;
}

}  // namespace

// Id 45 passes the test because the table holds one entry more than there are field types, the
// marker at its end. A larger id would read past the table.
const char* Key(uint32_t type) { return type <= kFieldCount ? kKeys[type] : "UNKNOWN FIELD"; }

// These are the ids of mass, heat efficiency, power draw, scan time and thermal load. A new field
// that is better when small must be added here, or its gains would show as losses.
bool LowerIsBetter(uint32_t type) { return type == 2 || type == 5 || type == 6 || type == 26 || type == 37; }

int32_t CompareState(uint32_t type, float value, float other) { return Compare(LowerIsBetter(type), value, other); }

// Band 0 is the best band. With top 100 and 5 bands each band is 20 wide, so a value of 30 gives
// 70 / 20 = 3.5, cut to band 3. A value of 0 gives band 5, so there is one more possible band
// number than there are bands.
oStringA BandText(float value, float top, uint32_t bands) {
  // std::clamp needs an upper bound that is not below the lower one, so a negative top is raised
  // to 0 first.
  const float v = std::clamp(value, 0.0f, std::max(top, 0.0f));
  const float width = bands != 0 ? top / static_cast<float>(bands) : 0.0f;
  // With no bands, or a top of 0 or less, the width is not positive; the band is then 0 and
  // nothing is divided by it.
  const int32_t band = width > 0.0f ? static_cast<int32_t>((top - v) / width) : 0;
  return oStringA::FromFormat("$OutfittingBand_%d;", band);
}

oStringA ClassText(uint32_t moduleClass) {
  // The test has to come before the subtraction, which is unsigned: class 9 would wrap to a huge
  // number rather than go below zero. Class 0 gives band 8 and class 8 gives band 0.
  if (moduleClass > 8) return oStringA();
  return oStringA::FromFormat("$OutfittingBand_%u;", 8 - moduleClass);
}

// Kinds 0 and 1 are the two power draws, 7 and 8 the hull and laden mass; the remaining kinds
// count as better when larger.
int32_t SummaryBenefit(uint32_t kind, float whatIf, float current) {
  const bool lower = kind == 0 || kind == 1 || kind == 7 || kind == 8;
  return Compare(lower, whatIf, current);
}

// The zero test is also true for negative zero, which "%f" would print with a minus sign. A prefix
// of "$MASS:#value=" with 2.5 gives "$MASS:#value=2.500000;".
oStringA FigureText(const char* prefix, float value) {
  return oStringA::FromFormat("%s%f;", prefix, value == 0.0f ? 0.0 : static_cast<double>(value));
}

}  // namespace OutfittingFields

// The names of the details' and the summary's field types and kinds (a
// namespace of their own: the library builds as one unit).
namespace outfitting_rows {

// Field types.
enum Field : uint32_t {
  kSize = 0,
  kClass = 1,
  kMass = 2,
  kIntegrity = 3,
  kPowerCapacity = 4,
  kHeatEfficiency = 5,
  kPowerDraw = 6,
  kEngineOptimalMass = 7,
  kMaximumMass = 8,
  kFsdOptimalMass = 9,
  kMaxFuelPerJump = 10,
  // Ids 12 to 16 have no names here. Build reaches them as kWeaponsCapacity + i for the
  // distributor's six figures, so these ids must stay consecutive.
  kWeaponsCapacity = 11,
  kRange = 17,
  kCargoCapacity = 18,
  kShieldGenOptimalMass = 19,
  kShieldGenMaximumMass = 20,
  kScannerRange = 25,
  kScannerTimeToScan = 26,
  kAmmoClipSize = 28,
  kAmmoMaximum = 29,
  kRepairCapacity = 30,
  kDamageType = 31,
  kDamage = 32,
  kArmourPenetration = 33,
  kCombatEffectiveness = 34,
  kRateOfFire = 35,
  kDamagePerSecond = 36,
  kThermalLoad = 37,
  kOxygenTimeCapacity = 40,
  kFuelCapacity = 41,
  kRefineryBins = 42,
  kHealth = 43,
  kWeaponMode = 44,
};

// Category bits the details choose their rows by, besides the loadout
// rules' own.
constexpr uint32_t kArmour = 4;
constexpr uint32_t kHardpoint = 6;
constexpr uint32_t kRepair = 24;
constexpr uint32_t kPaintJob = 27;
constexpr uint32_t kDecal = 33;
// The mount record's scanner kind.
constexpr uint32_t kScannerMount = 0x400;
// Mount kinds without a magazine of their own.
constexpr uint32_t kNoAmmunitionMounts = 0x2 | 0x10;
// The health block's maximum health (the integrity figure).
constexpr uint32_t kHealthBlockBytes = 12;
// The refinery's record: its bin count.
constexpr uint32_t kRefinerySlot = RefineryModule::kRecordWord * 4;

// Limits the damage figures to 0..1 for display. Build still compares the figure before this
// limit.
float Clamped(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace outfitting_rows

// Starts from the defaults and overwrites what the item's categories and data blocks provide. The
// category tests are separate ifs, so an item with several categories has the figures of each
// filled in; choosing between them is left to Build.
ModuleFigures ModuleFigures::Read(const ItemHandle& item, const IItemDatabase* items) {
  using namespace OutfittingFields;
  using namespace outfitting_rows;
  using namespace ModuleItemLayout;
  using namespace LoadoutCategory;
  ModuleFigures f;
  f.module = LoadoutModule::FromItem(item);
  if (item.IsEmpty()) return f;
  const ModuleItemRecord record(item);
  f.size = record.ModuleSize();
  f.moduleClass = record.ModuleClass();
  f.integrity = record.BlockFloat(kHealthBlock, 0, kHealthBlockBytes);
  const LoadoutModule& m = f.module;
  if (m.Has(kGenerator)) f.heat = record.BlockFloat(kGeneratorBlock, kGeneratorHeatPerPower, kGeneratorBlockBytes);
  if (m.Has(kFrameShiftDrive)) {
    JumpRecordValues jump;
    // Both jump figures are taken from one record, so they are filled together or both stay 0.
    if (record.JumpValues(&jump)) {
      f.fsdOptimalMass = jump.optimalMass;
      f.maxFuelPerJump = jump.maxFuel;
    }
  }
  if (m.Has(kPowerDistributorModule)) {
    uint32_t count = 0;
    // Without the block the count stays 0 and the loop below copies nothing.
    if (const uint8_t* block = record.Block(kDistributorBlock, kDistributorBlockBytes)) {
      std::memcpy(&count, block + kDistributorEntryCount, sizeof(count));
    }
    // Each entry fills two floats of distributor[6], so a fourth entry in the data would be
    // written past the end of the array.
    count = std::min(count, 3u);
    if (const uint8_t* entries = record.BlockArray(kDistributorBlock, kDistributorEntries, kDistributorBlockBytes,
                                                   uint64_t{count} * kDistributorEntryBytes)) {
      // Entry i fills places 2i and 2i + 1: entry 1 puts its capacity in place 2 and its recharge
      // in place 3. The offsets 4 and 8 step over the id at the start of the entry.
      for (uint32_t i = 0; i < count; ++i) {
        // {id, capacity, recharge per second, exponent}
        std::memcpy(&f.distributor[2 * i], entries + i * kDistributorEntryBytes + 4, sizeof(float));
        std::memcpy(&f.distributor[2 * i + 1], entries + i * kDistributorEntryBytes + 8, sizeof(float));
      }
    }
  }
  if (m.Has(kRadar)) {
    // The radar and the repair module keep their settings under the same record id, so the
    // category test is what decides which structure the bytes are read as.
    if (const uint8_t* radar = record.Block(kFurtherModuleRecord, sizeof(RadarSettings))) {
      std::memcpy(&f.sensorRange, radar + offsetof(RadarSettings, range), sizeof(float));
    }
  }
  if (m.Has(kShieldGenerator)) {
    f.shieldOptimalMass = record.BlockFloat(kShieldGeneratorBlock, kShieldOptimalMass, kShieldGeneratorBlockBytes);
  }
  if (m.Has(kRepair)) {
    if (const uint8_t* repair = record.Block(kFurtherModuleRecord, sizeof(RepairModuleData))) {
      RepairModuleData data;
      std::memcpy(&data, repair, sizeof(data));
      // For example, 2 units of ammunition a second at 0.5 repair per unit gives a capacity of 1.
      f.repairCapacity = data.ammoPerSecond * data.repairPerAmmo;
    }
  }
  if (m.Has(kRefinery)) {
    if (const uint8_t* bins = record.Block(kRefinerySlot, sizeof(uint32_t))) {
      std::memcpy(&f.refineryBins, bins, sizeof(uint32_t));
    }
  }
  if (m.Has(kHardpoint)) {
    const WeaponItemRecord weapon(item);
    f.mountFlags = weapon.Hardpoint<uint32_t>(WeaponLayout::kHardpointKindBits);
    // The scanner bit is tested first: a mount that has it is read as a scanner, and hasWeapon
    // stays false even if the item also holds a weapon record.
    if ((f.mountFlags & kScannerMount) != 0) {
      const uint8_t* scanner = weapon.DeviceRecord(WeaponLayout::kScannerRecordBytes);
      f.scannerRange = WeaponItemRecord::DeviceField<float>(scanner, WeaponLayout::kScannerRange);
      f.scannerTime = WeaponItemRecord::DeviceField<float>(scanner, WeaponLayout::kScannerScanTime);
    } else if (weapon.HasWeaponRecord()) {
      f.hasWeapon = true;
      f.weaponMode = weapon.Weapon<int32_t>(WeaponLayout::kDefaultWeaponMode);
      f.thermalLoad = weapon.Weapon<float>(WeaponLayout::kHeatPerShot);
      f.clipSize = weapon.Weapon<uint32_t>(WeaponLayout::kClipSize);
      // The weapon record gives the clip size, but the maximum comes from a separate item that the
      // weapon names. Without an item database or a named ammunition item the maximum stays 0.
      const char* ammunition = record.DefaultAmmunition();
      if (items != nullptr && ammunition != nullptr) {
        f.ammoMaximum = ModuleItemRecord(items->FindItem(ammunition)).AmmunitionRounds();
      }
    }
  }
  return f;
}

// Records the compared figure for later builds and appends one row. The benefit stays 0 when there
// is no base, when the base has no figure for this type, or when the row does not compare. A
// comparing type must be below kFieldCount because it indexes values_.
void ModuleDetails::Add(uint32_t type, UIValueRef value, uint32_t rowType, float compared, bool compares) {
  using namespace OutfittingFields;
  using namespace outfitting_rows;
  int32_t benefit = 0;
  float base = 0.0f;
  if (compares) {
    if (base_ != nullptr && base_->Compared(type, &base)) benefit = CompareState(type, compared, base);
    // One bit per field type; the 45 types fit into the 64 bits.
    held_ |= uint64_t{1} << type;
    values_[type] = compared;
  }
  // The figure is recorded before this test, so Compared still answers when the row array could
  // not be created.
  if (!rows_) return;
  rows_->Append(UIData::Fields<4>()
                    .Text("label", Key(type))
                    .Value("value", std::move(value))
                    .UInt("type", rowType)
                    .Int("benefit", benefit)
                    .Done());
}

// Tells whether the last build recorded the type, and leaves the output untouched when it did not.
// The range test comes first because it guards both the shift and the array index.
bool ModuleDetails::Compared(uint32_t type, float* value) const {
  using namespace OutfittingFields;
  using namespace outfitting_rows;
  if (type >= kFieldCount || (held_ & (uint64_t{1} << type)) == 0) return false;
  *value = values_[type];
  return true;
}

// Hands the rows over to the caller. The recorded figures stay behind, so the object can still
// serve as a base afterwards.
UIValueRef ModuleDetails::TakeRows() { return std::move(rows_); }

// Picks rows by category. Paint jobs, decals, cargo racks, armour and fuel tanks return early with
// their short lists; other modules get the common rows and then those of the first matching
// branch. The base is borrowed for the length of this call, which is why each way out clears
// base_.
void ModuleDetails::Build(const ModuleFigures& f, const OutfittingScale& scale, float health,
                          const ModuleDetails* base) {
  using namespace OutfittingFields;
  using namespace outfitting_rows;
  using namespace LoadoutCategory;
  rows_ = UIValueArray::Create();
  base_ = base;
  // Clearing the bits is enough to forget an earlier build, since Compared reads values_ only
  // where a bit is set.
  held_ = 0;
  const LoadoutModule& m = f.module;
  const auto size = [&] {
    Text(kSize, FigureText("$UNIT:#value=", static_cast<float>(f.size)), static_cast<float>(f.size));
  };
  // The text shows a band but the comparison uses the exact figure. With top 100 and 5 bands, 45
  // and 50 both read band 2, yet 50 still counts as better.
  const auto integrity = [&] { Text(kIntegrity, BandText(f.integrity, scale.integrity, scale.bands), f.integrity); };
  const auto healthRow = [&] { Add(kHealth, UIValue::MakeFloat(health), kNumber, health); };
  const auto draw = [&] { Text(kPowerDraw, FigureText("$UNIT_DECIMAL:#value=", m.powerDraw), m.powerDraw); };
  const auto mass = [&](uint32_t type, float value) { Text(type, FigureText("$MASS:#value=", value), value); };
  // The rows are then an empty array, not null, provided the array could be created.
  if (m.Has(kPaintJob) || m.Has(kDecal)) {
    base_ = nullptr;
    return;
  }
  if (m.Has(kCargoRack)) {
    size();
    Text(kCargoCapacity, FigureText("$UNIT:#value=", m.cargoCapacity), m.cargoCapacity);
    base_ = nullptr;
    return;
  }
  if (m.Has(kArmour)) {
    Text(kMass, FigureText("$MODULE_MASS:#value=", m.mass), m.mass);
    base_ = nullptr;
    return;
  }
  size();
  Text(kClass, ClassText(f.moduleClass), static_cast<float>(f.moduleClass));
  if (m.Has(kFuelTank)) {
    integrity();
    healthRow();
    mass(kFuelCapacity, m.fuelCapacity);
    base_ = nullptr;
    return;
  }
  Text(kMass, FigureText("$MODULE_MASS:#value=", m.mass), m.mass);
  integrity();
  healthRow();
  if (m.Has(kGenerator)) {
    Text(kPowerCapacity, FigureText("$UNIT_DECIMAL:#value=", m.powerOutput), m.powerOutput);
    // Heat is better when low, so the band is taken from what is left below the top. With top 10
    // and 5 bands, a heat of 4 is passed as 6 and gives (10 - 6) / 2 = band 2. The comparison
    // takes the heat itself, which is a lower-is-better type.
    Text(kHeatEfficiency, BandText(scale.heat - f.heat, scale.heat, scale.bands), f.heat);
  } else if (m.Has(kMainEngine)) {
    draw();
    mass(kEngineOptimalMass, f.engineOptimalMass);
    mass(kMaximumMass, m.engineMassLimit);
  } else if (m.Has(kFrameShiftDrive)) {
    draw();
    mass(kFsdOptimalMass, f.fsdOptimalMass);
    Text(kMaxFuelPerJump, FigureText("$MODULE_MASS:#value=", f.maxFuelPerJump), f.maxFuelPerJump);
  } else if (m.Has(kLifeSupport)) {
    draw();
    Text(kOxygenTimeCapacity, FigureText("$TIME_MINUTES_SECONDS:#value=", f.lifeSupportTime), f.lifeSupportTime);
  } else if (m.Has(kPowerDistributorModule)) {
    // The ids from 11 to 16 run in the same order as the array. For i = 3 the id is 14, the
    // engines' recharge, and distributor[3] is the second entry's recharge.
    for (uint32_t i = 0; i < 6; ++i) {
      Text(kWeaponsCapacity + i, FigureText("$UNIT_DECIMAL:#value=", f.distributor[i]), f.distributor[i]);
    }
  } else if (m.Has(kRadar)) {
    draw();
    Text(kRange, FigureText("$KILOMETERS_DISTANCE:#value=", f.sensorRange), f.sensorRange);
  } else if (m.Has(kShieldGenerator)) {
    draw();
    mass(kShieldGenOptimalMass, f.shieldOptimalMass);
    mass(kShieldGenMaximumMass, m.shieldMaxHullMass);
  } else if (m.Has(kRepair)) {
    draw();
    Text(kRepairCapacity, FigureText("$UNIT_DECIMAL:#value=", f.repairCapacity), f.repairCapacity);
  } else if (m.Has(kHardpoint)) {
    draw();
    if ((f.mountFlags & kScannerMount) != 0) {
      // Shown in kilometres but compared in metres: a range of 2000 is written as 2. Both sides of
      // the comparison use metres, so the result is the same.
      Text(kScannerRange, FigureText("$KILOMETERS_DISTANCE:#value=", f.scannerRange * 0.001f), f.scannerRange);
      Text(kScannerTimeToScan, FigureText("$TIME_LEFT_SECONDS:#seconds=", f.scannerTime), f.scannerTime);
    } else if (f.hasWeapon) {
      Add(kWeaponMode, UIValue::MakeInt(f.weaponMode), kInteger, static_cast<float>(f.weaponMode));
      // The two text keys pass compares as false: a text has no better or worse, so no figure is
      // recorded and the benefit is 0.
      if (!f.damageTypeKey.IsEmpty()) {
        Add(kDamageType, UIValue::MakeText(f.damageTypeKey.Text()), kText, 0.0f, false);
      }
      // The default of -1 means no figure and so no row, while a damage of 0 still gets one.
      // Figures of 1.2 and 1.4 both show as 1, but 1.4 is still marked better.
      if (f.damage >= 0.0f) Add(kDamage, UIValue::MakeFloat(Clamped(f.damage)), kNumber, f.damage);
      Text(kArmourPenetration, BandText(f.penetration, scale.penetration, scale.bands), f.penetration);
      if (!f.effectivenessKey.IsEmpty()) {
        Add(kCombatEffectiveness, UIValue::MakeText(f.effectivenessKey.Text()), kText, 0.0f, false);
      }
      if (f.rateOfFire >= 0.0f) {
        Text(kRateOfFire, FigureText("$WEAPON_RATE_OF_FIRE:#value=", f.rateOfFire), f.rateOfFire);
      }
      if (f.damagePerSecond >= 0.0f) {
        Add(kDamagePerSecond, UIValue::MakeFloat(Clamped(f.damagePerSecond)), kNumber, f.damagePerSecond);
      }
      // A top of 0 gives 0 here instead of a division by zero. The row shows the share of the top
      // but compares the load itself.
      const float thermal = scale.thermal != 0.0f ? f.thermalLoad / scale.thermal : 0.0f;
      Add(kThermalLoad, UIValue::MakeFloat(thermal), kNumber, f.thermalLoad);
      if ((f.mountFlags & kNoAmmunitionMounts) == 0) {
        Text(kAmmoClipSize, FigureText("$UNIT:#value=", static_cast<float>(f.clipSize)),
             static_cast<float>(f.clipSize));
        Text(kAmmoMaximum, FigureText("$UNIT:#value=", static_cast<float>(f.ammoMaximum)),
             static_cast<float>(f.ammoMaximum));
      }
    }
  } else if (m.Has(kRefinery)) {
    draw();
    Text(kRefineryBins, oStringA::FromFormat("&%u", f.refineryBins), static_cast<float>(f.refineryBins));
  }
  base_ = nullptr;
}

namespace outfitting_rows {

// The number of a kind is its place in figures and is also sent to the screen as keyField.
enum SummaryKind : uint32_t {
  kAlwaysDrawn = 0,
  kShipDraw = 1,
  kPowerCapacityKind = 2,
  kCargoAboard = 3,
  kCargoCapacityKind = 4,
  kFuelAboard = 5,
  kFuelCapacityKind = 6,
  kHullMass = 7,
  kLadenMass = 8,
  kEngineMaximumMass = 9,
  kUnladenRange = 10,
  kCurrentRange = 11,
  kLadenRange = 12,
};

// Whether the mount record marks the hardpoint as drawing power while
// stowed (no such mark is read yet: a hardpoint draws only deployed).
bool MountPowered(const ItemHandle& item) {
  (void)item;
  return false;
}

// Finds the drive by the name of its slot rather than by the item's category. The result is an
// empty handle when no slot of that name holds an item.
ItemHandle DriveOf(const IModuleProvider& rack) {
  for (uint32_t slot = rack.FirstSlot(); slot < rack.EndSlot(); ++slot) {
    ItemHandle item;
    if (rack.SlotName(slot) == "FrameShiftDrive" && rack.ItemInSlot(slot, &item)) return item;
  }
  return ItemHandle();
}

}  // namespace outfitting_rows

// Works on the sums in place, so the same code takes a module out and puts one in. A tank of mass
// 4 and capacity 16 adds 4 to the hull mass and 20 to the laden mass. A module not marked present
// changes nothing, so WhatIf can pass an empty candidate without testing it.
void ShipLoadoutSummary::Contribute(const LoadoutModule& m, bool mountPowered, float sign) {
  using namespace OutfittingFields;
  using namespace outfitting_rows;
  using namespace LoadoutCategory;
  if (!m.present) return;
  if (m.hasPowerDraw) {
    figures[kShipDraw] += sign * m.powerDraw;
    // A hardpoint counts towards the ship's total draw, but towards the constant draw only when
    // its mount is powered.
    if (!m.Has(kHardpoint) || mountPowered) figures[kAlwaysDrawn] += sign * m.powerDraw;
  }
  figures[kHullMass] += sign * m.mass;
  figures[kLadenMass] += sign * m.mass;
  if (m.Has(kGenerator)) figures[kPowerCapacityKind] += sign * m.powerOutput;
  if (m.Has(kCargoRack)) {
    figures[kCargoCapacityKind] += sign * m.cargoCapacity;
    figures[kLadenMass] += sign * m.cargoCapacity;
  }
  if (m.Has(kFuelTank)) {
    figures[kFuelCapacityKind] += sign * m.fuelCapacity;
    figures[kLadenMass] += sign * m.fuelCapacity;
  }
  // Taking out an engine with a limit of 500 and adding one with 600 turns 500 into 600.
  if (m.Has(kMainEngine)) figures[kEngineMaximumMass] += sign * m.engineMassLimit;
}

// An interface the ship does not offer leaves its figures at 0. The order matters: the laden mass
// and the ranges use the cargo and fuel capacities read before them.
ShipLoadoutSummary ShipLoadoutSummary::OfShip(const GameObjectHandle& ship) {
  using namespace OutfittingFields;
  using namespace outfitting_rows;
  ShipLoadoutSummary s;
  float* f = s.figures;
  if (const auto* plant = ship.GetInterface<IPowerPlant>()) f[kShipDraw] = plant->Demand();
  if (const auto* hold = ship.GetInterface<ICargoContainer>()) {
    f[kCargoAboard] = static_cast<float>(hold->GetUsedSlots());
    f[kCargoCapacityKind] = static_cast<float>(hold->GetCapacity());
  }
  if (const auto* fuel = ship.GetInterface<IFuelManager>()) {
    f[kFuelCapacityKind] = fuel->ActiveTankCapacity();
    // The fuel manager gives a fraction, so the capacity must already be set: half of 32 is 16
    // aboard.
    f[kFuelAboard] = fuel->GetMainTankFraction() * f[kFuelCapacityKind];
  }
  if (const auto* mass = ship.GetInterface<IShipMass>()) {
    f[kHullMass] = mass->GetMass(-1);
    f[kLadenMass] = mass->GetMass(3);
  }
  // Laden means full, so the whole capacities are added, not what is aboard now.
  f[kLadenMass] += f[kCargoCapacityKind] + f[kFuelCapacityKind];
  if (const auto* drive = ship.GetInterface<IFrameShiftDrive>()) {
    f[kUnladenRange] = drive->GetRangeFor(0.0f, f[kFuelCapacityKind]);
    f[kCurrentRange] = drive->GetCurrentRange();
    f[kLadenRange] = drive->GetRangeFor(f[kCargoCapacityKind], f[kFuelCapacityKind]);
  }
  if (const auto* rack = ship.GetInterface<IModuleProvider>()) {
    // The loop fills the three figures taken from no interface: constant draw, power capacity and
    // the engine's mass limit.
    for (uint32_t slot = rack->FirstSlot(); slot < rack->EndSlot(); ++slot) {
      ItemHandle item;
      if (!rack->ItemInSlot(slot, &item) || item.IsEmpty()) continue;
      const LoadoutModule m = LoadoutModule::FromItem(item);
      if (m.hasPowerDraw && (!m.Has(kHardpoint) || MountPowered(item))) f[kAlwaysDrawn] += m.powerDraw;
      if (m.Has(LoadoutCategory::kGenerator)) f[kPowerCapacityKind] += m.powerOutput;
      if (m.Has(LoadoutCategory::kMainEngine)) f[kEngineMaximumMass] = m.engineMassLimit;
    }
  }
  return s;
}

// Works from the figures as they stand, so it must run after the last Contribute. Without the jump
// range interface all three ranges become 0.
void ShipLoadoutSummary::Ranges(const GameObjectHandle& ship, const ItemHandle& drive) {
  using namespace OutfittingFields;
  using namespace outfitting_rows;
  const auto* fsd = ship.GetInterface<IJumpRangeFunction>();
  float* f = figures;
  // Unladen is the laden mass without the cargo, which leaves the tanks full: 300 laden with room
  // for 64 gives 236.
  f[kUnladenRange] =
      fsd != nullptr ? fsd->GetRangeWith(drive, f[kLadenMass] - f[kCargoCapacityKind], f[kFuelCapacityKind]) : 0.0f;
  f[kCurrentRange] = fsd != nullptr ? fsd->GetRangeWith(drive, f[kHullMass], f[kFuelAboard]) : 0.0f;
  f[kLadenRange] = fsd != nullptr ? fsd->GetRangeWith(drive, f[kLadenMass], f[kFuelCapacityKind]) : 0.0f;
}

// Starts from the real ship and changes only this copy. An empty candidate gives the figures after
// a sale, and an empty slot leaves nothing to take out.
ShipLoadoutSummary ShipLoadoutSummary::WhatIf(const GameObjectHandle& ship, uint32_t slot,
                                              const ItemHandle& candidate) {
  using namespace OutfittingFields;
  using namespace outfitting_rows;
  ShipLoadoutSummary s = OfShip(ship);
  const auto* rack = ship.GetInterface<IModuleProvider>();
  ItemHandle fitted;
  if (rack != nullptr && slot < rack->EndSlot() && rack->ItemInSlot(slot, &fitted) && !fitted.IsEmpty()) {
    s.Contribute(LoadoutModule::FromItem(fitted), MountPowered(fitted), -1.0f);
  }
  const LoadoutModule added = LoadoutModule::FromItem(candidate);
  s.Contribute(added, MountPowered(candidate), 1.0f);
  const bool drive = added.Has(LoadoutCategory::kFrameShiftDrive);
  // A candidate drive is not in the rack yet, so it has to be handed over directly; for other
  // candidates the fitted drive is looked up.
  s.Ranges(ship, drive ? candidate : (rack != nullptr ? DriveOf(*rack) : ItemHandle()));
  return s;
}

// Called on the current figures, with the changed ones as the argument. A hull mass going from 400
// to 390 gives benefit 2, a range going from 10 to 12 gives 1. Returns null when the array cannot
// be created.
UIValueRef ShipLoadoutSummary::Entries(const ShipLoadoutSummary* whatIf) const {
  using namespace OutfittingFields;
  using namespace outfitting_rows;
  UIRef<UIValueArray> list = UIValueArray::Create(kSummaryKinds);
  if (!list) return nullptr;
  for (uint32_t kind = 0; kind < kSummaryKinds; ++kind) {
    const float value = whatIf != nullptr ? whatIf->figures[kind] : figures[kind];
    list->Append(UIData::Fields<3>()
                     .UInt("keyField", kind)
                     .Float("value", value)
                     .Int("benefit", whatIf != nullptr ? SummaryBenefit(kind, value, figures[kind]) : 0)
                     .Done());
  }
  return UIValueRef(std::move(list));
}
