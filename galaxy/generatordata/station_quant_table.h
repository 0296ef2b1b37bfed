// StationQuantTable: the station quantity entries of the generator's data
// ("station" resources: a header {first entry, count} of 88-byte entries),
// indexed by name and by identifier (the first entry keeps each), listed by
// each of the 22 economy and 15 government codes their masks allow (a zero
// mask allows all) and by faction (entries naming no faction go to the
// Rivirerovi, Vazodo, Reveduze and Independent lists).
//
// Build runs once on the loading thread with the faction service ready; the
// queries are read-only afterwards and may run on any thread. A resource
// whose header, entries or texts fall outside its file is skipped with one
// note line; an entry with a bad name or faction list is skipped alone.
#pragma once

#include <cstdint>
#include <vector>

#include "galaxy/generatordata/faction_lookup.h"
#include "galaxy/generatordata/station_quant_table_interface.h"
#include "galaxy/generatordata/wang_hash_traits.h"
#include "src/core/containers/hash_map.h"
#include "src/core/resource/loaded_packed_file.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/string.h"
#include "src/core/text/string_keys.h"

struct StationQuantEntry {
  static constexpr uint32_t kEntrySize = 88;
  oStringA name;                     // offset 0
  std::vector<oStringA> factions;    // offsets 12, 16
  uint32_t id = 0;                   // offset 20
  uint64_t minPopulation = 0;        // offset 40, inclusive
  uint64_t maxPopulation = 0;        // offset 48, exclusive
  uint32_t kind = 0;                 // offset 56
  uint32_t economyMask = 0;          // offset 68
  uint32_t governmentMask = 0;       // offset 72
  uint8_t restrictedForQueries = 0;  // offset 76
  uint8_t restrictedForPicker = 0;   // offset 77
  float weight = 0;                  // offset 80
};

class StationQuantTable : public IStationQuantTable {
 public:
  static constexpr const char* kTag = "station";
  static constexpr uint32_t kEconomies = 22;
  static constexpr uint32_t kGovernments = 15;

  StationQuantTable() = default;
  StationQuantTable(const StationQuantTable&) = delete;
  StationQuantTable& operator=(const StationQuantTable&) = delete;
  ~StationQuantTable() override;

  void Build(const LoadedPackedFile& file, const FactionLookup& factions, std::vector<oStringA>* notes);
  void VisitTable(const char* name, const RecordView& contents, uint32_t offset, uint32_t size,
                  const FactionLookup& factions, std::vector<oStringA>* notes);

  bool IsReady() const override { return ready_; }
  void SetReady() { ready_ = true; }
  const StationQuantEntry* EntryByName(const oStringA& name) const override;
  const StationQuantEntry* EntryById(uint32_t id) const override;
  // Null when the code has no list.
  const List* GovernmentList(uint32_t code) const { return code < kGovernments ? &governments_[code] : nullptr; }
  const List* EconomyList(uint32_t code) const { return code < kEconomies ? &economies_[code] : nullptr; }
  const List* FactionList(uint64_t faction) const;
  // Appends every entry of the government's list that passes the masks, the
  // restriction and the population range.
  void EntriesFor(uint32_t government, uint32_t economy, uint64_t population, bool allowRestricted,
                  List* out) const override;
  // The same over the faction's list.
  void FactionEntriesFor(uint64_t faction, uint32_t government, uint32_t economy, uint64_t population,
                         bool allowRestricted, List* out) const override;
  // An entry of the name map drawn with the generator (bucket order), or null.
  const StationQuantEntry* RandomEntry(MersenneTwister& generator) const override;

  uint32_t Count() const { return static_cast<uint32_t>(entries_.size()); }

 private:
  static bool Passes(const StationQuantEntry& entry, uint32_t government, uint32_t economy, uint64_t population,
                     bool allowRestricted);

  std::vector<StationQuantEntry*> entries_;
  oHashMap<oStringA, const StationQuantEntry*> byName_;
  oHashMap<uint32_t, const StationQuantEntry*> byId_;
  List economies_[kEconomies];
  List governments_[kGovernments];
  oHashMap<uint64_t, List*, oUInt64WangTraits> byFaction_;
  bool ready_ = false;
};
