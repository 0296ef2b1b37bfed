// The outfitting screen's field types and the rules its module details and
// ship summary compare figures by: each field type's label key, which
// types are better lower, the comparison state of two figures, the band
// text of a figure against its top value and the class text. Then the
// module details (ModuleDetails: labelled rows of one module's figures,
// each compared with the same figure of a base module) and the ship
// summary (ShipLoadoutSummary: thirteen figures of the ship, and what
// they would be with a slot's module changed).
//
// Comparison state of v against o: 0 equal; higher-is-better types 1 when
// v > o, -1 when smaller; lower-is-better types 2 when v < o, -2 when
// larger (positive: better). The ship summary's kinds 0, 1, 7 and 8 are
// lower-is-better.
//
// Game thread (the figures of the ship), pure functions otherwise.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "engine/ui/ui_value.h"
#include "game/ship_modules/loadout_validation.h"
#include "src/core/text/string.h"

class IItemDatabase;
class ItemHandle;

namespace OutfittingFields {

inline constexpr uint32_t kFieldCount = 45;  // id 45 is the "MAX FIELD" marker
inline constexpr uint32_t kSummaryKinds = 13;

// The label key of a field type; "UNKNOWN FIELD" for any id above 45.
const char* Key(uint32_t type);
bool LowerIsBetter(uint32_t type);
int32_t CompareState(uint32_t type, float value, float other);
// "$OutfittingBand_<b>;" with b = (top - v) / (top / bands) truncated, v
// clamped to 0..top.
oStringA BandText(float value, float top, uint32_t bands);
// "$OutfittingBand_<8 - class>;" for classes 0 to 8; empty otherwise.
oStringA ClassText(uint32_t moduleClass);
// The benefit of a ship summary kind's what-if figure against the current
// one.
int32_t SummaryBenefit(uint32_t kind, float whatIf, float current);
// prefix + the value written with "%f" (negative zero as 0) + ";".
oStringA FigureText(const char* prefix, float value);

}  // namespace OutfittingFields

// The figures of a module item that its details rows show, read from its
// item data; a figure the item data do not hold reads 0 (the optional
// weapon figures -1 and an empty key: no row).
struct ModuleFigures {
  LoadoutModule module;  // category, mass, power, capacities, mass limits
  uint32_t size = 0;
  uint32_t moduleClass = 0;
  float integrity = 0.0f;  // the health block's maximum health
  float heat = 0.0f;       // a generator's heat per unit of power
  float engineOptimalMass = 0.0f;
  float fsdOptimalMass = 0.0f;
  float maxFuelPerJump = 0.0f;
  float lifeSupportTime = 0.0f;
  // Weapons capacity and recharge, engines, systems (the distributor's
  // three channel entries in order).
  float distributor[6] = {};
  float sensorRange = 0.0f;
  float shieldOptimalMass = 0.0f;
  float repairCapacity = 0.0f;  // ammunition a second x repair per unit
  uint32_t refineryBins = 0;
  // Hardpoints: the mount record's kind bits (0x400 a scanner) and power
  // mark, the scanner's range (m) and scan time (s), the weapon record.
  uint32_t mountFlags = 0;
  bool mountPowered = false;
  float scannerRange = 0.0f;
  float scannerTime = 0.0f;
  bool hasWeapon = false;
  int32_t weaponMode = 0;
  oStringA damageTypeKey;
  oStringA effectivenessKey;
  float damage = -1.0f;
  float penetration = 0.0f;
  float rateOfFire = -1.0f;
  float damagePerSecond = -1.0f;
  float thermalLoad = 0.0f;
  uint32_t clipSize = 0;
  uint32_t ammoMaximum = 0;  // the rounds of the weapon's ammunition item

  // The ammunition item is looked up in `items` (none without it).
  static ModuleFigures Read(const ItemHandle& item, const IItemDatabase* items);
};

// Words 6 to 10 of the outfitting screen's creation record: the number of
// bands and the top integrity, heat efficiency, armour penetration and
// thermal load.
struct OutfittingScale {
  uint32_t bands = 0;
  float integrity = 0.0f;
  float heat = 0.0f;
  float penetration = 0.0f;
  float thermal = 0.0f;
};

// The labelled rows of one module ({"label", "value", "type" 0 text, 1
// number, 4 integer, "benefit"}) and the figure each row compared, which a
// later build compares with.
class ModuleDetails {
 public:
  enum RowType : uint32_t { kText = 0, kNumber = 1, kInteger = 4 };
  // `health` is the fitted module's (1 for an item not fitted); with a
  // base, each row whose field type the base compared has its benefit.
  void Build(const ModuleFigures& figures, const OutfittingScale& scale, float health, const ModuleDetails* base);
  UIValueRef TakeRows();
  // The figure the last build compared for the field type.
  bool Compared(uint32_t type, float* value) const;

 private:
  void Add(uint32_t type, UIValueRef value, uint32_t rowType, float compared, bool compares = true);
  void Text(uint32_t type, const oStringA& text, float compared) {
    Add(type, UIValue::MakeText(text.Text()), kText, compared);
  }

  UIRef<UIValueArray> rows_;
  const ModuleDetails* base_ = nullptr;
  uint64_t held_ = 0;
  float values_[OutfittingFields::kFieldCount] = {};
};

// The ship summary's thirteen figures by kind (outfitting_details.cpp
// names them).
struct ShipLoadoutSummary {
  float figures[OutfittingFields::kSummaryKinds] = {};

  // The ship's figures from its interfaces and its fitted modules.
  static ShipLoadoutSummary OfShip(const GameObjectHandle& ship);
  // A module's part in the figures, added (sign 1) or taken away (-1).
  void Contribute(const LoadoutModule& module, bool mountPowered, float sign);
  // The three jump ranges from the figures, through the ship's drive with
  // the drive item's jump record.
  void Ranges(const GameObjectHandle& ship, const ItemHandle& drive);
  // The ship with the slot's module taken out (when it holds one) and the
  // candidate put in (when there is one); the ranges with the candidate's
  // drive when it is one, else with the item of the slot named
  // "FrameShiftDrive".
  static ShipLoadoutSummary WhatIf(const GameObjectHandle& ship, uint32_t slot, const ItemHandle& candidate);
  // "SetShipSelectiveInfo"'s entries {"keyField", "value", "benefit"} in
  // kind order: the what-if figures with their benefits against these,
  // or these with benefit 0.
  UIValueRef Entries(const ShipLoadoutSummary* whatIf) const;
};
