// Mix schemes built from resource records in the arena: sources with
// aliases and replacement by a later entry, modifier texts, the per-frame
// evaluation into global game parameters and states, unlinked parameters,
// a second build, and records that break the arena rules.
#include <gtest/gtest.h>

#include <strings.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/audio/audio_condition.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/mix_scheme.h"
#include "src/core/containers/named_value_table.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/audio/recording_audio.h"

namespace {

// Builds records in the arena.
class Arena {
 public:
  Arena() { EXPECT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted); }
  ~Arena() { ResourceArena::Stop(); }
  template <class T>
  T* Array(size_t count) {
    auto* items = static_cast<T*>(ResourceArena::Get()->Allocate(sizeof(T) * std::max<size_t>(count, 1), 4));
    std::memset(static_cast<void*>(items), 0, sizeof(T) * std::max<size_t>(count, 1));
    return items;
  }
  Ptr32<const char> Text(const char* text) {
    char* copy = Array<char>(std::strlen(text) + 1);
    std::memcpy(copy, text, std::strlen(text) + 1);
    return Ptr32<const char>(copy);
  }
  Ptr32<const Ptr32<const char>> Texts(const std::vector<const char*>& texts) {
    auto* slots = Array<Ptr32<const char>>(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) slots[i] = Text(texts[i]);
    return Ptr32<const Ptr32<const char>>(slots);
  }
};

using audio_test::SwitchConditions;

class MixSchemeTest : public testing::Test {
 protected:
  struct Source {
    const char* name;
    uint32_t kind;
    const char* alias;  // null: none
  };
  struct Parameter {
    const char* source;
    std::vector<const char*> modifiers;
    const char* target;
  };
  struct State {
    const char* group;
    const char* defaultState;
    std::vector<std::pair<const char*, float>> thresholds;
  };
  struct Target {
    const char* name;
    const char* rtpc;  // null: no parameter record
    uint32_t kind;
    const State* state;  // null: no state record
  };
  const AudioMixSchemeRecord* Record(const std::vector<Source>& sources, const std::vector<Parameter>& parameters,
                                     const std::vector<Target>& targets) {
    auto* record = arena_.Array<AudioMixSchemeRecord>(1);
    auto* s = arena_.Array<MixSourceEntry>(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
      s[i].name = arena_.Text(sources[i].name);
      s[i].kind = sources[i].kind;
      if (sources[i].alias != nullptr) {
        auto* alias = arena_.Array<MixAliasRecord>(1);
        alias->name = arena_.Text(sources[i].alias);
        s[i].alias = Ptr32<const MixAliasRecord>(alias);
      }
    }
    auto* p = arena_.Array<MixParameterEntry>(parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i) {
      p[i].source = arena_.Text(parameters[i].source);
      p[i].modifiers = arena_.Texts(parameters[i].modifiers);
      p[i].modifierCount = static_cast<uint32_t>(parameters[i].modifiers.size());
      p[i].target = arena_.Text(parameters[i].target);
    }
    auto* t = arena_.Array<MixTargetEntry>(targets.size());
    for (size_t i = 0; i < targets.size(); ++i) {
      t[i].name = arena_.Text(targets[i].name);
      if (targets[i].rtpc != nullptr) {
        auto* rtpc = arena_.Array<MixRtpcRecord>(1);
        rtpc->rtpc = arena_.Text(targets[i].rtpc);
        rtpc->emitter = arena_.Text("Engine");
        rtpc->kind = targets[i].kind;
        t[i].rtpc = Ptr32<const MixRtpcRecord>(rtpc);
      }
      if (const State* st = targets[i].state) {
        auto* state = arena_.Array<MixStateRecord>(1);
        state->group = arena_.Text(st->group);
        state->defaultState = arena_.Text(st->defaultState);
        auto* th = arena_.Array<MixThresholdEntry>(st->thresholds.size());
        for (size_t k = 0; k < st->thresholds.size(); ++k) {
          th[k].state = arena_.Text(st->thresholds[k].first);
          th[k].threshold = st->thresholds[k].second;
        }
        state->thresholds = Ptr32<const MixThresholdEntry>(th);
        state->thresholdCount = static_cast<uint32_t>(st->thresholds.size());
        t[i].state = Ptr32<const MixStateRecord>(state);
      }
    }
    record->sources = Ptr32<const MixSourceEntry>(s);
    record->sourceCount = static_cast<uint32_t>(sources.size());
    record->parameters = Ptr32<const MixParameterEntry>(p);
    record->parameterCount = static_cast<uint32_t>(parameters.size());
    record->targets = Ptr32<const MixTargetEntry>(t);
    record->targetCount = static_cast<uint32_t>(targets.size());
    return record;
  }
  MixScheme::Services Services() { return {&audio_, &conditions_}; }

  Arena arena_;
  audio_test::RecordingAudio audio_;
  SwitchConditions conditions_;
};

TEST_F(MixSchemeTest, ModifiersDoWhatTheirWordsSay) {
  struct Case {
    const char* text;
    float in;
    float out;
  };
  const Case cases[] = {
      {"Negate", 2.5f, -2.5f},    {"abs", -3.0f, 3.0f},         {"Offset 0.25", 1.0f, 1.25f}, {"Clamp 0 1", 1.7f, 1.0f},
      {"Clamp 0 1", -3.0f, 0.0f}, {"Clamp 0", 0.5f, 0.0f},      {"Scale -2", 1.5f, -3.0f},    {"TodB", 1.0f, 0.0f},
      {"TodB", 0.5f, -6.0206f},   {"FromdB", -6.0f, 0.501187f}, {"Offset", 4.0f, 4.0f},       {"Offset x", 4.0f, 4.0f},
      {"SCALE 3 9", 2.0f, 6.0f},  {"Offset  1", 2.0f, 2.0f},
  };
  for (const Case& c : cases) {
    auto modifier = ParseMixModifier(c.text);
    ASSERT_NE(modifier, nullptr) << c.text;
    EXPECT_NEAR(modifier->Apply(c.in, 0.1f), c.out, 1e-4f) << c.text;
  }
  EXPECT_EQ(ParseMixModifier("Louder 2"), nullptr);
  EXPECT_EQ(ParseMixModifier(""), nullptr);
  EXPECT_EQ(ParseMixModifier(nullptr), nullptr);
  EXPECT_EQ(-std::numeric_limits<float>::infinity(), ParseMixModifier("TodB")->Apply(0.0f, 0.1f));

  // Smooth approaches by sqrt(distance) x rate x dt and never overshoots.
  auto smooth = ParseMixModifier("Smooth 2");
  EXPECT_NEAR(smooth->Apply(1.0f, 0.1f), 0.2f, 1e-6f);
  EXPECT_NEAR(smooth->Apply(1.0f, 0.1f), 0.2f + 0.8f * std::sqrt(0.8f) * 0.2f / 0.8f, 1e-5f);  // about 0.379
  auto fast = ParseMixModifier("Smooth 100");
  EXPECT_EQ(fast->Apply(1.0f, 1.0f), 1.0f);
  EXPECT_EQ(fast->Apply(1.0f, 1.0f), 1.0f);
  EXPECT_STREQ(MixModifierKinds().DescriptionOf(4), "multiple value by a scalar");
  EXPECT_STREQ(MixTargetKinds().DescriptionOf(2), "global rtpc for the audio service");
  EXPECT_EQ(MixSourceKinds().ValueOf("namedsource"), 1);
}

TEST_F(MixSchemeTest, ParametersDriveGlobalParametersAndStates) {
  const State intensity{"Intensity", "Off", {{"Low", 0.3f}, {"High", 0.7f}}};
  const AudioMixSchemeRecord* record =
      Record({{"MixFocus", 1, "Focus"}, {"InDanger", 0, nullptr}, {"Ignored", 7, nullptr}},
             {{"MixFocus", {"Scale 2", "Clamp 0 1"}, "FocusTarget"},
              {"InDanger", {}, "Danger"},
              {"Missing", {}, "Danger"},
              {"MixFocus", {}, "Nowhere"}},
             {{"FocusTarget", "Mix_Focus", 2, &intensity},
              {"Danger", "Mix_Danger", 2, nullptr},
              {"Engine", "Rpm", 0, nullptr}});
  MixScheme scheme;
  oStringA reason;
  ASSERT_TRUE(scheme.Build(record, Services(), &reason)) << reason.Text();
  EXPECT_EQ(conditions_.asked, std::vector<std::string>{"InDanger"});
  EXPECT_EQ(audio_.states, std::vector<std::string>{"Intensity=Off"}) << "the selector starts on its default";
  EXPECT_TRUE(scheme.HasSource(oStringA("MixFocus")));
  EXPECT_TRUE(scheme.HasSource(oStringA("Focus")));
  EXPECT_FALSE(scheme.HasSource(oStringA("mixfocus"))) << "names are compared exactly";
  EXPECT_FALSE(scheme.HasSource(oStringA("Ignored")));
  EXPECT_TRUE(scheme.HasTarget(oStringA("Engine")));
  EXPECT_EQ(scheme.Parameters().size(), 4u) << "unlinked parameters stay";

  // Value, then the state it chooses (sent only on a change).
  struct Step {
    float focus;
    bool danger;
    std::vector<std::string> rtpcs;
    std::vector<std::string> states;
  };
  const Step steps[] = {
      {0.05f, false, {"Mix_Focus=0.100000", "Mix_Danger=0.000000"}, {}},
      {0.15f, true, {"Mix_Focus=0.300000", "Mix_Danger=1.000000"}, {"Intensity=Low"}},
      {0.2f, true, {"Mix_Focus=0.400000", "Mix_Danger=1.000000"}, {}},
      {0.45f, false, {"Mix_Focus=0.900000", "Mix_Danger=0.000000"}, {"Intensity=High"}},
      {3.0f, false, {"Mix_Focus=1.000000", "Mix_Danger=0.000000"}, {}},
      {-1.0f, false, {"Mix_Focus=0.000000", "Mix_Danger=0.000000"}, {"Intensity=Off"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.focus);
    audio_.rtpcs.clear();
    audio_.states.clear();
    // Through the alias: the same source.
    scheme.SetNamedSourceValue(oStringA("Focus"), step.focus);
    scheme.SetNamedSourceValue(oStringA("InDanger"), 5.0f);  // a condition ignores it
    scheme.SetNamedSourceValue(oStringA("Unknown"), 5.0f);
    conditions_.on = step.danger;
    scheme.Update(0.016f);
    EXPECT_EQ(audio_.rtpcs, step.rtpcs);
    EXPECT_EQ(audio_.states, step.states);
  }
  ASSERT_NE(scheme.FindTarget(oStringA("Danger")), nullptr);
  EXPECT_EQ(scheme.FindTarget(oStringA("Danger"))->lastValue, 0.0f);
  EXPECT_EQ(scheme.FindTarget(oStringA("Engine"))->lastValue, 0.0f) << "no parameter drives it";

  // Building again starts over: no second set of parameters.
  ASSERT_TRUE(scheme.Build(record, Services(), &reason));
  EXPECT_EQ(scheme.Parameters().size(), 4u);
  audio_.rtpcs.clear();
  scheme.Update(0.016f);
  EXPECT_EQ(audio_.rtpcs, (std::vector<std::string>{"Mix_Focus=0.000000", "Mix_Danger=0.000000"}));
}

// An object's emitters: "Engine", and the group "Pair" of two others.
class FakeEmitters final : public IAudioEmitterManager {
 public:
  FakeEmitters() {
    group->AddMember(left.Get());
    group->AddMember(right.Get());
  }
  bool IsReady(ReadinessReporter&) override { return true; }
  bool HasEmitter(const char* name) const override { return FindEmitter(name).Get() != nullptr; }
  bool HasGroup(const char* name) const override { return FindGroup(name).Get() != nullptr; }
  void PostEvent(const char*, const char*) override {}
  CountedPtr<AudioEmitter> AddEmitter(const AudioEmitterDesc&, const oMatrix44&) override { return {}; }
  CountedPtr<AudioEmitter> FindEmitter(const char* name) const override {
    return name != nullptr && strcasecmp(name, "Engine") == 0 ? engine : CountedPtr<AudioEmitter>();
  }
  CountedPtr<AudioEmitterGroup> FindGroup(const char* name) const override {
    return name != nullptr && strcasecmp(name, "Pair") == 0 ? group : CountedPtr<AudioEmitterGroup>();
  }
  oStringA EmitterSetName() const override { return oStringA(); }
  bool IsSilent() const override { return true; }

  CountedPtr<AudioEmitter> engine{new AudioEmitter(nullptr, nullptr)};
  CountedPtr<AudioEmitter> left{new AudioEmitter(nullptr, nullptr)};
  CountedPtr<AudioEmitter> right{new AudioEmitter(nullptr, nullptr)};
  CountedPtr<AudioEmitterGroup> group{new AudioEmitterGroup};
};

TEST_F(MixSchemeTest, EmitterTargetsDriveRtpcEntriesOnTheirEmitterOrGroup) {
  const AudioMixSchemeRecord* record = Record({{"MixFocus", 1, nullptr}},
                                              {{"MixFocus", {}, "EngineOut"},
                                               {"MixFocus", {}, "PairOut"},
                                               {"MixFocus", {}, "LostOut"},
                                               {"MixFocus", {}, "PlainOut"}},
                                              {{"EngineOut", "Focus_Rpm", 0, nullptr},
                                               {"PairOut", "Focus_Pair", 1, nullptr},
                                               {"LostOut", "Focus_Lost", 0, nullptr},
                                               {"PlainOut", "Focus_Plain", 0, nullptr}});
  // EngineOut clamps to 0..1 and approaches at rate 2; PairOut only clamps
  // to 0..10; LostOut names an emitter the object lacks; PlainOut passes
  // values unchanged.
  auto rtpc = [record](uint32_t i) { return const_cast<MixRtpcRecord*>(record->targets.Get()[i].rtpc.Get()); };
  *rtpc(0) = {rtpc(0)->rtpc, rtpc(0)->emitter, 0, 0.0f, 1.0f, 1, 2.0f, 1};
  *rtpc(1) = {rtpc(1)->rtpc, arena_.Text("pair"), 1, 0.0f, 10.0f, 1, 0.0f, 0};
  rtpc(2)->emitter = arena_.Text("Wing");

  FakeEmitters emitters;
  MixScheme::Services services = Services();
  services.emitters = &emitters;
  MixScheme scheme;
  oStringA reason;
  ASSERT_TRUE(scheme.Build(record, services, &reason)) << reason.Text();
  EXPECT_FALSE(scheme.FindTarget(oStringA("LostOut"))->emitterRtpc.IsValid());
  ASSERT_TRUE(scheme.FindTarget(oStringA("EngineOut"))->emitterRtpc.IsValid());
  const AudioEmitterRtpc* engine = emitters.engine->FindRtpc(0);
  const AudioEmitterRtpc* plain = emitters.engine->FindRtpc(1);
  ASSERT_NE(engine, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(engine->name.Text(), "Focus_Rpm");
  EXPECT_EQ(engine->flags, AudioEmitterRtpc::kClamp | AudioEmitterRtpc::kRateLimited);
  EXPECT_EQ(plain->flags, 0u);

  // 4 at dt 0.25: the rate allows sqrt(4) x 2 x 0.25 = 1, then the clamp.
  scheme.SetNamedSourceValue(oStringA("MixFocus"), 4.0f);
  scheme.Update(0.25f);
  EXPECT_FLOAT_EQ(engine->value, 1.0f);
  EXPECT_FLOAT_EQ(plain->value, 4.0f);
  for (const auto& member : {emitters.left, emitters.right}) {
    ASSERT_NE(member->FindRtpc(0), nullptr);
    EXPECT_FLOAT_EQ(member->FindRtpc(0)->value, 4.0f);
  }
  scheme.SetNamedSourceValue(oStringA("MixFocus"), 40.0f);
  scheme.Update(0.25f);
  EXPECT_FLOAT_EQ(emitters.left->FindRtpc(0)->value, 10.0f);
  EXPECT_TRUE(audio_.rtpcs.empty()) << "no global parameter";

  // The bindings go with the scheme; a later build makes new ones.
  scheme.Clear();
  EXPECT_EQ(emitters.engine->FindRtpc(0), nullptr);
  EXPECT_EQ(emitters.right->FindRtpc(0), nullptr);
  ASSERT_TRUE(scheme.Build(record, services, &reason));
  EXPECT_NE(emitters.engine->FindRtpc(2), nullptr);

  // Without a provider emitter targets stay unbound.
  MixScheme global;
  ASSERT_TRUE(global.Build(record, Services(), &reason));
  EXPECT_FALSE(global.FindTarget(oStringA("EngineOut"))->emitterRtpc.IsValid());
  EXPECT_FALSE(global.FindTarget(oStringA("PairOut"))->groupRtpc.IsValid());
}

TEST_F(MixSchemeTest, ALaterSourceOfTheSameNameIsTheOneFound) {
  const AudioMixSchemeRecord* record = Record({{"Level", 0, nullptr}, {"Level", 1, nullptr}}, {{"Level", {}, "Out"}},
                                              {{"Out", "Mix_Level", 2, nullptr}});
  MixScheme scheme;
  ASSERT_TRUE(scheme.Build(record, Services(), nullptr));
  scheme.SetNamedSourceValue(oStringA("Level"), 0.75f);
  scheme.Update(0.016f);
  EXPECT_EQ(audio_.rtpcs, std::vector<std::string>{"Mix_Level=0.750000"});
}

TEST_F(MixSchemeTest, RecordsOutsideTheArenaAreNotBuilt) {
  struct Case {
    const char* name;
    void (*spoil)(AudioMixSchemeRecord*);
    const char* reason;
  };
  const Case cases[] = {
      {"sources past the arena", [](AudioMixSchemeRecord* r) { r->sourceCount = 0x10000000u; },
       "its 268435456 source entries do not lie in the resource arena"},
      {"a null parameter array with a count", [](AudioMixSchemeRecord* r) { r->parameters = nullptr; },
       "its 1 parameter entries do not lie in the resource arena"},
      {"a target name outside the arena",
       [](AudioMixSchemeRecord* r) {
         const_cast<MixTargetEntry*>(r->targets.Get())->name = Ptr32<const char>::FromOffset(0xFFFFFFF0u);
       },
       "target 0 has no text that ends in the resource arena"},
      {"a modifier count past the arena",
       [](AudioMixSchemeRecord* r) {
         const_cast<MixParameterEntry*>(r->parameters.Get())->modifierCount = 0x40000000u;
       },
       "its 1073741824 modifier texts do not lie in the resource arena"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* record = const_cast<AudioMixSchemeRecord*>(
        Record({{"A", 1, nullptr}}, {{"A", {"Scale 2"}, "T"}}, {{"T", "Mix_T", 2, nullptr}}));
    c.spoil(record);
    MixScheme scheme;
    oStringA reason;
    EXPECT_FALSE(scheme.Build(record, Services(), &reason));
    EXPECT_STREQ(reason.Text(), c.reason);
    EXPECT_TRUE(scheme.Parameters().empty());
    EXPECT_FALSE(scheme.HasSource(oStringA("A")));
  }
}

}  // namespace
