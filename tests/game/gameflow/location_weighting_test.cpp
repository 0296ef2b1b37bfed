// Location property weighting: text conditions by mode, the linear fall-off
// of numeric criteria, case-insensitive names, bonuses, and the step used
// for a criterion without a span.
#include "game/gameflow/location_weighting.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks computed weights against hand-worked ones: four tests call LocationEntryWeight on a
// single entry, and the last runs a whole table through CollectLocationCandidates. The fixture
// acquires the global symbol table before each test and releases it afterwards, so symbols made in
// a test body must not outlive it.
class LocationWeighting : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
};

TEST_F(LocationWeighting, NumericCriteriaFallLinearlyFromInnerToOuter) {
  // Centre 0.5, full weight within 0.1 of it, none beyond 0.3.
  const LocationNumericCriterion security{"Security", 0.5f, 0.1f, 0.3f};
  const WeightedLocationEntry entry{"e", 2.0f, &security, 1, nullptr, 0};
  struct Case {
    float security;
    float weight;
  };
  // At 0.7 the distance is 0.2, halfway from 0.1 to 0.3, so half of the base 2.0 remains; 0.3
  // mirrors it below the centre.
  for (const Case& c : {Case{0.55f, 2.0f}, Case{0.7f, 1.0f}, Case{0.9f, 0.0f}, Case{0.3f, 1.0f}}) {
    SCOPED_TRACE(c.security);
    LocationProperties p;
    p.security = c.security;
    EXPECT_NEAR(LocationEntryWeight(entry, p), c.weight, 1e-5f);
  }
  const WeightedLocationEntry plain{"p", 2.0f, nullptr, 0, nullptr, 0};
  EXPECT_EQ(LocationEntryWeight(plain, LocationProperties()), 2.0f);
  // A later criterion for the same property replaces the earlier one; other
  // names are ignored.
  const LocationNumericCriterion two[] = {
      {"wealth", 0.0f, 0.0f, 1.0f}, {"wealth", 1.0f, 0.0f, 1.0f}, {"nonsense", 0.0f, 0.0f, 0.0f}};
  const WeightedLocationEntry replaced{"r", 1.0f, two, 3, nullptr, 0};
  LocationProperties p;
  p.wealth = 0.75f;
  // The first criterion alone would give 0.25 and the product of both 0.1875; 0.75 comes from the
  // second alone.
  EXPECT_NEAR(LocationEntryWeight(replaced, p), 0.75f, 1e-6f);
}

TEST_F(LocationWeighting, ACriterionWithoutASpanIsAStep) {
  // Inner equals outer, which leaves a zero-width slope: distance 0.05 keeps the full weight, 0.15
  // loses it all.
  const LocationNumericCriterion step{"security", 0.5f, 0.1f, 0.1f};
  const WeightedLocationEntry entry{"e", 1.0f, &step, 1, nullptr, 0};
  LocationProperties p;
  p.security = 0.55f;
  EXPECT_EQ(LocationEntryWeight(entry, p), 1.0f);
  p.security = 0.65f;
  EXPECT_EQ(LocationEntryWeight(entry, p), 0.0f);
}

TEST_F(LocationWeighting, TextConditionsExcludeByMode) {
  struct Case {
    uint32_t mode;
    const char* wanted;
    float weight;
  };
  // Mode 0 needs a match, mode 1 needs a mismatch, and mode 2 excludes both values; "Wanted" shows
  // that case is ignored in the value too.
  const Case cases[] = {{0, "clean", 0.0f}, {0, "Wanted", 1.0f}, {1, "wanted", 0.0f},
                        {1, "clean", 1.0f}, {2, "wanted", 0.0f}, {2, "clean", 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const LocationTextCondition condition{"PlayerWanted", "wanted", c.mode};
    const WeightedLocationEntry entry{"e", 1.0f, nullptr, 0, &condition, 1};
    LocationProperties p;
    p.playerwanted = oStringA(c.wanted);
    EXPECT_EQ(LocationEntryWeight(entry, p), c.weight);
  }
}

TEST_F(LocationWeighting, CandidatesNeedAPositiveWeightAfterTheirBonus) {
  const WeightedLocationEntry zero{"Zero", 0.0f, nullptr, 0, nullptr, 0};
  const WeightedLocationEntry one{"One", 1.0f, nullptr, 0, nullptr, 0};
  const WeightedLocationEntry none{"None", 0.0f, nullptr, 0, nullptr, 0};
  WeightedLocationTable table;
  table.Insert(oStringA("zero"), &zero);
  table.Insert(oStringA("one"), &one);
  table.Insert(oStringA("none"), &none);
  LocationProperties p;
  // Bonuses are added, not multiplied: 0 + 0.5 stays in, 1 - 2 drops out, and "None" without a
  // bonus stays at 0 and is left out.
  p.bonuses.Insert(oSymbol(oStringA("Zero")), 0.5f);
  p.bonuses.Insert(oSymbol(oStringA("One")), -2.0f);
  std::vector<WeightedCandidate> out;
  CollectLocationCandidates(table, p, &out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].entry, &zero);
  EXPECT_EQ(out[0].weight, 0.5f);
  // The candidate carries the table's key, not the entry's own "Zero".
  EXPECT_STREQ(out[0].key.Text(), "zero");
}

}  // namespace
