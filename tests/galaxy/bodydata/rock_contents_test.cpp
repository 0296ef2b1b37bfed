/*
 * Checks how rocks get their contents and places: seeded mineral pairs and the yields granted from
 * them, slots handed out by size, and instance totals split over models by weight. The mineral
 * tests build a small table, draw from it with fixed seeds and compare the amounts with the bounds
 * that the split allows. They run on a fixture that holds the symbol table, because the materials
 * are symbols; the slot and plan tests use plain numbers and need no fixture. The slot test
 * depends on its order of calls, since each take uses up a slot until the runs are built again.
 */
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "galaxy/bodydata/mineral_table.h"
#include "galaxy/bodydata/model_instance_plan.h"
#include "galaxy/bodydata/rock_slot_table.h"
#include "src/core/serialisation/random.h"

namespace rock_contents_test {

// The material names are interned in the global symbol table.
class MineralTableTest : public ::testing::Test {
 protected:
  // Taken before the test body makes its first symbol. The body's tables and pairs are destroyed
  // before TearDown runs, so their symbols go before the release.
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }

  // Weights are passed as they are and need not sum to 1; the picks depend on their proportions.
  static MineralTable Table(std::vector<std::pair<const char*, float>> weights, float lowest, float highest) {
    std::vector<MineralTable::Entry> entries;
    for (const auto& [name, weight] : weights) entries.push_back({oSymbol(oStringA(name)), weight});
    return MineralTable(std::move(entries), lowest, highest);
  }
  static std::string Name(const oSymbol& s) { return s.IsEmpty() ? std::string() : std::string(s.Text()); }
};

// Keeps the calls in order and copies each name into a string, so the records do not depend on the
// caller's pointer.
class Receiver final : public IMineralReceiver {
 public:
  void ReceiveMineral(const char* name, float yield) override { got.emplace_back(name, yield); }
  std::vector<std::pair<std::string, float>> got;
};

TEST_F(MineralTableTest, ASeedMakesTheSamePairEveryTimeWithTheFirstTakingFortyToEightyPercent) {
  // With the lowest amount equal to the highest, the two amounts are the
  // split of that amount.
  const MineralTable table = Table({{"Bauxite", 1.0f}, {"Cobalt", 1.0f}, {"Gold", 2.0f}}, 10.0f, 10.0f);
  for (int32_t seed : {0, 1, -1, 5, 123456, -99999}) {
    SCOPED_TRACE(seed);
    MineralPair a, b;
    table.MakePair(seed, &a);
    table.MakePair(seed, &b);
    EXPECT_EQ(a.materialA, b.materialA);
    EXPECT_EQ(a.materialB, b.materialB);
    EXPECT_EQ(a.amountA, b.amountA);
    EXPECT_EQ(a.amountB, b.amountB);
    EXPECT_FALSE(a.materialA.IsEmpty());
    if (a.materialB.IsEmpty()) {
      EXPECT_FLOAT_EQ(a.amountA, 10.0f);  // the same material twice: one with the whole amount
      EXPECT_EQ(a.amountB, 0.0f);
    } else {
      EXPECT_NE(a.materialA, a.materialB);
      // The first share of 10 lies in [0.4, 0.8), so 4 up to but not including 8; the small
      // tolerance covers rounding at the lower end.
      EXPECT_GE(a.amountA, 4.0f - 1e-5f);
      EXPECT_LT(a.amountA, 8.0f);
      EXPECT_FLOAT_EQ(a.amountA + a.amountB, 10.0f);
    }
  }
}

TEST_F(MineralTableTest, AmountsLieLogUniformlyBetweenTheLowestAndHighestBeforeTheSplit) {
  const MineralTable table = Table({{"Bauxite", 1.0f}, {"Gold", 1.0f}}, 1.0f, 100.0f);
  for (int32_t seed = 0; seed < 200; ++seed) {
    MineralPair pair;
    table.MakePair(seed, &pair);
    // amount A = L (H/L)^r split with split in [0.4, 0.8).
    ASSERT_GE(pair.amountA, 0.4f * 1.0f - 1e-6f) << seed;
    ASSERT_LT(pair.amountA, 0.8f * 100.0f) << seed;
    // A pair with one material has amount B at 0, which the lower bound below would reject.
    if (!pair.materialB.IsEmpty()) {
      // B gets what A's share leaves, 1 - [0.4, 0.8) = (0.2, 0.6], hence more than 0.2 of the
      // lowest amount and at most 60 of the highest.
      ASSERT_GT(pair.amountB, 0.2f * 1.0f - 1e-6f) << seed;
      ASSERT_LE(pair.amountB, 0.6f * 100.0f) << seed;
    }
  }
}

TEST_F(MineralTableTest, PicksFollowTheWeightsAndATableWithoutWeightPicksNothing) {
  const MineralTable table = Table({{"Bauxite", 1.0f}, {"Gold", 3.0f}}, 1.0f, 2.0f);
  KissRandom kiss;
  kiss.Seed(42);
  int gold = 0;
  for (int i = 0; i < 4000; ++i) gold += Name(table.Pick(&kiss)) == "Gold" ? 1 : 0;
  // Gold holds 3 of the total weight of 4. Over 4000 picks the standard deviation of the share is
  // about 0.007, so 0.03 leaves more than four of them.
  EXPECT_NEAR(gold / 4000.0, 0.75, 0.03);

  const MineralTable empty = Table({{"Bauxite", 0.0f}, {"Gold", 0.0f}}, 10.0f, 10.0f);
  MineralPair pair;
  empty.MakePair(7, &pair);
  EXPECT_TRUE(pair.materialA.IsEmpty());
  EXPECT_TRUE(pair.materialB.IsEmpty());
  // Both picks give 0, so the second equals the first and its amount joins
  // the first's.
  EXPECT_FLOAT_EQ(pair.amountA, 10.0f);
  EXPECT_EQ(pair.amountB, 0.0f);

  // A table of no minerals (an icy ring's) has the range 0 to 0: its rocks
  // carry nothing rather than amounts that are not numbers.
  for (const auto& [lowest, highest] : {std::pair{0.0f, 0.0f}, std::pair{0.0f, 2.0f}, std::pair{-1.0f, 2.0f}}) {
    // The amount formula L (H/L)^r needs a lowest amount above 0: these ranges would give 0/0, 2/0
    // and a negative ratio.
    MineralPair none;
    Table({}, lowest, highest).MakePair(7, &none);
    EXPECT_TRUE(none.materialA.IsEmpty());
    EXPECT_EQ(none.amountA, 0.0f) << lowest << " to " << highest;
    EXPECT_EQ(none.amountB, 0.0f);
  }
}

TEST_F(MineralTableTest, GrantHandsEachSetMaterialHalfToAllOfItsAmount) {
  MineralPair pair;
  pair.materialA = oSymbol(oStringA("Painite"));
  pair.materialB = oSymbol(oStringA("Gold"));
  pair.amountA = 8.0f;
  pair.amountB = 0.0015f;  // half of it is below the smallest yield at times
  // Grant takes no seed of its own, so the global generator is seeded to make the count of gold
  // yields repeatable.
  SeedGlobalRandom(3);
  int goldGiven = 0;
  for (int i = 0; i < 200; ++i) {
    Receiver receiver;
    pair.Grant(&receiver);
    // Painite's smallest grant is 4, far above the smallest yield, so it comes first in every
    // round; gold may be absent, and then the loop below does not run.
    ASSERT_GE(receiver.got.size(), 1u);
    EXPECT_EQ(receiver.got[0].first, "Painite");
    EXPECT_GE(receiver.got[0].second, 4.0f);
    EXPECT_LE(receiver.got[0].second, 8.0f);
    for (size_t k = 1; k < receiver.got.size(); ++k) {
      EXPECT_EQ(receiver.got[k].first, "Gold");
      EXPECT_GE(receiver.got[k].second, MineralPair::kSmallestYield);
      ++goldGiven;
    }
  }
  // 0.0015 x [0.5, 1) reaches 0.001 two thirds of the time.
  EXPECT_GT(goldGiven, 100);
  // Two thirds of 200 is about 133 with a standard deviation near 6.7, so both limits are roughly
  // five deviations away.
  EXPECT_LT(goldGiven, 170);

  // An amount without a material grants nothing, and such a pair also accepts a null receiver.
  MineralPair none;
  none.amountA = 5.0f;
  Receiver receiver;
  none.Grant(&receiver);
  EXPECT_TRUE(receiver.got.empty());
  none.Grant(nullptr);
}

TEST_F(MineralTableTest, AssigningAPairMovesTheReferencesOfChangedMaterials) {
  MineralPair a;
  a.materialA = oSymbol(oStringA("Osmium"));
  a.amountA = 2.0f;
  MineralPair b;
  b.materialA = oSymbol(oStringA("Silver"));
  b = a;
  EXPECT_EQ(Name(b.materialA), "Osmium");
  EXPECT_EQ(b.amountA, 2.0f);
  // Clearing the source must leave the copy's name readable: b holds a reference of its own to
  // Osmium.
  a = MineralPair();
  EXPECT_EQ(Name(b.materialA), "Osmium");
}

TEST(RockSlotTable, RunsGroupEqualSizesAndTakeFillsTheSmallestFittingRunFirst) {
  // The fourth component is the size, listed from largest to smallest, and x equals the slot's
  // index so that a result shows which slot was taken.
  const std::vector<oVector4> spheres = {{0, 0, 0, 3}, {1, 0, 0, 3}, {2, 0, 0, 2},
                                         {3, 0, 0, 2}, {4, 0, 0, 2}, {5, 0, 0, 1}};
  RockSlotTable table(spheres);
  ASSERT_EQ(table.RunCount(), 3u);
  const uint32_t starts[3] = {0, 2, 5}, lengths[3] = {2, 3, 1};
  const float sizes[3] = {3, 2, 1};
  for (uint32_t r = 0; r < 3; ++r) {
    EXPECT_EQ(table.RunStart(r), starts[r]);
    EXPECT_EQ(table.RunLength(r), lengths[r]);
    EXPECT_EQ(table.RunSize(r), sizes[r]);
  }
  struct Step {
    float size;
    float x;  // the slot's x, -1 for none
  };
  // Size 1.5 uses up the run of 2s (slots 2, 3, 4) and then moves on to the 3s (slot 0). Size 0.5
  // takes the only 1 (slot 5), then passes the full run of 2s to slot 1. That makes six takes for
  // six slots, so the next one finds none.
  const Step steps[] = {{1.5f, 2}, {1.5f, 3},  {1.5f, 4},  {1.5f, 0},          {0.5f, 5},
                        {0.5f, 1}, {0.5f, -1}, {4.0f, -1}, {std::nanf(""), -1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.size);
    const oVector4 got = table.Take(s.size);
    EXPECT_EQ(got.x(), s.x);
    if (s.x < 0) {
      EXPECT_EQ(got.w(), -1.0f);
    }
  }
  // Building the runs again frees the used slots, so slot 0 can be taken a second time.
  table.BuildRuns();
  EXPECT_FALSE(table.IsUsed(0));
  EXPECT_EQ(table.Take(3.0f).x(), 0.0f);
  // The extra parentheses keep this a variable; without them the line would declare a function.
  RockSlotTable none((std::vector<oVector4>()));
  EXPECT_EQ(none.RunCount(), 0u);
  EXPECT_EQ(none.Take(0.0f).x(), -1.0f);
}

TEST(ModelInstancePlan, CountsSplitTheTotalByWeightTruncatedAndEachModelGetsABatchRecord) {
  struct Case {
    std::vector<float> weights;
    uint64_t total;
    std::vector<uint32_t> counts;
  };
  // Each share is total x weight / sum, cut to a whole number: 100 x 1/3 gives 33 three times, and
  // the instance left over goes to no model. Weights that sum to 0 give counts of 0.
  const Case cases[] = {
      {{1.0f, 3.0f}, 100, {25, 75}},
      {{1.0f, 1.0f, 1.0f}, 100, {33, 33, 33}},
      {{0.0f, 0.0f}, 100, {0, 0}},
      {{2.0f}, 7, {7}},
      // The weights sum to 1; a negative share is no count.
      {{1.0f, -1.0f, 1.0f}, 10, {10, 0, 10}},
  };
  for (const Case& c : cases) {
    ModelPlanList list;
    list.totalInstances = c.total;
    for (float w : c.weights) list.models.push_back({w, 0, 0, 0});
    ModelInstancePlan plan(std::move(list));
    plan.Distribute(1000);
    EXPECT_EQ(plan.Counts(), c.counts);
  }
  ModelPlanList list;
  list.totalInstances = 10;
  list.models.push_back({1.0f, 7, 0, 0xAB});
  // The batch record takes 9 as its kind and 0xCD as its first value, while the non-zero 0x10
  // becomes a flag of 1.
  list.models.push_back({1.0f, 9, 0x10, 0xCD});
  ModelInstancePlan plan(std::move(list));
  plan.Distribute(50);
  ASSERT_EQ(plan.Batches().size(), 2u);
  const ModelBatchRecord& second = plan.Batches()[1];
  // The seed is the one given to Distribute plus the batch's index: 50 + 1.
  EXPECT_EQ(second.seed, 51u);
  EXPECT_EQ(second.batchIndex, 1u);
  EXPECT_EQ(second.value[0], 0xCDu);
  EXPECT_EQ(second.value[1], 0u);
  EXPECT_EQ(second.kind, 9u);
  EXPECT_EQ(second.flag, 1u);
  EXPECT_EQ(plan.Batches()[0].flag, 0u);
  ModelInstancePlan empty{ModelPlanList{}};
  empty.Distribute(1);
  EXPECT_TRUE(empty.Batches().empty());
}

}  // namespace rock_contents_test
