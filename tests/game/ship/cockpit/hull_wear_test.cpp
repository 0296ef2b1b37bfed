// The hull's wear in fixed point: adding and saturating, the kinds'
// proportions under a new total, randomised kinds, the read-backs through
// scale and capacity, kinds from a peer above the full scale, and the
// three shader values with their change counts.
#include "game/ship/cockpit/hull_wear.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace hull_wear_test {

// The tests drive a HullWear object directly and look at it from two sides: the raw integers of
// Kind and Total, compared exactly with fractions of kFull, and the float read-backs, which pass
// through the figures given to SetScale. SetScale therefore comes first in each test. KindMember
// opens the raw counters for writing, to set up states that the normal setters would not produce.
// The shader values are a separate step: they follow the kinds when UpdateShaderValues is called
// after SetWear.
constexpr uint32_t kFull = HullWear::kFull;

TEST(HullWearTest, AddingWearMovesTheKindAndTheTotalAndSaturatesAtFull) {
  HullWear wear;
  wear.SetScale(1.0f, 1.0f);
  wear.ClearWearKinds();
  wear.SetWearTotal(0.0f);
  wear.AddWear(0.25f, 1);
  // With a scale of 1 and 1 an amount is directly a fraction of the full scale, so 0.25 gives
  // exactly a quarter of kFull and the integers need no tolerance.
  EXPECT_EQ(wear.Kind(1), kFull / 4);
  EXPECT_EQ(wear.Total(), kFull / 4);
  EXPECT_FLOAT_EQ(wear.GetWearKind(1), 0.25f);
  EXPECT_FLOAT_EQ(wear.GetWearTotalFraction(), 0.25f);

  struct Case {
    const char* name;
    float amount;
    int32_t kind;
    uint32_t kind1;
    uint32_t total;
  };
  const Case cases[] = {
      {"kind 3 changes nothing", 0.5f, 3, kFull / 4, kFull / 4},
      {"a negative amount changes nothing", -0.5f, 1, kFull / 4, kFull / 4},
      {"beyond the full scale saturates", 7.0f, 1, kFull, kFull},
      {"and stays there", 0.5f, 1, kFull, kFull},
  };
  // The cases share one object, so their order matters: the first two must leave the quarter from
  // above alone, the third would reach 7.25 times the full scale and stops at kFull, and the
  // fourth shows that adding at the limit does not wrap round.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wear.AddWear(c.amount, c.kind);
    EXPECT_EQ(wear.Kind(1), c.kind1);
    EXPECT_EQ(wear.Total(), c.total);
  }
  EXPECT_EQ(wear.Kind(0), 0u);
  EXPECT_FLOAT_EQ(wear.GetWearTotalFraction(), 1.0f);
}

TEST(HullWearTest, ANewKindsTotalKeepsTheProportionsAndZeroKindsAreRandomisedFirst) {
  HullWear wear;
  wear.SetScale(1.0f, 1.0f);
  *wear.KindMember(0) = 1u << 20;
  *wear.KindMember(1) = 1u << 20;
  *wear.KindMember(2) = 2u << 20;
  // The raw counters stand at 1 : 1 : 2, so a total of 0.6 splits into about 0.15, 0.15 and 0.3.
  wear.SetWearKindsTotal(0.6f);
  EXPECT_NEAR(wear.GetWearKindsFraction(), 0.6f, 1e-6f);
  EXPECT_EQ(wear.Kind(0), wear.Kind(1));
  EXPECT_NEAR(static_cast<double>(wear.Kind(2)) / wear.Kind(0), 2.0, 1e-6);

  wear.ClearWearKinds();
  // With all kinds at zero there is no proportion to scale. The split is random, so only what
  // holds for any split is checked: no share is zero and the sum is 0.3.
  wear.SetWearKindsTotal(0.3f);
  for (uint32_t k = 0; k < 3; ++k) EXPECT_GT(wear.Kind(k), 0u) << k;
  EXPECT_NEAR(wear.GetWearKindsFraction(), 0.3f, 1e-6f);
  // A negative fraction changes nothing.
  const uint32_t before = wear.Kind(0);
  wear.SetWearKindsTotal(-1.0f);
  EXPECT_EQ(wear.Kind(0), before);
}

TEST(HullWearTest, ReadBacksGoThroughScaleAndCapacityAndPeerKindsAboveFullReadFull) {
  HullWear wear;
  // The two figures differ so that the checks can tell them apart: a kind at kFull reads 4, the
  // second, while the sum of the kinds is divided by 2, the first.
  wear.SetScale(2.0f, 4.0f);
  wear.SetWear(8.0f, 1.0f, 2.0f, -1.0f);  // total clamped to the capacity, layer to 0
  EXPECT_EQ(wear.Total(), kFull);
  EXPECT_FLOAT_EQ(wear.GetWearKind(0), 1.0f);
  EXPECT_FLOAT_EQ(wear.GetWearKind(1), 2.0f);
  EXPECT_FLOAT_EQ(wear.GetWearKind(2), 0.0f);
  EXPECT_FLOAT_EQ(wear.GetWearKind(5), 0.0f);
  // (1 + 2) / 2: unclamped 1.5, clamped 1.
  EXPECT_FLOAT_EQ(wear.WearKindsFraction(), 1.5f);
  EXPECT_FLOAT_EQ(wear.GetWearKindsFraction(), 1.0f);
  EXPECT_FLOAT_EQ(wear.GetWearTotalFraction(), 1.0f);
  *wear.KindMember(2) = 0xFFFFFFFFu;
  // The raw word keeps what was written into it, so the cap has to be applied on reading;
  // GetWearKind then gives 4 for the capped value.
  EXPECT_EQ(wear.Kind(2), kFull);
  EXPECT_FLOAT_EQ(wear.GetWearKind(2), 4.0f);
}

TEST(HullWearTest, TheShaderValuesFollowTheKindsAndCountTheirChanges) {
  HullWear wear;
  wear.SetScale(1.0f, 1.0f);
  struct Case {
    float dirt, fade, layer;
    float values[3];
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f, {0.3f, 0.0f, 0.95f}},
      {1.0f, 0.5f, 1.0f, {1.5f, 0.5f, 0.05f}},
  };
  // The total stays 0 in both rows, so the values come from the kinds alone. Dirt from 0 to 1
  // moves the first value from 0.3 to 1.5, fade passes through as it is, and layer from 0 to 1
  // lowers the third from 0.95 to 0.05.
  for (const Case& c : cases) {
    wear.SetWear(0.0f, c.dirt, c.fade, c.layer);
    wear.UpdateShaderValues();
    for (uint32_t i = 0; i < 3; ++i) EXPECT_NEAR(wear.Shader(i).value, c.values[i], 1e-6f) << wear.Shader(i).name;
  }
  // The last row has already been written, so a second update with the same kinds finds nothing
  // new and must leave the count alone.
  const uint32_t changes = wear.Shader(1).changes;
  wear.UpdateShaderValues();
  EXPECT_EQ(wear.Shader(1).changes, changes);
  EXPECT_STREQ(wear.Shader(0).name, "pDirtLevelScale");
  EXPECT_STREQ(wear.Shader(1).name, "pFadeLevelScale");
  EXPECT_STREQ(wear.Shader(2).name, "pLayerMaskCutoff");
}

}  // namespace hull_wear_test
