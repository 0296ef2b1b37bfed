// Pictures at the client's log lines: texts that could never be awaited are
// refused before anything runs, and a run that ends before its texts have
// all appeared fails and names the one it waited for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tools/clientshots/client_shots.h"

namespace clientshots_lines_test {

namespace fs = std::filesystem;

ClientShotsOptions WalkOptions(const test_support::TempFolder& temp) {
  ClientShotsOptions options;
  ClientShots::UseStandInData(&options);
  options.script = STANDIN_WALK_SCRIPT;
  options.folder = temp.PathOf("shots");
  options.pictures = false;
  options.countCallsOnly = true;
  return options;
}

TEST(ClientShotsLinesTest, TextsThatCouldNeverBeAwaitedAreRefusedBeforeTheRun) {
  struct Row {
    const char* what;
    std::vector<uint32_t> frames;
    std::vector<std::string> lines;
    const char* error;
  };
  const Row rows[] = {
      {"frames and lines", {5}, {"entering 'Title'"}, "pictures are taken at given frames or at log lines, not both"},
      {"an empty text", {}, {"entering 'Title'", ""}, "an awaited log text is one line, and not empty"},
      {"a text of two lines", {}, {"entering\n'Title'"}, "an awaited log text is one line, and not empty"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test_support::TempFolder temp("clientshots_lines_");
    ASSERT_TRUE(temp.Made());
    ClientShotsOptions options = WalkOptions(temp);
    options.frames = row.frames;
    options.lines = row.lines;
    std::string report, error;
    EXPECT_FALSE(ClientShots::Run(options, &report, &error));
    EXPECT_EQ(error, row.error);
    EXPECT_FALSE(fs::exists(temp.PathOf("shots/client.log")));
  }
}

// The walk ends at its title menu; the first text came on the way, the
// second never does, and the run's end is a failure, not a run that ended.
TEST(ClientShotsRunTest, ARunThatEndsBeforeItsLastTextAppearsFailsAndNamesIt) {
  test_support::TempFolder temp("clientshots_lines_");
  ASSERT_TRUE(temp.Made());
  ClientShotsOptions options = WalkOptions(temp);
  options.lines = {"State machine 'StandInMainFlow' entering 'Boot'", "no client writes this line"};
  options.until = "Title";
  options.maxFrames = 36000;
  std::string report, error;
  EXPECT_FALSE(ClientShots::Run(options, &report, &error));
  EXPECT_EQ(error.rfind("the run ended in 'Title' at frame ", 0), 0u) << error;
  EXPECT_NE(error.find(" before a log line holding \"no client writes this line\" was written"), std::string::npos)
      << error;
  EXPECT_TRUE(fs::exists(temp.PathOf("shots/client.log")));
}

}  // namespace clientshots_lines_test
