/*
 * Tests the sink that writes debug reports to a log file, one line for each report. A test sets
 * the base name, may ask for a dated name, opens the sink and hands it reports, then reads the
 * file back to compare whole contents. A dated file moves on to a new numbered part once it passes
 * its line limit, while an undated one stays at part 01. Whether reports also go to standard error
 * depends on a global flag, which the fixture sets before each test and restores after it.
 */
#include "src/core/diagnostics/debug_output_sink.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "src/core/app/command_line.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::ReadWholeFile;

// The local minute as ".%y%m%d%H%M".
std::string LocalMinuteStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof(buffer), ".%y%m%d%H%M", &local);
  return buffer;
}

// A response other than 0 marks the report as already answered, and the sink is expected to skip
// such a report.
ReportMessage MakeDebugReport(const char* text, int32_t response = 0) {
  ReportMessage report;
  report.text = oStringA(text);
  report.response = response;
  return report;
}

// A fresh folder under /tmp holding "Logs/", removed afterwards; the
// interactive-debugging flag is kept set (so nothing goes to stderr) and
// put back.
class DebugOutputSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    // The folder must exist before Open: the sink does not make missing folders, as the
    // NoSuchFolder test shows.
    ASSERT_EQ(mkdir((root_ + "/Logs").c_str(), 0700), 0);
    base_ = root_ + "/" + kDebugOutputFolder + kDebugOutputName;
    // The flag is global to the process, so a changed value would carry over into the tests that
    // run next.
    savedFlag_ = InteractiveDebuggingFlag;
    InteractiveDebuggingFlag = 1;
  }
  void TearDown() override { InteractiveDebuggingFlag = savedFlag_; }

  void Write(DebugOutputSink& sink, int lines) {
    for (int i = 1; i <= lines; ++i) {
      ReportMessage report = MakeDebugReport(("line " + std::to_string(i)).c_str());
      sink.Receive(report);
    }
  }

  // Must stay above root_: members are initialised in declaration order, and root_ reads the path
  // from temp_.
  test_support::TempFolder temp_{"debug_output_sink_"};
  const std::string root_ = temp_.Path();
  std::string base_;
  // Has a value from the start because googletest runs TearDown even when an ASSERT in SetUp fails
  // before the flag is saved.
  uint8_t savedFlag_ = 1;
};

TEST_F(DebugOutputSinkTest, AnUndatedFileIsPartOneAndTakesOneLinePerReport) {
  DebugOutputSink sink;
  EXPECT_EQ(sink.PartNumber(), 1u);
  EXPECT_EQ(sink.LineCount(), 0u);
  sink.SetBaseName(oStringA(base_.c_str()));
  sink.SetDated(false);
  ASSERT_TRUE(sink.Open());
  EXPECT_EQ(std::string(sink.FileName().Text()), base_ + ".01.log");

  ReportMessage first = MakeDebugReport("first report");
  ReportMessage answered = MakeDebugReport("already answered", 1);
  ReportMessage second = MakeDebugReport("second");
  sink.Receive(first);
  sink.Receive(answered);
  sink.Receive(second);
  // Two lines, not three: the answered report is neither written nor counted.
  EXPECT_EQ(sink.LineCount(), 2u);
  EXPECT_EQ(ReadWholeFile(base_ + ".01.log"), "first report\nsecond\n");
}

TEST_F(DebugOutputSinkTest, ADatedFileNameCarriesTheLocalMinute) {
  DebugOutputSink sink;
  sink.SetBaseName(oStringA(base_.c_str()));
  sink.SetDated(true);
  // The minute may change while the file is being opened, so the stamp is taken before and after
  // and either one is accepted.
  const std::string before = LocalMinuteStamp();
  ASSERT_TRUE(sink.Open());
  const std::string after = LocalMinuteStamp();
  const std::string name = sink.FileName().Text();
  EXPECT_TRUE(name == base_ + before + ".01.log" || name == base_ + after + ".01.log") << name;
  // The stamp is ten digits, two each for year, month, day, hour and minute, followed by the part
  // number.
  EXPECT_TRUE(std::regex_match(name.substr(base_.size()), std::regex(R"(\.\d{10}\.01\.log)"))) << name;
  EXPECT_TRUE(std::filesystem::exists(name));
}

TEST_F(DebugOutputSinkTest, ADatedFileRotatesOncePastItsLineLimit) {
  DebugOutputSink sink;
  sink.SetLinesPerPartForTesting(3);
  sink.SetBaseName(oStringA(base_.c_str()));
  sink.SetDated(true);
  ASSERT_TRUE(sink.Open());

  // Starts with the first part's name. The loop adds a name whenever it differs from the last one
  // seen, which gives the parts in order.
  std::vector<std::string> names{sink.FileName().Text()};
  for (int i = 1; i <= 9; ++i) {
    ReportMessage report = MakeDebugReport(("line " + std::to_string(i)).c_str());
    sink.Receive(report);
    if (names.back() != sink.FileName().Text()) names.push_back(sink.FileName().Text());
  }
  // Four lines exceed the limit of three: parts of 4, 4 and 1 lines.
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(sink.PartNumber(), 3u);
  EXPECT_EQ(sink.LineCount(), 1u);
  // The stamp is matched only as ten digits, since the minute may change between parts. The group
  // captures the last digit of the part number.
  const std::regex part(R"(\.\d{10}\.0([123])\.log)");
  for (size_t i = 0; i < names.size(); ++i) {
    std::smatch match;
    // Kept in a named variable because the match refers into this string and is read after the
    // call.
    const std::string suffix = names[i].substr(base_.size());
    ASSERT_TRUE(std::regex_match(suffix, match, part)) << names[i];
    EXPECT_EQ(match[1].str(), std::to_string(i + 1));
  }
  EXPECT_EQ(ReadWholeFile(names[0]), "line 1\nline 2\nline 3\nline 4\n");
  EXPECT_EQ(ReadWholeFile(names[1]), "line 5\nline 6\nline 7\nline 8\n");
  EXPECT_EQ(ReadWholeFile(names[2]), "line 9\n");
}

TEST_F(DebugOutputSinkTest, AnUndatedFileNeverRotates) {
  DebugOutputSink sink;
  sink.SetLinesPerPartForTesting(3);
  sink.SetBaseName(oStringA(base_.c_str()));
  ASSERT_TRUE(sink.Open());
  Write(sink, 9);
  EXPECT_EQ(sink.PartNumber(), 1u);
  EXPECT_EQ(sink.LineCount(), 9u);
  EXPECT_FALSE(std::filesystem::exists(base_ + ".02.log"));
  EXPECT_EQ(ReadWholeFile(base_ + ".01.log").size(), 9u * 7u);
}

TEST_F(DebugOutputSinkTest, OpeningAgainStartsTheFileAfresh) {
  DebugOutputSink sink;
  sink.SetBaseName(oStringA(base_.c_str()));
  ASSERT_TRUE(sink.Open());
  Write(sink, 2);
  ASSERT_TRUE(sink.Open());  // mode "w+" truncates
  Write(sink, 1);
  // The two lines from before the second Open are gone; appending would have left three.
  EXPECT_EQ(ReadWholeFile(base_ + ".01.log"), "line 1\n");
}

TEST_F(DebugOutputSinkTest, ASinkWhoseFileCannotOpenWritesNothingAndCountsNothing) {
  DebugOutputSink sink;
  sink.SetBaseName(oStringA((root_ + "/NoSuchFolder/debugOutput").c_str()));
  EXPECT_FALSE(sink.Open());
  EXPECT_FALSE(sink.IsOpen());
  // Receive must cope with a sink that is not open, dropping the reports and leaving the count at
  // 0.
  Write(sink, 2);
  EXPECT_EQ(sink.LineCount(), 0u);
}

TEST_F(DebugOutputSinkTest, ReportsGoToStandardErrorOnlyWhenNotInteractive) {
  DebugOutputSink sink;
  sink.SetBaseName(oStringA(base_.c_str()));
  ASSERT_TRUE(sink.Open());

  ::testing::internal::CaptureStderr();
  ReportMessage quiet = MakeDebugReport("interactive");
  sink.Receive(quiet);
  // From here on reports go to standard error as well as to the file, so the file ends up with
  // both unanswered reports and the captured text with only the later one.
  InteractiveDebuggingFlag = 0;
  ReportMessage loud = MakeDebugReport("non-interactive");
  sink.Receive(loud);
  ReportMessage answered = MakeDebugReport("answered", 2);
  sink.Receive(answered);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "non-interactive\n");
  EXPECT_EQ(ReadWholeFile(base_ + ".01.log"), "interactive\nnon-interactive\n");
}

TEST_F(DebugOutputSinkTest, TheApplicationStreamLeavesTheSinkWithIt) {
  // Declared outside the sink's scope so that the stream can be inspected after the sink is
  // destroyed.
  ReportStream stream(kApplicationDebugStreamName, kApplicationDebugStreamKind);
  {
    DebugOutputSink sink;
    sink.SetBaseName(oStringA(base_.c_str()));
    ASSERT_TRUE(sink.Open());
    ASSERT_EQ(sink.Attach(&stream), ReportSink::kOk);
    EXPECT_TRUE(sink.UsesInlineLinks());
    // One attached stream uses one of the sink's inline links, which leaves 9 free.
    EXPECT_EQ(sink.FreeCount(), 9u);
  }
  // Nothing detached the sink by hand, so its destructor must have taken its link out of the
  // stream.
  EXPECT_TRUE(stream.Links().IsEmpty());
  EXPECT_STREQ(stream.Name(), "ApplicationDebugStream");
  EXPECT_EQ(stream.Kind(), 3);
}

}  // namespace
