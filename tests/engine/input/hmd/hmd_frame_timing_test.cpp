/*
 * Checks the predicted eye and scan-out times of HmdFrameTiming and the picture fade that runs
 * when head tracking is lost or regained. The timing is driven through the global gFrameUpdateHub
 * with a scripted runtime clock, so a test opens the device, starts the timing and then runs a
 * frame before it reads predictions. PictureFade is stepped directly with Advance, and a recording
 * sink shows which values it hands on. The two meet in Configure, which takes the prediction scale
 * that switches the timing on or off.
 */
#include "engine/input/hmd/hmd_frame_timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/hmd/shmd.h"

namespace {

constexpr double kInterval = 1.0 / 75.0;

class FrameTimingTest : public ::testing::Test {
 protected:
  // Can be called repeatedly in one test, creating the same device_ again under a new script. A
  // failed ASSERT_TRUE leaves just this helper, and the calling test carries on.
  void Open(int32_t scanOutKind) {
    shmd::Script s;
    s.desc = shmd::VirtualDesc(shmd::kKindDK2);
    s.timing = {static_cast<float>(kInterval), 0.004f, 0.006f, scanOutKind};
    s.startTime = 100.0;
    shmd::SetScript(s);
    ASSERT_TRUE(device_.Create(0, 0));
  }
  // Several tests have already stopped the timing by now, so Stop has to accept being called
  // again.
  void TearDown() override {
    timing_.Stop();
    shmd::ClearScript();
  }
  // The 1/60 s step does not enter the predictions, which use the runtime's clock: LastUpdate
  // stays at 100.0 after a frame until AdvanceClock moves it.
  static void Frame() {
    float dt = 1.0f / 60.0f;
    gFrameUpdateHub.Run(&dt);
  }

  // Declared before timing_ and therefore destroyed after it, since timing_ is given this device's
  // address.
  HmdDevice device_;
  HmdFrameTiming timing_;
};

TEST_F(FrameTimingTest, EyeTimesFollowTheScanOutKind) {
  const double interval = static_cast<float>(kInterval);
  // The two latencies are averaged and 0.013 is added: 0.005 + 0.013 = 0.018 s. With two intervals
  // of 1/75 s after 100.0, base is about 100.0447 and mid about 100.0513.
  const double latency = (static_cast<double>(0.004f) + static_cast<double>(0.006f)) * 0.5 + 0.013;
  const double base = interval * 2.0 + 100.0 + latency;
  const double mid = base + interval / 2;
  // Kind 1 shows both eyes at mid frame, kind 2 the left eye a quarter and the right eye three
  // quarters into the scan, and kind 3 the reverse. For 0 and 9 the scan has no length: start and
  // end both fall on mid.
  struct Case {
    int32_t kind;
    double eye0, eye1, scanStart, scanEnd;
  } cases[] = {
      {1, mid, mid, base, base + interval},
      {2, base + interval / 4, base + 3 * interval / 4, base, base + interval},
      {3, base + 3 * interval / 4, base + interval / 4, base, base + interval},
      {0, mid, mid, mid, mid},
      {9, mid, mid, mid, mid},
  };
  for (const Case& c : cases) {
    Open(c.kind);
    timing_.Start(&device_, true);
    Frame();
    EXPECT_DOUBLE_EQ(timing_.LastUpdate(), 100.0) << c.kind;
    EXPECT_NEAR(timing_.MidFrame(), mid, 1e-9) << c.kind;
    EXPECT_NEAR(timing_.EyeTime(0), c.eye0, 1e-9) << c.kind;
    EXPECT_NEAR(timing_.EyeTime(1), c.eye1, 1e-9) << c.kind;
    for (int eye = 0; eye < 2; ++eye) {
      EXPECT_NEAR(timing_.ScanOutStart(eye), c.scanStart, 1e-9) << c.kind;
      EXPECT_NEAR(timing_.ScanOutEnd(eye), c.scanEnd, 1e-9) << c.kind;
    }
    timing_.Stop();
  }
}

TEST_F(FrameTimingTest, ScanOutKindTwoAtSeventyFiveHertzPutsTheRightEyeHalfAFrameLater) {
  Open(2);
  timing_.Start(&device_, true);
  Frame();
  // Three quarters minus one quarter of 1/75 s is 1/150 s, about 6.7 ms.
  EXPECT_NEAR(timing_.EyeTime(1) - timing_.EyeTime(0), 1.0 / 150.0, 1e-6);
  // The prediction follows the runtime's clock.
  shmd::AdvanceClock(0.5);
  Frame();
  EXPECT_DOUBLE_EQ(timing_.LastUpdate(), 100.5);
}

TEST_F(FrameTimingTest, ThePredictionScaleOfTheDefinitionSwitchesTheTimingOnOrOff) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float scale;
    bool active;
    double appliedScale;
  } cases[] = {{0.0f, false, 1.0}, {-2.0f, true, 1.0}, {nan, true, 1.0}, {0.5f, true, 0.5}};
  for (const Case& c : cases) {
    Open(2);
    timing_.Start(&device_, true);
    PictureFade fade;
    // The layout is four lost values, the fade time and, last, the prediction scale.
    const float d[6] = {0.5f, 1.0f, 1.0f, 1.0f, 2.0f, c.scale};
    fade.Configure(d, &timing_);
    EXPECT_EQ(timing_.IsActive(), c.active) << c.scale;
    EXPECT_DOUBLE_EQ(timing_.PredictionScale(), c.appliedScale) << c.scale;
    Frame();
    if (!c.active) {
      EXPECT_EQ(timing_.MidFrame(), 0.0);
      EXPECT_EQ(timing_.EyeTime(0), 0.0);
    } else {
      EXPECT_GT(timing_.MidFrame(), 100.0);
    }
    timing_.Stop();
  }
}

TEST_F(FrameTimingTest, SwitchingTheTimingClearsItsPredictionsAndRepeatsNothing) {
  Open(1);
  timing_.Start(&device_, true);
  Frame();
  ASSERT_GT(timing_.MidFrame(), 0.0);
  // Enabling a timing that is already on must not clear it, while switching it off resets the
  // predictions at once, without waiting for a frame.
  timing_.SetEnabled(true);
  EXPECT_GT(timing_.MidFrame(), 0.0);
  timing_.SetEnabled(false);
  EXPECT_EQ(timing_.MidFrame(), 0.0);
  EXPECT_EQ(timing_.LastUpdate(), 0.0);
  Frame();
  EXPECT_EQ(timing_.MidFrame(), 0.0);
  timing_.SetEnabled(true);
  Frame();
  EXPECT_GT(timing_.MidFrame(), 0.0);
}

// The picture values as the renderer receives them.
struct Renderer {
  std::vector<std::vector<float>> applied;
  // The sink captures this, so the Renderer must stay where it is and outlive the fade. The four
  // values are copied because v is just a pointer.
  PictureFade::Apply Sink() {
    return [this](const float v[4]) { applied.push_back({v[0], v[1], v[2], v[3]}); };
  }
  std::vector<float> Last() const { return applied.empty() ? std::vector<float>() : applied.back(); }
};

// Both v and want must hold at least four values, so Last() must not be empty when its data is
// passed in.
void ExpectValues(const float* v, std::vector<float> want, const char* what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i], want[i], 1e-5f) << what << " " << i;
}

class PictureFadeTest : public ::testing::Test {
 protected:
  PictureFadeTest() : fade_(renderer_.Sink()) {
    // Lost values (0.5, 1.2, 0.0, 2.0) over 2 s.
    const float d[6] = {0.5f, 1.2f, 0.0f, 2.0f, 2.0f, 1.0f};
    fade_.Configure(d, nullptr);
  }
  // Must come before fade_, whose constructor receives a sink that points at it.
  Renderer renderer_;
  PictureFade fade_;
};

TEST_F(PictureFadeTest, LosingTrackingFadesToTheLostValuesAndRegainingItFadesBackAtTheSameRates) {
  // A rate is the distance from neutral (1, 2.2, 1, 1) to the lost value over the 2 s fade: |0.5 -
  // 1| / 2 = 0.25 and |1.2 - 2.2| / 2 = 0.5.
  ExpectValues(fade_.Rates(), {0.25f, 0.5f, 0.5f, 0.5f}, "rates");
  fade_.SetMode(PictureFade::kTracked);
  EXPECT_TRUE(renderer_.applied.empty());
  fade_.SetMode(PictureFade::kLost);
  fade_.Advance(1.0f);
  ExpectValues(fade_.Current(), {0.75f, 1.7f, 0.5f, 1.5f}, "halfway");
  // This makes 2.5 s in total for a 2 s fade, so the values have to stop at their targets instead
  // of overshooting.
  fade_.Advance(1.5f);
  ExpectValues(fade_.Current(), {0.5f, 1.2f, 0.0f, 2.0f}, "lost");
  size_t applied = renderer_.applied.size();
  fade_.Advance(1.0f);
  EXPECT_EQ(renderer_.applied.size(), applied) << "a fade at its target applies nothing";

  fade_.SetMode(PictureFade::kTracked);
  fade_.Advance(1.0f);
  ExpectValues(fade_.Current(), {0.75f, 1.7f, 0.5f, 1.5f}, "back halfway");
  fade_.Advance(1.0f);
  ExpectValues(renderer_.Last().data(), {1.0f, 2.2f, 1.0f, 1.0f}, "neutral");
}

TEST_F(PictureFadeTest, StartingToRenderWhileLostJumpsToTheLostValuesThenFadesToNeutral) {
  fade_.SetMode(PictureFade::kLost);
  ASSERT_EQ(renderer_.applied.size(), 1u);
  ExpectValues(renderer_.Last().data(), {0.5f, 1.2f, 0.0f, 2.0f}, "jump");
  // The mode is still kLost, yet the target is neutral: a jump on starting to render is followed
  // by a fade back, unlike a loss that happens while rendering.
  fade_.Advance(2.0f);
  ExpectValues(renderer_.Last().data(), {1.0f, 2.2f, 1.0f, 1.0f}, "faded back");
}

TEST_F(PictureFadeTest, StoppingRenderingAppliesNeutralAtOnceAndKeepsFadingTheCurrentValues) {
  fade_.SetMode(PictureFade::kTracked);
  fade_.SetMode(PictureFade::kLost);
  fade_.Advance(1.0f);
  // What the renderer gets and what the fade holds part ways here: the sink receives neutral
  // immediately, while Current stays at the halfway values and goes on fading.
  fade_.SetMode(PictureFade::kNotRendering);
  ExpectValues(renderer_.Last().data(), {1.0f, 2.2f, 1.0f, 1.0f}, "at once");
  ExpectValues(fade_.Current(), {0.75f, 1.7f, 0.5f, 1.5f}, "current kept");
  fade_.Advance(1.0f);
  ExpectValues(fade_.Current(), {1.0f, 2.2f, 1.0f, 1.0f}, "faded");
}

TEST(PictureFade, WithoutAFadeTimeTheValuesNeverMoveByThemselves) {
  Renderer renderer;
  PictureFade fade(renderer.Sink());
  for (float fadeTime : {0.0f, -1.0f}) {
    const float d[6] = {0.5f, 1.2f, 0.0f, 2.0f, fadeTime, 1.0f};
    fade.Configure(d, nullptr);
    fade.SetMode(PictureFade::kLost);
    fade.Advance(10.0f);
    ExpectValues(fade.Current(), {0.5f, 1.2f, 0.0f, 2.0f}, "held");
    // Going back to kNotRendering lets the next round start with the jump to the lost values
    // again.
    fade.SetMode(PictureFade::kNotRendering);
  }
}

}  // namespace
