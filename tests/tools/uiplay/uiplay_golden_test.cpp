// The stand-in greeting movie played from the overlays built from its
// sources, checked against its golden report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tools/standin_startup/startup_pack.h"
#include "tools/uimovie/ui_movie_compiler.h"
#include "tools/uiplay/ui_play.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(UIPlayGolden, StandInHelloMatchesItsReport) {
  test_support::TempFolder temp("uiplay_golden_");
  ASSERT_TRUE(temp.Made());
  std::filesystem::create_directories(temp.Path() + "/ui");
  std::filesystem::create_directories(temp.Path() + "/strings");
  std::string error;
  std::vector<StartupItem> movies;
  for (const char* name : {"StandInHello", "MainFonts"}) {
    sui::MovieData data;
    ASSERT_TRUE(UIMovieCompiler::Compile(ReadText(std::string(STANDIN_UI_SOURCE "/") + name + ".xml"), &data, &error))
        << name << ": " << error;
    movies.push_back(UIMovieCompiler::MovieItem(name, sui::WriteMovie(data)));
  }
  ASSERT_TRUE(StartupPack::WriteOverlay(temp.Path() + "/ui/StandInUI", movies, &error)) << error;
  std::vector<StartupItem> strings;
  ASSERT_TRUE(StartupPack::LocalisedStrings(ReadText(STANDIN_UI_SOURCE "/Strings.xml"), &strings, &error)) << error;
  ASSERT_TRUE(StartupPack::WriteOverlay(temp.Path() + "/strings/UK", strings, &error)) << error;

  UIPlayOptions options;
  options.overlay = temp.Path() + "/ui/StandInUI.ovl";
  options.strings = temp.Path() + "/strings/UK.ovl";
  options.movie = "StandInHello";
  options.frames = 3;
  std::string report;
  ASSERT_TRUE(UIPlay::Run(options, &report, &error)) << error;
  const std::string golden = ReadText(UIPLAY_GOLDEN);
  if (report != golden) {
    const std::string actual = ::testing::TempDir() + "StandInHello.actual";
    std::ofstream(actual, std::ios::binary) << report;
    ADD_FAILURE() << "the report differs from " << UIPLAY_GOLDEN << "; this run's report is in " << actual;
  }
}

}  // namespace
