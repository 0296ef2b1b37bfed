/*
 * Reads words, floats, texts and lists out of one bounded block. Links are stored as arena
 * offsets, so texts and lists both pass through Inside, which turns an offset into a position
 * within the block.
 */
#include "game/ship_modules/module_definition.h"

#include <cstring>

#include "src/core/memory/resource_arena.h"

uint32_t ModuleDefinition::Word(uint32_t index) const {
  if (index >= WordCount()) return 0;
  uint32_t value;
  std::memcpy(&value, base_ + index * 4u, 4);
  return value;
}

float ModuleDefinition::Float(uint32_t index) const {
  const uint32_t bits = Word(index);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

const uint8_t* ModuleDefinition::Inside(uint32_t offset, uint64_t bytes) const {
  ResourceArena* arena = ResourceArena::Get();
  if (offset == 0 || base_ == nullptr || arena == nullptr) return nullptr;
  const uint32_t start = arena->OffsetOf(base_);
  if (start == 0 || offset < start) return nullptr;
  const uint64_t at = offset - start;
  // Subtracting instead of adding keeps a huge length from wrapping: with a block of 100 bytes and
  // a start at 90, 10 bytes pass and 11 fail.
  if (at > bytes_ || bytes > bytes_ - at) return nullptr;
  return base_ + at;
}

const char* ModuleDefinition::TextAt(const uint8_t* slot) const {
  if (slot == nullptr || slot < base_ || slot + 4 > base_ + bytes_) return nullptr;
  uint32_t offset;
  std::memcpy(&offset, slot, 4);
  const uint8_t* text = Inside(offset, 1);
  if (text == nullptr) return nullptr;
  // The terminator is sought no further than the block's end, even where that comes before
  // kMaxText.
  const size_t left = bytes_ - static_cast<size_t>(text - base_);
  return std::memchr(text, '\0', left < kMaxText ? left : kMaxText) != nullptr ? reinterpret_cast<const char*>(text)
                                                                               : nullptr;
}

const char* ModuleDefinition::Text(uint32_t index) const {
  return index < WordCount() ? TextAt(base_ + index * 4u) : nullptr;
}

const uint8_t* ModuleDefinition::List(uint32_t index, uint32_t count, uint32_t recordBytes) const {
  if (count == 0 || recordBytes == 0) return nullptr;
  // The product is taken in 64 bits so that a large count cannot wrap to a small size.
  return Inside(Word(index), uint64_t{count} * recordBytes);
}
