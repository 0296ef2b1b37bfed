/*
 * Checks the scoring functions as plain calculations, without objects or frames: the module sum
 * with its developer lines, the class of a score difference and the rating moved by standing. Most
 * of it is tables of cases chosen at the points where a result changes, so a changed comparison or
 * rounding shows up as one named case.
 */
#include "game/ai_groups/threat_scoring.h"

#include <gtest/gtest.h>

#include <vector>

namespace threat_scoring_test {

// The defaults give a term of 2: half the size plus half the class, times 1 for the kind and 1 for
// a fixed mount.
ThreatModuleFacts Gun(uint32_t kind = 1, bool movable = false, uint32_t size = 2, uint32_t cls = 2,
                      float factor = 0.0f) {
  ThreatModuleFacts m;
  m.fitted = true;
  m.size = size;
  m.moduleClass = cls;
  m.kindCode = kind;
  m.movableMount = movable;
  m.threatFactor = factor;
  m.name = "Gun";
  return m;
}

TEST(ThreatScoringTest, EachArmedModuleAddsItsTermAndLaterOnesLoseMore) {
  struct Case {
    const char* what;
    uint32_t base;
    std::vector<ThreatModuleFacts> modules;
    float score;
  };
  ThreatModuleFacts empty;
  // A counted module loses 1 for every two counted before it, so three guns give 2 + 2 + 1. If
  // kind 8 took a place in that count, its case would give 2 + 1 + 1 instead. The held term would
  // be 2 * (50000 + 50000) = 200000.
  const Case cases[] = {
      {"no item data and no modules", 0, {}, 0.0f},
      {"two fixed size-2 class-2 guns of kinds 1 and 2", 10, {Gun(1), Gun(2)}, 10.0f + 2.0f + 2.0f},
      {"the same on movable mounts", 10, {Gun(1, true), Gun(2, true)}, 10.0f + 3.0f + 3.0f},
      {"kind 8 without a factor neither adds nor counts", 0, {Gun(8), Gun(1), Gun(1), Gun(1)}, 2.0f + 2.0f + 1.0f},
      {"an empty rack slot is skipped", 0, {empty, Gun(16), Gun(32), Gun(4)}, 2.0f + 2.0f + 1.0f},
      {"the weapon's factor replaces the kind", 0, {Gun(8, false, 2, 2, 2.5f)}, 5.0f},
      // Terms of size-4 class-4 guns (4 each): 4 4 3 3 2 2 1 1 0 0 (the
      // ninth and tenth would be 0 and never below).
      {"ten guns", 0, std::vector<ThreatModuleFacts>(10, Gun(1, false, 4, 4)),
       4 + 4 + 3 + 3 + 2 + 2 + 1 + 1 + 0 + 0.0f},
      {"a term is held at 100000", 0, {Gun(1, false, 100000, 100000, 2.0f)}, 100000.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(ThreatScoreOf(c.base, c.modules.data(), static_cast<uint32_t>(c.modules.size())), c.score);
  }
}

TEST(ThreatScoringTest, TheDeveloperLinesNameEveryCountedModuleAndTheTotal) {
  // The kind 8 module adds nothing and gets no line, so two modules make three lines: base 5, the
  // gun's 1.5 * 2 = 3, total 8.
  const ThreatModuleFacts modules[] = {Gun(1, true), Gun(8)};
  oArray<oStringA> lines;
  EXPECT_FLOAT_EQ(ThreatScoreOf(5, modules, 2, &lines), 8.0f);
  ASSERT_EQ(lines.Count(), 3u);
  EXPECT_STREQ(lines[0].Text(), "BaseThreatValue: 5.00");
  EXPECT_STREQ(lines[1].Text(), "Gun: Type (1.00) * mount (1.50) * (Size (1.00) + class (1.00)) - 0.00 -> 3.00");
  EXPECT_STREQ(lines[2].Text(), "Total individual score: 8.00");
}

TEST(ThreatScoringTest, ADifferenceEqualToALimitFallsToTheNextClass) {
  const ThreatAssessmentData limits = {{0, 0}, 40.0f, 10.0f, -10.0f, -40.0f};
  const struct {
    float d;
    int32_t cls;
  } cases[] = {{41, 2}, {40, 4}, {11, 4}, {10, 8}, {-9, 8}, {-10, 16}, {-39, 16}, {-40, 32}, {-1000, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.d);
    EXPECT_EQ(ThreatCompareClass(c.d, limits), c.cls);
  }
}

TEST(ThreatScoringTest, TheStandingMovesTheRatingAtTheBandsAndNeverBelowOne) {
  // The bands are not symmetric at their outer edges: exactly 80 takes off 3 (10 to 7) and only
  // more takes off 6, while exactly -80 already adds 6 (10 to 16). Both 25 and -25 leave the
  // rating alone. A lowered rating stops at 1, as 3 - 3 does, but a 0 in the middle band stays 0.
  const struct {
    uint32_t rating;
    float standing;
    uint32_t moved;
  } cases[] = {{3, 90.0f, 1},    {3, -90.0f, 9},   {10, 80.0f, 7}, {10, 80.5f, 4}, {10, 25.0f, 10},
               {10, 26.0f, 7},   {3, 26.0f, 1},    {4, 26.0f, 1},  {5, 26.0f, 2},  {10, -25.0f, 10},
               {10, -25.5f, 13}, {10, -80.0f, 16}, {0, 0.0f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rating << " at " << c.standing);
    EXPECT_EQ(ThreatStandingRating(c.rating, c.standing), c.moved);
  }
}

}  // namespace threat_scoring_test
