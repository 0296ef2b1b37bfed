/*
 * Builds the strings that name controls on the bindings screen. Single controls and the unassigned
 * message are left as tokens for the movie to translate, while a combination is translated here
 * piece by piece through the given function, so its text starts with "&" to be shown as it stands.
 */
#include "game/screens/binding_texts.h"

#include "engine/ui/ui_translator.h"

namespace BindingTexts {
namespace {

bool IsAscii(const oStringW& text) {
  for (int32_t i = 0; i < text.Length(); ++i) {
    if (text[static_cast<uint32_t>(i)] >= 128) return false;
  }
  return true;
}

oStringW Token(const oStringW& name) { return oStringW(u"$").Append(name).AppendCString(u";"); }

// The piece of one code: its direction word, then its name.
oStringW Piece(uint32_t code, TranslateFn translate, KeyboardText* keyboard) {
  oStringW piece;
  const uint32_t selector = ControlCode::ThresholdSelectorOf(code);
  const char16_t* direction = nullptr;
  if (selector == 0xC) {
    direction = u"$NEG_AXIS;";
  } else if (selector == 0 && ControlCode::GetKind(code) == ControlCode::kKindAxis) {
    direction = u"$POS_AXIS;";
  }
  oStringW word;
  if (direction != nullptr && translate(oStringW(direction), &word)) piece.Append(word);

  const oStringW name = ControlCode::GetDisplayName(code, keyboard);
  oStringW translated;
  // A name that is not ASCII is never offered for translation: "Key_Ä" goes straight to the branch
  // below and gives "Ä".
  if (IsAscii(name) && translate(Token(name), &translated)) {
    piece.Append(translated);
  } else if (name.StartsWithNoCase(u"Key_")) {
    piece.AppendRange(name, 4, static_cast<uint32_t>(name.Length() - 4));
  }
  return piece;
}

}  // namespace

bool TranslateWithUi(const oStringW& text, oStringW* out) { return TextTranslator::Translate(text, out); }

oStringW ControlToken(uint32_t code, KeyboardText* keyboard) {
  if (code == 0) return oStringW();
  return Token(ControlCode::GetDisplayName(code, keyboard));
}

oStringW ControlComboText(const KeyCombo& combo, TranslateFn translate, KeyboardText* keyboard) {
  if (combo.count == 0) return oStringW();
  oStringW text(u"&");
  // The limit of 4 keeps the index inside the combination's codes even if its count is larger.
  for (uint32_t i = 0; i < combo.count && i < 4; ++i) {
    if (i > 0) text.AppendCString(u"+");
    text.Append(Piece(combo.codes[i], translate, keyboard));
  }
  return text;
}

oStringW UnassignedMessage(const oStringW& control, const std::vector<oStringA>& names) {
  oStringW text(u"$UNASSIGNED_MESSAGE:#button=");
  text.Append(control).AppendCString(u":#sematic=");
  for (size_t i = 0; i < names.size(); ++i) {
    // Three names A, B and C come out as "A", "B" & "C"; two come out as "A" & "B".
    if (i > 0) text.AppendCString(i + 1 == names.size() ? u" & " : u", ");
    text.AppendCString(u"\"").Append(oStringW::FromStringA(names[i])).AppendCString(u"\"");
  }
  return text.AppendCString(u";");
}

}  // namespace BindingTexts
