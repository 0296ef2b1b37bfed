#include "galaxy/generatordata/nebula_database.h"

#include <strings.h>
#include <cstring>

#include "galaxy/model/fixed_point.h"

NebulaDatabase::~NebulaDatabase() {
  byId_.ClearReleasingKeys();
  for (NebulaEntry* entry : entries_) delete entry;
}

void NebulaDatabase::Build(const LoadedPackedFile& file, std::vector<oStringA>* notes) {
  for (uint32_t i = 0; i < file.ItemCount(); ++i) {
    const LoadedPackedFile::Item& item = file.ItemAt(i);
    if (strcasecmp(item.tag.Text(), kTag) != 0) continue;
    VisitDatabase(item.name.Text(), file.View(item), item.dataOffset, item.dataSize, notes);
  }
  ready_ = true;
}

void NebulaDatabase::VisitDatabase(const char* name, const RecordView& contents, uint32_t offset, uint32_t size,
                                   std::vector<oStringA>* notes) {
  auto note = [&](const char* why) {
    if (notes != nullptr) notes->push_back(oStringA::FromFormat("Nebula database \"%s\": %s", name, why));
  };
  if (size < 8 || !contents.Holds(offset, 8)) return note("header outside its file");
  const uint32_t first = contents.U32(offset);
  const uint32_t count = contents.U32(offset + 4);
  if (count != 0 && !contents.HoldsArray(first, count, NebulaEntry::kEntrySize))
    return note("entries outside its file");
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t at = first + k * NebulaEntry::kEntrySize;
    const uint32_t id = contents.U32(at + 28);
    if (id != 0 && byId_.Find(id) != nullptr) continue;
    NebulaEntry* entry = new NebulaEntry;
    std::memcpy(entry->data, contents.Bytes() + at, sizeof entry->data);
    entry->id = id;
    entry->weight = contents.U32(at + 32);
    entry->categories = contents.U32(at + 36);
    entry->selectable = contents.U8(at + 40);
    entries_.push_back(entry);
    if (id != 0) byId_.Insert(id, entry);
    if (entry->selectable == 0) continue;
    for (uint32_t c = 0; c < kCategories; ++c) {
      if ((entry->categories & (1u << c)) == 0) continue;
      lists_[c].push_back(entry);
      totals_[c] += entry->weight;
    }
  }
}

const NebulaEntry* NebulaDatabase::Pick(uint32_t category, uint64_t seed) const {
  if (category >= kCategories) return nullptr;
  uint32_t state = WangHashSeed(seed);
  uint32_t draw = MinstdNext(state);
  if (totals_[category] != 0) draw %= totals_[category];
  uint32_t running = 0;
  for (const NebulaEntry* entry : lists_[category]) {
    running += entry->weight;
    if (running >= draw) return entry;
  }
  return nullptr;
}

const NebulaEntry* NebulaDatabase::ById(uint32_t id) const {
  const auto* node = byId_.Find(id);
  return node != nullptr ? node->value : nullptr;
}

const NebulaEntry* NebulaDatabase::ForSystem(bool hasStar, uint32_t starNebulaId, uint32_t starCategory,
                                             uint64_t address) const {
  if (hasStar) {
    if (const NebulaEntry* named = ById(starNebulaId)) return named;
    return Pick(starCategory, address);
  }
  return Pick(5, address);
}
