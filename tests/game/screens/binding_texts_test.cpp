// The texts of controls, combinations and lost bindings on the control
// bindings screen, through a small translator.
#include "game/screens/binding_texts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace binding_texts_test {

using ControlCode::Make;

constexpr uint32_t kEscape = Make(ControlCode::kClassKeyboard, ControlCode::kSlotKeyboard, 0, 0, 1);
constexpr uint32_t kF1 = Make(ControlCode::kClassKeyboard, ControlCode::kSlotKeyboard, 0, 0, 59);
constexpr uint32_t kStick = Make(ControlCode::kClassXB360Pad, 1, 0, 0, ControlCode::kPadLStickX);
constexpr uint32_t kMouseX = Make(ControlCode::kClassMouse, ControlCode::kSlotMouse, 0, 0, 8);
constexpr uint32_t kMouse1 = Make(ControlCode::kClassMouse, ControlCode::kSlotMouse, 0, 0, 0);

std::string Narrow(const oStringW& text) { return text.ToUtf8().Text(); }

bool Lookup(const std::map<std::string, std::string>& table, const oStringW& text, oStringW* out) {
  const auto found = table.find(Narrow(text));
  if (found == table.end()) return false;
  *out = oStringW::FromUtf8(oStringA(found->second.c_str()));
  return true;
}
bool English(const oStringW& text, oStringW* out) {
  static const std::map<std::string, std::string> table = {
      {"$NEG_AXIS;", "Neg "}, {"$POS_AXIS;", "Pos "}, {"$Key_Escape;", "Esc"}, {"$Pad_LStickX;", "Left stick X"}};
  return Lookup(table, text, out);
}
// The direction words translate to nothing.
bool Terse(const oStringW& text, oStringW* out) {
  static const std::map<std::string, std::string> table = {
      {"$NEG_AXIS;", ""}, {"$POS_AXIS;", ""}, {"$Pad_LStickX;", "Left stick X"}};
  return Lookup(table, text, out);
}

TEST(BindingTextsTest, ACombinationReadsAsItsDirectionsAndNamesJoinedByPlus) {
  struct Case {
    const char* name;
    KeyCombo combo;
    BindingTexts::TranslateFn translate;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"no codes", KeyCombo(), &English, ""},
      {"a translated key", KeyCombo::Build(kEscape), &English, "&Esc"},
      {"the stick's lower half and a key", KeyCombo::Build(kStick | 0xC000u, kEscape), &English,
       "&Neg Left stick X+Esc"},
      {"the stick's upper half", KeyCombo::Build(kStick), &English, "&Pos Left stick X"},
      {"a stick past another threshold has no direction", KeyCombo::Build(kStick | 0x1000u), &English, "&Left stick X"},
      {"an untranslated key loses its prefix", KeyCombo::Build(kF1, kEscape), &English, "&F1+Esc"},
      {"an untranslated axis keeps only its direction", KeyCombo::Build(kMouseX), &English, "&Pos "},
      {"an untranslated mouse button has no name", KeyCombo::Build(kMouse1, kEscape), &English, "&+Esc"},
      {"empty direction words add nothing", KeyCombo::Build(kStick | 0xC000u, kStick), &Terse,
       "&Left stick X+Left stick X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Narrow(BindingTexts::ControlComboText(c.combo, c.translate)), c.text);
  }
  EXPECT_EQ(Narrow(BindingTexts::ControlToken(kEscape)), "$Key_Escape;");
  EXPECT_EQ(Narrow(BindingTexts::ControlToken(0)), "");
}

TEST(BindingTextsTest, TheLostBindingsAreQuotedAndJoinedWithCommasAndAnAmpersand) {
  struct Case {
    std::vector<oStringA> names;
    const char* text;
  };
  const std::vector<Case> cases = {
      {{"Fire"}, "$UNASSIGNED_MESSAGE:#button=&Esc:#sematic=\"Fire\";"},
      {{"Fire", "Boost"}, "$UNASSIGNED_MESSAGE:#button=&Esc:#sematic=\"Fire\" & \"Boost\";"},
      {{"Fire", "Boost", "Pause"}, "$UNASSIGNED_MESSAGE:#button=&Esc:#sematic=\"Fire\", \"Boost\" & \"Pause\";"},
      {{"Fire", "", "Boost", "Pause"},
       "$UNASSIGNED_MESSAGE:#button=&Esc:#sematic=\"Fire\", \"\", \"Boost\" & \"Pause\";"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Narrow(BindingTexts::UnassignedMessage(oStringW(u"&Esc"), c.names)), c.text);
  }
}

}  // namespace binding_texts_test
