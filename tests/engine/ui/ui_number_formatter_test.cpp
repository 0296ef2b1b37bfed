/*
 * Feeds numbers, texts and action names to a UINumberFormatter and compares the resulting text
 * with fixed strings. The words come from an in-memory table behind the translator interface, so
 * separators, signs and units can be told apart in the output. Table-driven cases go through
 * Value(), which builds an option text, splits it and calls FormatValue; other tests call the
 * text, provider and registry entries directly. The fixture makes a new formatter for each test,
 * so registrations changed in one do not reach the next. Binding labels are read from a fake
 * control scheme that the formatter must let go of before the scheme leaves scope.
 */
#include "engine/ui/ui_number_formatter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "engine/input/control_bindings.h"
#include "engine/input/control_code.h"
#include "engine/ui/ui_translator.h"

namespace number_formatter_test {

// Copies by the stored length instead of searching for a terminator. N goes the other way through
// c_str(), so its result ends at the first zero character.
std::u16string U(const oStringW& text) { return std::u16string(text.Text(), static_cast<size_t>(text.Length())); }
std::string N(const std::u16string& text) { return oStringW(text.c_str()).ToUtf8().Text(); }

// A string table in memory.
class TableTranslator : public UITranslator {
 public:
  explicit TableTranslator(std::map<std::string, std::u16string> strings) : strings_(std::move(strings)) {}
  // The key must match exactly, including case. On a miss the output is left untouched and false
  // is returned, which is what makes the formatter fall back to showing the key.
  bool LookUp(const oStringA& key, oStringW* out) override {
    auto it = strings_.find(key.Text());
    if (it == strings_.end()) return false;
    *out = oStringW(it->second.c_str());
    return true;
  }

 private:
  std::map<std::string, std::u16string> strings_;
};

// Comma groups, point decimals, colon times; sign and currency words that
// show where they stand.
std::map<std::string, std::u16string> Words() {
  // There is no QUALITY_ORDINAL_1 entry, and the ordinal test relies on that to see the bare key.
  // The minus words are a pair of brackets, so -5 becomes (5) and a lost prefix or suffix shows at
  // once.
  return {
      {"block_separator", u","},
      {"decimal_separator", u"."},
      {"time_separator", u":"},
      {"minus_prefix", u"("},
      {"minus_suffix", u")"},
      {"plus_prefix", u"[+"},
      {"plus_suffix", u"]"},
      {"currency_prefix", u"CR "},
      {"currency_suffix", u" cr"},
      {"METERS_SYMBOL", u"m"},
      {"KILOMETERS_SYMBOL", u"km"},
      {"MEGAMETERS_SYMBOL", u"Mm"},
      {"LIGHT_SECOND_SYMBOL", u"ls"},
      {"LIGHT_YEAR_SYMBOL", u"ly"},
      {"METERS_PER_SECOND", u"m/s"},
      {"KILOMETERS_PER_SECOND", u"km/s"},
      {"MEGAMETERS_PER_SECOND", u"Mm/s"},
      {"SPEED_OF_LIGHT", u"c"},
      {"HOURS_SYMBOL", u"h"},
      {"MINUTES_SYMBOL", u"min"},
      {"SECONDS_SYMBOL", u"s"},
      {"PRECEDENCE_ORDINAL_0", u"first"},
      {"PRECEDENCE_ORDINAL_3", u"fourth"},
      // A word given as a token of another key: ordinals are translated.
      {"SPATIAL_ORDINAL_2", u"$WORD_THIRD;"},
      {"WORD_THIRD", u"third"},
      {"BINDING_input_unbound", u"<none>"},
      {"BINDING_input_multiple_conjunction", u"or"},
      {"BINDING_input_chord_conjunction", u"+"},
      {"NEG_AXIS", u"-"},
      {"POS_AXIS", u"+"},
      {"Mouse_1", u"LMB"},
      {"Mouse_2", u"RMB"},
      {"Mouse_XAxis", u"Mouse X"},
  };
}

class UINumberFormatterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture keeps this pointer and gives it up with Release() in TearDown, not with delete.
    words = new TableTranslator(Words());
    formatter = std::make_unique<UINumberFormatter>(words);
  }
  void TearDown() override {
    // The formatter was built on the translator, so it is destroyed first and cannot reach the
    // words after they are released.
    formatter.reset();
    words->Release();
  }

  // The value through FormatValue with the option text "ref:" + options.
  std::string Value(double value, const char16_t* options) {
    // "#v" fills the place of the value's reference, so the formatter name is the second piece:
    // "number:separated=1" becomes "#v:number:separated=1".
    const oStringW text = oStringW(u"#v:").PlusCString(options);
    return N(U(formatter->FormatValue(value, SplitFormatterOptions(text))));
  }

  TableTranslator* words = nullptr;
  std::unique_ptr<UINumberFormatter> formatter;
};

struct Case {
  double value;
  const char16_t* options;
  const char* expected;
};

class UINumberFormatterCases : public UINumberFormatterTest {
 protected:
  // Taking the array by reference lets the compiler deduce its length. That template parameter N
  // hides the free function N in this body, which is why the trace text goes through N_.
  template <size_t N>
  void Expect(const Case (&cases)[N]) {
    for (const Case& c : cases) {
      // Names the failing row by value and options, since the failure would otherwise point at the
      // shared line below.
      SCOPED_TRACE(std::to_string(c.value) + " " + N_(c.options));
      EXPECT_EQ(Value(c.value, c.options), c.expected);
    }
  }
  static std::string N_(const char16_t* text) { return N(text); }
};

TEST_F(UINumberFormatterCases, DistancesAndSpeedsTakeTheUnitThatFits) {
  // Decimals depend on the size of the scaled value: 1.5 km shows two, 29 Mm one and 150 km none.
  // 9996 m is 9.996 km, which still gets two decimals and so reads 10.00. Large counts are grouped
  // without being asked: 1e12 m/s / 299792458 is about 3335.6, shown as 3,336c.
  const Case cases[] = {
      {999, u"distance", "999m"},
      {999.6, u"distance", "1,000m"},  // the metre row, rounded up
      {1000, u"distance", "1.00km"},
      {9996, u"distance", "10.00km"},  // decimals chosen before rounding
      {1005, u"distance", "1.01km"},   // 1005 * 0.001
      {1500, u"distance", "1.50km"},
      {150000, u"distance", "150km"},
      {29000000, u"distance", "29.0Mm"},
      {29979246, u"distance", "30.0Mm"},  // just below the single-precision 0.1 ls
      {29979247, u"distance", "0.10ls"},
      {30000000, u"distance", "0.10ls"},
      {922113647755283, u"distance", "3,075,840ls"},
      {922113647755285, u"distance", "0.10ly"},
      {UINumberFormatter::kLightYear, u"distance", "1.00ly"},
      {-5, u"distance", "(5)m"},
      {999, u"speed", "999m/s"},
      {1500, u"speed", "1.50km/s"},
      {149896229, u"speed", "0.50c"},
      {299792458, u"speed", "1.00c"},
      {3e9, u"speed", "10.0c"},
      {1e12, u"speed", "3,336c"},
  };
  Expect(cases);

  // The provider's entry divides: 1005 / 1000 rounds down.
  EXPECT_EQ(N(U(formatter->LocaliseNumber(1005, FormatterOptionList{u"#v", u"distance"}))), "1.00km");
  EXPECT_EQ(N(U(formatter->LocaliseNumber(1005, FormatterOptionList{u"#v", u"speed"}))), "1.00km/s");
  // The movie's call formats as FormatValue does.
  const oStringW text(u"v:DISTANCE");
  oStringW out;
  // The reference here is "v" without the hash and the formatter name is in capitals; the distance
  // formatter must still be found.
  ASSERT_TRUE(formatter->LocaliseNumber(1005, &text, &out));
  // 1005 * 0.001 lands on the double just above 1.005 and rounds to 1.01, while 1005 / 1000 lands
  // just below it and rounds to 1.00. Swapping one form for the other changes visible text.
  EXPECT_EQ(N(U(out)), "1.01km");
}

TEST_F(UINumberFormatterCases, NumbersAndCurrencyPlaceTheirWords) {
  // Option numbers are read as far as they make sense: " \t3x" gives 3 and "abc" gives 0, so that
  // multiplier turns 12 into 0. Currency groups its digits without separated=1, and its words
  // stand outside the sign words. Minus words follow the value before rounding, so -0.4 gives (0),
  // but -0.0 does not count as negative. 1.8e19 still fits an unsigned 64-bit integer (limit about
  // 1.845e19) and is grouped; 2e19 does not and keeps the plain form.
  const Case cases[] = {
      {1234567, u"number", "1234567"},  // no grouping without separated=
      {1234567, u"number:separated=1", "1,234,567"},
      {123, u"number:separated=1", "123"},
      {0.125, u"number:decimalPlaces=2", "0.13"},
      {1234567.891, u"number:decimalPlaces=2:separated=1", "1,234,567.89"},
      {2.5, u"number", "3"},  // half up
      {5, u"number:isDiff=1", "[+5]"},
      {2.5, u"number:DECIMALPLACES=2", "2.50"},                 // keys in any case
      {2.5, u"number:decimalPlaces=1:decimalPlaces=3", "2.5"},  // the first wins
      {0, u"number:isDiff=1", "[+0]"},
      {-0.4, u"number:isDiff=1", "(0)"},  // rounds to zero, keeps its sign words
      {-0.0, u"number", "0"},
      {-7.5, u"number:decimalPlaces=1", "(7.5)"},
      {1234567, u"number:multiplier=0.001:decimalPlaces=1", "1234.6"},
      {12, u"number:multiplier=abc", "0"},
      {12, u"number:decimalPlaces= \t3x", "12.000"},
      {1234567, u"currency:multiplier=0.001:decimalPlaces=1", "CR 1,234.6 cr"},
      {5, u"currency:isDiff=1", "CR [+5] cr"},
      {-5, u"currency", "CR (5) cr"},
      // Decimal places are capped at 20; counts past 32 bits stop reading.
      {1, u"number:decimalPlaces=4000000000", "1.00000000000000000000"},
      {1, u"number:decimalPlaces=99999999999", "1.00000000000000000000"},
      // What the words cannot express keeps the "%f" form.
      {NAN, u"number", "nan"},
      {INFINITY, u"number:separated=1", "inf"},
      {-INFINITY, u"currency", "CR -inf cr"},
      {2e19, u"number:separated=1", "20000000000000000000.000000"},
      {1.8e19, u"number:separated=1", "18,000,000,000,000,000,000"},
      // No formatter of that name, or none named.
      {12.5, u"nosuch", "12.500000"},
      {12.5, u"binding", "12.500000"},  // texts only
  };
  Expect(cases);
  // A list holding just the reference names no formatter, so the value comes back with six
  // decimals.
  EXPECT_EQ(N(U(formatter->FormatValue(12.5, FormatterOptionList{u"#v"}))), "12.500000");
  oStringW plain;
  ASSERT_TRUE(formatter->LocaliseNumber(12.25, nullptr, &plain));  // the number formatter's defaults
  EXPECT_EQ(N(U(plain)), "12");
  EXPECT_EQ(N(U(formatter->GroupDigits(1234567, true))), "1,234,567");
  // Zero must still yield one digit, not an empty text.
  EXPECT_EQ(N(U(formatter->GroupDigits(0, true))), "0");
}

TEST_F(UINumberFormatterCases, TimesJoinTheFieldsTheyShow) {
  // A field that is not shown is counted in the next smaller one: 3725 s without minutes is 1 hour
  // and 125 seconds, hence "1125". For 119.99999 s with minutes and milliseconds, the 59.99999 s
  // after the first minute round up to a whole minute, giving 2 minutes and 0 milliseconds, which
  // run together as "20". The first field shown is not padded; later minutes and seconds get two
  // digits, and milliseconds after seconds get three.
  const Case cases[] = {
      {65.4, u"time:showMinutes=1:showSeconds=1", "1:05"},
      {65.4, u"time:showHours=1:showMinutes=1:showSeconds=1", "0:01:05"},
      {65.4, u"time:showHours=1:showMinutes=1:showSeconds=1:showUnits=1", "0h 01min 05s "},
      {1.25, u"time:showMilis=1", "1250"},
      {1.25, u"time:showSeconds=1:showMilis=1", "1.250"},
      {1.05, u"time:showSeconds=1:showMilis=1", "1.050"},
      {1.5, u"time:showSeconds=1:showMilis=1:showUnits=1", "1.500s "},
      {3725, u"time:showHours=1:showMinutes=1:showSeconds=1", "1:02:05"},
      {3725.05, u"time:showHours=1:showMinutes=1:showSeconds=1:showMilis=1", "1:02:05.050"},
      {3725, u"time:showHours=1:showSeconds=1", "1125"},  // no minutes: run together
      {3725, u"time", ""},
      // A negative duration shows 0.
      {-5, u"time:showMinutes=1:showSeconds=1", "0:00"},
      // A millisecond field rounded to 1000 carries up the clock.
      {59.9996, u"time:showSeconds=1:showMilis=1", "60.000"},
      {59.9996, u"time:showMinutes=1:showSeconds=1:showMilis=1", "1:00.000"},
      {3599.9996, u"time:showHours=1:showMinutes=1:showSeconds=1:showMilis=1", "1:00:00.000"},
      {119.99999, u"time:showMinutes=1:showMilis=1", "20"},
      {NAN, u"time:showSeconds=1", "nan"},
      {INFINITY, u"time:showSeconds=1", "inf"},
      {-INFINITY, u"time:showSeconds=1", "0"},
  };
  Expect(cases);
}

TEST_F(UINumberFormatterCases, OrdinalsAreTranslatedTokensBelowFour) {
  // The fraction is cut toward zero before the word is chosen: 3.7 uses ordinal 3, and -2.5
  // becomes -2. Negative numbers and those from 4 upwards are plain digits. Ordinal 2 of the
  // spatial kind needs a second look-up, because its word is itself a token.
  const Case cases[] = {
      {3.7, u"precedenceOrdinal", "fourth"},
      {0, u"precedenceOrdinal", "first"},
      {4, u"precedenceOrdinal", "4"},
      {2, u"spatialOrdinal", "third"},
      {1, u"qualityOrdinal", "QUALITY_ORDINAL_1"},  // no word: the key
      {17.9, u"shortSpatialOrdinal", "17"},
      {-2.5, u"qualityOrdinal", "-2"},
      {-1, u"spatialOrdinal", "-1"},
  };
  Expect(cases);
}

TEST_F(UINumberFormatterTest, TextValuesAndTheKitsServices) {
  const FormatterOptionList grouped = SplitFormatterOptions(u"#v:NUMBER:separated=1:decimalPlaces=1");
  // Leading blanks are skipped and reading stops at the first character that cannot belong to a
  // number, so "xyz" is ignored and 1234.56 rounds to 1,234.6.
  EXPECT_EQ(N(U(formatter->FormatText(u" \t1234.56xyz", grouped))), "1,234.6");
  EXPECT_EQ(N(U(formatter->FormatText(u"-2e3", grouped))), "(2,000.0)");
  // With a number formatter, text without a number counts as 0, while the unknown or absent
  // formatter further down returns the text unchanged.
  EXPECT_EQ(N(U(formatter->FormatText(u"abc", grouped))), "0.0");
  // 1e999 is beyond the range of a double and reads as infinity, which takes neither grouping nor
  // decimals.
  EXPECT_EQ(N(U(formatter->FormatText(u"1e999", grouped))), "inf");
  EXPECT_EQ(N(U(formatter->FormatText(u"abc", SplitFormatterOptions(u"#v:nosuch")))), "abc");
  EXPECT_EQ(N(U(formatter->FormatText(u"abc", SplitFormatterOptions(u"#v")))), "abc");

  // The translator hands over the pieces after the reference.
  const oStringW options[] = {u"distance"};
  // The ">" is there to show that FormatParameter appends to the output and does not replace it.
  oStringW out(u">");
  formatter->FormatParameter(u"2500", options, 1, &out);
  EXPECT_EQ(N(U(out)), ">2.50km");
  out = oStringW(u">");
  formatter->FormatParameter(u"2500", nullptr, 0, &out);
  EXPECT_EQ(N(U(out)), ">2500");

  oStringW quoted(u"say &quot;hi&quot;&quot");
  // Just the complete entity with its semicolon becomes a quote mark; the unfinished one at the
  // end stays as it is.
  formatter->PostProcessTranslation(&quoted);
  EXPECT_EQ(N(U(quoted)), "say \"hi\"&quot");
  oStringW marked(u"x");
  UINumberFormatter::AppendLanguageMark(&marked);
  EXPECT_EQ(N(U(marked)), "x{L}");
  EXPECT_FALSE(formatter->HandleWordWrapping(nullptr));
}

TEST_F(UINumberFormatterTest, MissingWordsShowTheirKeys) {
  TableTranslator* empty = new TableTranslator({});
  {
    // The inner scope ends this formatter's life before the translator is released below.
    UINumberFormatter bare(empty);
    // 5000 m is 5.00 km, so the separator's key appears between "5" and "00" and the unit's key
    // follows.
    EXPECT_EQ(N(U(bare.FormatDistance(5000))), "5decimal_separator00KILOMETERS_SYMBOL");
    // A null key has no name to fall back on, so a fixed text stands in for it.
    EXPECT_EQ(N(U(bare.LocaliseKey(nullptr))), "<unknown>");
    EXPECT_EQ(N(U(bare.FormatOrdinal(1, "SPATIAL"))), "SPATIAL_ORDINAL_1");
  }
  empty->Release();
}

TEST_F(UINumberFormatterTest, RegistriesFollowTheFormattersLives) {
  EXPECT_NE(formatter->FindNumberFormatter(u"Number"), nullptr);
  // The binding formatter is registered for texts alone, which is also why a number sent to
  // "binding" comes out as plain decimals.
  EXPECT_EQ(formatter->FindNumberFormatter(u"binding"), nullptr);
  EXPECT_NE(formatter->FindTextFormatter(u"BINDING"), nullptr);

  // A formatter of the caller's leaves both maps when it goes.
  class Echo final : public UITextFormatter {
   public:
    // The base constructor does the registering; nothing else is called before the name is used.
    // Passing true makes it available for numbers as well as texts.
    explicit Echo(UINumberFormatter* owner) : UITextFormatter(owner, u"echo", true) {}

   private:
    // Reached from both FormatValue and FormatText, so the text "3" ends up here too.
    oStringW Format(double, const FormatterOptionList&) override { return oStringW(u"echo"); }
  };
  {
    Echo echo(formatter.get());
    EXPECT_EQ(Value(1, u"ECHO"), "echo");
    EXPECT_EQ(N(U(formatter->FormatText(u"3", SplitFormatterOptions(u"#v:echo")))), "echo");
  }
  EXPECT_EQ(formatter->FindNumberFormatter(u"echo"), nullptr);
  EXPECT_EQ(formatter->FindTextFormatter(u"echo"), nullptr);
  // With the entry gone the name counts as unknown again, and the value falls back to six
  // decimals.
  EXPECT_EQ(Value(1, u"echo"), "1.000000");

  formatter->RemoveTextFormatter(u"Binding");
  EXPECT_EQ(formatter->FindTextFormatter(u"binding"), nullptr);
}

// ---------------------------------------------------------------------------
// Binding labels over a scheme of the test's own.

class FakeBindings final : public IControlBindings {
 public:
  std::map<std::string, ButtonBinding> buttons;
  std::map<std::string, AxisBinding> axes;

  // Look-ups fold the asked name to lower case, so keys in both maps must be written in lower
  // case; an entry stored as "Fire" would never be found.
  static std::string Lower(const oStringA& name) { return name.ToLower().Text(); }
  // False means the action does not exist, which gives an empty label. An action found with empty
  // combinations gives the unbound text instead.
  bool FindButton(const oStringA& name, ButtonBinding* out) const override {
    auto it = buttons.find(Lower(name));
    if (it == buttons.end()) return false;
    *out = it->second;
    return true;
  }
  bool FindAxis(const oStringA& name, AxisBinding* out) const override {
    auto it = axes.find(Lower(name));
    if (it == axes.end()) return false;
    *out = it->second;
    return true;
  }
  // From here on the interface is filled with fixed answers. Listeners are not kept, so a change
  // to the maps is announced to nobody.
  void AddListener(BindingsListener*) override {}
  void RemoveListener(BindingsListener*) override {}
  bool GetToggleState(const oStringA&) const override { return false; }
  void SetToggleState(const oStringA&, bool) override {}
  const oStringA& GetTextByKind(uint32_t) const override { return empty_; }
  const oStringA& GetText(const char*) const override { return empty_; }
  float GetFloatByKind(uint32_t) const override { return 0; }
  float GetFloat(const char*) const override { return 0; }
  bool GetBoolByKind(uint32_t) const override { return false; }
  bool GetBool(const char*) const override { return false; }
  int32_t CurrentPresetIndex() const override { return 0; }
  const void* AvailableBindings() const override { return nullptr; }
  void Reload() override {}
  const PresetRecord* GetPreset(int32_t) const override { return nullptr; }
  int32_t PresetCount() const override { return 1; }
  int32_t CurrentPreset() const override { return 0; }
  void SelectPreset(int32_t) override {}
  bool IsUserPreset(int32_t) const override { return false; }
  ControlSchemeSettings* GetEditableSettings(int32_t) override { return nullptr; }
  int32_t CustomPresetIndex() const override { return -1; }
  void SaveCurrentAs(const oStringA&) override {}
  void DeleteCurrent() override {}
  void NotifyListeners() override {}

 private:
  // Gives the text getters an object that outlives the call, since they return references.
  oStringA empty_;
};

TEST_F(UINumberFormatterTest, BindingLabelsNameTheKeysOfTheCurrentScheme) {
  using ControlCode::Make;
  const uint32_t left = Make(ControlCode::kClassMouse, 0, 0, 0, 0);
  const uint32_t right = Make(ControlCode::kClassMouse, 0, 0, 0, 1);
  const uint32_t xAxis = Make(ControlCode::kClassMouse, 0, 0, 0, 8);
  FakeBindings scheme;
  // The first combination is the primary binding and the second the alternative; a default
  // KeyCombo leaves its place unbound.
  scheme.buttons["fire"] = {KeyCombo::Build(left), KeyCombo::Build(right)};
  scheme.buttons["chord"] = {KeyCombo::Build(left, right), KeyCombo()};
  scheme.buttons["secondonly"] = {KeyCombo(), KeyCombo::Build(right)};
  scheme.buttons["none"] = {KeyCombo(), KeyCombo()};
  // Axis directions as buttons: sign bits 0, 0xC, and another value.
  scheme.buttons["turn"] = {KeyCombo::Build(Make(ControlCode::kClassMouse, 0, 0, 0xC, 8)),
                            KeyCombo::Build(Make(ControlCode::kClassMouse, 0, 0, 0, 8))};
  // A sign value of 3 matches neither direction, so the label carries no sign word.
  scheme.buttons["odd"] = {KeyCombo::Build(Make(ControlCode::kClassMouse, 0, 0, 3, 8)), KeyCombo()};
  scheme.axes["yaw"] = {xAxis};
  // A zero code stands for an axis with nothing bound.
  scheme.axes["pitch"] = {0};
  formatter->SetControlBindings(&scheme);

  struct BindingCase {
    const char16_t* name;
    // Brings its own leading colon because it is joined directly to "#key:binding"; an empty text
    // leaves the option out.
    const char16_t* index;
    const char* expected;
  };
  // Without an index, or with 0, the bound combinations are joined, and an unbound one is left
  // out. 1 and 2 pick one place, even if it is unbound. 3 takes the first place that is bound: LMB
  // for fire, RMB for SecondOnly. 4 gives nothing.
  const BindingCase cases[] = {
      {u"Fire", u"", "[LMB] or [RMB]"},
      {u"FIRE", u":index=1", "[LMB]"},
      {u"fire", u":index=2", "[RMB]"},
      {u"fire", u":index=3", "[LMB]"},
      {u"fire", u":index=4", ""},
      {u"Chord", u"", "[LMB+RMB]"},
      {u"SecondOnly", u":index=0", "[RMB]"},
      {u"SecondOnly", u":index=1", "<none>"},
      {u"SecondOnly", u":index=2", "[RMB]"},
      {u"SecondOnly", u":index=3", "[RMB]"},
      {u"chord", u":index=2", "<none>"},
      {u"none", u"", "<none>"},
      {u"none", u":index=3", "<none>"},
      {u"turn", u"", "[-Mouse X] or [+Mouse X]"},
      {u"odd", u"", "[Mouse X]"},
      {u"Yaw", u"", "[Mouse X]"},  // an axis binding carries no sign word
      {u"pitch", u"", "<none>"},
      {u"NoSuchAction", u"", ""},  // not the unbound text
  };
  for (const BindingCase& c : cases) {
    SCOPED_TRACE(N(c.name) + N(c.index));
    const oStringW options = oStringW(u"#key:binding").PlusCString(c.index);
    EXPECT_EQ(N(U(formatter->FormatText(c.name, SplitFormatterOptions(options)))), c.expected);
  }

  // The scheme is a local of this test while the formatter lives until TearDown, so the pointer is
  // withdrawn here. Without a scheme even a known action gives an empty label.
  formatter->SetControlBindings(nullptr);
  EXPECT_EQ(N(U(formatter->FormatText(u"fire", SplitFormatterOptions(u"#key:binding")))), "");
}

}  // namespace number_formatter_test
