// The stored record of a fittable item (its fitting record in the item
// data): byte offsets of its fields and of the fields of the blocks its
// pointer slots name. One table for the readers of module data and for the
// writer of the stand-in item overlays.
//
// ModuleItemRecord reads a record through checks: a field is read only
// when it lies inside the record's words, and a block only when its pointer
// slot names bytes that lie, whole, inside the item's data block (the
// fitting data the record opens). A text, and the list of ship type names,
// may also lie in another block the record's file loaded; an offset that
// lies in no such block is refused without being read. A record or block
// that fails is absent (its values read as 0) and the refusal is reported
// once per item and field. Game thread, or any thread while the item data
// stays loaded.
#pragma once

#include <cstdint>

#include "game/interfaces/item_database.h"

namespace ModuleItemLayout {
// The fitting record.
inline constexpr uint32_t kCategoryMask = 0;  // u64, low word first
inline constexpr uint32_t kClass = 8;
// The module's size (u32), shown by the outfitting lists.
inline constexpr uint32_t kSize = 12;
inline constexpr uint32_t kShipTypeNames = 16;
inline constexpr uint32_t kShipTypeCount = 20;
inline constexpr uint32_t kPrototypeName = 24;
inline constexpr uint32_t kObjectName = 28;
inline constexpr uint32_t kHealthBlock = 40;
inline constexpr uint32_t kShieldGeneratorBlock = 56;
inline constexpr uint32_t kHardpointRecord = 72;
inline constexpr uint32_t kAmmunitionRecord = 76;
inline constexpr uint32_t kJumpRecord = 80;
inline constexpr uint32_t kGeneratorBlock = 84;
inline constexpr uint32_t kSignatureRecord = 88;
inline constexpr uint32_t kFuelProperties = 96;  // -> two floats
inline constexpr uint32_t kPowerBlock = 100;
inline constexpr uint32_t kDistributorBlock = 104;
inline constexpr uint32_t kOutputBlock = 108;
inline constexpr uint32_t kFuelCapacity = 112;  // -> one float
inline constexpr uint32_t kHeatRecord = 116;
inline constexpr uint32_t kHeatDissipationBlock = 120;
inline constexpr uint32_t kWeaponRecord = 124;
// A paint job's or decal's livery record (see kLiveryFirstText).
inline constexpr uint32_t kLiveryRecord = 128;
inline constexpr uint32_t kMalfunctionRecord = 132;
inline constexpr uint32_t kEngineBlock = 136;
inline constexpr uint32_t kCargoCapacity = 144;  // u32, in the record itself
inline constexpr uint32_t kFurtherModuleRecord = 148;
inline constexpr uint32_t kRecordBytes = 152;
// Past the common record, in the records of capital ship modules that can
// be shot off: the destruction record.
inline constexpr uint32_t kDestructionRecord = 180;
// The destruction record: the maximum health (float), the replacement and
// debris items' names (texts; 0 for none), the debris pieces' names (a list
// of texts) and their count.
inline constexpr uint32_t kDestructionMaxHealth = 0;
inline constexpr uint32_t kDestructionReplacement = 4;
inline constexpr uint32_t kDestructionDebrisItem = 8;
inline constexpr uint32_t kDestructionDebrisNames = 12;
inline constexpr uint32_t kDestructionDebrisCount = 16;
inline constexpr uint32_t kDestructionRecordBytes = 20;

// The power block.
inline constexpr uint32_t kPowerBaseDraw = 0;
inline constexpr uint32_t kPowerPriority = 4;
inline constexpr uint32_t kPowerChannelName = 8;
inline constexpr uint32_t kPowerBootTime = 12;
inline constexpr uint32_t kPowerOffWhenButtonedUp = 16;
inline constexpr uint32_t kPowerBlockBytes = 20;
// The distributor block: its channel entries (16 bytes each: id,
// capacity, recharge per second, exponent), their count, the heat per
// second.
inline constexpr uint32_t kDistributorEntries = 0;
inline constexpr uint32_t kDistributorEntryCount = 4;
inline constexpr uint32_t kDistributorHeatPerSecond = 8;
inline constexpr uint32_t kDistributorBlockBytes = 12;
inline constexpr uint32_t kDistributorEntryBytes = 16;
// The generator block: heat per unit of power, the overdrive output
// factor and the damage per second in overdrive.
inline constexpr uint32_t kGeneratorHeatPerPower = 0;
inline constexpr uint32_t kGeneratorOverdriveFactor = 4;
inline constexpr uint32_t kGeneratorOverdriveDamage = 8;
inline constexpr uint32_t kGeneratorBlockBytes = 12;
// The heat record: eleven floats (constant output, store capacity,
// overheat off and on levels, store value, the malfunction levels, their
// chances and the roll interval).
inline constexpr uint32_t kHeatConstantOutput = 0;
inline constexpr uint32_t kHeatStoreCapacity = 4;
inline constexpr uint32_t kHeatOverheatOff = 8;
inline constexpr uint32_t kHeatOverheatOn = 12;
inline constexpr uint32_t kHeatStoreValue = 16;
inline constexpr uint32_t kHeatMalfunctionLow = 20;
inline constexpr uint32_t kHeatMalfunctionHigh = 24;
inline constexpr uint32_t kHeatChanceLow = 28;
inline constexpr uint32_t kHeatChanceHigh = 32;
inline constexpr uint32_t kHeatRollMin = 36;
inline constexpr uint32_t kHeatRollMax = 40;
inline constexpr uint32_t kHeatRecordBytes = 44;
// The heat dissipation block: seven floats (the signature floor, the idle
// and full rates, the signature factor, one not read, the heat levels at
// which active dissipation begins and is complete).
inline constexpr uint32_t kDissipationSignatureFloor = 0;
inline constexpr uint32_t kDissipationMinRate = 4;
inline constexpr uint32_t kDissipationMaxRate = 8;
inline constexpr uint32_t kDissipationSignatureFactor = 12;
inline constexpr uint32_t kDissipationPassiveLevel = 20;
inline constexpr uint32_t kDissipationFullLevel = 24;
inline constexpr uint32_t kDissipationBlockBytes = 28;
// The signature record: two floats.
inline constexpr uint32_t kSignatureRecordBytes = 8;
// The malfunction record: the state machine's definition word, its entries
// (a pointer and a count) and its effect's name (a text, 0: none).
inline constexpr uint32_t kMalfunctionDefinitionWord = 0;
inline constexpr uint32_t kMalfunctionEntries = 4;
inline constexpr uint32_t kMalfunctionEntryCount = 8;
inline constexpr uint32_t kMalfunctionEffectName = 12;
inline constexpr uint32_t kMalfunctionRecordBytes = 16;
// A malfunction entry: the state's name (a text), the kinds mask, the
// message key (a text), the chances while badly damaged and while damaged,
// the result word.
inline constexpr uint32_t kMalfunctionName = 0;
inline constexpr uint32_t kMalfunctionKinds = 4;
inline constexpr uint32_t kMalfunctionMessageKey = 8;
inline constexpr uint32_t kMalfunctionChanceBadlyDamaged = 12;
inline constexpr uint32_t kMalfunctionChanceDamaged = 16;
inline constexpr uint32_t kMalfunctionResult = 20;
inline constexpr uint32_t kMalfunctionEntryBytes = 24;
// The output block.
inline constexpr uint32_t kOutputValue = 0;
inline constexpr uint32_t kOutputBlockBytes = 4;
// The engine block's three mass limits.
inline constexpr uint32_t kEngineMassLimits[3] = {20, 44, 68};
inline constexpr uint32_t kEngineBlockBytes = 72;
// The shield generator block's hull masses of its curve.
inline constexpr uint32_t kShieldMinMass = 132;
inline constexpr uint32_t kShieldOptimalMass = 136;
inline constexpr uint32_t kShieldMaxMass = 140;
inline constexpr uint32_t kShieldGeneratorBlockBytes = 144;
// The ammunition record of an ammunition item: the rounds one item holds
// (its last word; the weapons read the record's other fields).
inline constexpr uint32_t kAmmunitionRounds = 32;
inline constexpr uint32_t kAmmunitionRecordBytes = 36;
// The livery record of a paint job or decal item: three texts, the
// scheme's own name, the name of the livery item that holds its look, and
// the product's name.
inline constexpr uint32_t kLiveryFirstText = 0;
inline constexpr uint32_t kLiverySecondText = 4;
inline constexpr uint32_t kLiveryProductText = 8;
inline constexpr uint32_t kLiveryRecordBytes = 12;
// The weapon record: the name of the weapon's default ammunition item.
inline constexpr uint32_t kWeaponDefaultAmmunition = 172;
inline constexpr uint32_t kWeaponDefaultAmmunitionBytes = 176;
// A drive item's drive record, the further module record of its fitting
// record: its cost record's first value (the running cost rate), the two
// contribution values, the three performance curves (six floats each, in
// DriveModuleItemValues' order), the further value and the fuel the drive
// takes per unit of the fuel service's amount.
inline constexpr uint32_t kDriveRunningCost = 0;
inline constexpr uint32_t kDriveContributions = 4;
inline constexpr uint32_t kDriveCurves = 12;
inline constexpr uint32_t kDriveFurtherValue = 84;
inline constexpr uint32_t kDriveFuelRate = 88;
inline constexpr uint32_t kDriveRecordBytes = 92;
// A frame shift drive item's jump record: its hyperspace charge time, the
// heat it makes a second while charging and departing, the optimal mass,
// the fuel multiplier and power, and the most fuel one jump takes.
inline constexpr uint32_t kJumpChargeTime = 4;
inline constexpr uint32_t kJumpHeatPerSecond = 12;
inline constexpr uint32_t kJumpOptimalMass = 16;
inline constexpr uint32_t kJumpFuelMultiplier = 20;
inline constexpr uint32_t kJumpFuelPower = 24;
inline constexpr uint32_t kJumpMaxFuel = 32;
inline constexpr uint32_t kJumpRecordBytes = 36;
// A fuel scoop item's scoop record, the further module record of its
// fitting record: six floats (ScoopRecordValues' order).
inline constexpr uint32_t kScoopRecordBytes = 24;
}  // namespace ModuleItemLayout

// The values of a frame shift drive's jump record, in their order.
struct JumpRecordValues {
  float chargeTime = 0.0f;
  float heatPerSecond = 0.0f;
  float optimalMass = 0.0f;
  float fuelMultiplier = 0.0f;
  float fuelPower = 0.0f;
  float maxFuel = 0.0f;
};

// The values of a fuel scoop's scoop record, in their order: fuel a second
// at full efficiency, the inner and outer distance ratios, the speed
// penalty, the best and worst angles (degrees).
struct ScoopRecordValues {
  float rate = 0.0f;
  float innerDistance = 0.0f;
  float outerDistance = 0.0f;
  float speedPenalty = 0.0f;
  float bestAngle = 0.0f;
  float worstAngle = 0.0f;
};

struct DriveModuleItemValues;

class ModuleItemRecord {
 public:
  explicit ModuleItemRecord(const ItemHandle& item);

  // The item has a fitting record.
  bool IsPresent() const { return data_ != nullptr; }
  // The 32-bit word at a byte offset of the record (4-aligned); false when
  // it lies outside the record.
  bool ReadWord(uint32_t offset, uint32_t* out) const;
  // The 64-bit category mask (0 without a record).
  uint64_t CategoryMask() const;
  // The block the pointer slot at `slot` names, when `bytes` of it lie in
  // the item's data block; null (reported once) otherwise, and for a null
  // slot (not reported).
  const uint8_t* Block(uint32_t slot, uint32_t bytes) const;
  // A float field of a block; 0 when the block is absent.
  float BlockFloat(uint32_t slot, uint32_t field, uint32_t blockBytes) const;
  // The text a pointer field of a block names, read as Text reads; null
  // when the block or the text is absent.
  const char* BlockText(uint32_t slot, uint32_t field, uint32_t blockBytes) const;
  // The bytes a pointer field of a block names, when `bytes` of them lie
  // in the item's data block; null (reported once) otherwise, and for a
  // null field or no bytes (not reported).
  const uint8_t* BlockArray(uint32_t slot, uint32_t field, uint32_t blockBytes, uint64_t bytes) const;
  // The bytes the pointer word at `field` (inside a block of this item)
  // names, checked as BlockArray checks them; null for a null field.
  const uint8_t* Follow(const uint8_t* field, uint64_t bytes) const;
  // The name of the item's default ammunition (its weapon record's), or
  // null.
  const char* DefaultAmmunition() const {
    return BlockText(ModuleItemLayout::kWeaponRecord, ModuleItemLayout::kWeaponDefaultAmmunition,
                     ModuleItemLayout::kWeaponDefaultAmmunitionBytes);
  }

  // The values the loadout rules and the fuel tank read (0 when absent).
  float CargoCapacity() const;
  float FuelCapacity() const;
  float PowerDraw() const;
  bool HasPowerDraw() const {
    return Block(ModuleItemLayout::kPowerBlock, ModuleItemLayout::kPowerBlockBytes) != nullptr;
  }
  float PowerOutput() const;
  // The largest of the engine block's three mass limits.
  float EngineMassLimit() const;
  float ShieldMaxHullMass() const;
  // The rounds of an ammunition item's ammunition record (0 when absent).
  uint32_t AmmunitionRounds() const;
  // A drive item's values of its drive record; false (reported once) when
  // the record is absent, lies outside the item's data or holds a value
  // that is not finite.
  bool DriveValues(DriveModuleItemValues* out) const;
  // A frame shift drive's jump record; false (reported once) when it is
  // absent, lies outside the item's data or holds a value that is not
  // finite.
  bool JumpValues(JumpRecordValues* out) const;
  // A fuel scoop's scoop record; false (reported once) when it is absent,
  // lies outside the item's data or holds a value that is not finite.
  bool ScoopValues(ScoopRecordValues* out) const;

  // The fitting fields of the module rack: the module class, the ship type
  // names the item is limited to, the module object's prototype and object
  // names. A text is read only when it lies in the item's data or in a block
  // its file loaded, with its terminator in that block and within
  // kMaxTextBytes; otherwise it is absent (null, reported once).
  static constexpr uint32_t kMaxTextBytes = 256;
  uint32_t ModuleClass() const;
  uint32_t ModuleSize() const;
  const char* Text(uint32_t slot) const;
  uint32_t ShipTypeCount() const;
  const char* ShipTypeName(uint32_t index) const;
  // The text at an arena offset that a field of one of the record's blocks
  // (or of a record those name) holds, read as Text reads it; null for
  // offset 0, and null (reported once under `slot`, the record's slot that
  // leads to the field) when the text does not lie where Text reads.
  const char* LinkedText(uint32_t slot, uint32_t offset) const;

 private:
  void Refuse(uint32_t slot, const char* why = "lies outside its data") const;
  // The bytes at an arena offset when `bytes` of them lie in the item's
  // data or in one block the fitting record's file loaded (`left`: the
  // bytes from there to that block's end); null otherwise.
  const uint8_t* LoadedBytes(uint32_t offset, uint32_t bytes, uint32_t* left = nullptr) const;
  // The same, for the blocks of the fitting record's file only.
  const uint8_t* FileBytes(uint32_t offset, uint32_t bytes, uint32_t* left) const;
  // The text at an arena offset, as Text reads it.
  const char* LoadedText(uint32_t offset) const;

  ItemHandle item_;
  const uint8_t* data_ = nullptr;
  uint32_t bytes_ = 0;
};
