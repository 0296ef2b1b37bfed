// Station placement helpers: the economy weights of a system, the station
// counts its remaining population allows, and the weighted pick of a station
// quantity entry for a site. Used by the generator's authored-station step.
//
// Pure functions over caller-owned data; any thread. Economy codes outside
// 0..21 count as the all-zero rows. PickStationEntry removes and reorders
// entries of the caller's list (null entries are not allowed).
#pragma once

#include <cstdint>
#include <vector>

#include "galaxy/generator/wide_float.h"

struct StationQuantEntry;

// The station kind counted apart from the others.
constexpr uint32_t kStationKindCountedApart = 6;

// w_k = T[primary][k] + T[secondary][k] x 1/2 for k = 0..3.
void EconomyWeights(uint32_t primaryEconomy, uint32_t secondaryEconomy, WideFloat weights[4]);

struct StationCountLimits {
  // The level flag limit (kind-6 stations placed before any other kind),
  // the kind-6 limit, the limit of the other kinds and the target count.
  uint32_t levelLimit = 0;
  uint32_t apartLimit = 0;
  uint32_t otherLimit = 0;
  uint32_t target = 0;
};

// The limits for a remaining population; `overflow` (the population's upper
// 32 bits not 0) counts as above 2,000,000,000.
StationCountLimits StationCounts(uint32_t population, bool overflow);
// The same for a 64-bit population.
StationCountLimits StationCountsFor(uint64_t population);

// A weighted choice among `candidates`: filters (restricted entries when
// restricted are not allowed, kind 6 when excluded, every other kind when
// only kind 6 is wanted), sorts by weight (largest first), draws from the
// seed and walks the running weight sum. Population 0 fits every entry;
// otherwise min <= population <= max. Answers the chosen identifier, or -1
// when nothing fits (also with an empty list or a total weight of 0).
int64_t PickStationEntry(std::vector<const StationQuantEntry*>* candidates, uint64_t population, uint64_t seed,
                         bool excludeApartKind, bool onlyApartKind, bool allowRestricted);

class FactionLookup;
struct SystemMetaData;

// The authored level test for station placement: the record's allegiance
// level (unsigned) above a threshold of 130 when the record's faction is
// "Rivirerovi", 103 for "Vazodo" and 110 otherwise (also when the faction is
// unknown, unset, or `factions` is null). The faction service answers by
// name, so the record's identifier is compared with the identifiers of the
// two names.
bool AllegianceLevelTest(const SystemMetaData& record, const FactionLookup* factions);
