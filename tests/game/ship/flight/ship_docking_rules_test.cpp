// The docking rules without objects: the refusal texts quote the allowed
// distance rounded and the largest offence time truncated, the chatter
// bands' edges, the pad message counts from 1, and the landing test's
// strict limits.
#include "game/ship/flight/ship_docking_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(DockingRules, RefusalTextsQuoteTheAllowedDistanceRoundedAndTheLargestOffenceTime) {
  struct DistanceCase {
    float allowed;
    const char* text;
  };
  // The first two values lie on either side of 7500 and must both print it; truncating would turn
  // 7499.6 into 7499.
  const DistanceCase distances[] = {
      {7499.6f, "$DockingFailed_Distance:#distance=7500;"},
      {7500.4f, "$DockingFailed_Distance:#distance=7500;"},
      {0.0f, "$DockingFailed_Distance:#distance=0;"},
  };
  for (const DistanceCase& c : distances) {
    SCOPED_TRACE(c.allowed);
    EXPECT_EQ(std::string(docking_rules::DistanceRefusal(c.allowed).Text()), c.text);
  }
  struct OffenceCase {
    float times[3];
    const char* text;
  };
  // The largest time sits in a different slot in each row, so its position must not matter. 40.2
  // prints 40 and 0.99 prints 0, since the fraction is cut. NaN and a negative time must not win
  // over 5.9.
  const OffenceCase offences[] = {
      {{12.9f, 40.2f, 3.0f}, "$DockingFailed_Offences:#offencetimer=40;"},
      {{0.0f, 0.0f, 0.99f}, "$DockingFailed_Offences:#offencetimer=0;"},
      {{NAN, -4.0f, 5.9f}, "$DockingFailed_Offences:#offencetimer=5;"},  // what cannot be held reads 0
  };
  for (const OffenceCase& c : offences) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(std::string(docking_rules::OffenceRefusal(c.times).Text()), c.text);
  }
  // The printed number is the index plus one, checked at 0 and at 254, which gives 255, the most a
  // byte can hold.
  EXPECT_EQ(std::string(docking_rules::AllocatedPadText(0).Text()), "$DOCKING_allocated_pad:#pad_num=1;");
  EXPECT_EQ(std::string(docking_rules::AllocatedPadText(254).Text()), "$DOCKING_allocated_pad:#pad_num=255;");
}

TEST(DockingRules, ChatterBandsPutEachEdgeOnTheSideTheRelationTableGives) {
  struct Case {
    float relation;
    const char* chatter;  // null: nothing said
  };
  // The edges are not symmetric. Exactly 80 and exactly 25 fall to the band below, -25 stays
  // neutral, and -80 is already hostile. A missing relation must give null rather than some band's
  // text.
  const Case cases[] = {
      {80.01f, "$DockingChatter_Allied;"},      {80.0f, "$DockingChatter_Friendly;"},
      {25.01f, "$DockingChatter_Friendly;"},    {25.0f, "$DockingChatter_Neutral;"},
      {0.0f, "$DockingChatter_Neutral;"},       {-25.0f, "$DockingChatter_Neutral;"},
      {-25.01f, "$DockingChatter_Unfriendly;"}, {-79.99f, "$DockingChatter_Unfriendly;"},
      {-80.0f, "$DockingChatter_Hostile;"},     {docking_rules::kMissingRelation, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relation);
    const char* chatter = docking_rules::ChatterFor(c.relation);
    if (c.chatter == nullptr) {
      EXPECT_EQ(chatter, nullptr);
    } else {
      ASSERT_NE(chatter, nullptr);
      EXPECT_STREQ(chatter, c.chatter);
    }
  }
}

// A level pad at (10, 0, 20) facing +z, and a ship's reference point.
oMatrix44 PadFrame() {
  // The pad is kept away from the origin so that a landing test which forgot to subtract its
  // position would fail. With no rotation, pad axes and world axes agree.
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(10.0f, 0.0f, 20.0f, 1.0f);
  return m;
}

TEST(DockingRules, TheLandingTestIsStrictOnEveryLimit) {
  docking_rules::LandingLimits limits;
  limits.tolerance = 2.0f;
  limits.maxTransverseSpeed = 1.0f;
  // This limit includes its own value: a descent of exactly 2.0 is accepted and 2.01 is refused.
  // The tolerance, the transverse speed, the plane height and the 0.8 up alignment all refuse
  // equality.
  limits.maxDescentSpeed = 2.0f;
  limits.minForwardAlignment = 0.5f;
  struct Case {
    const char* name;
    oVector4 offset;    // reference point from the pad
    oVector4 velocity;  // relative to the pad
    oVector4 up;        // the ship's Y row
    bool accepted;
  };
  const oVector4 level(0.0f, 1.0f, 0.0f, 0.0f);
  // Most rows start from a good landing, 0.1 below the plane, level and still, and change one
  // thing, so a wrong answer points at one limit. Only downward speed counts against the descent
  // limit, which is why rising at 5.0 passes.
  const Case cases[] = {
      {"resting just below the plane", oVector4(0.5f, -0.1f, 0.5f, 0.0f), oVector4(0.0f, -1.0f, 0.0f, 0.0f), level,
       true},
      {"on the plane (h 0)", oVector4(0.5f, 0.0f, 0.5f, 0.0f), oVector4::Zero(), level, false},
      {"up alignment exactly 0.8", oVector4(0.0f, -0.1f, 0.0f, 0.0f), oVector4::Zero(),
       oVector4(0.6f, 0.8f, 0.0f, 0.0f), false},
      {"up alignment above 0.8", oVector4(0.0f, -0.1f, 0.0f, 0.0f), oVector4::Zero(),
       oVector4(0.59f, 0.8075f, 0.0f, 0.0f), true},
      {"descending faster than allowed", oVector4(0.0f, -0.1f, 0.0f, 0.0f), oVector4(0.0f, -2.01f, 0.0f, 0.0f), level,
       false},
      {"descending at the limit", oVector4(0.0f, -0.1f, 0.0f, 0.0f), oVector4(0.0f, -2.0f, 0.0f, 0.0f), level, true},
      {"moving away from the pad", oVector4(0.0f, -0.1f, 0.0f, 0.0f), oVector4(0.0f, 5.0f, 0.0f, 0.0f), level, true},
      {"lateral offset at the tolerance", oVector4(2.0f, -0.1f, 0.0f, 0.0f), oVector4::Zero(), level, false},
      {"transverse speed at the limit", oVector4(0.0f, -0.1f, 0.0f, 0.0f), oVector4(1.0f, 0.0f, 0.0f, 0.0f), level,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    oMatrix44 reference = oMatrix44::Identity();
    // Only the Y row is replaced. The forward row stays on +z, so a tilted case can fail on up
    // alignment but not on forward alignment.
    reference.rows[1] = c.up;
    reference.translation = PadFrame().translation + c.offset;
    const docking_rules::LandingFigures f = docking_rules::TestLanding(PadFrame(), reference, c.velocity, limits);
    EXPECT_EQ(f.accepted, c.accepted);
  }
  // The figures the cockpit shows: landing speed, descent ratio and the
  // pad-space position.
  oMatrix44 reference = oMatrix44::Identity();
  // This point is 3 to the side, outside the tolerance of 2, yet the figures are still expected to
  // be filled in.
  reference.translation = PadFrame().translation + oVector4(3.0f, 4.0f, -5.0f, 0.0f);
  const docking_rules::LandingFigures f =
      docking_rules::TestLanding(PadFrame(), reference, oVector4(0.0f, -1.5f, 0.0f, 0.0f), limits);
  // The landing speed keeps its sign, negative while descending, whereas the ratio is positive:
  // 1.5 of the allowed 2.0 is 0.75.
  EXPECT_FLOAT_EQ(f.landingSpeed, -1.5f);
  EXPECT_FLOAT_EQ(f.descentRatio, 0.75f);
  EXPECT_FLOAT_EQ(f.padSpace.Lane(0), 3.0f);
  EXPECT_FLOAT_EQ(f.padSpace.Lane(1), 4.0f);
  EXPECT_FLOAT_EQ(f.padSpace.Lane(2), -5.0f);
  // A ship facing the pad's -z fails the forward alignment.
  reference = oMatrix44::Identity();
  // Forward alignment becomes -1 against the required 0.5. Height, offset and speed are all within
  // limits, so nothing else can cause the refusal.
  reference.rows[2] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  reference.translation = PadFrame().translation + oVector4(0.0f, -0.1f, 0.0f, 0.0f);
  EXPECT_FALSE(docking_rules::TestLanding(PadFrame(), reference, oVector4::Zero(), limits).accepted);
}

}  // namespace

namespace {

// `facing` scales both the X and Z rows, so -1 is a true half turn about Y and not a mirrored
// frame. The small sideways offsets give the settle keys something to remove.
oMatrix44 TouchdownAt(float height, float facing) {
  oMatrix44 t = oMatrix44::Identity();
  t.rows[0] = oVector4(facing, 0.0f, 0.0f, 0.0f);
  t.rows[2] = oVector4(0.0f, 0.0f, facing, 0.0f);
  t.translation = oVector4(0.3f, height, -0.2f, 1.0f);
  return t;
}

TEST(DockingSettle, KeysRiseToAtLeastOneMetreAndKeepThePadDirectionTheShipFaces) {
  struct Case {
    float height;
    float facing;  // +1 along the pad's +z, -1 along -z
    float keyOneHeight;
  };
  // A touchdown at 0.5 is lifted to 1.0 for key 1, while one at 3.0 comes down to 2.0. The last
  // row repeats the low case facing the other way.
  const Case cases[] = {{0.5f, 1.0f, 1.0f}, {3.0f, 1.0f, 2.0f}, {0.5f, -1.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height * c.facing);
    const std::vector<docking_rules::SettleKey> keys = docking_rules::BuildSettleKeys(TouchdownAt(c.height, c.facing));
    // Fatal, because the checks below index the keys directly. The `times` list must grow along
    // with kSettleKeyCount, or the loop would read past its end.
    ASSERT_EQ(keys.size(), docking_rules::kSettleKeyCount);
    const float times[] = {0.0f, 1.5f, 4.75f, 5.25f, 5.75f, 6.5f};
    for (uint32_t i = 0; i < keys.size(); ++i) EXPECT_FLOAT_EQ(keys[i].time, times[i]);
    EXPECT_FLOAT_EQ(keys[1].transform.translation.Lane(1), c.keyOneHeight);
    EXPECT_FLOAT_EQ(keys[1].transform.translation.Lane(0), 0.0f);
    EXPECT_FLOAT_EQ(keys[5].transform.rows[2].Lane(2), c.facing);
    EXPECT_FLOAT_EQ(keys[5].transform.rows[1].Lane(1), 1.0f);
    // Taken in key order, the height goes from 0.05 down to -0.15 and back to 0: the ship dips
    // below its rest height before it settles.
    EXPECT_FLOAT_EQ(keys[4].transform.translation.Lane(1), 0.0f);
    EXPECT_FLOAT_EQ(keys[2].transform.translation.Lane(1), 0.05f);
    EXPECT_FLOAT_EQ(keys[3].transform.translation.Lane(1), -0.15f);
    // Key 2 tips the nose about X by -0.05 rad.
    EXPECT_NEAR(keys[2].transform.rows[1].Lane(2), c.facing * std::sin(-0.05f), 1e-6f);
  }
}

TEST(DockingSettle, TheAnimationPassesKeyOneAndEndsExactlyOnTheLastKey) {
  std::vector<docking_rules::SettleKey> keys = docking_rules::BuildSettleKeys(TouchdownAt(0.5f, 1.0f));
  // StepSettle empties `keys` when it finishes, so the expected poses have to come from a copy.
  const std::vector<docking_rules::SettleKey> copy = keys;
  float elapsed = 0.0f;
  oMatrix44 pose = oMatrix44::Identity();
  // At 1.5 s the pose is key 1's.
  EXPECT_FALSE(docking_rules::StepSettle(keys, &elapsed, 1.5f, &pose));
  EXPECT_NEAR(pose.translation.Lane(1), copy[1].transform.translation.Lane(1), 1e-5f);
  EXPECT_NEAR(pose.rows[2].Lane(2), 1.0f, 1e-5f);
  // Not finished short of 6.5 s; finished on the step that reaches it.
  int steps = 0;
  // From 1.5 s it takes 20 steps of 0.25 s to reach 6.5 s, and 0.25 adds up without rounding. The
  // limit of 100 only keeps a settle that never finishes from hanging the test.
  bool finished = false;
  while (!finished && steps < 100) {
    finished = docking_rules::StepSettle(keys, &elapsed, 0.25f, &pose);
    ++steps;
    if (!finished) {
      EXPECT_LT(elapsed, 6.5f);
    }
  }
  EXPECT_TRUE(finished);
  EXPECT_FLOAT_EQ(elapsed, 6.5f);
  EXPECT_TRUE(keys.empty());
  for (int r = 0; r < 4; ++r) {
    // Compared exactly, unlike the tolerance used at key 1: the final pose must be the last key
    // itself, not a blend close to it. The fourth lane is not checked.
    for (int lane = 0; lane < 3; ++lane) EXPECT_EQ(pose.Row(r).Lane(lane), copy[5].transform.Row(r).Lane(lane));
  }
}

}  // namespace
