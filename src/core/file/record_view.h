// RecordView: bounds-checked reads of records inside a span of loaded bytes,
// addressed by 32-bit offsets from the span's base. The readers of loaded
// data (the generator's tables, the galaxy components) take one view per
// block: its base is the resource arena's base, so pointer slots (arena
// offsets) are offsets of the view, and offsets below `start` or at or past
// `size` lie outside the block. Offset 0 is null and never held.
//
// A view does not own its bytes: they must outlive it (a loaded file's
// blocks, an arena image, a test's buffer). Reads are const and may run on
// any thread. The checked calls (Holds, HoldsArray, Text, TextAt) refuse what
// does not fit, with 64-bit sums; the plain reads (U8 .. F32) trust a range
// the caller has checked.
#pragma once

#include <cstdint>

class RecordView {
 public:
  RecordView() = default;
  RecordView(const uint8_t* bytes, uint32_t size) : bytes_(bytes), size_(size) {}
  RecordView(const uint8_t* bytes, uint32_t size, uint32_t start)
      : bytes_(bytes), size_(size), start_(start < size ? start : size) {}

  uint32_t Size() const { return size_; }
  const uint8_t* Bytes() const { return bytes_; }

  // True when [offset, offset + length) lies inside the view and offset is
  // not the null offset.
  bool Holds(uint64_t offset, uint64_t length) const {
    return offset != 0 && offset >= start_ && offset <= size_ && length <= size_ - offset;
  }
  // Holds(offset, count x stride) with a 64-bit product.
  bool HoldsArray(uint64_t offset, uint64_t count, uint64_t stride) const {
    return count == 0 ? offset <= size_ : Holds(offset, count * stride);
  }
  uint32_t Start() const { return start_; }

  // Unchecked reads: callers have checked the record with Holds.
  uint8_t U8(uint32_t offset) const { return bytes_[offset]; }
  uint32_t U32(uint32_t offset) const;
  uint64_t U64(uint32_t offset) const;
  float F32(uint32_t offset) const;

  // The NUL-terminated text a slot points at; false when the slot is null, out
  // of range, or the text runs past the end of the view.
  bool Text(uint32_t slotOffset, const char** text) const;
  // A text at a target offset (not a slot).
  bool TextAt(uint32_t targetOffset, const char** text) const;

 private:
  const uint8_t* bytes_ = nullptr;
  uint32_t size_ = 0;
  uint32_t start_ = 0;
};
