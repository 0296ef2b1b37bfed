// LoadedPackedFile: a packed resource file loaded at once on the caller's
// thread, for the tools, tests and fuzz targets that read packed data without
// the resource system. The main file is read by PackedResourceFile; its one
// stream's tables are checked by CarvePackedStreamTables, its blocks are
// placed in the resource arena at their groups' alignment and their pointer
// slots written by the resource loader's relocation code
// (stream_relocations.h), so the data lies exactly as a load by the resource
// system leaves it: every slot an arena offset. Items are listed with the
// parts of their qualified type names and the place of their data; no type
// registry, handler or load step is involved, and an import slot is written
// 0 (counted in UnboundImports).
//
// Files read: one stream (the main stream) stored in the main file
// (processor type 0), either byte order (the tables are swapped; block bytes
// are taken as they are), no cross-stream relocations. Anything else, and
// any table, index, slot, target or size that does not fit, fails the load
// with a message and leaves the object empty; nothing is placed before the
// tables are checked.
//
// A loaded file holds a start of the resource arena (ResourceArena::Start)
// until it is unloaded, so its blocks outlive every other user's stop; the
// core run-time must be up. Load and Unload run on one thread at a time; a
// loaded file's items and views may then be read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/core/file/record_view.h"
#include "src/core/text/string.h"

class LoadedPackedFile {
 public:
  struct Item {
    oStringA name;
    oStringA group;  // the parts of the qualified type name
    oStringA typeName;
    oStringA tag;
    uint32_t dataOffset;  // arena offset of the item's data; 0 when it has none
    uint32_t dataSize;    // bytes from the data to the end of its block
    uint32_t blockStart;  // arena offset of the first byte of the data's block
  };

  LoadedPackedFile() = default;
  ~LoadedPackedFile() { Unload(); }
  LoadedPackedFile(const LoadedPackedFile&) = delete;
  LoadedPackedFile& operator=(const LoadedPackedFile&) = delete;

  // Reads a main file from disk (a load replaces the previous one). False
  // with a message naming the path on any failure.
  bool LoadFile(const char* path, oStringA* error);
  // The same over bytes already in memory; `path` names them in messages.
  bool LoadBytes(const uint8_t* bytes, size_t size, const char* path, oStringA* error);
  // Frees the blocks and the arena start; the file is then empty.
  void Unload();

  bool IsLoaded() const { return loaded_; }
  uint32_t ItemCount() const { return static_cast<uint32_t>(items_.size()); }
  const Item& ItemAt(uint32_t index) const { return items_[index]; }
  // The first item with this name and tag (both compared without regard to
  // case), or null.
  const Item* FindItem(const char* name, const char* tag) const;
  // The item's block as a view over the arena: its data is at dataOffset and
  // reads stay inside the block. Empty for an item without data.
  RecordView View(const Item& item) const;
  // The item's data, or null.
  const uint8_t* Data(const Item& item) const;

  // Import slots written 0 (items of other files are not bound).
  uint32_t UnboundImports() const { return unboundImports_; }

 private:
  bool Load(const uint8_t* bytes, size_t size, const char* path, oStringA* error);

  std::vector<Item> items_;
  std::vector<void*> blocks_;
  uint32_t unboundImports_ = 0;
  bool arenaStarted_ = false;
  bool loaded_ = false;
};
