/*
 * Reads station entries from packed resources into heap objects and answers queries through
 * several indexes over them. Build passes each matching resource to VisitTable, which checks
 * ranges, fills an entry and then links it into the name, identifier, economy, government and
 * faction indexes. The entry vector owns the entries; the indexes only borrow them, so an entry
 * must live as long as the table. The filtered queries pick one prebuilt list and run Passes over
 * it.
 */
#include "galaxy/generatordata/station_quant_table.h"

#include <strings.h>

#include "galaxy/model/fixed_point.h"

StationQuantTable::~StationQuantTable() {
  // The faction map owns its lists, so they are deleted while its nodes can still be walked. The
  // entries go last, after the maps that point at them are cleared.
  for (auto* node = byFaction_.First(); node != nullptr; node = byFaction_.Next(node)) delete node->value;
  byFaction_.ClearReleasingKeys();
  byName_.ClearReleasingKeys();
  byId_.ClearReleasingKeys();
  for (StationQuantEntry* entry : entries_) delete entry;
}

void StationQuantTable::Build(const LoadedPackedFile& file, const FactionLookup& factions,
                              std::vector<oStringA>* notes) {
  for (uint32_t i = 0; i < file.ItemCount(); ++i) {
    const LoadedPackedFile::Item& item = file.ItemAt(i);
    // Tags match without regard to case. Tables add to what is already held, so several resources
    // merge into one set of indexes.
    if (strcasecmp(item.tag.Text(), kTag) != 0) continue;
    VisitTable(item.name.Text(), file.View(item), item.dataOffset, item.dataSize, factions, notes);
  }
  ready_ = true;
}

void StationQuantTable::VisitTable(const char* name, const RecordView& contents, uint32_t offset, uint32_t size,
                                   const FactionLookup& factions, std::vector<oStringA>* notes) {
  auto note = [&](const char* why) {
    if (notes != nullptr) notes->push_back(oStringA::FromFormat("Station table \"%s\": %s", name, why));
  };
  if (size < 8 || !contents.Holds(offset, 8)) return note("header outside its file");
  const uint32_t first = contents.U32(offset);
  const uint32_t count = contents.U32(offset + 4);
  // An empty table is accepted whatever its first offset says. For others this check covers all 88
  // bytes of each entry, so the fixed fields below are read without further checks; the texts and
  // the faction array they point to are checked separately.
  if (count != 0 && !contents.HoldsArray(first, count, StationQuantEntry::kEntrySize)) {
    return note("entries outside its file");
  }
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t at = first + k * StationQuantEntry::kEntrySize;
    const char* entryName = nullptr;
    if (!contents.Text(at, &entryName)) {
      note("entry name outside its file, entry skipped");
      continue;
    }
    const uint32_t factionList = contents.U32(at + 12);
    const uint32_t factionCount = contents.U32(at + 16);
    if (factionCount != 0 && !contents.HoldsArray(factionList, factionCount, 4)) {
      note("faction list outside its file, entry skipped");
      continue;
    }
    // Nothing points at the entry until all its faction names have been read, so a bad name can
    // simply delete it.
    StationQuantEntry* entry = new StationQuantEntry;
    bool good = true;
    for (uint32_t f = 0; f < factionCount && good; ++f) {
      const char* faction = nullptr;
      good = contents.Text(factionList + f * 4, &faction);
      if (good) entry->factions.push_back(oStringA(faction));
    }
    if (!good) {
      delete entry;
      note("faction name outside its file, entry skipped");
      continue;
    }
    entry->name.AssignCString(entryName);
    entry->id = contents.U32(at + 20);
    entry->minPopulation = contents.U64(at + 40);
    entry->maxPopulation = contents.U64(at + 48);
    entry->kind = contents.U32(at + 56);
    entry->economyMask = contents.U32(at + 68);
    entry->governmentMask = contents.U32(at + 72);
    entry->restrictedForQueries = contents.U8(at + 76);
    entry->restrictedForPicker = contents.U8(at + 77);
    entry->weight = contents.F32(at + 80);
    entries_.push_back(entry);

    // The first entry keeps a repeated name or identifier. A later duplicate still joins the entry
    // vector and the code and faction lists, so Count() can exceed the number of names.
    byName_.Insert(entry->name, entry);
    byId_.Insert(entry->id, entry);
    for (uint32_t e = 0; e < kEconomies; ++e) {
      // Bit e stands for code e: mask 0x5 puts the entry in lists 0 and 2. A mask with bits only
      // at 22 or above puts it in none.
      if (entry->economyMask == 0 || (entry->economyMask & (1u << e)) != 0) economies_[e].push_back(entry);
    }
    for (uint32_t g = 0; g < kGovernments; ++g) {
      if (entry->governmentMask == 0 || (entry->governmentMask & (1u << g)) != 0) governments_[g].push_back(entry);
    }
    auto addToFaction = [&](uint64_t id) {
      auto* node = byFaction_.FindOrInsert(id);
      if (node == nullptr) return;
      // A faction's list is created when its first entry arrives, so FactionList gives null for a
      // faction without entries.
      if (node->value == nullptr) node->value = new List;
      node->value->push_back(entry);
    };
    if (entry->factions.empty()) {
      for (const char* faction : {"Rivirerovi", "Vazodo", "Reveduze", "Independent"}) {
        const uint64_t id = factions.FactionId(faction);
        if (FactionLookup::IsValid(id)) addToFaction(id);
      }
    } else {
      for (const oStringA& faction : entry->factions) {
        const uint64_t id = factions.FactionId(faction.Text());
        // Names that do not resolve are passed over. An entry naming only such factions is in no
        // faction list but can still be found by name, identifier or code.
        if (FactionLookup::IsValid(id)) addToFaction(id);
      }
    }
  }
}

const StationQuantEntry* StationQuantTable::EntryByName(const oStringA& name) const {
  const auto* node = byName_.Find(name);
  return node != nullptr ? node->value : nullptr;
}

const StationQuantEntry* StationQuantTable::EntryById(uint32_t id) const {
  const auto* node = byId_.Find(id);
  return node != nullptr ? node->value : nullptr;
}

const StationQuantTable::List* StationQuantTable::FactionList(uint64_t faction) const {
  const auto* node = byFaction_.Find(faction);
  return node != nullptr ? node->value : nullptr;
}

// Both codes must be below 32 for the shifts; the two callers reject codes beyond the list sizes
// first. With minimum 1000 and maximum 5000, populations 1000 to 4999 pass. Population 0 skips the
// minimum but not the maximum, so an entry whose maximum is 0 never passes.
bool StationQuantTable::Passes(const StationQuantEntry& entry, uint32_t government, uint32_t economy,
                               uint64_t population, bool allowRestricted) {
  if (entry.economyMask != 0 && (entry.economyMask & (1u << economy)) == 0) return false;
  if (entry.governmentMask != 0 && (entry.governmentMask & (1u << government)) == 0) return false;
  if (entry.restrictedForQueries != 0 && !allowRestricted) return false;
  if (!(population < entry.maxPopulation)) return false;
  return population == 0 || population >= entry.minPopulation;
}

// Matches are appended and `out` is not cleared, so a caller can gather several queries in one
// list. A code out of range adds nothing.
void StationQuantTable::EntriesFor(uint32_t government, uint32_t economy, uint64_t population, bool allowRestricted,
                                   List* out) const {
  if (government >= kGovernments || economy >= kEconomies) return;
  for (const StationQuantEntry* entry : governments_[government]) {
    if (Passes(*entry, government, economy, population, allowRestricted)) out->push_back(entry);
  }
}

void StationQuantTable::FactionEntriesFor(uint64_t faction, uint32_t government, uint32_t economy, uint64_t population,
                                          bool allowRestricted, List* out) const {
  const List* list = FactionList(faction);
  if (list == nullptr || government >= kGovernments || economy >= kEconomies) return;
  for (const StationQuantEntry* entry : *list) {
    if (Passes(*entry, government, economy, population, allowRestricted)) out->push_back(entry);
  }
}

// An empty map returns before the draw and leaves the generator untouched. Otherwise one draw
// picks a position: with 5 names, a draw of 12 gives k = 2, the third node walked. Weights play no
// part.
const StationQuantEntry* StationQuantTable::RandomEntry(MersenneTwister& generator) const {
  if (byName_.Count() == 0) return nullptr;
  uint32_t k = generator.Next() % byName_.Count();
  for (const auto* node = byName_.First(); node != nullptr; node = byName_.Next(node)) {
    if (k-- == 0) return node->value;
  }
  return nullptr;
}
