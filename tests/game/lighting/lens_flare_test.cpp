// Lens flares: the records' creation, references and discard pass, the
// flare value curve, the effect check, and the per-view build of instance
// records (size correction, placement along the axis, attenuation and the
// element thresholds).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/lighting/lens_flare_records.h"
#include "game/lighting/lens_flare_render_data.h"
#include "src/core/memory/resource_arena.h"

namespace {

// Effects by name, loaded once listed in `loaded`; counts the releases.
class NamedEffects final : public ILensFlareEffectSource {
 public:
  // An unlisted name resolves to 0. No test puts an entry 0 into `loaded`, so a record made with
  // such a name stays without an effect and is never gathered.
  uint32_t Resolve(const char* name) override {
    auto found = ids.find(name);
    return found != ids.end() ? found->second : 0;
  }
  // Kept apart from `ids` so that a name can resolve before its effect is there: "Loading" gives
  // 2, and this returns null for 2 until a test adds that entry.
  const LensFlareEffect* Loaded(uint32_t reference) const override {
    auto found = loaded.find(reference);
    return found != loaded.end() ? found->second : nullptr;
  }
  // Keeps order and duplicates, so a test that compares the whole vector also catches an effect
  // given back twice.
  void Release(uint32_t reference) override { released.push_back(reference); }
  std::map<std::string, uint32_t> ids{{"StandInFlare", 1}, {"Loading", 2}};
  std::map<uint32_t, const LensFlareEffect*> loaded;
  std::vector<uint32_t> released;
};

// Pairs a renderer state with a shortcut to its records. The conversion lets a test pass the
// object straight to `Acquire`, which takes an ILensFlareRenderer pointer.
class RecordRenderer {
 public:
  explicit RecordRenderer(ILensFlareEffectSource* effects) : state(effects), records(state.Records()) {}
  operator ILensFlareRenderer*() { return &state; }
  // Must stay declared before `records`: members are initialised in declaration order, and the
  // reference is taken from `state.Records()`.
  LensFlareRendererState state;
  LensFlareRecords& records;
};

// An effect of `count` elements in one arena block (element i: kind 1,
// size 1, brightness 1, enabled, level 0).
class ArenaEffect {
 public:
  explicit ArenaEffect(uint16_t count) {
    // The elements start 16 bytes into the block. What is left over after the last one has to stay
    // smaller than one element, or the effect check's "count past the block" case would fit and
    // pass.
    bytes_ = sizeof(LensFlareEffect) + 8 + count * sizeof(LensFlareElement);
    start_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(static_cast<uint32_t>(bytes_), 16));
    // The loop below sets just some of the fields. The rest, such as `level`, `useOwnColour` and
    // the element colour, rely on being zero from here.
    std::memset(start_, 0, bytes_);
    effect = reinterpret_cast<LensFlareEffect*>(start_);
    elements = reinterpret_cast<LensFlareElement*>(start_ + 16);
    effect->elements = elements;
    effect->elementCount = count;
    for (uint16_t i = 0; i < count; ++i) {
      elements[i].kind = 1;
      elements[i].width = 1.0f;
      elements[i].height = 1.0f;
      elements[i].brightness = 1.0f;
      elements[i].enabled = 1;
    }
  }
  // Needs the arena still running. Effects local to a test body go before TearDown stops the
  // arena; one held by a fixture must be reset there first.
  ~ArenaEffect() { ResourceArena::Get()->Free(start_); }
  ActivityDataSpan Span() const { return {start_, bytes_}; }
  LensFlareEffect* effect;
  LensFlareElement* elements;

 private:
  uint8_t* start_;
  size_t bytes_;
};

// Gives each test its own arena, so a block left behind by one test cannot reach the next.
class LensFlareTest : public testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test allocates from an arena
  // that did not start.
  void SetUp() override { ASSERT_EQ(ResourceArena::Start(4), ResourceArena::StartResult::kStarted); }
  void TearDown() override { ResourceArena::Stop(); }
};

constexpr float kOrigin[3] = {0.0f, 0.0f, 0.0f};

// The value-initialised settings carry no effect name. A test that needs one sets `effect` itself.
LensFlareSettings Settings(float minimumDistance = 0.0f) {
  LensFlareSettings settings{};
  settings.minimumDistance = minimumDistance;
  settings.worldSize = 0.5f;
  return settings;
}

TEST_F(LensFlareTest, CreatedColourIsDividedByItsBrightestChannel) {
  struct Case {
    float in[3];
    float out[3];
  };
  // The divisor is the largest channel even when it is below 1, so dim colours are raised: in the
  // second row it is 0.5, and 0.125 becomes 0.25.
  const Case cases[] = {
      {{2.0f, 1.0f, 0.0f}, {1.0f, 0.5f, 0.0f}},
      {{0.25f, 0.5f, 0.125f}, {0.5f, 1.0f, 0.25f}},
      {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},  // nothing to divide by: kept, not NaN
  };
  NamedEffects effects;
  LensFlareRecords records(&effects);
  for (const Case& c : cases) {
    const LensFlareRecord* record = records.Create(kOrigin, c.in, "StandInFlare");
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(record->colour[k], c.out[k]) << c.in[0] << " " << k;
    // A new record starts with one use, which belongs to whoever created it.
    EXPECT_EQ(record->useCount, 1u);
  }
}

// Each `Acquire` makes a new record instead of changing the one held. The count of the first
// record runs 1, then 2 with the copy, then 1 when `ref` moves on and only `copy` still holds it.
TEST_F(LensFlareTest, AcquireMovesTheUseToTheNewRecord) {
  NamedEffects effects;
  RecordRenderer renderer(&effects);
  LensFlareRef ref;
  ASSERT_TRUE(ref.Acquire(Settings(), kOrigin, renderer));
  LensFlareRecord* first = ref.Get();
  EXPECT_EQ(first->useCount, 1u);
  LensFlareRef copy = ref;
  EXPECT_EQ(first->useCount, 2u);
  ASSERT_TRUE(ref.Acquire(Settings(), kOrigin, renderer));
  EXPECT_NE(ref.Get(), first);
  EXPECT_EQ(first->useCount, 1u);
  EXPECT_EQ(ref->useCount, 1u);
  EXPECT_EQ(ref->colour[0], 1.0f);
  // A null renderer makes `Acquire` fail before it touches the reference: the record held so far
  // stays, with its one use.
  EXPECT_FALSE(ref.Acquire(Settings(), kOrigin, nullptr));
  EXPECT_EQ(ref->useCount, 1u);
}

TEST_F(LensFlareTest, ApplySettingsCopiesTheFlareFields) {
  struct Case {
    float minimumDistance;
    uint8_t onScreen;
    float storedMinimum;
    bool onScreenFlag;
  };
  // The stored minimum distance is never below 1, so 0.2 and 0.0 both become 1 while 3 passes
  // unchanged.
  const Case cases[] = {{0.2f, 1, 1.0f, true}, {3.0f, 0, 3.0f, false}, {0.0f, 0, 1.0f, false}};
  NamedEffects effects;
  RecordRenderer renderer(&effects);
  LensFlareRef ref;
  ASSERT_TRUE(ref.Acquire(Settings(), kOrigin, renderer));
  // All rows go through the same record, so the second row also shows that a flag set by the first
  // is cleared again when the setting is off.
  for (const Case& c : cases) {
    LensFlareSettings settings = Settings(c.minimumDistance);
    settings.onScreenOnly = c.onScreen;
    settings.coneAngle = 0.5f;
    settings.offset = 2.0f;
    settings.nearDistance = 3.0f;
    settings.worldSize = 4.0f;
    ref.ApplySettings(settings);
    EXPECT_FLOAT_EQ(ref->minimumDistance, c.storedMinimum);
    EXPECT_EQ((ref->flags & kLensFlareOnScreenOnly) != 0, c.onScreenFlag);
    // These fields are copied without change, so exact comparison is right here. Only the minimum
    // distance is adjusted on the way.
    EXPECT_EQ(ref->coneAngle, 0.5f);
    EXPECT_EQ(ref->offset, 2.0f);
    EXPECT_EQ(ref->nearDistance, 3.0f);
    EXPECT_EQ(ref->worldSize, 4.0f);
  }
}

// A record is deleted when it is both marked and without uses. The three references cover the
// combinations: `kept` is unused but unmarked, `marked` is both, and `shared` is marked but still
// used by `otherHolder`.
TEST_F(LensFlareTest, OnlyMarkedUnusedRecordsAreDiscarded) {
  NamedEffects effects;
  RecordRenderer renderer(&effects);
  LensFlareRef kept;
  LensFlareRef marked;
  LensFlareRef shared;
  // The 12 characters and their terminator take 13 of the 16 bytes. The block has to be freed
  // before TearDown stops the arena.
  char* name = static_cast<char*>(ResourceArena::Get()->Allocate(16, 4));
  std::strcpy(name, "StandInFlare");
  LensFlareSettings settings = Settings();
  settings.effect = name;
  ASSERT_TRUE(kept.Acquire(settings, kOrigin, renderer));
  ASSERT_TRUE(marked.Acquire(settings, kOrigin, renderer));
  ASSERT_TRUE(shared.Acquire(settings, kOrigin, renderer));
  // Taken before the release, because `kept` is empty afterwards and could no longer name its
  // record.
  const LensFlareRecord* keptRecord = kept.Get();
  LensFlareRef otherHolder = shared;
  kept.Release();
  marked.ReleaseMarked();
  shared.ReleaseMarked();  // still held elsewhere
  EXPECT_FALSE(kept);
  // Releasing a reference only lowers the count and may set the mark; the record stays in the list
  // until this pass runs.
  renderer.records.Discard();
  ASSERT_EQ(renderer.records.Flares().size(), 2u);
  // The survivors keep their order of creation, so the first and third records are now at 0 and 1.
  EXPECT_EQ(renderer.records.Flares()[0], keptRecord);
  EXPECT_EQ(renderer.records.Flares()[1], otherHolder.Get());
  EXPECT_EQ(effects.released, std::vector<uint32_t>{1u});  // the deleted record's effect
  // A plain release is enough here: the mark set earlier by `shared.ReleaseMarked()` stays on the
  // record, so dropping the last use lets the next pass delete it.
  otherHolder.Release();
  renderer.records.Discard();
  ASSERT_EQ(renderer.records.Flares().size(), 1u);
  EXPECT_EQ(renderer.records.Flares()[0], keptRecord);
  ResourceArena::Get()->Free(name);
}

// Five records are made and one can be drawn. The others are hidden, marked for discard, waiting
// for their effect, or named after an unknown effect, and all five stay in the list.
TEST_F(LensFlareTest, GatherSkipsHiddenDiscardedAndUnloadedRecords) {
  ArenaEffect effect(1);
  NamedEffects effects;
  effects.loaded[1] = effect.effect;
  LensFlareRecords records(&effects);
  const float white[3] = {1.0f, 1.0f, 1.0f};
  LensFlareRecord* shown = records.Create(kOrigin, white, "StandInFlare");
  records.Create(kOrigin, white, "StandInFlare")->flags |= kLensFlareHidden;
  records.Create(kOrigin, white, "StandInFlare")->flags |= kLensFlareDiscard;  // still used: stays
  records.Create(kOrigin, white, "Loading");
  records.Create(kOrigin, white, "NoSuchFlare");
  std::vector<DrawnLensFlare> drawn;
  records.Gather(&drawn);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].effect, effect.effect);
  EXPECT_EQ(records.Flares()[0], shown);
  EXPECT_EQ(records.Flares().size(), 5u);
  // Once effect 2 is loaded, its record is gathered without being created again. The result is 2
  // and not 3 because `Gather` empties the vector it is given.
  effects.loaded[2] = effect.effect;
  records.Gather(&drawn);
  EXPECT_EQ(drawn.size(), 2u);
}

// The input is mapped to t = (input - low) / (high - low), held to 0 to 1, and t picks a target
// between 2 and 4. The running value then moves towards that target by at most rate x frame time,
// or by at most 1.0 when the rate is 0.
TEST_F(LensFlareTest, StepFlareValueFollowsTheCurve) {
  struct Case {
    const char* name;
    float rate;
    float frameTime;
    float input;
    float low;
    float high;
    float running;
    float expected;
  };
  // In the second row t is 0.5 and the target 3, which is 0.5 away and so reached in one step. In
  // "moves down" the target is 2 and the step 0.2, so 4.0 becomes 3.8. Equal ends give t 0, which
  // avoids a division by zero.
  const Case cases[] = {
      {"rate 0 moves at most 1.0", 0.0f, 0.1f, 10.0f, 0.0f, 10.0f, 0.0f, 1.0f},
      {"rate 0 reaches a near target", 0.0f, 0.1f, 5.0f, 0.0f, 10.0f, 2.5f, 3.0f},
      {"rate x frame time", 2.0f, 0.1f, 10.0f, 0.0f, 10.0f, 0.0f, 0.2f},
      {"moves down", 2.0f, 0.1f, 0.0f, 0.0f, 10.0f, 4.0f, 3.8f},
      {"input clamped above", 100.0f, 1.0f, 50.0f, 0.0f, 10.0f, 0.0f, 4.0f},
      {"input clamped below", 100.0f, 1.0f, -5.0f, 0.0f, 10.0f, 3.0f, 2.0f},
      {"high equals low is t 0", 100.0f, 1.0f, 7.0f, 3.0f, 3.0f, 0.0f, 2.0f},
  };
  LensFlareSettings settings{};
  settings.valueAtLow = 2.0f;
  settings.valueAtHigh = 4.0f;
  for (const Case& c : cases) {
    settings.ratePerSecond = c.rate;
    // The function reads and writes the running value, so each row works on a copy.
    float running = c.running;
    float result = -1.0f;
    ASSERT_TRUE(StepFlareValue(c.frameTime, &c.input, c.low, c.high, &result, &running, settings)) << c.name;
    EXPECT_NEAR(running, c.expected, 1e-6f) << c.name;
    EXPECT_EQ(result, running) << c.name;
  }
  float running = 1.5f;
  float result = -1.0f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A null or NaN input is refused and neither output is written: `running` keeps 1.5 and `result`
  // keeps its starting -1, so one bad frame does not disturb the curve.
  EXPECT_FALSE(StepFlareValue(0.1f, nullptr, 0.0f, 1.0f, &result, &running, settings));
  EXPECT_FALSE(StepFlareValue(0.1f, &nan, 0.0f, 1.0f, &result, &running, settings));
  EXPECT_EQ(running, 1.5f);
  EXPECT_EQ(result, -1.0f);
}

TEST_F(LensFlareTest, EffectCheckRefusesBadRecords) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing; one with a
    // capture would not convert.
    void (*spoil)(ArenaEffect&);
    const char* reason;
  };
  const Case cases[] = {
      {"good", [](ArenaEffect&) {}, nullptr},
      {"kind 3", [](ArenaEffect& e) { e.elements[1].kind = 3; }, "element kind not 0 to 2"},
      {"kind -1", [](ArenaEffect& e) { e.elements[0].kind = -1; }, "element kind not 0 to 2"},
      {"NaN brightness", [](ArenaEffect& e) { e.elements[1].brightness = std::numeric_limits<float>::quiet_NaN(); },
       "element value not finite"},
      {"infinite colour", [](ArenaEffect& e) { e.elements[0].colour[2] = std::numeric_limits<float>::infinity(); },
       "element value not finite"},
      {"count past the block", [](ArenaEffect& e) { e.effect->elementCount = 3; }, "elements outside the data"},
      {"null elements", [](ArenaEffect& e) { e.effect->elements = nullptr; }, "elements outside the data"},
  };
  for (const Case& c : cases) {
    // Every row spoils a fresh two-element effect, so damage does not carry over. The destructor
    // frees through its own start pointer, so even the row that nulls `elements` gives its block
    // back.
    ArenaEffect effect(2);
    c.spoil(effect);
    const CheckedLensFlareEffect checked = CheckLensFlareEffect(effect.effect, effect.Span());
    if (c.reason == nullptr) {
      EXPECT_EQ(checked.effect, effect.effect) << c.name;
    } else {
      EXPECT_EQ(checked.effect, nullptr) << c.name;
      EXPECT_STREQ(checked.reason, c.reason) << c.name;
    }
  }
  ArenaEffect effect(1);
  // Four bytes cannot hold the effect's own fields, so the check has to stop at the root before it
  // follows the element pointer.
  const ActivityDataSpan tooShort{reinterpret_cast<const uint8_t*>(effect.effect), 4};
  EXPECT_STREQ(CheckLensFlareEffect(effect.effect, tooShort).reason, "root outside its data");
}

// Drawing needs the caller's option, the toggle byte and the enabled byte together; each is
// switched off in turn below.
TEST_F(LensFlareTest, RendererStateQualityAndShutdown) {
  NamedEffects effects;
  LensFlareRendererState state(&effects);
  EXPECT_TRUE(state.DrawsFlares(true));
  EXPECT_FALSE(state.DrawsFlares(false));
  state.SetToggleEnabled(0);
  EXPECT_FALSE(state.DrawsFlares(true));
  state.SetToggleEnabled(1);
  state.SetEnabled(0);
  EXPECT_FALSE(state.DrawsFlares(true));

  // `Frame` reports a quality only after one has been set, so the first call returns false. The 7
  // set next is limited to 2, and reading it uses up the change.
  uint32_t quality = 9;
  EXPECT_FALSE(state.Frame(&quality));
  state.SetQuality(7);
  ASSERT_TRUE(state.Frame(&quality));
  EXPECT_EQ(quality, 2u);
  EXPECT_FALSE(state.Frame(&quality));  // once per change

  LensFlareRef ref;
  ASSERT_TRUE(ref.Acquire(Settings(), kOrigin, &state));
  ref.Release();  // unmarked: keeps the renderer from shutting down
  ReadinessReporter reporter(true);
  EXPECT_FALSE(state.ShutdownReady(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("'m_flares'"), std::string::npos) << reporter.Text().Text();
  // Marking the record by hand is enough. `ShutdownReady` runs the discard itself, which is why
  // the list is empty afterwards without a call to `Discard` here.
  state.Records().Flares()[0]->flags |= kLensFlareDiscard;
  ReadinessReporter after(true);
  EXPECT_TRUE(state.ShutdownReady(after));
  EXPECT_TRUE(state.Records().Flares().empty());
}

// The correction is tan(28°) / tan(half the field of view). At 56° the two are equal and give 1;
// at 28° it is 0.5317 / 0.2493, about 2.13, so a narrower view makes the elements larger.
TEST(LensFlareSizeCorrection, IsOneAtTheReferenceFieldOfView) {
  constexpr float kDegree = 3.14159265358979f / 180.0f;
  EXPECT_NEAR(LensFlareSizeCorrection(56.0f * kDegree), 1.0f, 1e-6f);
  EXPECT_NEAR(LensFlareSizeCorrection(28.0f * kDegree), std::tan(28.0f * kDegree) / std::tan(14.0f * kDegree), 1e-5f);
  EXPECT_NEAR(LensFlareSizeCorrection(28.0f * kDegree), 2.13f, 0.005f);
}

// A camera at the origin looking along +Z with w = z and t = (x, y) / z;
// exponent 0 so both attenuations are the reference intensity.
class LensFlareBuildTest : public LensFlareTest {
 protected:
  void SetUp() override {
    // The base comes first because the effect below is allocated from the arena that it starts.
    LensFlareTest::SetUp();
    effect_ = std::make_unique<ArenaEffect>(2);
    for (auto* matrix : {&input.cameraWorld, &input.projection, &input.viewProjection}) {
      std::memset(matrix, 0, sizeof(LensFlareMatrix));
    }
    for (int i = 0; i < 4; ++i) input.cameraWorld.m[i][i] = 1.0f;
    input.projection.m[1][1] = 1.0f;
    input.projection.m[3][2] = 1.0f;
    input.viewProjection.m[0][0] = 1.0f;
    input.viewProjection.m[1][1] = 1.0f;
    // With row vectors, row 2 column 3 carries z into w, which gives the division by depth that
    // the expected positions rely on.
    input.viewProjection.m[2][3] = 1.0f;
    input.verticalFov = 56.0f * 3.14159265358979f / 180.0f;
    input.nearDistance = 0.1f;
    input.cameraWord = 7;
    // Points at the vector itself and not at its contents, so flares added after SetUp are seen
    // and growth of the vector does no harm.
    input.flares = &flares;
    input.outputCount = 1;
    input.outputs[0] = &out;
  }
  void TearDown() override {
    // The effect has to give its block back before the base stops the arena.
    effect_.reset();
    LensFlareTest::TearDown();
  }
  // A flare at (x, y, z), reference intensity 1.
  void AddFlare(float x, float y, float z) {
    DrawnLensFlare flare;
    flare.record.position[0] = x;
    flare.record.position[1] = y;
    flare.record.position[2] = z;
    flare.record.colour[0] = flare.record.colour[1] = flare.record.colour[2] = 0.5f;
    flare.record.referenceIntensity = 1.0f;
    flare.effect = effect_->effect;
    flares.push_back(flare);
  }
  LensFlareElement* Elements() { return effect_->elements; }

  LensFlareJobInput input;
  std::vector<DrawnLensFlare> flares;
  LensFlareInstanceList out;

 private:
  std::unique_ptr<ArenaEffect> effect_;
};

// The projected point is (3, 4) / 15 = (0.2, 0.267), at a distance of 5 / 15 from the centre. The
// axis is the unit vector from there back to the centre, (-0.6, -0.8).
TEST_F(LensFlareBuildTest, PlacesElementsAlongTheAxisThroughTheCentre) {
  AddFlare(3.0f, 4.0f, 10.0f);
  flares[0].record.offset = 5.0f;  // drawn at (3, 4, 15)
  flares[0].record.flags |= kLensFlareOccluded;
  // Kind 0 is the glow at the source, sized in the world and so shrinking with depth: 2 x 0.5 / 15
  // = 0.067. The other element keeps kind 1, which is sized on the screen and does not depend on
  // depth.
  Elements()[0].kind = 0;
  Elements()[0].width = 2.0f;
  Elements()[1].useOwnColour = 1;
  Elements()[1].colour[0] = 0.25f;
  out.instances.resize(5);  // last frame's instances are emptied
  BuildLensFlareRenderData(input);
  ASSERT_EQ(out.instances.size(), 2u);
  EXPECT_EQ(out.cameraWord, 7u);
  const LensFlareInstance& glow = out.instances[0];
  const LensFlareInstance& ring = out.instances[1];
  EXPECT_FLOAT_EQ(glow.position[2], 15.0f);
  EXPECT_EQ(glow.occlusion, 1.0f);
  EXPECT_FLOAT_EQ(glow.width, 2.0f * 0.5f / 15.0f);  // world size / depth
  EXPECT_EQ(glow.axisPosition, 0.0f);
  EXPECT_EQ(ring.axisPosition, 0.5f);
  EXPECT_FLOAT_EQ(ring.width, 1.0f);  // size correction 1 x scale 1
  EXPECT_EQ(glow.screenSized, 0);
  EXPECT_EQ(ring.screenSized, 1);
  EXPECT_EQ(glow.colour[0], 0.5f);
  EXPECT_EQ(ring.colour[0], 0.25f);
  EXPECT_FLOAT_EQ(glow.axis[0], -0.6f);
  EXPECT_FLOAT_EQ(glow.axis[1], -0.8f);
  EXPECT_FLOAT_EQ(glow.axisLength, 5.0f / 15.0f);
}

// A flare at x 30 and depth 10 projects to 3, outside the -1 to 1 range of the screen, yet it is
// still built because its elements can reach into view. Only the on-screen flag drops it.
TEST_F(LensFlareBuildTest, SkipsFlaresNotInFront) {
  struct Case {
    const char* name;
    float position[3];
    bool onScreenOnly;
    size_t instances;
  };
  const Case cases[] = {
      {"behind the camera", {0.0f, 0.0f, -10.0f}, false, 0},
      {"nearer than the near distance", {0.0f, 0.0f, 0.05f}, false, 0},
      {"off screen", {30.0f, 0.0f, 10.0f}, false, 2},
      {"off screen, on-screen only", {30.0f, 0.0f, 10.0f}, true, 0},
      {"on screen, on-screen only", {5.0f, 0.0f, 10.0f}, true, 2},
  };
  for (const Case& c : cases) {
    flares.clear();
    AddFlare(c.position[0], c.position[1], c.position[2]);
    if (c.onScreenOnly) flares[0].record.flags |= kLensFlareOnScreenOnly;
    BuildLensFlareRenderData(input);
    EXPECT_EQ(out.instances.size(), c.instances) << c.name;
  }
}

// The vector to the centre has length 0 here, and normalising it would give NaN. The exact zeros
// show that this case is handled apart.
TEST_F(LensFlareBuildTest, SourceAtTheCentreHasNoAxis) {
  AddFlare(0.0f, 0.0f, 10.0f);
  BuildLensFlareRenderData(input);
  ASSERT_EQ(out.instances.size(), 2u);
  EXPECT_EQ(out.instances[0].axis[0], 0.0f);
  EXPECT_EQ(out.instances[0].axis[1], 0.0f);
  EXPECT_EQ(out.instances[0].axisLength, 0.0f);
}

// An element is built when it is enabled and its level is at least the threshold; equal is enough,
// as the third row shows.
TEST_F(LensFlareBuildTest, ElementLevelAndEnabledChooseTheElements) {
  struct Case {
    uint8_t level;
    int32_t threshold;
    uint8_t enabled;
    size_t instances;
  };
  const Case cases[] = {{1, 2, 1, 1}, {1, 0, 1, 2}, {1, 1, 1, 2}, {1, 0, 0, 1}};
  AddFlare(0.0f, 0.0f, 10.0f);
  // Level 5 is above every threshold in the table, so the first element adds one to each expected
  // count and the second decides the rest.
  Elements()[0].level = 5;
  for (const Case& c : cases) {
    Elements()[1].level = c.level;
    Elements()[1].enabled = c.enabled;
    input.elementLevel = c.threshold;
    BuildLensFlareRenderData(input);
    // Braces turn the bytes into ints; streamed as uint8_t they would print as characters.
    EXPECT_EQ(out.instances.size(), c.instances) << int{c.level} << " " << c.threshold << " " << int{c.enabled};
  }
}

TEST_F(LensFlareBuildTest, DimElementsFadeBelowTheThreshold) {
  struct Case {
    int32_t kind;
    float brightness;
    size_t instances;
    float intensity;
  };
  // Threshold 1: intensity 1.25 is halved, 1.0 and below dropped, 1.5 kept;
  // the glow at the source (kind 0) never fades.
  const Case cases[] = {
      {1, 1.25f, 1, 0.625f}, {2, 1.25f, 1, 0.625f}, {1, 1.0f, 0, 0.0f},
      {1, 0.5f, 0, 0.0f},    {1, 1.5f, 1, 1.5f},    {0, 0.5f, 1, 0.5f},
  };
  AddFlare(0.0f, 0.0f, 10.0f);
  input.intensityThreshold = 1.0f;
  // Leaves the first element alone in the output, so a count of 0 or 1 speaks for it and index 0
  // is the element under test.
  Elements()[1].enabled = 0;
  for (const Case& c : cases) {
    Elements()[0].kind = c.kind;
    Elements()[0].brightness = c.brightness;
    BuildLensFlareRenderData(input);
    ASSERT_EQ(out.instances.size(), c.instances) << c.kind << " " << c.brightness;
    if (c.instances == 1) {
      EXPECT_FLOAT_EQ(out.instances[0].intensity, c.intensity) << c.kind << " " << c.brightness;
    }
  }
}

// The expected values are traced with exponent 2. The cone factor is 1 - 0.1 / 0.4 = 0.75. The
// glow divides 400 by the minimum distance squared, 4, and gives 75; the other element divides by
// the real distance squared, 100, and gives 3.
TEST_F(LensFlareBuildTest, AttenuationAndConeScaleTheIntensity) {
  AddFlare(0.0f, 0.0f, 10.0f);
  Elements()[0].kind = 0;
  Elements()[1].kind = 1;
  input.tuning[0] = 2.0f;
  // A reference into the vector: adding another flare after this line could move the record and
  // leave it dangling.
  LensFlareRecord& record = flares[0].record;
  record.referenceIntensity = 400.0f;
  record.minimumDistance = 2.0f;
  // Facing the camera at a quarter of its cone off the axis.
  const float angle = 0.1f;
  record.direction[0] = std::sin(angle);
  // The camera looks along +Z at a flare in front of it, so a direction with negative z points
  // back at the camera.
  record.direction[2] = -std::cos(angle);
  record.coneAngle = 0.4f;
  BuildLensFlareRenderData(input);
  ASSERT_EQ(out.instances.size(), 2u);
  EXPECT_NEAR(out.instances[0].intensity, 0.75f * 400.0f / 4.0f, 1e-3f);    // near: minimum distance
  EXPECT_NEAR(out.instances[1].intensity, 0.75f * 400.0f / 100.0f, 1e-4f);  // far: the distance
  // 0.5 is beyond the cone angle of 0.4. The flare is then left out altogether, not built with
  // intensity 0.
  record.direction[0] = std::sin(0.5f);
  record.direction[2] = -std::cos(0.5f);  // outside the cone
  BuildLensFlareRenderData(input);
  EXPECT_TRUE(out.instances.empty());
}

TEST_F(LensFlareBuildTest, StereoPairFillsBothOutputs) {
  AddFlare(1.0f, 0.0f, 10.0f);
  LensFlareInstanceList second;
  input.outputCount = 2;
  input.outputs[1] = &second;
  BuildLensFlareRenderData(input);
  ASSERT_EQ(out.instances.size(), 2u);
  ASSERT_EQ(second.instances.size(), 2u);
  // Compares raw bytes, so any field that differed between the eyes would fail here, including one
  // added to the instance later.
  EXPECT_EQ(std::memcmp(out.instances.data(), second.instances.data(), 2 * sizeof(LensFlareInstance)), 0);
  EXPECT_EQ(second.cameraWord, 7u);
}

}  // namespace
