/*
 * Guarded lookups into a fixed-up model set: an absent table or an index past its count answers 0
 * or null instead of reading memory.
 */
#include "engine/models/model2_records.h"

#include <cstring>

uint16_t omModel2SetHeader::Symbol(uint32_t nameIndex) const {
  const uint8_t* tables = body.Get();
  if (tables == nullptr || nameIndex >= nameCount) return 0;
  // Handles are two bytes each from the start of the body block, so name 3 is read at offset 6.
  uint16_t handle;
  std::memcpy(&handle, tables + 2ull * nameIndex, 2);
  return handle;
}

uint32_t omModel2SetHeader::PartStream(uint32_t part) const {
  const uint32_t* table = partStreams.Get();
  if (table == nullptr || part >= partCount) return 0;
  uint32_t word;
  std::memcpy(&word, table + part, 4);
  return word;
}

omModel2Part* omModel2SetHeader::Part(uint32_t index) const {
  omModel2Part* first = parts.Get();
  return first != nullptr && index < partCount ? first + index : nullptr;
}

omModel2Model* omModel2SetHeader::Model(uint32_t index) const {
  omModel2Model* first = models.Get();
  return first != nullptr && index < modelCount ? first + index : nullptr;
}

uint32_t omModel2Model::VariantByteCount() const {
  const omModel2MaterialSlot* slots = materialSlots.Get();
  if (materialSlotCount == 0) return 0;
  if (slots == nullptr) return 0;
  // Bit 7 marks a layered slot and is masked off: 0x85 gives 5.
  return slots[materialSlotCount - 1].variant & 0x7Fu;
}
