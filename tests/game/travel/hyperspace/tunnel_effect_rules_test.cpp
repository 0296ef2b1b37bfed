// The tunnel scenery's rules: the 15-bit generator, the weighted type pick
// (none for an empty or weightless table), the spawn timer, the alpha
// source's version, the local frame off the axis, and a prewarm that ends
// when nothing spawns or nothing moves.
#include "game/travel/hyperspace/tunnel_effect_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace tunnel;

// A straight tunnel along +z, one unit per segment.
void Straight(TunnelSpline& spline) {
  for (uint32_t k = 0; k < spline.Capacity(); ++k) {
    spline.Points()[k] = oVector4(0.0f, 0.0f, static_cast<float>(k), 1.0f);
  }
}

TEST(TunnelEffectRulesTest, TheGeneratorGivesFifteenBitsAndRepeatsForASeed) {
  TunnelRandom a(7), b(7);
  for (int i = 0; i < 1000; ++i) {
    const uint32_t v = a.Next();
    ASSERT_LE(v, 32767u);
    ASSERT_EQ(v, b.Next());
  }
  TunnelRandom one(1);
  EXPECT_EQ(one.Next(), 41u) << "the classic sequence from seed 1";
  EXPECT_EQ(one.Next(), 18467u);
}

TEST(TunnelEffectRulesTest, TypesArePickedByWeightAndAnEmptyTableGivesNone) {
  const std::vector<float> weights = {1.0f, 0.0f, 3.0f};
  const struct {
    uint32_t random;
    int32_t type;
  } cases[] = {{0, 0}, {8191, 0}, {8192, 2}, {32767, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.random);
    EXPECT_EQ(PickEffectType(weights, 4.0f, c.random), c.type);
  }
  EXPECT_EQ(PickEffectType({}, 0.0f, 100), -1);
  EXPECT_EQ(PickEffectType({0.0f, 0.0f}, 0.0f, 0), -1) << "weights 0 spawn nothing";
  EXPECT_EQ(PickEffectType({1.0f}, NAN, 0), -1);
}

TEST(TunnelEffectRulesTest, TheTimerSpawnsAtItsRateAndSeveralInALongFrame) {
  TunnelRandom random;
  float timer = 0.5f;
  EXPECT_EQ(SpawnsDue(&timer, 0.25f, 1.0f, 1.0f, false, random), 0u);
  EXPECT_EQ(SpawnsDue(&timer, 0.25f, 1.0f, 1.0f, false, random), 1u);
  EXPECT_FLOAT_EQ(timer, 1.0f);
  EXPECT_EQ(SpawnsDue(&timer, 3.5f, 1.0f, 1.0f, false, random), 3u) << "a frame of several intervals";
  EXPECT_FLOAT_EQ(timer, 0.5f);
  EXPECT_EQ(SpawnsDue(&timer, 10.0f, 1.0f, 1.0f, true, random), 0u) << "after Stop nothing spawns";
  float zero = 0.0f;
  EXPECT_EQ(SpawnsDue(&zero, 0.1f, 0.0f, 0.0f, false, random), 1u) << "an interval of 0: one per update";
  EXPECT_EQ(SpawnsDue(&zero, 0.1f, NAN, NAN, false, random), 1u);
}

TEST(TunnelEffectRulesTest, TheAlphaFollowsTheTransitionAndTheVersionOnlyItsChanges) {
  AlphaSource source;
  float alpha = 0.0f;
  UpdateAlpha(&source, &alpha, false, false, 0.0f);
  EXPECT_EQ(source.version, 1u);
  UpdateAlpha(&source, &alpha, true, false, 0.25f);
  EXPECT_EQ(alpha, 0.25f);
  EXPECT_EQ(source.version, 2u);
  UpdateAlpha(&source, &alpha, true, false, 0.25f);
  EXPECT_EQ(source.version, 2u) << "unchanged";
  alpha = 1.0f;
  UpdateAlpha(&source, &alpha, false, true, 0.5f);
  EXPECT_EQ(alpha, 0.5f);
  EXPECT_EQ(source.version, 3u);
}

TEST(TunnelEffectRulesTest, ObjectsSitOffTheAxisAndComeInNearTheShip) {
  const oMatrix44 identity = oMatrix44::Identity();
  const struct {
    float distance;
    float radius;
  } cases[] = {{100.0f, 10.0f}, {50.0f, 10.0f}, {25.0f, 15.0f}, {0.0f, 20.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    // radial 10, near offset 20 within 50 of the ship; no roll.
    const oMatrix44 frame = LocalEffectFrame(identity, 0.0f, 10.0f, 20.0f, 50.0f, c.distance);
    EXPECT_NEAR(frame.Row(3).y(), c.radius, 1e-5);
    EXPECT_NEAR(frame.Row(3).x(), 0.0f, 1e-6);
  }
  const float pi = 3.14159265f;
  const oMatrix44 rolled = LocalEffectFrame(identity, pi / 2.0f, 10.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_NEAR(rolled.Row(3).x(), -10.0f, 1e-5) << "the roll turns the offset about the axis";
  EXPECT_NEAR(rolled.Row(0).y(), 1.0f, 1e-6);
  EXPECT_EQ(rolled.Row(3).w(), 1.0f);
}

TEST(TunnelEffectRulesTest, ThePrewarmFillsUntilAnObjectLeavesAndStopsWhenNothingSpawnsOrMoves) {
  TunnelSpline spline(8, 0);
  ASSERT_TRUE(spline.IsValid());
  Straight(spline);
  std::vector<TunnelFollower> followers;
  uint32_t made = 0;
  auto spawn = [&](float speed, float interval) {
    return [&, speed, interval](float* out) {
      followers.emplace_back(speed, 0.0f, &spline, true, 0u);
      ++made;
      *out = interval;
      return true;
    };
  };
  // Speed 1 and an interval of 1: one segment per spawn until the first
  // object leaves the eight segments.
  const uint32_t spawns = Prewarm(spawn(1.0f, 1.0f), followers, spline);
  EXPECT_GT(spawns, 3u);
  EXPECT_LE(spawns, 12u);
  EXPECT_EQ(spawns, made);

  // Nothing spawns: it ends at once.
  followers.clear();
  EXPECT_EQ(Prewarm([](float*) { return false; }, followers, spline), 0u);
  // Nothing moves (speed 0, or an interval of 0): it ends after one spawn.
  for (const auto& [speed, interval] : {std::pair{0.0f, 1.0f}, std::pair{1.0f, 0.0f}}) {
    SCOPED_TRACE(testing::Message() << speed << " " << interval);
    followers.clear();
    made = 0;
    EXPECT_EQ(Prewarm(spawn(speed, interval), followers, spline), 1u);
  }
}

}  // namespace
