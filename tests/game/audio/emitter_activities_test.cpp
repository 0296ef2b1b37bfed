// The emitter activities over a fake owner: the generic-parameter follower
// (threshold steps, the value exactly at the threshold, non-finite values,
// the player's own object against all ships, the suffix word, the stop)
// and the fixed RTPC (held on an inactive emitter, destroyed at the stop).
#include <gtest/gtest.h>

#include <strings.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/ship_control.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/emitter_activities.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/support/arena_data_block.h"

namespace {

class OneEmitter final : public IAudioEmitterManager {
 public:
  bool IsReady(ReadinessReporter& reporter) override { return ready || reporter.AddReasonText("not yet"); }
  bool HasEmitter(const char* name) const override { return FindEmitter(name).Get() != nullptr; }
  bool HasGroup(const char*) const override { return false; }
  void PostEvent(const char*, const char*) override {}
  CountedPtr<AudioEmitter> AddEmitter(const AudioEmitterDesc&, const oMatrix44&) override { return {}; }
  CountedPtr<AudioEmitter> FindEmitter(const char* name) const override {
    return name != nullptr && strcasecmp(name, "Engine") == 0 ? engine : CountedPtr<AudioEmitter>();
  }
  CountedPtr<AudioEmitterGroup> FindGroup(const char*) const override { return {}; }
  oStringA EmitterSetName() const override { return oStringA(); }
  bool IsSilent() const override { return true; }
  bool ready = true;
  CountedPtr<AudioEmitter> engine{new AudioEmitter(nullptr, nullptr)};
};

class ParamShip final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return self; }
  bool self = true;
};

class ParamOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IAudioEmitterManager>())
      return withEmitters ? static_cast<IAudioEmitterManager*>(&emitters) : nullptr;
    if (id == InterfaceIdFor<IShipControl>()) return static_cast<IShipControl*>(&ship);
    if (id == InterfaceIdFor<GenericParamTable>()) return &table;
    return nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  ActivityDataSpan span;  // the data its activities were loaded in
  using IActivityOwner::LookupInterface;
  mutable OneEmitter emitters;
  mutable ParamShip ship;
  mutable GenericParamTable table;
  bool withEmitters = true;
};

class EmitterActivitiesTest : public ArenaDataTest {
 protected:
  void SetUp() override {
    ArenaDataTest::SetUp();
    symbols_ = oSymbolTable::Acquire();
    owner_ = std::make_unique<ParamOwner>();
    owner_->span = Span();
  }
  void TearDown() override {
    owner_.reset();
    if (symbols_ != nullptr) oSymbolTable::ReleaseGlobal();
    ArenaDataTest::TearDown();
  }
  // Parameter block: the factory word, then the parameters.
  std::vector<uint32_t> GenericBlock(const char* emitter, float threshold, uint32_t allShips, uint32_t suffix) {
    return {AudioEmitterGenericParam::kClassKey,
            Text("Hum"),
            Text("Throttle"),
            Text("rpm"),
            Text(emitter),
            0,
            Bits(threshold),
            allShips,
            suffix};
  }
  static void Frame(float dt = 0.1f) { gFrameUpdateHub.Run(&dt); }
  const AudioEmitterEvent* Event() const { return owner_->emitters.engine->FindEvent(0); }
  const AudioEmitterRtpc* Rtpc() const { return owner_->emitters.engine->FindRtpc(0); }

  oSymbolTable* symbols_ = nullptr;
  std::unique_ptr<ParamOwner> owner_;
};

TEST_F(EmitterActivitiesTest, TheParameterStartsThePairAtTheThresholdAndFeedsTheRtpcEveryFrame) {
  const std::vector<uint32_t> block = GenericBlock("engine", 0.5f, 0, 0);
  AudioEmitterGenericParam activity(owner_.get(), Place(block), static_cast<uint32_t>(block.size()));
  ReadinessReporter reporter(true);
  ASSERT_TRUE(activity.IsReadyToStart(reporter));
  activity.Start();
  ASSERT_TRUE(activity.InUpdateList());
  ASSERT_NE(Event(), nullptr);
  EXPECT_STREQ(Event()->startName.Text(), "Hum_b");
  float* throttle = owner_->table.GetOrInsertFloat("Throttle");
  ASSERT_NE(throttle, nullptr);

  struct Step {
    float value;
    bool started;
    int32_t state;
    float rtpc;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Step steps[] = {
      {0.2f, false, AudioEmitterEvent::kIdle, 0.2f},
      {0.7f, true, AudioEmitterEvent::kStartRequested, 0.7f},
      {0.9f, true, AudioEmitterEvent::kStartRequested, 0.9f},
      {nan, true, AudioEmitterEvent::kStartRequested, 0.9f},  // ignored
      {0.4f, false, AudioEmitterEvent::kStopRequested, 0.4f},
      // Exactly at the threshold: started again, but the emitter (never
      // flushed here) still holds the unsent stop and refuses the start.
      {0.5f, true, AudioEmitterEvent::kStopRequested, 0.5f},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.value);
    *throttle = step.value;
    Frame();
    EXPECT_EQ(activity.Started(), step.started);
    EXPECT_EQ(Event()->state, step.state);
    EXPECT_FLOAT_EQ(Rtpc()->value, step.rtpc);
  }

  activity.Stop();
  EXPECT_FALSE(activity.InUpdateList());
  EXPECT_EQ(Event(), nullptr);
  EXPECT_EQ(Rtpc(), nullptr);
  *throttle = 0.0f;
  Frame();
  EXPECT_TRUE(activity.Started()) << "the flag is not reset by the stop";
}

TEST_F(EmitterActivitiesTest, AnotherShipPlaysOnlyWithTheAllShipsWord) {
  owner_->ship.self = false;
  const std::vector<uint32_t> quiet = GenericBlock("Engine", 0.5f, 0, 1);
  AudioEmitterGenericParam skipped(owner_.get(), Place(quiet), static_cast<uint32_t>(quiet.size()));
  skipped.Start();
  EXPECT_FALSE(skipped.InUpdateList());
  EXPECT_EQ(Event(), nullptr);
  skipped.Stop();

  const std::vector<uint32_t> all = GenericBlock("Engine", 0.5f, 1, 1);
  AudioEmitterGenericParam playing(owner_.get(), Place(all), static_cast<uint32_t>(all.size()));
  playing.Start();
  EXPECT_TRUE(playing.InUpdateList());
  ASSERT_TRUE(playing.Event().IsValid());
  EXPECT_STREQ(owner_->emitters.engine->FindEvent(playing.Event().Id())->startName.Text(), "Hum_bo");
  playing.Stop();
}

TEST_F(EmitterActivitiesTest, AnUnknownEmitterOrAMissingManagerGivesInertHandles) {
  const std::vector<uint32_t> block = GenericBlock("Wing", 0.5f, 0, 0);
  AudioEmitterGenericParam activity(owner_.get(), Place(block), static_cast<uint32_t>(block.size()));
  activity.Start();
  EXPECT_FALSE(activity.Event().IsValid());
  EXPECT_FALSE(activity.Rtpc().IsValid());
  *owner_->table.GetOrInsertFloat("Throttle") = 1.0f;
  Frame();
  activity.Stop();

  owner_->withEmitters = false;
  AudioEmitterGenericParam lonely(owner_.get(), Place(block), static_cast<uint32_t>(block.size()));
  ReadinessReporter reporter(true);
  EXPECT_FALSE(lonely.IsReadyToStart(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("IAudioEmitterManager"), std::string::npos);
  owner_->withEmitters = true;
  owner_->emitters.ready = false;
  AudioEmitterGenericParam waiting(owner_.get(), Place(block), static_cast<uint32_t>(block.size()));
  ReadinessReporter wait(true);
  EXPECT_FALSE(waiting.IsReadyToStart(wait));
  EXPECT_STREQ(wait.Text().Text(), "not yet");
}

TEST_F(EmitterActivitiesTest, AFixedRtpcIsHeldOnAnInactiveEmitterUntilTheStop) {
  const std::vector<uint32_t> block = {AudioEmitterSetRtpc::kClassKey, 0, Text("Engine"), Text("load"), Bits(0.75f)};
  AudioEmitterSetRtpc activity(owner_.get(), Place(block), static_cast<uint32_t>(block.size()));
  activity.Start();
  ASSERT_NE(Rtpc(), nullptr);
  EXPECT_EQ(owner_->emitters.engine->GetState(), AudioEmitter::kInactive);
  EXPECT_STREQ(Rtpc()->name.Text(), "load");
  EXPECT_FLOAT_EQ(Rtpc()->value, 0.75f);
  EXPECT_TRUE(Rtpc()->dirty) << "sent at the emitter's first active update";
  activity.Stop();
  EXPECT_EQ(Rtpc(), nullptr);

  const std::vector<uint32_t> unknown = {AudioEmitterSetRtpc::kClassKey, 0, Text("Wing"), Text("load"), Bits(1.0f)};
  AudioEmitterSetRtpc nowhere(owner_.get(), Place(unknown), static_cast<uint32_t>(unknown.size()));
  nowhere.Start();
  EXPECT_FALSE(nowhere.Rtpc().IsValid());
  nowhere.Stop();
}

}  // namespace
