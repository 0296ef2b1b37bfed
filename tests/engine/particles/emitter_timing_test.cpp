// Emitter timing: start delay, continuous and cycled emission, key
// interpolation, events and start speed curves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/particles/emitter_state.h"
#include "tests/engine/particles/particle_fixture.h"

namespace {

class RecordingListener final : public ParticleEffectListener {
 public:
  virtual ~RecordingListener() = default;
  void OnEvent(EmitterState*, const oStringA& name) override { heard.emplace_back(name.Text()); }
  std::vector<std::string> heard;
};

class EmitterTimingTest : public ParticleEffectFixture {
 protected:
  // One emitter of mode, delay and duration; keys {time, rate, gap}.
  void Bind(int32_t mode, float delay, float duration, std::vector<EmitterKey> keys,
            std::vector<ParticleEmitterSource::Event> events = {}) {
    ParticleEffectSource s;
    ParticleEmitterSource e;
    e.desc.emissionMode = mode;
    e.desc.startDelay = delay;
    e.desc.cycleDuration = duration;
    e.keys = std::move(keys);
    e.events = std::move(events);
    s.emitters.push_back(e);
    Load(s);
    ASSERT_TRUE(FixUp()) << message_.Text();
    state_.BindDescription(header_->emitters.Get(), nullptr);
    state_.listener = &listener_;
    state_.timing = EmitterTiming::kWaiting;
  }

  // The counts of steps of dt.
  std::vector<int32_t> Run(int steps, float dt) {
    std::vector<int32_t> counts;
    for (int i = 0; i < steps; ++i) counts.push_back(state_.UpdateEmission(dt, &remainder_));
    return counts;
  }

  EmitterState state_;
  RecordingListener listener_;
  float remainder_ = -99.0f;
};

EmitterKey TimingKey(float time, float rate, float gap = 0.0f) {
  EmitterKey k{};
  k.time = time;
  k.rate = rate;
  k.gap = gap;
  return k;
}

TEST_F(EmitterTimingTest, TheStartDelayPassesBeforeTheFirstEmission) {
  // Delay 2 s at 0.5 s steps: the fifth step (2.5 s > 2 s) carries 0.5 s
  // into continuous emission at 10 per second.
  Bind(0, 2.0f, 0.0f, {TimingKey(0, 10)});
  EXPECT_EQ(Run(5, 0.5f), (std::vector<int32_t>{0, 0, 0, 0, 5}));
  EXPECT_EQ(state_.timing, EmitterTiming::kEmitting);
  EXPECT_FLOAT_EQ(remainder_, 0.0f);
  // Then one particle per tenth of a second, the first at once.
  EXPECT_EQ(Run(2, 0.25f), (std::vector<int32_t>{3, 2}));
}

TEST_F(EmitterTimingTest, ContinuousEmissionWithoutARateResetsItsClock) {
  for (float rate : {0.0f, -5.0f}) {
    Bind(0, 0.0f, 0.0f, {TimingKey(0, rate)});
    EXPECT_EQ(Run(3, 0.5f), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(state_.time, 0.0f);
    Release();
  }
}

TEST_F(EmitterTimingTest, AHugeRateCountsAtMostTheLargestCount) {
  Bind(0, 0.0f, 0.0f, {TimingKey(0, 1e30f)});
  EXPECT_EQ(Run(1, 1.0f)[0], 2147483647);
}

TEST_F(EmitterTimingTest, ACycleOfNoDurationBurstsItsRateOncePerCycle) {
  // Repeating, gap 0.25 s: a burst of 7; the gap counts from the 0.1 s
  // left of the burst's step, so the next cycle starts in the third step.
  Bind(2, 0.0f, 0.0f, {TimingKey(0, 7.9f, 0.25f)});
  EXPECT_EQ(Run(1, 0.1f)[0], 7);
  EXPECT_EQ(state_.timing, EmitterTiming::kBetween);
  EXPECT_EQ(Run(2, 0.1f), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(state_.timing, EmitterTiming::kEmitting);
  EXPECT_EQ(Run(1, 0.1f)[0], 7);
}

TEST_F(EmitterTimingTest, OneCycleFinishesInTheStepAfterItEnds) {
  // One second at 10 per second in quarter-second steps. The first step
  // starts its clock at the time carried out of the (zero) delay and adds
  // its own step; the last one stops 0.01 s short of the cycle's end.
  Bind(1, 0.0f, 1.0f, {TimingKey(0, 10), TimingKey(1, 10)});
  EXPECT_EQ(Run(4, 0.25f), (std::vector<int32_t>{5, 3, 2, 3}));
  EXPECT_EQ(state_.timing, EmitterTiming::kBetween);
  EXPECT_EQ(Run(1, 0.25f)[0], 0);
  EXPECT_EQ(state_.timing, EmitterTiming::kFinished);
  EXPECT_EQ(Run(3, 0.25f), (std::vector<int32_t>{0, 0, 0}));
}

TEST_F(EmitterTimingTest, KeysAreInterpolatedAtTheCycleFraction) {
  EmitterKey a = TimingKey(0, 10, 1);
  EmitterKey b = TimingKey(1, 20, 3);
  a.colour[0] = 0;
  b.colour[0] = 255;
  a.shape[3] = 1;
  b.shape[3] = 3;
  Bind(1, 0.0f, 2.0f, {a, b});
  state_.UpdateEmission(1.0f, &remainder_);
  EXPECT_FLOAT_EQ(state_.cycleFraction, 0.5f);
  EXPECT_FLOAT_EQ(state_.key.rate, 15.0f);
  EXPECT_FLOAT_EQ(state_.key.gap, 2.0f);
  EXPECT_EQ(state_.key.colour[0], 128);  // 127.5 rounded
  EXPECT_FLOAT_EQ(state_.key.shape[3], 2.0f);
  EXPECT_FLOAT_EQ(state_.previousShape[3], 1.0f);
}

TEST_F(EmitterTimingTest, AnEventFiresOnceItsTimeHasPassedAndOnceInTheEmittersLife) {
  Bind(2, 0.0f, 1.0f, {TimingKey(0, 1, 0.0f)}, {{"Flash", 0.5f}, {"Early", 0.1f}});
  Run(2, 0.25f);  // u = 0.5: "Flash" at exactly u waits
  EXPECT_EQ(listener_.heard, (std::vector<std::string>{"Early"}));
  Run(1, 0.25f);
  EXPECT_EQ(listener_.heard, (std::vector<std::string>{"Early", "Flash"}));
  Run(12, 0.25f);  // further cycles
  EXPECT_EQ(listener_.heard.size(), 2u);
}

TEST(EmitterCurve, ValuesAreInterpolatedWithinTheSegmentOfU) {
  const SpeedKey keys[] = {{0.0f, 1.0f, 2.0f, 0}, {0.5f, 3.0f, 6.0f, 0}, {1.0f, 5.0f, 6.0f, 0}};
  struct Case {
    uint32_t count;
    float u;
    float a, b;
  } cases[] = {
      {3, 0.25f, 2.0f, 4.0f}, {3, 0.5f, 3.0f, 6.0f}, {3, 0.75f, 4.0f, 6.0f},
      {3, -1.0f, 1.0f, 2.0f}, {3, 2.0f, 5.0f, 6.0f}, {1, 0.75f, 1.0f, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.u);
    float out[2];
    EmitterCurve::Evaluate(keys, c.count, sizeof(SpeedKey), c.u, out);
    EXPECT_FLOAT_EQ(out[0], c.a);
    EXPECT_FLOAT_EQ(out[1], c.b);
  }
}

}  // namespace
