// The texts the control bindings screen shows for controls and for the
// bindings a new one took its control from.
//
// ControlToken (code): "$" + the control's display name + ";", for the
// movie to translate; code 0 gives the empty text.
//
// ControlComboText (combination): empty for no codes; otherwise "&" (shown
// as it is) and one piece per code joined by "+". A piece is the direction,
// then the name. The direction: the translation of "$NEG_AXIS;" for a code
// whose bits 12-15 are 0xC, of "$POS_AXIS;" for an axis code whose bits
// 12-15 are 0, else none (an empty translation adds nothing). The name:
// for a display name of characters below 128, the translation of "$" +
// name + ";"; when the name has other characters or does not translate, a
// name beginning with "Key_" (any case) without those four characters,
// else no name.
//
// UnassignedMessage (control text, the losing bindings' names):
// "$UNASSIGNED_MESSAGE:#button=" + the control's text + ":#sematic=" + each
// name in double quotes, the middle ones after ", " and the last of several
// after " & ", then ";". The movie translates it with its parameters.
//
// Game thread (the translator and the keyboard are the running system's).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/input/control_code.h"
#include "src/core/text/string.h"

class KeyboardText;

namespace BindingTexts {

// A text's translation into *out; false when it has none.
using TranslateFn = bool (*)(const oStringW& text, oStringW* out);

// The running system's translator.
bool TranslateWithUi(const oStringW& text, oStringW* out);

oStringW ControlToken(uint32_t code, KeyboardText* keyboard = nullptr);
oStringW ControlComboText(const KeyCombo& combo, TranslateFn translate = &TranslateWithUi,
                          KeyboardText* keyboard = nullptr);
oStringW UnassignedMessage(const oStringW& control, const std::vector<oStringA>& names);

}  // namespace BindingTexts
