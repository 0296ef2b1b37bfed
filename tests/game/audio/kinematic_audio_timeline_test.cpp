// The timed sound events of a kinematic activity (a one-shot at 0.5 s, a
// window of no length that still plays for one frame, emitters the object
// does not have, curve lengths and values, a group table that runs past the
// data) and the emitter loop that follows a value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/activities/activity_owner.h"
#include "game/audio/audio_emitter.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/kinematic_audio_timeline.h"
#include "tests/support/arena_data_block.h"

namespace {

class PartEmitters final : public IAudioEmitterManager {
 public:
  bool IsReady(ReadinessReporter&) override { return true; }
  bool HasEmitter(const char*) const override { return true; }
  bool HasGroup(const char*) const override { return false; }
  void PostEvent(const char*, const char*) override {}
  CountedPtr<AudioEmitter> AddEmitter(const AudioEmitterDesc&, const oMatrix44&) override { return {}; }
  CountedPtr<AudioEmitter> FindEmitter(const char* name) const override {
    if (name != nullptr && std::strcmp(name, "Hinge") == 0) return hinge;
    if (name != nullptr && std::strcmp(name, "Barrel") == 0) return barrel;
    return {};
  }
  CountedPtr<AudioEmitterGroup> FindGroup(const char*) const override { return {}; }
  oStringA EmitterSetName() const override { return oStringA(); }
  bool IsSilent() const override { return false; }
  CountedPtr<AudioEmitter> hinge{new AudioEmitter(nullptr, nullptr)};
  CountedPtr<AudioEmitter> barrel{new AudioEmitter(nullptr, nullptr)};
};

class DataOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId) const override { return nullptr; }
  ActivityDataSpan DataSpan() const override { return span; }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan span;
};

class HostActivity final : public Activity {
 public:
  using Activity::Activity;
};

class KinematicAudioTimelineTest : public ArenaDataTest {
 protected:
  void SetUp() override {
    ArenaDataTest::SetUp();
    owner_.span = Span();
  }
  void TearDown() override {
    host_.reset();
    ArenaDataTest::TearDown();
  }
  uint32_t Rec(const std::vector<uint32_t>& words) { return ResourceArena::Get()->OffsetOf(Place(words)); }
  // An activity whose word 1 is the slot.
  Activity& Host(uint32_t slot) {
    block_ = {0, slot};
    host_ = std::make_unique<HostActivity>(&owner_, Place(block_), static_cast<uint32_t>(block_.size()));
    return *host_;
  }
  static int Started(const AudioEmitter* emitter, const char* name) {
    int count = 0;
    for (uint32_t id = 0; id < 32; ++id) {
      const AudioEmitterEvent* e = emitter->FindEvent(id);
      count +=
          e != nullptr && std::strcmp(e->eventName.Text(), name) == 0 && e->state == AudioEmitterEvent::kStartRequested
              ? 1
              : 0;
    }
    return count;
  }

  PartEmitters emitters_;
  DataOwner owner_;
  std::vector<uint32_t> block_;
  std::unique_ptr<HostActivity> host_;
};

TEST_F(KinematicAudioTimelineTest, AOneShotPlaysOnceAndAWindowOfNoLengthPlaysForOneFrame) {
  const uint32_t keys = Rec({Bits(0.5f), 0, 0, 0, 0, 0, Bits(2.5f), 0, 0, 0, 0, 0});
  const uint32_t curves = Rec({Text("door"), 0, 0, keys, 2, 0});
  const uint32_t names = Rec({Text("Hinge"), Text("Nowhere"), Text("Barrel")});
  const uint32_t clunk = Rec({Bits(0.5f), Bits(0.0f)});
  const uint32_t whirr = Rec({Bits(0.5f), Bits(0.5f)});
  const uint32_t groups = Rec({Text("clunk"), 0, names, 3, 0, clunk, 1, Text("whirr"), 1, names, 1, 0, whirr, 1});
  KinematicAudioTimeline timeline(&emitters_);
  timeline.Start(Host(0), Rec({curves, 1, groups, 2}));
  ASSERT_TRUE(timeline.IsStarted());
  ASSERT_NE(timeline.FindCurve("door"), nullptr);
  EXPECT_FLOAT_EQ(timeline.FindCurve("door")->length, 2.5f) << "the last key's time";
  timeline.SetCurveValue(0.7f, "door");
  timeline.SetCurveValue(0.7f, "lid");
  EXPECT_FLOAT_EQ(timeline.FindCurve("door")->value, 0.7f);
  EXPECT_EQ(timeline.FindCurve("lid"), nullptr);
  ASSERT_EQ(timeline.Events().size(), 3u) << "clunk on the two known emitters, whirr on one";

  struct Step {
    int clunkHinge, clunkBarrel, whirr;
  };
  const Step steps[] = {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(timeline.Events()[0].elapsed);
    // Each frame counts only what it started.
    for (AudioEmitter* e : {emitters_.hinge.Get(), emitters_.barrel.Get()}) {
      for (uint32_t id = 0; id < 32; ++id) {
        if (auto* entry = const_cast<AudioEmitterEvent*>(e->FindEvent(id))) {
          if (entry->state == AudioEmitterEvent::kStartRequested) entry->state = AudioEmitterEvent::kPlaying;
        }
      }
    }
    timeline.Update(0.25f);
    EXPECT_EQ(Started(emitters_.hinge.Get(), "clunk"), step.clunkHinge);
    EXPECT_EQ(Started(emitters_.barrel.Get(), "clunk"), step.clunkBarrel);
    EXPECT_EQ(Started(emitters_.hinge.Get(), "whirr"), step.whirr);
  }
  EXPECT_TRUE(timeline.Events()[2].done);
  EXPECT_FALSE(timeline.Events()[2].playing) << "stopped the frame after its window";
  timeline.Stop();
  EXPECT_EQ(emitters_.hinge->FindEvent(0), nullptr);
}

TEST_F(KinematicAudioTimelineTest, AGroupTableThatRunsPastTheDataStartsNothing) {
  const uint32_t names = Rec({Text("Hinge")});
  const uint32_t groups = Rec({Text("clunk"), 0, names, 1, 0, 0, 0});
  KinematicAudioTimeline timeline(&emitters_);
  timeline.Start(Host(0), Rec({0, 0, groups, 0x40000000u}));
  EXPECT_FALSE(timeline.IsStarted());
  timeline.Start(Host(0), Rec({0, 0, groups, 0}));
  EXPECT_FALSE(timeline.IsStarted()) << "no groups, nothing at all";
}

TEST_F(KinematicAudioTimelineTest, TheEmitterLoopPlaysWhileTheValueIsNotZero) {
  EmitterLoop loop(&emitters_);
  loop.Start(Host(0), Rec({Text("Barrel"), Text("spin"), Text("spin_level")}));
  ASSERT_TRUE(loop.IsStarted());
  const AudioEmitter* barrel = emitters_.barrel.Get();
  EXPECT_EQ(barrel->FindEvent(static_cast<uint32_t>(loop.Event().Id()))->flags, 6u);
  struct Step {
    float value;
    bool playing;
    float rtpc;
  };
  const Step steps[] = {{0.5f, true, 0.5f}, {2.0f, true, 1.0f}, {0.0f, false, 0.0f}, {NAN, false, 0.0f}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.value);
    loop.Update(step.value);
    EXPECT_EQ(loop.IsPlaying(), step.playing);
    EXPECT_FLOAT_EQ(barrel->FindRtpc(static_cast<uint32_t>(loop.Rtpc().Id()))->value, step.rtpc);
  }
  loop.Stop();
  EXPECT_EQ(barrel->FindEvent(0), nullptr);
  EmitterLoop none(&emitters_);
  none.Start(Host(0), Rec({Text("Nowhere"), Text("spin"), Text("spin_level")}));
  EXPECT_FALSE(none.IsStarted());
}

}  // namespace
