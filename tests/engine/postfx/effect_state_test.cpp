// Effect state records and the blending stack: the record reader's checks,
// the base layer, interpolating and adding states by their group flags and
// weights, the replacement threshold, clamps, which entry a view id
// reaches, removal and the tone-map parameters of a view.
#include "engine/postfx/effect_state.h"
#include "engine/postfx/effect_state_resource.h"
#include "src/core/resource/resource_type_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace HighDynamicRange;

// The lowest layer in these tests. Its numbers differ from those of Effect, so each expected blend
// can be worked out by hand. The tone-map operator keeps its default, which the blend cases see as
// 7 where the parameter group is off.
EffectState Base() {
  EffectState s;
  s.exposure = 0.0f;
  s.gamma = 2.2f;
  const float filmic[7] = {0.22f, 0.3f, 0.1f, 0.2f, 0.01f, 0.3f, 11.2f};
  std::memcpy(s.filmic, filmic, sizeof(filmic));
  s.gradingIndex = 1;
  s.gradingAmount = 0.5f;
  for (int i = 0; i < 8; ++i) s.blockA[i] = s.blockB[i] = 1.0f;
  s.SetGroupFlag(0, 1);
  s.SetGroupFlag(4, 1);
  return s;
}

// A state to blend over Base. The three switches set group flags 1 to 3: group 1 covers the
// operator, exposure, gamma and filmic values, group 2 the grading index and amount, group 3 the
// two blocks.
EffectState Effect(float weight, int32_t mode, bool params, bool grading, bool blocks) {
  EffectState s;
  s.toneMapOperator = 4;
  s.exposure = 2.0f;
  s.gamma = 1.0f;
  for (float& f : s.filmic) f = 1.0f;
  s.gradingIndex = 9;
  s.gradingAmount = 1.0f;
  for (int i = 0; i < 8; ++i) s.blockA[i] = s.blockB[i] = 3.0f;
  s.weight = weight;
  s.blendMode = mode;
  s.SetGroupFlag(1, params ? 1 : 0);
  s.SetGroupFlag(2, grading ? 1 : 0);
  s.SetGroupFlag(3, blocks ? 1 : 0);
  return s;
}

TEST(EffectStateTest, RecordsAreReadWithTheirNamesAndCheckedForBadInput) {
  EffectState good = Effect(0.5f, 1, true, false, false);
  good.toneMapOperator = 42;  // no name: still a state (technique 6)
  const char text[] = "Nebula";
  // The name field is a byte offset from the start of the record. The text lies directly behind
  // the record, so that offset is sizeof(EffectState).
  good.name = sizeof(EffectState);
  // sizeof(text) counts the terminating zero. The last case passes one byte less, which cuts off
  // just that zero and must fail the read.
  std::vector<uint8_t> bytes(sizeof(EffectState) + sizeof(text));
  std::memcpy(bytes.data(), &good, sizeof(good));
  std::memcpy(bytes.data() + sizeof(EffectState), text, sizeof(text));
  struct Case {
    const char* name;
    size_t at;  // a 32-bit word to overwrite (SIZE_MAX: none)
    uint32_t word;
    size_t size;
    bool read;
    const char* readName;
  };
  // Raw bit patterns of a float NaN and infinity, because the cases overwrite 32-bit words in the
  // byte buffer rather than fields.
  const uint32_t nan = 0x7fc00000u, inf = 0x7f800000u;
  // The offsets are byte positions in the record: 4 is the exposure, 80 + 28 the eighth float of
  // block B, 120 the weight and 128 the name. A size of 131 ends inside the name word.
  const Case cases[] = {
      {"named", SIZE_MAX, 0, bytes.size(), true, "Nebula"},
      {"no name", 128, 0, bytes.size(), true, "Unknown"},
      {"short", SIZE_MAX, 0, 131, false, nullptr},
      {"NaN exposure", 4, nan, bytes.size(), false, nullptr},
      {"infinite linear white", 36, inf, bytes.size(), false, nullptr},
      {"NaN in block B", 80 + 28, nan, bytes.size(), false, nullptr},
      {"infinite weight", 120, inf, bytes.size(), false, nullptr},
      {"name past the end", 128, 4096, bytes.size(), false, nullptr},
      {"name not terminated", SIZE_MAX, 0, bytes.size() - 1, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = bytes;
    if (c.at != SIZE_MAX) std::memcpy(b.data() + c.at, &c.word, 4);
    EffectState state;
    // Marker values: a failed read must leave both outputs alone, so -7 and "kept" have to survive
    // it.
    state.exposure = -7.0f;
    std::string name = "kept";
    EXPECT_EQ(ReadEffectState(b.data(), c.size, &state, &name), c.read);
    if (c.read) {
      EXPECT_EQ(name, c.readName);
      EXPECT_EQ(state.toneMapOperator, 42);
      EXPECT_EQ(state.exposure, 2.0f);
      EXPECT_EQ(ToneMapTechnique(static_cast<uint32_t>(state.toneMapOperator), 2), 6u);
    } else {
      EXPECT_EQ(name, "kept");
      EXPECT_EQ(state.exposure, -7.0f);
    }
  }
}

TEST(EffectStateTest, TheBaseLayerTakesItsFirstStateAndViewIdsChooseEntries) {
  EffectBlendingStack stack;
  ASSERT_EQ(stack.Entries(), 2u);
  const EffectState base = Base();
  EffectState second = Base();
  second.exposure = 5.0f;
  // View id 0 feeds entry 0 and view id 2 feeds entry 1. Both need a base state, because the
  // checks below expect exposure 0 in each once the effect is gone.
  stack.Push(0, &base, 0);
  stack.Push(0, &base, 2);
  stack.Push(0, &second, 0);  // a later base state does not count
  stack.Blend();
  for (uint32_t e = 0; e < 2; ++e) {
    // The whole record is compared, so the flags, weight and name offset must come through from
    // the base as well as the blended values.
    EXPECT_EQ(std::memcmp(&stack.Blended(e), &base, sizeof(base)), 0) << e;
  }
  // Mode 0 interpolates, and with weight 1 the result is the effect's own value: 0 + (2 - 0) * 1 =
  // 2.
  const EffectState effect = Effect(1.0f, 0, true, false, false);
  struct Case {
    uint32_t viewId;
    float exposure[2];  // of entries 0 and 1
  };
  // Ids 1 and 2 reach one entry each. Id 7 reaches neither, so both exposures stay at the base's
  // 0.
  for (const Case& c : {Case{1, {2.0f, 0.0f}}, Case{2, {0.0f, 2.0f}}, Case{7, {0.0f, 0.0f}}}) {
    SCOPED_TRACE(c.viewId);
    stack.Push(2, &effect, c.viewId);
    stack.Blend();
    EXPECT_EQ(stack.Blended(0).exposure, c.exposure[0]);
    EXPECT_EQ(stack.Blended(1).exposure, c.exposure[1]);
    stack.Remove(2, &effect, c.viewId);
    stack.Remove(2, &effect, c.viewId);  // no longer there: nothing
    // Blending again starts from the base layer and not from the last result, so the exposure
    // falls from 2 back to 0 once the effect is removed.
    stack.Blend();
    EXPECT_EQ(stack.Blended(0).exposure, 0.0f);
    EXPECT_EQ(stack.Blended(1).exposure, 0.0f);
  }
}

// Each case blends one effect over Base in a new stack. Mode 0 moves a value by weight towards the
// effect's, mode 1 adds weight times the effect's value, and a group whose flag is off keeps the
// base's values.
TEST(EffectStateTest, StatesBlendByTheirFlagsWeightsAndModes) {
  struct Case {
    const char* name;
    EffectState effect;
    int32_t op;
    float exposure, gamma, filmic0;
    int32_t gradingIndex;
    float gradingAmount, block;
  };
  // Adding gives 0.5 + 1 * -10 = -9.5, which must be clamped to 0.
  EffectState negativeGrading = Effect(1.0f, 1, false, true, false);
  negativeGrading.gradingAmount = -10.0f;
  // Half way, gamma is 2.2 + (1 - 2.2) * 0.5 = 1.6; added, it is 2.2 + 1 * 0.5 = 2.7. Operator and
  // grading index cannot be interpolated: they switch to the effect's at weight 0.5 but stay the
  // base's at 0.0005, where the floats still move.
  const Case cases[] = {
      {"half way", Effect(0.5f, 0, true, false, false), 4, 1.0f, 1.6f, 0.61f, 1, 0.5f, 1.0f},
      {"parameters off, grading and blocks on", Effect(0.5f, 0, false, true, true), 7, 0.0f, 2.2f, 0.22f, 9, 0.75f,
       2.0f},
      {"below the replacement threshold", Effect(0.0005f, 0, true, true, false), 7, 0.001f, 2.2f * 0.9995f + 0.0005f,
       0.22f * 0.9995f + 0.0005f, 1, 0.5f * 0.9995f + 0.0005f, 1.0f},
      {"added", Effect(0.5f, 1, true, false, true), 4, 1.0f, 2.7f, 0.72f, 1, 0.5f, 2.5f},
      {"added grading cannot go below 0", negativeGrading, 7, 0.0f, 2.2f, 0.22f, 9, 0.0f, 1.0f},
      {"an unknown mode changes nothing", Effect(1.0f, 2, true, true, true), 7, 0.0f, 2.2f, 0.22f, 1, 0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EffectBlendingStack stack;
    const EffectState base = Base();
    stack.Push(0, &base, 0);
    stack.Push(3, &c.effect, 0);
    stack.Blend();
    const EffectState& b = stack.Blended(0);
    EXPECT_EQ(b.toneMapOperator, c.op);
    EXPECT_NEAR(b.exposure, c.exposure, 1e-6f);
    EXPECT_NEAR(b.gamma, c.gamma, 1e-6f);
    EXPECT_NEAR(b.filmic[0], c.filmic0, 1e-6f);
    EXPECT_EQ(b.gradingIndex, c.gradingIndex);
    EXPECT_NEAR(b.gradingAmount, c.gradingAmount, 1e-6f);
    // One element from the middle of block A and the last one of block B stand for the two blocks,
    // which Base and Effect fill evenly.
    EXPECT_NEAR(b.blockA[3], c.block, 1e-6f);
    EXPECT_NEAR(b.blockB[7], c.block, 1e-6f);
  }
}

// The layer number decides the order, not the order of the pushes: layer 4 is pushed before layer
// 1 but applied after it. The wrong order would give 0.5 + (2 - 0.5) * 0.5 = 1.25 instead of 1.5.
TEST(EffectStateTest, LayersApplyInOrderAndReachTheToneMapParameters) {
  EffectBlendingStack stack;
  const EffectState base = Base();
  const EffectState half = Effect(0.5f, 0, true, false, false);  // exposure 0 -> 1
  const EffectState add = Effect(0.25f, 1, true, false, false);  // + 0.5
  stack.Push(0, &base, 0);
  stack.Push(4, &add, 0);
  stack.Push(1, &half, 0);
  stack.Blend();
  EXPECT_NEAR(stack.Blended(0).exposure, 1.5f, 1e-6f);  // (0 + 1) then + 0.5, not 0.5 then half way
  ToneMapParams params;
  // View id 1 reads entry 0, the one that view id 0 was pushed to.
  stack.ApplyToneMap(&params, 1);
  EXPECT_NEAR(params.Get(ToneMapParams::kExp2Exposure).value, std::exp2(1.5f), 1e-5f);
  EXPECT_NEAR(params.Get(ToneMapParams::kTonemappedWhite).value, TonemappedWhite(stack.Blended(0).Filmic()), 1e-6f);
  ToneMapParams untouched;
  // View id 5 reaches no entry, so the parameter is not written and its version stays at 1.
  stack.ApplyToneMap(&untouched, 5);
  EXPECT_EQ(untouched.Get(ToneMapParams::kExp2Exposure).header.version, 1u);
}

// Start-ups are counted, so the type must outlive the first of two shut-downs and go with the
// second. The first check needs the kind not to have been started by anything before this test.
TEST(EffectStateResource, TheKindIsRegisteredOnceWhileStarted) {
  EXPECT_EQ(EffectStateResourceType(), nullptr);
  EffectStateResourceStartUp();
  EffectStateResourceStartUp();  // counted: still one registration
  const ResourceTypeInfo* type = EffectStateResourceType();
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(type->Group().Text(), "Project");
  EXPECT_STREQ(type->TypeName().Text(), "Effectstate");
  EXPECT_STREQ(type->Tag().Text(), "effectstate");
  EXPECT_EQ(type->Version(), 1u);
  EXPECT_EQ(ResourceTypeInfo::Lookup(0, oStringA("project"), oStringA("effectstate"), oStringA("EffectState"), 1), type)
      << "found by its texts, ignoring case";
  EffectStateResourceShutDown();
  EXPECT_EQ(EffectStateResourceType(), type);
  EffectStateResourceShutDown();
  EXPECT_EQ(EffectStateResourceType(), nullptr);
  EffectStateResourceShutDown();  // one too many: harmless
  EXPECT_EQ(EffectStateResourceType(), nullptr);
}

TEST(EffectBlendingStackTest, BlendedStatesReachTheViewsOfTheirEntries) {
  // Counts its calls besides keeping the exposure, since a view that is skipped later would still
  // show its old exposure.
  struct Recording final : EffectStateView {
    void ApplyBlendedState(const EffectState& blended) override {
      ++calls;
      exposure = blended.exposure;
    }
    int calls = 0;
    float exposure = 0.0f;
  };
  EffectBlendingStack stack;
  EffectState near, far;
  near.exposure = 2.0f;
  near.SetGroupFlag(1, 1);
  far.exposure = -1.0f;
  far.SetGroupFlag(1, 1);
  stack.Push(0, &near, 0);
  stack.Push(0, &far, 2);
  stack.Blend();
  Recording views[3];
  // The position in the array is the view id: places 0 and 1 get entry 0, place 2 gets entry 1.
  EffectStateView* all[3] = {&views[0], &views[1], &views[2]};
  stack.ApplyToViews(all, 3);
  EXPECT_EQ(views[0].exposure, 2.0f);
  EXPECT_EQ(views[1].exposure, 2.0f) << "view ids 0 and 1 share an entry";
  EXPECT_EQ(views[2].exposure, -1.0f);
  // With a count of 2 the valid pointer at place 2 must not be reached, and the null at place 0
  // must be passed over. Only view 1 gets a second call.
  EffectStateView* some[3] = {nullptr, &views[1], &views[2]};
  stack.ApplyToViews(some, 2);  // no view 0, view id 2 beyond the count
  EXPECT_EQ(views[0].calls, 1);
  EXPECT_EQ(views[1].calls, 2);
  EXPECT_EQ(views[2].calls, 1);
}

}  // namespace
