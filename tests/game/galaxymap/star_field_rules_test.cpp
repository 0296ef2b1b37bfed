// The star field's per-star rules: kinds, fading in, sprite sizes,
// companions, stalks, colour packing and the nearby list.
#include "game/galaxymap/star_field_rules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace star_field;

// The cases sit on both sides of the edges. Kind 46 is drawn although 45 and 47 are not, so a
// single upper bound after 43 would fail here.
TEST(StarFieldRules, OnlyStarKindsAreDrawnAsSprites) {
  struct Case {
    uint32_t kind;
    bool drawn;
  } cases[] = {{0, true},   {31, true},  {32, true}, {41, true},  {42, true},  {43, true},
               {44, false}, {45, false}, {46, true}, {47, false}, {63, false}, {64, false}};
  for (const Case& c : cases) EXPECT_EQ(DrawsKind(c.kind), c.drawn) << c.kind;
}

TEST(StarFieldRules, AStarAtTheFadeFloorTakes20Point2SecondsToShowFully) {
  // Starts far below the floor, so the zero-length step on the next line shows the clamp alone,
  // with no time passing.
  float fade = -200.0f;
  EXPECT_EQ(StepFade(&fade, 0.0f), kFadeFloor);  // clamped below
  uint32_t frames = 0, hiddenFrames = 0;
  // The limit of 1000 frames ends the loop if the fade stalls below 1; the frame count then fails
  // instead of the test hanging.
  while (fade < 1.0f && frames < 1000) {
    if (StepFade(&fade, 0.1f) < 0.0f) ++hiddenFrames;
    ++frames;
  }
  EXPECT_EQ(frames, 202u);        // 20.2 s
  // Frames 1 to 199 return a negative fade, frame 200 is the first that does not, and frame 202
  // reaches 1. Nearly the whole wait is therefore hidden and the visible part takes about 0.2 s.
  EXPECT_EQ(hiddenFrames, 199u);  // negative until 20 s
  // One more second leaves the value at exactly 1, which shows the upper clamp.
  EXPECT_EQ(StepFade(&fade, 1.0f), 1.0f);
}

TEST(StarFieldRules, LargeStarsGrowAlongTheRamp) {
  struct Case {
    float lightYears;
    float factor;
  } cases[] = {
      {1.0f, 1.0f},
      {2.8735f, 1.0f},                    // at s0: no growth yet
      {15.0f, 1.935f + 1.0f},             // o = 1, q = 0
      {82.5f, 1.935f + 1.0f + 1.0f},      // q = 0.5
      {150.0f, 1.935f + 1.0f + 2.0f},     // both at their ends
      {100000.0f, 1.935f + 1.0f + 2.0f},  // clamped
  };
  for (const Case& c : cases) {
    // The field counts 1/32768ths of a light year: 15 light years become 491520. The largest case
    // gives 3276800000, which fits an unsigned 32-bit field but not a signed one.
    const uint32_t field = static_cast<uint32_t>(c.lightYears * 32768.0f);
    // With 2.0 and 0.5 as the first two arguments the expected size is the bare growth factor.
    // Between 15 and 150 light years it rises by 2q: 82.5 lies halfway, so q = 0.5 adds 1.
    EXPECT_NEAR(SpriteSize(2.0f, 0.5f, field), c.factor, 1e-4f) << c.lightYears;
  }
}

TEST(StarFieldRules, CompanionsAreOnePerThreeAndEachDimmerThanTheLast) {
  const SystemAddress star = SystemAddress::PackSystem(6000, 4000, 6000, 3, 17);
  const oVector4 p(100.0f, 200.0f, 300.0f, 0.0f);
  std::vector<Companion> companions;
  Companions(star, 2, p, 1.0f, &companions);
  EXPECT_TRUE(companions.empty());
  // Seven thirds round down to two companions, just as the count of 2 above gave none.
  Companions(star, 7, p, 1.0f, &companions);
  ASSERT_EQ(companions.size(), 2u);
  // The chain starts from the star's own size of 1: the first companion falls in [0.5, 0.8), and
  // the second is measured against the first, not against the star.
  float previous = 1.0f;
  for (const Companion& c : companions) {
    EXPECT_GE(c.size, previous * 0.5f);
    EXPECT_LT(c.size, previous * 0.8f);
    previous = c.size;
    EXPECT_LE(std::fabs(c.position.x() - p.x()), 0.25f);
    EXPECT_LE(std::fabs(c.position.y() - p.y()), 0.25f);
    EXPECT_LE(std::fabs(c.position.z() - p.z()), 0.25f);
  }
  // The same address gives the same companions; another address others.
  std::vector<Companion> again, other;
  Companions(star, 7, p, 1.0f, &again);
  // Just the last number of the address differs, 18 for 17, and that is enough to move the
  // companions.
  Companions(SystemAddress::PackSystem(6000, 4000, 6000, 3, 18), 7, p, 1.0f, &other);
  EXPECT_EQ(again[1].size, companions[1].size);
  EXPECT_EQ(again[0].position.x(), companions[0].position.x());
  EXPECT_NE(other[0].position.x(), companions[0].position.x());
}

TEST(StarFieldRules, StalksWidthsAndColourPacking) {
  // The limit is strict and works on the height difference in either direction: 0.1 itself needs
  // no stalk, 0.25 does.
  EXPECT_FALSE(NeedsStalk(oVector4(0.0f, 0.0f, 0.0f, 0.0f), 0.1f));  // exactly 0.1 below
  EXPECT_FALSE(NeedsStalk(oVector4(0.0f, 0.1f, 0.0f, 0.0f), 0.0f));  // exactly 0.1 above
  EXPECT_TRUE(NeedsStalk(oVector4(0.0f, 0.25f, 0.0f, 0.0f), 0.0f));
  // 2 x 1.5 x 3.5 / 7 = 1.5. At distance 70 the same formula would give 30, so the next line shows
  // the cap at twice the width.
  EXPECT_FLOAT_EQ(WorkingStalkWidth(1.5f, 3.5f), 1.5f);   // 2w x d / 7
  EXPECT_FLOAT_EQ(WorkingStalkWidth(1.5f, 70.0f), 3.0f);  // 2w
  struct Case {
    // Values outside -1 to 1 are clamped first, and the scale is 32767 on both sides, so -1 packs
    // to -32767 and not -32768. The half, 16383.5, becomes 16384, which plain truncation would
    // miss.
    float value;
    int16_t packed;
  } cases[] = {{0.0f, 0}, {1.0f, 32767}, {-1.0f, -32767}, {2.0f, 32767}, {-3.0f, -32767}, {0.5f, 16384}};
  for (const Case& c : cases) EXPECT_EQ(PackSnorm16(c.value), c.packed) << c.value;
}

TEST(StarFieldRules, TheNearbyListHoldsAtMost200StarsWithinTheRadius) {
  NearbyStars nearby;
  const oVector4 camera(0.0f, 0.0f, 0.0f, 0.0f);
  // A star beyond the radius is refused and takes no slot, since all 200 offers that follow still
  // fit.
  EXPECT_FALSE(nearby.Offer(oVector4(11.0f, 0.0f, 0.0f, 0.0f), camera, 10.0f));
  // The same position is offered each time, so the list must count offers and not filter
  // duplicates.
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(nearby.Offer(oVector4(1.0f, 0.0f, 0.0f, 0.0f), camera, 10.0f)) << i;
  EXPECT_FALSE(nearby.Offer(oVector4(1.0f, 0.0f, 0.0f, 0.0f), camera, 10.0f));  // the 201st
  EXPECT_EQ(nearby.Entries().size(), 200u);
  EXPECT_FLOAT_EQ(nearby.Entries()[0].distance, 1.0f);
}

// The map's sound as the star field reaches it: its star value, and the
// records it is handed (in the order they came).
struct Sound final : IAudioGalaxyMap {
  bool IsReady() const override { return true; }
  void OpenMap() override {}
  void CloseMap() override {}
  bool IsClosed() const override { return false; }
  const void* GetAudioDescription() const override { return nullptr; }
  int32_t GetMaxStarEmitters() const override { return 3; }
  float GetStarValue() const override { return radius; }
  const GalaxyMapStarRecord* GetStarsBegin() const override { return nullptr; }
  const GalaxyMapStarRecord* GetStarsEnd() const override { return nullptr; }
  void SetNearbyStars(GalaxyMapStarRecord* records, uint32_t count) override {
    ++calls;
    // Copies the records, because the list behind the pointer is emptied once it has been handed
    // over.
    handed.assign(records, records + count);
  }
  float radius = 0.0f;
  int calls = 0;
  std::vector<GalaxyMapStarRecord> handed;
};

TEST(StarFieldRules, TheNearbyStarsLieWithinTheSoundsStarValueAndAreHandedToItEachFrame) {
  Sound sound;
  sound.radius = 30.0f;
  EXPECT_EQ(NearbyRadius(&sound), 30.0f);
  EXPECT_EQ(NearbyRadius(nullptr), 0.0f) << "no sound, no star is near";

  const oVector4 camera(100.0f, 50.0f, 20.0f, 1.0f);
  NearbyStars nearby;
  // The radius is inclusive: 30 is kept and 30.01 is dropped. The camera is away from the origin,
  // so a distance measured from the origin would give the wrong stars.
  const float xs[] = {20.0f, 30.0f, 30.01f, 5.0f};  // distances along x
  for (float x : xs) nearby.Offer(camera + oVector4(x, 0.0f, 0.0f, 0.0f), camera, NearbyRadius(&sound));
  nearby.HandTo(&sound);
  EXPECT_EQ(sound.calls, 1);
  ASSERT_EQ(sound.handed.size(), 3u) << "30.01 lies beyond the radius";
  const float distances[] = {20.0f, 30.0f, 5.0f};
  for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(sound.handed[i].distance, distances[i]) << i;
  EXPECT_TRUE(nearby.Entries().empty()) << "emptied for the next frame";

  nearby.HandTo(&sound);
  EXPECT_EQ(sound.calls, 2) << "an empty frame is handed over too";
  EXPECT_TRUE(sound.handed.empty());

  // Puts one star at the camera itself, distance 0, so that the list has something to empty in the
  // call without a sound.
  nearby.Offer(camera, camera, 1.0f);
  nearby.HandTo(nullptr);
  EXPECT_TRUE(nearby.Entries().empty()) << "without a sound the list is still emptied";
}

}  // namespace
