/*
 * Finds a munition item's record once, in the constructor, and serves later reads from that
 * pointer. Sub-records take two steps: a word of the record gives an arena offset, and Within
 * turns it into a pointer only if the whole span fits the item's data. Without a record, words and
 * floats read as zero, texts as null and sub-record reads as false.
 */
#include "game/weapons/munitions/munition_item_record.h"

#include <cstring>

#include "game/interfaces/module_item_layout.h"
#include "src/core/memory/resource_arena.h"

namespace {
constexpr uint32_t kAmmunitionBlockBytes = 36;
}

// An empty item returns early, so the pointers keep their null defaults and the size stays 0.
MunitionItemRecord::MunitionItemRecord(const ItemHandle& item) : item_(item) {
  if (item.IsEmpty()) return;
  data_ = reinterpret_cast<const uint8_t*>(item.GetData());
  bytes_ = data_ != nullptr ? item.GetDataWords() * 4u : 0u;
  record_ = ModuleItemRecord(item).BlockArray(ModuleItemLayout::kAmmunitionRecord, MunitionLayout::kRecordField,
                                              kAmmunitionBlockBytes, MunitionLayout::kRecordBytes);
}

// Offsets count from the arena's start, not the item's, so the item's own offset is subtracted.
// With an item at 1000 holding 400 bytes, offset 1300 passes for 100 bytes (ends at 1400) and
// fails for 101. The 64-bit sum keeps a large offset from wrapping past the end check.
const uint8_t* MunitionItemRecord::Within(uint32_t offset, uint64_t bytes) const {
  if (offset == 0 || data_ == nullptr) return nullptr;
  ResourceArena* arena = ResourceArena::Get();
  const uint32_t start = arena != nullptr ? arena->OffsetOf(data_) : 0;
  if (start == 0 || offset < start || offset + bytes > static_cast<uint64_t>(start) + bytes_) return nullptr;
  return data_ + (offset - start);
}

const uint8_t* MunitionItemRecord::SubRecord(uint32_t field, uint32_t bytes) const {
  return record_ != nullptr ? Within(Word(field), bytes) : nullptr;
}

uint32_t MunitionItemRecord::Word(uint32_t offset) const {
  uint32_t v = 0;
  // Offset 148 is the last to pass, as 148 + 4 = 152; 149 gives 0. The copy needs no alignment.
  if (record_ != nullptr && offset + 4 <= MunitionLayout::kRecordBytes) std::memcpy(&v, record_ + offset, 4);
  return v;
}

float MunitionItemRecord::Float(uint32_t offset) const {
  // The word's bits are reinterpreted, not converted; a missing record's 0 becomes 0.0f.
  const uint32_t w = Word(offset);
  float v = 0.0f;
  std::memcpy(&v, &w, 4);
  return v;
}

bool MunitionItemRecord::Flight(MunitionFlightData* out) const {
  const uint8_t* bytes = SubRecord(MunitionLayout::kFlightRecord, MunitionFlightData::kBytes);
  if (bytes == nullptr) return false;
  *out = MunitionFlightData::FromBytes(bytes);
  return true;
}

bool MunitionItemRecord::Seeker(MunitionSeekerData* out) const {
  const uint8_t* bytes = SubRecord(MunitionLayout::kSeekerRecord, MunitionSeekerData::kBytes);
  if (bytes == nullptr) return false;
  *out = MunitionSeekerData::FromBytes(bytes);
  return true;
}

bool MunitionItemRecord::Mine(MineData* out) const {
  const uint8_t* bytes = SubRecord(MunitionLayout::kMineRecord, MineData::kBytes);
  if (bytes == nullptr) return false;
  *out = MineData::FromBytes(bytes);
  return true;
}

bool MunitionItemRecord::MineSeekerRange(float* out) const {
  const uint8_t* bytes = SubRecord(MunitionLayout::kMineSeekerRecord, 4);
  if (bytes == nullptr) return false;
  std::memcpy(out, bytes, 4);
  return true;
}

DamageParams MunitionItemRecord::Damage() const {
  DamageParams params;
  // Without a record the result stays as its default construction leaves it.
  if (record_ != nullptr) std::memcpy(&params, record_ + MunitionLayout::kDamageParams, sizeof params);
  return params;
}

DamageAmounts MunitionItemRecord::DamageEffects() const {
  DamageAmounts effects;
  for (uint32_t i = 0; i < kDamageEffectCount; ++i) effects.values[i] = Float(MunitionLayout::kDamageEffects + 4 * i);
  return effects;
}

const char* MunitionItemRecord::Text(uint32_t offset) const {
  const uint32_t text = Word(offset);
  // Within is not used here, since a text may also lie in a loaded block outside the item's data.
  return text != 0 ? ModuleItemRecord(item_).LinkedText(ModuleItemLayout::kAmmunitionRecord, text) : nullptr;
}

bool MunitionItemRecord::Release(MunitionReleaseData* out) const {
  const uint8_t* bytes = SubRecord(MunitionLayout::kReleaseRecord, MunitionReleaseData::kBytes);
  if (bytes == nullptr) return false;
  std::memcpy(&out->itemKey, bytes, 4);
  std::memcpy(&out->count, bytes + 4, 4);
  std::memcpy(&out->speed, bytes + 8, 4);
  return true;
}
