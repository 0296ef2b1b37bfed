#include "src/core/app/debug_shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

class CaptureConsole final : public IShellConsole {
 public:
  void Write(const char* text, uint32_t length) override {
    std::lock_guard<std::mutex> hold(mutex_);
    text_.append(text, length);
  }
  void Flush() override { ++flushes_; }

  std::string Take() {
    std::lock_guard<std::mutex> hold(mutex_);
    std::string out;
    out.swap(text_);
    return out;
  }
  int Flushes() const { return flushes_; }

 private:
  std::mutex mutex_;
  std::string text_;
  std::atomic<int> flushes_{0};
};

// Each argument as "name=kind:value".
std::vector<std::string> DescribeArgs(const oArray<Shell::NamedArg>& args) {
  std::vector<std::string> out;
  for (const Shell::NamedArg& arg : args) {
    std::string text = std::string(arg.Name().Text()) + "=";
    if (!arg.Value()) {
      out.push_back(text + "null");
      continue;
    }
    const Shell::ValueHolder& value = *arg.Value();
    text += value.Kind()->typeName;
    text += ":";
    if (value.Kind() == &Shell::kInt32Kind) text += std::to_string(value.AsInt32());
    if (value.Kind() == &Shell::kUInt32Kind) text += std::to_string(value.AsUInt32());
    if (value.Kind() == &Shell::kStringKind) text += value.AsString().Text();
    if (value.Kind() == &Shell::kBoolKind) text += value.AsBool() ? "true" : "false";
    if (value.Kind() == &Shell::kCommandKind) {
      text += value.AsCommand() != nullptr ? value.AsCommand()->Usage().Text() : "none";
    }
    out.push_back(text);
  }
  return out;
}

// A command that records every run with its arguments.
struct RecordingCommand {
  explicit RecordingCommand(const char* usage, const char* help = "Records its arguments\n") : command(usage, help) {
    command.SetCallback(this, &RecordingCommand::Run);
  }
  static void Run(void* object, Shell::CommandBase& command, const oArray<Shell::NamedArg>& args, IShellConsole&) {
    RecordingCommand& self = *static_cast<RecordingCommand*>(object);
    EXPECT_EQ(&command, &self.command);
    self.runs.push_back(DescribeArgs(args));
  }

  Shell::CommandBase command;
  std::vector<std::vector<std::string>> runs;
};

using test_support::ReadWholeFile;

class DebugShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Made());
    shell_.SetConsole(&console_);
    shell_.SetQuitHandler(&DebugShellTest::OnQuit, this);
  }

  std::string PathOf(const char* name) const { return folder_.PathOf(name); }
  void WriteFile(const char* name, const std::string& text) { test_support::WriteWholeFile(PathOf(name), text); }
  static void OnQuit(void* context) { ++static_cast<DebugShellTest*>(context)->quits_; }

  test_support::TempFolder folder_{"debug_shell_test."};
  CaptureConsole console_;
  DebugShell shell_;
  int quits_ = 0;
};

TEST_F(DebugShellTest, HandleKeepsTheCommandRegisteredUntilItsLastCopyGoes) {
  const uint32_t builtIns = shell_.CommandCount();
  RecordingCommand probe("probe {uint32}");
  ShellCommandHandle first = shell_.RegisterCommand(probe.command);
  ASSERT_TRUE(first.IsValid());
  EXPECT_EQ(shell_.FindCommand("PROBE"), &probe.command);  // names match in any case
  {
    ShellCommandHandle copy = first;
    first.Release();
    EXPECT_EQ(shell_.FindCommand("probe"), &probe.command);
    EXPECT_EQ(shell_.ExecuteLine("probe 4"), ShellLineResult::kExecuted);
  }
  EXPECT_EQ(shell_.FindCommand("probe"), nullptr);
  EXPECT_EQ(shell_.CommandCount(), builtIns);
  EXPECT_EQ(shell_.ExecuteLine("probe 5"), ShellLineResult::kUnknownCommand);
  EXPECT_EQ(probe.runs.size(), 1u);

  // Moving hands the registration over without releasing it.
  ShellCommandHandle moved = shell_.RegisterCommand(probe.command);
  ShellCommandHandle target;
  target = std::move(moved);
  EXPECT_FALSE(moved.IsValid());
  EXPECT_EQ(shell_.FindCommand("probe"), &probe.command);
  target = ShellCommandHandle();
  EXPECT_EQ(shell_.FindCommand("probe"), nullptr);
}

TEST_F(DebugShellTest, UsagesThatDoNotParseAreRefused) {
  const uint32_t before = shell_.CommandCount();
  const char* usages[] = {
      "",                       // no name
      "   ",                    // no name
      "{uint32}",               // a placeholder is no name
      "x {float}",              // unknown kind
      "x word",                 // a plain word is no placeholder
      "x [{uint32}] {uint32}",  // required after optional
      "x [/]",                  // an option without a name
      "x [{uint32}",            // unclosed
      "x /Fast",                // options are written in brackets
  };
  for (const char* usage : usages) {
    SCOPED_TRACE(usage);
    Shell::CommandBase command(usage, "");
    EXPECT_FALSE(shell_.RegisterCommand(command).IsValid());
  }
  EXPECT_EQ(shell_.CommandCount(), before);
}

TEST_F(DebugShellTest, NewestRegistrationOfANameRunsAndTheOlderReturns) {
  RecordingCommand older("twin {uint32}");
  RecordingCommand newer("Twin {string}");
  ShellCommandHandle olderHandle = shell_.RegisterCommand(older.command);
  ShellCommandHandle newerHandle = shell_.RegisterCommand(newer.command);
  shell_.ExecuteLine("twin 7");
  newerHandle.Release();
  shell_.ExecuteLine("twin 8");
  EXPECT_EQ(newer.runs, (std::vector<std::vector<std::string>>{{"string=string:7"}}));
  EXPECT_EQ(older.runs, (std::vector<std::vector<std::string>>{{"uint32=uint32:8"}}));
}

TEST_F(DebugShellTest, EveryPlaceholderKindAndOptions) {
  RecordingCommand all("all {int32} {uint32} {string} {bool} {keypress} {command} [{string}] [/Fast] [/Slow]");
  ShellCommandHandle handle = shell_.RegisterCommand(all.command);
  ASSERT_TRUE(handle.IsValid());
  const struct {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"ALL -5 7 \"two words\" yes q help /fast",
       {"int32=int32:-5", "uint32=uint32:7", "string=string:two words", "bool=bool:true", "keypress=int32:113",
        "command=command:help", "Fast=bool:true"}},
      {"all /Slow 1 2 s off 27 nosuch extra /FAST ignored",
       {"int32=int32:1", "uint32=uint32:2", "string=string:s", "bool=bool:false", "keypress=int32:27",
        "command=command:none", "string=string:extra", "Fast=bool:true", "Slow=bool:true"}},
      {"\tall  0 4294967295 /tmp/file 1 \"\" exec",  // a path is a word, not an option
       {"int32=int32:0", "uint32=uint32:4294967295", "string=string:/tmp/file", "bool=bool:true", "keypress=int32:0",
        "command=command:exec {string}"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    all.runs.clear();
    EXPECT_EQ(shell_.ExecuteLine(c.line), ShellLineResult::kExecuted);
    ASSERT_EQ(all.runs.size(), 1u);
    EXPECT_EQ(all.runs[0], c.args);
  }
  EXPECT_EQ(console_.Take(), "");
}

TEST_F(DebugShellTest, ServerTokenArguments) {
  RecordingCommand token("ServerToken {string} {string} [/UseInternalServer] [/NoMachineID]",
                         "Set the central server authentication token\n");
  ShellCommandHandle handle = shell_.RegisterCommand(token.command);
  const struct {
    const char* line;
    ShellLineResult result;
    const char* output;
    std::vector<std::vector<std::string>> runs;
  } cases[] = {
      {"ServerToken a", ShellLineResult::kBadArguments, "Expecting string but ran out of arguments\n", {}},
      {"ServerToken", ShellLineResult::kBadArguments, "Expecting string but ran out of arguments\n", {}},
      {"ServerToken a /NoMachineID", ShellLineResult::kBadArguments, "Expecting string but ran out of arguments\n", {}},
      {"ServerToken a b /NoMachineID",
       ShellLineResult::kExecuted,
       "",
       {{"string=string:a", "string=string:b", "NoMachineID=bool:true"}}},
      {"servertoken /UseInternalServer a b",
       ShellLineResult::kExecuted,
       "",
       {{"string=string:a", "string=string:b", "UseInternalServer=bool:true"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    token.runs.clear();
    EXPECT_EQ(shell_.ExecuteLine(c.line), c.result);
    EXPECT_EQ(console_.Take(), c.output);
    EXPECT_EQ(token.runs, c.runs);
  }

  // The option helpers a command uses.
  oArray<Shell::NamedArg> args;
  args.Append(Shell::NamedArg(oStringA("string"), "a"));
  args.Append(Shell::NamedArg(oStringA("NoMachineID"), true));
  EXPECT_TRUE(Shell::HasOption(args, "nomachineid"));
  EXPECT_FALSE(Shell::HasOption(args, "UseInternalServer"));
  EXPECT_FALSE(Shell::HasOption(args, "string"));  // a string argument is no option
  ASSERT_NE(Shell::FindArg(args, "string"), nullptr);
  EXPECT_STREQ(Shell::FindArg(args, "string")->Value()->AsString().Text(), "a");
}

TEST_F(DebugShellTest, UnknownCommandsAndEmptyLines) {
  EXPECT_EQ(shell_.ExecuteLine("frobnicate 1 2"), ShellLineResult::kUnknownCommand);
  EXPECT_EQ(console_.Take(), "Unknown command \"frobnicate\"\n");
  EXPECT_EQ(shell_.ExecuteLine("   \t"), ShellLineResult::kEmpty);
  EXPECT_EQ(shell_.ExecuteLine(""), ShellLineResult::kEmpty);
  EXPECT_EQ(console_.Take(), "");
}

TEST_F(DebugShellTest, HistoryKeepsTheLinesThatRanInOrder) {
  const std::string history = PathOf("history.cmd");
  shell_.SetHistoryFile(history.c_str());
  RecordingCommand probe("probe {uint32}");
  ShellCommandHandle handle = shell_.RegisterCommand(probe.command);
  ASSERT_TRUE(shell_.QueueInput("fps\nnosuch 1\nprobe 1\n"));
  ASSERT_TRUE(shell_.QueueLine("probe"));  // missing argument: did not run
  ASSERT_TRUE(shell_.QueueLine("  probe   2  "));
  EXPECT_EQ(ReadWholeFile(history), "");  // nothing runs before the frame's end
  shell_.ExecuteQueued();
  EXPECT_EQ(ReadWholeFile(history), "fps\nprobe 1\nprobe   2\n");
  shell_.QueueLine("probe 3");
  shell_.ExecuteQueued();
  EXPECT_EQ(ReadWholeFile(history), "fps\nprobe 1\nprobe   2\nprobe 3\n");
  EXPECT_EQ(probe.runs.size(), 3u);
  EXPECT_GE(console_.Flushes(), 5);  // output is flushed after every line
}

TEST_F(DebugShellTest, SecretArgumentsReachTheHistoryAsTheCommandWordOnly) {
  const std::string history = PathOf("history.cmd");
  shell_.SetHistoryFile(history.c_str());
  RecordingCommand token("Token {string} {string} [/Internal]");
  token.command.SetSecretArguments(true);
  RecordingCommand plain("plain {string} [/Internal]");
  ShellCommandHandle tokenHandle = shell_.RegisterCommand(token.command);
  ShellCommandHandle plainHandle = shell_.RegisterCommand(plain.command);
  struct Case {
    const char* line;
    const char* historyLine;  // null: the line did not run and is not kept
  };
  const Case cases[] = {
      {"Token machine-secret auth-secret", "Token"},
      {"  token \"machine secret\" auth-secret /Internal", "token"},  // the word as typed
      {"Token only-one", nullptr},                                    // did not run: nothing kept
      {"plain visible /Internal", "plain visible /Internal"},
      {"  plain   \"two words\"", "  plain   \"two words\""},
  };
  std::string expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    shell_.ExecuteLine(c.line);
    if (c.historyLine != nullptr) expected += std::string(c.historyLine) + "\n";
    EXPECT_EQ(ReadWholeFile(history), expected);
  }
  ASSERT_EQ(token.runs.size(), 2u);
  EXPECT_NE(token.runs[0][0].find("machine-secret"), std::string::npos);  // the command still gets its arguments
  EXPECT_EQ(ReadWholeFile(history).find("secret"), std::string::npos);
}

TEST_F(DebugShellTest, AnUnwritableHistoryIsReportedOnce) {
  const std::string history = PathOf("missing-folder/history.cmd");
  shell_.SetHistoryFile(history.c_str());
  shell_.ExecuteLine("fps");
  shell_.ExecuteLine("fps");
  const std::string expected = "FPS: 0.0\nCannot write the history file \"" + history + "\"\nFPS: 0.0\n";
  EXPECT_EQ(console_.Take(), expected);
  std::filesystem::create_directory(PathOf("missing-folder"));
  shell_.ExecuteLine("fps");
  EXPECT_EQ(ReadWholeFile(history), "fps\n");
}

TEST_F(DebugShellTest, ExecRunsAScriptLineByLine) {
  RecordingCommand probe("probe {uint32}");
  ShellCommandHandle handle = shell_.RegisterCommand(probe.command);
  WriteFile("inner.cmd", "probe 3");  // no line end at the end
  WriteFile("my script.cmd",
            "probe 1\r\n"
            "\n"
            "   // a comment\n"
            "# another\n"
            "  probe 2  \r\n"
            "\t\n"
            "exec " +
                PathOf("inner.cmd") +
                "\n"
                "probe\n"
                "probe 4\n");
  shell_.SetHistoryFile(PathOf("history.cmd").c_str());
  const std::string line = "exec \"" + PathOf("my script.cmd") + "\"";
  shell_.QueueLine(line.c_str());
  shell_.ExecuteQueued();
  EXPECT_EQ(probe.runs, (std::vector<std::vector<std::string>>{
                            {"uint32=uint32:1"}, {"uint32=uint32:2"}, {"uint32=uint32:3"}, {"uint32=uint32:4"}}));
  EXPECT_EQ(console_.Take(), "Expecting uint32 but ran out of arguments\n");  // a bad line does not stop the script
  EXPECT_EQ(ReadWholeFile(PathOf("history.cmd")), line + "\n");               // script lines are not history

  EXPECT_FALSE(shell_.ExecuteScript(PathOf("absent.cmd").c_str()));
  EXPECT_EQ(console_.Take(), "Cannot read the script \"" + PathOf("absent.cmd") + "\"\n");
}

TEST_F(DebugShellTest, ScriptsThatRunThemselvesStopAtTheNestingLimit) {
  RecordingCommand probe("probe");
  ShellCommandHandle handle = shell_.RegisterCommand(probe.command);
  const std::string self = PathOf("self.cmd");
  WriteFile("self.cmd", "probe\nexec " + self + "\n");
  EXPECT_TRUE(shell_.ExecuteScript(self.c_str()));
  EXPECT_EQ(probe.runs.size(), DebugShell::kMaxScriptDepth);
  EXPECT_EQ(console_.Take(), "Scripts nested too deeply at \"" + self + "\"\n");
}

TEST_F(DebugShellTest, QuitNowOrAfterAFrameCount) {
  shell_.QueueLine("quit");
  EXPECT_EQ(quits_, 0);
  shell_.ExecuteQueued();
  EXPECT_EQ(quits_, 1);
  EXPECT_TRUE(shell_.QuitRequested());

  DebugShell counted;
  int countedQuits = 0;
  counted.SetConsole(&console_);
  counted.SetQuitHandler([](void* context) { ++*static_cast<int*>(context); }, &countedQuits);
  counted.QueueLine("quit 3");
  counted.ExecuteQueued();  // the frame the line runs in
  EXPECT_EQ(counted.QuitFramesLeft(), 3u);
  for (int frame = 1; frame <= 2; ++frame) {
    counted.ExecuteQueued();
    EXPECT_EQ(countedQuits, 0) << "frame " << frame;
    EXPECT_FALSE(counted.QuitRequested());
  }
  counted.ExecuteQueued();  // the third frame after it
  EXPECT_EQ(countedQuits, 1);
  EXPECT_TRUE(counted.QuitRequested());
  for (int frame = 0; frame < 3; ++frame) counted.ExecuteQueued();
  EXPECT_EQ(countedQuits, 1);  // asked once

  DebugShell zero;
  int zeroQuits = 0;
  zero.SetConsole(&console_);
  zero.SetQuitHandler([](void* context) { ++*static_cast<int*>(context); }, &zeroQuits);
  EXPECT_EQ(zero.ExecuteLine("quit 0"), ShellLineResult::kExecuted);
  EXPECT_EQ(zeroQuits, 1);
  EXPECT_EQ(console_.Take(), "");
}

TEST_F(DebugShellTest, LinesQueuedFromSeveralThreadsRunOnceInOrderPerThread) {
  constexpr uint32_t kThreads = 4;
  constexpr uint32_t kLines = 400;
  RecordingCommand rec("rec {uint32} {uint32}");
  ShellCommandHandle handle = shell_.RegisterCommand(rec.command);
  std::atomic<uint32_t> finished{0};
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, &finished] {
      for (uint32_t i = 0; i < kLines; ++i) {
        // Sometimes two lines in one piece of input.
        if (i % 7 == 0 && i + 1 < kLines) {
          EXPECT_TRUE(shell_.QueueInput(oStringA::FromFormat("rec %u %u\r\nrec %u %u\n", t, i, t, i + 1).Text()));
          ++i;
        } else {
          EXPECT_TRUE(shell_.QueueLine(oStringA::FromFormat("rec %u %u", t, i)));
        }
      }
      finished.fetch_add(1);
    });
  }
  while (finished.load() < kThreads) shell_.ExecuteQueued();  // the frames go on meanwhile
  for (std::thread& thread : threads) thread.join();
  while (shell_.HasPendingLines()) shell_.ExecuteQueued();  // a frame runs a bounded number of lines

  std::vector<uint32_t> nextOf(kThreads, 0);
  for (const auto& run : rec.runs) {
    ASSERT_EQ(run.size(), 2u);
    const uint32_t t = static_cast<uint32_t>(std::stoul(run[0].substr(run[0].rfind(':') + 1)));
    const uint32_t i = static_cast<uint32_t>(std::stoul(run[1].substr(run[1].rfind(':') + 1)));
    ASSERT_LT(t, kThreads);
    ASSERT_EQ(i, nextOf[t]) << "thread " << t;
    ++nextOf[t];
  }
  EXPECT_EQ(nextOf, std::vector<uint32_t>(kThreads, kLines));
}

TEST_F(DebugShellTest, AFrameRunsABoundedNumberOfLinesAndTypedLinesWaitForTheScript) {
  RecordingCommand probe("probe {uint32}");
  RecordingCommand typed("typed");
  ShellCommandHandle probeHandle = shell_.RegisterCommand(probe.command);
  ShellCommandHandle typedHandle = shell_.RegisterCommand(typed.command);
  std::string script;
  constexpr uint32_t kScriptLines = 600;
  for (uint32_t i = 0; i < kScriptLines; ++i) script += "probe " + std::to_string(i) + "\n";
  WriteFile("long.cmd", script);
  shell_.QueueLine(("exec " + PathOf("long.cmd")).c_str());
  shell_.QueueLine("typed");
  shell_.ExecuteQueued();
  // The exec line and the script's first lines fill the frame.
  EXPECT_EQ(probe.runs.size(), DebugShell::kLinesPerFrame - 1);
  EXPECT_TRUE(typed.runs.empty());
  EXPECT_TRUE(shell_.HasPendingLines());
  uint32_t frames = 1;
  while (typed.runs.empty() && frames < 100) {
    shell_.ExecuteQueued();
    ++frames;
    if (typed.runs.empty()) {
      EXPECT_LT(probe.runs.size(), kScriptLines + 0u);
    }
  }
  ASSERT_EQ(probe.runs.size(), kScriptLines);  // the whole script ran before the typed line
  EXPECT_EQ(probe.runs.back(), std::vector<std::string>{"uint32=uint32:599"});
  EXPECT_EQ(typed.runs.size(), 1u);
  EXPECT_FALSE(shell_.HasPendingLines());
}

TEST_F(DebugShellTest, AStopRequestEndsTheRunningScripts) {
  RecordingCommand probe("probe");
  ShellCommandHandle handle = shell_.RegisterCommand(probe.command);
  // Each line starts the script again: without a stop it nests to the limit
  // on every line.
  const std::string self = PathOf("self.cmd");
  WriteFile("self.cmd", "probe\nexec " + self + "\nexec " + self + "\nexec " + self + "\n");
  std::atomic<bool> stop{false};
  shell_.SetStopCheck([](void* context) { return static_cast<std::atomic<bool>*>(context)->load(); }, &stop);
  shell_.QueueLine(("exec " + self).c_str());
  shell_.ExecuteQueued();
  EXPECT_TRUE(shell_.HasPendingLines());
  const size_t ranBeforeStop = probe.runs.size();
  EXPECT_GT(ranBeforeStop, 0u);
  stop = true;
  shell_.QueueLine("probe");
  shell_.ExecuteQueued();
  EXPECT_EQ(probe.runs.size(), ranBeforeStop);  // nothing more ran once stopped
  stop = false;
  shell_.ExecuteQueued();  // the scripts are gone; the typed line runs
  EXPECT_EQ(probe.runs.size(), ranBeforeStop + 1);
  EXPECT_FALSE(shell_.HasPendingLines());
}

TEST_F(DebugShellTest, ExecRefusesWhatIsNotARegularFileOrTooLarge) {
  const std::string fifo = PathOf("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // opening it for reading would block without a writer
  const std::string big = PathOf("big.cmd");
  {
    std::FILE* file = std::fopen(big.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    std::filesystem::resize_file(big, DebugShell::kMaxScriptBytes + 1);  // sparse: nothing written
  }
  const std::string exact = PathOf("exact.cmd");
  {
    std::FILE* file = std::fopen(exact.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    std::filesystem::resize_file(exact, 4096);  // NUL bytes: one line, no command
  }
  for (const std::string& path : {fifo, big, folder_.Path()}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(shell_.ExecuteScript(path.c_str()));
    EXPECT_EQ(console_.Take(), "Cannot read the script \"" + path + "\"\n");
  }
  EXPECT_TRUE(shell_.ExecuteScript(exact.c_str()));
}

TEST_F(DebugShellTest, AScriptStopsAtItsFirstUnknownCommandAndEchoesNoControlBytes) {
  RecordingCommand probe("probe");
  ShellCommandHandle handle = shell_.RegisterCommand(probe.command);
  WriteFile("bad.cmd", "probe\n\x1b[2Jwipe\x07 now\nprobe\n");
  EXPECT_TRUE(shell_.ExecuteScript(PathOf("bad.cmd").c_str()));
  EXPECT_EQ(probe.runs.size(), 1u);
  EXPECT_EQ(console_.Take(),
            "Unknown command \"\\x1B[2Jwipe\\x07\"\nScript \"" + PathOf("bad.cmd") + "\" stopped at line 2\n");
  EXPECT_EQ(shell_.ExecuteLine("\x7f\x01x"), ShellLineResult::kUnknownCommand);
  EXPECT_EQ(console_.Take(), "Unknown command \"\\x7F\\x01x\"\n");
}

TEST_F(DebugShellTest, FrameRateLineTakesStatusIdZero) {
  StatusLineBoard& board = shell_.StatusLines();
  oStringA text;
  ASSERT_TRUE(board.GetLine(DebugShell::kFrameRateLine, text));
  EXPECT_STREQ(text.Text(), "FPS: 0.0");
  EXPECT_EQ(board.AddLine(oStringA()), 1u);  // the first client's line
  shell_.SetFramesPerSecond(59.94f);
  ASSERT_TRUE(board.GetLine(0, text));
  EXPECT_STREQ(text.Text(), "FPS: 59.9");
  shell_.ExecuteLine("fps");
  shell_.SetFramesPerSecond(123.456f);
  shell_.ExecuteLine("FPS");
  EXPECT_EQ(console_.Take(), "FPS: 59.9\nFPS: 123.5\n");
}

TEST_F(DebugShellTest, HelpListsUsageAndHelpOfEveryCommandByName) {
  RecordingCommand token("ServerToken {string} {string} [/UseInternalServer] [/NoMachineID]",
                         "Set the central server authentication token\n");
  RecordingCommand bare("alpha", "");
  RecordingCommand unterminated("zeta [{bool}]", "No line end");
  ShellCommandHandle a = shell_.RegisterCommand(token.command);
  ShellCommandHandle b = shell_.RegisterCommand(bare.command);
  ShellCommandHandle c = shell_.RegisterCommand(unterminated.command);
  shell_.ExecuteLine("help");
  EXPECT_EQ(console_.Take(),
            "alpha\n"
            "exec {string}\n"
            "    Runs the commands of a script file, one a line (blank lines and lines starting with // or # are "
            "skipped)\n"
            "fps\n"
            "    Prints the frame rate\n"
            "help\n"
            "    Lists every command with its usage and help\n"
            "quit [{uint32}]\n"
            "    Quits now, or after the given number of frames\n"
            "ServerToken {string} {string} [/UseInternalServer] [/NoMachineID]\n"
            "    Set the central server authentication token\n"
            "zeta [{bool}]\n"
            "    No line end\n");
}

TEST_F(DebugShellTest, ACommandMayReleaseItsOwnRegistration) {
  struct SelfRemoving {
    Shell::CommandBase command{"once", ""};
    ShellCommandHandle handle;
    int runs = 0;
  } once;
  once.command.SetCallback(&once,
                           [](void* object, Shell::CommandBase&, const oArray<Shell::NamedArg>&, IShellConsole&) {
                             SelfRemoving& self = *static_cast<SelfRemoving*>(object);
                             ++self.runs;
                             self.handle.Release();
                           });
  once.handle = shell_.RegisterCommand(once.command);
  EXPECT_EQ(shell_.ExecuteLine("once"), ShellLineResult::kExecuted);
  EXPECT_EQ(shell_.ExecuteLine("once"), ShellLineResult::kUnknownCommand);
  EXPECT_EQ(once.runs, 1);
}

TEST_F(DebugShellTest, ReleasingOnAnotherThreadWaitsForTheRunningCommand) {
  struct Slow {
    Shell::CommandBase command{"slow", ""};
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
  } slow;
  slow.command.SetCallback(&slow,
                           [](void* object, Shell::CommandBase&, const oArray<Shell::NamedArg>&, IShellConsole&) {
                             Slow& self = *static_cast<Slow*>(object);
                             self.started.store(true);
                             std::this_thread::sleep_for(std::chrono::milliseconds(100));
                             self.done.store(true);
                           });
  ShellCommandHandle handle = shell_.RegisterCommand(slow.command);
  bool doneWhenReleased = false;
  std::thread releaser([&] {
    while (!slow.started.load()) std::this_thread::yield();
    handle.Release();
    doneWhenReleased = slow.done.load();
  });
  shell_.ExecuteLine("slow");
  releaser.join();
  EXPECT_TRUE(doneWhenReleased);
  EXPECT_EQ(shell_.FindCommand("slow"), nullptr);
}

TEST(DebugShellLifetime, HandlesMayOutliveTheShell) {
  Shell::CommandBase command("late", "");
  ShellCommandHandle handle;
  {
    DebugShell shell;
    handle = shell.RegisterCommand(command);
    ASSERT_TRUE(handle.IsValid());
  }
  ShellCommandHandle copy = handle;
  handle.Release();
  copy.Release();  // the registration goes without touching the gone table
  EXPECT_FALSE(copy.IsValid());
}

TEST(ShellWords, SplitAtBlanksWithQuotedWords) {
  const struct {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {" \t ", {}},
      {"a", {"a"}},
      {"  exec\t\"my file.cmd\"  x ", {"exec", "my file.cmd", "x"}},
      {"say \"\" end", {"say", "", "end"}},
      {"say \"open ended", {"say", "open ended"}},
      {"a\"b c", {"a\"b", "c"}},  // a quote inside a word is a character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    oArray<oStringA> words;
    ASSERT_TRUE(Shell::SplitWords(c.line, words));
    std::vector<std::string> got;
    for (const oStringA& word : words) got.emplace_back(word.Text());
    EXPECT_EQ(got, c.words);
  }
}

TEST(ShellConsoles, StdoutConsoleWritesStandardOutput) {
  ::testing::internal::CaptureStdout();
  IShellConsole& console = StdoutShellConsole();
  console.WriteText("FPS: 1.0\n");
  console.Write("abc", 2);
  console.Flush();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "FPS: 1.0\nab");
}

}  // namespace
