#include "game/ai_groups/ambient_encounters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace ambient_encounters_test {

namespace ae = ambient_encounters;
using Kinds = std::vector<std::string>;

// Unit draws from a script (running past its end is a test failure);
// IntRange records its bounds and answers the upper one.
class ScriptedEncounterDraws final : public EncounterDraws {
 public:
  explicit ScriptedEncounterDraws(std::vector<float> units = {}) : units_(std::move(units)) {}
  float Unit() override {
    if (next_ >= units_.size()) {
      ADD_FAILURE() << "more unit draws than scripted";
      return 0.0f;
    }
    return units_[next_++];
  }
  int32_t IntRange(int32_t a, int32_t b) override {
    ranges.emplace_back(a, b);
    return b;
  }
  size_t UnitsDrawn() const { return next_; }
  std::vector<std::pair<int32_t, int32_t>> ranges;

 private:
  std::vector<float> units_;
  size_t next_ = 0;
};

Kinds KindsOf(const oArray<oStringA>& list) {
  Kinds kinds;
  for (const oStringA& kind : list) kinds.emplace_back(kind.Text());
  return kinds;
}

oArray<oStringA> ListOf(const Kinds& kinds) {
  oArray<oStringA> list;
  for (const std::string& kind : kinds) list.Append(oStringA(kind.c_str()));
  return list;
}

AmbientSpawnerData Shares(float minPolice, float maxPolice, float hostile, float lawlessHostile) {
  AmbientSpawnerData data;
  data.minPoliceShare = minPolice;
  data.maxPoliceShare = maxPolice;
  data.hostileShare = hostile;
  data.lawlessHostileShare = lawlessHostile;
  return data;
}

Kinds Repeat(size_t n, const char* kind) { return Kinds(n, kind); }

Kinds Join(std::initializer_list<Kinds> parts) {
  Kinds all;
  for (const Kinds& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(AmbientEncountersTest, SlotCountsFollowThePopulationBands) {
  struct Case {
    uint64_t population;
    bool remote;
    std::vector<std::pair<int32_t, int32_t>> ranges;
    uint32_t slots;
  };
  const Case cases[] = {
      {0, true, {}, 0},
      {99, true, {}, 0},
      {99, false, {{0, 1}}, 1},
      {100, true, {{7, 9}}, 9},
      {9999, false, {{7, 9}}, 9},
      {10000, false, {{9, 11}}, 11},
      {49999, false, {{9, 11}}, 11},
      {50000, false, {{11, 14}}, 14},
      {499999, false, {{11, 14}}, 14},
      {500000, false, {{13, 15}}, 15},
      {49999999, false, {{13, 15}}, 15},
      {50000000, false, {{15, 18}}, 18},
      {249999999, false, {{15, 18}}, 18},
      {250000000, false, {{19, 21}}, 21},
      {uint64_t{1} << 32, false, {{19, 21}}, 21},
      {std::numeric_limits<uint64_t>::max(), true, {{19, 21}}, 21},
  };
  for (const Case& c : cases) {
    ScriptedEncounterDraws draws;
    EXPECT_EQ(ae::SupercruiseSlotCount(c.population, c.remote, draws), c.slots) << c.population;
    EXPECT_EQ(draws.ranges, c.ranges) << c.population;
  }
}

TEST(AmbientEncountersTest, PoliceShareScalesWithClampedSecurityAndIsZeroWithoutLaw) {
  const AmbientSpawnerData data = Shares(0.2f, 0.6f, 0.0f, 0.0f);
  struct Case {
    float security;
    bool lawless;
    float share;
  };
  const Case cases[] = {
      {0.0f, false, 0.2f},   {50.0f, false, 0.2f + 0.4f * 0.5f},
      {100.0f, false, 0.6f}, {150.0f, false, 0.6f},
      {-10.0f, false, 0.2f}, {100.0f, true, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(ae::PoliceShare(data, c.security, c.lawless), c.share) << c.security << " " << c.lawless;
  }
}

TEST(AmbientEncountersTest, EncounterListsByStateSecurityAndLaw) {
  struct Case {
    const char* name;
    AmbientSpawnerData data;
    const char* state;
    bool lawless;
    uint32_t slots;
    std::vector<float> units;
    Kinds expected;
  };
  const AmbientSpawnerData even = Shares(0.5f, 0.5f, 0.5f, 0.0f);
  const AmbientSpawnerData calm = Shares(0.0f, 0.0f, 0.0f, 0.0f);
  const AmbientSpawnerData hostile = Shares(0.5f, 0.5f, 1.0f, 0.0f);
  const Case cases[] = {
      // 4 interdictions; R = 5, H = 3, K = round(1.5) = 2 more, one ambush;
      // O = 2, L = 1: the boundary draw 0.33 is a smuggler.
      {"lockdown",
       even,
       "Lockdown",
       false,
       9,
       {0.25f, 0.33f},
       Join({Repeat(6, ae::kPoliceInterdict), {ae::kAmbushPirate, ae::kTrader, ae::kSmuggler}})},
      // 21 x 0.33 = 6.93: six military, then fifteen others.
      {"war", calm, "CivilWar", false, 21, std::vector<float>(15, 0.0f),
       Join({Repeat(6, ae::kMilitary), Repeat(15, ae::kCommuter)})},
      // M = 2, J = 1; R = 7 others, L = 3: the 0.9 limit lies above the
      // float nearest 0.9.
      {"famine",
       Shares(0.5f, 0.5f, 0.0f, 0.0f),
       "Famine",
       false,
       9,
       {0.59f, 0.9f, 0.90000004f, 0.32f, 0.5f, 0.5f, 0.5f},
       {ae::kPoliceInterdict, ae::kAmbushPirate, ae::kMiner, ae::kCommuter, ae::kMilitary, ae::kCommuter, ae::kSmuggler,
        ae::kSmuggler, ae::kSmuggler}},
      {"outbreak in lower case",
       Shares(0.5f, 0.5f, 0.0f, 0.0f),
       "outbreak",
       false,
       4,
       {0.1f, 0.1f, 0.1f},
       {ae::kPoliceInterdict, ae::kTrader, ae::kCommuter, ae::kCommuter}},
      // No law: no interdictions, no first draw group; R = 7, H = 4, all
      // four without police, three of them ambushes.
      {"lawless famine",
       Shares(0.9f, 0.9f, 0.0f, 0.5f),
       "Famine",
       true,
       9,
       {0.95f, 0.1f, 0.95f},
       Join({Repeat(5, ae::kAmbushPirate), {ae::kBountyHunterInterdict, ae::kSmuggler, ae::kCommuter, ae::kSmuggler}})},
      // H x p = 2.5 gives 2, 3.5 gives 4.
      {"half to even, down",
       hostile,
       "None",
       false,
       5,
       {},
       Join({Repeat(2, ae::kPoliceInterdict), Repeat(2, ae::kAmbushPirate), {ae::kBountyHunterInterdict}})},
      {"half to even, up",
       hostile,
       "None",
       false,
       7,
       {},
       Join({Repeat(4, ae::kPoliceInterdict), Repeat(2, ae::kAmbushPirate), {ae::kBountyHunterInterdict}})},
      // One hostile left after the police: an ambush, no bounty hunter.
      {"one hostile", Shares(0.0f, 0.0f, 1.0f, 0.0f), "", false, 1, {}, {ae::kAmbushPirate}},
      {"no slots", even, "Lockdown", false, 0, {}, {}},
  };
  for (const Case& c : cases) {
    EncounterSystem system;
    system.state = c.state;
    system.security = 40.0f;
    system.lawless = c.lawless;
    ScriptedEncounterDraws draws(c.units);
    oArray<oStringA> list;
    ae::BuildEncounterList(c.data, system, c.slots, list, draws);
    EXPECT_EQ(KindsOf(list), c.expected) << c.name;
    EXPECT_EQ(draws.UnitsDrawn(), c.units.size()) << c.name;
  }
}

TEST(AmbientEncountersTest, ASecondActivationCountsTheEntriesAlreadyListed) {
  const AmbientSpawnerData data = Shares(0.5f, 0.5f, 0.5f, 0.0f);
  EncounterSystem system;
  system.state = "LOCKDOWN";
  oArray<oStringA> list = ListOf(Repeat(10, ae::kTrader));
  ScriptedEncounterDraws draws;
  ae::BuildEncounterList(data, system, 9, list, draws);
  EXPECT_EQ(KindsOf(list), Join({Repeat(10, ae::kTrader), Repeat(4, ae::kPoliceInterdict)}));

  // With room left the general fill shares only what the list lacks.
  oArray<oStringA> partial = ListOf(Repeat(7, ae::kTrader));
  ScriptedEncounterDraws more({0.0f});
  system.state = "Boom";
  ae::BuildEncounterList(data, system, 9, partial, more);
  EXPECT_EQ(KindsOf(partial), Join({Repeat(7, ae::kTrader), {ae::kAmbushPirate, ae::kCommuter}}));
}

TEST(AmbientEncountersTest, AmbientPoliceChanceBands) {
  const std::pair<float, float> cases[] = {
      {-5.0f, 0.1f}, {0.0f, 0.1f},   {24.99f, 0.1f}, {25.0f, 0.25f}, {49.9f, 0.25f},
      {50.0f, 0.5f}, {75.0f, 0.75f}, {99.9f, 0.75f}, {100.0f, 0.9f}, {250.0f, 0.9f},
  };
  for (const auto& [security, chance] : cases) {
    EXPECT_EQ(ae::AmbientPoliceChance(security), chance) << security;
  }
}

TEST(AmbientEncountersTest, AmbientListsHoldAtMostTwoOfEachKind) {
  struct Case {
    const char* name;
    uint32_t slots;
    float security;
    bool lawless;
    std::vector<float> units;
    Kinds expected;
  };
  const Case cases[] = {
      // Without law the first two passes that draw no miner are pirates,
      // before any police chance is drawn.
      {"lawless",
       4,
       100.0f,
       true,
       {0.9f, 0.9f, 0.1f, 0.9f, 0.0f},
       {ae::kPiratePatrol, ae::kPiratePatrol, ae::kMiner, ae::kPolicePatrol}},
      {"every kind full",
       8,
       100.0f,
       false,
       std::vector<float>(14, 0.0f),
       {ae::kMiner, ae::kMiner, ae::kPolicePatrol, ae::kPolicePatrol, ae::kPiratePatrol, ae::kPiratePatrol}},
      // Security 25: a police draw of 0.25 misses, 0.24 hits.
      {"police edge", 2, 25.0f, false, {0.9f, 0.25f, 0.9f, 0.24f}, {ae::kPiratePatrol, ae::kPolicePatrol}},
      {"no passes", 0, 50.0f, false, {}, {}},
  };
  for (const Case& c : cases) {
    ScriptedEncounterDraws draws(c.units);
    oArray<oStringA> list;
    ae::BuildAmbientSpawnList(c.slots, c.security, c.lawless, list, draws);
    EXPECT_EQ(KindsOf(list), c.expected) << c.name;
    EXPECT_EQ(draws.UnitsDrawn(), c.units.size()) << c.name;
  }
}

TEST(AmbientEncountersTest, PickSpawnEntryLeavesOutKindsAlreadyFlown) {
  struct Case {
    const char* name;
    Kinds list;
    Kinds present;
    std::vector<std::pair<int32_t, int32_t>> ranges;
    std::string picked;
  };
  const Kinds listed = {ae::kMiner, ae::kMiner, ae::kPolicePatrol};
  const Case cases[] = {
      {"one miner flown", listed, {ae::kMiner}, {{0, 1}}, ae::kPolicePatrol},
      {"kinds compared exactly", listed, {"miner", "Police Patrol "}, {{0, 2}}, ae::kPolicePatrol},
      {"one removal per ship", {ae::kMiner, ae::kMiner}, {ae::kMiner}, {{0, 0}}, ae::kMiner},
      {"all taken", listed, {ae::kPolicePatrol, ae::kMiner, ae::kTrader, ae::kMiner}, {}, ""},
      {"empty list", {}, {ae::kMiner}, {}, ""},
  };
  for (const Case& c : cases) {
    ScriptedEncounterDraws draws;
    const oStringA picked = ae::PickSpawnEntry(ListOf(c.list), ListOf(c.present), draws);
    EXPECT_EQ(std::string(picked.Text()), c.picked) << c.name;
    EXPECT_EQ(draws.ranges, c.ranges) << c.name;
  }
}

}  // namespace ambient_encounters_test
