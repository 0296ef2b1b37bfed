// The random events' rules: the population share and base chance, the
// station term with its peak and radius, the weighted choices and the
// ageing of events behind the ship.
#include "game/travel/supercruise/random_event_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace supercruise;

// The tests build one tuning record here and hand it with plain numbers to the rule functions, so
// no ship or star system is needed. Cases that need another setting change one value in a fresh
// copy, which leaves the shared numbers alone. The chance tests go from population and stations to
// a probability, and the others follow a roll to an index and an event's age from call to call.
EventSpawnerData SpawnerData() {
  EventSpawnerData d;
  d.values[4] = 0.1f;
  d.values[5] = 0.2f;
  d.values[6] = 0.3f;
  d.values[7] = 0.5f;
  d.values[8] = 1.0e9f;   // population scale
  d.values[9] = 0.4f;     // one station's peak
  d.values[10] = 1.0e6f;  // station radius
  d.values[11] = 2.0f;
  d.values[15] = 20.0f;
  return d;
}

// The share is ln(population) / ln(scale), held to 0 .. 1: the square root of 1e9 has half its
// logarithm, so 0.5, and 1e12 would give 12 / 9 and is cut to 1. NaN counts as no population.
TEST(RandomEventRulesTest, PopulationAndNearnessMakeTheBaseChance) {
  const EventSpawnerData d = SpawnerData();
  const struct {
    double population;
    double share;
  } cases[] = {{0.0, 0.0}, {1.0, 0.0}, {std::sqrt(1.0e9), 0.5}, {1.0e9, 1.0}, {1.0e12, 1.0}, {NAN, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.population);
    EXPECT_NEAR(PopulationShare(c.population, d), c.share, 1e-6);
  }
  // Share 1 and nearness 0.5 give 0.1 + 0.2 * 1 + 0.3 * 0.5 = 0.45.
  EXPECT_NEAR(BaseEventChance(1.0e9, 0.5f, d), 0.1f + 0.2f + 0.15f, 1e-6);
  EventSpawnerData flat = SpawnerData();
  // A logarithm of 0 cannot divide, so the share becomes a step: 1 above a population of 1,
  // otherwise 0.
  flat.values[8] = 1.0f;  // ln 1 = 0
  EXPECT_EQ(PopulationShare(10.0, flat), 1.0);
  EXPECT_EQ(PopulationShare(1.0, flat), 0.0);
}

TEST(RandomEventRulesTest, AStationPeaksAtItsRadiusOverRootTwoAndEndsAtItsRadius) {
  const EventSpawnerData d = SpawnerData();
  // Distances are passed squared, so the peak at radius / sqrt(2) is r2 / 2. Each station there
  // adds 0.4, and the sum is divided by values[11] = 2.
  const double r2 = 1.0e12;
  const struct {
    const char* name;
    std::vector<double> squared;
    double term;
  } cases[] = {
      {"one at the peak", {r2 / 2.0}, 0.4 / 2.0},
      {"two at the peak", {r2 / 2.0, r2 / 2.0}, 0.8 / 2.0},
      {"at the radius", {r2}, 0.0},
      {"beyond", {4.0 * r2}, 0.0},
      {"on it", {0.0}, 0.0},
      {"none", {}, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(StationTerm(c.squared, d), c.term, 1e-6);
  }
  EventSpawnerData noRadius = SpawnerData();
  noRadius.values[10] = 0.0f;
  EXPECT_EQ(StationTerm({r2 / 2.0}, noRadius), 0.0);
  EventSpawnerData noDivisor = SpawnerData();
  noDivisor.values[11] = 0.0f;
  // A zero divisor yields a full term of 1, not an infinity.
  EXPECT_EQ(StationTerm({r2 / 2.0}, noDivisor), 1.0);
  EXPECT_NEAR(EventChance(0.4, 0.25f, d), 0.45f, 1e-6);
}

TEST(RandomEventRulesTest, WeightedChoicesTakeTheFirstThatSpendsTheRoll) {
  // The weights sum to 4, so 0.25 rolls exactly 1.0, the first weight. PickEvent needs the roll to
  // fall below the running sum and moves on to index 2, passing the zero weight; PickProvider
  // accepts equality and stays at 0.
  const std::vector<float> weights = {1.0f, 0.0f, 3.0f};
  const struct {
    float unit;
    int32_t event, provider;
  } cases[] = {{0.0f, 0, 0}, {0.2f, 0, 0}, {0.25f, 2, 0}, {0.99f, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    EXPECT_EQ(PickEvent(weights, c.unit), c.event);
    EXPECT_EQ(PickProvider(weights, c.unit), c.provider);
  }
  EXPECT_EQ(PickEvent({}, 0.5f), -1);
  EXPECT_EQ(PickEvent({0.0f, 0.0f}, 0.5f), -1) << "all weights 0: no event";
  EXPECT_EQ(PickProvider({0.0f, -1.0f}, 0.5f), -1);
}

TEST(RandomEventRulesTest, EventsAgeOnlyBehindTheShipAndUnselected) {
  const EventSpawnerData d = SpawnerData();
  float age = 0.0f;
  for (int i = 0; i < 100; ++i) age = AgeEvent(age, true, false, 1.0f);
  EXPECT_EQ(age, 0.0f) << "a selected event never ages";
  EXPECT_FALSE(EventExpired(age, d));
  // 19 + 1 reaches values[15] = 20 exactly, which already counts as expired; 19.9 does not.
  age = AgeEvent(19.0f, false, false, 1.0f);
  EXPECT_TRUE(EventExpired(age, d));
  EXPECT_EQ(AgeEvent(19.0f, false, true, 1.0f), 0.0f) << "ahead again";
  EXPECT_FALSE(EventExpired(19.9f, d));
}

}  // namespace
