// The text clipboard: an in-process buffer of UTF-16 text. Any thread;
// the text is copied in and out.
#pragma once

class oStringW;

// The text clipboard (an in-process buffer).
class Clipboard {
 public:
  static bool HasText();
  static bool GetText(oStringW* text);
  static bool SetText(const oStringW& text);
};
