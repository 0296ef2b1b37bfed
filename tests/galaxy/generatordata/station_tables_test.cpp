/*
 * Checks two tables built from packed records: one lists station entries by economy, government
 * and faction, the other draws station names and kinds. Each fixture writes its records with
 * RecordPackWriter, loads the pack into a LoadedPackedFile and calls Build with the Factions
 * lookup, so a test starts from a freshly built table. Random choices are compared with a second
 * generator or state started from the same seed, which pins down the value chosen as well as the
 * number of draws used. Tests of the empty case use a table on which Build was never called.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "galaxy/generatordata/generator_data_log.h"
#include "galaxy/generatordata/station_names.h"
#include "galaxy/generatordata/station_quant_table.h"
#include "galaxy/model/fixed_point.h"
#include "pack_fixture.h"
#include "tools/standin_generator_data/record_writers.h"

#include "src/core/text/string_keys.h"

namespace station_tables_test {

// Fixed lookup that needs no faction data. The map compares case-sensitively, so two names are
// stored in both spellings. "Unset" gives kUnset and a name not in the map, such as "Nobody",
// gives kInvalid, which lets the tests cover both answers that are not real identifiers.
class Factions : public FactionLookup {
 public:
  bool IsReady() const override { return true; }
  uint64_t FactionId(const char* name) const override {
    static const std::map<std::string, uint64_t> ids = {{"Rivirerovi", 10},
                                                        {"rivirerovi", 10},
                                                        {"Vazodo", 20},
                                                        {"vazodo", 20},
                                                        {"Reveduze", 30},
                                                        {"Independent", 40},
                                                        {"Unset", FactionLookup::kUnset}};
    const auto found = ids.find(name);
    return found != ids.end() ? found->second : FactionLookup::kInvalid;
  }
};

// Bit n of a mask admits code n, so 1u << 3 admits economy 3 alone, while a mask of 0 admits every
// code. Population limits and the restricted flag keep their defaults here; SetUp changes them by
// index afterwards, so the order of its entries matters.
standin::StationQuantSource Entry(const char* name, uint32_t id, uint32_t economies, uint32_t governments,
                                  std::vector<std::string> factions = {}) {
  standin::StationQuantSource e;
  e.name = name;
  e.id = id;
  e.economyMask = economies;
  e.governmentMask = governments;
  e.factions = std::move(factions);
  return e;
}

class StationQuantities : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<standin::StationQuantSource> entries = {
        Entry("Everywhere", 1, 0, 0),
        Entry("Economy3Gov2", 2, 1u << 3, 1u << 2, {"Vazodo"}),
        Entry("Ranged", 3, 0, 0, {"Reveduze", "Nobody", "Unset"}),
        Entry("Restricted", 4, 0, 0, {"Independent"}),
        Entry("Everywhere", 1, 0, 0),  // repeats name and identifier: listed, not mapped
    };
    entries[2].minPopulation = 1000;
    entries[2].maxPopulation = 5000;
    entries[3].restrictedForQueries = 1;
    RecordPackWriter pack;
    standin::AddStationQuantTable(pack, "Quantities", entries);
    LoadPack(pack, &file_);
    table_.Build(file_, factions_, nullptr);
  }

  // Keeps the order and the repeats of the list, so comparing with a vector also checks that
  // entries come in file order and that the repeated "Everywhere" appears twice.
  static std::vector<std::string> Names(const StationQuantTable::List& list) {
    std::vector<std::string> names;
    for (const StationQuantEntry* entry : list) names.push_back(entry->name.Text());
    return names;
  }

  Factions factions_;
  // Members are destroyed in reverse order, so the table goes before the file and the faction
  // lookup it was built from. Keep it declared last.
  LoadedPackedFile file_;
  StationQuantTable table_;
};

TEST_F(StationQuantities, ZeroMasksListAnEntryUnderEveryCode) {
  for (uint32_t e = 0; e < StationQuantTable::kEconomies; ++e) {
    EXPECT_EQ(Names(*table_.EconomyList(e))[0], "Everywhere") << e;
  }
  for (uint32_t g = 0; g < StationQuantTable::kGovernments; ++g) {
    EXPECT_EQ(Names(*table_.GovernmentList(g))[0], "Everywhere") << g;
  }
  // A code past the last one gives null, not an empty list, so callers have to test the pointer
  // before using it.
  EXPECT_EQ(table_.EconomyList(22), nullptr);
  EXPECT_EQ(table_.GovernmentList(15), nullptr);
  // "Economy3Gov2" is in list 3 and missing from list 4 because only bit 3 of its mask is set.
  // "Restricted" and "Ranged" are in both: the lists ignore the restricted flag and the population
  // limits, which are applied by the queries.
  EXPECT_EQ(Names(*table_.EconomyList(3)),
            (std::vector<std::string>{"Everywhere", "Economy3Gov2", "Ranged", "Restricted", "Everywhere"}));
  EXPECT_EQ(Names(*table_.EconomyList(4)),
            (std::vector<std::string>{"Everywhere", "Ranged", "Restricted", "Everywhere"}));
}

TEST_F(StationQuantities, FactionListsFollowTheNamedFactions) {
  // No faction named: the four named lists; names without a valid identifier are skipped.
  EXPECT_EQ(Names(*table_.FactionList(10)), (std::vector<std::string>{"Everywhere", "Everywhere"}));
  EXPECT_EQ(Names(*table_.FactionList(20)), (std::vector<std::string>{"Everywhere", "Economy3Gov2", "Everywhere"}));
  // "Ranged" names three factions, but "Nobody" resolves to kInvalid and "Unset" to kUnset, so 30
  // is the only list it joins.
  EXPECT_EQ(Names(*table_.FactionList(30)), (std::vector<std::string>{"Everywhere", "Ranged", "Everywhere"}));
  EXPECT_EQ(Names(*table_.FactionList(40)), (std::vector<std::string>{"Everywhere", "Restricted", "Everywhere"}));
  EXPECT_EQ(table_.FactionList(FactionLookup::kUnset), nullptr);
  EXPECT_EQ(table_.FactionList(50), nullptr);
}

TEST_F(StationQuantities, NameAndIdentifierKeepTheFirstEntry) {
  EXPECT_EQ(table_.EntryByName("Ranged")->id, 3u);
  // These compare pointers, not contents: both maps and the lists must hand out the same object.
  // The front of economy list 0 is the first "Everywhere" record, so equality shows that the
  // repeat at the end did not replace it.
  EXPECT_EQ(table_.EntryById(1), table_.EntryByName("Everywhere"));
  EXPECT_EQ(table_.EntryById(1), table_.EconomyList(0)->front());
  EXPECT_EQ(table_.EntryByName("Absent"), nullptr);
  EXPECT_EQ(table_.EntryById(99), nullptr);
}

TEST_F(StationQuantities, EntryQueriesApplyMasksRestrictionAndPopulation) {
  struct Case {
    const char* what;
    uint64_t faction;  // 0: the government query
    uint32_t government, economy;
    uint64_t population;
    bool allowRestricted;
    std::vector<std::string> names;
  };
  // "Ranged" accepts populations from 1000 up to but not including 5000, so 1000 passes while 999
  // and 5000 fail; a population of 0 skips the minimum. With government 1 and economy 0,
  // "Economy3Gov2" drops out because its masks hold only bits 2 and 3. A faction list does not
  // replace the masks: faction 20 lists "Economy3Gov2", yet economy 4 still removes it.
  const Case cases[] = {
      {"population 0 passes every minimum", 0, 2, 3, 0, false, {"Everywhere", "Economy3Gov2", "Ranged", "Everywhere"}},
      {"minimum is inclusive", 0, 2, 3, 1000, false, {"Everywhere", "Economy3Gov2", "Ranged", "Everywhere"}},
      {"below the minimum", 0, 2, 3, 999, false, {"Everywhere", "Economy3Gov2", "Everywhere"}},
      {"maximum is exclusive", 0, 2, 3, 5000, false, {"Everywhere", "Economy3Gov2", "Everywhere"}},
      {"restricted allowed", 0, 1, 0, 0, true, {"Everywhere", "Ranged", "Restricted", "Everywhere"}},
      {"economy without a list", 0, 1, 22, 0, true, {}},
      {"government without a list", 0, 15, 0, 0, true, {}},
      {"faction list", 20, 2, 3, 0, false, {"Everywhere", "Economy3Gov2", "Everywhere"}},
      {"faction list, other economy", 20, 2, 4, 0, false, {"Everywhere", "Everywhere"}},
      {"faction without a list", 50, 2, 3, 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StationQuantTable::List out;
    if (c.faction == 0) {
      table_.EntriesFor(c.government, c.economy, c.population, c.allowRestricted, &out);
    } else {
      table_.FactionEntriesFor(c.faction, c.government, c.economy, c.population, c.allowRestricted, &out);
    }
    EXPECT_EQ(Names(out), c.names);
  }
}

TEST_F(StationQuantities, RandomEntryDrawsOverTheDistinctNames) {
  std::map<std::string, int> seen;
  for (uint32_t seed = 1; seed <= 64; ++seed) {
    // Both generators start from the same seed. After RandomEntry has used one and the probe has
    // been stepped once, their next values agree only if RandomEntry took exactly one draw.
    MersenneTwister generator, probe;
    generator.Seed(seed);
    probe.Seed(seed);
    const StationQuantEntry* entry = table_.RandomEntry(generator);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(table_.EntryByName(entry->name), entry) << "drawn from the name map, first entries only";
    ++seen[entry->name.Text()];
    probe.Next();
    EXPECT_EQ(generator.Next(), probe.Next()) << "one draw";
  }
  // The file has five entries but four distinct names. The 64 seeds must reach all four, so an
  // entry that can never be drawn fails here.
  EXPECT_EQ(seen.size(), 4u);
  StationQuantTable empty;
  MersenneTwister generator;
  EXPECT_EQ(empty.RandomEntry(generator), nullptr);
}

class StationNameLists : public ::testing::Test {
 protected:
  // The number beside a name selects its owner: 1 is drawn for faction 10, 2 for faction 20, and
  // the names with 4 form the general list for everyone else.
  void SetUp() override { Load({{"Alpha", 4}, {"Brass", 4}, {"Rivi", 1}, {"Vazo", 2}}, DefaultTypes()); }

  // Each type has a category mask, a size mask (1 small, 2 medium, 4 large, 7 any) and a second
  // category mask. A type matches when all three admit the request. For categories 0 and 0 that
  // leaves one type per size, so those tests know the kind without knowing the draw.
  static std::vector<standin::StationTypeSource> DefaultTypes() {
    return {{"Small", 0xFFFFFFFFu, 1, 0xFFFFFFFFu}, {"Medium", 0xFFFFFFFFu, 2, 0xFFFFFFFFu},
            {"Large", 0xFFFFFFFFu, 4, 0xFFFFFFFFu}, {"Odd", 1u << 5, 7, 1u << 6},
            {"'s Hold", 1u << 9, 7, 0xFFFFFFFFu},   {"Zero", 0, 7, 0}};
  }

  void Load(const std::vector<standin::StationNameSource>& names,
            const std::vector<standin::StationTypeSource>& types) {
    RecordPackWriter pack;
    standin::AddStationNames(pack, "Names", names, types);
    LoadPack(pack, &file_);
    names_.Build(file_, factions_, nullptr);
  }

  Factions factions_;
  LoadedPackedFile file_;
  StationNames names_;
};

TEST_F(StationNameLists, PopulationChoosesTheSizeClass) {
  struct Case {
    uint32_t population;
    bool forceLarge;
    const char* type;
  };
  // The boundaries lie between 9999 and 10000 and between 1000000 and 1000001, so one million
  // itself is still medium. Forcing large overrides the population, as the case with 5 shows.
  const Case cases[] = {{0, false, "Small"},        {9999, false, "Small"},    {10000, false, "Medium"},
                        {1000000, false, "Medium"}, {1000001, false, "Large"}, {5, true, "Large"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.population);
    uint32_t state = 1;
    EXPECT_STREQ(names_.PickStationType(&state, 0, 0, c.population, c.forceLarge).Text(), c.type);
    // From state 1 a step gives 48271. The step is taken even though a single type matches, so
    // later draws do not depend on how many candidates there were.
    EXPECT_EQ(state, 48271u) << "one step";
  }
}

TEST_F(StationNameLists, CategoryBitsAreTakenModulo32AndNoMatchGivesStationWithoutADraw) {
  // Codes 37 and 38 select bits 5 and 6: "Small" (all bits) and "Odd" match at
  // size class 1; the state after one step from 1 is odd, so index 1.
  uint32_t state = 1;
  EXPECT_STREQ(names_.PickStationType(&state, 5 + 32, 6 + 32, 100, false).Text(), "Odd");
  // No entry: "Station", and the state is left alone.
  StationNames none;
  uint32_t untouched = 12345;
  EXPECT_STREQ(none.PickStationType(&untouched, 1, 1, 0, false).Text(), "Station");
  EXPECT_EQ(untouched, 12345u);
  // A type with zero masks is never picked.
  std::vector<const StationTypeEntry*> matching;
  // The third argument is a size mask, not a population, and 7 admits every size. Bit 3 is set in
  // both masks of "Small", "Medium" and "Large" only: "Odd" needs bits 5 and 6, and "'s Hold"
  // needs bit 9.
  names_.MatchingTypes(3, 3, 7, &matching);
  for (const StationTypeEntry* entry : matching) EXPECT_STRNE(entry->name.Text(), "Zero");
  EXPECT_EQ(matching.size(), 3u);
}

TEST_F(StationNameLists, NamesComeFromTheFactionsListOrTheGeneralList) {
  struct Case {
    uint64_t faction;
    std::vector<std::string> allowed;
  };
  const Case cases[] = {
      {10, {"Rivi"}}, {20, {"Vazo"}}, {30, {"Alpha", "Brass"}}, {FactionLookup::kInvalid, {"Alpha", "Brass"}}};
  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed < 6; ++seed) {
      uint32_t state = seed;
      const std::string name = names_.PickStationName(&state, c.faction).Text();
      uint32_t expectedState = seed;
      // The index is the draw modulo the list length, in list order. Seed 1 draws 48271, which is
      // odd and gives "Brass"; seed 2 draws 96542 and gives "Alpha". Lists with one name use up a
      // step too.
      const uint32_t draw = MinstdNext(expectedState);
      EXPECT_EQ(state, expectedState);
      EXPECT_EQ(name, c.allowed[draw % c.allowed.size()]) << c.faction;
    }
  }
}

TEST(StationNameJoin, PossessiveKindWordsJoinWithoutABlank) {
  struct Case {
    const char* proper;
    const char* kind;
    const char* joined;
  };
  // A kind starting with 's is attached directly, and its s is dropped after a proper name ending
  // in s or S. An empty proper name leaves the kind as it is. "Jonas Outpost" shows that the final
  // s has no effect on ordinary kinds.
  const Case cases[] = {{"Hollis", "'s Hold", "Hollis' Hold"},
                        {"HOLLIS", "'s Rest", "HOLLIS' Rest"},
                        {"Navarro", "'s Hold", "Navarro's Hold"},
                        {"Navarro", "Port", "Navarro Port"},
                        {"", "'s Hold", "'s Hold"},
                        {"Jonas", "Outpost", "Jonas Outpost"}};
  for (const Case& c : cases) EXPECT_STREQ(StationNames::JoinName(c.proper, c.kind).Text(), c.joined) << c.kind;
}

TEST_F(StationNameLists, UniqueNameMovesToTheNextSeedWhenTaken) {
  oHashSet<oStringA> none;
  uint64_t seed = 1;
  // With these arguments just two names are possible, "Alpha Small" and "Brass Small", so
  // neighbouring seeds often agree. The loop finds a seed whose successor gives the other name;
  // otherwise the last check could not tell a retry from the first attempt.
  while (oStringA::Equals(names_.UniqueName(seed, 0, 0, 0, 100, false, none, nullptr),
                          names_.UniqueName(seed + 1, 0, 0, 0, 100, false, none, nullptr))) {
    ++seed;
  }
  // Starts as true so that the check below proves the call writes false on success.
  bool gaveUp = true;
  const oStringA first = names_.UniqueName(seed, 0, 0, 0, 100, false, none, &gaveUp);
  EXPECT_FALSE(gaveUp);
  EXPECT_STREQ(names_.UniqueName(seed, 0, 0, 0, 100, false, none, nullptr).Text(), first.Text())
      << "same seed, same name";
  // Built from the seed's hash: name draw first, type draw second.
  uint32_t state = WangHashSeed(seed);
  const oStringA proper = names_.PickStationName(&state, 0);
  const oStringA kind = names_.PickStationType(&state, 0, 0, 100, false);
  EXPECT_STREQ(first.Text(), StationNames::JoinName(proper, kind).Text());
  oHashSet<oStringA> used;
  used.FindOrInsert(first);
  EXPECT_STREQ(names_.UniqueName(seed, 0, 0, 0, 100, false, used, nullptr).Text(),
               names_.UniqueName(seed + 1, 0, 0, 0, 100, false, none, nullptr).Text());
}

// CaptureLine is installed as a plain function and has no object to write to, so the lines are
// kept at namespace scope and must be cleared before use. Each line is copied into a string.
std::vector<std::string> loggedLines;
void CaptureLine(const char* line) { loggedLines.push_back(line); }

TEST_F(StationNameLists, UniqueNameGivesUpWhenEveryNameIsUsedAndLogsOnce) {
  loggedLines.clear();
  SetGeneratorDataLog(&CaptureLine);
  oHashSet<oStringA> used;
  // These two names are all that population 100 and categories 0 can produce, so no seed can find
  // a free one.
  for (const char* proper : {"Alpha", "Brass"}) used.FindOrInsert(StationNames::JoinName(proper, "Small"));
  const IStationNames& interface = names_;
  for (uint64_t seed : {5u, 900u}) {
    bool gaveUp = false;
    const oStringA name = interface.UniqueName(seed, 0, 0, 0, 100, false, used, &gaveUp);
    EXPECT_TRUE(gaveUp);
    EXPECT_NE(used.Find(name), nullptr) << "the last name built comes back";
  }
  // Removed before the assertions because ASSERT_EQ returns from the test on failure, which would
  // leave CaptureLine installed for later tests. Both calls gave up, but only the first, with seed
  // 5, may have logged.
  SetGeneratorDataLog(nullptr);
  ASSERT_EQ(loggedLines.size(), 1u);
  EXPECT_NE(loggedLines[0].find("every name tried from seed 5 is in use"), std::string::npos) << loggedLines[0];
}

TEST_F(StationNameLists, EmptyListsGiveAnEmptyProperPartAndStation) {
  StationNames empty;
  MersenneTwister generator;
  // The leading blank is expected: JoinName puts it before an ordinary kind even when the proper
  // part is empty.
  EXPECT_STREQ(empty.BuildName(generator, 1, 1, 0, 0, false).Text(), " Station");
  uint32_t state = 1;
  EXPECT_STREQ(empty.PickStationName(&state, 0).Text(), "");
  oHashSet<oStringA> used;
  bool gaveUp = false;
  EXPECT_STREQ(empty.UniqueName(1, 1, 1, 0, 0, false, used, &gaveUp).Text(), " Station");
}

}  // namespace station_tables_test
