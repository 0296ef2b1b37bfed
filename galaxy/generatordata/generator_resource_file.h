// GeneratorResourceFile: a packed resource file of the generator's data
// ("ORES" main file, one stream stored in the main file), loaded into one
// contents buffer with every pointer slot rewritten as a 32-bit offset into
// that buffer (offset 0 is null; the first 16 bytes are never handed out).
//
// The generator's data readers walk the items of a loaded file through
// ForEachItem and read records in place through RecordView, which checks
// every offset, slot and count against the buffer. This reader serves the
// plain files the generator ships: version 18 or later, the native byte
// order, every stream stored (processor type 0) in the main file. Anything
// else, and any size, index or offset that does not fit, fails the load with
// a message; nothing read from the file can make the reader touch memory
// outside its buffers.
//
// A loaded file is read-only and may be read from any thread; loading runs on
// the caller's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/text/string.h"

// Bounds-checked reads of records inside a loaded contents buffer. A view
// may also start past the buffer's beginning (a block of the resource
// arena, whose slots are arena offsets): offsets below `start` are outside.
class RecordView {
 public:
  RecordView() = default;
  RecordView(const uint8_t* bytes, uint32_t size) : bytes_(bytes), size_(size) {}
  RecordView(const uint8_t* bytes, uint32_t size, uint32_t start)
      : bytes_(bytes), size_(size), start_(start < size ? start : size) {}

  uint32_t Size() const { return size_; }
  const uint8_t* Bytes() const { return bytes_; }

  // True when [offset, offset + length) lies inside the buffer and offset is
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
  // of range, or the text runs past the end of the buffer.
  bool Text(uint32_t slotOffset, const char** text) const;
  // A text at a target offset (not a slot).
  bool TextAt(uint32_t targetOffset, const char** text) const;

 private:
  const uint8_t* bytes_ = nullptr;
  uint32_t size_ = 0;
  uint32_t start_ = 0;
};

class GeneratorResourceFile {
 public:
  struct Item {
    oStringA name;        // without the tag
    oStringA group;       // from the qualified type name
    oStringA typeName;
    oStringA tag;
    uint32_t dataOffset;  // into the contents; 0 when the item has no data
    uint32_t dataSize;    // bytes from dataOffset to the end of its block
  };

  GeneratorResourceFile() = default;
  GeneratorResourceFile(const GeneratorResourceFile&) = delete;
  GeneratorResourceFile& operator=(const GeneratorResourceFile&) = delete;

  // Reads a main file from disk. False with a message on any failure (the
  // object is then empty).
  bool LoadFile(const char* path, oStringA* error);
  // The same over bytes already in memory; `path` names them in messages.
  bool LoadBytes(const uint8_t* bytes, size_t size, const char* path, oStringA* error);

  bool IsLoaded() const { return loaded_; }
  RecordView Contents() const { return RecordView(contents_.data(), static_cast<uint32_t>(contents_.size())); }
  uint32_t ItemCount() const { return static_cast<uint32_t>(items_.size()); }
  const Item& ItemAt(uint32_t index) const { return items_[index]; }
  // The first item with this name and tag (both compared without regard to
  // case), or null.
  const Item* FindItem(const char* name, const char* tag) const;

  // Contents positions of the slots written with a target (not null), in
  // the order they were written, for callers that move the contents.
  const std::vector<uint32_t>& SlotPositions() const { return slots_; }

  // Number of slots that referred to items of other files (written 0).
  uint32_t UnboundImports() const { return unboundImports_; }

 private:
  void Clear();
  bool Parse(const uint8_t* bytes, size_t size, const char* path, oStringA* error);

  std::vector<uint8_t> contents_;
  std::vector<Item> items_;
  std::vector<uint32_t> slots_;
  uint32_t unboundImports_ = 0;
  bool loaded_ = false;
};
