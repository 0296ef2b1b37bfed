// The item records of hardpoints and their ammunition, read at their byte
// offsets through ModuleItemRecord's checks: the hardpoint record (fitting
// record byte 72), the weapon record (byte 124), the ammunition record of an
// ammunition item (byte 76) with its projectile and guided records, and the
// further module record (byte 148). A field that lies outside its record,
// or a record that lies outside the item's data, reads as 0. Game thread,
// or any thread while the item data stays loaded.
#pragma once

#include <cstdint>
#include <cstring>

#include "game/interfaces/item_database.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/weapon_item_fields.h"

namespace WeaponLayout {
// The hardpoint record (its kind word, at byte 0, and its size, 40 bytes,
// are in weapon_item_fields.h).
inline constexpr uint32_t kHardpointSecondMask = 4;
inline constexpr uint32_t kHardpointHeatsinkRecord = 24;          // -> heat sink record
inline constexpr uint32_t kHardpointRangeRecord = 28;             // -> record, range float at byte 4
inline constexpr uint32_t kHardpointDeploysBySelf = 32;           // u16
inline constexpr uint32_t kHardpointMayDeployInSupercruise = 34;  // u8
inline constexpr uint32_t kHardpointAimingRigName = 36;           // -> text
// A utility device's own record sits where a heat sink launcher's does; a
// device that shows an effect names it at byte 40.
inline constexpr uint32_t kHardpointDeviceRecord = kHardpointHeatsinkRecord;
inline constexpr uint32_t kHardpointDeviceEffect = 40;
inline constexpr uint32_t kHardpointDeviceRecordBytes = 44;
inline constexpr uint32_t kRangeRecordBytes = 8;
// The heat sink record: deploy time, absorption rate, energy fed back per
// second, signature factor and the two launch values.
inline constexpr uint32_t kHeatsinkDeployTime = 0;
inline constexpr uint32_t kHeatsinkAbsorptionRate = 4;
inline constexpr uint32_t kHeatsinkEnergyPerSecond = 8;
inline constexpr uint32_t kHeatsinkSignatureFactor = 12;
inline constexpr uint32_t kHeatsinkLaunchFirst = 16;
inline constexpr uint32_t kHeatsinkLaunchSecond = 24;
inline constexpr uint32_t kHeatsinkRecordBytes = 28;
// The chaff record: deploy time, jam time and reload time (s).
inline constexpr uint32_t kChaffDeployTime = 0;
inline constexpr uint32_t kChaffJamTime = 4;
inline constexpr uint32_t kChaffReloadTime = 8;
inline constexpr uint32_t kChaffRecordBytes = 12;
// The ECM record: pulse radius at full charge (m), charge time (s), heat
// per second of charging, power taken at activation, cooldown time (s).
inline constexpr uint32_t kEcmRange = 0;
inline constexpr uint32_t kEcmChargeTime = 4;
inline constexpr uint32_t kEcmHeatPerSecond = 8;
inline constexpr uint32_t kEcmActivationPower = 12;
inline constexpr uint32_t kEcmCooldownTime = 16;
inline constexpr uint32_t kEcmRecordBytes = 20;
// The pulse emitter record: the radar value, two words this client does
// not read, charge time (s), launch speed (m/s), power per second.
inline constexpr uint32_t kPulseRadarValue = 0;
inline constexpr uint32_t kPulseChargeTime = 12;
inline constexpr uint32_t kPulseLaunchSpeed = 16;
inline constexpr uint32_t kPulsePowerPerSecond = 20;
inline constexpr uint32_t kPulseRecordBytes = 24;
// The scanner record: scan type (u32 0-2), range (m; below 2^-23 no
// limit), cone half-angle (degrees), scan time and fall-back time (s).
inline constexpr uint32_t kScannerType = 0;
inline constexpr uint32_t kScannerRange = 4;
inline constexpr uint32_t kScannerConeHalfAngle = 8;
inline constexpr uint32_t kScannerScanTime = 12;
inline constexpr uint32_t kScannerFallBackTime = 16;
inline constexpr uint32_t kScannerRecordBytes = 20;

// The weapon record (its default mode word, at byte 88, and its size, 200
// bytes, are in weapon_item_fields.h).
inline constexpr uint32_t kRefireDelay = 72;
inline constexpr uint32_t kBurstRate = 76;
inline constexpr uint32_t kBurstSize = 80;
inline constexpr uint32_t kFireFlags = 84;
inline constexpr uint32_t kWeaponFlags = 92;
inline constexpr uint32_t kJitterCrossingHigh = 96;
inline constexpr uint32_t kJitterCrossingLow = 100;
inline constexpr uint32_t kJitterShrinkSpeed = 104;
inline constexpr uint32_t kJitterGrowRate = 108;
inline constexpr uint32_t kJitterShrinkRate = 112;
inline constexpr uint32_t kJitterFloor = 116;
inline constexpr uint32_t kJitterAmplitude = 120;
inline constexpr uint32_t kAimWobbleScale = 124;
inline constexpr uint32_t kReloadTime = 128;
inline constexpr uint32_t kClipSize = 132;
inline constexpr uint32_t kShotsPerVolley = 136;  // u32
inline constexpr uint32_t kShotValue = 140;       // handed to the impact factory
inline constexpr uint32_t kContinuous = 144;      // u32, nonzero: a continuous beam
inline constexpr uint32_t kHeatPerShot = 148;     // per second of a continuous beam
inline constexpr uint32_t kLaunchEnergy = 152;
inline constexpr uint32_t kEnergyPerShot = 156;
inline constexpr uint32_t kSpreadExponent = 160;
inline constexpr uint32_t kSpreadAngle = 164;   // degrees
inline constexpr uint32_t kMuzzleEffect = 168;  // -> the effect's name, null for none
inline constexpr uint32_t kDefaultAmmunition = ModuleItemLayout::kWeaponDefaultAmmunition;
inline constexpr uint32_t kUsesAmmunition = 178;  // u16
inline constexpr uint32_t kStoreSlotCount = 180;
inline constexpr uint32_t kStoreCapacityMultiplier = 184;
inline constexpr uint32_t kSmokeDelay = 188;
inline constexpr uint32_t kFireFromFiringPoint = 192;
// Shots from firing points beside the aim node meet the aim line at the
// target's range.
inline constexpr uint32_t kAimAtTarget = kFireFromFiringPoint;
inline constexpr uint32_t kShootOwnTarget = 196;  // shots name the weapon's target
// Fire flags.
inline constexpr uint32_t kSemiAutomatic = 1;
inline constexpr uint32_t kBurstCompletes = 2;

// The ammunition record of an ammunition item.
inline constexpr uint32_t kAmmoKindBits = 0;
inline constexpr uint32_t kAmmoSecondMask = 4;
inline constexpr uint32_t kAmmoProjectileRecord = 8;  // -> range, (unused), speed
inline constexpr uint32_t kAmmoGuidedRecord = 12;
inline constexpr uint32_t kAmmoHeatsinkResource = 16;  // -> a munition's prototype name; a heat sink's canister record
inline constexpr uint32_t kAmmoBeamRange = 20;         // -> one float
inline constexpr uint32_t kAmmoCapacity = ModuleItemLayout::kAmmunitionRounds;
// The words a volley's and a single shot's projectiles are made from.
inline constexpr uint32_t kAmmoVolleyParameter = 4;
inline constexpr uint32_t kAmmoSingleParameter = 20;
inline constexpr uint32_t kAmmoRecordBytes = ModuleItemLayout::kAmmunitionRecordBytes;
inline constexpr uint32_t kProjectileRecordBytes = 12;
// The guided record: its flag word and the flight sub-record whose four
// floats give the guided range.
inline constexpr uint32_t kGuidedFlag = 112;
inline constexpr uint32_t kGuidedFlight = 104;
inline constexpr uint32_t kGuidedRecordBytes = 132;

// The further module record's store capacity multiplier.
inline constexpr uint32_t kFurtherStoreMultiplier = 12;

// The category mask of ammunition items.
inline constexpr uint64_t kAmmunitionCategory = 0x80;
}  // namespace WeaponLayout

class WeaponItemRecord {
 public:
  explicit WeaponItemRecord(const ItemHandle& item) : record_(item) {}

  const ModuleItemRecord& Record() const { return record_; }
  bool HasHardpointRecord() const { return Present(ModuleItemLayout::kHardpointRecord); }
  bool HasWeaponRecord() const { return Present(ModuleItemLayout::kWeaponRecord); }
  bool HasAmmunitionRecord() const { return Present(ModuleItemLayout::kAmmunitionRecord); }
  bool HasFurtherRecord() const { return Present(ModuleItemLayout::kFurtherModuleRecord); }

  // A field of the record that the fitting record's slot names.
  template <class T>
  T Field(uint32_t slot, uint32_t offset) const {
    T value{};
    if (const uint8_t* block = record_.Block(slot, offset + sizeof(T))) std::memcpy(&value, block + offset, sizeof(T));
    return value;
  }
  template <class T>
  T Weapon(uint32_t offset) const {
    return Field<T>(ModuleItemLayout::kWeaponRecord, offset);
  }
  template <class T>
  T Hardpoint(uint32_t offset) const {
    return Field<T>(ModuleItemLayout::kHardpointRecord, offset);
  }
  template <class T>
  T Ammunition(uint32_t offset) const {
    return Field<T>(ModuleItemLayout::kAmmunitionRecord, offset);
  }

  // The utility device record (`bytes` long) of the hardpoint record, or
  // null when it is absent or does not lie in the item's data.
  const uint8_t* DeviceRecord(uint32_t bytes) const {
    return record_.BlockArray(ModuleItemLayout::kHardpointRecord, WeaponLayout::kHardpointDeviceRecord,
                              WeaponLayout::kHardpointDeviceRecord + 4, bytes);
  }
  // The device's effect name, or null.
  const char* DeviceEffect() const {
    return record_.BlockText(ModuleItemLayout::kHardpointRecord, WeaponLayout::kHardpointDeviceEffect,
                             WeaponLayout::kHardpointDeviceRecordBytes);
  }
  // A 4-byte field of a device record (0 for a null record).
  template <class T>
  static T DeviceField(const uint8_t* record, uint32_t offset) {
    T value{};
    if (record != nullptr) std::memcpy(&value, record + offset, sizeof(T));
    return value;
  }

  // The range of a kind-0x400 hardpoint (its range record's float).
  float HardpointRange() const;
  // An ammunition item's ranges and its projectile speed (range ÷ its
  // speed divisor; 0 when the divisor is 0 or the result is not finite).
  float ProjectileRange() const;
  float ProjectileSpeed() const;
  float BeamRange() const;
  // The guided range when the guided record's flag word is 0, else 0; a
  // zero divisor gives 0.
  float GuidedRange() const;
  // The guided range of a flight sub-record's four floats q, r, s, t.
  static float GuidedRange(float q, float r, float s, float t);

 private:
  bool Present(uint32_t slot) const;

  ModuleItemRecord record_;
};

// A weapon's category from its hardpoint kind bits (the first bit of the
// list that is set decides), -1 when none is.
int32_t WeaponCategoryOf(uint32_t kindBits);
// A hardpoint's range in metres from its kind bits, its own record and its
// ammunition's record.
float WeaponRangeOf(uint32_t kindBits, const WeaponItemRecord& hardpoint, const WeaponItemRecord& ammunition);
// The speed a weapon leads its target with: none for kinds 2 and 8, 500 m/s
// for kind 4, else its ammunition's projectile speed.
float LeadSpeedOf(uint32_t kindBits, const WeaponItemRecord& ammunition);
