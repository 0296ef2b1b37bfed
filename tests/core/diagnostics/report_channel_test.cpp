/*
 * Sends reports through a channel and checks both the text it builds and where each report ends
 * up. The text consists of a source or scope, the severity, an optional id, the message and a tag.
 * A report goes to the capture set for its thread or is delivered, which means counted, passed to
 * the listener and perhaps echoed, unless its kind or a silenced id stops it. The installed
 * channel, the listener and the echo flags are global, so the fixture sets them before each test
 * and resets them afterwards.
 */
#include "src/core/diagnostics/report_channel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct RecordingReportListener : ReportListener {
  struct Heard {
    int32_t kind;
    std::string text;
  };
  // The text is copied into a std::string, so an entry does not depend on the report after the
  // call returns.
  void Receive(int32_t kind, const oStringA& text) override { heard.push_back({kind, text.Text()}); }
  std::vector<Heard> heard;
};

// A channel installed for the test, with echo off and a recording listener;
// everything is put back afterwards.
class ReportChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallReportChannel(&channel);
    SetReportListener(&listener);
    SetReportEchoOff(true);
  }
  void TearDown() override {
    // The globals point at members of this fixture, so they must be cleared before the fixture is
    // destroyed.
    InstallReportChannel(nullptr);
    SetReportListener(nullptr);
    SetReportEchoOff(false);
    SetReportStdoutEcho(true);
  }

  std::string Format(int32_t kind, uint32_t id, const char* message, const char* source) {
    return channel.Format(kind, id, oStringA(message), source).Text();
  }

  ReportChannel channel;
  RecordingReportListener listener;
};

// One id group named "Io" holding ids 0..255, silenced as the test says.
struct ReportIdTableFixture {
  ReportIdTableFixture() {
    // The group has no initial values of its own, so zeroing it is what makes every id start
    // unsilenced with an error count of 0.
    std::memset(&group, 0, sizeof(group));
    std::strcpy(group.name, "Io");
    table.groupCount = 1;
    // The table points into this same object, so a copy of the fixture would still use the
    // original's group.
    table.groups = &group;
  }
  ReportIdGroup group;
  ReportIdTable table;
};

TEST_F(ReportChannelTest, EverySeverityFormatsItsOwnText) {
  struct Case {
    int32_t kind;
    const char* expected;
  };
  // Kind 0 adds neither a severity word nor its separator, which leaves just the source and the
  // text.
  const Case cases[] = {
      {0, "S: text\n"},         {1, "S: Moan : text\n"},          {2, "S: Warning : text\n"},
      {3, "S: Error : text\n"}, {4, "S: Serious error : text\n"}, {5, "S: Critical error : text\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Format(c.kind, ReportChannel::kNoId, "text", "S"), c.expected) << "kind " << c.kind;
  }
  EXPECT_STREQ(ReportSeverityText(6), "");
  // With no source given and no scope pushed, the prefix vanishes together with its colon.
  EXPECT_EQ(Format(1, ReportChannel::kNoId, "text", nullptr), "Moan : text\n");
}

TEST_F(ReportChannelTest, EveryFurtherLineRepeatsThePrefixWithAPlus) {
  EXPECT_EQ(Format(2, ReportChannel::kNoId, "L1\nL2", "S"), "S: Warning : L1\nS: Warning : +L2\n");
  // A message that ends in a line feed ends with the continuation prefix.
  EXPECT_EQ(Format(2, ReportChannel::kNoId, "L1\n", "S"), "S: Warning : L1\nS: Warning : +\n");
  // The id is not part of the continuation prefix; the tag comes last.
  channel.SetTag(oStringA("net"));
  // Two line feeds make three lines. Only the first shows U7, and the tag is added once, after the
  // last text and before the closing line feed.
  EXPECT_EQ(Format(3, 7, "a\nb\nc", "S"), "S: Error : U7 : a\nS: Error : +b\nS: Error : +c<net>\n");
}

TEST_F(ReportChannelTest, IdsShowTheirGroupNameOrTheWholeNumber) {
  ReportIdTableFixture ids;
  // Without a table every id shows as "U" and the unsigned number.
  EXPECT_EQ(Format(1, 0x80000005u, "m", "S"), "S: Moan : U2147483653 : m\n");
  channel.SetIdTable(&ids.table);
  // Ids come in groups of 256. Ids 5 and 255 lie in group 0 and show its name, while 260 is number
  // 4 of group 1, which a groupCount of 1 leaves out.
  EXPECT_EQ(Format(1, 5, "m", "S"), "S: Moan : Io5 : m\n");
  EXPECT_EQ(Format(1, 255, "m", "S"), "S: Moan : Io255 : m\n");
  // Group 1 lies beyond the table.
  EXPECT_EQ(Format(1, 256 + 4, "m", "S"), "S: Moan : U260 : m\n");
}

TEST_F(ReportChannelTest, WithoutASourceTheInnermostNamedScopeIsUsed) {
  // A scope number of -1 is not shown, whereas the 3 given to Loader appears in brackets.
  ASSERT_TRUE(channel.PushScope(oStringA("Outer"), -1));
  EXPECT_EQ(Format(2, ReportChannel::kNoId, "m", nullptr), "Outer: Warning : m\n");
  ASSERT_TRUE(channel.PushScope(oStringA("Loader"), 3));
  EXPECT_EQ(Format(2, ReportChannel::kNoId, "m\nn", nullptr), "Loader(3): Warning : m\nLoader(3): Warning : +n\n");
  // A given source wins over the scope.
  EXPECT_EQ(Format(2, ReportChannel::kNoId, "m", "S"), "S: Warning : m\n");
  // An empty name hides the scopes outside it: the text does not fall back to Loader, and the
  // number 9 is not shown either.
  ASSERT_TRUE(channel.PushScope(oStringA(""), 9));
  EXPECT_EQ(Format(2, ReportChannel::kNoId, "m", nullptr), "Warning : m\n");
  // Two pops remove the empty scope and Loader, so Outer is the innermost again.
  channel.PopScope();
  channel.PopScope();
  EXPECT_EQ(Format(2, ReportChannel::kNoId, "m", nullptr), "Outer: Warning : m\n");
  channel.PopScope();
  channel.PopScope();  // one too many changes nothing
  EXPECT_EQ(Format(2, ReportChannel::kNoId, "m", nullptr), "Warning : m\n");
}

TEST_F(ReportChannelTest, DeliveredReportsAreCountedAndHeardByTheListener) {
  channel.Report(2, ReportChannel::kNoId, oStringA("too many vertices"), nullptr);
  channel.Report(5, ReportChannel::kNoId, oStringA("x"), "S");
  channel.Report(6, ReportChannel::kNoId, oStringA("fatal"), "S");  // never delivered
  channel.Report(-1, ReportChannel::kNoId, oStringA("bad kind"), "S");
  // Of the four reports only kinds 2 and 5 arrive; 6 and -1 are dropped without reaching the
  // listener.
  ASSERT_EQ(listener.heard.size(), 2u);
  EXPECT_EQ(listener.heard[0].kind, 2);
  EXPECT_EQ(listener.heard[0].text, "Warning : too many vertices\n");
  EXPECT_EQ(listener.heard[1].kind, 5);
  EXPECT_EQ(channel.DeliveredCount(2), 1);
  EXPECT_EQ(channel.DeliveredCount(5), 1);
  EXPECT_EQ(channel.DeliveredCount(3), 0);
}

TEST_F(ReportChannelTest, ACaptureTakesTheReportsOfItsThreadOnly) {
  ReportCapture capture;
  ASSERT_TRUE(channel.SetCapture(&capture));
  channel.Report(3, ReportChannel::kNoId, oStringA("one"), "S");
  channel.Report(3, ReportChannel::kNoId, oStringA("two"), "S");
  channel.Report(1, ReportChannel::kNoId, oStringA("three"), "S");
  // A thread outside the registry has no capture: its report is delivered.
  std::thread other([this] { channel.Report(2, ReportChannel::kNoId, oStringA("elsewhere"), "T"); });
  // The other thread appends to the listener's vector without a lock, so it must have ended before
  // the vector is read.
  other.join();

  ASSERT_EQ(capture.Count(), 3u);
  EXPECT_STREQ(capture.At(0).text.Text(), "S: Error : one\n");
  EXPECT_STREQ(capture.At(2).text.Text(), "S: Moan : three\n");
  EXPECT_EQ(capture.CountOf(3), 2);
  EXPECT_EQ(capture.CountOf(1), 1);
  // Captured reports are diverted and not duplicated: the two errors are in the capture, and the
  // delivered count for kind 3 stays 0.
  EXPECT_EQ(channel.DeliveredCount(3), 0);
  ASSERT_EQ(listener.heard.size(), 1u);
  EXPECT_EQ(listener.heard[0].text, "T: Warning : elsewhere\n");

  // The capture is a local object that the channel refers to, so it is taken off while it still
  // exists.
  ASSERT_TRUE(channel.SetCapture(nullptr));
  channel.Report(3, ReportChannel::kNoId, oStringA("after"), "S");
  EXPECT_EQ(capture.Count(), 3u);
  EXPECT_EQ(channel.DeliveredCount(3), 1);
}

TEST_F(ReportChannelTest, ASilencedIdLetsOnlyItsFirstErrorThrough) {
  ReportIdTableFixture ids;
  ids.group.silenced[9] = 1;
  channel.SetIdTable(&ids.table);

  for (int i = 0; i < 3; ++i) channel.Report(3, 9, oStringA("broken"), "S");
  channel.Report(2, 9, oStringA("warned"), "S");
  channel.Report(4, 9, oStringA("serious"), "S");
  // Five reports used id 9, and just the first error came through. The later warning and serious
  // error are held back as well.
  ASSERT_EQ(listener.heard.size(), 1u);
  EXPECT_EQ(listener.heard[0].text, "S: Error : Io9 : broken\n");
  // Errors held back still count, so three reports of kind 3 give 3; kinds 2 and 4 add nothing.
  EXPECT_EQ(ids.group.errorCounts[9], 3u);

  // Ids that are not silenced, and ids beyond the table, always pass.
  channel.Report(2, 10, oStringA("fine"), "S");
  // Id 265 is number 9 of group 1. It must not pick up the silenced flag that number 9 has in
  // group 0.
  channel.Report(3, 256 + 9, oStringA("outside"), "S");
  ASSERT_EQ(listener.heard.size(), 3u);
  EXPECT_EQ(listener.heard[2].text, "S: Error : U265 : outside\n");
  EXPECT_EQ(ids.group.errorCounts[10], 0u);
}

TEST_F(ReportChannelTest, WithoutAnInstalledChannelReportsAreDropped) {
  // ReportToChannel reaches a channel only through the installed pointer, so the fixture's channel
  // gets nothing although it still exists.
  InstallReportChannel(nullptr);
  ReportToChannel(2, ReportChannel::kNoId, oStringA("dropped"), nullptr);
  EXPECT_TRUE(listener.heard.empty());
  EXPECT_EQ(channel.DeliveredCount(2), 0);

  InstallReportChannel(&channel);
  ReportToChannel(2, ReportChannel::kNoId, oStringA("kept"), nullptr);
  EXPECT_EQ(listener.heard.size(), 1u);
}

TEST_F(ReportChannelTest, AChannelThatGoesAwayUninstallsItself) {
  {
    // Its destructor runs at the end of the block and has to clear the global pointer, which would
    // otherwise dangle. The fixture's channel, replaced by the install, does not come back.
    ReportChannel shortLived;
    InstallReportChannel(&shortLived);
  }
  EXPECT_EQ(GetReportChannel(), nullptr);
}

TEST_F(ReportChannelTest, EchoToStandardOutputFollowsBothFlags) {
  SetReportEchoOff(false);
  ::testing::internal::CaptureStdout();
  channel.Report(1, ReportChannel::kNoId, oStringA("echoed"), "S");
  // An echo needs the off flag clear and the standard output flag set. The first report has both,
  // "quiet" is stopped by the off flag and "muted" by the other one.
  SetReportEchoOff(true);
  channel.Report(1, ReportChannel::kNoId, oStringA("quiet"), "S");
  SetReportEchoOff(false);
  SetReportStdoutEcho(false);
  channel.Report(1, ReportChannel::kNoId, oStringA("muted"), "S");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "S: Moan : echoed\n");
  // Every one of them still reached the listener.
  EXPECT_EQ(listener.heard.size(), 3u);
}

}  // namespace
