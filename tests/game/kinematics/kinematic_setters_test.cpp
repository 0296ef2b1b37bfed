// The one-shot setters, the state decision from an input, model-part state,
// motion quirks and Bezier playback, made through the module's activity
// factories: what each writes, what it skips, the strict tolerance,
// restoring parts, the quirks' seed, count and pull, the playback's
// synchronised start, blend, end, loop, position and remaining time.
#include "game/kinematics/kinematic_setters.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/activities/code_state_machine.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/random_service.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/kinematics/bezier_playback.h"
#include "game/kinematics/kinematic_rig_model.h"
#include "game/kinematics/kinematics_module.h"
#include "game/kinematics/motion_quirk.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tools/rigwriter/rig_writer.h"

namespace setters_test {

class SetterRig final : public IKinematicRig {
 public:
  bool ReportState() const override { return ready; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  float* GetInput(const char* name, bool create) override {
    auto found = inputs.find(name);
    if (found != inputs.end()) return &found->second;
    return create ? &inputs[name] : nullptr;
  }
  KinematicRigModel* GetModel() const override { return model; }
  bool ready = true;
  std::map<std::string, float> inputs;
  KinematicRigModel* model = nullptr;
};

class RecordingMachine final : public ICodeStateMachine {
 public:
  int32_t GetRunState() const override { return kRunning; }
  bool GoToStateByName(const char* name) override {
    asked.push_back(name);
    return true;
  }
  bool GoToState(const StateRecord*) override { return false; }
  const StateRecord* GetCurrentState() const override { return nullptr; }
  void Hold() override {}
  const char* GetCurrentStateName() const override { return ""; }
  std::vector<std::string> asked;
};

class SetterOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IKinematicRig>()) return static_cast<IKinematicRig*>(rig);
    if (id == InterfaceIdFor<GenericParamTable>()) return table;
    if (id == InterfaceIdFor<ICodeStateMachine>()) return static_cast<ICodeStateMachine*>(machine);
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span; }
  SetterRig* rig = nullptr;
  GenericParamTable* table = nullptr;
  RecordingMachine* machine = nullptr;
  ActivityDataSpan span;
};

uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

class KinematicSettersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    KinematicsModule::Register();
    span_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kSpanBytes));
    owner_.span = {span_, kSpanBytes};
    owner_.rig = &rig_;
    owner_.table = table_.get();
    owner_.machine = &machine_;
    rig_.inputs["Door"] = 0.0f;
    rig_.inputs["Yaw"] = 0.0f;
  }
  void TearDown() override {
    for (Activity* activity : made_) activity->Destroy();
    models_.clear();
    for (uint32_t block : blocks_) FreeRigBlock(block);
    if (renderModel_ != nullptr) ResourceArena::Get()->Free(renderModel_);
    table_.reset();
    KinematicsModule::Unregister();
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
  uint32_t Text(const char* text) {
    if (text == nullptr) return 0;
    const size_t bytes = std::strlen(text) + 1;
    std::memcpy(span_ + used_, text, bytes);
    const uint32_t slot = ResourceArena::Get()->OffsetOf(span_ + used_);
    used_ += (bytes + 3) & ~size_t{3};
    return slot;
  }
  uint32_t Words(const std::vector<uint32_t>& words) {
    std::memcpy(span_ + used_, words.data(), words.size() * 4);
    const uint32_t slot = ResourceArena::Get()->OffsetOf(span_ + used_);
    used_ += words.size() * 4;
    return slot;
  }
  Activity* MakeActivity(uint32_t key, const std::vector<uint32_t>& params) {
    auto* block = reinterpret_cast<uint32_t*>(span_ + used_);
    block[0] = key;
    std::memcpy(block + 1, params.data(), params.size() * 4);
    used_ += (params.size() + 1) * 4;
    ActivityFactory* factory = FindActivityFactory(key);
    EXPECT_NE(factory, nullptr);
    if (factory == nullptr) return nullptr;
    Activity* activity = factory->Create(&owner_, block, static_cast<uint32_t>(params.size() + 1));
    if (activity != nullptr) made_.push_back(activity);
    return activity;
  }
  // A built rig model whose parts "Hull" and "Hatch" have render models;
  // "Bare" has none.
  KinematicRigModel* BuildModel() {
    if (renderModel_ == nullptr) {
      renderModel_ = static_cast<omModel2Model*>(ResourceArena::Get()->Allocate(sizeof(omModel2Model)));
      std::memset(static_cast<void*>(renderModel_), 0, sizeof(omModel2Model));
    }
    std::vector<RigBlock> written;
    std::string error;
    EXPECT_TRUE(
        CompileRigBlocks("<Rigs><KRig name=\"Parts\"><Node name=\"Hull\" model=\"Hull\">"
                         "<Node name=\"Hatch\" model=\"Hull\"/><Node name=\"Bare\"/></Node></KRig></Rigs>",
                         &written, &error))
        << error;
    if (written.empty()) return nullptr;
    const uint32_t block = PlaceRigBlock(written[0], {{"Hull:mdl2", ResourceArena::Get()->OffsetOf(renderModel_)}});
    blocks_.push_back(block);
    EXPECT_TRUE(CheckKRig(block, block, static_cast<uint32_t>(written[0].bytes.size()), &error)) << error;
    models_.push_back(
        std::make_unique<KinematicRigModel>(static_cast<const KRigRoot*>(ResourceArena::Get()->PointerAt(block)), 0));
    EXPECT_TRUE(models_.back()->Build());
    return models_.back().get();
  }
  static void Frame(float dt) { gFrameUpdateHub.Run(&dt); }

  static constexpr size_t kSpanBytes = 4096;
  uint8_t* span_ = nullptr;
  size_t used_ = 0;
  SetterRig rig_;
  RecordingMachine machine_;
  std::unique_ptr<GenericParamTable> table_ = std::make_unique<GenericParamTable>();
  SetterOwner owner_;
  std::vector<Activity*> made_;
  omModel2Model* renderModel_ = nullptr;
  std::vector<uint32_t> blocks_;
  std::vector<std::unique_ptr<KinematicRigModel>> models_;
};

TEST_F(KinematicSettersTest, EachTypeIsMadeByItsKeyAndAllButTheStateDecisionWaitForTheRig) {
  const struct {
    uint32_t key;
    const char* name;
    bool readyWithoutRig;
  } types[] = {
      {0xA0053CC3u, "SetKinematicValue", false},       {0x850C74AFu, "SetKinematicValueMultiple", false},
      {0x1F57AA48u, "SetTargetStateFromKInput", true}, {0x905EE262u, "KModelState", false},
      {0xC8E6AA3Cu, "KinematicMotionQuirk", false},
  };
  rig_.ready = false;
  for (const auto& t : types) {
    SCOPED_TRACE(t.name);
    // The key is taken from the lower-cased name, so any letter case finds it.
    std::string upper = t.name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ClassKeyOf(upper.c_str()), t.key);
    Activity* activity = MakeActivity(t.key, {Text("Door"), 0, 0, 0, 0, 0});
    ASSERT_NE(activity, nullptr);
    EXPECT_STREQ(activity->TypeName(), t.name);
    ReadinessReporter reporter(true);
    EXPECT_EQ(activity->IsReadyToStart(reporter), t.readyWithoutRig);
    if (!t.readyWithoutRig) {
      EXPECT_NE(std::string(reporter.Text().Text()).find("IKinematicRig"), std::string::npos);
    }
    EXPECT_FALSE(activity->IsBlocking());
    EXPECT_EQ(activity->GetInt(), 0);
  }
}

TEST_F(KinematicSettersTest, SettersWriteTheirInputsOnceAndSkipWhatTheRigLacks) {
  MakeActivity(SetKinematicValue::kClassKey, {Text("Door"), FloatBits(0.75f)})->StartAll();
  EXPECT_EQ(rig_.inputs["Door"], 0.75f);
  MakeActivity(SetKinematicValue::kClassKey, {Text("Missing"), FloatBits(1.0f)})->StartAll();
  EXPECT_EQ(rig_.inputs.count("Missing"), 0u);  // never created

  // Pairs in order: the later pair of one input wins; a missing one is skipped.
  const uint32_t pairs = Words({Text("Yaw"), FloatBits(-0.5f), Text("Nowhere"), FloatBits(2.0f), Text("Door"),
                                FloatBits(0.1f), Text("Door"), FloatBits(-1.0f)});
  Activity* multiple = MakeActivity(SetKinematicValueMultiple::kClassKey, {pairs, 4});
  multiple->StartAll();
  EXPECT_EQ(rig_.inputs["Yaw"], -0.5f);
  EXPECT_EQ(rig_.inputs["Door"], -1.0f);
  EXPECT_EQ(rig_.inputs.count("Nowhere"), 0u);
  // Frames change nothing after Start; Stop has nothing to undo.
  rig_.inputs["Yaw"] = 0.0f;
  Frame(0.1f);
  multiple->StopAll();
  EXPECT_EQ(rig_.inputs["Yaw"], 0.0f);
  // A pair list that runs out of the data writes nothing.
  MakeActivity(SetKinematicValueMultiple::kClassKey, {pairs, 1000})->StartAll();
  EXPECT_EQ(rig_.inputs["Yaw"], 0.0f);
}

TEST_F(KinematicSettersTest, TheStateDecisionComparesTheInputStrictlyWithinTheTolerance) {
  const struct {
    float input;
    const char* expected;  // null: nothing asked
    bool present;
  } cases[] = {
      {0.95f, "Near", true}, {0.9f, "Far", true}, {1.05f, "Near", true}, {-1.0f, "Far", true}, {1.0f, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    machine_.asked.clear();
    if (c.present) {
      rig_.inputs["Decide"] = c.input;
    } else {
      rig_.inputs.erase("Decide");
    }
    MakeActivity(SetTargetStateFromKInput::kClassKey,
                 {Text("Decide"), FloatBits(1.0f), FloatBits(0.1f), Text("Near"), Text("Far")})
        ->StartAll();
    if (c.expected == nullptr) {
      EXPECT_TRUE(machine_.asked.empty());
    } else {
      ASSERT_EQ(machine_.asked.size(), 1u);
      EXPECT_EQ(machine_.asked[0], c.expected);
    }
  }
  // Without a second state name nothing is asked; without a machine neither.
  rig_.inputs["Decide"] = 0.0f;
  machine_.asked.clear();
  MakeActivity(SetTargetStateFromKInput::kClassKey, {Text("Decide"), FloatBits(1.0f), FloatBits(0.1f), Text("Near"), 0})
      ->StartAll();
  EXPECT_TRUE(machine_.asked.empty());
  owner_.machine = nullptr;
  MakeActivity(SetTargetStateFromKInput::kClassKey,
               {Text("Decide"), FloatBits(1.0f), FloatBits(0.1f), Text("Near"), Text("Far")})
      ->StartAll();
  EXPECT_TRUE(machine_.asked.empty());
}

TEST_F(KinematicSettersTest, ModelPartStateSetsFollowsAndRestoresItsParts) {
  KinematicRigModel* model = BuildModel();
  ASSERT_NE(model, nullptr);
  rig_.model = model;
  KinematicRigPart& hull = model->Part(0);
  KinematicRigPart& hatch = model->Part(1);
  hatch.visible = false;  // hidden before Start
  const uint32_t names = Words({Text("Hatch"), Text("Bare"), Text("Hull"), Text("Unknown")});
  struct Case {
    bool restore;
    bool hatchAfter;  // the hatch's visible flag after Stop
  };
  for (const Case& c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.restore);
    hatch.visible = false;
    hatch.renderVisible = hull.visible = hull.renderVisible = true;
    // Shown, not rendered; parts without a render model are not found.
    auto* state =
        static_cast<KModelState*>(MakeActivity(KModelState::kClassKey, {names, 4, 1, 0, 0, c.restore ? 1u : 0u}));
    state->StartAll();
    EXPECT_EQ(state->SavedPartCount(), 2u);
    EXPECT_TRUE(hatch.visible);
    EXPECT_FALSE(hatch.renderVisible);
    EXPECT_FALSE(hull.renderVisible);
    EXPECT_TRUE(model->Part(2).renderVisible);
    state->StopAll();
    EXPECT_EQ(hatch.visible, c.hatchAfter);
    EXPECT_EQ(hatch.renderVisible, c.restore);
    EXPECT_EQ(hull.renderVisible, c.restore);
  }

  // Driven by a boolean parameter (made false when missing), every frame.
  hatch.visible = true;
  Activity* driven = MakeActivity(KModelState::kClassKey, {names, 1, 1, Text("HatchShown"), 1, 1});
  driven->StartAll();
  bool* shown = table_->GetOrInsertBool("HatchShown");
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(hatch.visible);
  *shown = true;
  Frame(0.1f);
  EXPECT_TRUE(hatch.visible);
  *shown = false;
  Frame(0.1f);
  EXPECT_FALSE(hatch.visible);
  // Rebuilt while running: the new parts are left alone, also by the restore.
  ASSERT_TRUE(model->Build());
  *shown = false;
  Frame(0.1f);
  driven->StopAll();
  EXPECT_TRUE(model->Part(1).visible);
  *shown = true;
  Frame(0.1f);
  EXPECT_TRUE(model->Part(1).visible);
}

TEST_F(KinematicSettersTest, MotionQuirksAreSeededFromTheInputNameAndPullInsideTheirWindows) {
  EXPECT_EQ(KinematicMotionQuirk::SeedOf("abc"), 108966u);
  EXPECT_EQ(KinematicMotionQuirk::SeedOf(""), 0u);
  // The density that makes "Door"'s count 2.5.
  const uint32_t first = RandomService::Draw(KinematicMotionQuirk::SeedOf("Door"));
  const double fraction = static_cast<double>(first % 1000u) * 0.001;
  ASSERT_GT(fraction, 0.0);
  const float density = static_cast<float>(2.5 / fraction);
  auto* quirk = static_cast<KinematicMotionQuirk*>(
      MakeActivity(KinematicMotionQuirk::kClassKey, {Text("Door"), 0, FloatBits(density), 0}));
  ASSERT_NE(quirk, nullptr);
  ASSERT_EQ(quirk->Quirks().size(), 3u);
  const float strengths[] = {1.0f, 1.0f, 0.5f};
  for (size_t i = 0; i < 3; ++i) {
    const KinematicMotionQuirk::Quirk& q = quirk->Quirks()[i];
    EXPECT_NEAR(q.strength, strengths[i], 1e-4f) << i;
    const float w = q.windowEnd - q.windowStart;
    EXPECT_GE(w, 0.0f);
    EXPECT_LT(w, 0.5f);
    EXPECT_GE(q.windowStart, -1.0f);
    EXPECT_LE(q.windowEnd, 1.0f);
    EXPECT_NEAR(q.rampInEnd, q.windowStart + 0.1f * w, 1e-5f);
    EXPECT_NEAR(q.rampOutStart, q.windowEnd - 0.1f * w, 1e-5f);
    EXPECT_GE(q.target, q.windowStart);
    EXPECT_LE(q.target, q.windowEnd);
  }
  // The same name, multiplier and density give the same quirks; a
  // multiplier parameter of 0 gives none, and so does a density of 0.
  auto* again = static_cast<KinematicMotionQuirk*>(
      MakeActivity(KinematicMotionQuirk::kClassKey, {Text("Door"), 0, FloatBits(density), 0}));
  EXPECT_EQ(std::memcmp(again->Quirks().data(), quirk->Quirks().data(), 3 * sizeof(KinematicMotionQuirk::Quirk)), 0);
  *table_->GetOrInsertFloat("QuirkScale") = 0.0f;
  EXPECT_TRUE(
      static_cast<KinematicMotionQuirk*>(
          MakeActivity(KinematicMotionQuirk::kClassKey, {Text("Door"), Text("QuirkScale"), FloatBits(density), 0}))
          ->Quirks()
          .empty());
  EXPECT_TRUE(static_cast<KinematicMotionQuirk*>(MakeActivity(KinematicMotionQuirk::kClassKey, {Text("Door"), 0, 0, 0}))
                  ->Quirks()
                  .empty());
  // A density past any rig's stops at the most quirks one activity takes.
  EXPECT_EQ(static_cast<KinematicMotionQuirk*>(
                MakeActivity(KinematicMotionQuirk::kClassKey, {Text("Door"), 0, FloatBits(INFINITY), 0}))
                ->Quirks()
                .size(),
            KinematicMotionQuirk::kMaxQuirks);

  // The pull of one window [0, 1] (ramps 0.1), target 0.5, no wobble.
  const std::vector<KinematicMotionQuirk::Quirk> one = {{0.0f, 0.1f, 1.0f, 0.5f, 0.0f, 0.0f, 0.9f, 1.0f}};
  const struct {
    float in, out;
  } pulls[] = {{0.0f, 0.0f}, {1.0f, 1.0f}, {0.05f, 0.275f}, {0.3f, 0.5f}, {0.95f, 0.725f}, {-0.2f, -0.2f}};
  for (const auto& p : pulls) EXPECT_NEAR(KinematicMotionQuirk::Pull(one, p.in), p.out, 1e-5f) << p.in;
  // Started, it pulls the input once a frame until stopped.
  rig_.inputs["Door"] = 0.3f;
  quirk->StartAll();
  const float expected = KinematicMotionQuirk::Pull(quirk->Quirks(), 0.3f);
  Frame(0.1f);
  EXPECT_FLOAT_EQ(rig_.inputs["Door"], expected);
  quirk->StopAll();
  rig_.inputs["Door"] = 0.3f;
  Frame(0.1f);
  EXPECT_EQ(rig_.inputs["Door"], 0.3f);
}

// Keys on straight lines through the points: each key's handles run along
// its neighbouring segments for a third of their length in time.
std::vector<uint32_t> LineKeys(const std::vector<std::pair<float, float>>& points) {
  std::vector<uint32_t> words;
  for (size_t i = 0; i < points.size(); ++i) {
    float inSlope = 0.0f, inLength = 0.0f, outSlope = 0.0f, outLength = 0.0f;
    if (i > 0) {
      const float dt = points[i].first - points[i - 1].first;
      inSlope = (points[i].second - points[i - 1].second) / dt;
      inLength = dt / 3.0f * std::sqrt(inSlope * inSlope + 1.0f);
    }
    if (i + 1 < points.size()) {
      const float dt = points[i + 1].first - points[i].first;
      outSlope = (points[i + 1].second - points[i].second) / dt;
      outLength = dt / 3.0f * std::sqrt(outSlope * outSlope + 1.0f);
    }
    for (float f : {points[i].first, points[i].second, inSlope, inLength, outSlope, outLength}) {
      words.push_back(FloatBits(f));
    }
  }
  return words;
}

class BezierPlaybackTest : public KinematicSettersTest {
 protected:
  struct ChannelSource {
    const char* input;
    const char* param;
    uint32_t master;
    std::vector<std::pair<float, float>> points;
  };
  KinematicBezierCurveMultiple* MakePlayback(const std::vector<ChannelSource>& channels, const char* rate,
                                             const char* position, bool loop, float blend, uint32_t sounds = 0) {
    std::vector<uint32_t> records;
    for (const ChannelSource& c : channels) {
      const uint32_t keys = Words(LineKeys(c.points));
      for (uint32_t w : {Text(c.input), Text(c.param), c.master, keys, static_cast<uint32_t>(c.points.size()), 0u}) {
        records.push_back(w);
      }
    }
    const uint32_t list = Words(records);
    const uint32_t soundList = Words({1, 2, 3, 4});
    return static_cast<KinematicBezierCurveMultiple*>(MakeActivity(
        KinematicBezierCurveMultiple::kClassKey, {list, static_cast<uint32_t>(channels.size()), soundList, sounds,
                                                  Text(rate), Text(position), loop ? 1u : 0u, FloatBits(blend)}));
  }
  float& In(const char* name) { return rig_.inputs[name]; }
};

TEST_F(BezierPlaybackTest, StartFollowsTheMasterAndBlendsIntoTheCurve) {
  const struct {
    const char* name;
    float blend;
    float yawAtStart;
    int frames;  // 0.125 s frames run
    float door, yaw, playTime;
  } cases[] = {
      // The master reaches 0.5 at 1 s; without a blend the next step plays on from there.
      {"no blend", 0.0f, 0.2f, 1, 0.5625f, -0.28125f, 1.125f},
      // Half way through a 0.5 s blend: the yaw is half way from 0.2 to its curve's -0.25.
      {"half blended", 0.5f, 0.2f, 2, 0.5f, -0.025f, 1.0f},
      // The blend's last step writes nothing; the next one plays.
      {"blend ended", 0.5f, 0.2f, 4, 0.5f, -0.1375f, 1.0f},
      {"then playing", 0.5f, 0.2f, 5, 0.5625f, -0.28125f, 1.125f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    In("Door") = 0.5f;
    In("Yaw") = c.yawAtStart;
    // The yaw channel is first but not the master.
    KinematicBezierCurveMultiple* play = MakePlayback(
        {{"Yaw", nullptr, 0, {{0.0f, 0.0f}, {4.0f, -1.0f}}}, {"Door", nullptr, 1, {{0.0f, 0.0f}, {2.0f, 1.0f}}}},
        nullptr, nullptr, false, c.blend);
    ASSERT_NE(play, nullptr);
    play->StartAll();
    EXPECT_NEAR(play->PlayTime(), 1.0f, 1e-4f);
    EXPECT_EQ(play->Duration(), 4.0f);
    for (int i = 0; i < c.frames; ++i) Frame(0.125f);
    EXPECT_NEAR(In("Door"), c.door, 1e-4f);
    EXPECT_NEAR(In("Yaw"), c.yaw, 1e-4f);
    EXPECT_NEAR(play->PlayTime(), c.playTime, 1e-4f);
    EXPECT_TRUE(play->IsBlocking());
    play->StopAll();
  }
}

TEST_F(BezierPlaybackTest, TheMasterSnapsToItsHighestKeyOrStartsAtZero) {
  const struct {
    float value;
    float playTime;
  } cases[] = {{0.25f, 0.25f}, {1.005f, 1.0f}, {3.0f, 0.0f}, {0.75f, 0.75f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    In("Door") = c.value;
    // Up to 1 at 1 s, down to 0.5 at 2 s; no channel is flagged, so the first leads.
    KinematicBezierCurveMultiple* play =
        MakePlayback({{"Door", nullptr, 0, {{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 0.5f}}}}, nullptr, nullptr, false, 0.0f);
    play->StartAll();
    EXPECT_NEAR(play->PlayTime(), c.playTime, 1e-3f);
    play->StopAll();
  }
  // A master of one key leaves the time at 0.
  In("Door") = 0.4f;
  KinematicBezierCurveMultiple* single =
      MakePlayback({{"Door", nullptr, 1, {{3.0f, 0.7f}}}}, nullptr, nullptr, false, 0.0f);
  single->StartAll();
  EXPECT_EQ(single->PlayTime(), 0.0f);
  Frame(0.5f);
  EXPECT_EQ(In("Door"), 0.4f);  // before its only key
  single->StopAll();
}

TEST_F(BezierPlaybackTest, ChannelsEndAtTheirLastKeyLoopOrHoldUnderAPosition) {
  // Two channels ending at 1 s and 2 s; the parameter channel has no input.
  auto make = [&](const char* rate, const char* position, bool loop) {
    In("Door") = 0.0f;
    return MakePlayback(
        {{"Door", nullptr, 1, {{0.0f, 0.0f}, {1.0f, 1.0f}}}, {nullptr, "Lid", 0, {{0.0f, 0.0f}, {2.0f, -1.0f}}}}, rate,
        position, loop, 0.0f, 1);
  };
  KinematicBezierCurveMultiple* once = make(nullptr, nullptr, false);
  once->StartAll();
  EXPECT_TRUE(once->Sound().IsPlaying());
  Frame(0.5f);
  EXPECT_NEAR(once->GetFloat(), 1.5f, 1e-4f);
  ASSERT_NE(once->Sound().Parameter("Door"), nullptr);
  EXPECT_NEAR(*once->Sound().Parameter("Door"), 0.5f, 1e-4f);
  Frame(0.75f);  // 1.25 s: the input channel has ended on its last key
  EXPECT_EQ(In("Door"), 1.0f);
  EXPECT_EQ(once->ActiveChannels(), 1u);
  EXPECT_NEAR(once->GetFloat(), 0.75f, 1e-4f);
  EXPECT_NEAR(*table_->GetOrInsertFloat("Lid"), -0.625f, 1e-4f);
  Frame(1.0f);
  EXPECT_FALSE(once->IsBlocking());
  EXPECT_EQ(once->GetFloat(), 0.0f);
  EXPECT_EQ(*table_->GetOrInsertFloat("Lid"), -1.0f);
  // Done, it has left its list.
  In("Door") = 0.3f;
  Frame(1.0f);
  EXPECT_EQ(In("Door"), 0.3f);
  once->StopAll();
  EXPECT_FALSE(once->Sound().IsPlaying());

  // Looping: after the last channel ends the next step restarts at 0.
  KinematicBezierCurveMultiple* looping = make(nullptr, nullptr, true);
  looping->StartAll();
  Frame(2.5f);
  EXPECT_EQ(looping->ActiveChannels(), 0u);
  EXPECT_TRUE(looping->IsBlocking());
  Frame(0.25f);
  EXPECT_EQ(looping->PlayTime(), 0.0f);
  EXPECT_EQ(looping->ActiveChannels(), 2u);
  EXPECT_EQ(In("Door"), 0.0f);
  looping->StopAll();

  // A position parameter holds the last keys at 1 and follows both ways.
  KinematicBezierCurveMultiple* placed = make(nullptr, "Progress", false);
  placed->StartAll();
  float* progress = table_->GetOrInsertFloat("Progress");
  *progress = 1.0f;
  Frame(0.1f);
  Frame(0.1f);
  EXPECT_EQ(In("Door"), 1.0f);
  EXPECT_EQ(*table_->GetOrInsertFloat("Lid"), -1.0f);
  EXPECT_TRUE(placed->IsBlocking());
  *progress = 0.25f;  // 0.5 s of 2
  Frame(0.1f);
  EXPECT_NEAR(In("Door"), 0.5f, 1e-4f);
  EXPECT_NEAR(*table_->GetOrInsertFloat("Lid"), -0.25f, 1e-4f);
  placed->StopAll();

  // A rate parameter made at 0 stands still; at 2 the time runs twice as fast.
  KinematicBezierCurveMultiple* rated = make("Speed", nullptr, false);
  rated->StartAll();
  Frame(0.5f);
  EXPECT_EQ(rated->PlayTime(), 0.0f);
  *table_->GetOrInsertFloat("Speed") = 2.0f;
  Frame(0.25f);
  EXPECT_NEAR(In("Door"), 0.5f, 1e-4f);
  rated->StopAll();
}

TEST_F(BezierPlaybackTest, ChannelsWithNothingToDriveAreIgnored) {
  rig_.ready = false;
  // No channel names an input: ready without the rig, done at its first play step.
  KinematicBezierCurveMultiple* idle =
      MakePlayback({{nullptr, nullptr, 1, {{0.0f, 0.0f}, {1.0f, 1.0f}}}}, nullptr, nullptr, false, 0.0f);
  ReadinessReporter reporter(true);
  EXPECT_TRUE(idle->IsReadyToStart(reporter));
  idle->StartAll();
  EXPECT_FALSE(idle->IsBlocking());
  Frame(0.1f);
  EXPECT_EQ(idle->ActiveChannels(), 0u);
  idle->StopAll();
  // A channel naming an input the rig lacks waits for the rig, then is ignored.
  KinematicBezierCurveMultiple* missing =
      MakePlayback({{"Nowhere", nullptr, 1, {{0.0f, 0.0f}, {1.0f, 1.0f}}}}, nullptr, nullptr, false, 0.0f);
  EXPECT_FALSE(missing->IsReadyToStart(reporter));
  rig_.ready = true;
  EXPECT_TRUE(missing->IsReadyToStart(reporter));
  missing->StartAll();
  EXPECT_EQ(missing->ActiveChannels(), 0u);
  EXPECT_EQ(rig_.inputs.count("Nowhere"), 0u);
  missing->StopAll();
  // A channel list that leaves the data holds no channels.
  auto* outside = static_cast<KinematicBezierCurveMultiple*>(
      MakeActivity(KinematicBezierCurveMultiple::kClassKey, {Words({0, 0}), 1000, 0, 0, 0, 0, 0, 0}));
  outside->StartAll();
  EXPECT_FALSE(outside->IsBlocking());
  outside->StopAll();
}

}  // namespace setters_test
