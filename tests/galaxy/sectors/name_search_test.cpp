// System names found exactly and by prefix: the query parse, cell matching,
// the index rule, the sources' order, the allowance and the cell budget.
#include "galaxy/sectors/name_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/sector_stars.h"
#include "galaxy/sectors/system_names.h"
#include "sector_fixture.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

// The sector part may hold several words. Letters and level follow it and may be absent or half
// typed, because the same parse serves prefix searches.
TEST(ParseNameQuery, SplitsSectorLettersAndLevel) {
  // Six words parse and seven do not. The level letter h is accepted and z is refused. After the
  // letter come at most two numbers joined by a hyphen, and the first may not be missing when the
  // hyphen is there, so d-1, d1x and d1-2-3 fail.
  struct Case {
    const char* text;
    bool ok;
    const char* sector;
    const char* letters;
    const char* level;
  } cases[] = {
      {"Sol", true, "Sol", "", ""},
      {"Stand-In Reach PD-S b4-0", true, "Stand-In Reach", "PD-S", "b4-0"},
      {"Kemeom AA-A h0", true, "Kemeom", "AA-A", "h0"},
      {"Kemeom A", true, "Kemeom", "A", ""},
      {"Kemeom AB-", true, "Kemeom", "AB-", ""},
      {"Kemeom AB-C D12-345", true, "Kemeom", "AB-C", "D12-345"},
      {"Kemeom  d1", true, "Kemeom", "", "d1"},  // two blanks: an empty letters word
      {"One Two3 Three4 Four5 Five6 Six7 AB-C", false, "", "", ""},
      {"One Two3 Three4 Four5 Five6 AB-C", true, "One Two3 Three4 Four5 Five6", "AB-C", ""},

      {"Kemeom AB-C z1", false, "", "", ""},
      {"Kemeom AB-C d1-2-3", false, "", "", ""},
      {"Kemeom AB-C d-1", false, "", "", ""},
      {"Kemeom AB-C d1x", false, "", "", ""},
  };
  for (const Case& c : cases) {
    NameQuery q;
    EXPECT_EQ(ParseNameQuery(c.text, &q), c.ok) << c.text;
    // After a refusal the query's fields are not looked at.
    if (!c.ok) continue;
    EXPECT_EQ(q.sector, c.sector) << c.text;
    EXPECT_EQ(q.letters, c.letters) << c.text;
    EXPECT_EQ(q.level, c.level) << c.text;
  }
  NameQuery q;
  EXPECT_FALSE(ParseNameQuery(nullptr, &q));
}

// A cell's names read letters, level, then prefix and index joined by a hyphen, or the index alone
// when the prefix is 0. Result 2 means the cell fits the query and 1 that it does not. With prefix
// 12, d1 fits because 12 begins with 1, and the digit is no index; with prefix 0, d3 asks for
// indices beginning with 3.
TEST(MatchNameQuery, LettersLevelPrefixAndIndex) {
  // Case is ignored in the letters, so ab-c fits AB-C, but not in the level, where D does not fit
  // d.
  struct Case {
    const char* text;
    uint32_t prefix;
    const char* letters;
    char level;
    int result;
    // The index digits typed so far, or 0 when there are none.
    uint64_t index;
  } cases[] = {
      {"S", 0, "AB-C", 'd', 2, 0},
      {"S ab-c", 0, "AB-C", 'd', 2, 0},
      {"S AB-D", 0, "AB-C", 'd', 1, 0},
      {"S AB-C d", 7, "AB-C", 'd', 2, 0},
      {"S AB-C c", 0, "AB-C", 'd', 1, 0},
      {"S AB-C D", 0, "AB-C", 'd', 1, 0},
      {"S AB-C d1", 12, "AB-C", 'd', 2, 0},
      {"S AB-C d13", 12, "AB-C", 'd', 1, 0},
      {"S AB-C d0", 12, "AB-C", 'd', 1, 0},
      {"S AB-C d3", 0, "AB-C", 'd', 2, 3},
      {"S AB-C d12-3", 12, "AB-C", 'd', 2, 3},
      {"S AB-C d11-3", 12, "AB-C", 'd', 1, 0},
      {"S AB-C d12-", 12, "AB-C", 'd', 2, 0},
  };
  for (const Case& c : cases) {
    NameQuery q;
    ASSERT_TRUE(ParseNameQuery(c.text, &q)) << c.text;
    const NameMatch m = MatchNameQuery(q, c.prefix, c.letters, c.level);
    EXPECT_EQ(m.result, c.result) << c.text << " prefix " << c.prefix;
    EXPECT_EQ(m.indexPrefix, c.index) << c.text;
  }
}

// The count is exclusive: prefix 1 with 12 indices gives 1, then 10 and 11. Prefix 0 puts no limit
// on the digits and gives each index below the count.
TEST(ForEachIndexWithPrefix, ShortestFirstUpToTheCount) {
  struct Case {
    uint64_t prefix, count;
    std::vector<uint64_t> expected;
  } cases[] = {
      {3, 40, {3, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39}}, {0, 3, {0, 1, 2}}, {5, 5, {}}, {1, 12, {1, 10, 11}},
      {UINT64_MAX / 3, UINT64_MAX, {UINT64_MAX / 3}},
  };
  // In the last case ten times the prefix no longer fits 64 bits, so the walk must end after the
  // prefix itself instead of wrapping round to other numbers.
  for (const Case& c : cases) {
    std::vector<uint64_t> seen;
    ForEachIndexWithPrefix(c.prefix, c.count, [&](uint64_t i) {
      seen.push_back(i);
      // Returning true asks for the next index; the limit of 100 ends a walk that would otherwise
      // run on.
      return seen.size() < 100;
    });
    EXPECT_EQ(seen, c.expected) << c.prefix << " " << c.count;
  }
}

// search_ is built from the world and the cell cache, so both have to exist first, and it is
// released before the cache.
class NameSearchTest : public StandInGalaxyTest {
 protected:
  void SetUp() override {
    BindCells(false);
    // A fatal failure inside BindCells leaves only that function; without this check the next
    // statement could use a cells_ that was not set.
    if (HasFatalFailure()) return;
    search_ = std::make_unique<SystemNameSearch>(*world_->stars, *world_->density, world_->regions,
                                                 &world_->regionIndex, *cells_);
  }
  void TearDown() override {
    search_.reset();
    cells_.reset();
  }
  // The name the found star carries.
  std::string NameOf(SystemAddress address) {
    SectorCellRef cell = cells_->GetCell(address);
    // A missing cell or star gives an empty name, which then fails the caller's comparison.
    SectorStar* star = cell ? cell->GetStar(address.SystemIndex()) : nullptr;
    if (star == nullptr) return "";
    return sector_star::GetName(*star, nullptr, SystemNames(&world_->regionIndex, world_->stars)).Text();
  }

  std::unique_ptr<SystemNameSearch> search_;
};

TEST_F(NameSearchTest, ExactNamesComeFromTheCatalogueFirstThenListsThenProcedure) {
  // The name sol stands in this list too, with 222, so getting the catalogue's address back shows
  // which source is asked first.
  const NamedSystem list[] = {{"alpha listed", 111}, {"sol", 222}};
  search_->SetLists(list, 2, nullptr, 0);
  EXPECT_EQ(search_->FindSystemByName("Sol", false).Value(), 10477373803ull);
  // Two names of one star must lead to the same address.
  EXPECT_EQ(search_->FindSystemByName("HD 48915", false), world_->stars->FindByName("Sirius", false));
  EXPECT_EQ(search_->FindSystemByName("Alpha Listed", false).Value(), 111u);
  // This name is not in the list and is worked out from its parts. The address agrees with it: the
  // low three bits give level 1 for the letter b, and the index bits from bit 41 up are 0, the
  // last number of the name.
  EXPECT_EQ(search_->FindSystemByName("Stand-In Reach PD-S b4-0", false).Value(), 670954497449ull);
  // The beginning of a listed name is not enough for an exact search.
  EXPECT_TRUE(search_->FindSystemByName("Alpha", false).IsNull());
  EXPECT_TRUE(search_->FindSystemByName(nullptr, false).IsNull());
}

TEST_F(NameSearchTest, SearchedNamesReadBackToStarsOfThatName) {
  oArray<oStringA> results;
  // The text stops before the index, so stars that differ only in their index all qualify.
  search_->SearchNames("Stand-In Reach PD-S b4", &results, 10, SystemAddress(10477373803ull), false);
  ASSERT_GE(results.Count(), 6u);
  for (uint32_t i = 0; i < results.Count(); ++i) {
    const std::string name = results[i].Text();
    // rfind with position 0 tests only the beginning of the name.
    EXPECT_EQ(name.rfind("Stand-In Reach PD-S b4", 0), 0u) << name;
    const SystemAddress found = search_->FindSystemByName(name.c_str(), false);
    ASSERT_FALSE(found.IsNull()) << name;
    // This closes the circle: text to address, address to star, and the star's name back to the
    // same text.
    EXPECT_EQ(NameOf(found), name);
  }
  // The catalogue's names come first.
  oArray<oStringA> sirius;
  search_->SearchNames("Siri", &sirius, 1, SystemAddress(10477373803ull), false);
  ASSERT_EQ(sirius.Count(), 1u);
  EXPECT_STREQ(sirius[0].Text(), "Sirius");
}

TEST_F(NameSearchTest, CandidatesShareTheWantedCountAndTheCellBudgetHolds) {
  // Three stand-in regions begin with "Stand-In": two names each of six.
  oArray<oStringA> results;
  search_->SearchNames("Stand-In", &results, 6, SystemAddress(10477373803ull), false);
  int perRegion[3] = {};
  for (uint32_t i = 0; i < results.Count(); ++i) {
    const std::string name = results[i].Text();
    // Names that begin with neither text are put down to the third region.
    perRegion[name.rfind("Stand-In Reach", 0) == 0 ? 0 : name.rfind("Stand-In Expanse", 0) == 0 ? 1 : 2]++;
  }
  for (int count : perRegion) EXPECT_LE(count, 2);
  EXPECT_GT(results.Count(), 0u);
  SystemNameSearch::Budget budget;
  budget.cells = 3;
  oArray<oStringA> few;
  // So many names are wanted that the cell budget, not the count, has to end the search.
  search_->SearchNames("Stand-In Reach", &few, 100000, SystemAddress(10477373803ull), false, budget);
  EXPECT_LE(search_->CellsTaken(), 3u);
  // Unparsable and unknown texts add nothing and never fail.
  oArray<oStringA> none;
  // z is no level letter, so this text fails to parse; the next one has a valid form but names no
  // known region.
  search_->SearchNames("Nowhere AB-C z9", &none, 10, SystemAddress(10477373803ull), false);
  search_->SearchNames("Qqqqqqq", &none, 10, SystemAddress(0), false);
  EXPECT_EQ(none.Count(), 0u);
}

}  // namespace
