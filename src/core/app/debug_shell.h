// The debug shell: a table of typed commands that developers type, or that
// scripts and the history run.
//
// A command (Shell::CommandBase) carries a usage text and a help text. The
// usage's first word names the command; the words after it describe its
// arguments:
//   {int32} {uint32} {string} {bool} {keypress} {command}
//                    a required argument of that kind (a key press is an
//                    int32 value, a command argument names a shell command)
//   [{uint32}] ...   an optional argument; only optional ones may follow it
//   [/Name]          an option, given on the line as "/Name" anywhere after
//                    the command's name
// for example "ServerToken {string} {string} [/UseInternalServer]
// [/NoMachineID]". A typed line is split into words at blanks and tabs; a
// word may be quoted with '"' to hold blanks. Command names and options are
// matched without regard to case. The arguments reach the command's callback
// as Shell::NamedArg records: one per argument in usage order, named after
// its kind ("string", "uint32", ...), then one bool record (true) per option
// given, named after the option. Words beyond the usage's arguments are
// ignored; a missing required argument prints "Expecting <type> but ran out
// of arguments" and the callback does not run.
//
// Commands are registered with ShellCommandService::RegisterCommand, which
// answers a counted handle: the registration lasts until the last copy of
// the handle is released. The command object must outlive its registration.
// When two registrations share a name the newest is the one that runs.
//
// DebugShell is the headless client's shell: it adds the console (standard
// output unless the application gives another), the queue of lines typed or
// sent from any thread, which it runs at the end of the frame, the history
// file, command scripts, the status lines and the built-in commands "help",
// "quit", "fps" and "exec".
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/app/status_lines.h"
#include "src/core/containers/array.h"
#include "src/core/diagnostics/shell_args.h"
#include "src/core/platform/locks.h"
#include "src/core/text/string.h"

// Where the shell writes command output and errors.
class IShellConsole {
 public:
  static constexpr const char* kInterfaceName = "IShellConsole";

  virtual void Write(const char* text, uint32_t length) = 0;
  // Makes what was written visible.
  virtual void Flush() = 0;

  void WriteText(const oStringA& text) { Write(text.Text(), static_cast<uint32_t>(text.Length())); }

 protected:
  ~IShellConsole() = default;
};

// The built-in console of headless runs: the process's standard output.
IShellConsole& StdoutShellConsole();

// The shell's file access: the history file and command scripts. The
// application may give its own (to place the files in its folders); the
// default uses the C library's files with the paths as given.
class IShellFileAccess {
 public:
  // Appends the text and a line end to the file, creating it when missing.
  virtual bool AppendLine(const char* path, const char* text, uint32_t length) = 0;
  // Reads the whole file into text; false when it cannot be read.
  virtual bool ReadText(const char* path, oStringA& text) = 0;

 protected:
  ~IShellFileAccess() = default;
};

IShellFileAccess& StdioShellFileAccess();

namespace Shell {

class CommandBase {
 public:
  // Runs the command with its parsed arguments; output goes to the console.
  using Callback = void (*)(void* object, CommandBase& command, const oArray<NamedArg>& args, IShellConsole& console);

  CommandBase(const char* usage, const char* help) : usage_(usage), help_(help) {}
  virtual ~CommandBase() = default;
  CommandBase(const CommandBase&) = delete;
  CommandBase& operator=(const CommandBase&) = delete;

  const oStringA& Usage() const { return usage_; }
  const oStringA& Help() const { return help_; }

  void SetOwner(void* owner) { owner_ = owner; }
  void* Owner() const { return owner_; }
  void SetCallback(void* object, Callback function) {
    callbackObject_ = object;
    callback_ = function;
  }
  void* CallbackObject() const { return callbackObject_; }
  Callback CallbackFunction() const { return callback_; }
  void SetUserValue(uint32_t value) { userValue_ = value; }
  uint32_t UserValue() const { return userValue_; }
  // Set before registering: the command's arguments are secrets (tokens,
  // passwords), so the shell's history keeps only the command's word.
  void SetSecretArguments(bool secret) { secretArguments_ = secret; }
  bool HasSecretArguments() const { return secretArguments_; }

 private:
  oStringA usage_;
  oStringA help_;
  void* owner_ = nullptr;
  void* callbackObject_ = nullptr;
  Callback callback_ = nullptr;
  uint32_t userValue_ = 0;
  bool secretArguments_ = false;
};

// Splits a line into words at blanks and tabs; a word that starts with '"'
// runs to the next '"' (or the end of the line) and may hold blanks. False
// when the words could not be stored.
bool SplitWords(const oStringA& line, oArray<oStringA>& words);

// The first argument with the name (null when none).
const NamedArg* FindArg(const oArray<NamedArg>& args, const char* name);
// True when the option (its name without '/') was given.
bool HasOption(const oArray<NamedArg>& args, const char* name);

}  // namespace Shell

struct ShellCommandRegistration;

// A counted handle on one command registration; releasing the last copy
// removes the command from the table. Copies may live on any thread.
class ShellCommandHandle {
 public:
  ShellCommandHandle() = default;
  ShellCommandHandle(const ShellCommandHandle& other);
  ShellCommandHandle(ShellCommandHandle&& other) noexcept : registration_(other.registration_) {
    other.registration_ = nullptr;
  }
  ShellCommandHandle& operator=(const ShellCommandHandle& other);
  ShellCommandHandle& operator=(ShellCommandHandle&& other) noexcept;
  ~ShellCommandHandle() { Release(); }

  // True while the handle holds a registration (false for a refused one).
  bool IsValid() const { return registration_ != nullptr; }
  void Release();

 private:
  friend class ShellCommandService;
  explicit ShellCommandHandle(ShellCommandRegistration* adopted) : registration_(adopted) {}
  ShellCommandRegistration* registration_ = nullptr;
};

// What became of one command line.
enum class ShellLineResult : int32_t {
  kEmpty = 0,           // no words
  kExecuted = 1,        // the command ran
  kUnknownCommand = 2,  // no command has the line's first word as its name
  kBadArguments = 3,    // an argument was missing; the command did not run
};

// The command table.
class ShellCommandService {
 public:
  ShellCommandService() = default;
  // Registrations still held by handles stay with their handles and are no
  // longer in any table.
  virtual ~ShellCommandService();
  ShellCommandService(const ShellCommandService&) = delete;
  ShellCommandService& operator=(const ShellCommandService&) = delete;

  // Enters the command in the table. An empty handle when the usage does not
  // parse (no name, an unknown placeholder, a required argument after an
  // optional one) or the table cannot grow.
  ShellCommandHandle RegisterCommand(Shell::CommandBase& command);

  // The registered command named by the word (the newest), or null.
  Shell::CommandBase* FindCommand(const oStringA& name);
  uint32_t CommandCount();

  // Parses the line and runs its command; errors go to the console. The
  // table stays locked while the command runs, so a registration released on
  // another thread waits until the command has returned; the running command
  // may itself register and release commands and run lines.
  ShellLineResult ExecuteCommandLine(const oStringA& line, IShellConsole& console) {
    return ExecuteCommandLine(line, console, nullptr);
  }

  // Writes the usage and help of every visible command in name order.
  void WriteHelp(IShellConsole& console);

 private:
  friend class ShellCommandHandle;
  friend class DebugShell;
  // As above; when the command ran, *secretArguments (if given) tells
  // whether it marks its arguments secret.
  ShellLineResult ExecuteCommandLine(const oStringA& line, IShellConsole& console, bool* secretArguments);
  void Unregister(ShellCommandRegistration* registration);
  ShellCommandRegistration* FindRegistration(const oStringA& name) const;
  static Shell::CommandBase* LookupForArgs(void* context, const oStringA& word);

  oCriticalSection lock_;
  oArray<ShellCommandRegistration*> table_;  // oldest first
};

class DebugShell : public ShellCommandService {
 public:
  using QuitHandler = void (*)(void* context);

  // Scripts run by scripts nest at most this deep.
  static constexpr uint32_t kMaxScriptDepth = 8;
  // Lines (typed, queued or from scripts) one frame runs at most; the rest
  // wait for the next frame, in order.
  static constexpr uint32_t kLinesPerFrame = 256;
  // Scripts larger than this are refused (far above any real script).
  static constexpr uint64_t kMaxScriptBytes = 16u << 20;
  // The status line that shows the frame rate.
  static constexpr uint32_t kFrameRateLine = 0;

  // Takes status line 0 for the frame rate and registers the built-ins.
  DebugShell();
  ~DebugShell() override;

  // Set-up (before lines run). A null console means standard output, a null
  // file access the C library's files, an empty history path no history.
  void SetConsole(IShellConsole* console) { console_ = console; }
  IShellConsole& Console() const { return console_ != nullptr ? *console_ : StdoutShellConsole(); }
  void SetFileAccess(IShellFileAccess* access) { files_ = access; }
  void SetHistoryFile(const oStringA& path) { historyPath_ = path; }
  const oStringA& HistoryFile() const { return historyPath_; }
  // Called (on the thread that runs the shell) when "quit" asks to quit.
  void SetQuitHandler(QuitHandler handler, void* context) {
    quitHandler_ = handler;
    quitContext_ = context;
  }
  // Asked before every line: true stops the lines of this frame and drops
  // the scripts still running (the application's quit request).
  using StopCheck = bool (*)(void* context);
  void SetStopCheck(StopCheck check, void* context) {
    stopCheck_ = check;
    stopContext_ = context;
  }

  // The frame rate that "fps" and status line 0 show; the application sets
  // it once per frame on the thread that runs the shell.
  void SetFramesPerSecond(float framesPerSecond);
  float FramesPerSecond() const { return framesPerSecond_; }

  StatusLineBoard& StatusLines() { return statusLines_; }

  // Any thread: queues the complete lines of the text (split at line ends;
  // blank lines are dropped) to run at the next ExecuteQueued. False when a
  // line could not be queued.
  bool QueueInput(const char* text);
  bool QueueLine(const oStringA& line) { return QueueInput(line.Text()); }

  // Frame end, on the thread that runs the shell: counts down a pending
  // "quit" with a frame count, then goes on with the running scripts and
  // the lines queued so far, in order, at most kLinesPerFrame lines; a
  // queued line waits while a script runs.
  void ExecuteQueued();
  // True while script lines or queued lines wait for a frame.
  bool HasPendingLines();

  // Runs one line as typed: a line whose command ran is appended to the
  // history file; for a command with secret arguments only its word is.
  ShellLineResult ExecuteLine(const oStringA& line);
  // Starts the commands of a script file, one per line; blank lines and
  // lines that start with "//" or "#" are skipped. Script lines are not
  // added to the history. The lines run within the frame's line budget (the
  // rest in the next frames); a script stops at its first unknown command.
  // False when the file is not a regular file, is larger than
  // kMaxScriptBytes, cannot be read, or scripts nest too deeply.
  bool ExecuteScript(const oStringA& path);

  // True once a quit was asked for (and the handler called).
  bool QuitRequested() const { return quitRequested_.load(std::memory_order_acquire); }
  // Frames left before a "quit" with a count asks to quit (0 when none is
  // pending).
  uint32_t QuitFramesLeft() const { return quitFramesLeft_; }

 private:
  static void HelpCommand(void* object, Shell::CommandBase&, const oArray<Shell::NamedArg>&, IShellConsole& console);
  static void QuitCommand(void* object, Shell::CommandBase&, const oArray<Shell::NamedArg>& args, IShellConsole&);
  static void FpsCommand(void* object, Shell::CommandBase&, const oArray<Shell::NamedArg>&, IShellConsole& console);
  static void ExecCommand(void* object, Shell::CommandBase&, const oArray<Shell::NamedArg>& args, IShellConsole&);
  struct ScriptFrame {
    oStringA path;
    oStringA text;
    uint32_t offset = 0;
    uint32_t lineNumber = 0;
  };

  void RaiseQuit();
  void AppendHistory(const oStringA& line);
  bool StopRequested() const { return stopCheck_ != nullptr && stopCheck_(stopContext_); }
  // Runs script lines while the budget lasts and scripts remain.
  void RunScriptLines(uint32_t& budget);
  bool TakeQueuedLine(oStringA& line);
  IShellFileAccess& Files() const { return files_ != nullptr ? *files_ : StdioShellFileAccess(); }

  IShellConsole* console_ = nullptr;
  IShellFileAccess* files_ = nullptr;
  oStringA historyPath_;
  bool historyFailed_ = false;
  QuitHandler quitHandler_ = nullptr;
  void* quitContext_ = nullptr;
  std::atomic<bool> quitRequested_{false};
  uint32_t quitFramesLeft_ = 0;
  float framesPerSecond_ = 0.0f;
  StopCheck stopCheck_ = nullptr;
  void* stopContext_ = nullptr;
  oArray<ScriptFrame> scripts_;  // the running scripts, innermost last
  bool runningLines_ = false;

  StatusLineBoard statusLines_;

  oCriticalSection queueLock_;
  oArray<oStringA> queued_;

  Shell::CommandBase helpCommand_;
  Shell::CommandBase quitCommand_;
  Shell::CommandBase fpsCommand_;
  Shell::CommandBase execCommand_;
  ShellCommandHandle helpHandle_;
  ShellCommandHandle quitHandle_;
  ShellCommandHandle fpsHandle_;
  ShellCommandHandle execHandle_;
};
