#include <gtest/gtest.h>

#include <array>

#include "galaxy/generatordata/nebula_database.h"
#include "galaxy/generatordata/nebula_names.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/model/fixed_point.h"
#include "pack_fixture.h"
#include "tools/standin_generator_data/record_writers.h"

namespace nebula_and_metadata_test {

standin::NebulaSource Nebula(uint32_t id, uint32_t weight, uint32_t categories, uint8_t selectable = 1) {
  standin::NebulaSource n;
  n.id = id;
  n.weight = weight;
  n.categories = categories;
  n.selectable = selectable;
  // The low byte of the identifier goes into the data, so a test can tell that an entry kept its
  // own bytes.
  n.data[0] = static_cast<uint8_t>(id);
  return n;
}

class Nebulae : public ::testing::Test {
 protected:
  void SetUp() override {
    RecordPackWriter pack;
    // Bit k of the third argument puts an entry into category k. The list holds a repeated
    // identifier 7, an identifier 0, an entry that is not selectable and one of weight 0.
    standin::AddNebulae(
        pack, "Nebulae",
        {Nebula(7, 2, 0x01), Nebula(0, 3, 0x03), Nebula(7, 50, 0x07), Nebula(8, 1, 0x01, 0), Nebula(9, 0, 0x08)});
    LoadPack(pack, &file_);
    database_.Build(file_, nullptr);
  }
  // Declared before the database, the file is also destroyed after it.
  LoadedPackedFile file_;
  NebulaDatabase database_;
};

TEST_F(Nebulae, IdentifierZeroJoinsListsAndARepeatedIdentifierJoinsNothing) {
  // Five records go in and the second 7 is dropped, which leaves four.
  EXPECT_EQ(database_.Count(), 4u);
  EXPECT_EQ(database_.ById(0), nullptr);
  ASSERT_NE(database_.ById(7), nullptr);
  EXPECT_EQ(database_.ById(7)->weight, 2u) << "the first entry keeps the identifier";
  EXPECT_EQ(database_.ById(7)->data[0], 7u);
  EXPECT_NE(database_.ById(8), nullptr) << "not selectable, still known by identifier";
  ASSERT_EQ(database_.Category(0).size(), 2u);
  EXPECT_EQ(database_.Category(0)[1]->id, 0u);
  // Category 0 sums the first 7 and the 0 entry, 2 + 3 = 5; entry 8 has the bit but is not
  // selectable. Category 2 was named only by the dropped duplicate, so it stays empty.
  EXPECT_EQ(database_.TotalWeight(0), 5u);
  EXPECT_EQ(database_.TotalWeight(1), 3u);
  EXPECT_EQ(database_.TotalWeight(2), 0u);
  EXPECT_EQ(database_.TotalWeight(3), 0u);
}

TEST_F(Nebulae, PickWalksRunningWeights) {
  for (uint64_t seed = 0; seed < 40; ++seed) {
    uint32_t state = WangHashSeed(seed);
    // This repeats the draw made by Pick: the hashed seed, one generator step, then the remainder
    // by the total weight of 5. Changing any of these in Pick changes which nebula a seed gives.
    const uint32_t r = MinstdNext(state) % 5;
    const NebulaEntry* picked = database_.Pick(0, seed);
    ASSERT_NE(picked, nullptr);
    // The running weights are 2 and 5, and the walk stops at the first one not below r. So r = 0,
    // 1 or 2 gives entry 7, and r = 3 or 4 gives entry 0.
    EXPECT_EQ(picked->id, r <= 2 ? 7u : 0u) << seed;
  }
}

TEST_F(Nebulae, ZeroTotalOrUnknownCategoryPicksNone) {
  EXPECT_EQ(database_.Pick(3, 1), nullptr) << "one entry of weight 0: the draw is never 0";
  EXPECT_EQ(database_.Pick(2, 1), nullptr) << "empty list";
  EXPECT_EQ(database_.Pick(6, 1), nullptr);
  // A known identifier is used directly, even for an entry that no category list would offer.
  EXPECT_EQ(database_.ForSystem(true, 8, 0, 1)->id, 8u);
  EXPECT_EQ(database_.ForSystem(false, 7, 0, 1), nullptr) << "without a star, category 5, which is empty";
}

standin::SystemMetaSource System(uint64_t address, std::vector<standin::StationEntrySource> stations = {}) {
  standin::SystemMetaSource s;
  s.address = address;
  s.stations = std::move(stations);
  return s;
}

standin::StationEntrySource Station(uint32_t index, uint64_t id) {
  standin::StationEntrySource st;
  st.index = index;
  st.id = id;
  return st;
}

// Both items go into one pack because Build takes a single file. A null notes pointer is accepted,
// and a refused table fails the calling test here.
void LoadMeta(const std::vector<standin::SystemMetaSource>& systems, const std::vector<std::string>& described,
              LoadedPackedFile* file, SystemMetaDataTable* table, std::vector<oStringA>* notes) {
  RecordPackWriter pack;
  standin::AddSystemMetaDataTable(pack, systems);
  standin::AddSystemsWithDescriptions(pack, described);
  LoadPack(pack, file);
  EXPECT_TRUE(table->Build(*file, notes));
}

TEST(SystemMetaData, CountersRiseAboveAuthoredStations) {
  struct Case {
    const char* what;
    std::vector<standin::SystemMetaSource> systems;
    // Identifiers start at 0xC0000000 and move in steps of 0x100. An authored 0xBFFFFF00 plus one
    // step only reaches the start, so nothing changes, while 0xC0000000 itself pushes the next one
    // to 0xC0000100.
    uint64_t nextIdentifier;
    // One more than the highest authored index: 4 gives 5. In the last case station 9 is listed
    // before station 2 and still decides, so the order of the stations does not matter.
    uint32_t nextIndex;
    uint32_t buckets;
  };
  const std::vector<Case> cases = {
      {"empty table", {}, 0xC0000000ull, 0, 17},
      {"0xBFFFFF00 leaves the identifier", {System(1, {Station(4, 0xBFFFFF00ull)})}, 0xC0000000ull, 5, 17},
      {"0xC0000000 raises it", {System(1, {Station(0, 0xC0000000ull)})}, 0xC0000100ull, 1, 17},
      {"the largest wins",
       {System(1, {Station(9, 0xD0000000ull), Station(2, 0xC0000000ull)}), System(2)},
       0xD0000100ull,
       10,
       17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadedPackedFile file;
    SystemMetaDataTable table;
    LoadMeta(c.systems, {}, &file, &table, nullptr);
    EXPECT_EQ(table.PeekNextIdentifier(), c.nextIdentifier);
    EXPECT_EQ(table.PeekNextIndex(), c.nextIndex);
    EXPECT_EQ(table.BucketCount(), c.buckets);
  }
}

TEST(SystemMetaData, BucketsFitTheRecordCount) {
  std::vector<standin::SystemMetaSource> systems;
  // Thirty records need more than the 17 starting buckets, and the size is chosen from the count
  // plus one.
  for (uint64_t a = 1; a <= 30; ++a) systems.push_back(System(a * 1000));
  LoadedPackedFile file;
  SystemMetaDataTable table;
  LoadMeta(systems, {}, &file, &table, nullptr);
  EXPECT_EQ(table.Count(), 30u);
  EXPECT_EQ(table.BucketCount(), 31u) << "the smallest prime not below 31";
}

TEST(SystemMetaData, TakingHandsOutAndAdvances) {
  // The counters work on a table that was never built and begin at their starting values.
  SystemMetaDataTable table;
  const uint64_t a = table.TakeIdentifier();
  const uint64_t b = table.TakeIdentifier();
  EXPECT_EQ(a, 0xC0000000ull);
  EXPECT_EQ(b - a, 256u);
  EXPECT_EQ(table.TakeIndex(), 0u);
  EXPECT_EQ(table.TakeIndex(), 1u);
  EXPECT_EQ(table.PeekNextIndex(), 2u);
  // Advancing skips a value without handing it out: after two takes the next one is 0xC0000200,
  // and this moves it to 0xC0000300.
  table.AdvanceIdentifier();
  EXPECT_EQ(table.PeekNextIdentifier(), 0xC0000300ull);
}

TEST(SystemMetaData, RecordsAreCopiedWithDefaultsAndAtMostFiveGroups) {
  standin::SystemMetaSource sol = System(42, {Station(3, 0x100), Station(1, 0x200)});
  // The value is above 2^32, so it would be cut short if any step stored it in 32 bits.
  sol.population = 22780871769ull;
  sol.primaryEconomy = 5;
  sol.secondaryEconomy = 7;
  sol.government = 2;
  sol.faction = 3;
  sol.shares = {65535, 100};
  // The governments run from 10 to 16. Five groups are kept, so the last one is groups[4] with 14,
  // while 15 and 16 are dropped with a single note.
  for (uint8_t g = 0; g < 7; ++g) {
    standin::GroupSource group;
    group.government = static_cast<uint8_t>(10 + g);
    sol.groups.push_back(group);
  }
  standin::SystemMetaSource bare = System(43);
  standin::GroupSource one;
  one.government = 9;
  bare.groups.push_back(one);
  LoadedPackedFile file;
  SystemMetaDataTable table;
  std::vector<oStringA> notes;
  // The second described name is empty, to show that an empty string counts as an entry like
  // another.
  LoadMeta({sol, bare}, {"Sol", ""}, &file, &table, &notes);

  const SystemMetaData* data = table.FindMetaData(42);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->population, 22780871769ull);
  EXPECT_EQ(SystemMetaDataTable::PrimaryEconomyOf(data), 5u);
  EXPECT_EQ(SystemMetaDataTable::SecondaryEconomyOf(data), 7u);
  EXPECT_EQ(SystemMetaDataTable::GovernmentOf(data), 2u);
  EXPECT_EQ(data->groups[4].government, 14u);
  EXPECT_EQ(data->shares, (std::vector<uint16_t>{65535, 100}));
  ASSERT_EQ(data->stations.size(), 2u);
  EXPECT_EQ(data->stations[1].id, 0x200u);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_STREQ(notes[0].Text(), "SystemMetaDataTable: system 42 has 7 group entries, five kept");

  // Only the given group entries are overwritten; the rest keep {0, 0, 4, 12, all ones, 1}.
  const SystemMetaData* other = table.FindMetaData(43);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->groups[0].government, 9u);
  EXPECT_EQ(other->groups[1].government, 1u);
  EXPECT_EQ(other->groups[1].byte12, 4u);
  EXPECT_EQ(other->groups[1].byte13, 12u);
  EXPECT_EQ(other->groups[1].id, ~uint64_t{0});
  EXPECT_TRUE(other->stations.empty());

  EXPECT_EQ(table.FindMetaData(44), nullptr);
  // The static accessors take a null record, so the result of a failed lookup can be passed on
  // directly; the government is then the default 1 and the population 0.
  EXPECT_EQ(SystemMetaDataTable::GovernmentOf(nullptr), 1u);
  EXPECT_EQ(SystemMetaDataTable::PopulationOf(nullptr), 0u);
  EXPECT_TRUE(table.HasDescription("Sol"));
  EXPECT_TRUE(table.HasDescription(""));
  // Unlike item names in a pack, system names are compared with regard to case.
  EXPECT_FALSE(table.HasDescription("sol"));
  EXPECT_FALSE(table.HasDescription("Vega"));
}

TEST(SystemMetaData, ListsOutsideTheFileRefuseTheTable) {
  RecordPackWriter pack;
  BlockBuilder block;
  const uint32_t header = block.Reserve(8);
  // The header is a pointer to the records followed by their count, here one record of 80 bytes.
  block.PutU32(header + 4, 1);
  const uint32_t record = block.Reserve(80);
  block.PointAt(header, record);
  block.PutU8(record + 77, 200);  // 200 stations, no list
  block.PointAt(record + 72, record + 64);
  pack.AddItemBlock("SystemMetaDataTable", "Project:SystemMetaDataTable:sysmeta", block);
  LoadedPackedFile file;
  LoadPack(pack, &file);
  SystemMetaDataTable table;
  std::vector<oStringA> notes;
  // One bad record refuses the whole table: no system is kept, and the single note gives the
  // reason.
  EXPECT_FALSE(table.Build(file, &notes));
  EXPECT_EQ(table.Count(), 0u);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_STREQ(notes[0].Text(), "SystemMetaDataTable refused: a record's list lies outside its file");
}

TEST(StandInNebulaNamesTest, VolumeNebulaeNameBothStandInVolumesAndOtherClassesHaveNoRecord) {
  const StandInNebulaNames names;
  const INebulaNames& service = names;
  struct Case {
    uint8_t classByte;
    bool hasRecord;
  };
  for (const Case& c : {Case{0, true}, Case{3, true}, Case{4, false}, Case{5, false}}) {
    SCOPED_TRACE(int{c.classByte});
    const NebulaNameRecord* record = service.Find({c.classByte, 4321u, 0x0123456789abcdefull});
    ASSERT_EQ(record != nullptr, c.hasRecord);
    // No record is the expected result for classes 4 and 5, and there is nothing further to
    // compare.
    if (record == nullptr) continue;
    EXPECT_EQ(record->highName, "StandInNebulaHigh");
    EXPECT_EQ(record->lowName, "StandInNebulaLow");
    EXPECT_EQ(record->catalogueKey, 4321u);
  }
}

TEST(StandInNebulaNamesTest, TheAnglesFollowTheAddressAloneAndStayInOneTurn) {
  const StandInNebulaNames names;
  // The angles are copied out so that two results can be compared by value. The record is used
  // without a null check, so the class byte has to be one that has a record.
  auto angles = [&](uint8_t classByte, uint64_t address) {
    const NebulaNameRecord* record = names.Find({classByte, 1u, address});
    return std::array<float, 3>{record->angles[0], record->angles[1], record->angles[2]};
  };
  // Each angle takes 16 bits of the address, lowest first, as a fraction of a full turn: 0xFFFF is
  // 65535/65536 of a turn, 0x4000 a quarter (pi / 2) and 0xC000 three quarters (3 pi / 2).
  const uint64_t address = 0x0000c0004000ffffull;
  const std::array<float, 3> first = angles(0, address);
  EXPECT_EQ(angles(2, address), first) << "the same body keeps its turn";
  // Adding 1 carries out of the low 16 bits: the first angle drops to 0 and the second moves on by
  // one step.
  EXPECT_NE(angles(0, address + 1), first) << "another body turns its own way";
  for (float a : first) {
    EXPECT_GE(a, 0.0f);
    EXPECT_LT(a, 6.2831855f);
  }
  EXPECT_NEAR(first[0], 6.2831855f * 65535.0f / 65536.0f, 1e-5f);
  EXPECT_NEAR(first[1], 3.1415927f * 0.5f, 1e-5f);
  EXPECT_NEAR(first[2], 3.1415927f * 1.5f, 1e-5f);
}

}  // namespace nebula_and_metadata_test
