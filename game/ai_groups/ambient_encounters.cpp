/*
 * Turns a system's figures into slot counts and lists of group kind names, then picks from such a
 * list. In supercruise SupercruiseSlotCount gives the size that BuildEncounterList fills up to; in
 * normal space BuildAmbientSpawnList runs that many passes, some of which may add nothing.
 * PickSpawnEntry later draws from either list without changing it. Nothing is remembered between
 * calls except the caller's list, and the random choices come from the draws object passed in.
 */
#include "game/ai_groups/ambient_encounters.h"

#include <algorithm>
#include <cmath>

#include "src/core/serialisation/random.h"

namespace ambient_encounters_detail {

class GlobalDraws final : public EncounterDraws {
 public:
  float Unit() override { return RandomUnit(); }
  int32_t IntRange(int32_t a, int32_t b) override { return RandomIntRange(a, b); }
  float FloatRange(float min, float max) override { return RandomFloatRange(min, max); }
  uint32_t Next() override { return RandomUInt32(); }
};

float SecurityFraction(float security) { return std::clamp(security * 0.01f, 0.0f, 1.0f); }

// A negative or NaN input fails the comparison and gives 0, so it never reaches the cast, which is
// undefined for NaN and for values of -1 or less.
uint32_t Count(float x) { return x > 0.0f ? static_cast<uint32_t>(x) : 0u; }
uint32_t Floor(float x) { return Count(std::floor(x)); }
uint32_t Ceil(float x) { return Count(std::ceil(x)); }

// Nearest whole number, a fraction of exactly one half to the even one
// (whatever the floating-point rounding mode).
uint32_t RoundHalfEven(float x) {
  const float below = std::floor(x);
  const float fraction = x - below;
  float rounded = below;
  if (fraction > 0.5f) {
    rounded = below + 1.0f;
  } else if (fraction == 0.5f) {
    // A tie goes by whether the lower neighbour is even: 2.5 gives 2, 3.5 gives 4.
    rounded = std::fmod(below, 2.0f) == 0.0f ? below : below + 1.0f;
  }
  return Count(rounded);
}

void AppendN(oArray<oStringA>& list, uint32_t n, const char* kind) {
  for (uint32_t i = 0; i < n; ++i) list.Append(oStringA(kind));
}

// The one constant above its nearest float: 0.90000004 rather than
// 0.89999998.
constexpr float kCommuterLimit = 0.90000004f;

}  // namespace ambient_encounters_detail

EncounterDraws& GlobalEncounterDraws() {
  static ambient_encounters_detail::GlobalDraws draws;
  return draws;
}

namespace ambient_encounters {

uint32_t SupercruiseSlotCount(uint64_t population, bool remote, EncounterDraws& draws) {
  struct Band {
    uint64_t below;
    int32_t low;
    int32_t high;
  };
  static constexpr Band kBands[] = {
      {10000ull, 7, 9}, {50000ull, 9, 11}, {500000ull, 11, 14}, {50000000ull, 13, 15}, {250000000ull, 15, 18},
  };
  if (population < 100) return remote ? 0u : static_cast<uint32_t>(draws.IntRange(0, 1));
  for (const Band& band : kBands) {
    // The limits are exclusive and must stay in rising order, since the first match wins: a
    // population of 10000 fails the first band and draws 9 to 11.
    if (population < band.below) return static_cast<uint32_t>(draws.IntRange(band.low, band.high));
  }
  return static_cast<uint32_t>(draws.IntRange(19, 21));
}

float PoliceShare(const AmbientSpawnerData& data, float security, bool lawless) {
  if (lawless) return 0.0f;
  const float s = ambient_encounters_detail::SecurityFraction(security);
  // With shares of 0.2 and 0.8, security 50 gives 0.2 + 0.6 x 0.5 = 0.5.
  return data.minPoliceShare + (data.maxPoliceShare - data.minPoliceShare) * s;
}

void BuildEncounterList(const AmbientSpawnerData& data, const EncounterSystem& system, uint32_t slotCount,
                        oArray<oStringA>& list, EncounterDraws& draws) {
  using namespace ambient_encounters_detail;
  const float n = static_cast<float>(slotCount);
  const float p = PoliceShare(data, system.security, system.lawless);
  const float h = system.lawless ? data.lawlessHostileShare : data.hostileShare;
  const oStringA& state = system.state;
  if (oStringA::EqualsNoCase(state, "Lockdown")) {
    AppendN(list, Floor(n * 0.5f), kPoliceInterdict);
  } else if (oStringA::EqualsNoCase(state, "War") || oStringA::EqualsNoCase(state, "CivilWar")) {
    // State entries round down, so a short list may get none: 3 slots give 0.99 and no military
    // entry.
    AppendN(list, Floor(n * 0.33f), kMilitary);
  } else if (oStringA::EqualsNoCase(state, "Famine") || oStringA::EqualsNoCase(state, "Outbreak")) {
    const uint32_t m = Floor(n * 0.33f);
    // The police part rounds up: 10 slots make m 3, and a police share of 0.5 splits it into 2
    // police and 1 pirate entry.
    const uint32_t j = std::min(m, Ceil(static_cast<float>(m) * p));
    AppendN(list, j, kPoliceInterdict);
    AppendN(list, m - j, kAmbushPirate);
  }

  // Entries left by an earlier call count here as well. The early return also keeps the unsigned
  // subtraction below from wrapping.
  if (list.Count() >= slotCount) return;
  const uint32_t r = slotCount - list.Count();
  // Worked case: 10 free slots with hostile and police shares of 0.5 give 5 hostile (2 police, 2
  // ambush, 1 bounty hunter) and 5 other (2 lawful, 3 not). The min calls hold for shares above 1,
  // which would otherwise wrap the subtractions.
  const uint32_t hostile = std::min(r, Ceil(static_cast<float>(r) * h));
  const uint32_t other = r - hostile;

  const uint32_t police = std::min(hostile, RoundHalfEven(static_cast<float>(hostile) * p));
  AppendN(list, police, kPoliceInterdict);
  const uint32_t rest = hostile - police;
  const uint32_t ambush = std::min(rest, Ceil(static_cast<float>(rest) * 0.65f));
  AppendN(list, ambush, kAmbushPirate);
  AppendN(list, rest - ambush, kBountyHunterInterdict);

  const uint32_t lawful = std::min(other, Floor(static_cast<float>(other) * p));
  for (uint32_t i = 0; i < lawful; ++i) {
    const float d = draws.Unit();
    const char* kind = d < 0.3f ? kTrader : d < 0.6f ? kMiner : d < kCommuterLimit ? kCommuter : kMilitary;
    list.Append(oStringA(kind));
  }
  for (uint32_t i = lawful; i < other; ++i) {
    list.Append(oStringA(draws.Unit() < 0.33f ? kCommuter : kSmuggler));
  }
}

float AmbientPoliceChance(float security) {
  const float s = ambient_encounters_detail::SecurityFraction(security);
  if (s < 0.25f) return 0.1f;
  if (s < 0.5f) return 0.25f;
  if (s < 0.75f) return 0.5f;
  if (s < 1.0f) return 0.75f;
  return 0.9f;
}

// The limits count what this call adds, not entries already in the list. A pass that finds its
// kinds full adds nothing, so one call appends six entries at most, however large slotCount is.
void BuildAmbientSpawnList(uint32_t slotCount, float security, bool lawless, oArray<oStringA>& list,
                           EncounterDraws& draws) {
  constexpr uint32_t kMostOfAKind = 2;
  uint32_t miners = 0;
  uint32_t police = 0;
  uint32_t pirates = 0;
  const float policeChance = AmbientPoliceChance(security);
  for (uint32_t pass = 0; pass < slotCount; ++pass) {
    // The draw comes before the limit test, so a pass uses it up even when the miners are full.
    if (draws.Unit() < 0.5f && miners < kMostOfAKind) {
      list.Append(oStringA(kMiner));
      ++miners;
      continue;
    }
    if (lawless && pirates < kMostOfAKind) {
      list.Append(oStringA(kPiratePatrol));
      ++pirates;
      continue;
    }
    if (draws.Unit() < policeChance && police < kMostOfAKind) {
      list.Append(oStringA(kPolicePatrol));
      ++police;
      continue;
    }
    if (pirates < kMostOfAKind) {
      list.Append(oStringA(kPiratePatrol));
      ++pirates;
    }
  }
}

oStringA PickSpawnEntry(const oArray<oStringA>& list, const oArray<oStringA>& presentKinds, EncounterDraws& draws) {
  if (list.IsEmpty()) return oStringA();
  oArray<oStringA> candidates(list);
  for (const oStringA& kind : presentKinds) {
    // One entry goes for each present kind, so duplicates survive: Miner, Miner, Commuter with one
    // Miner present leaves Miner, Commuter.
    for (uint32_t i = 0; i < candidates.Count(); ++i) {
      if (candidates[i] == kind) {
        candidates.EraseAt(i);
        break;
      }
    }
  }
  if (candidates.IsEmpty()) return oStringA();
  const int32_t last = static_cast<int32_t>(candidates.Count()) - 1;
  // The clamp keeps the index inside the list whatever an EncounterDraws implementation returns.
  const int32_t index = std::clamp(draws.IntRange(0, last), 0, last);
  return candidates[static_cast<uint32_t>(index)];
}

}  // namespace ambient_encounters
