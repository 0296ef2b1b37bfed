/*
 * Checks the helpers that decide how many stations a system gets, which entry of a weighted list
 * is picked and whether a system's allegiance is strong enough. The picker filters and sorts the
 * caller's list in place and then walks its running sum up to a seeded draw, so the tests hand it
 * a new list for each pick. Draw repeats the picker's random arithmetic, which lets the tests work
 * out the expected entry for a seed. Some totals are chosen so that the size of the draw is known
 * in advance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "galaxy/generatordata/faction_lookup.h"
#include "galaxy/generatordata/station_placement_helpers.h"
#include "galaxy/generatordata/station_quant_table.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/model/fixed_point.h"

namespace station_placement_helpers_test {

// The mantissa has 24 fraction bits and the exponent is decimal: a mantissa of 8388608 with
// exponent 1 is 0.5 x 10 = 5.
double Value(const WideFloat& w) { return w.mantissa / 16777216.0 * std::pow(10.0, w.exponent); }

// A code of 21 for both economies gives 1.5 times its row. With primary 22 the result is half of
// row 4 alone, since 22 is past the end of the table.
TEST(EconomyWeights, PrimaryRowPlusHalfTheSecondary) {
  struct Case {
    uint32_t primary, secondary;
    double w[4];
  } cases[] = {
      {3, 0, {1, 2, 0, 0}}, {14, 5, {2, 1.5, 2, 3.5}}, {21, 21, {1.5, 1.5, 0, 1.5}},
      {0, 1, {0, 0, 0, 0}}, {22, 4, {1, 0.5, 1, 0}},  // a code outside the table counts as zeros
  };
  for (const Case& c : cases) {
    WideFloat w[4];
    EconomyWeights(c.primary, c.secondary, w);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(Value(w[k]), c.w[k], 1e-6) << c.primary << "/" << c.secondary << " k=" << k;
  }
}

// The upper end of a band belongs to it: 5000 is still in the lowest band and 5001 is in the next.
// The target is one less than the sum of the three limits, except in the lowest band, where both
// are 1.
TEST(StationCounts, BandsByRemainingPopulation) {
  struct Case {
    uint64_t population;
    uint32_t a, b, c, e;
  } cases[] = {
      {0, 0, 0, 1, 1},
      {5000, 0, 0, 1, 1},
      {5001, 0, 1, 2, 2},
      {250000, 0, 1, 2, 2},
      {250001, 0, 1, 3, 3},
      {1000001, 1, 1, 2, 3},
      {50000001, 1, 2, 3, 5},
      {2000000000, 1, 3, 4, 7},
      {2000000001, 1, 4, 5, 9},
      {uint64_t(1) << 32, 1, 4, 5, 9},  // low word 0, but the upper word counts as above
      {(uint64_t(1) << 32) + 7, 1, 4, 5, 9},
  };
  for (const Case& c : cases) {
    const StationCountLimits limits = StationCountsFor(c.population);
    EXPECT_EQ(limits.levelLimit, c.a) << c.population;
    EXPECT_EQ(limits.apartLimit, c.b) << c.population;
    EXPECT_EQ(limits.otherLimit, c.c) << c.population;
    EXPECT_EQ(limits.target, c.e) << c.population;
  }
  // A low word of 3 alone would fall into the lowest band; the flag for a non-zero upper word
  // forces the highest.
  const StationCountLimits overflow = StationCounts(3, true);
  EXPECT_EQ(overflow.target, 9u);
}

// The default bounds of 0 to 0 are meant for picks with population 0, which skip the population
// check. Kind 6 is what the two apart filters look for.
StationQuantEntry Make(uint32_t id, float weight, uint64_t minPopulation = 0, uint64_t maxPopulation = 0,
                       uint32_t kind = 0, uint8_t restricted = 0) {
  StationQuantEntry e;
  e.id = id;
  e.weight = weight;
  e.minPopulation = minPopulation;
  e.maxPopulation = maxPopulation;
  e.kind = kind;
  e.restrictedForPicker = restricted;
  return e;
}

// The list points into the vector, so the vector must outlive it and must not grow meanwhile. The
// picker changes only the list and leaves the entries in their order.
std::vector<const StationQuantEntry*> Pointers(const std::vector<StationQuantEntry>& entries) {
  std::vector<const StationQuantEntry*> list;
  for (const StationQuantEntry& e : entries) list.push_back(&e);
  return list;
}

// The draw as the picker makes it: (s mod m) keeps its low 20 bits and is
// read with 24 fraction bits behind 12 shifted ones, i.e. divided by 4096.
double Draw(uint64_t seed, uint32_t m) {
  uint32_t state = WangHashSeed(seed);
  const uint32_t s = MinstdNext(state);
  // A total below 1 has an integer part of 0, which cannot be a divisor, so the number is then
  // used whole.
  const uint32_t r = m == 0 ? s : s % m;
  // The largest possible draw is 1048575 / 4096, just under 256, however large the total is.
  return double(r & 0xFFFFFu) / 4096.0;
}

TEST(PickStationEntry, NothingToPick) {
  std::vector<StationQuantEntry> entries = {Make(1, 0.0f), Make(2, 0.0f)};
  std::vector<const StationQuantEntry*> list = Pointers(entries);
  EXPECT_EQ(PickStationEntry(&list, 0, 99, false, false, true), -1) << "all weights 0";
  list.clear();
  EXPECT_EQ(PickStationEntry(&list, 0, 99, false, false, true), -1) << "empty list";
}

// The weights add up to at most 15, so every draw is below 15 / 4096 and lands on the first entry
// that the filters leave.
TEST(PickStationEntry, FiltersKeepTheOrderOfTheRest) {
  std::vector<StationQuantEntry> entries = {Make(1, 5, 0, 0, 6), Make(2, 4, 0, 0, 0, 1), Make(3, 3),
                                            Make(4, 2, 0, 0, 6, 1), Make(5, 1)};
  struct Case {
    bool excludeApart, onlyApart, allowRestricted;
    std::vector<uint32_t> left;
  } cases[] = {
      {true, false, true, {2, 3, 5}},
      {false, true, true, {1, 4}},
      {false, false, false, {1, 3, 5}},
      {true, false, false, {3, 5}},
  };
  for (const Case& c : cases) {
    std::vector<const StationQuantEntry*> list = Pointers(entries);
    const int64_t id = PickStationEntry(&list, 0, 1, c.excludeApart, c.onlyApart, c.allowRestricted);
    std::vector<uint32_t> left;
    for (const StationQuantEntry* e : list) left.push_back(e->id);
    EXPECT_EQ(left, c.left);  // weights already descending, so the sort keeps them
    ASSERT_FALSE(c.left.empty());
    EXPECT_EQ(id, int64_t(c.left.front())) << "a draw below 1 lands on the heaviest entry";
  }
}

TEST(PickStationEntry, PopulationBoundsAreInclusiveAndSkippedWeightStaysInTheSum) {
  // A total of 1001 gives draws below 1001 / 4096: always inside the first
  // entry's weight, so the population alone decides.
  std::vector<StationQuantEntry> entries = {Make(7, 1000, 10, 20), Make(8, 1, 100, 200)};
  struct Case {
    uint64_t population;
    // Population 0 skips the check, and the ends 10, 20, 100 and 200 all count as inside. At 100
    // entry 7 is passed over, and entry 8, with weight 1, still covers a draw below 0.25. At 21
    // neither entry fits, which gives -1.
    int64_t id;
  } cases[] = {{0, 7}, {10, 7}, {20, 7}, {21, -1}, {100, 8}, {200, 8}, {201, -1}, {5, -1}};
  for (const Case& c : cases) {
    for (uint64_t seed : {uint64_t(0), uint64_t(1), uint64_t(0x1234567890ull)}) {
      std::vector<const StationQuantEntry*> list = Pointers(entries);
      EXPECT_EQ(PickStationEntry(&list, c.population, seed, false, false, true), c.id)
          << "population " << c.population << " seed " << seed;
    }
  }
}

TEST(PickStationEntry, SortsByWeightAndWalksTheRunningSum) {
  // 8192 entries of weight 128: a total of 2^20, draws below 256, so the
  // first two entries share every pick; handed over in ascending order of
  // identifier with the heavier ones last.
  std::vector<StationQuantEntry> entries;
  // Put in first on purpose: finding it last after a pick proves that the list was sorted.
  entries.push_back(Make(100000, 1.0f));  // lightest: sorted to the end
  for (uint32_t i = 0; i < 8191; ++i) entries.push_back(Make(i, 128.0f));
  // The integer part of the total as the picker sums it (heaviest first).
  WideFloat total;
  // Added one by one in the same number type and order as the picker, because each addition
  // rounds. The exact sum is 8191 x 128 + 1 = 1048449, and a modulus even slightly off would give
  // other draws.
  for (uint32_t i = 0; i < 8191; ++i) total = WideFloat::Add(total, WideFloat::FromFloat(128.0f, 0));
  total = WideFloat::Add(total, WideFloat::FromFloat(1.0f, 0));
  const uint32_t m = static_cast<uint32_t>(total.ToInt());
  ASSERT_NEAR(double(m), 1048449.0, 200.0);  // the floor rounding of 8192 additions
  int sawFirstBand = 0, sawSecondBand = 0;
  for (uint64_t seed = 0; seed < 400; ++seed) {
    const double d = Draw(seed, m);
    // A draw on the border between the two entries could fall to either side through rounding, so
    // it is not judged.
    if (std::fabs(d - 128.0) < 1e-3) continue;
    std::vector<const StationQuantEntry*> list = Pointers(entries);
    const int64_t id = PickStationEntry(&list, 0, seed, false, false, true);
    ASSERT_NE(id, -1);
    ASSERT_EQ(list.back()->id, 100000u) << "largest weight first";
    // Read after the pick, because the sort may leave entries of equal weight in any order.
    const int64_t firstId = list[0]->id;
    const int64_t secondId = list[1]->id;
    if (d < 128.0) {
      EXPECT_EQ(id, firstId) << seed;
      ++sawFirstBand;
    } else {
      EXPECT_EQ(id, secondId) << seed;
      ++sawSecondBand;
    }
    // Needs a new list, since the first one has already been sorted.
    std::vector<const StationQuantEntry*> again = Pointers(entries);
    EXPECT_EQ(PickStationEntry(&again, 0, seed, false, false, true), id) << "same seed, same pick";
  }
  // Without these two checks the loop could pass with one of the branches never reached.
  EXPECT_GT(sawFirstBand, 0);
  EXPECT_GT(sawSecondBand, 0);
}

TEST(PickStationEntry, TotalBelowOneDrawsFromTheWholeLowWord) {
  // m = 0: the draw is (s mod 2^20) / 4096, mostly beyond a total of 0.75.
  std::vector<StationQuantEntry> entries = {Make(1, 0.25f), Make(2, 0.5f)};
  int none = 0, picked = 0;
  // Only 3072 of the 1048576 possible draws are below 0.75, about 0.3 per cent, so it takes
  // thousands of seeds to expect even a few picks.
  for (uint64_t seed = 0; seed < 3000; ++seed) {
    const double d = Draw(seed, 0);
    // The heavier entry comes first after sorting, so entry 2 covers draws up to 0.5 and entry 1
    // those up to 0.75.
    const int64_t expected = d < 0.5 ? 2 : (d < 0.75 ? 1 : -1);
    std::vector<const StationQuantEntry*> list = Pointers(entries);
    EXPECT_EQ(PickStationEntry(&list, 0, seed, false, false, true), expected) << seed;
    (expected == -1 ? none : picked) += 1;
  }
  EXPECT_GT(none, 0);
}

// Knows two names and gives kInvalid for the rest, so a threshold tied to another name must not
// match any record.
class TwoFactions : public FactionLookup {
 public:
  bool IsReady() const override { return true; }
  uint64_t FactionId(const char* name) const override {
    const std::string n = name;
    if (n == "Rivirerovi") return 10;
    if (n == "Vazodo" && knowsVazodo) return 20;
    return kInvalid;  // every other name is unknown
  }
  bool knowsVazodo = true;
};

// The level has to exceed the threshold, not just reach it: 130 for faction 10, 103 for faction 20
// and 110 for any other. Without a lookup no faction can be recognised, so faction 10 passes at
// 111, where it would otherwise need 131.
TEST(AllegianceLevelTest, ThresholdByFaction) {
  TwoFactions factions;
  struct Case {
    uint64_t faction;
    uint8_t level;
    bool lookup;
    bool passes;
  } cases[] = {
      {10, 130, true, false},
      {10, 131, true, true},
      {20, 103, true, false},
      {20, 104, true, true},
      {30, 110, true, false},
      {30, 111, true, true},
      {10, 111, false, true},                       // no faction service: 110
      {FactionLookup::kInvalid, 110, true, false},  // an unknown name must not match an unset record
      {FactionLookup::kInvalid, 255, true, true},
  };
  for (const Case& c : cases) {
    SystemMetaData record;
    record.faction = c.faction;
    record.allegianceLevel = c.level;
    EXPECT_EQ(AllegianceLevelTest(record, c.lookup ? &factions : nullptr), c.passes)
        << c.faction << " level " << int(c.level);
  }
}

}  // namespace station_placement_helpers_test
