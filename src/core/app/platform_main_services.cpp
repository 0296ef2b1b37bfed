#include "src/core/app/platform_main_services.h"

#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/core/app/command_line.h"
#include "src/core/platform/console.h"
#include "src/core/platform/locks.h"

namespace message_box_detail {

constexpr const char* kKindLabels[] = {"OK", "Cancel", "Yes", "No", "Abort", "Retry", "Ignore", "ERROR"};
constexpr const char* kIconNames[] = {"", "information", "question", "warning", "error"};

// What the system's box answers.
enum SystemAnswer { kAnswerOk, kAnswerCancel, kAnswerAbort, kAnswerRetry, kAnswerIgnore, kAnswerTimeOut };

std::atomic<int32_t> gConfiguredAnswer{-1};

oCriticalSection& BoxLock() {
  alignas(oCriticalSection) static unsigned char storage[sizeof(oCriticalSection)];
  static oCriticalSection* lock = new (storage) oCriticalSection();
  return *lock;
}

// The labels of the box on screen (guarded by the box lock).
char gLabels[MessageBox::kMaxButtons][MessageBox::kLabelChars + 1];

void CopyCut(char* destination, const char* source, uint32_t chars) {
  if (source == nullptr) source = "";
  size_t n = std::strlen(source);
  if (n > chars) n = chars;
  std::memcpy(destination, source, n);
  destination[n] = '\0';
}

// Index of the shown button that answers, from a person's line: its number
// (1-based) or its label; -1 when the line names none.
int32_t ButtonFromLine(const char* line, int32_t shown) {
  char* end = nullptr;
  const long number = std::strtol(line, &end, 10);
  if (end != line && *end == '\0' && number >= 1 && number <= shown) return static_cast<int32_t>(number - 1);
  for (int32_t i = 0; i < shown; ++i) {
    if (line[0] != '\0' && strcasecmp(line, gLabels[i]) == 0) return i;
  }
  return -1;
}

void Append(char* buffer, size_t size, size_t* used, const char* format, const char* a, const char* b = "") {
  if (*used >= size) return;
  const int n = std::snprintf(buffer + *used, size - *used, format, a, b);
  if (n > 0) *used += static_cast<size_t>(n) < size - *used ? static_cast<size_t>(n) : size - *used - 1;
}

}  // namespace message_box_detail

const char* MessageBoxKindName(int32_t kind) {
  if (kind < 0 || kind > kMessageBoxIgnore) return message_box_detail::kKindLabels[kMessageBoxError];
  return message_box_detail::kKindLabels[kind];
}

MessageBox::MessageBox(const char* text) : buttonCount_(0), defaultButton_(-1), icon_(kMessageBoxIconNone) {
  title_[0] = '\0';
  message_box_detail::CopyCut(text_, text, kTextChars);
  for (Button& button : buttons_) {
    button.kind = kMessageBoxNoButton;
    button.label[0] = '\0';
  }
}

void MessageBox::SetTitle(const char* text) { message_box_detail::CopyCut(title_, text, kTitleChars); }
void MessageBox::SetText(const char* text) { message_box_detail::CopyCut(text_, text, kTextChars); }

void MessageBox::SetButtonCount(int32_t n) { buttonCount_ = n < 0 ? 0 : (n > kMaxButtons ? kMaxButtons : n); }

void MessageBox::SetButton(int32_t index, int32_t kind, const char* label) {
  if (index < 0 || index >= kMaxButtons) return;
  buttons_[index].kind = kind;
  message_box_detail::CopyCut(buttons_[index].label, label, kLabelChars);
}

void MessageBox::SetDefaultButton(int32_t index) { defaultButton_ = index; }
void MessageBox::SetIcon(int32_t icon) { icon_ = icon; }

void MessageBox::SetConfiguredAnswer(int32_t buttonIndex) {
  message_box_detail::gConfiguredAnswer.store(buttonIndex < 0 ? -1 : buttonIndex, std::memory_order_relaxed);
}

int32_t MessageBox::ConfiguredAnswer() { return message_box_detail::gConfiguredAnswer.load(std::memory_order_relaxed); }

int32_t MessageBox::Show() {
  using namespace message_box_detail;
  if (buttonCount_ > kMaxButtons) return kMessageBoxError;
  // The style: 0 or 1 button an OK box, 2 OK/Cancel, 3 Abort/Retry/Ignore.
  const int32_t shown = buttonCount_ <= 1 ? 1 : buttonCount_;

  oCriticalSection& lock = BoxLock();
  lock.Lock();
  CopyCut(gLabels[0], "OK", kLabelChars);
  for (int32_t i = 0; i < buttonCount_; ++i) {
    CopyCut(gLabels[i], buttons_[i].label[0] != '\0' ? buttons_[i].label : MessageBoxKindName(buttons_[i].kind),
            kLabelChars);
  }

  int32_t pressed = ConfiguredAnswer();
  if (pressed < 0 || pressed >= shown) pressed = 0;

  char out[kTitleChars + kTextChars + 256];
  size_t used = 0;
  const char* iconName = icon_ >= 1 && icon_ <= 4 ? kIconNames[icon_] : "";
  Append(out, sizeof(out), &used, "[Message box] %s%s\n", title_, "");
  if (iconName[0] != '\0') Append(out, sizeof(out), &used, "(%s)%s\n", iconName, "");
  Append(out, sizeof(out), &used, "%s%s\n", text_, "");
  for (int32_t i = 0; i < shown; ++i) {
    char number[16];
    std::snprintf(number, sizeof(number), "%d", i + 1);
    Append(out, sizeof(out), &used, "  [%s] %s\n", number, gLabels[i]);
  }
  WriteStderr(out);

  if (InteractiveDebuggingFlag != 0 && StdinIsTerminal()) {
    char prompt[64];
    std::snprintf(prompt, sizeof(prompt), "Choose 1-%d (Enter: %s): ", shown, gLabels[pressed]);
    WriteStderr(prompt);
    char line[64];
    if (ReadStdinLine(line, sizeof(line))) {
      const int32_t chosen = ButtonFromLine(line, shown);
      if (chosen >= 0) pressed = chosen;
    }
  }
  char answered[64];
  std::snprintf(answered, sizeof(answered), "  -> %s\n", gLabels[pressed]);
  WriteStderr(answered);
  lock.Unlock();

  SystemAnswer answer = kAnswerOk;
  if (shown == 2) answer = pressed == 0 ? kAnswerOk : kAnswerCancel;
  if (shown == 3) answer = pressed == 0 ? kAnswerAbort : (pressed == 1 ? kAnswerRetry : kAnswerIgnore);

  switch (answer) {
    case kAnswerOk:
      return buttonCount_ == 0 ? kMessageBoxOk : buttons_[0].kind;
    case kAnswerAbort:
      return buttons_[0].kind;
    case kAnswerCancel:
    case kAnswerRetry:
      return buttons_[1].kind;
    case kAnswerIgnore:
      return buttons_[2].kind;
    case kAnswerTimeOut:
      return kMessageBoxTimeOut;
  }
  return kMessageBoxError;
}

int32_t ShowMessage(const char* title, const char* text) {
  MessageBox box(text);
  box.SetTitle(title);
  return box.Show();
}

int32_t ShowMessageWithButton(const char* title, const char* text, int32_t kind) {
  MessageBox box(text);
  box.SetTitle(title);
  box.SetButtonCount(1);
  box.SetButton(0, kind, nullptr);
  return box.Show();
}

int32_t ShowMessageWithIcon(const char* title, const char* text, int32_t icon, int32_t kind) {
  MessageBox box(text);
  box.SetTitle(title);
  box.SetIcon(icon);
  box.SetButtonCount(1);
  box.SetButton(0, kind, nullptr);
  return box.Show();
}

bool IsDebuggerAttached() { return IsTracerAttached(); }

void DebugOutput(const char* text) {
  WriteStderr(text != nullptr ? text : "");
  WriteStderr("\n");
}

bool ReadRegistryString(oStringA* /*value*/, uint32_t /*rootKey*/, const char* /*subKey*/, const char* /*valueName*/,
                        uint32_t* /*accessAndSize*/) {
  return false;
}

int32_t OpenWithShell(const char* /*path*/) { return kShellOpenFailed; }

int32_t CpuSimdLevel() { return QueryProcessorSimdLevel(); }
