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

#include "src/core/file/record_view.h"
#include "src/core/text/string.h"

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
