// MunitionItemRecord: the munition record of a munition item (its
// ammunition record's byte 12 names it) and the sub-records it names,
// through checked reads: a record that is absent, or whose bytes do not
// lie within the item's data, reads as absent.
// Any thread while the item data stays loaded.
#pragma once

#include <cstdint>

#include "game/interfaces/damage_info.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/munition_records.h"

namespace MunitionLayout {
inline constexpr uint32_t kRecordField = 12;  // in the ammunition record
inline constexpr uint32_t kRecordBytes = 152;
inline constexpr uint32_t kPrototypeName = 0;
inline constexpr uint32_t kRigName = 4;
inline constexpr uint32_t kGuidanceKind = 8;
inline constexpr uint32_t kTargetRequired = 12;
inline constexpr uint32_t kProximityRadius = 16;
inline constexpr uint32_t kBlastRadius = 20;
inline constexpr uint32_t kContactFlag = 24;
// A DamageParams block, then the five further damage values.
inline constexpr uint32_t kDamageParams = 28;
inline constexpr uint32_t kDamageEffects = 80;
inline constexpr uint32_t kFlightRecord = 104;
inline constexpr uint32_t kSeekerRecord = 108;
inline constexpr uint32_t kMineRecord = 112;
inline constexpr uint32_t kMineSeekerRecord = 116;
inline constexpr uint32_t kReleaseRecord = 120;
inline constexpr uint32_t kHitPoints = 128;
inline constexpr uint32_t kTargetCapsule = 132;
// The munition's own three signature values.
inline constexpr uint32_t kSignatures = 136;
inline constexpr uint32_t kUrgency = 148;
}  // namespace MunitionLayout

class MunitionItemRecord {
 public:
  explicit MunitionItemRecord(const ItemHandle& item);

  bool IsPresent() const { return record_ != nullptr; }
  // A word of the munition record (0 without one).
  uint32_t Word(uint32_t offset) const;
  float Float(uint32_t offset) const;
  // False (the output untouched) when the sub-record is absent.
  bool Flight(MunitionFlightData* out) const;
  bool Seeker(MunitionSeekerData* out) const;
  bool Mine(MineData* out) const;
  // The text a word of the munition record names: null when the word is 0,
  // and null (reported once) when the text does not lie in the item's data
  // or a block its file loaded, with its terminator there and within
  // kMaxTextBytes.
  static constexpr uint32_t kMaxTextBytes = 256;
  const char* Text(uint32_t offset) const;
  // The release record of a cluster munition.
  bool Release(MunitionReleaseData* out) const;
  // The damage parameter block and the five further damage values.
  DamageParams Damage() const;
  DamageAmounts DamageEffects() const;
  // The mine seeker record's detection range (m).
  bool MineSeekerRange(float* out) const;

  // The bytes at an arena offset when [offset, offset + bytes) lies within
  // the item's data; null otherwise.
  const uint8_t* Within(uint32_t offset, uint64_t bytes) const;

 private:
  const uint8_t* SubRecord(uint32_t field, uint32_t bytes) const;

  ItemHandle item_;
  const uint8_t* data_ = nullptr;
  uint32_t bytes_ = 0;
  const uint8_t* record_ = nullptr;
};
