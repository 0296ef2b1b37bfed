// StationNames: the station name lists and station type entries of the
// generator's data ("snames" resources: {name entries, count, type entries,
// count}; a name entry is {text, flags: bit 0 Rivirerovi, bit 1 Vazodo, bit 2
// general}, a type entry {text, first category mask, size mask, second
// category mask}), and the pickers that build a station's name from them.
//
// Build runs once on the loading thread with the faction service ready; the
// pickers are read-only and may run on any thread with the caller's own
// random state. A resource whose lists fall outside its file is skipped with
// one note line; entries whose texts do not fit are skipped alone. An empty
// name list gives an empty proper part; no matching type gives "Station".
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "galaxy/generatordata/faction_lookup.h"
#include "galaxy/generatordata/station_names_interface.h"
#include "src/core/containers/hash_map.h"
#include "src/core/resource/loaded_packed_file.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/string.h"
#include "src/core/text/string_keys.h"

struct StationTypeEntry {
  static constexpr uint32_t kEntrySize = 16;
  oStringA name;
  uint32_t firstMask = 0;
  uint32_t sizeMask = 0;  // bit 0 small, bit 1 medium, bit 2 large population
  uint32_t secondMask = 0;
};

class StationNames : public IStationNames {
 public:
  static constexpr const char* kTag = "snames";
  static constexpr uint32_t kNameEntrySize = 8;
  // Seeds tried by UniqueName before it gives up on finding an unused name.
  static constexpr uint32_t kUniqueNameAttempts = 1000;

  StationNames() = default;
  StationNames(const StationNames&) = delete;
  StationNames& operator=(const StationNames&) = delete;
  ~StationNames() override;

  void Build(const LoadedPackedFile& file, const FactionLookup& factions, std::vector<oStringA>* notes);
  // Run for every resource visited, before its type test: the reserves and
  // the two factions' identifiers.
  void BeginResource(const FactionLookup& factions);
  void VisitNames(const char* name, const RecordView& contents, uint32_t offset, uint32_t size,
                  std::vector<oStringA>* notes);

  // The size class of a population: 4 when forced or above 1,000,000, 2
  // above 9,999, else 1.
  static uint32_t SizeClass(uint64_t population, bool forceLarge);
  // The type names whose masks hold the category bits and share a bit with
  // the size class, in list order.
  void MatchingTypes(uint32_t firstCode, uint32_t secondCode, uint32_t sizeClass,
                     std::vector<const StationTypeEntry*>* out) const;

  // MINSTD pickers: one step when there is something to pick from.
  oStringA PickStationType(uint32_t* state, uint32_t firstCode, uint32_t secondCode, uint32_t population,
                           bool forceLarge) const;
  oStringA PickStationName(uint32_t* state, uint64_t faction) const;
  // Mersenne Twister pickers.
  oStringA PickStationTypeMT(MersenneTwister& generator, uint32_t firstCode, uint32_t secondCode, uint32_t population,
                             bool forceLarge) const;
  oStringA PickStationNameMT(MersenneTwister& generator, uint64_t faction) const;

  // The proper part and the kind word joined: with one blank, or directly
  // when the kind word holds "'s " (dropping its "s" after a proper part
  // ending in "s" or "S").
  static oStringA JoinName(const oStringA& proper, const oStringA& kind);
  // A name from the caller's generator: proper part, then kind word.
  oStringA BuildName(MersenneTwister& generator, uint32_t firstCode, uint32_t secondCode, uint64_t key,
                     uint64_t population, bool forceLarge) const override;
  // A name from a MINSTD state seeded by the seed's hash, tried with seed,
  // seed + 1, ... until the name is not in `used`; after kUniqueNameAttempts
  // seeds the last name built is returned (and *gaveUp set); the first time
  // that happens one line is logged.
  oStringA UniqueName(uint64_t seed, uint32_t firstCode, uint32_t secondCode, uint64_t key, uint64_t population,
                      bool forceLarge, const oHashSet<oStringA>& used, bool* gaveUp) const override;
  bool IsReady() const override { return ready_; }
  void SetReady() { ready_ = true; }

  uint64_t RivireroviId() const { return rivirerovi_; }
  uint64_t VazodoId() const { return vazodo_; }
  uint32_t TypeCount() const { return static_cast<uint32_t>(types_.size()); }
  uint32_t GeneralCount() const { return static_cast<uint32_t>(general_.size()); }

 private:
  template <class Draw>
  oStringA PickType(Draw draw, uint32_t firstCode, uint32_t secondCode, uint32_t sizeClass) const;
  template <class Draw>
  oStringA PickName(Draw draw, uint64_t faction) const;
  const std::vector<oStringA>& NamesOf(uint64_t faction) const;

  std::vector<StationTypeEntry> types_;
  std::vector<oStringA> general_;
  std::vector<oStringA> riviName_;
  std::vector<oStringA> vazoName_;
  uint64_t rivirerovi_ = FactionLookup::kInvalid;
  uint64_t vazodo_ = FactionLookup::kInvalid;
  bool ready_ = false;
  mutable std::atomic<bool> reportedGiveUp_{false};
};
