/*
 * Turns economy codes, population and allegiance into the numbers that steer station placement,
 * and makes the weighted pick of one station entry. The functions keep no state between calls;
 * only StationCountsFor builds on another, handing a split 64-bit population to StationCounts. The
 * pick derives its random state from the seed inside the call, so no generator is carried along.
 */
#include "galaxy/generatordata/station_placement_helpers.h"

#include <algorithm>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/sorts.h"
#include "galaxy/generatordata/faction_lookup.h"
#include "galaxy/generatordata/station_quant_table.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/model/fixed_point.h"
#include "src/core/platform/engine_assert.h"

namespace {

constexpr uint8_t kStationEconomyWeightRows[22][4] = {
    {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 2, 0}, {1, 2, 0, 0}, {2, 1, 2, 0}, {2, 1, 2, 1}, {1, 1, 1, 1}, {2, 1, 1, 0},
    {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 0}, {1, 1, 0, 0}, {2, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 3}, {1, 1, 1, 3},
    {1, 1, 1, 3}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 2}, {1, 1, 0, 1},
};

WideFloat StationEconomyRowWeight(uint32_t economy, int k) {
  if (economy >= 22) return WideFloatZero;
  return WideFloat::FromInt(kStationEconomyWeightRows[economy][k], 0);
}

}  // namespace

// Primary 2 {1, 1, 2, 0} with secondary 3 {1, 2, 0, 0} gives {1.5, 2, 2, 0}.
void EconomyWeights(uint32_t primaryEconomy, uint32_t secondaryEconomy, WideFloat weights[4]) {
  for (int k = 0; k < 4; ++k) {
    weights[k] =
        WideFloat::Add(StationEconomyRowWeight(primaryEconomy, k),
                       WideFloat::Multiply(StationEconomyRowWeight(secondaryEconomy, k), WideFloatLiterals::k0p5));
  }
}

// The tests run from the largest bound down and are strict, so exactly 250,000 falls through to
// {0, 1, 2, 2}.
StationCountLimits StationCounts(uint32_t population, bool overflow) {
  if (overflow || population > 2000000000u) return {1, 4, 5, 9};
  if (population > 500000000u) return {1, 3, 4, 7};
  if (population > 50000000u) return {1, 2, 3, 5};
  if (population > 1000000u) return {1, 1, 2, 3};
  if (population > 250000u) return {0, 1, 3, 3};
  if (population > 5000u) return {0, 1, 2, 2};
  return {0, 0, 1, 1};
}

// The cast keeps only the low 32 bits; without the flag, 2^32 + 5 would be taken for a population
// of 5.
StationCountLimits StationCountsFor(uint64_t population) {
  return StationCounts(static_cast<uint32_t>(population), (population >> 32) != 0);
}

// The identifier is 32 bits wide and returned in 64, so no identifier can be mistaken for -1.
// Setting both kind flags removes every entry and ends in -1.
int64_t PickStationEntry(std::vector<const StationQuantEntry*>* candidates, uint64_t population, uint64_t seed,
                         bool excludeApartKind, bool onlyApartKind, bool allowRestricted) {
  ENGINE_ASSERT(candidates != nullptr);
  std::vector<const StationQuantEntry*>& list = *candidates;
  if (excludeApartKind || onlyApartKind || !allowRestricted) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const StationQuantEntry* e) {
                                if (e->restrictedForPicker != 0 && !allowRestricted) return true;
                                if (excludeApartKind && e->kind == kStationKindCountedApart) return true;
                                return onlyApartKind && e->kind != kStationKindCountedApart;
                              }),
               list.end());
  }
  if (list.empty()) return -1;
  const StationQuantEntry** data = list.data();
  GeneratorSort(data, data + list.size(), [](const StationQuantEntry* a, const StationQuantEntry* b) {
    return FloatKeyGreater<StationQuantEntry, &StationQuantEntry::weight>()(*a, *b);
  });

  WideFloat total;
  for (const StationQuantEntry* e : list) total = WideFloat::Add(total, WideFloat::FromFloat(e->weight, 0));
  if (total.IsZero()) return -1;

  uint32_t state = WangHashSeed(seed);
  const uint32_t s = MinstdNext(state);
  // The integer part of the total as the 32-bit word it is kept in.
  const uint32_t m = static_cast<uint32_t>(total.ToInt());
  // A total below 1 has integer part 0; the raw state is then used, which avoids a modulo by zero.
  const uint32_t r = m == 0 ? s : s % m;
  // r shifted into the fraction bits of a 32-bit word keeps its low 20 bits.
  const WideFloat draw = WideFloat::FromFixed64_24(static_cast<uint64_t>(static_cast<uint32_t>(r << 12)), 0);

  WideFloat running;
  for (const StationQuantEntry* e : list) {
    running = WideFloat::Add(running, WideFloat::FromFloat(e->weight, 0));
    // Weights 5, 3 and 2 give running sums 5, 8 and 10, so a draw from 5 up to but not including 8
    // passes over the first entry. If the second does not fit the population, the walk goes on to
    // the third without a new draw and never returns to the first.
    if (WideFloat::GreaterOrEqual(draw, running)) continue;
    if (population == 0 || (population >= e->minPopulation && population <= e->maxPopulation)) return e->id;
  }
  return -1;
}

bool AllegianceLevelTest(const SystemMetaData& record, const FactionLookup* factions) {
  uint32_t threshold = 110;
  // An invalid faction is never compared with the two names' identifiers and keeps 110. The final
  // test is strict: level 110 fails, 111 passes.
  if (factions != nullptr && FactionLookup::IsValid(record.faction)) {
    if (record.faction == factions->FactionId("Rivirerovi")) {
      threshold = 130;
    } else if (record.faction == factions->FactionId("Vazodo")) {
      threshold = 103;
    }
  }
  return record.allegianceLevel > threshold;
}
