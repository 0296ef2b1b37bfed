#include "src/core/app/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Restores the flag that "-noninteractive" clears.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override { InteractiveDebuggingFlag = 1; }
  void TearDown() override {
    InteractiveDebuggingFlag = 1;
    CommandLine::Parse(nullptr);
  }
};

TEST_F(CommandLineTest, SplitsAtBlanksOnly) {
  CommandLine::Parse("  -a\tb  \"c d\"   e ");
  ASSERT_EQ(CommandLine::Count(), 4u);
  EXPECT_STREQ(CommandLine::Get(0), "-a\tb");
  EXPECT_STREQ(CommandLine::Get(1), "\"c");
  EXPECT_STREQ(CommandLine::Get(2), "d\"");
  EXPECT_STREQ(CommandLine::Get(3), "e");
  EXPECT_EQ(CommandLine::Get(4), nullptr);
  EXPECT_EQ(CommandLine::Arguments()[3], CommandLine::Get(3));
  // "-a\tb" + "\"c" + "d\"" + "e", each with its NUL.
  EXPECT_EQ(CommandLine::BufferBytesUsed(), 5u + 3u + 3u + 2u);
}

TEST_F(CommandLineTest, NonInteractiveSwitchClearsTheFlagAndIsNotStored) {
  struct Case {
    const char* line;
    uint8_t flag;
    uint32_t count;
  };
  const Case cases[] = {
      {"-noninteractive", 0, 0},
      {"-NONINTERACTIVE -x", 0, 1},
      {"-x -NonInteractiveMode", 0, 1},  // a longer token with the prefix
      {"-noninteractiv", 1, 1},          // 14 characters: an ordinary argument
      {"x-noninteractive", 1, 1},        // not a prefix
      {"-x", 1, 1},
  };
  for (const Case& c : cases) {
    InteractiveDebuggingFlag = 1;
    CommandLine::Parse(c.line);
    EXPECT_EQ(InteractiveDebuggingFlag, c.flag) << c.line;
    EXPECT_EQ(CommandLine::Count(), c.count) << c.line;
    EXPECT_EQ(CommandLine::Find("-noninteractive", 0), CommandLine::Count()) << c.line;
  }
}

TEST_F(CommandLineTest, TwoHundredSwitchesKeep128PointersAndAllCharacters) {
  std::string line;
  for (int i = 0; i < 200; ++i) line += std::string("-") + static_cast<char>('a' + i % 26) + " ";
  CommandLine::Parse(line.c_str());
  EXPECT_EQ(CommandLine::Count(), 128u);
  EXPECT_STREQ(CommandLine::Get(127), "-x");  // 127 % 26 = 23
  EXPECT_EQ(CommandLine::Get(128), nullptr);
  // Every token is in the buffer, pointer or not: 200 x ("-c" + NUL).
  EXPECT_EQ(CommandLine::BufferBytesUsed(), 600u);
  EXPECT_EQ(CommandLine::Find("-A", 0), 0u);
  EXPECT_EQ(CommandLine::Find("-a", 1), 26u);
}

TEST_F(CommandLineTest, TokensBeyondTheBufferAreDropped) {
  // 20 tokens of 99 characters take 20 x 100 = 2000 bytes; a 48-character
  // token still fits exactly (2048), the next one does not.
  std::string line;
  for (int i = 0; i < 20; ++i) line += std::string(99, static_cast<char>('a' + i)) + " ";
  line += std::string(47, 'y') + " " + "zz" + " " + "-noninteractive";
  CommandLine::Parse(line.c_str());
  EXPECT_EQ(CommandLine::BufferBytesUsed(), 2048u);
  EXPECT_EQ(CommandLine::Count(), 21u);
  EXPECT_EQ(std::string(CommandLine::Get(20)), std::string(47, 'y'));
  EXPECT_EQ(CommandLine::Find("zz", 0), CommandLine::Count());
  // A switch after the full buffer still counts.
  EXPECT_EQ(InteractiveDebuggingFlag, 0);
}

TEST_F(CommandLineTest, OverlongTokenIsDroppedAndLaterOnesKept) {
  const std::string line = std::string(2048, 'q') + " next";
  CommandLine::Parse(line.c_str());
  ASSERT_EQ(CommandLine::Count(), 1u);
  EXPECT_STREQ(CommandLine::Get(0), "next");
}

TEST_F(CommandLineTest, FindIgnoresCaseAndStartsAtIndex) {
  CommandLine::Parse("-LimitWorkers -multipleclients -limitworkers");
  EXPECT_EQ(CommandLine::Find("-limitworkers", 0), 0u);
  EXPECT_EQ(CommandLine::Find("-LIMITWORKERS", 1), 2u);
  EXPECT_EQ(CommandLine::Find("-MultipleClients", 0), 1u);
  EXPECT_EQ(CommandLine::Find("-NoPerfOpt", 0), 3u);
  EXPECT_EQ(CommandLine::Find("-limitworkers", 9), 3u);
  CommandLine::Parse("");
  EXPECT_EQ(CommandLine::Count(), 0u);
  EXPECT_EQ(CommandLine::Find("-x", 0), 0u);
}

}  // namespace
