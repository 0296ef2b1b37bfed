// Platform services used at start-up and for diagnostics: the message box
// with its own button texts, debugger presence and output, registry reads,
// opening a document through the shell and the processor's SIMD level.
//
// Without a display a message box is written to standard error (title,
// text, buttons) and answered at once with the configured or the first
// button; only while the interactive-debugging flag is set and standard
// input is a terminal does it wait for a person to choose.
#pragma once

#include <cstdint>

class oStringA;

// Message box kinds: results and button kinds.
enum : int32_t {
  kMessageBoxOk = 0,
  kMessageBoxCancel = 1,
  kMessageBoxYes = 2,
  kMessageBoxNo = 3,
  kMessageBoxAbort = 4,
  kMessageBoxRetry = 5,
  kMessageBoxIgnore = 6,
  kMessageBoxError = 7,
  kMessageBoxTimeOut = 8,
  kMessageBoxNoButton = 9,  // kind of a button that was never set
};
// Icons.
enum : int32_t {
  kMessageBoxIconNone = 0,
  kMessageBoxIconInformation = 1,
  kMessageBoxIconQuestion = 2,
  kMessageBoxIconWarning = 3,
  kMessageBoxIconError = 4,
};

// The label of a kind ("ERROR" for any value other than 0..6).
const char* MessageBoxKindName(int32_t kind);

class MessageBox {
 public:
  static constexpr int32_t kMaxButtons = 3;
  static constexpr uint32_t kTitleChars = 255;
  static constexpr uint32_t kTextChars = 2047;
  static constexpr uint32_t kLabelChars = 31;

  struct Button {
    int32_t kind;
    char label[kLabelChars + 1];
  };

  // A box with the text, no buttons, no default button and no icon.
  explicit MessageBox(const char* text);

  // Texts longer than their fields are cut.
  void SetTitle(const char* text);
  void SetText(const char* text);
  // Clamped to 0..3.
  void SetButtonCount(int32_t n);
  // Index 0..2 (others are ignored); a null or empty label shows the kind's.
  void SetButton(int32_t index, int32_t kind, const char* label);
  void SetDefaultButton(int32_t index);
  void SetIcon(int32_t icon);

  // Shows the box (one at a time in the process) and returns the kind of
  // the answer.
  int32_t Show();

  const char* Title() const { return title_; }
  const char* Text() const { return text_; }
  int32_t ButtonCount() const { return buttonCount_; }
  const Button& GetButton(int32_t index) const { return buttons_[index]; }
  int32_t DefaultButton() const { return defaultButton_; }
  int32_t Icon() const { return icon_; }

  // The button a box answers with when nobody chooses (an index into the
  // shown buttons); -1 (the default) answers with the first button.
  static void SetConfiguredAnswer(int32_t buttonIndex);
  static int32_t ConfiguredAnswer();

 private:
  char title_[kTitleChars + 1];
  char text_[kTextChars + 1];
  int32_t buttonCount_;
  Button buttons_[kMaxButtons];
  int32_t defaultButton_;
  int32_t icon_;
};

// A plain OK box.
int32_t ShowMessage(const char* title, const char* text);
// One button of the given kind.
int32_t ShowMessageWithButton(const char* title, const char* text, int32_t kind);
int32_t ShowMessageWithIcon(const char* title, const char* text, int32_t icon, int32_t kind);

bool IsDebuggerAttached();
// Writes the text and "\n" to the debugger output (standard error).
void DebugOutput(const char* text);

// Registry roots.
enum : uint32_t {
  kRegistryClassesRoot = 0x80000000u,
  kRegistryCurrentUser = 0x80000001u,
  kRegistryLocalMachine = 0x80000002u,
};
// There is no registry here: every value is absent. Answers false and
// leaves the string and the size word unchanged.
bool ReadRegistryString(oStringA* value, uint32_t rootKey, const char* subKey, const char* valueName,
                        uint32_t* accessAndSize);

// Results of OpenWithShell.
enum : int32_t {
  kShellOpenSuccess = 0,
  kShellOpenFailed = 1,
  kShellOpenAccessDenied = 2,
  kShellOpenNoAssociation = 3,
};
// No shell opens documents here: always kShellOpenFailed.
int32_t OpenWithShell(const char* path);

// 0 none, 1 SSE, 2 SSE2, 3 SSE3.
int32_t CpuSimdLevel();
