// The light activities' definition checks, their intensity animator and
// the spot light's turning beam.
#include "game/lighting/light_intensity_animator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/replication/object_log.h"
#include "game/lighting/light_definitions.h"
#include "src/core/serialisation/random.h"
#include "tests/support/arena_data_block.h"

namespace {

// Collects object log lines for as long as it lives. The observer is a single global slot, and the
// destructor empties it instead of restoring an earlier one, so two of these must not overlap. The
// slot keeps this object's address, so it must not be copied or moved either.
class DefinitionLogLines {
 public:
  DefinitionLogLines() { SetObjectLogObserver(&DefinitionLogLines::Observe, this); }
  ~DefinitionLogLines() { SetObjectLogObserver(nullptr, nullptr); }
  std::vector<std::string> lines;

 private:
  // Static because the log takes a plain function and a user pointer; the pointer brings the
  // instance back. The text is copied, so the collected lines do not depend on the logged string
  // living on.
  static void Observe(uint32_t, const oStringA& line, void* user) {
    static_cast<DefinitionLogLines*>(user)->lines.push_back(line.Text());
  }
};

// --- Definition checks --------------------------------------------------------------------------

class LightDefinitionTest : public ArenaDataTest {
 protected:
  // A spot light record with one attachment name "beam" and its flare block,
  // as words in the data; change() edits the record first.
  template <typename Change>
  const uint32_t* SpotRecord(Change change, uint32_t* words) {
    // Built from the inside out: the text first, then the table holding its offset, then the
    // record holding the table's offset. An offset is known only once its target has been placed.
    const uint32_t name = Text("beam");
    const uint32_t* names = Place({name});
    const uint32_t* flare = Place(std::vector<uint32_t>(21, 0));
    SpotLightDefinition record{};
    record.classKey = 0x704fb2f0u;
    record.names = LightNameTable::FromOffset(Offset(names));
    record.nameCount = 1;
    // Both axis codes lie within 0 to 5 and the references point at placed data, so the unchanged
    // record is accepted. A refusal can then be put down to the one thing a row changes.
    record.beamAxis = 2;
    record.rotationAxis = 0;
    record.rotationSpeed = 90.0f;
    record.flareBlock = Ptr32<LensFlareParameterBlock>::FromOffset(Offset(flare));
    // Runs after the defaults, so it can override them, and before the copy into words, since
    // later edits to the local record would not reach the placed block.
    change(record);
    std::vector<uint32_t> block(sizeof record / 4);
    std::memcpy(block.data(), &record, sizeof record);
    *words = uint32_t(block.size());
    return Place(block);
  }
  static uint32_t Offset(const void* p) { return ResourceArena::Get()->OffsetOf(p); }
};

// Each row spoils one property of an acceptable record and names the reason expected. The lambdas
// capture nothing, which lets them convert to the plain function pointer in the table. Code 5 is
// the last one accepted and 6 the first refused; 0x80000000 covers a value that would turn
// negative if it were compared as a signed number.
TEST_F(LightDefinitionTest, RefusesSpotRecordsWithBadAxesTimesOrSlots) {
  struct Case {
    const char* name;
    void (*change)(SpotLightDefinition&);
    const char* reason;  // null: accepted
  } cases[] = {
      {"an accepted record", [](SpotLightDefinition&) {}, nullptr},
      {"axis codes 5", [](SpotLightDefinition& r) { r.beamAxis = r.rotationAxis = 5; }, nullptr},
      {"beam axis 6", [](SpotLightDefinition& r) { r.beamAxis = 6; }, "beam axis code is not 0 to 5"},
      {"rotation axis far out", [](SpotLightDefinition& r) { r.rotationAxis = 0x80000000u; },
       "rotation axis code is not 0 to 5"},
      {"hold time NaN", [](SpotLightDefinition& r) { r.animator.holdTime = std::nanf(""); }, "hold time is not finite"},
      {"fade out infinite", [](SpotLightDefinition& r) { r.animator.fadeOut = std::numeric_limits<float>::infinity(); },
       "fade-out time is not finite"},
      {"names beyond the data", [](SpotLightDefinition& r) { r.names = LightNameTable::FromOffset(0x7FFFFFF0u); },
       "attachment names leave the data"},
      {"a name count the data cannot hold", [](SpotLightDefinition& r) { r.nameCount = 100000; },
       "attachment names leave the data"},
      {"channels beyond the data",
       [](SpotLightDefinition& r) {
         r.channels = LightNameTable::FromOffset(16);
         r.channelCount = 3;
       },
       "channel names leave the data"},
      {"a flare block beyond the data",
       [](SpotLightDefinition& r) { r.flareBlock = Ptr32<LensFlareParameterBlock>::FromOffset(0x7FFFFF00u); },
       "lens flare parameters leave the data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t words = 0;
    const uint32_t* block = SpotRecord(c.change, &words);
    const CheckedLightDefinition<SpotLightDefinition> checked = CheckSpotLightDefinition(block, words, Span());
    if (c.reason == nullptr) {
      // Acceptance hands back the placed words themselves and not a copy, so the block has to
      // outlive the use of the checked record.
      EXPECT_EQ(checked.record, reinterpret_cast<const SpotLightDefinition*>(block));
      EXPECT_EQ(checked.reason, nullptr);
    } else {
      // A refusal shows in two ways, a null record and a reason. The ASSERT on the reason comes
      // before the string comparison, which cannot take a null.
      EXPECT_EQ(checked.record, nullptr);
      ASSERT_NE(checked.reason, nullptr);
      EXPECT_STREQ(checked.reason, c.reason);
    }
    // The record names its first attachment when it can be read.
    if (std::strcmp(c.name, "names beyond the data") != 0 &&
        std::strcmp(c.name, "a name count the data cannot hold") != 0) {
      EXPECT_STREQ(checked.name, "beam");
    }
  }
}

TEST_F(LightDefinitionTest, RefusesShortBlocksAndUnterminatedNamesAndLogsTheRefusal) {
  DefinitionLogLines log;
  // A point light block one word short of its record.
  std::vector<uint32_t> shortBlock(sizeof(PointLightDefinition) / 4 - 1, 0);
  // The words are all zero, and the length alone must cause the refusal: it is one less than the
  // record's size in words.
  const uint32_t* placed = Place(shortBlock);
  const auto tooShort = CheckPointLightDefinition(placed, uint32_t(shortBlock.size()), Span());
  EXPECT_EQ(tooShort.record, nullptr);
  EXPECT_STREQ(tooShort.reason, "the record is shorter than its layout");

  // A point light whose blend channel name runs to the end of the data
  // unterminated.
  const ActivityDataSpan span = Span();
  // Overwrites the last four bytes of the span with 'x', so a reader looking for the terminator
  // reaches the end of the data without meeting one. The cast is needed because the span gives
  // read-only access.
  char* tail = reinterpret_cast<char*>(const_cast<uint8_t*>(span.start)) + span.bytes - 4;
  std::memset(tail, 'x', 4);
  // The first word is the offset of the name, which starts inside the data. Its start is therefore
  // valid, and the check has to follow the text to its end to refuse it.
  const uint32_t* target = Place({ResourceArena::Get()->OffsetOf(tail), 0, 0, 0, 0, 0, 0});
  PointLightDefinition record{};
  record.blendTarget = Ptr32<const LightBlendTarget>::FromOffset(ResourceArena::Get()->OffsetOf(target));
  std::vector<uint32_t> block(sizeof record / 4);
  std::memcpy(block.data(), &record, sizeof record);
  const auto checked = CheckPointLightDefinition(Place(block), uint32_t(block.size()), span);
  EXPECT_EQ(checked.record, nullptr);
  EXPECT_STREQ(checked.reason, "blend channel name leaves the data");
  // The observer has been listening since the start of the test, so one line in total also shows
  // that the two checks log nothing themselves. The name between the quotes is empty because this
  // record lists no attachment.
  LogRefusedLightDefinition("PointLightActivity", checked);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "PointLightActivity '': blend channel name leaves the data");
}

TEST(SpotLightEntrySetUpTest, TakesTheConeRangeBlockFromTheDefinition) {
  SpotLightDefinition definition{};
  definition.outerAngle = 90.0f;
  definition.innerAngle = 45.0f;
  definition.coneLength = 2.0f;
  definition.range = 30.0f;
  definition.falloff = 0.7f;
  definition.lightFlag = 3;
  const float handed = 0.25f;
  // The field is made of raw words. The first is read as an integer and ends up as the shadow
  // priority; the second carries the bits of a float, so it is written with memcpy, as an
  // assignment would convert 0.25 to 0.
  definition.handedThrough[0] = 2;
  std::memcpy(&definition.handedThrough[1], &handed, 4);
  SpotLightEntry entry;
  ConfigureSpotLightEntry(definition, &entry);
  EXPECT_FLOAT_EQ(entry.outerAngle, 1.5707964f);
  EXPECT_FLOAT_EQ(entry.innerAngle, 0.7853982f);
  // s = 1 / tan(45 degrees) = 1, so k = f = 2 and the colour scale (k + 1)^2 = 9.
  EXPECT_NEAR(entry.params.s, 1.0f, 1e-6f);
  EXPECT_NEAR(entry.params.k, 2.0f, 1e-5f);
  EXPECT_NEAR(entry.params.colourScale, 9.0f, 1e-4f);
  EXPECT_EQ(entry.range, 30.0f);
  EXPECT_EQ(entry.falloff, 0.7f);
  EXPECT_EQ(entry.lightFlag, 3);
  EXPECT_EQ(entry.shadowPriority, 2);
  EXPECT_EQ(entry.handedThrough, 0.25f);
  // A narrower cone lengthens the apex offset: 60 degrees gives s = sqrt(3).
  definition.outerAngle = 60.0f;
  // The same entry is configured a second time, so the new offset must replace the old one: 2 *
  // 1.7320508 = 3.4641.
  ConfigureSpotLightEntry(definition, &entry);
  EXPECT_NEAR(entry.params.k, 2.0f * std::sqrt(3.0f), 1e-4f);
}

// --- Animator -----------------------------------------------------------------------------------

LightAnimatorFields SteadyFields() {
  // Everything else is zero: no hold, instant fades, no blinking and no flicker. Tests switch on
  // the one feature they look at. The exponent has to be set, as 1 is the value that keeps a fade
  // linear.
  LightAnimatorFields fields{};
  fields.exponent = 1.0f;
  return fields;
}

// The expected outputs follow from hold 0.5 s, fade-out 1 s and a maximum of 2. The first two
// steps of 0.25 s use up the hold at full output. The next takes a quarter of the fade, 2 * 0.75 =
// 1.5, and the 0.5 s after that leave 2 * 0.25 = 0.5. The last two steps check that the output
// stops at 0 and does not go below.
TEST(LightIntensityAnimatorTest, HoldsThenFadesOutWhenItsConditionTurnsFalse) {
  LightAnimatorFields fields = SteadyFields();
  fields.holdTime = 0.5f;
  fields.fadeIn = 0.0f;
  fields.fadeOut = 1.0f;
  KissRandom random;
  LightIntensityAnimator animator;
  animator.Configure(fields, 0.0f, 2.0f, false, random);
  uint8_t condition = 1;
  // The animator keeps the address and reads the value at its steps, which is how the plain
  // assignments below reach it. The variable has to live as long as the animator steps.
  animator.AddCondition(&condition);
  EXPECT_FLOAT_EQ(animator.Step(0.1f, random), 2.0f);
  condition = 0;
  struct Step {
    float dt;
    float output;
  } steps[] = {{0.25f, 2.0f}, {0.25f, 2.0f}, {0.25f, 1.5f}, {0.5f, 0.5f}, {0.5f, 0.0f}, {0.5f, 0.0f}};
  float elapsed = 0.0f;
  for (const Step& step : steps) {
    elapsed += step.dt;
    SCOPED_TRACE(elapsed);
    EXPECT_NEAR(animator.Step(step.dt, random), step.output, 1e-5f);
  }
  // The condition set again brings it back at once (fade-in 0).
  condition = 1;
  EXPECT_FLOAT_EQ(animator.Step(0.1f, random), 2.0f);
}

// The steps are 0.3 s long and do not fall on the toggles, so a change shows at the first step
// past it: off at 0.6 s, on at 1.2 s, off again at 1.8 s.
TEST(LightIntensityAnimatorTest, BlinksAtItsRateAndStaysOnWithoutOne) {
  struct Case {
    const char* name;
    float rate;
    float fadeOut;
    std::vector<float> outputs;  // each after 0.3 s
  } cases[] = {
      // Period 1/2 s: on, toggled off after 0.5 s, on again after 1.0 s.
      {"rate 2, instant fades", 2.0f, 0.0f, {1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f}},
      {"rate 0 never blinks", 0.0f, 0.0f, {1.0f, 1.0f, 1.0f, 1.0f}},
      {"negative rate never blinks", -1.0f, 0.0f, {1.0f, 1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LightAnimatorFields fields = SteadyFields();
    fields.blinkRate = c.rate;
    fields.fadeOut = c.fadeOut;
    KissRandom random;
    LightIntensityAnimator animator;
    // Random numbers, animator and fields are made anew for each row, so no blink time is carried
    // over from the row before.
    animator.Configure(fields, 0.0f, 1.0f, false, random);
    for (float expected : c.outputs) EXPECT_FLOAT_EQ(animator.Step(0.3f, random), expected);
  }
}

// Probabilities 0 and 1 make the draw certain, so the test does not depend on the generator's
// sequence. The result of the draw is then passed to Configure, which decides whether the same
// flicker fields have an effect.
TEST(LightIntensityAnimatorTest, FlickersOnlyWithTheFlagAndWithinItsAmounts) {
  struct Case {
    float probability;
    bool flickers;
  } cases[] = {{0.0f, false}, {1.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probability);
    KissRandom random;
    // Every instance draws the same way.
    for (int instance = 0; instance < 50; ++instance) {
      ASSERT_EQ(LightIntensityAnimator::DrawFlicker(c.probability, random), c.flickers);
    }
    LightAnimatorFields fields = SteadyFields();
    fields.flickerRate = 10.0f;
    fields.flickerDown = 0.5f;
    fields.flickerUp = 0.25f;
    fields.additiveFlicker = 1;
    LightIntensityAnimator animator;
    animator.Configure(fields, 0.0f, 1.0f, c.flickers, random);
    // The interval is the inverse of the rate, 1 / 10 = 0.1 s, and 0 for an instance that does not
    // flicker.
    EXPECT_FLOAT_EQ(animator.FlickerInterval(), c.flickers ? 0.1f : 0.0f);
    bool moved = false;
    // A hundred frames of 0.05 s make 5 s, about fifty flicker intervals. The output must stay
    // between 1 - 0.5 = 0.5 and 1 + 0.25 = 1.25 throughout and, with the flag, differ from 1 at
    // least once.
    for (int frame = 0; frame < 100; ++frame) {
      const float output = animator.Step(0.05f, random);
      EXPECT_GE(output, 1.0f - 0.5f);
      EXPECT_LE(output, 1.0f + 0.25f);
      moved = moved || output != 1.0f;
    }
    EXPECT_EQ(moved, c.flickers);
  }
}

TEST(LightIntensityAnimatorTest, OutputZeroAtTheMinimumAndScaledByTheChannelsAndTheBlend) {
  LightAnimatorFields fields = SteadyFields();
  fields.exponent = 2.0f;
  KissRandom random;
  LightIntensityAnimator animator;
  animator.Configure(fields, 0.0f, 4.0f, false, random);
  float channel = 0.0f;
  animator.AddChannel(&channel);
  // Output exactly 0: the lights go off.
  EXPECT_EQ(animator.Step(0.1f, random), 0.0f);
  channel = 0.5f;
  // The exponent applies to the level and not to the maximum: 0.5 squared is 0.25, and 4 * 0.25 =
  // 1. The blend scale below is applied afterwards and linearly, giving 0.5; inside the power it
  // would give 0.25.
  EXPECT_FLOAT_EQ(animator.Step(0.1f, random), 4.0f * 0.25f);
  animator.intensityScale = 0.5f;
  EXPECT_FLOAT_EQ(animator.Step(0.1f, random), 4.0f * 0.25f * 0.5f);
  // A minimum lifts the floor.
  LightIntensityAnimator floor;
  floor.Configure(fields, 0.5f, 4.0f, false, random);
  // With its base switched off and no fade-out time, the animator drops to its lowest output in
  // one step. That is the configured minimum of 0.5 and not 0.
  floor.baseEnable = 0;
  EXPECT_FLOAT_EQ(floor.Step(0.1f, random), 0.5f);
}

// --- Spot light rotation ------------------------------------------------------------------------

TEST(SpotLightRotationTest, ABeamTurningAt90DegreesPerSecondIsBackAfter4Seconds) {
  // The rotation works in radians per second, so 90 degrees per second becomes about 1.5708.
  const float speed = 90.0f * 3.14159265f / 180.0f;
  struct Case {
    uint32_t beam;
    uint32_t rotation;
    float afterOneSecond[3];
  } cases[] = {
      {2, 0, {1.0f, 0.0f, 0.0f}},   // +Z about +Y
      {2, 3, {-1.0f, 0.0f, 0.0f}},  // +Z about -Y: the other way
      {0, 2, {-1.0f, 0.0f, 0.0f}},  // +Y about +Z
      {4, 0, {0.0f, 0.0f, 1.0f}},   // -X about +Y
      {1, 1, {1.0f, 0.0f, 0.0f}},   // along its own axis: unmoved
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.beam << " about " << c.rotation);
    float start[3];
    LightAxisVector(c.beam, start);
    float angle = 0.0f;
    float direction[3];
    // Sixty steps of 1/60 s add up to a quarter turn. The turn is right-handed: +Z about +Y
    // arrives at +X, and about -Y at -X.
    for (int frame = 0; frame < 60; ++frame) angle = AdvanceSpotRotation(angle, speed, 1.0f / 60.0f);
    SpotBeamDirection(c.beam, c.rotation, angle, direction);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(direction[i], c.afterOneSecond[i], 1e-4f) << i;
    // The angle carries on from the first second, so 240 frames in all make 4 s and one full turn.
    for (int frame = 60; frame < 240; ++frame) angle = AdvanceSpotRotation(angle, speed, 1.0f / 60.0f);
    // The angle is kept below 2 pi. Rounding can leave it just under a full turn or just past 0
    // after wrapping, so the test compares the directions, which agree in both cases, and not the
    // angle with its start.
    EXPECT_LT(angle, 6.2831855f);
    SpotBeamDirection(c.beam, c.rotation, angle, direction);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(direction[i], start[i], 1e-4f) << i;
  }
}

}  // namespace
