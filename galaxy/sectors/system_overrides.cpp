/*
 * Checks a loaded image of override records in place and indexes the records by cell and then by
 * system address. Nothing is copied: Bind returns a pointer into the image and the index stores
 * pointers to its records, so the image must outlive both. Add follows the root's pointers without
 * checking them, so it needs a root that Bind accepted.
 */
#include "galaxy/sectors/system_overrides.h"

#include <cstring>

#include "galaxy/data/density_grid.h"
#include "galaxy/model/fixed_point.h"

uint32_t SystemAddressKeyTraits::Hash(uint64_t key) { return WangHash64To32(key); }

const SystemOverrides* SystemOverrides::Bind(const void* image, size_t size, oStringA* error) {
  auto fail = [error](const char* what) -> const SystemOverrides* {
    if (error) error->Format("system overrides: %s", what);
    return nullptr;
  };
  const ImageSpan span{static_cast<const uint8_t*>(image), size};
  if (image == nullptr || size < sizeof(SystemOverrides)) return fail("image smaller than the root");
  if (!IsAlignedTo(image, 8)) return fail("image not aligned");
  const SystemOverrides* root = static_cast<const SystemOverrides*>(image);
  const OverrideCellEntry* cells = root->cells.Get();
  // An empty root is accepted before its cells pointer is looked at, so that pointer may hold
  // anything.
  if (root->count == 0) return root;
  // The byte size is computed in 64 bits, so a large count cannot wrap to a small one that would
  // pass.
  if (!span.Holds(cells, uint64_t{root->count} * sizeof(OverrideCellEntry)) || !IsAlignedTo(cells, 8)) {
    return fail("cell entries outside the image");
  }
  for (uint32_t i = 0; i < root->count; ++i) {
    if (cells[i].count == 0) continue;
    const OverrideRecord* records = cells[i].records.Get();
    if (!span.Holds(records, uint64_t{cells[i].count} * sizeof(OverrideRecord)) || !IsAlignedTo(records, 8)) {
      return fail("override records outside the image");
    }
    for (uint32_t r = 0; r < cells[i].count; ++r) {
      uint32_t nameOffset;
      // The first four bytes of the fields hold the name's offset, 0 meaning no name. They are
      // copied out because fields is a plain byte array.
      std::memcpy(&nameOffset, records[r].fields, sizeof(nameOffset));
      if (nameOffset == 0) continue;
      const char* name = Ptr32<const char>::FromOffset(nameOffset).Get();
      // One byte must lie inside before the remaining length is taken; the search for the
      // terminator then stays within the image.
      if (!span.Holds(name, 1)) return fail("override name outside the image");
      const size_t left = size - static_cast<size_t>(reinterpret_cast<const uint8_t*>(name) - span.begin);
      if (std::memchr(name, 0, left) == nullptr) return fail("override name not terminated");
    }
  }
  return root;
}

SystemOverrideIndex::~SystemOverrideIndex() {
  // The index owns the per-cell maps but not the records they point to.
  for (auto* node = cells_.First(); node != nullptr; node = cells_.Next(node)) delete node->value;
}

bool SystemOverrideIndex::Add(const SystemOverrides& root) {
  const OverrideCellEntry* cells = root.cells.Get();
  for (uint32_t i = 0; i < root.count; ++i) {
    // A cell seen before keeps its map, so several roots can add records to the same cell.
    auto cell = cells_.Insert(cells[i].cell, nullptr);
    if (cell.node == nullptr) return false;
    if (cell.node->value == nullptr) cell.node->value = new RecordMap;
    const OverrideRecord* records = cells[i].records.Get();
    for (uint32_t r = 0; r < cells[i].count; ++r) {
      // A failure returns at once and leaves what was added so far in place.
      if (cell.node->value->Insert(records[r].address, records + r).node == nullptr) return false;
    }
  }
  return true;
}

const OverrideRecord* SystemOverrideIndex::GetOverride(SystemAddress address) const {
  const auto* cell = cells_.Find(address.CellPart().Value());
  if (cell == nullptr) return nullptr;
  const auto* record = cell->value->Find(address.Value());
  return record == nullptr ? nullptr : record->value;
}

// A cell entry without records is found too, since Add inserts the cell before it reads the record
// count.
bool SystemOverrideIndex::HasOverridesInCell(SystemAddress cell) const { return cells_.Find(cell.Value()) != nullptr; }
