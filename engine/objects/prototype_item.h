// The "Prototype" item as it lies in a loaded packed file (all slots 32-bit
// arena offsets), its validator, and the native view built from a valid
// item:
//
//   item       {name, role value for the third machine, role value
//               otherwise, component count, components, set-up count,
//               set-ups}                                          28 bytes
//   component  {class key, class name or 0, data, data bytes}     16 bytes
//   set-up     {type key, record, record bytes}                   12 bytes
//
// A class key of 0 means "the key of the class name"; a class name given
// beside a key must give that key (ClassKeyOf).
//
// The validator runs before anything is read through the item: every slot
// is null or lies in a block the finder knows, a table or record read
// through a slot lies wholly inside that block (4-byte aligned for tables),
// counts times sizes are computed in 64 bits, and texts end inside their
// block. Any thread; it reads only.
#pragma once

#include <cstdint>
#include <memory>

#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

class ObjectPrototype;

// A component's or activity's data block inside its prototype: its slots
// were rewritten to arena offsets when the prototype loaded.
using PrototypeDataBlock = Ptr32<uint8_t>;

struct PrototypeComponentData {
  uint32_t classKey;
  Ptr32<char> className;
  Ptr32<uint8_t> data;
  uint32_t dataBytes;
};
static_assert(sizeof(PrototypeComponentData) == 16);

struct PrototypeSetupData {
  uint32_t typeKey;
  Ptr32<uint8_t> record;
  uint32_t bytes;
};
static_assert(sizeof(PrototypeSetupData) == 12);

struct PrototypeItemData {
  Ptr32<char> name;
  int32_t roleForThird;
  int32_t roleOtherwise;
  uint32_t componentCount;
  Ptr32<PrototypeComponentData> components;
  uint32_t setupCount;
  Ptr32<PrototypeSetupData> setups;
};
static_assert(sizeof(PrototypeItemData) == 28);

// A loaded block of the arena: {start offset, size}; size 0 when the offset
// lies in none.
struct ArenaBlockSpan {
  uint32_t start = 0;
  uint32_t size = 0;
};
using ArenaBlockFinder = ArenaBlockSpan (*)(const void* context, uint32_t arenaOffset);

// The finder over one loaded file's blocks: the context is the file's
// ResourceLoadInfo.
ArenaBlockSpan FindLoadedBlock(const void* loadInfo, uint32_t arenaOffset);

// Checks a record of bytes at an arena offset (which lies in a block and
// runs past no block end), texts and aligned tables against the finder's
// blocks. Used by the item validators of objects and state machines.
class ArenaItemChecker {
 public:
  ArenaItemChecker(ArenaBlockFinder finder, const void* context) : finder_(finder), context_(context) {}
  // The record [offset, offset + bytes) lies inside one block (offset 0:
  // false). alignment: 1 or 4.
  bool Inside(uint32_t offset, uint64_t bytes, uint32_t alignment) const;
  // A text starting at offset ends inside its block.
  bool Text(uint32_t offset) const;
  // The block holding offset.
  ArenaBlockSpan BlockOf(uint32_t offset) const { return finder_(context_, offset); }

 private:
  ArenaBlockFinder finder_;
  const void* context_;
};

// False with the reason when the item at arenaOffset is not a whole, valid
// prototype item.
bool ValidatePrototypeItem(uint32_t arenaOffset, const ArenaItemChecker& checker, oStringA* error);

// The native view of a validated item (name: the item's, or fallbackName
// when it has none). Null when the arena is down.
std::unique_ptr<ObjectPrototype> MakePrototypeView(uint32_t arenaOffset, const char* fallbackName);
