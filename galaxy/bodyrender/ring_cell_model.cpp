/*
 * Turns a ring cell model record lying in a resource arena block into owned arrays, and copies
 * those arrays into a cell model entry. The reader works in arena offsets: it places block and
 * record, bounds-checks the four arrays and each rock's name, and copies only after that. The
 * output is assigned last, so a failed read leaves it untouched. The resource type lives in one
 * file-wide pointer that registration fills and unregistration clears.
 */
#include "galaxy/bodyrender/ring_cell_model.h"

#include <cstring>

#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_type_info.h"

namespace {

// Null while the type is not registered; owned here and deleted on unregistration.
GenericResourceType* gRingCellModelType = nullptr;

// A block in arena offsets.
struct CellModelBlock {
  const uint8_t* bytes;
  uint64_t start;
  uint64_t size;

  // The range [offset, offset + length) lies inside the block.
  bool Holds(uint64_t offset, uint64_t length) const {
    // Compares by subtraction so that no sum can wrap. With start 100 and size 50, offset 140
    // takes a length of 10 but not 11.
    return offset >= start && offset - start <= size && length <= size - (offset - start);
  }
  // Checks nothing itself: the offset must have passed Holds first.
  const uint8_t* At(uint64_t offset) const { return bytes + (offset - start); }
  // A text that starts and ends inside the block.
  bool HoldsText(uint64_t offset) const {
    // Asking for one byte refuses an offset exactly at the block's end, so at least one byte is
    // left to search.
    if (!Holds(offset, 1)) return false;
    const uint64_t left = size - (offset - start);
    return std::memchr(At(offset), 0, static_cast<size_t>(left)) != nullptr;
  }
};

// Answers false so that a caller can report and fail in one statement; a null error drops the
// reason.
bool CellModelFail(oStringA* error, const char* reason) {
  if (error != nullptr) *error = oStringA(reason);
  return false;
}

// An array of count records of `bytes` each at the slot's offset.
bool CellModelArray(const CellModelBlock& block, uint32_t count, uint32_t slot, uint32_t bytes, const char* what,
                    oStringA* error) {
  // An empty array passes whatever its slot holds, since the copy loops then never read it.
  if (count == 0) return true;
  if (slot == 0) return CellModelFail(error, what);
  // Widened before multiplying: 0x10000000 records of 16 bytes would wrap to 0 in 32 bits and
  // pass.
  if (!block.Holds(slot, static_cast<uint64_t>(count) * bytes)) return CellModelFail(error, what);
  return true;
}

// Copied bytewise, so the source needs no alignment.
uint32_t CellModelWord(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

float CellModelFloat(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

bool ReadRingCellModel(const void* block, uint32_t blockSize, const void* record, RingCellModelContents* out,
                       oStringA* error) {
  const ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || block == nullptr || record == nullptr || out == nullptr || blockSize == 0 ||
      !arena->Contains(block, blockSize)) {
    return CellModelFail(error, "ring cell model: no block");
  }
  const CellModelBlock b{static_cast<const uint8_t*>(block), arena->OffsetOf(block), blockSize};
  const auto recordAt = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(record)) -
                        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(block)) + b.start;
  // The pointer test refuses a record placed before the block, where the unsigned difference above
  // has wrapped.
  if (static_cast<const uint8_t*>(record) < b.bytes || !b.Holds(recordAt, sizeof(RingCellModelRecord))) {
    return CellModelFail(error, "ring cell model: the record lies outside its block");
  }
  const uint8_t* r = b.At(recordAt);
  // The record opens with four count and offset pairs: rocks, variants, size classes, pockets.
  const uint32_t counts[4] = {CellModelWord(r), CellModelWord(r + 8), CellModelWord(r + 16), CellModelWord(r + 24)};
  const uint32_t slots[4] = {CellModelWord(r + 4), CellModelWord(r + 12), CellModelWord(r + 20), CellModelWord(r + 28)};
  if (!CellModelArray(b, counts[0], slots[0], sizeof(RingCellRockRecord),
                      "ring cell model: the rock entries lie outside its block", error) ||
      !CellModelArray(b, counts[1], slots[1], sizeof(RingCellVariant),
                      "ring cell model: the variant records lie outside its block", error) ||
      !CellModelArray(b, counts[2], slots[2], sizeof(RingCellSizeClassRecord),
                      "ring cell model: the size classes lie outside its block", error) ||
      !CellModelArray(b, counts[3], slots[3], sizeof(RingCellPocketRecord),
                      "ring cell model: the pockets lie outside its block", error)) {
    return false;
  }
  for (uint32_t i = 0; i < counts[0]; ++i) {
    // The entry's first word is the arena offset of its item name.
    const uint32_t name = CellModelWord(b.At(slots[0] + uint64_t{i} * sizeof(RingCellRockRecord)));
    if (name == 0) return CellModelFail(error, "ring cell model: a rock entry names no item");
    if (!b.HoldsText(name)) return CellModelFail(error, "ring cell model: a rock's item name leaves its block");
  }
  // Checked: copy.
  RingCellModelContents contents;
  contents.rocks.resize(counts[0]);
  for (uint32_t i = 0; i < counts[0]; ++i) {
    const uint8_t* e = b.At(slots[0] + uint64_t{i} * sizeof(RingCellRockRecord));
    RingCellModelRef& rock = contents.rocks[i];
    // The loop above found this name's terminator inside the block, so the string ends in bounds.
    rock.itemName = oStringA(reinterpret_cast<const char*>(b.At(CellModelWord(e))));
    rock.weight = CellModelFloat(e + 4);
    rock.kind = CellModelWord(e + 8);
    rock.flags = CellModelWord(e + 12);
    rock.maxSpinRate = CellModelFloat(e + 16);
    rock.spinSpread = CellModelFloat(e + 20);
  }
  contents.variants.resize(counts[1]);
  for (uint32_t i = 0; i < counts[1]; ++i) {
    const uint8_t* v = b.At(slots[1] + uint64_t{i} * sizeof(RingCellVariant));
    for (int w = 0; w < 3; ++w) contents.variants[i].words[w] = CellModelWord(v + 4 * w);
  }
  contents.sizeClasses.resize(counts[2]);
  for (uint32_t i = 0; i < counts[2]; ++i) {
    const uint8_t* c = b.At(slots[2] + uint64_t{i} * sizeof(RingCellSizeClassRecord));
    contents.sizeClasses[i] = {CellModelFloat(c), CellModelWord(c + 4)};
  }
  contents.pockets.resize(counts[3]);
  for (uint32_t i = 0; i < counts[3]; ++i) {
    const uint8_t* p = b.At(slots[3] + uint64_t{i} * sizeof(RingCellPocketRecord));
    contents.pockets[i] = {CellModelFloat(p), CellModelFloat(p + 4)};
  }
  // The fog values follow the four pairs; any nonzero word means fog is wanted.
  contents.fogNearSize = CellModelFloat(r + 32);
  contents.fogFarSize = CellModelFloat(r + 36);
  contents.fogWanted = CellModelWord(r + 40) != 0;
  *out = std::move(contents);
  return true;
}

// The contents stay unchanged and can fill further entries; the entry must not be null.
void FillCellModelEntry(const RingCellModelContents& contents, RingCellModelEntry* entry) {
  entry->models = contents.rocks;
  entry->variants = contents.variants;
  // Kept equal to the number of rocks, so both must change together.
  entry->count = static_cast<uint32_t>(contents.rocks.size());
  entry->sizeClasses = contents.sizeClasses;
  entry->pockets = contents.pockets;
  entry->fogNearSize = contents.fogNearSize;
  entry->fogFarSize = contents.fogFarSize;
  entry->fogWanted = contents.fogWanted;
}

bool RegisterRingCellModelType() {
  // Repeated calls keep the first type; after a failure the pointer is still null and the next
  // call tries again.
  if (gRingCellModelType == nullptr)
    gRingCellModelType = RegisterResourceType("Project", "RingCellModel", 1, "ringcell");
  return gRingCellModelType != nullptr;
}

void UnregisterRingCellModelType() {
  // Ends the life of the pointer RingCellModelType hands out. Clearing it allows a new
  // registration and makes a second call harmless.
  delete gRingCellModelType;
  gRingCellModelType = nullptr;
}

const GenericResourceType* RingCellModelType() { return gRingCellModelType; }
