// A run given a home folder leaves the client's files there, and the next
// run in it starts from them: the presets and options the first start wrote
// are found and kept, not written again.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/temp_folder.h"
#include "tools/clientshots/client_shots.h"

namespace clientshots_home_test {

namespace fs = std::filesystem;

// Every file below the folder with its last write time.
std::map<std::string, fs::file_time_type> FilesUnder(const std::string& folder) {
  std::map<std::string, fs::file_time_type> files;
  std::error_code failed;
  for (fs::recursive_directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed)) {
    if (it->is_regular_file()) files[fs::relative(it->path(), folder).string()] = it->last_write_time();
  }
  return files;
}

TEST(ClientShotsHomeTest, TheNextRunInAHomeFolderKeepsWhatTheFirstStartWrote) {
  test_support::TempFolder temp("clientshots_home_");
  ASSERT_TRUE(temp.Made());
  ClientShotsOptions options;
  ClientShots::UseStandInData(&options);
  options.script = STANDIN_WALK_SCRIPT;
  options.folder = temp.PathOf("shots");
  options.until = "Title";
  options.maxFrames = 36000;
  options.pictures = false;
  options.countCallsOnly = true;
  options.home = temp.PathOf("home");
  std::string report, error;
  ASSERT_TRUE(ClientShots::Run(options, &report, &error)) << error;
  EXPECT_NE(report.find("the run ended in 'Title'"), std::string::npos) << report;
  const std::map<std::string, fs::file_time_type> first = FilesUnder(options.home);
  ASSERT_FALSE(first.empty()) << "the first start wrote nothing to its home";

  report.clear();
  ASSERT_TRUE(ClientShots::Run(options, &report, &error)) << error;
  EXPECT_NE(report.find("the run ended in 'Title'"), std::string::npos) << report;
  const std::map<std::string, fs::file_time_type> second = FilesUnder(options.home);
  for (const auto& [name, written] : first) {
    SCOPED_TRACE(name);
    if (fs::path(name).extension() == ".log") continue;  // a log grows with every run
    const auto found = second.find(name);
    ASSERT_NE(found, second.end()) << "gone after the second start";
    EXPECT_EQ(found->second, written) << "written again by the second start";
  }
}

}  // namespace clientshots_home_test
