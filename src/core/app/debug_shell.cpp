#include "src/core/app/debug_shell.h"

#include <cstdio>
#include <new>
#include <utility>

#include "src/core/platform/native_file.h"
#include "src/core/platform/scoped_lock.h"

// ---------------------------------------------------------------------------
// Console and files

namespace {

class ShellStdoutConsole final : public IShellConsole {
 public:
  void Write(const char* text, uint32_t length) override {
    if (length != 0) std::fwrite(text, 1, length, stdout);
  }
  void Flush() override { std::fflush(stdout); }
};

class ShellStdioFiles final : public IShellFileAccess {
 public:
  bool AppendLine(const char* path, const char* text, uint32_t length) override {
    std::FILE* file = std::fopen(path, "ab");
    if (file == nullptr) return false;
    bool written = (length == 0 || std::fwrite(text, 1, length, file) == length) && std::fputc('\n', file) != EOF;
    if (std::fclose(file) != 0) written = false;
    return written;
  }

  bool ReadText(const char* path, oStringA& text) override {
    // Regular files only: a FIFO or a device would block the frame.
    uint64_t size = 0;
    const int fd = NativeOpenRegularFileForRead(path, &size, nullptr);
    if (fd < 0) return false;
    oStringA read;
    bool ok = size <= DebugShell::kMaxScriptBytes && read.SetLength(static_cast<int32_t>(size));
    if (ok && size != 0) ok = NativeFileReadAt(fd, 0, read.Data(), size) == static_cast<int64_t>(size);
    NativeFileClose(fd);
    if (ok) text = std::move(read);
    return ok;
  }
};

bool ShellIsBlank(char c) { return c == ' ' || c == '\t'; }

// The text with control bytes written as \xHH, so that echoed input cannot
// drive the terminal.
oStringA ShellPrintable(const oStringA& text) {
  oStringA out;
  const char* chars = text.Text();
  for (int32_t i = 0; i < text.Length(); ++i) {
    const unsigned char c = static_cast<unsigned char>(chars[i]);
    if (c < 0x20 || c == 0x7F) {
      out.Append(oStringA::FromFormat("\\x%02X", c));
    } else {
      out.AppendChar(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace

IShellConsole& StdoutShellConsole() {
  static ShellStdoutConsole console;
  return console;
}

IShellFileAccess& StdioShellFileAccess() {
  static ShellStdioFiles files;
  return files;
}

// ---------------------------------------------------------------------------
// Words and arguments

namespace Shell {

bool SplitWords(const oStringA& line, oArray<oStringA>& words) {
  words.Clear();
  const char* text = line.Text();
  const uint32_t length = static_cast<uint32_t>(line.Length());
  uint32_t i = 0;
  for (;;) {
    while (i < length && ShellIsBlank(text[i])) ++i;
    if (i >= length) return true;
    uint32_t start = i;
    uint32_t end;
    if (text[i] == '"') {
      start = ++i;
      while (i < length && text[i] != '"') ++i;
      end = i;
      if (i < length) ++i;  // past the closing quote
    } else {
      while (i < length && !ShellIsBlank(text[i])) ++i;
      end = i;
    }
    if (words.Append(oStringA::FromCharsMax(text + start, end - start)) == nullptr) return false;
  }
}

const NamedArg* FindArg(const oArray<NamedArg>& args, const char* name) {
  for (const NamedArg& arg : args) {
    if (arg.Name().EqualsCString(name)) return &arg;
  }
  return nullptr;
}

bool HasOption(const oArray<NamedArg>& args, const char* name) {
  for (const NamedArg& arg : args) {
    if (arg.Name().CompareNoCaseCString(name) == 0 && arg.Value() && arg.Value()->Kind() == &kBoolKind &&
        arg.Value()->AsBool()) {
      return true;
    }
  }
  return false;
}

}  // namespace Shell

// ---------------------------------------------------------------------------
// Registrations and handles

struct ShellCommandRegistration {
  enum class ParamType : uint8_t { kInt32, kUInt32, kString, kBool, kKeyPress, kCommand, kOption };
  struct Param {
    ParamType type;
    bool optional;
    oStringA name;  // the kind's name, or the option's name without '/'
  };

  std::atomic<int32_t> references{1};
  ShellCommandService* service = nullptr;  // null once the service is gone
  Shell::CommandBase* command = nullptr;
  oStringA name;
  oArray<Param> params;  // in usage order
};

namespace {

using ShellParamType = ShellCommandRegistration::ParamType;
using ShellParam = ShellCommandRegistration::Param;

struct ShellPlaceholderName {
  const char* text;
  ShellParamType type;
};

constexpr ShellPlaceholderName kShellPlaceholders[] = {
    {"int32", ShellParamType::kInt32}, {"uint32", ShellParamType::kUInt32},     {"string", ShellParamType::kString},
    {"bool", ShellParamType::kBool},   {"keypress", ShellParamType::kKeyPress}, {"command", ShellParamType::kCommand},
};

}  // namespace

namespace {

// "{kind}" (the text between the braces) to its type; false when unknown.
bool ShellPlaceholderType(const char* text, uint32_t length, ShellParamType& type) {
  if (length < 2 || text[0] != '{' || text[length - 1] != '}') return false;
  const oStringA kind = oStringA::FromCharsMax(text + 1, length - 2);
  for (const ShellPlaceholderName& entry : kShellPlaceholders) {
    if (kind.EqualsCString(entry.text)) {
      type = entry.type;
      return true;
    }
  }
  return false;
}

// Reads the usage into the registration's name and parameters.
bool ShellParseUsage(const oStringA& usage, ShellCommandRegistration& registration) {
  oArray<oStringA> words;
  if (!Shell::SplitWords(usage, words) || words.IsEmpty()) return false;
  const oStringA& name = words[0];
  if (name[0] == '{' || name[0] == '[' || name[0] == '/') return false;
  registration.name = name;
  bool optionalSeen = false;
  for (uint32_t i = 1; i < words.Count(); ++i) {
    const char* text = words[i].Text();
    uint32_t length = static_cast<uint32_t>(words[i].Length());
    bool optional = false;
    if (text[0] == '[') {
      if (length < 3 || text[length - 1] != ']') return false;
      optional = true;
      ++text;
      length -= 2;
    }
    ShellParam param{ShellParamType::kOption, optional, oStringA()};
    if (optional && text[0] == '/') {
      if (length < 2) return false;
      param.name = oStringA::FromCharsMax(text + 1, length - 1);
    } else {
      if (!ShellPlaceholderType(text, length, param.type)) return false;
      if (optionalSeen && !optional) return false;
      optionalSeen = optionalSeen || optional;
      param.name = oStringA::FromCharsMax(text + 1, length - 2);
    }
    if (registration.params.Append(std::move(param)) == nullptr) return false;
  }
  return true;
}

}  // namespace

ShellCommandHandle::ShellCommandHandle(const ShellCommandHandle& other) : registration_(other.registration_) {
  if (registration_ != nullptr) registration_->references.fetch_add(1, std::memory_order_relaxed);
}

ShellCommandHandle& ShellCommandHandle::operator=(const ShellCommandHandle& other) {
  if (registration_ != other.registration_) {
    if (other.registration_ != nullptr) other.registration_->references.fetch_add(1, std::memory_order_relaxed);
    Release();
    registration_ = other.registration_;
  }
  return *this;
}

ShellCommandHandle& ShellCommandHandle::operator=(ShellCommandHandle&& other) noexcept {
  if (this != &other) {
    Release();
    registration_ = other.registration_;
    other.registration_ = nullptr;
  }
  return *this;
}

void ShellCommandHandle::Release() {
  ShellCommandRegistration* registration = registration_;
  registration_ = nullptr;
  if (registration == nullptr) return;
  if (registration->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (registration->service != nullptr) registration->service->Unregister(registration);
  delete registration;
}

// ---------------------------------------------------------------------------
// The command table

ShellCommandService::~ShellCommandService() {
  oScopedLock hold(lock_);
  for (ShellCommandRegistration* registration : table_) registration->service = nullptr;
  table_.Free();
}

ShellCommandHandle ShellCommandService::RegisterCommand(Shell::CommandBase& command) {
  ShellCommandRegistration* registration = new (std::nothrow) ShellCommandRegistration;
  if (registration == nullptr) return ShellCommandHandle();
  registration->command = &command;
  if (!ShellParseUsage(command.Usage(), *registration)) {
    delete registration;
    return ShellCommandHandle();
  }
  oScopedLock hold(lock_);
  if (table_.Append(registration) == nullptr) {
    delete registration;
    return ShellCommandHandle();
  }
  registration->service = this;
  return ShellCommandHandle(registration);
}

void ShellCommandService::Unregister(ShellCommandRegistration* registration) {
  oScopedLock hold(lock_);
  for (uint32_t i = 0; i < table_.Count(); ++i) {
    if (table_[i] == registration) {
      table_.EraseAt(i);
      break;
    }
  }
  registration->service = nullptr;
}

ShellCommandRegistration* ShellCommandService::FindRegistration(const oStringA& name) const {
  for (uint32_t i = table_.Count(); i-- > 0;) {
    if (oStringA::EqualsNoCase(table_[i]->name, name)) return table_[i];
  }
  return nullptr;
}

Shell::CommandBase* ShellCommandService::FindCommand(const oStringA& name) {
  oScopedLock hold(lock_);
  ShellCommandRegistration* registration = FindRegistration(name);
  return registration != nullptr ? registration->command : nullptr;
}

uint32_t ShellCommandService::CommandCount() {
  oScopedLock hold(lock_);
  return table_.Count();
}

Shell::CommandBase* ShellCommandService::LookupForArgs(void* context, const oStringA& word) {
  ShellCommandRegistration* registration = static_cast<ShellCommandService*>(context)->FindRegistration(word);
  return registration != nullptr ? registration->command : nullptr;
}

ShellLineResult ShellCommandService::ExecuteCommandLine(const oStringA& line, IShellConsole& console,
                                                        bool* secretArguments) {
  oArray<oStringA> words;
  if (!Shell::SplitWords(line, words)) return ShellLineResult::kBadArguments;
  if (words.IsEmpty()) return ShellLineResult::kEmpty;

  oScopedLock hold(lock_);
  ShellCommandRegistration* registration = FindRegistration(words[0]);
  if (registration == nullptr) {
    console.WriteText(oStringA::FromFormat("Unknown command \"%s\"\n", ShellPrintable(words[0]).Text()));
    return ShellLineResult::kUnknownCommand;
  }

  // Options may stand anywhere after the name; every other word is
  // positional. A word that only looks like an option (a path such as
  // "/tmp/a") stays positional.
  const ShellCommandRegistration& reg = *registration;
  oArray<oStringA> positional;
  oArray<uint8_t> given;
  if (!given.Resize(reg.params.Count(), 0)) return ShellLineResult::kBadArguments;
  for (uint32_t w = 1; w < words.Count(); ++w) {
    bool isOption = false;
    if (words[w][0] == '/') {
      const oStringA name = oStringA::Substring(words[w], 1, kStringToEnd);
      for (uint32_t p = 0; p < reg.params.Count(); ++p) {
        if (reg.params[p].type == ShellParamType::kOption && oStringA::EqualsNoCase(reg.params[p].name, name)) {
          given[p] = 1;
          isOption = true;
          break;
        }
      }
    }
    if (!isOption && positional.Append(words[w]) == nullptr) return ShellLineResult::kBadArguments;
  }

  oArray<Shell::NamedArg> args;
  oStringA error;
  uint32_t next = 0;
  for (const ShellParam& param : reg.params) {
    if (param.type == ShellParamType::kOption) continue;
    if (next >= positional.Count() && param.optional) break;
    bool parsed = false;
    switch (param.type) {
      case ShellParamType::kInt32:
        parsed = Shell::ParseInt32Arg(param.name, positional, next, args, error);
        break;
      case ShellParamType::kUInt32:
        parsed = Shell::ParseUInt32Arg(param.name, positional, next, args, error);
        break;
      case ShellParamType::kString:
        parsed = Shell::ParseStringArg(param.name, positional, next, args, error);
        break;
      case ShellParamType::kBool:
        parsed = Shell::ParseBoolArg(param.name, positional, next, args, error);
        break;
      case ShellParamType::kKeyPress:
        parsed = Shell::ParseKeyPressArg(param.name, positional, next, args, error);
        break;
      case ShellParamType::kCommand:
        parsed = Shell::ParseCommandArg(param.name, positional, next, &ShellCommandService::LookupForArgs, this, args,
                                        error);
        break;
      case ShellParamType::kOption:
        break;
    }
    if (!parsed) {
      console.WriteText(error);
      return ShellLineResult::kBadArguments;
    }
  }
  for (uint32_t p = 0; p < reg.params.Count(); ++p) {
    if (given[p] != 0 && args.Append(Shell::NamedArg(reg.params[p].name, true)) == nullptr) {
      return ShellLineResult::kBadArguments;
    }
  }

  Shell::CommandBase& command = *reg.command;
  // Read before the callback: the command may release its registration.
  if (secretArguments != nullptr) *secretArguments = command.HasSecretArguments();
  if (command.CallbackFunction() != nullptr) {
    command.CallbackFunction()(command.CallbackObject(), command, args, console);
  }
  return ShellLineResult::kExecuted;
}

void ShellCommandService::WriteHelp(IShellConsole& console) {
  oScopedLock hold(lock_);
  // The visible registrations (the newest of each name), sorted by name.
  oArray<ShellCommandRegistration*> visible;
  for (uint32_t i = 0; i < table_.Count(); ++i) {
    if (FindRegistration(table_[i]->name) != table_[i]) continue;  // shadowed by a newer one
    uint32_t at = visible.Count();
    while (at > 0 && oStringA::CompareNoCase(visible[at - 1]->name, table_[i]->name) > 0) --at;
    if (visible.Insert(at, table_[i]) == nullptr) return;
  }
  for (const ShellCommandRegistration* registration : visible) {
    const Shell::CommandBase& command = *registration->command;
    oStringA text = command.Usage();
    text.AppendChar('\n');
    if (!command.Help().IsEmpty()) {
      text.AppendCString("    ");
      text.Append(command.Help());
      if (text[static_cast<uint32_t>(text.Length() - 1)] != '\n') text.AppendChar('\n');
    }
    console.WriteText(text);
  }
}

// ---------------------------------------------------------------------------
// The debug shell

namespace {

oStringA ShellFrameRateText(float framesPerSecond) {
  return oStringA::FromFormat("FPS: %3.1f", static_cast<double>(framesPerSecond));
}

}  // namespace

DebugShell::DebugShell()
    : helpCommand_("help", "Lists every command with its usage and help\n"),
      // The frame count is this client's own addition: it lets a script run a
      // fixed number of frames before the client quits.
      quitCommand_("quit [{uint32}]", "Quits now, or after the given number of frames\n"),
      fpsCommand_("fps", "Prints the frame rate\n"),
      execCommand_("exec {string}",
                   "Runs the commands of a script file, one a line (blank lines and lines starting with // or # "
                   "are skipped)\n") {
  // Line 0 is the frame rate's, so that every other user gets an id of 1 or
  // more and may keep 0 for "no line".
  statusLines_.AddLine(ShellFrameRateText(0.0f));
  helpCommand_.SetCallback(this, &DebugShell::HelpCommand);
  quitCommand_.SetCallback(this, &DebugShell::QuitCommand);
  fpsCommand_.SetCallback(this, &DebugShell::FpsCommand);
  execCommand_.SetCallback(this, &DebugShell::ExecCommand);
  helpHandle_ = RegisterCommand(helpCommand_);
  quitHandle_ = RegisterCommand(quitCommand_);
  fpsHandle_ = RegisterCommand(fpsCommand_);
  execHandle_ = RegisterCommand(execCommand_);
}

DebugShell::~DebugShell() {
  helpHandle_.Release();
  quitHandle_.Release();
  fpsHandle_.Release();
  execHandle_.Release();
}

void DebugShell::SetFramesPerSecond(float framesPerSecond) {
  framesPerSecond_ = framesPerSecond;
  statusLines_.SetLine(kFrameRateLine, ShellFrameRateText(framesPerSecond));
}

bool DebugShell::QueueInput(const char* text) {
  if (text == nullptr) return true;
  bool queued = true;
  oScopedLock hold(queueLock_);
  const char* start = text;
  for (const char* p = text;; ++p) {
    if (*p != '\n' && *p != '\r' && *p != '\0') continue;
    const char* first = start;
    const char* last = p;
    while (first < last && ShellIsBlank(*first)) ++first;
    while (last > first && ShellIsBlank(last[-1])) --last;
    if (last > first) {
      const uint32_t length = static_cast<uint32_t>(last - first);
      oStringA line = oStringA::FromCharsMax(first, length);
      if (static_cast<uint32_t>(line.Length()) != length || queued_.Append(std::move(line)) == nullptr) {
        queued = false;
      }
    }
    if (*p == '\0') break;
    start = p + 1;
  }
  return queued;
}

bool DebugShell::TakeQueuedLine(oStringA& line) {
  oScopedLock hold(queueLock_);
  if (queued_.IsEmpty()) return false;
  line = std::move(queued_[0]);
  queued_.EraseAt(0);
  return true;
}

bool DebugShell::HasPendingLines() {
  if (!scripts_.IsEmpty()) return true;
  oScopedLock hold(queueLock_);
  return !queued_.IsEmpty();
}

void DebugShell::ExecuteQueued() {
  if (quitFramesLeft_ != 0 && --quitFramesLeft_ == 0) RaiseQuit();
  uint32_t budget = kLinesPerFrame;
  runningLines_ = true;
  RunScriptLines(budget);
  // A typed line waits while a script runs, so lines keep their order.
  oStringA line;
  while (budget != 0 && scripts_.IsEmpty() && !StopRequested() && TakeQueuedLine(line)) {
    --budget;
    ExecuteLine(line);
    RunScriptLines(budget);
  }
  runningLines_ = false;
}

void DebugShell::RunScriptLines(uint32_t& budget) {
  IShellConsole& console = Console();
  while (!scripts_.IsEmpty()) {
    if (StopRequested()) {
      scripts_.Clear();  // a quit ends the running scripts
      return;
    }
    if (budget == 0) return;
    const uint32_t index = scripts_.Count() - 1;
    ScriptFrame& frame = scripts_[index];
    const char* chars = frame.text.Text();
    const uint32_t length = static_cast<uint32_t>(frame.text.Length());
    if (frame.offset >= length) {
      scripts_.EraseAt(index);
      continue;
    }
    uint32_t end = frame.offset;
    while (end < length && chars[end] != '\n' && chars[end] != '\r') ++end;
    uint32_t first = frame.offset;
    uint32_t last = end;
    // "\r\n" is one line end.
    frame.offset = end + ((end + 1 < length && chars[end] == '\r' && chars[end + 1] == '\n') ? 2 : 1);
    ++frame.lineNumber;
    --budget;
    while (first < last && ShellIsBlank(chars[first])) ++first;
    while (last > first && ShellIsBlank(chars[last - 1])) --last;
    const bool comment =
        first < last && (chars[first] == '#' || (last - first >= 2 && chars[first] == '/' && chars[first + 1] == '/'));
    if (last == first || comment) continue;
    const uint32_t lineNumber = frame.lineNumber;
    const oStringA path = frame.path;
    // The line may start a script of its own (the frame array may move).
    const ShellLineResult result = ExecuteCommandLine(oStringA::FromCharsMax(chars + first, last - first), console);
    if (result == ShellLineResult::kUnknownCommand) {
      console.WriteText(
          oStringA::FromFormat("Script \"%s\" stopped at line %u\n", ShellPrintable(path).Text(), lineNumber));
      // Drop the script that held the line and any it started.
      while (scripts_.Count() > index) scripts_.EraseAt(scripts_.Count() - 1);
    }
    console.Flush();
  }
}

ShellLineResult DebugShell::ExecuteLine(const oStringA& line) {
  IShellConsole& console = Console();
  bool secret = false;
  const ShellLineResult result = ExecuteCommandLine(line, console, &secret);
  console.Flush();
  if (result != ShellLineResult::kExecuted) return result;
  if (!secret) {
    AppendHistory(line);
    return result;
  }
  // Tokens and passwords never reach the history file: only the word that
  // named the command does.
  oArray<oStringA> words;
  if (Shell::SplitWords(line, words) && !words.IsEmpty()) AppendHistory(words[0]);
  return result;
}

void DebugShell::AppendHistory(const oStringA& line) {
  if (historyPath_.IsEmpty()) return;
  if (Files().AppendLine(historyPath_.Text(), line.Text(), static_cast<uint32_t>(line.Length()))) {
    historyFailed_ = false;
    return;
  }
  if (!historyFailed_) {  // said once until writing works again
    historyFailed_ = true;
    IShellConsole& console = Console();
    console.WriteText(oStringA::FromFormat("Cannot write the history file \"%s\"\n", historyPath_.Text()));
    console.Flush();
  }
}

bool DebugShell::ExecuteScript(const oStringA& path) {
  IShellConsole& console = Console();
  if (scripts_.Count() >= kMaxScriptDepth) {
    console.WriteText(oStringA::FromFormat("Scripts nested too deeply at \"%s\"\n", ShellPrintable(path).Text()));
    return false;
  }
  ScriptFrame frame;
  frame.path = path;
  if (!Files().ReadText(path.Text(), frame.text) || static_cast<uint64_t>(frame.text.Length()) > kMaxScriptBytes) {
    console.WriteText(oStringA::FromFormat("Cannot read the script \"%s\"\n", ShellPrintable(path).Text()));
    return false;
  }
  if (scripts_.Append(std::move(frame)) == nullptr) {
    console.WriteText(
        oStringA::FromFormat("Cannot run the script \"%s\": out of memory\n", ShellPrintable(path).Text()));
    return false;
  }
  // Called outside a frame's lines (a test, a tool): run what this frame's
  // budget allows now; the rest goes on at the next ExecuteQueued.
  if (!runningLines_) {
    uint32_t budget = kLinesPerFrame;
    runningLines_ = true;
    RunScriptLines(budget);
    runningLines_ = false;
  }
  return true;
}

void DebugShell::RaiseQuit() {
  quitFramesLeft_ = 0;
  quitRequested_.store(true, std::memory_order_release);
  if (quitHandler_ != nullptr) quitHandler_(quitContext_);
}

void DebugShell::HelpCommand(void* object, Shell::CommandBase&, const oArray<Shell::NamedArg>&,
                             IShellConsole& console) {
  static_cast<DebugShell*>(object)->WriteHelp(console);
}

void DebugShell::QuitCommand(void* object, Shell::CommandBase&, const oArray<Shell::NamedArg>& args, IShellConsole&) {
  DebugShell& shell = *static_cast<DebugShell*>(object);
  const uint32_t frames = args.IsEmpty() || !args[0].Value() ? 0 : args[0].Value()->AsUInt32();
  if (frames == 0) {
    shell.RaiseQuit();
  } else {
    shell.quitFramesLeft_ = frames;
  }
}

void DebugShell::FpsCommand(void* object, Shell::CommandBase&, const oArray<Shell::NamedArg>&, IShellConsole& console) {
  oStringA text = ShellFrameRateText(static_cast<DebugShell*>(object)->framesPerSecond_);
  text.AppendChar('\n');
  console.WriteText(text);
}

void DebugShell::ExecCommand(void* object, Shell::CommandBase&, const oArray<Shell::NamedArg>& args, IShellConsole&) {
  static_cast<DebugShell*>(object)->ExecuteScript(args[0].Value() ? args[0].Value()->AsString() : oStringA());
}
