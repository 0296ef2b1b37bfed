// The control bindings screen's option rows: slider positions and values,
// the entry each combo selects, the preset entries, and the rows' caches.
#include "game/screens/control_option_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "src/core/text/symbol.h"
#include "value_text.h"

namespace control_option_rows_test {

using namespace ControlRows;
using screens_test::Describe;

// For the tests that build rows, whose UI values come from the pool; the plain arithmetic and
// matching tests do without it. Caches are locals of the test body, so what they hold must be
// released before TearDown counts live values, which it does while the pool still exists.
class ControlOptionRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(UIValuePool::Create(128));
  }
  void TearDown() override {
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    oSymbolTable::ReleaseGlobal();
  }
};

// The position is the value's share of the range to the power 1 / exponent. For 2.575 in 0.1 to 10
// with exponent 2, 2.475 / 9.9 = 0.25, whose root is 0.5; back again, 0.1 + 9.9 * 0.5 * 0.5 =
// 2.575.
TEST(ControlOptionRowsMaths, ASliderPositionAndItsValueAreInverses) {
  struct Case {
    const char* name;
    float value, minimum, maximum, exponent;
    float position;
  };
  const std::vector<Case> cases = {
      {"sensitivity 2.575 of 0.1-10, exponent 2", 2.575f, 0.1f, 10.0f, 2.0f, 0.5f},
      {"dead zone 0.05 of 0-0.2", 0.05f, 0.0f, 0.2f, 1.0f, 0.25f},
      {"below the range", 0.05f, 0.1f, 10.0f, 2.0f, 0.0f},
      {"above the range", 12.0f, 0.1f, 10.0f, 2.0f, 1.0f},
      {"at the minimum", 1.0f, 1.0f, 3.0f, 1.0f, 0.0f},
      {"a hair above the minimum counts as it", 1.0f + 1e-7f, 1.0f, 3.0f, 1.0f, 0.0f},
      {"at the maximum", 0.9f, 0.1f, 0.9f, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(SliderPosition(c.value, c.minimum, c.maximum, c.exponent), c.position, 1e-6f);
  }
  // NaN fails every ordered comparison, so less-than and greater-than tests alone need not catch
  // it.
  EXPECT_EQ(SliderPosition(std::numeric_limits<float>::quiet_NaN(), 0.1f, 10.0f, 2.0f), 0.0f);
  // The last argument decides whether the exponent counts. The second call passes false, so the 2
  // is ignored and 0.1 + 0.8 * 0.5 = 0.5; squaring the position would give 0.3.
  EXPECT_NEAR(SliderValue(0.5f, 0.1f, 10.0f, 2.0f, true), 2.575f, 1e-6f);
  // The sliders without an exponent of their own go straight.
  EXPECT_NEAR(SliderValue(0.5f, 0.1f, 0.9f, 2.0f, false), 0.5f, 1e-6f);
}

// What a control list or the movie may hand over beyond the row's range:
// positions outside 0..1 or not a number, exponents that are not positive
// finite numbers. The position stays within 0..1, the value within the
// range.
TEST(ControlOptionRowsMaths, OutOfRangeInputsStayWithinTheSlider) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct ValueCase {
    const char* name;
    float position, exponent;
    bool ownExponent;
    float value;
  };
  // A position must be limited before the power is taken: -0.4 squared is 0.16, which would give
  // 0.1 + 9.9 * 0.16 = 1.684 where the minimum is due. With the exponent taken as 1, half way is
  // 0.1 + 9.9 * 0.5 = 5.05.
  const std::vector<ValueCase> values = {
      {"position above 1", 1.7f, 2.0f, true, 10.0f},
      {"position below 0", -0.4f, 2.0f, true, 0.1f},
      {"position not a number", nan, 2.0f, true, 0.1f},
      {"position infinite", inf, 1.0f, false, 10.0f},
      {"exponent 0 counts as 1", 0.5f, 0.0f, true, 5.05f},
      {"negative exponent counts as 1", 0.5f, -2.0f, true, 5.05f},
      {"exponent not a number counts as 1", 0.5f, nan, true, 5.05f},
  };
  for (const ValueCase& c : values) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(SliderValue(c.position, 0.1f, 10.0f, c.exponent, c.ownExponent), c.value, 1e-5f);
  }
  struct PositionCase {
    const char* name;
    float value, exponent;
    float position;
  };
  // An infinite exponent needs the fallback to 1 as well: 1 / infinity is 0, and 0.25 to the power
  // 0 would put the slider at its far end.
  const std::vector<PositionCase> positions = {
      {"negative exponent", 2.575f, -2.0f, 0.25f},
      {"exponent 0", 2.575f, 0.0f, 0.25f},
      {"exponent not a number", 2.575f, nan, 0.25f},
      {"infinite exponent", 2.575f, inf, 0.25f},
  };
  for (const PositionCase& c : positions) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(SliderPosition(c.value, 0.1f, 10.0f, c.exponent), c.position, 1e-6f);
  }
}

// A setting that matches no entry selects entry 0, as the wrong case and the extra letter show. An
// index has meaning only with its own list: the low roll setting is entry 2 of one yaw-into-roll
// combo and entry 3 of the other.
TEST(ControlOptionRowsMaths, EachComboSelectsTheLastEntryItsSettingMatches) {
  struct Case {
    SetCombo combo;
    const char* current;
    uint32_t selected;
  };
  const std::vector<Case> cases = {
      {SetCombo::MouseXMode, "", 0},
      {SetCombo::MouseXMode, "Bindings_MouseYaw", 2},
      {SetCombo::MouseXMode, "bindings_mouseyaw", 0},  // exact, case and all
      {SetCombo::MouseXMode, "Bindings_MouseYawX", 0},
      {SetCombo::MouseYMode, "Bindings_MousePitchInverted", 2},
      {SetCombo::Gunsight, "Bindings_TrailingGunsights", 1},
      {SetCombo::Gunsight, "", 0},
      {SetCombo::Headlook, "Bindings_HeadlookModeAccumulate", 1},
      {SetCombo::ThrottleMode, "Bindings_ThrottleForewardOnly", 1},
      {SetCombo::UiFocus, "Bindings_FocusModeToggle", 1},
      {SetCombo::YawIntoRoll, "Bindings_YawIntoRollLowRoll", 2},
      {SetCombo::YawIntoRollDefault, "", 0},
      {SetCombo::YawIntoRollDefault, "Bindings_YawIntoRollLowRoll", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    EXPECT_EQ(SelectedEntry(SetComboEntries(c.combo), oStringA(c.current)), c.selected);
  }
  struct Increment {
    float current;
    uint32_t selected;
  };
  // Entries 1 to 4 are the steps 1/10, 1/8, 1/6 and 1/4, and the largest one not above the setting
  // is selected. So 0.2 gives 3 and 1.0 gives 4, while anything below 1/10, negatives included,
  // gives entry 0, continuous.
  for (const Increment& c : std::vector<Increment>{
           {0.125f, 2}, {0.2f, 3}, {-0.1f, 0}, {0.0f, 0}, {0.16666667f, 3}, {0.25f, 4}, {1.0f, 4}, {0.05f, 0}}) {
    SCOPED_TRACE(c.current);
    EXPECT_EQ(ThrottleIncrementIndex(c.current), c.selected);
  }
}

// The look-up that PresetEntry calls with the preset's name wrapped as $Name;. False makes it show
// the bare name; true with empty text still counts as a translation, so Blank does not fall back
// to its name.
bool Translations(const oStringW& text, oStringW* out) {
  if (text.CompareCString(u"$Keyboard;") == 0) {
    *out = oStringW(u"Keyboard and mouse");
    return true;
  }
  if (text.CompareCString(u"$Pad;") == 0) {
    *out = oStringW(u"Manette \u00e0 pad");  // narrowed to its low bytes
    return true;
  }
  if (text.CompareCString(u"$Blank;") == 0) {
    *out = oStringW();
    return true;
  }
  return false;
}

TEST(ControlOptionRowsMaths, APresetShowsItsTranslationOrItsNameAsLiteralText) {
  EXPECT_STREQ(PresetEntry(oStringA("Keyboard"), &Translations).Text(), "&Keyboard and mouse");
  EXPECT_STREQ(PresetEntry(oStringA("Pad"), &Translations).Text(), "&Manette \xe0 pad");
  EXPECT_STREQ(PresetEntry(oStringA("Blank"), &Translations).Text(), "&");
  EXPECT_STREQ(PresetEntry(oStringA("Custom"), &Translations).Text(), "&Custom");
}

// The first build keeps the id, the label (wrapped, the preset row's as
// given), the description and the entries; later builds only follow the
// value.
TEST_F(ControlOptionRowsTest, ARowKeepsWhatItsFirstBuildWasGivenAndFollowsTheValue) {
  SliderCache slider;
  slider.minimum = 0.1f;
  slider.maximum = 10.0f;
  slider.exponent = 2.0f;
  // What initialValue holds depends on the type: a slider (1) gives its position, a toggle (0) a
  // boolean, a combo (2) the index of the selected entry. The range and exponent must be in the
  // cache before the build.
  EXPECT_EQ(Describe(BuildSliderRow(slider, 7, "MouseSensitivity", "$MouseSensitivity_desc;", 2.575f)),
            "{callbackID: 7, label: \"$MouseSensitivity;\", selectable: true, type: 1, initialValue: 0.5, "
            "description: \"$MouseSensitivity_desc;\"}");
  // The cache is built, so id 99, Other and the empty description are ignored; only the value 10,
  // the maximum, gets through as position 1.
  EXPECT_EQ(Describe(BuildSliderRow(slider, 99, "Other", "", 10.0f)),
            "{callbackID: 7, label: \"$MouseSensitivity;\", selectable: true, type: 1, initialValue: 1, "
            "description: \"$MouseSensitivity_desc;\"}");

  RowCache toggle;
  EXPECT_EQ(Describe(BuildToggleRow(toggle, 3, "HeadlookDefault", "", true)),
            "{callbackID: 3, label: \"$HeadlookDefault;\", selectable: true, type: 0, initialValue: true, "
            "description: \"\"}");

  ComboCache mouse;
  EXPECT_EQ(Describe(BuildSetComboRow(mouse, SetCombo::MouseXMode, 4, "MouseXMode", "", oStringA("Bindings_MouseYaw"))),
            "{callbackID: 4, label: \"$MouseXMode;\", selectable: true, type: 2, initialValue: 2, comboList: "
            "[\"$MouseMode_off;\", \"$MouseMode_roll;\", \"$MouseMode_yaw;\"], description: \"\"}");
  // Even another combo kind does not rebuild the cache: the X mode's id, label and entries stay,
  // and the roll setting selects entry 1 of them.
  EXPECT_EQ(
      Describe(BuildSetComboRow(mouse, SetCombo::MouseYMode, 5, "MouseYMode", "", oStringA("Bindings_MouseRoll"))),
      "{callbackID: 4, label: \"$MouseXMode;\", selectable: true, type: 2, initialValue: 1, comboList: "
      "[\"$MouseMode_off;\", \"$MouseMode_roll;\", \"$MouseMode_yaw;\"], description: \"\"}");

  ComboCache throttle;
  EXPECT_EQ(Describe(BuildThrottleIncrementRow(throttle, 9, "ThrottleIncrement", "", 0.2f)),
            "{callbackID: 9, label: \"$ThrottleIncrement;\", selectable: true, type: 2, initialValue: 3, comboList: "
            "[\"$ThrottleIncrement_Continuous;\", \"$ThrottleIncrement_1in10;\", \"$ThrottleIncrement_1in8;\", "
            "\"$ThrottleIncrement_1in6;\", \"$ThrottleIncrement_1in4;\"], description: \"\"}");

  ComboCache presets;
  const std::vector<oStringA> names = {oStringA("Keyboard"), oStringA("Custom")};
  EXPECT_EQ(Describe(BuildPresetRow(presets, 0, "$Presets;", "$Presets_description;", names, 1, &Translations)),
            "{callbackID: 0, label: \"$Presets;\", selectable: true, type: 2, initialValue: 1, comboList: "
            "[\"&Keyboard and mouse\", \"&Custom\"], description: \"$Presets_description;\"}");
  // An empty name list does not clear the kept entries, and -1 selects entry 0.
  EXPECT_EQ(Describe(BuildPresetRow(presets, 0, "", "", {}, -1, &Translations)),
            "{callbackID: 0, label: \"$Presets;\", selectable: true, type: 2, initialValue: 0, comboList: "
            "[\"&Keyboard and mouse\", \"&Custom\"], description: \"$Presets_description;\"}");
  // A current preset past the list selects entry 0, as one before it does.
  EXPECT_EQ(Describe(BuildPresetRow(presets, 0, "", "", {}, 2, &Translations)),
            "{callbackID: 0, label: \"$Presets;\", selectable: true, type: 2, initialValue: 0, comboList: "
            "[\"&Keyboard and mouse\", \"&Custom\"], description: \"$Presets_description;\"}");
}

}  // namespace control_option_rows_test
