#include "engine/animation/anim_playback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/animation/anim_record.h"
#include "src/core/memory/resource_arena.h"

namespace {

constexpr float kHalfPi = 1.5707964f;

// Raw animations of 11 frames whose only keys are motion curves: one event
// curve first (never a motion track), then the curves named by names.
class AnimPlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    omAnimSetMotionTrackNames({11, 12, 13, 14});
  }
  void TearDown() override {
    omAnimSetMotionTrackNames({});
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
    ResourceArena::Stop();
  }
  template <class T>
  T* New(const std::vector<T>& values) {
    void* block = ResourceArena::Get()->Allocate(values.size() * sizeof(T) + 16);
    std::memcpy(block, values.data(), values.size() * sizeof(T));
    blocks_.push_back(block);
    return static_cast<T*>(block);
  }
  // curves[c](t) for t = f / 10.
  omAnimation* Make(const std::vector<uint16_t>& names, const std::vector<float (*)(float)>& curves) {
    std::vector<omAnimation> record(1);
    omAnimation* a = New(record);
    *a = omAnimation{};
    a->duration = 1.0f;
    a->frameCount = 11;
    a->eventCurveCount = 1;
    a->curveCount = static_cast<uint16_t>(curves.size());
    std::vector<uint16_t> channelNames{11};  // an event curve named like a track is not one
    channelNames.insert(channelNames.end(), names.begin(), names.end());
    a->curveNames = New(channelNames);
    std::vector<float> keys;
    for (int f = 0; f < 11; ++f) {
      keys.push_back(0.0f);
      for (auto curve : curves) keys.push_back(curve(f / 10.0f));
    }
    a->curveKeys = New(keys);
    a->animFlags = omAnimation::kReady;
    return a;
  }
  std::vector<void*> blocks_;
};

TEST_F(AnimPlaybackTest, BindFindsTheMotionTracks) {
  const omAnimation* walk =
      Make({99, 11, 13}, {[](float) { return 7.0f; }, [](float t) { return 2 * t; }, [](float t) { return -t; }});
  EXPECT_EQ(omAnimMotionTracks(*walk), 2u | 0x50000u);  // x and z from channel 2
  omAnimPlayback p;
  p.Bind(walk);
  EXPECT_FLOAT_EQ(p.cycleSample.x, 2.0f);
  EXPECT_FLOAT_EQ(p.cycleSample.z, -1.0f);
  EXPECT_EQ(p.cycleSample.y, 0.0f);
  const omAnimation* none = Make({99}, {[](float) { return 1.0f; }});
  EXPECT_EQ(omAnimMotionTracks(*none), 0xFFFFu);
}

TEST_F(AnimPlaybackTest, StepsWrapClampAndFlipOnce) {
  const omAnimation* walk = Make({11}, {[](float t) { return 2 * t; }});
  struct Case {
    uint32_t flags;
    float start, step;
    float phase;
    int32_t wraps;
    int32_t frameA;
    float deltaX;
  } cases[] = {
      {0, 0.9f, 0.3f, 0.2f, 1, 2, 0.6f},                        // 0.9 + 0.3 wraps to 0.2
      {0, 0.9f, 0.2f, 0.1f, 1, 1, 0.4f},                        // a 2 m walk across its end
      {omAnimPlayback::kClamp, 0.9f, 0.3f, 1.0f, 0, 10, 0.2f},  // a one-shot stops at its end
      {omAnimPlayback::kReversed, 0.9f, 0.2f, 0.1f, 1, 9, -0.4f},
      {omAnimPlayback::kReversed | omAnimPlayback::kClamp, 0.5f, 0.7f, 1.0f, 0, 0, -1.0f},
      {omAnimPlayback::kMirrored, 0.1f, 0.2f, 0.3f, 0, 3, -0.4f},
  };
  for (const Case& c : cases) {
    omAnimPlayback p;
    p.Bind(walk);
    p.playFlags = c.flags;
    p.SetPhase(c.start);
    EXPECT_EQ(p.motionDelta.x, 0.0f);
    p.AdvanceByPhase(c.step);
    EXPECT_NEAR(p.phase, c.phase, 1e-5f) << c.flags << " " << c.start;
    EXPECT_EQ(p.wraps, c.wraps) << c.flags << " " << c.start;
    EXPECT_EQ(p.newPos.frameA, c.frameA) << c.flags << " " << c.start;
    EXPECT_NEAR(p.motionDelta.x, c.deltaX, 1e-5f) << c.flags << " " << c.start;
  }
  // A reversed playback started at phase 0 samples the last frame first.
  omAnimPlayback reversed;
  reversed.Bind(walk);
  reversed.playFlags = omAnimPlayback::kReversed;
  reversed.SetPhase(0.0f);
  EXPECT_EQ(reversed.newPos.frameA, 10);
  EXPECT_FLOAT_EQ(reversed.sample.x, 2.0f);
}

TEST_F(AnimPlaybackTest, JumpsGiveNoMotionAndTurnsComposeAcrossCycles) {
  // Each cycle turns a quarter about Y while walking 1 along z.
  const omAnimation* turn = Make({13, 14}, {[](float t) { return t; }, [](float t) { return kHalfPi * t; }});
  omAnimPlayback p;
  p.Bind(turn);
  p.SetPhase(0.0f);
  p.JumpByPhase(0.5f);
  EXPECT_EQ(p.motionDelta.z, 0.0f);
  EXPECT_EQ(p.motionDelta.w, 0.0f);
  EXPECT_EQ(p.wraps, 0);
  // One whole cycle from phase 0.5 (turned an eighth, at z = 0.5): the new
  // sample sits in the cycle's frame, turned a quarter and moved 1 along z,
  // so the root went from (0, 0, 0.5) to (0.5, 0, 1); seen from the old
  // sample's frame that is sqrt(0.5) straight ahead, and a quarter turn.
  p.AdvanceByPhase(1.0f);
  EXPECT_EQ(p.wraps, 1);
  EXPECT_NEAR(p.motionDelta.w, kHalfPi, 1e-5f);
  EXPECT_NEAR(p.motionDelta.x, 0.0f, 1e-5f);
  EXPECT_NEAR(p.motionDelta.z, std::sqrt(0.5f), 1e-5f);
  // Mirrored, the turn goes the other way.
  omAnimPlayback m;
  m.Bind(turn);
  m.playFlags = omAnimPlayback::kMirrored | omAnimPlayback::kClamp;
  m.SetPhase(0.0f);
  m.AdvanceByTime(2.0f);  // duration 1 s: clamped at the end
  EXPECT_NEAR(m.motionDelta.w, -kHalfPi, 1e-5f);
  EXPECT_NEAR(m.motionDelta.z, 1.0f, 1e-5f);
}

}  // namespace
