// The "RingCellModel" resource (group "Project", kind 1, extension
// "ringcell"): what a ring cell holds, in the project's own layout. All
// words are little-endian; every pointer is a Ptr32 slot that the loader
// rewrote into an arena offset.
//
//   model record (48 bytes)
//     0 u32 rock count        4 Ptr32 rock entries (24 bytes each)
//     8 u32 variant count    12 Ptr32 variant records (12 bytes each)
//    16 u32 size class count 20 Ptr32 size classes (8 bytes each)
//    24 u32 pocket count     28 Ptr32 pockets (8 bytes each)
//    32 f32 fog near size    36 f32 fog far size   40 u32 fog wanted
//    44 u32 reserved (0)
//   rock entry: {Ptr32 item name, f32 weight, u32 kind word, u32 flag word,
//                f32 maximum spin rate, f32 spin spread}
//   variant record: three words (the third is read on its own)
//   size class: {f32 radius, u32 base count}
//   pocket: {f32 x-z scale, f32 y scale}
//
// ReadRingCellModel checks the record against the block it was loaded in
// before anything is copied: the record, each array (count x size, 64-bit
// sums) and each item name (terminated) must lie inside the block, an array
// with entries must have a slot, and every rock must name an item. A model
// that fails is refused with a reason and the caller falls back to
// "BasicAsteroidPocket".
//
// Pure; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "galaxy/bodyrender/ring_cell_objects.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

struct RingCellRockRecord {
  Ptr32<const char> itemName;
  float weight;
  uint32_t kind;
  uint32_t flags;
  float maxSpinRate;
  float spinSpread;
};
static_assert(sizeof(RingCellRockRecord) == 24);

// The stored size class and pocket are the entry's own records.
using RingCellSizeClassRecord = RingCellSizeClass;
using RingCellPocketRecord = RingCellPocketScale;

struct RingCellModelRecord {
  uint32_t rockCount;
  Ptr32<const RingCellRockRecord> rocks;
  uint32_t variantCount;
  Ptr32<const RingCellVariant> variants;
  uint32_t sizeClassCount;
  Ptr32<const RingCellSizeClassRecord> sizeClasses;
  uint32_t pocketCount;
  Ptr32<const RingCellPocketRecord> pockets;
  float fogNearSize;
  float fogFarSize;
  uint32_t fogWanted;
  uint32_t reserved;
};
static_assert(sizeof(RingCellModelRecord) == 48);
static_assert(sizeof(RingCellVariant) == 12);

// A checked model, copied out of its block.
struct RingCellModelContents {
  std::vector<RingCellModelRef> rocks;
  std::vector<RingCellVariant> variants;
  std::vector<RingCellSizeClassRecord> sizeClasses;
  std::vector<RingCellPocketRecord> pockets;
  float fogNearSize = 0.0f;
  float fogFarSize = 0.0f;
  bool fogWanted = false;
};

inline constexpr const char* kRingCellModelFallback = "BasicAsteroidPocket";

class GenericResourceType;
// Registers the resource type ("Project", "RingCellModel", 1, "ringcell"),
// kept until UnregisterRingCellModelType; true once it is registered.
// Start-up and shutdown thread.
bool RegisterRingCellModelType();
void UnregisterRingCellModelType();
const GenericResourceType* RingCellModelType();

// The model record at `record` in the arena block [block, block + size).
// False (out untouched, the reason in error when given) when a check fails.
bool ReadRingCellModel(const void* block, uint32_t blockSize, const void* record, RingCellModelContents* out,
                       oStringA* error);
// The contents as a cell model entry: its rocks and variants, count = the
// number of rocks.
void FillCellModelEntry(const RingCellModelContents& contents, RingCellModelEntry* entry);
