/*
 * Tests a seeded run of particle effects and sounds, from the drawing of its elements to its
 * finish. Record lays out the activity's words in the fixture's block, a seed goes into the
 * parameter table, and Start then draws the elements with their parts, effects, scales and delays.
 * Update adds up time, starts the elements whose delay has been reached, and raises an end flag
 * and an end event ahead of the finish. Random results are checked by repeating seeds and by
 * bounds, the timed run by steps that add up exactly.
 */
#include "game/particles/activities/incrementing_sequence_effects.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/audio/audio_object.h"
#include "src/core/serialisation/random.h"
#include "tests/game/particles/particle_activity_fixture.h"

namespace {

using particle_activity_test::ParticleActivityTest;

// With fixed set, t0 and t1 bound the start time, in either order. Without it the element starts a
// random gap after the one before it, at most one mean interval long.
struct Timing {
  const char* part;
  bool fixed;
  float t0, t1;
};

// The defaults form a valid record with a length of exactly 0.75 and exactly four elements, so a
// test sets only the fields it is about. Null names are written as offset 0, meaning absent.
struct SequenceSpec {
  std::vector<Timing> timing;
  std::vector<std::pair<const char*, const char*>> events = {{"Sparks", "zap"}, {"Smoke", "hiss"}};
  float valueMin = 1.0f, valueMax = 2.0f;
  float length = 0.75f;
  uint16_t minCount = 4, maxCount = 4;
  const char* endFlag = "seq_over";
  float endFlagLead = 0.0f;
  const char* seedName = "seq_seed";
  const char* endEvent = nullptr;
  float endEventLead = 0.0f;
};

class IncrementingSequenceTest : public ParticleActivityTest {
 protected:
  void SetUp() override {
    ParticleActivityTest::SetUp();
    SeedGlobalRandom(99);
    for (int i = 0; i < 4; ++i) {
      const std::string name = "hull" + std::to_string(i);
      // hull i stands at x = 10 * (i + 1) and the origin node at z = 5, so a position tells which
      // node a sound or effect was placed on.
      rig_.AddNode(name.c_str(), oVector4(static_cast<float>(10 * (i + 1)), 0.0f, 0.0f, 1.0f), &rig_.world);
    }
    rig_.AddNode(IncrementingSequenceEffects::kOriginNode, oVector4(0.0f, 0.0f, 5.0f, 1.0f), &rig_.world);
    particles_.available = {"Sparks", "Smoke"};
  }
  void Record(const SequenceSpec& r) {
    std::vector<SequenceTimingEntry> timing;
    for (const Timing& t : r.timing) timing.push_back({Text(t.part), t.fixed ? 1 : 0, t.t0, t.t1});
    // The event table's 12-byte rows, written word by word: the reader's
    // stride must be the record's.
    std::vector<std::array<uint32_t, 3>> events;
    for (const auto& [effect, sound] : r.events)
      events.push_back({Text(effect), sound != nullptr ? Text(sound) : 0, 0});
    Word(4, timing.empty() ? 0 : Table(timing));
    Word(8, static_cast<uint32_t>(timing.size()));
    Word(12, events.empty() ? 0 : Table(events));
    Word(16, static_cast<uint32_t>(events.size()));
    Float(20, r.valueMin);
    Float(24, r.valueMax);
    Float(28, r.length);
    // Both 16-bit counts share this word, the minimum in the low half: 3 and 9 make 0x00090003.
    Word(32, r.minCount | (static_cast<uint32_t>(r.maxCount) << 16));
    Word(36, 1);
    Word(40, r.endFlag != nullptr ? Text(r.endFlag) : 0);
    Float(44, r.endFlagLead);
    Word(48, r.seedName != nullptr ? Text(r.seedName) : 0);
    Word(52, r.endEvent != nullptr ? Text(r.endEvent) : 0);
    Float(56, r.endEventLead);
  }
  // Has to come before Start, which draws the whole run from this value.
  void SetSeed(int32_t seed) { *params_->GetOrInsertInt("seq_seed") = seed; }

  // A copy of one run's draws, which outlives the activity so that two runs can be compared. Parts
  // compare by pointer, which works because the runs share one rig, and floats compare exactly, so
  // a single differing draw shows.
  struct Drawn {
    std::vector<const KinematicOutput*> parts;
    std::vector<std::string> effects;
    std::vector<float> scales, delays;
    float duration;
    bool operator==(const Drawn&) const = default;
  };
  static Drawn Take(const IncrementingSequenceEffects& a) {
    Drawn d{{}, {}, {}, {}, a.Duration()};
    for (const auto& e : a.Elements()) {
      d.parts.push_back(e.part);
      d.effects.push_back(e.effectName != nullptr ? e.effectName : "");
      d.scales.push_back(e.scale);
      d.delays.push_back(e.delay);
    }
    return d;
  }
  bool EndFlag() { return *params_->GetOrInsertBool("seq_over", true); }
};

TEST(IncrementingSequenceDraws, TheMinimalStandardGeneratorGivesTheRangesDraws) {
  // 48271 and 182605794 are the generator's first two values from seed 1.
  uint32_t state = 1;
  EXPECT_EQ(IncrementingSequenceEffects::DrawInt(&state, 0, 10), 1);  // 48271 mod 10
  EXPECT_EQ(state, 48271u);
  EXPECT_EQ(IncrementingSequenceEffects::DrawInt(&state, 3, 3), 3);  // equal bounds: no step
  EXPECT_EQ(state, 48271u);
  // 182605794 / 2^31 is about 0.085, so the result is about 2 + 0.085 * 2 = 2.17.
  EXPECT_FLOAT_EQ(IncrementingSequenceEffects::DrawFloat(&state, 2.0f, 4.0f),
                  2.0f + 182605794.0f / 2147483648.0f * 2.0f);
  // The copy steps ahead to learn the next value and leaves state untouched for the call under
  // test. The range is 10 wide with its upper bound excluded, so the result lies between -5 and 4.
  uint32_t copy = state;
  const auto next = static_cast<int32_t>(MinStd::Next(&copy) % 10);
  EXPECT_EQ(IncrementingSequenceEffects::DrawInt(&state, -5, 5), -5 + next);
}

TEST_F(IncrementingSequenceTest, AFixedSeedDrawsTheSameRunAndAnotherSeedAnother) {
  SequenceSpec r;
  // Unequal counts and a length other than 0.75 make the count and the length random too, so they
  // take part in the comparison of runs.
  r.minCount = 3;
  r.maxCount = 9;
  r.length = 0.3f;
  Record(r);
  auto draw = [&](int32_t seed) {
    SetSeed(seed);
    auto a = Make<IncrementingSequenceEffects>();
    EXPECT_TRUE(a->IsRecordValid()) << a->RefusedReason();
    a->Start();
    Drawn d = Take(*a);
    a->Stop();
    return d;
  };
  const Drawn first = draw(7);
  EXPECT_EQ(draw(7), first);
  EXPECT_EQ(draw(0), draw(1));  // a seed of 0 is 1
  EXPECT_NE(draw(8), first);
  // Without a timing table the parts come from the rig's list and the start
  // times are jittered over regular steps of the mean interval.
  const size_t n = first.parts.size();
  ASSERT_GE(n, 3u);
  ASSERT_LT(n, 9u);
  // The run is cut into n equal steps and element i starts somewhere within step i: a duration of
  // 0.6 with 4 elements gives steps of 0.15, and element 2 starts between 0.30 and 0.45.
  const float mean = first.duration / static_cast<float>(n);
  for (size_t i = 0; i < n; ++i) {
    EXPECT_NE(first.parts[i], nullptr);
    EXPECT_GE(first.delays[i], mean * static_cast<float>(i) - 1e-6f);
    EXPECT_LE(first.delays[i], mean * static_cast<float>(i + 1) + 1e-6f);
    EXPECT_GE(first.scales[i], 1.0f);
    EXPECT_LE(first.scales[i], 2.0f);
  }
  EXPECT_GE(first.duration, 0.3f);
  EXPECT_LE(first.duration, 0.75f);
  // Each element's effect is an entry of the event table, the second entry
  // among them.
  size_t smoke = 0;
  // Looks at two runs together, since a single short one could by chance draw no Smoke.
  for (const Drawn& d : {first, draw(8)}) {
    for (const std::string& effect : d.effects) {
      EXPECT_TRUE(effect == "Sparks" || effect == "Smoke") << "'" << effect << "'";
      smoke += effect == "Smoke" ? 1 : 0;
    }
  }
  EXPECT_GT(smoke, 0u);
}

TEST_F(IncrementingSequenceTest, TheLengthAndCountFollowTheRecordsBounds) {
  struct Case {
    float length;
    uint16_t minCount, maxCount;
    float lengthLow, lengthHigh;
    size_t countLow, countHigh;  // inclusive
  };
  // The length is drawn between 0.75 and the record's length, whichever of them is smaller. The
  // count is drawn from the smaller bound up to but not including the larger, so 2 and 5 give 2 to
  // 4; equal bounds give that count itself.
  const Case cases[] = {
      {0.75f, 4, 4, 0.75f, 0.75f, 4, 4},  // 0.75 exactly, equal counts
      {0.25f, 2, 5, 0.25f, 0.75f, 2, 4},  // the upper count excluded
      {2.0f, 5, 2, 0.75f, 2.0f, 2, 4},    // counts the wrong way round: swapped
      {0.75f, 0, 0, 0.75f, 0.75f, 0, 0},  // no elements
  };
  for (const Case& c : cases) {
    SequenceSpec r;
    r.length = c.length;
    r.minCount = c.minCount;
    r.maxCount = c.maxCount;
    Record(r);
    // A single draw could miss a wrong bound, so each case is repeated over 25 seeds.
    for (int32_t seed = 1; seed <= 25; ++seed) {
      SetSeed(seed);
      auto a = Make<IncrementingSequenceEffects>();
      a->Start();
      if (c.lengthLow == c.lengthHigh) {
        EXPECT_EQ(a->Length(), c.lengthLow);
      } else {
        EXPECT_GE(a->Length(), c.lengthLow);
        EXPECT_LE(a->Length(), c.lengthHigh);
      }
      EXPECT_GE(a->Elements().size(), c.countLow) << c.minCount << "-" << c.maxCount;
      EXPECT_LE(a->Elements().size(), c.countHigh) << c.minCount << "-" << c.maxCount;
      a->Stop();
    }
  }
}

TEST_F(IncrementingSequenceTest, ATimingTableFixesThePartsAndTimes) {
  SequenceSpec r;
  r.minCount = r.maxCount = 4;
  // Three rows for four elements: a fixed time, a random gap, a fixed range with its bounds
  // reversed and an unknown part, and then one element past the end of the table.
  r.timing = {{"hull2", true, 0.2f, 0.2f}, {"hull0", false, 0.0f, 0.0f}, {"nowhere", true, 0.5f, 0.4f}};
  Record(r);
  SetSeed(3);
  auto a = Make<IncrementingSequenceEffects>();
  ASSERT_TRUE(a->IsRecordValid()) << a->RefusedReason();
  a->Start();
  const auto& e = a->Elements();
  ASSERT_EQ(e.size(), 4u);
  // The mean interval is 0.1875, so the second element starts between 0.2 and 0.3875; the zeros in
  // its own row do not count.
  const float mean = 0.75f / 4.0f;
  EXPECT_EQ(e[0].part, rig_.FindOutput("hull2"));
  EXPECT_FLOAT_EQ(e[0].delay, 0.2f);  // fixed, t0 = t1
  EXPECT_EQ(e[1].part, rig_.FindOutput("hull0"));
  EXPECT_GE(e[1].delay, 0.2f);  // adds a draw in [0, mean]
  EXPECT_LE(e[1].delay, 0.2f + mean);
  EXPECT_EQ(e[2].part, nullptr);  // an unknown part: the rig's own place
  EXPECT_GE(e[2].delay, 0.4f);    // fixed between the bounds the wrong way round
  EXPECT_LE(e[2].delay, 0.5f);
  // Past the table: one of its entries at random.
  EXPECT_TRUE(e[3].part == rig_.FindOutput("hull2") || e[3].part == rig_.FindOutput("hull0") || e[3].part == nullptr);
  a->Stop();
}

TEST_F(IncrementingSequenceTest, TheRunPlaysEachElementAtItsDelayThenRaisesTheEndAndFinishes) {
  SequenceSpec r;
  r.minCount = r.maxCount = 3;
  r.events = {{"Sparks", "zap"}};
  // The run ends at the last delay, 0.5, not at the length of 0.75, and both lead times count back
  // from there. The times are sums of powers of two, so the added steps meet them exactly; with
  // values such as 0.1 rounding could push an event into the next step.
  r.timing = {{"hull1", true, 0.125f, 0.125f}, {"hull3", true, 0.375f, 0.375f}, {"hull0", true, 0.5f, 0.5f}};
  r.endFlagLead = 0.0625f;
  r.endEvent = "seq_end";
  r.endEventLead = 0.25f;
  Record(r);
  SetSeed(5);
  *params_->GetOrInsertBool("seq_over") = true;
  ship_.self = true;
  auto a = Make<IncrementingSequenceEffects>();
  ASSERT_TRUE(a->IsRecordValid()) << a->RefusedReason();
  a->Start();
  EXPECT_FALSE(EndFlag());  // lowered at the start
  EXPECT_TRUE(a->IsBlocking());
  ASSERT_NE(a->EndSound(), nullptr);
  EXPECT_FLOAT_EQ(a->EndSound()->Position().Lane(2), 5.0f);  // at "Ship_Origin"
  // The sounds already exist after Start, before any element has played, and stand at their parts:
  // element 1 is on hull3, at x = 40.
  for (const auto& e : a->Elements()) {
    ASSERT_TRUE(e.sound);
    EXPECT_EQ(std::string(e.sound.Get()->Name().Text()).rfind("Sparks_id_", 0), 0u) << e.sound.Get()->Name().Text();
  }
  EXPECT_FLOAT_EQ(a->Elements()[1].sound.Get()->Position().Lane(0), 40.0f);  // at its part

  struct Step {
    float dt;
    size_t started;
    bool endFlag, endEvent, finished;
    float rigY = 0.0f;  // the rig's place during the frame
  };
  const Step steps[] = {
      {0.0625f, 0, false, false, false},       {0.0625f, 1, false, false, false},  // 0.125: the first one
      {0.125f, 1, false, true, false},                                             // 0.25 = 0.5 - 0.25: the end event
      {0.125f, 2, false, true, false},                                             // 0.375: the second
      {0.0625f, 2, true, true, false, 100.0f},  // 0.4375 = 0.5 - 0.0625: the end flag
      {0.0625f, 3, true, true, true, 100.0f},   // 0.5: the last, finished
  };
  for (const Step& s : steps) {
    // Set before Update, which places the started effects from it. The last two steps use y = 100,
    // and the first effect must end up there at x = 20, the place of hull1.
    rig_.world.translation = oVector4(0.0f, s.rigY, 0.0f, 1.0f);
    // Update returns true in the step that finishes the run, and IsBlocking turns false in that
    // same step.
    const bool left = a->Update(s.dt);
    size_t started = 0;
    for (const auto& e : a->Elements()) started += e.started ? 1 : 0;
    EXPECT_EQ(started, s.started) << a->Elapsed();
    EXPECT_EQ(EndFlag(), s.endFlag) << a->Elapsed();
    EXPECT_EQ(Posted("seq_end"), s.endEvent ? 1u : 0u) << a->Elapsed();
    EXPECT_EQ(left, s.finished) << a->Elapsed();
    EXPECT_EQ(a->IsBlocking(), !s.finished) << a->Elapsed();
  }
  EXPECT_EQ(Posted("zap"), 3u);
  std::vector<LocationParticle*> handles = particles_.Handles();
  ASSERT_EQ(handles.size(), 3u);
  const auto& first = a->Elements()[0];
  ASSERT_TRUE(first.effect);
  EXPECT_TRUE(first.effect->emitting);
  EXPECT_FLOAT_EQ(first.effect->firstScale, first.scale);
  // A started effect follows its part while the run plays.
  EXPECT_FLOAT_EQ(first.effect->transform.translation.Lane(0), 20.0f);
  EXPECT_FLOAT_EQ(first.effect->transform.translation.Lane(1), 100.0f);
  // Finishing the run leaves the first effect emitting, as checked above; it is Stop that ends the
  // effects.
  a->Stop();
  for (LocationParticle* h : handles) EXPECT_FALSE(h->emitting);
}

TEST_F(IncrementingSequenceTest, ARecordThatFailsItsChecksIsRefused) {
  enum Spoil { kNothing, kOutside, kNan, kInfinite };
  struct Case {
    const char* what;
    uint32_t offset;
    Spoil spoil;
    uint32_t words;
  };
  // The offsets are those written by Record. The last word lies at byte 56, so a whole record
  // takes 15 words and a count of 14 cuts off the final lead time.
  const Case cases[] = {
      {"short record", 0, kNothing, 14},
      {"timing table outside", 4, kOutside, kBlockWords},
      {"event table outside", 12, kOutside, kBlockWords},
      {"length not a number", 28, kNan, kBlockWords},
      {"lead time infinite", 44, kInfinite, kBlockWords},
      {"end event name outside", 52, kOutside, kBlockWords},
  };
  for (const Case& c : cases) {
    SequenceSpec r;
    r.timing = {{"hull0", true, 0.1f, 0.1f}};
    Record(r);
    if (c.spoil == kOutside) Word(c.offset, OutsideSlot());
    if (c.spoil == kNan) Float(c.offset, std::numeric_limits<float>::quiet_NaN());
    if (c.spoil == kInfinite) Float(c.offset, std::numeric_limits<float>::infinity());
    // Built directly instead of through Make, so that the case can choose the word count.
    IncrementingSequenceEffects a(&owner_, Block(), c.words);
    EXPECT_FALSE(a.IsRecordValid()) << c.what;
  }
  SequenceSpec r;
  Record(r);
  // The unspoiled record must pass, here without a timing table or an end event: a 0 in those
  // slots means absent, not outside the data.
  IncrementingSequenceEffects sound(&owner_, Block(), kBlockWords);
  EXPECT_TRUE(sound.IsRecordValid()) << sound.RefusedReason();
}

TEST_F(IncrementingSequenceTest, WithoutASeedNameTheGlobalGeneratorSeedsTheRun) {
  SequenceSpec r;
  // Leaves 0 in the seed name's slot, so the run takes its seed from the global generator, which
  // draw resets before each start.
  r.seedName = nullptr;
  r.minCount = 2;
  // Up to 39 elements, with a random count, make it very unlikely that two different seeds draw
  // the same run.
  r.maxCount = 40;
  Record(r);
  auto draw = [&](int32_t global) {
    SeedGlobalRandom(global);
    auto a = Make<IncrementingSequenceEffects>();
    a->Start();
    Drawn d = Take(*a);
    a->Stop();
    return d;
  };
  EXPECT_EQ(draw(11), draw(11));
  EXPECT_NE(draw(11), draw(12));
}

}  // namespace
