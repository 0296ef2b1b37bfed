// libFuzzer target for the debug shell: the first line of the input is a
// command's usage text (registered when it parses), the other lines run as
// typed lines and, all together, as a script read through the shell's file
// access. Word splitting, usage parsing, every argument parser, options,
// unknown words and script nesting are reached; nothing may read or write
// outside its buffers, and a frame runs a bounded number of lines.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/core/app/debug_shell.h"
#include "src/core/memory/early_setup.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

class QuietConsole final : public IShellConsole {
 public:
  void Write(const char* text, uint32_t length) override {
    // Echoed words never carry control bytes other than line ends.
    for (uint32_t i = 0; i < length; ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      Check(c >= 0x20 || c == '\n' || c == '\t');
    }
  }
  void Flush() override {}
};

// Every script name reads as the fuzzed text.
class MemoryFiles final : public IShellFileAccess {
 public:
  explicit MemoryFiles(const std::string& text) : text_(text) {}
  bool AppendLine(const char*, const char*, uint32_t) override { return true; }
  bool ReadText(const char*, oStringA& text) override {
    text = oStringA::FromCharsMax(text_.data(), static_cast<uint32_t>(text_.size()));
    return true;
  }

 private:
  const std::string& text_;
};

void Record(void*, Shell::CommandBase&, const oArray<Shell::NamedArg>& args, IShellConsole&) {
  for (const Shell::NamedArg& arg : args) (void)arg.Name().Length();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t firstEnd = input.find('\n');
  // A usage text is written by the program, never typed: keep it printable so
  // that "help" output stays comparable with the typed words' echo.
  std::string usage = input.substr(0, firstEnd);
  for (char& c : usage) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  const std::string rest = firstEnd == std::string::npos ? std::string() : input.substr(firstEnd + 1);

  QuietConsole console;
  MemoryFiles files(rest);
  DebugShell shell;
  shell.SetConsole(&console);
  shell.SetFileAccess(&files);
  Shell::CommandBase command(oStringA(usage.c_str()).Text(), "fuzzed\n");
  command.SetCallback(nullptr, &Record);
  Shell::CommandBase fixed("probe {uint32} {int32} {string} [/Fast] [{bool}]", "fixed\n");
  fixed.SetCallback(nullptr, &Record);
  ShellCommandHandle fuzzedHandle = shell.RegisterCommand(command);
  ShellCommandHandle fixedHandle = shell.RegisterCommand(fixed);

  size_t start = 0;
  uint32_t lines = 0;
  while (start <= rest.size() && lines < 64) {
    size_t end = rest.find('\n', start);
    if (end == std::string::npos) end = rest.size();
    const oStringA line = oStringA::FromCharsMax(rest.data() + start, static_cast<uint32_t>(end - start));
    oArray<oStringA> words;
    Shell::SplitWords(line, words);
    shell.ExecuteLine(line);
    ++lines;
    start = end + 1;
  }
  // The same lines as a script (a line may exec the script again).
  shell.QueueLine("exec fuzz.cmd");
  for (int frame = 0; frame < 4 && shell.HasPendingLines(); ++frame) shell.ExecuteQueued();
  return 0;
}
