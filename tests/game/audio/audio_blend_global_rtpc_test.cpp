// The global-parameter blend over a recording audio service: the linear
// steps and the time left, the S-curve and power shapes, an early stop,
// an unknown curve, a zero duration, the wait for the service and a start
// without it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_blend_global_rtpc.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/audio/recording_audio.h"
#include "tests/support/arena_data_block.h"

namespace {

// An owner that offers the audio service and nothing else. Turning withAudio off makes the lookup
// give null, which is a different case from a service that is present but not ready.
class BlendOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    // The cast comes first because the result travels as void* and is read back as the interface.
    // The service is mutable since the lookup is const.
    return id == InterfaceIdFor<IAudioService>() && withAudio ? static_cast<IAudioService*>(&audio) : nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  ActivityDataSpan span;  // the data its activities were loaded in
  using IActivityOwner::LookupInterface;
  mutable audio_test::RecordingAudio audio;
  bool withAudio = true;
};

class AudioBlendGlobalRtpcTest : public ArenaDataTest {
 protected:
  void SetUp() override {
    ArenaDataTest::SetUp();
    owner_.span = Span();
  }
  // Builds the six words of a blend: class key, name offset, duration, start value, curve and end
  // value. The curve is passed as a plain integer so that tests can give numbers that name no
  // curve.
  std::vector<uint32_t> Block(float duration, float start, int32_t curve, float end) {
    return {AudioBlendGlobalRTPC::kClassKey, Text("Fade"), Bits(duration), Bits(start),
            static_cast<uint32_t>(curve),    Bits(end)};
  }
  // The blend is driven through the global frame hub, so a blend that has left its list no longer
  // sees the call.
  static void Frame(float dt) { gFrameUpdateHub.Run(&dt); }

  BlendOwner owner_;
};

TEST_F(AudioBlendGlobalRtpcTest, ALinearBlendStepsToItsEndAndLeavesItsList) {
  const std::vector<uint32_t> block = Block(2.0f, 0.0f, AudioBlendGlobalRTPC::kLinear, 10.0f);
  AudioBlendGlobalRTPC blend(&owner_, Place(block), static_cast<uint32_t>(block.size()));
  EXPECT_STREQ(blend.TypeName(), "AudioBlendGlobalRTPC");
  blend.Start();
  // The start value goes out at the start itself, before any frame has run.
  EXPECT_EQ(owner_.audio.rtpcs, std::vector<std::string>{"Fade=0.000000"});
  EXPECT_TRUE(blend.IsBlocking());
  struct Step {
    const char* rtpc;
    // Seconds remaining after the step, as GetFloat reports them: 2.0 less 0.5 for each frame.
    float left;
    bool listed;
  };
  // Each half second is a quarter of the two-second blend, so the value rises by 10 / 4 = 2.5 per
  // step.
  const Step steps[] = {{"Fade=2.500000", 1.5f, true},
                        {"Fade=5.000000", 1.0f, true},
                        {"Fade=7.500000", 0.5f, true},
                        {"Fade=10.000000", 0.0f, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.rtpc);
    owner_.audio.rtpcs.clear();
    Frame(0.5f);
    EXPECT_EQ(owner_.audio.rtpcs, std::vector<std::string>{step.rtpc});
    EXPECT_FLOAT_EQ(blend.GetFloat(), step.left);
    // The list lets a finished member go at its next pass.
    Frame(0.0f);
    // Drops whatever the zero-length pass sent, so that each step is compared with the output of
    // its own frame.
    owner_.audio.rtpcs.clear();
  }
  Frame(0.5f);
  EXPECT_TRUE(owner_.audio.rtpcs.empty()) << "out of the list";
  EXPECT_FALSE(blend.IsBlocking()) << "before the stop";
  blend.Stop();
  // The end value is sent at the stop even though the last step already reached it.
  EXPECT_EQ(owner_.audio.rtpcs, std::vector<std::string>{"Fade=10.000000"});
}

TEST_F(AudioBlendGlobalRtpcTest, TheCurvesHaveTheirShapes) {
  // In the middle the tangent is 0, and 1 / (1 + exp(0)) is exactly one half.
  EXPECT_FLOAT_EQ(AudioBlendGlobalRTPC::Shape(AudioBlendGlobalRTPC::kSCurve, 0.5f), 0.5f);
  // At the held ends (0.0001 and 0.999) the tangent is about -3183 and
  // 318: finite, and the shape rounds to 0 and 1 rather than dividing by
  // the pole.
  struct End {
    float t;
    float y;
  };
  // Inputs below 0 and above 1 give the same results as the ends themselves, so a time that runs
  // past the duration cannot leave the range.
  for (const End& end : {End{0.0f, 0.0f}, End{-1.0f, 0.0f}, End{1.0f, 1.0f}, End{2.0f, 1.0f}}) {
    SCOPED_TRACE(end.t);
    const float y = AudioBlendGlobalRTPC::Shape(AudioBlendGlobalRTPC::kSCurve, end.t);
    EXPECT_TRUE(std::isfinite(y));
    EXPECT_NEAR(y, end.y, 1e-6f);
  }
  EXPECT_NEAR(AudioBlendGlobalRTPC::Shape(AudioBlendGlobalRTPC::kSCurve, 0.25f), 1.0f / (1.0f + std::exp(1.0f)), 1e-6f)
      << "tan(-pi / 4) = -1";
  // This is 0.5 raised to about 2.72: the power curve stays well below the linear 0.5 and rises
  // late.
  EXPECT_NEAR(AudioBlendGlobalRTPC::Shape(AudioBlendGlobalRTPC::kPower, 0.5f), 0.152f, 0.0005f);
  EXPECT_FLOAT_EQ(AudioBlendGlobalRTPC::Shape(AudioBlendGlobalRTPC::kLinear, 1.5f), 1.0f);
  // A curve number without a shape gives 0 rather than falling back to the linear one.
  EXPECT_FLOAT_EQ(AudioBlendGlobalRTPC::Shape(7, 0.5f), 0.0f);
}

TEST_F(AudioBlendGlobalRtpcTest, AStopJumpsToTheEndAndAnUnknownCurveDrivesZero) {
  const std::vector<uint32_t> early = Block(10.0f, 2.0f, AudioBlendGlobalRTPC::kLinear, 4.0f);
  AudioBlendGlobalRTPC stopped(&owner_, Place(early), static_cast<uint32_t>(early.size()));
  stopped.Start();
  // One second of ten takes the value to 2 + 0.1 * 2 = 2.2, so the 4 checked below can only come
  // from the stop.
  Frame(1.0f);
  owner_.audio.rtpcs.clear();
  stopped.Stop();
  EXPECT_FALSE(stopped.InUpdateList());
  EXPECT_EQ(owner_.audio.rtpcs, std::vector<std::string>{"Fade=4.000000"});

  // Curve 9 does not exist. Its shape of 0 put into the usual formula would give the start value
  // 2, while the value expected is a plain 0.
  const std::vector<uint32_t> odd = Block(1.0f, 2.0f, 9, 4.0f);
  AudioBlendGlobalRTPC unknown(&owner_, Place(odd), static_cast<uint32_t>(odd.size()));
  unknown.Start();
  owner_.audio.rtpcs.clear();
  Frame(0.25f);
  EXPECT_EQ(owner_.audio.rtpcs, std::vector<std::string>{"Fade=0.000000"}) << "not start + 0 x span";
  unknown.Stop();
}

TEST_F(AudioBlendGlobalRtpcTest, AZeroDurationEndsInItsFirstUpdate) {
  const std::vector<uint32_t> block = Block(0.0f, 0.0f, AudioBlendGlobalRTPC::kSCurve, 10.0f);
  AudioBlendGlobalRTPC blend(&owner_, Place(block), static_cast<uint32_t>(block.size()));
  blend.Start();
  // With no duration there is nothing to wait for, so the blend does not block even before its
  // first frame.
  EXPECT_FALSE(blend.IsBlocking());
  owner_.audio.rtpcs.clear();
  Frame(0.1f);
  ASSERT_EQ(owner_.audio.rtpcs.size(), 1u);
  // substr(5) skips "Fade=". The curve is held at 0.999 and so need not give 1 exactly, hence the
  // tolerance.
  EXPECT_NEAR(std::stof(owner_.audio.rtpcs[0].substr(5)), 10.0f, 0.01f) << "the S-curve's value for 0.999";
  blend.Stop();
}

TEST_F(AudioBlendGlobalRtpcTest, ItWaitsForTheAudioService) {
  const std::vector<uint32_t> block = Block(1.0f, 0.0f, AudioBlendGlobalRTPC::kLinear, 1.0f);
  AudioBlendGlobalRTPC blend(&owner_, Place(block), static_cast<uint32_t>(block.size()));
  // A service that is present but not ready delays the start, and the reporter must say which one
  // it is.
  owner_.audio.ready = false;
  ReadinessReporter reporter(true);
  EXPECT_FALSE(blend.IsReadyToStart(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("IAudioService"), std::string::npos) << reporter.Text().Text();
  owner_.audio.ready = true;
  EXPECT_TRUE(blend.IsReadyToStart(reporter));

  // Started on an owner without the service (a definition placed where it
  // does not belong): no blend to wait for, and one line however often.
  object_test::LogLines log;
  owner_.withAudio = false;
  // A second activity over the same data. The readiness check is left out on purpose, so the start
  // itself has to cope with the null lookup.
  AudioBlendGlobalRTPC lonely(&owner_, Place(block), static_cast<uint32_t>(block.size()));
  // Two full runs on the same object: neither may join the list or block, and the second must not
  // log again.
  for (int run = 0; run < 2; ++run) {
    lonely.StartAll();
    EXPECT_FALSE(lonely.InUpdateList());
    EXPECT_FALSE(lonely.IsBlocking());
    Frame(0.1f);
    lonely.StopAll();
  }
  EXPECT_EQ(log.CountContaining("AudioBlendGlobalRTPC: started without IAudioService"), 1u);
}

}  // namespace
