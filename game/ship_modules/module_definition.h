// ModuleDefinition: the word-addressed definition record of a module
// component (its data block from the object's prototype), read through
// checks: a word only inside the block, a text only when its slot points
// into the block and the text ends there (within 256 bytes), and a list
// only when all of its records lie in the block. What fails reads as 0 or
// null. Any thread while the prototype's data stays loaded.
#pragma once

#include <cstddef>
#include <cstdint>

class ModuleDefinition {
 public:
  static constexpr size_t kMaxText = 256;

  ModuleDefinition(const void* data, uint32_t bytes)
      : base_(static_cast<const uint8_t*>(data)), bytes_(data != nullptr ? bytes : 0) {}

  // The number of whole words in the block.
  uint32_t WordCount() const { return bytes_ / 4; }
  uint32_t Word(uint32_t index) const;
  float Float(uint32_t index) const;
  // The text the word at `index` points at; null for a null slot or one
  // that fails the check.
  const char* Text(uint32_t index) const;
  // `count` records of `recordBytes` bytes at the slot the word at `index`
  // names; null for none or a list that leaves the block.
  const uint8_t* List(uint32_t index, uint32_t count, uint32_t recordBytes) const;
  // A text slot held inside a record of a list (the slot's own bytes).
  const char* TextAt(const uint8_t* slot) const;

 private:
  const uint8_t* Inside(uint32_t offset, uint64_t bytes) const;

  const uint8_t* base_;
  uint32_t bytes_;
};
