// A landing pad's rules: size and footprint tests, its volume, the owner
// it takes back after 20 s, and what it shows and where its hangar heads.
#include "game/stations/docking/launch_pad_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace launch_pad;

// Builds a row-vector transform: the axes sit in the rows and the translation in the last one. Row
// 1 stays as Identity left it, so the yaw turns about y. A quarter turn gives rows (0, 0, -1) and
// (1, 0, 0), which sends local x to world -z and local z to world +x.
oMatrix44 At(float x, float y, float z, float yaw = 0.0f) {
  oMatrix44 m = oMatrix44::Identity();
  const float c = std::cos(yaw);
  const float s = std::sin(yaw);
  m.rows[0] = oVector4(c, 0.0f, -s, 0.0f);
  m.rows[2] = oVector4(s, 0.0f, c, 0.0f);
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

// Both orders of the ship's sides are tried against the pad, and a side equal to the limit still
// fits. 21 x 39 fails both ways: 39 exceeds 20 one way round, and 21 exceeds 20 the other.
TEST(LaunchPadRules, ShipsFitEitherWayRound) {
  const PadSize pad{40.0f, 20.0f};
  struct Case {
    float x, y;
    bool fits;
  } cases[] = {{30, 15, true},  {40, 20, true},  {20, 40, true}, {15, 35, true},
               {21, 39, false}, {41, 10, false}, {25, 25, false}};
  for (const Case& c : cases) EXPECT_EQ(Fits(pad, oVector4(c.x, c.y, 0.0f)), c.fits) << c.x << " x " << c.y;
}

// The stored width and length act as distances from the pad's centre, so the 16 x 36 footprint is
// halved before it is compared with 10 and 20. Moving 3 m across puts a corner at 8 + 3 = 11, off
// the pad; 1 m along gives 18 + 1 = 19, still on. The last case has the right position but lacks
// the landing's quarter turn, so its 18 m half length lies across the 10 m side.
TEST(LaunchPadRules, FootprintCornersAreMeasuredInTheLandingFrame) {
  const PadSize pad{10.0f, 20.0f};
  const float quarter = 1.5707964f;
  const oMatrix44 landing = At(100.0f, 5.0f, -40.0f, quarter);
  struct Case {
    const char* what;
    oMatrix44 ship;
    bool on;
  } cases[] = {
      // Corners at x ±8, z ±18: within the stored width and length.
      {"centred", landing, true},
      {"moved 3 m across the pad", RowProduct(At(3.0f, 0.0f, 0.0f), landing), false},
      {"moved 1 m along the pad", RowProduct(At(0.0f, 0.0f, 1.0f), landing), true},
      {"turned across the pad", RowProduct(At(0.0f, 0.0f, 0.0f, quarter), landing), false},
      {"centred in the world frame", At(100.0f, 5.0f, -40.0f), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsFootprintOnPad(pad, landing, 16.0f, 36.0f, c.ship), c.on) << c.what;
}

TEST(LaunchPadRules, PadVolumeRisesAboveTheLandingPoint) {
  const PadSize pad{10.0f, 20.0f};
  const oMatrix44 landing = At(0.0f, 100.0f, 0.0f);
  // The box is centred 6 m above the landing point and reaches 18 m either way, so it spans
  // heights 88 to 124 and also covers some space below the pad.
  const oBox box = PadVolume(pad, 2.0f, landing);
  EXPECT_FLOAT_EQ(box.centre.Lane(1), 106.0f);
  EXPECT_FLOAT_EQ(box.halfExtents.Lane(0), 15.0f);
  EXPECT_FLOAT_EQ(box.halfExtents.Lane(1), 18.0f);
  EXPECT_FLOAT_EQ(box.halfExtents.Lane(2), 30.0f);
  const oVector4 half(0.5f, 0.5f, 0.5f);
  // A 1 m cube at 123 starts at 122.5, under the top at 124; at 125 it starts at 124.5 and misses.
  // Sideways, the cube at x = 16 starts at 15.5, just past the 15 m half width.
  EXPECT_TRUE(OverlapsPadVolume(pad, 2.0f, landing, half, At(0.0f, 123.0f, 0.0f)));
  EXPECT_FALSE(OverlapsPadVolume(pad, 2.0f, landing, half, At(0.0f, 125.0f, 0.0f)));
  EXPECT_TRUE(OverlapsPadVolume(pad, 2.0f, landing, half, At(0.0f, 100.0f, 29.0f)));
  EXPECT_FALSE(OverlapsPadVolume(pad, 2.0f, landing, half, At(16.0f, 100.0f, 0.0f)));
}

// The owner's flags decide the result in three of the ways an owner can be present; the current
// value matters when the owner has no docking to ask, and is then returned unchanged.
TEST(LaunchPadRules, OccupancyFollowsTheOwnersDocking) {
  struct Case {
    const char* what;
    OwnerDocking owner;
    uint8_t current, expected;
  } cases[] = {
      {"no owner", {}, kOccupied, kAvailable},
      {"owner not going live", {true, false, true, true}, kOccupied, kAvailable},
      {"owner without docking keeps it", {true, true, false}, kAllocated, kAllocated},
      {"approaching", {true, true, true, false}, kAvailable, kAllocated},
      {"landed", {true, true, true, true}, kAllocated, kOccupied},
  };
  for (const Case& c : cases) EXPECT_EQ(OccupancyFor(c.owner, c.current), c.expected) << c.what;
}

// Seconds until the timer calls the owner overstayed (at most 60).
float SecondsToRelease(uint8_t occupancy, const OwnerDocking& owner) {
  // The timer lives across the frames because StepOwnershipTimer accumulates into it through the
  // pointer.
  float timer = 0.0f;
  for (int frame = 1; frame <= 240; ++frame) {
    // The pad under test has index 4, so an owner whose last field is 7 is heading for another
    // pad.
    if (StepOwnershipTimer(occupancy, 4, owner, 0.25f, &timer)) return frame * 0.25f;
  }
  // Infinity means no release within the 240 frames simulated, and can't be mistaken for a real
  // time.
  return INFINITY;
}

TEST(LaunchPadRules, OwnersThatNeverSettleLoseThePadAfterTwentySeconds) {
  OwnerDocking elsewhere{true, true, true, false, false, 7};
  // This owner and liftedOff hold the same values. What separates them is the occupancy passed in:
  // on an allocated pad the owner is still on its way, on an occupied one it has left the ground.
  OwnerDocking approaching{true, true, true, false, false, 4};
  OwnerDocking liftedOff{true, true, true, false, false, 4};
  OwnerDocking landed{true, true, true, true, false, 4};
  OwnerDocking skipping{true, true, true, false, true, 4};
  OwnerDocking noDocking{true, true, false};
  // Quarter seconds add up exactly in floating point, so frame 80 leaves the timer at 20.0, which
  // is not yet over the limit, and frame 81 releases at 20.25.
  EXPECT_FLOAT_EQ(SecondsToRelease(kAllocated, elsewhere), 20.25f) << "just over 20 s";
  EXPECT_EQ(SecondsToRelease(kAllocated, approaching), INFINITY);
  EXPECT_FLOAT_EQ(SecondsToRelease(kOccupied, liftedOff), 20.25f);
  EXPECT_EQ(SecondsToRelease(kOccupied, landed), INFINITY);
  EXPECT_EQ(SecondsToRelease(kOccupied, skipping), INFINITY);
  EXPECT_FLOAT_EQ(SecondsToRelease(kOccupied, noDocking), 20.25f) << "an owner that cannot tell keeps counting";

  // Starting from 15 tells the three outcomes apart: a reset gives 0, a hold leaves 15, and
  // counting would give 15.25.
  float timer = 15.0f;
  EXPECT_FALSE(StepOwnershipTimer(kAvailable, 4, elsewhere, 0.25f, &timer));
  EXPECT_EQ(timer, 0.0f) << "a free pad resets the timer";
  timer = 15.0f;
  StepOwnershipTimer(kAllocated, 4, approaching, 0.25f, &timer);
  EXPECT_EQ(timer, 15.0f) << "the right pad holds the timer where it was";
}

// The digits come from the number after the cap: index 11 shows 12, split into 1 and 2. Index 98
// is the last to show its own number, and kNoPadIndex ends at the same 99.
TEST(LaunchPadRules, NumberTexturesShowTheIndexPlusOneUpTo99) {
  struct Case {
    uint8_t index;
    const char *number, *tens, *units;
  } cases[] = {
      {0, "GuidanceMarkersPadNumber01", "PadDigit0", "PadDigit1"},
      {11, "GuidanceMarkersPadNumber12", "PadDigit1", "PadDigit2"},
      {97, "GuidanceMarkersPadNumber98", "PadDigit9", "PadDigit8"},
      {98, "GuidanceMarkersPadNumber99", "PadDigit9", "PadDigit9"},
      {kNoPadIndex, "GuidanceMarkersPadNumber99", "PadDigit9", "PadDigit9"},
  };
  for (const Case& c : cases) {
    const PadNumberTextures textures = NumberTextures(c.index);
    EXPECT_EQ(textures.number, c.number);
    EXPECT_EQ(textures.tens, c.tens);
    EXPECT_EQ(textures.units, c.units);
  }
}

// A frame is UpdateDisplay followed by UpdateHangar, and the order matters: the occupancy handed
// to UpdateHangar is what the next UpdateDisplay is measured against. A target of -1 means there
// is nothing new to show.
TEST(LaunchPadRules, TheLocalPlayersPadShowsAheadOfTheReplicatedOccupancy) {
  PadPresentation pad;
  const LocalPlayerPad approaching{true, false, false};
  // Replicated occupancy still Available: the target is set again each
  // frame until the occupancy catches up.
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_EQ(pad.UpdateDisplay(false, nullptr, kAvailable, approaching).target, kAllocated);
    pad.UpdateHangar(0.1f, false, false, 0, true, kAvailable);
  }
  // The target is sent once more here because the previous frame ended with Available; after a
  // frame that ends with Allocated it drops to -1.
  EXPECT_EQ(pad.UpdateDisplay(false, nullptr, kAllocated, approaching).target, kAllocated);
  pad.UpdateHangar(0.1f, false, false, 0, true, kAllocated);
  EXPECT_EQ(pad.UpdateDisplay(false, nullptr, kAllocated, approaching).target, -1);
  pad.UpdateHangar(0.1f, false, false, 0, true, kAllocated);
  // The occupancy has not changed, so the new target comes from the local player's third flag
  // alone.
  EXPECT_EQ(pad.UpdateDisplay(false, nullptr, kAllocated, {true, false, true}).target, 3) << DisplayStateName(3);
  // Another ship's pad shows its replicated occupancy.
  PadPresentation other;
  EXPECT_EQ(other.UpdateDisplay(false, nullptr, kOccupied, {}).target, kOccupied);
  other.UpdateHangar(0.1f, false, false, 0, true, kOccupied);
  EXPECT_EQ(other.UpdateDisplay(false, nullptr, kOccupied, {}).target, -1);
}

TEST(LaunchPadRules, UnlockingTheStationShowsTheLocalPadAgain) {
  PadPresentation pad;
  const LocalPlayerPad locked{true, true, true};
  EXPECT_EQ(pad.UpdateDisplay(false, nullptr, kOccupied, locked).target, 3);
  pad.UpdateHangar(0.1f, false, false, 0, true, kOccupied);
  EXPECT_TRUE(pad.FlashPending());
  EXPECT_EQ(pad.UpdateDisplay(false, nullptr, kOccupied, locked).target, -1);
  pad.UpdateHangar(0.1f, false, false, 0, true, kOccupied);
  EXPECT_EQ(pad.UpdateDisplay(false, nullptr, kOccupied, {true, false, true}).target, 3) << "nothing else changed";
  // UpdateDisplay has already cleared the pending flash on the unlocking frame, before
  // UpdateHangar runs.
  EXPECT_FALSE(pad.FlashPending());
  pad.UpdateHangar(0.1f, false, false, 0, true, kOccupied);
  EXPECT_EQ(pad.UpdateDisplay(false, nullptr, kOccupied, {true, false, true}).target, -1);
}

// Without the local player's own pad, the view depends on the hangar's state name. The lowercase
// "inside_hangar" still counts as closed although UpdateHangar spells it "Inside_Hangar", so
// letter case must not matter.
TEST(LaunchPadRules, PlayersSeeInsideOpenHangarsAndTheirOwnPad) {
  struct Case {
    bool hasHangar;
    const char* state;
    LocalPlayerPad local;
    bool canSee;
  } cases[] = {
      {true, "Lift Moving Down", {}, true},
      {true, "inside_hangar", {}, false},
      {true, "Delay After Launch", {}, false},
      {true, "StateTeleport_Inside_Hangar", {}, false},
      {false, nullptr, {}, false},
      {true, "Inside_Hangar", {true, false, true}, true},
  };
  for (const Case& c : cases) {
    // A new pad for each case keeps display state from carrying over to the next.
    PadPresentation pad;
    EXPECT_EQ(pad.UpdateDisplay(c.hasHangar, c.state, kAvailable, c.local).canSeeInside, c.canSee)
        << (c.state != nullptr ? c.state : "no hangar");
  }
}

TEST(LaunchPadRules, TheHangarFollowsItsTargetExceptJustAfterAnAuthorityMove) {
  PadPresentation pad;
  EXPECT_EQ(pad.UpdateHangar(0.5f, false, true, kReadyForLanding, true, 0), "") << "already applied";
  EXPECT_EQ(pad.UpdateHangar(0.5f, false, true, kOutsideHangar, true, 0), "Outside_Hangar");
  EXPECT_EQ(pad.UpdateHangar(0.5f, false, true, kOutsideHangar, true, 0), "") << "only on change";
  // The authority move swallows the new target and starts the hold, so the request has to be
  // repeated until it gets through.
  EXPECT_EQ(pad.UpdateHangar(0.5f, true, true, kInsideHangar, true, 0), "");
  std::vector<std::string> targets;
  float held = 0.0f;
  // The 10 s bound ends the loop if the hold never does. Empty answers are cleared so the loop
  // goes on, and held includes the call that finally answers: five empty calls, then the sixth at
  // 3.0.
  while (targets.empty() && held < 10.0f) {
    targets.push_back(pad.UpdateHangar(0.5f, false, true, kInsideHangar, true, 0));
    if (targets.back().empty()) targets.clear();
    held += 0.5f;
  }
  EXPECT_FLOAT_EQ(held, 3.0f) << "held for 3 s after the move";
  EXPECT_EQ(targets, std::vector<std::string>{"Inside_Hangar"});
  // Going back to ready first gives the next call a change to report, since the inside target was
  // already applied. This name is the same with or without a live anchor; the inside one gains a
  // teleport prefix.
  EXPECT_EQ(pad.UpdateHangar(0.5f, false, true, kReadyForLanding, false, 0), "Ready for landing");
  EXPECT_EQ(pad.UpdateHangar(0.5f, false, true, kInsideHangar, false, 0), "StateTeleport_Inside_Hangar")
      << "the station's anchor is not live";
  PadPresentation noHangar;
  EXPECT_EQ(noHangar.UpdateHangar(0.5f, false, false, kInsideHangar, true, 0), "");
}

}  // namespace
