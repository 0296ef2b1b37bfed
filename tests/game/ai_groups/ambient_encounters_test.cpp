/*
 * Tests the rules for ambient encounters in two layers. The free functions that compute slot
 * counts, shares, chances and lists are fed scripted draws and checked against tables of cases.
 * AmbientSpawnerLogic is then driven through Activate, Update and Deactivate against a fake world,
 * which supplies the ship's surroundings and records each group spawner the logic asks for. Both
 * layers take their randomness from ScriptedEncounterDraws, so the order and number of draws are
 * part of what is tested: a change that adds, drops or reorders a draw shifts the later results.
 */
#include "game/ai_groups/ambient_encounters.h"

#include "game/ai_groups/ambient_spawner_logic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ambient_encounters_test {

namespace ae = ambient_encounters;
using Kinds = std::vector<std::string>;

// Unit draws from a script (running past its end is a test failure);
// IntRange records its bounds and answers from ints, then the upper one; FloatRange
// records its bounds and answers the point floatFraction along them.
class ScriptedEncounterDraws final : public EncounterDraws {
 public:
  explicit ScriptedEncounterDraws(std::vector<float> units = {}) : units_(std::move(units)) {}
  float Unit() override {
    if (next_ >= units_.size()) {
      // Records a non-fatal failure and goes on with 0, so the rest of the test still runs. Tests
      // that also compare UnitsDrawn with the script's length catch too few draws as well.
      ADD_FAILURE() << "more unit draws than scripted";
      return 0.0f;
    }
    return units_[next_++];
  }
  int32_t IntRange(int32_t a, int32_t b) override {
    ranges.emplace_back(a, b);
    if (nextInt_ < ints.size()) return ints[nextInt_++];
    return b;
  }
  // Counts up from 41, so the first call gives 42 and the second 43; these numbers end the group
  // names checked below.
  uint32_t Next() override { return ++raw; }
  float FloatRange(float min, float max) override {
    floatRanges.emplace_back(min, max);
    // Fraction 0 gives the minimum and 1 the maximum; for a range of 30 to 60, 0.5 gives 45.
    return min + (max - min) * floatFraction;
  }
  size_t UnitsDrawn() const { return next_; }
  std::vector<std::pair<int32_t, int32_t>> ranges;
  std::vector<std::pair<float, float>> floatRanges;
  float floatFraction = 0.0f;
  // IntRange's answers before it falls back to the upper bound.
  std::vector<int32_t> ints;
  uint32_t raw = 41;

 private:
  std::vector<float> units_;
  size_t next_ = 0;
  size_t nextInt_ = 0;
};

// Copies the list into standard strings, so that gtest compares it by content and prints both
// sides on a mismatch.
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

// Passing the same minimum and maximum fixes the police share whatever the security is, which lets
// a list test leave security out of its arithmetic.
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
  // Pairs of neighbouring populations pin the band edges: 9999 still draws from 7 to 9, while
  // 10000 draws from 9 to 11. Remoteness matters only below 100, where a remote system gets no
  // slots and makes no draw. The entry of 2 to the power 32 guards the 64-bit width: cut to 32
  // bits it would read as 0 and land in the lowest band. Slots equal the upper bound because no
  // integer answers are scripted.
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
    // Compares the recorded bounds too, since the slot count alone would not reveal a wrong lower
    // bound.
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
  // Security 50 lies halfway between the shares: 0.2 + 0.4 x 0.5 = 0.4. Values of 150 and -10 give
  // the same shares as 100 and 0, and a lawless system gets 0 even at full security.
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
  // The expected order is part of the rule: entries owed to the system's state come first, then
  // police, ambushes and bounty hunters, then the drawn civilian kinds. Only the drawn kinds use
  // up units, so a case whose slots are all hostile has an empty script.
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
    // Has no effect on the results, because each case gives equal minimum and maximum police
    // shares.
    system.security = 40.0f;
    system.lawless = c.lawless;
    ScriptedEncounterDraws draws(c.units);
    oArray<oStringA> list;
    ae::BuildEncounterList(c.data, system, c.slots, list, draws);
    EXPECT_EQ(KindsOf(list), c.expected) << c.name;
    // A matching list could still hide a surplus scripted value, so the number used must match as
    // well.
    EXPECT_EQ(draws.UnitsDrawn(), c.units.size()) << c.name;
  }
}

TEST(AmbientEncountersTest, ASecondActivationCountsTheEntriesAlreadyListed) {
  const AmbientSpawnerData data = Shares(0.5f, 0.5f, 0.5f, 0.0f);
  EncounterSystem system;
  // Written in capitals, yet it brings the same four interdictions as "Lockdown" above: the state
  // is matched without regard to case.
  system.state = "LOCKDOWN";
  oArray<oStringA> list = ListOf(Repeat(10, ae::kTrader));
  ScriptedEncounterDraws draws;
  // The list already holds 10 entries for 9 slots. The four lockdown interdictions are appended
  // regardless, giving 14, and the general fill then adds nothing. The count still missing would
  // be 9 - 14, so it must not be allowed to wrap round as an unsigned number.
  ae::BuildEncounterList(data, system, 9, list, draws);
  EXPECT_EQ(KindsOf(list), Join({Repeat(10, ae::kTrader), Repeat(4, ae::kPoliceInterdict)}));

  // With room left the general fill shares only what the list lacks.
  oArray<oStringA> partial = ListOf(Repeat(7, ae::kTrader));
  ScriptedEncounterDraws more({0.0f});
  system.state = "Boom";
  // Two of the 9 slots are open. Hostile share 0.5 makes one of them hostile; its police part, 1 x
  // 0.5, rounds to the even 0, so it becomes an ambush. The other slot takes the single draw, and
  // 0.0 gives a commuter.
  ae::BuildEncounterList(data, system, 9, partial, more);
  EXPECT_EQ(KindsOf(partial), Join({Repeat(7, ae::kTrader), {ae::kAmbushPirate, ae::kCommuter}}));
}

TEST(AmbientEncountersTest, AmbientPoliceChanceBands) {
  // Each band includes its lower edge: 24.99 still gives 0.1, while 25 gives 0.25. Values below 0
  // and above 100 fall into the outer bands.
  const std::pair<float, float> cases[] = {
      {-5.0f, 0.1f}, {0.0f, 0.1f},   {24.99f, 0.1f}, {25.0f, 0.25f}, {49.9f, 0.25f},
      {50.0f, 0.5f}, {75.0f, 0.75f}, {99.9f, 0.75f}, {100.0f, 0.9f}, {250.0f, 0.9f},
  };
  for (const auto& [security, chance] : cases) {
    // Exact comparison works here because the chance is one of a few fixed values and not the
    // result of arithmetic.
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
  // A slot is one pass and not a promised entry. In the full case passes 1 and 2 use one draw each
  // for miners; the other six use two each, for miner and police, which makes 14. Passes 3 and 4
  // add police, 5 and 6 pirates, and 7 and 8 find each kind at its limit of two, so eight passes
  // leave six entries.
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
  // Each ship present strikes out one matching entry, and the draw runs over what is left. With
  // one miner flown, a miner and a patrol remain, so the bounds are 0 and 1 and the upper answer
  // picks the patrol. A difference in case or a trailing space prevents a match, leaving three
  // entries. When nothing is left, the pick is an empty string and no draw is made.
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

// The ship and its location as the spawner sees them; the group spawners
// it makes record their calls here.
class FakeAmbientWorld final : public AmbientSpawnerView {
 public:
  // Record of one requested group. It outlives its spawner, so tests can still read it after the
  // logic has destroyed that spawner.
  struct Made {
    GroupSpawnRequest request;
    bool marked = false;
    bool started = false;
    int updates = 0;
    uint32_t spawned = 0;
    bool destroyed = false;
  };

  class Spawner final : public IAmbientGroupSpawner {
   public:
    // Keeps an index into made, and its destructor writes there as well. The world must therefore
    // outlive the logic that owns the spawners, which is why the tests declare the world first.
    Spawner(FakeAmbientWorld& world, size_t index) : world_(world), index_(index) {}
    ~Spawner() override { world_.made[index_].destroyed = true; }
    void MarkStarted() override { world_.made[index_].marked = true; }
    void Start() override {
      world_.made[index_].started = true;
      // Calls back into the logic while its Update is still starting the group, so the
      // notification arrives in the middle of that call.
      if (world_.startNotifies != nullptr) world_.startNotifies->NotifyGroupStarted();
    }
    void Update(float) override { ++world_.made[index_].updates; }
    uint32_t SpawnedCount() const override { return world_.made[index_].spawned; }

   private:
    FakeAmbientWorld& world_;
    size_t index_;
  };

  const char* MissingService() const override { return missing; }
  bool HasLocalAuthority() const override { return authority; }
  bool IsShipOwned() const override { return owned; }
  bool InSupercruise() const override { return supercruise; }
  EncounterSystem System() const override { return system; }
  float SmallestDistance() const override { return smallestDistance; }
  // The field becomes visible only through this call; until then HasAsteroidField and
  // AsteroidWithin answer false even when fieldPresent is set.
  void BindAsteroidField() override { boundField = fieldPresent; }
  bool HasAsteroidField() const override { return boundField; }
  bool AsteroidWithin(float radius) const override {
    queriedRadius = radius;
    return boundField && asteroidNear;
  }
  bool GameFlowStoredFlag() const override { return storedFlag; }
  bool PilotFlag() const override { return pilotFlag; }
  // Count and kinds come from the same vector, so the two answers cannot disagree.
  uint32_t NpcShipCount() const override { return static_cast<uint32_t>(npcKinds.size()); }
  void NpcGroupKinds(oArray<oStringA>& out) const override { out = ListOf(npcKinds); }
  bool HasStation() const override { return station; }
  void Subscribe() override { ++subscribes; }
  void Unsubscribe() override { ++unsubscribes; }
  std::unique_ptr<IAmbientGroupSpawner> CreateGroupSpawner(GroupSpawnRequest request) override {
    // Entries are never erased, so a spawner's index stays valid for the whole test. The deque
    // also keeps references to earlier entries usable when another is appended.
    made.push_back(Made{std::move(request)});
    return std::make_unique<Spawner>(*this, made.size() - 1);
  }

  const char* missing = nullptr;
  bool authority = true;
  bool owned = false;
  bool supercruise = false;
  EncounterSystem system;
  float smallestDistance = 10.0f;
  bool fieldPresent = true;
  bool boundField = false;
  bool asteroidNear = true;
  // Mutable because AsteroidWithin is const but has to record the radius it was asked about.
  mutable float queriedRadius = 0.0f;
  bool storedFlag = true;
  bool pilotFlag = true;
  Kinds npcKinds;
  bool station = false;
  int subscribes = 0;
  int unsubscribes = 0;
  std::deque<Made> made;
  // Not owned; while null, starting a group notifies no one.
  AmbientSpawnerLogic* startNotifies = nullptr;
};

// The cases below sit just on either side of these limits: security 49.9 against 50, a chance draw
// of 0.49 against 0.5, and a distance of 100.5 against 100.
AmbientSpawnerData SpawnerBlock() {
  AmbientSpawnerData data = Shares(0.5f, 0.5f, 0.5f, 0.5f);
  data.interdictionSecurityLimit = 50.0f;
  data.interdictionChance = 0.5f;
  data.remoteDistance = 100.0f;
  return data;
}

TEST(AmbientSpawnerLogicTest, ActivationChoosesSlotsListAndInterdiction) {
  struct Case {
    const char* name;
    void (*setUp)(FakeAmbientWorld&, ScriptedEncounterDraws&);
    uint32_t slots;
    size_t listed;
    float interdiction;
    int subscribes;
    size_t unitsDrawn;
  };
  // An interdiction time of -1 means none is armed. Supercruise fills its list during activation:
  // 9 slots at hostile share 0.5 give 5 hostiles, and the other 4 use one draw each. Normal space
  // only fixes the slot count, 3 from the unscripted upper bound, and leaves the list empty. A
  // remote, nearly empty system stops before the interdiction chance is drawn, whereas a slot
  // count drawn as 0 still lets an interdiction be armed.
  const Case cases[] = {
      {"no authority", [](FakeAmbientWorld& w, ScriptedEncounterDraws&) { w.authority = false; }, 0, 0, -1.0f, 0, 0},
      {"a computer-flown ship", [](FakeAmbientWorld& w, ScriptedEncounterDraws&) { w.owned = true; }, 0, 0, -1.0f, 0,
       0},
      {"a service missing", [](FakeAmbientWorld& w, ScriptedEncounterDraws&) { w.missing = "ISpaceLocationAdmin"; }, 0,
       0, -1.0f, 0, 0},
      {"supercruise",
       [](FakeAmbientWorld& w, ScriptedEncounterDraws& d) {
         w.supercruise = true;
         w.system.population = 5000;
         d = ScriptedEncounterDraws({0.0f, 0.0f, 0.0f, 0.0f});
       },
       9, 9, -1.0f, 1, 4},
      {"supercruise, remote and empty",
       [](FakeAmbientWorld& w, ScriptedEncounterDraws&) {
         w.supercruise = true;
         w.system.population = 99;
         w.smallestDistance = 100.5f;
       },
       0, 0, -1.0f, 0, 0},
      {"normal space, remote and empty",
       [](FakeAmbientWorld& w, ScriptedEncounterDraws&) {
         w.system.population = 99;
         w.smallestDistance = 100.5f;
       },
       0, 0, -1.0f, 0, 0},
      {"interdiction armed",
       [](FakeAmbientWorld& w, ScriptedEncounterDraws& d) {
         w.system.security = 49.9f;
         // Assignment replaces the whole draw source, so floatFraction or ints have to be set
         // after it or they would be reset.
         d = ScriptedEncounterDraws({0.49f});
         d.floatFraction = 0.5f;
       },
       3, 0, 45.0f, 1, 1},
      {"no pilot flag", [](FakeAmbientWorld& w, ScriptedEncounterDraws&) { w.pilotFlag = false; }, 3, 0, -1.0f, 1, 0},
      {"security at the limit", [](FakeAmbientWorld& w, ScriptedEncounterDraws&) { w.system.security = 50.0f; }, 3, 0,
       -1.0f, 1, 0},
      {"chance missed", [](FakeAmbientWorld&, ScriptedEncounterDraws& d) { d = ScriptedEncounterDraws({0.5f}); }, 3, 0,
       -1.0f, 1, 1},
      // Nothing to do: the update list is never joined.
      {"no slots, no interdiction",
       [](FakeAmbientWorld& w, ScriptedEncounterDraws& d) {
         w.pilotFlag = false;
         d.ints = {0};
       },
       0, 0, -1.0f, 0, 0},
      {"no slots, interdiction",
       [](FakeAmbientWorld&, ScriptedEncounterDraws& d) {
         d = ScriptedEncounterDraws({0.0f});
         d.ints = {0};
       },
       0, 0, 30.0f, 1, 1},
  };
  for (const Case& c : cases) {
    FakeAmbientWorld world;
    // Defaults for each case: population 5000 is above the remote limit and security 10 below the
    // interdiction limit. They are set before setUp, so a case can override them.
    world.system.population = 5000;
    world.system.security = 10.0f;
    ScriptedEncounterDraws draws;
    c.setUp(world, draws);
    AmbientSpawnerLogic logic(SpawnerBlock(), draws);
    logic.Activate(world);
    EXPECT_EQ(logic.SlotCount(), c.slots) << c.name;
    EXPECT_EQ(logic.SpawnList().Count(), c.listed) << c.name;
    EXPECT_FLOAT_EQ(logic.InterdictionTimer(), c.interdiction) << c.name;
    EXPECT_EQ(world.subscribes, c.subscribes) << c.name;
    EXPECT_EQ(draws.UnitsDrawn(), c.unitsDrawn) << c.name;
    // Activation only prepares; groups are requested later, from Update.
    EXPECT_TRUE(world.made.empty()) << c.name;
  }
}

TEST(AmbientSpawnerLogicTest, SpawnAttemptsNearAsteroids) {
  FakeAmbientWorld world;
  world.system.population = 5000;
  world.system.security = 80.0f;
  // Rules out an interdiction, so the scripted units go to the ambient list alone.
  world.pilotFlag = false;
  // Ambient list passes: miner, then a police patrol (0.75 at security 80).
  ScriptedEncounterDraws draws({0.1f, 0.9f, 0.7f, 0.9f, 0.9f});
  // Answers the slot count only. The later pick falls back to the upper bound, index 1 of the two
  // entries, which is the police patrol.
  draws.ints = {2};
  AmbientSpawnerLogic logic(SpawnerBlock(), draws);
  logic.Activate(world);
  ASSERT_EQ(logic.SlotCount(), 2u);

  // The first attempt comes once 5 s have gone by and then some; a timer
  // that lands on 0 exactly still runs out.
  logic.Update(world, 5.0f);
  EXPECT_TRUE(logic.SpawnList().IsEmpty());
  EXPECT_FALSE(logic.Update(world, 0.1f));
  EXPECT_EQ(KindsOf(logic.SpawnList()), (Kinds{ae::kMiner, ae::kPolicePatrol}));
  EXPECT_FLOAT_EQ(world.queriedRadius, 8000.0f);
  // The only float range so far is the delay to the next attempt, drawn after the spawn; with
  // fraction 0 it is 5 s.
  EXPECT_EQ(draws.floatRanges, (std::vector<std::pair<float, float>>{{5.0f, 10.0f}}));
  ASSERT_EQ(world.made.size(), 1u);
  const GroupSpawnRequest& request = world.made[0].request;
  EXPECT_STREQ(request.groupName.Text(), "AIAmbientSpawner_42");
  EXPECT_STREQ(request.groupKind.Text(), ae::kPolicePatrol);
  EXPECT_EQ(request.minimumCount, 1);
  EXPECT_EQ(request.extraCount, 0);
  EXPECT_EQ(request.retryLimit, 1);
  EXPECT_FLOAT_EQ(request.offsetExtents[0], 5000.0f);
  EXPECT_FLOAT_EQ(request.offsetExtents[2], 5000.0f);
  EXPECT_FLOAT_EQ(request.scale, 1.0f);
  EXPECT_FLOAT_EQ(request.respawnInterval, 100000000.0f);
  EXPECT_EQ(request.firstFlag, 0);
  EXPECT_EQ(request.secondFlag, 1);
  EXPECT_TRUE(world.made[0].marked);
  EXPECT_TRUE(world.made[0].started);
  // The new spawner is already updated in the same Update that created and started it.
  EXPECT_EQ(world.made[0].updates, 1);

  // As many NPC ships as slots: no further spawn.
  world.npcKinds = {ae::kPolicePatrol, "Trader"};
  // Ten seconds exceed the 5 s delay, so an attempt is due and only the two ships present hold it
  // back.
  logic.Update(world, 10.0f);
  EXPECT_EQ(world.made.size(), 1u);
  EXPECT_EQ(logic.SpawnList().Count(), 2u);
}

TEST(AmbientSpawnerLogicTest, WithoutAnAmbientListTheNextAttemptIsHalfAMinuteAway) {
  struct Case {
    const char* name;
    void (*setUp)(FakeAmbientWorld&);
  };
  const Case cases[] = {
      {"no field", [](FakeAmbientWorld& w) { w.fieldPresent = false; }},
      {"flag clear", [](FakeAmbientWorld& w) { w.storedFlag = false; }},
      {"no asteroid near", [](FakeAmbientWorld& w) { w.asteroidNear = false; }},
  };
  for (const Case& c : cases) {
    FakeAmbientWorld world;
    world.system.population = 5000;
    world.pilotFlag = false;
    c.setUp(world);
    // The script is empty, so a unit draw for a list that should not be built would fail the test.
    ScriptedEncounterDraws draws;
    AmbientSpawnerLogic logic(SpawnerBlock(), draws);
    logic.Activate(world);
    // Six seconds take the first attempt past its 5 s delay; the missing condition then sets the
    // timer to 30.
    logic.Update(world, 6.0f);
    EXPECT_FLOAT_EQ(logic.SpawnTimer(), 30.0f) << c.name;
    EXPECT_TRUE(world.made.empty()) << c.name;
  }
}

TEST(AmbientSpawnerLogicTest, InterdictionFiresOnceUnlessAGroupStartedOrAStationIsNear) {
  struct Case {
    const char* name;
    bool station;
    bool ambientStartsFirst;
    float draw;
    const char* kind;
  };
  // The kind changes at a draw of 0.5: 0.49 gives police and 0.5 bounty hunters. In the last two
  // cases no second group may appear at all.
  const Case cases[] = {
      {"police", false, false, 0.49f, ae::kPoliceInterdict},
      {"bounty hunters", false, false, 0.5f, ae::kBountyHunterInterdict},
      {"a station", true, false, 0.0f, nullptr},
      {"an ambient group started", false, true, 0.0f, nullptr},
  };
  for (const Case& c : cases) {
    FakeAmbientWorld world;
    world.system.population = 5000;
    world.station = c.station;
    // Activation: one slot, the chance, a timer of 30 s; then the pass of
    // the ambient list (a miner) and the interdiction's kind.
    ScriptedEncounterDraws draws({0.0f, 0.0f, c.draw});
    // The first answer is the slot count, the second the index picked from the one-entry list.
    draws.ints = {1, 0};
    AmbientSpawnerLogic logic(SpawnerBlock(), draws);
    if (c.ambientStartsFirst) world.startNotifies = &logic;
    logic.Activate(world);
    ASSERT_FLOAT_EQ(logic.InterdictionTimer(), 30.0f) << c.name;
    // Runs the ambient attempt and leaves 24.5 s on the interdiction timer.
    logic.Update(world, 5.5f);
    EXPECT_EQ(world.made.size(), 1u) << c.name;
    EXPECT_EQ(logic.GroupStarted(), c.ambientStartsFirst) << c.name;
    // Fills the only slot, so a further group can only come from the interdiction.
    world.npcKinds = {ae::kMiner};
    // Takes the timer from 24.5 to -0.5, past zero.
    logic.Update(world, 25.0f);
    ASSERT_LT(logic.InterdictionTimer(), 0.0f) << c.name;
    // Another minute must not bring a second interdiction, so the group count is checked only
    // after it.
    logic.Update(world, 60.0f);
    if (c.kind == nullptr) {
      EXPECT_EQ(world.made.size(), 1u) << c.name;
      continue;
    }
    ASSERT_EQ(world.made.size(), 2u) << c.name;
    const GroupSpawnRequest& request = world.made[1].request;
    // Ends in 43 because the ambient group took 42 from the same counter.
    EXPECT_STREQ(request.groupName.Text(), "AIAmbientSpawner_Follower_43") << c.name;
    EXPECT_STREQ(request.groupKind.Text(), c.kind) << c.name;
    EXPECT_FLOAT_EQ(request.offsetExtents[1], 1000.0f) << c.name;
    EXPECT_FLOAT_EQ(request.respawnInterval, 100000000.0f) << c.name;
    EXPECT_TRUE(world.made[1].started) << c.name;
  }
}

TEST(AmbientSpawnerLogicTest, TheLastSpawnerThatProducedItsGroupLeavesOneAFrame) {
  FakeAmbientWorld world;
  world.system.population = 5000;
  world.pilotFlag = false;
  world.supercruise = true;
  ScriptedEncounterDraws draws(std::vector<float>(9, 0.0f));
  AmbientSpawnerLogic logic(SpawnerBlock(), draws);
  logic.Activate(world);
  for (int i = 0; i < 3; ++i) {
    // Eleven seconds exceed the longest delay of 10, so each turn of the loop brings one new
    // group.
    logic.Update(world, 11.0f);
    world.npcKinds.clear();
  }
  ASSERT_EQ(world.made.size(), 3u);
  ASSERT_EQ(logic.SpawnerCount(), 3u);
  // Spawners 0 and 1 have produced ships, while the last one, 2, has not. The search from the back
  // therefore passes over 2 and drops 1 first, then 0 on the next Update.
  world.made[0].spawned = 2;
  world.made[1].spawned = 1;
  // A step of zero length keeps the spawn timer from running out, so no new spawner blurs the
  // count.
  logic.Update(world, 0.0f);
  EXPECT_EQ(logic.SpawnerCount(), 2u);
  EXPECT_TRUE(world.made[1].destroyed);
  EXPECT_FALSE(world.made[0].destroyed);
  logic.Update(world, 0.0f);
  EXPECT_TRUE(world.made[0].destroyed);
  EXPECT_EQ(logic.SpawnerCount(), 1u);
  // One update in the frame that created it and one in each of the two that follow.
  EXPECT_EQ(world.made[2].updates, 3);
}

TEST(AmbientSpawnerLogicTest, DeactivationLeavesTheListOnlyForAPlayerShipWithAuthority) {
  const std::pair<bool, bool> cases[] = {{true, false}, {false, false}, {true, true}};
  for (const auto& [authority, owned] : cases) {
    FakeAmbientWorld world;
    world.authority = authority;
    world.owned = owned;
    ScriptedEncounterDraws draws;
    AmbientSpawnerLogic logic(SpawnerBlock(), draws);
    // Called without an earlier Activate: leaving the update list depends on authority and
    // ownership alone, not on having joined it.
    logic.Deactivate(world);
    EXPECT_EQ(world.unsubscribes, authority && !owned ? 1 : 0) << authority << owned;
  }
}

}  // namespace ambient_encounters_test
