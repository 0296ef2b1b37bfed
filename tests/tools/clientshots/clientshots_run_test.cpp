// The built clientshots program on the front-end walk: pictures at the
// monitor's size, the title's not one colour, a value tree beside each
// with its texts translated.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tools/viewkit/png_picture.h"

#ifndef CLIENTSHOTS_PATH
#error "CLIENTSHOTS_PATH names the clientshots program"
#endif

namespace clientshots_run_test {

namespace fs = std::filesystem;

// The program's exit status and what it printed (both streams).
int RunShots(const std::string& arguments, std::string* output) {
  FILE* pipe = popen(("'" CLIENTSHOTS_PATH "' " + arguments + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) output->append(buffer, n);
  return pclose(pipe);
}

TEST(ClientShotsRunTest, TheWalkToTheOptionsMenuGivesPicturesOfTheMonitorsSizeAndValueTrees) {
  test_support::TempFolder temp("clientshots_run_");
  ASSERT_TRUE(temp.Made());
  const std::string out = temp.Path() + "/shots";
  std::string output;
  const int status = RunShots("'" STANDIN_WALK_SCRIPT "' '" + out + "' --until Options --max-frames 36000", &output);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  ASSERT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_NE(output.find("the run ended in 'Options'"), std::string::npos) << output;

  std::vector<std::string> pictures;
  for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
    if (entry.path().extension() == ".png") pictures.push_back(entry.path().filename().string());
  }
  std::sort(pictures.begin(), pictures.end());
  ASSERT_GE(pictures.size(), 2u) << output;
  EXPECT_EQ(pictures.front().rfind("01-Title-", 0), 0u) << pictures.front();
  EXPECT_EQ(pictures.back().rfind("-Options-", 2), 2u) << pictures.back();
  bool translated = false;
  for (const std::string& name : pictures) {
    SCOPED_TRACE(name);
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> rgba = ReadRgbaPngFile(out + "/" + name, &width, &height);
    ASSERT_FALSE(rgba.empty());
    EXPECT_EQ(width, 1280u);
    EXPECT_EQ(height, 720u);
    // Its value tree: "NN-<movie>.txt", the movie's root first, its texts
    // last.
    const std::string number = name.substr(0, 3);
    const std::string movie = name.substr(name.rfind('-') + 1, name.size() - name.rfind('-') - 5);
    const std::string tree = test_support::ReadWholeFile(out + "/" + number + movie + ".txt");
    EXPECT_EQ(tree.rfind("'" + movie + "' in '", 0), 0u) << tree.substr(0, 200);
    EXPECT_NE(tree.find("\n_root = "), std::string::npos) << tree.substr(0, 200);
    EXPECT_NE(tree.find("\n[texts shown]\n"), std::string::npos) << tree.substr(0, 200);
    // The text fields show their translations, never a token.
    EXPECT_EQ(tree.find(" text u\"$"), std::string::npos) << tree;
    translated |= tree.find(" text u\"Hello, Commander!\"") != std::string::npos ||
                  tree.find(" text u\"Main Menu\"") != std::string::npos;
  }
  EXPECT_TRUE(translated) << "no picture's tree shows a translated title";
  // The title screen is drawn: more than one colour.
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> title = ReadRgbaPngFile(out + "/" + pictures.front(), &width, &height);
  std::set<uint32_t> colours;
  for (size_t i = 0; i + 3 < title.size() && colours.size() < 2; i += 4) {
    colours.insert(uint32_t{title[i]} | uint32_t{title[i + 1]} << 8 | uint32_t{title[i + 2]} << 16 |
                   uint32_t{title[i + 3]} << 24);
  }
  EXPECT_GE(colours.size(), 2u) << "the title picture is one colour";
  const std::string log = test_support::ReadWholeFile(out + "/client.log");
  EXPECT_NE(log.find("State machine 'StandInMainFlow' entering 'Title'"), std::string::npos);
  // The title menu's call, with the translation of each token.
  EXPECT_NE(log.find("UI BasicMenu.SetData {title: \"$MENU_title;\" = \"Main Menu\", items: [{label: \"$MENU_play;\" "
                     "= \"Play\""),
            std::string::npos);
}

// The script's path goes into the client's configuration as text: one that
// would change its markup is refused before anything runs.
TEST(ClientShotsRunTest, AScriptPathThatWouldChangeTheConfigurationIsRefused) {
  test_support::TempFolder temp("clientshots_path_");
  ASSERT_TRUE(temp.Made());
  const std::string script = temp.Path() + "/walk<Backend>evdev&.script";
  test_support::WriteWholeFile(script, "wait 10\n");
  std::string output;
  const int status = RunShots("'" + script + "' '" + temp.Path() + "/shots'", &output);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 1) << output;
  EXPECT_NE(output.find("the script's path may not hold"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(temp.Path() + "/shots/client.log"));
}

// A base overlay's name goes into the configuration and names a file of
// the run's data: anything but a plain name is refused before the run.
TEST(ClientShotsRunTest, ABaseOverlayThatIsNotAPlainNameIsRefused) {
  test_support::TempFolder temp("clientshots_base_");
  ASSERT_TRUE(temp.Made());
  const std::string script = temp.Path() + "/walk.script";
  test_support::WriteWholeFile(script, "wait 10\n");
  for (const char* name : {"../StandInBase", "StandIn</BaseOverlay>", "Stand In", ""}) {
    std::string output;
    const int status = RunShots("'" + script + "' '" + temp.Path() + "/shots' --base '" + name + "'", &output);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << name << ": " << output;
    EXPECT_NE(output.find("the base overlay's name may hold only"), std::string::npos) << name << ": " << output;
    EXPECT_FALSE(fs::exists(temp.Path() + "/shots/client.log")) << name;
  }
}

}  // namespace clientshots_run_test
