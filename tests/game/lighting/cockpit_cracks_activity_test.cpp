// The cockpit cracks activity: stages taken as the watched value passes
// their thresholds, each ramping from the amount left before and holding,
// with its audio state and the threshold handed to the audio conditions;
// the repair once no stage runs and the value is 0; the stop's audio reset;
// the start that waits for audio; and the module's registration.
#include "game/lighting/cockpit_cracks_activity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/postfx/cockpit_glass_effects.h"
#include "game/audio/audio_condition_context.h"
#include "game/lighting/lighting_module.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/game/audio/recording_audio.h"
#include "tests/support/arena_data_block.h"

namespace {

// The owner: the activity's data span and the three services it looks up.
class CracksOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IAudioService>()) return static_cast<IAudioService*>(audio);
    if (id == InterfaceIdFor<IAudioConditionData>()) return static_cast<IAudioConditionData*>(conditions);
    if (id == InterfaceIdFor<GenericParamTable>()) return params;
    return nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }

  audio_test::RecordingAudio* audio = nullptr;
  AudioConditionContext* conditions = nullptr;
  GenericParamTable* params = nullptr;
  ActivityDataSpan span;
};

class CockpitCracksActivityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    block_ = std::make_unique<ArenaDataBlock>();
    params_ = std::make_unique<GenericParamTable>();
    owner_.audio = &audio_;
    owner_.conditions = &conditions_;
    owner_.params = params_.get();
    owner_.span = block_->Span();
  }
  void TearDown() override {
    activity_.reset();
    block_.reset();
    params_.reset();
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
  }
  // Two stages: above 0.2 to 0.3 over 1 s, held 0.5 s, with the audio state
  // "CrackOne"; above 0.5 to 0.8 over 0.5 s, held 0.5 s, without one.
  // Without `inData` the table slot is 0, outside the data.
  CockpitCracksActivity* Make(const char* watched = "CanopyDamage", bool inData = true) {
    const uint32_t crackOne = block_->Text("CrackOne");
    const CockpitCrackStage stages[2] = {{0.2f, 0.3f, 1.0f, 0.5f, crackOne}, {0.5f, 0.8f, 0.5f, 0.5f, 0}};
    std::vector<uint32_t> words(sizeof(stages) / 4);
    std::memcpy(words.data(), stages, sizeof(stages));
    const uint32_t table = inData ? ResourceArena::Get()->OffsetOf(block_->Words(words)) : 0;
    const uint32_t name = watched != nullptr ? block_->Text(watched) : 0;
    const uint32_t* placed =
        block_->Words({CockpitCracksActivity::kClassKey, table, 2, name, block_->Text("CanopyCracks")});
    activity_ = std::make_unique<CockpitCracksActivity>(&owner_, placed, 5);
    activity_->UseServices(&glass_, &audio_, &conditions_, params_.get());
    return activity_.get();
  }
  void SetWatched(float value) {
    *PayloadOf<ParamFloat>(params_->GetOrCreate("CanopyDamage", ParamFloat::Kind()).Get()) = value;
  }

  std::unique_ptr<ArenaDataBlock> block_;
  audio_test::RecordingAudio audio_;
  AudioConditionContext conditions_{nullptr, nullptr};
  // Made after the symbol table is taken, dropped before it is released.
  std::unique_ptr<GenericParamTable> params_;
  CockpitGlassEffects glass_;
  CracksOwner owner_;
  std::unique_ptr<CockpitCracksActivity> activity_;
};

TEST_F(CockpitCracksActivityTest, StagesRampHoldAndAreRepairedOnceTheValueIsZero) {
  CockpitCracksActivity* cracks = Make();
  ReadinessReporter reporter(true);
  ASSERT_TRUE(cracks->IsReadyToStart(reporter));
  cracks->Start();
  EXPECT_EQ(cracks->RemainingTime(), 2.5f) << "the sum of every stage's ramp and hold";
  EXPECT_TRUE(cracks->IsBlocking());

  struct Frame {
    float watched;
    float amount;
    int32_t stage;
    float trigger;
    float remaining;
  };
  // Frames of 0.25 s.
  const Frame frames[] = {
      {0.3f, 0.075f, 0, 0.2f, 2.5f},  // above stage 0: it starts from 0
      {0.3f, 0.15f, 0, 0.2f, 2.5f},  {0.3f, 0.225f, 0, 0.2f, 2.5f},
      {0.9f, 0.3f, 0, 0.2f, 2.5f},                                  // a rise mid-stage waits for the stage to end
      {0.9f, 0.3f, 0, 0.2f, 2.5f},   {0.9f, 0.3f, -1, 0.2f, 1.0f},  // ramped and held: ended
      {0.9f, 0.55f, 1, 0.5f, 1.0f},                                 // stage 1 ramps on from 0.3
      {0.0f, 0.8f, 1, 0.5f, 1.0f},                                  // the value gone mid-stage: the stage goes on
      {0.0f, 0.8f, 1, 0.5f, 1.0f},   {0.0f, 0.8f, -1, 0.5f, 0.0f},
      {0.0f, 0.0f, -1, 0.0f, 2.5f},   // no stage and 0: repaired, trigger off
      {0.3f, 0.075f, 0, 0.2f, 2.5f},  // and the first stage again
  };
  for (size_t i = 0; i < std::size(frames); ++i) {
    SCOPED_TRACE(i);
    const Frame& f = frames[i];
    SetWatched(f.watched);
    EXPECT_FALSE(cracks->Update(0.25f)) << "never asks for removal";
    EXPECT_NEAR(cracks->CrackAmount(), f.amount, 1e-6f);
    EXPECT_EQ(glass_.crackAmount, cracks->CrackAmount());
    EXPECT_EQ(cracks->CurrentStage(), f.stage);
    EXPECT_EQ(cracks->TriggerValue(), f.trigger);
    EXPECT_EQ(cracks->TriggerSubscribed(), f.trigger != 0.0f);
    EXPECT_NEAR(cracks->RemainingTime(), f.remaining, 1e-6f);
    EXPECT_EQ(cracks->IsBlocking(), f.remaining > 0.0f);
    EXPECT_EQ(cracks->GetInt(), f.remaining > 0.0f ? 0 : 1);
    cracks->Trigger(0.25f);
    EXPECT_EQ(conditions_.CanopyCrackStepsThreshold(), f.trigger);
  }
  EXPECT_EQ(audio_.states, (std::vector<std::string>{"CanopyCracks=CrackOne", "CanopyCracks=CrackOne"}))
      << "only stages that name a state set one";

  conditions_.SetCanopyCrackStepsThreshold(0.7f);
  cracks->Stop();
  EXPECT_FALSE(cracks->Started());
  EXPECT_FALSE(cracks->TriggerSubscribed());
  EXPECT_EQ(audio_.states.back(), "CanopyCracks=None");
  EXPECT_EQ(conditions_.CanopyCrackStepsThreshold(), 0.0f);
  const size_t states = audio_.states.size();
  cracks->Stop();
  EXPECT_EQ(audio_.states.size(), states) << "a second stop resets nothing";
}

TEST_F(CockpitCracksActivityTest, WithoutAStageToTakeNothingCracks) {
  struct Case {
    const char* name;
    const char* watched;
    bool tableInData;
    float value;
  };
  const Case cases[] = {
      {"the value below every threshold", "CanopyDamage", true, 0.1f},
      {"a threshold is not below itself", "CanopyDamage", true, 0.2f},
      {"no watched parameter", nullptr, true, 0.9f},
      {"stages outside the data", "CanopyDamage", false, 0.9f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetWatched(c.value);
    CockpitCracksActivity* cracks = Make(c.watched, c.tableInData);
    cracks->Start();
    for (int frame = 0; frame < 8; ++frame) cracks->Update(0.25f);
    EXPECT_EQ(cracks->CrackAmount(), 0.0f);
    EXPECT_EQ(cracks->CurrentStage(), -1);
    EXPECT_FALSE(cracks->TriggerSubscribed());
    EXPECT_EQ(cracks->RemainingTime(), c.tableInData ? 2.5f : 0.0f);
    cracks->Stop();
  }
  EXPECT_TRUE(audio_.states.empty() || audio_.states.back() == "CanopyCracks=None");
}

TEST_F(CockpitCracksActivityTest, TheStartWaitsForTheAudioService) {
  CockpitCracksActivity* cracks = Make();
  audio_.ready = false;
  ReadinessReporter reporter(true);
  EXPECT_FALSE(cracks->IsReadyToStart(reporter));
  const std::string reason = reporter.Text().Text();
  EXPECT_NE(reason.find("audio"), std::string::npos) << reason;
  audio_.ready = true;
  EXPECT_TRUE(cracks->IsReadyToStart(reporter));
  // Found through the owner too.
  CockpitCracksActivity found(&owner_, activity_->Block(), 5);
  EXPECT_TRUE(found.IsReadyToStart(reporter));
}

TEST(CockpitCracksModuleTest, TheLightingModuleRegistersItUnderItsKey) {
  LightingModule::StartUp();
  ActivityFactory* factory = FindActivityFactory(0x27382596u);
  ASSERT_NE(factory, nullptr);
  EXPECT_STREQ(factory->ClassName(), "CockpitCracksActivity");
  const uint32_t words[5] = {CockpitCracksActivity::kClassKey, 0, 0, 0, 0};
  Activity* a = factory->Create(nullptr, words, 5);
  Activity* b = factory->Create(nullptr, words, 5);  // the pool grows past one
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(a->TypeName(), "CockpitCracksActivity");
  a->Destroy();
  b->Destroy();
  LightingModule::ShutDown();
}

}  // namespace
