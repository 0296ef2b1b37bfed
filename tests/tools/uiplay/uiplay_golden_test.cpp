// The stand-in greeting movie played from the overlays built from its
// sources, checked against its golden report and pictured.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tools/standin_startup/startup_pack.h"
#include "tools/uimovie/ui_movie_compiler.h"
#include "tools/uiplay/ui_play.h"
#include "tools/viewkit/png_picture.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The stand-in movie, texture and string overlays written from their
// sources into a folder; the options that play "StandInHello" from them.
bool WriteOverlays(const std::string& folder, UIPlayOptions* options) {
  std::filesystem::create_directories(folder + "/ui");
  std::filesystem::create_directories(folder + "/strings");
  std::string error;
  std::vector<StartupItem> movies;
  for (const char* name : {"StandInHello", "MainFonts", "StandInPanel"}) {
    sui::MovieData data;
    EXPECT_TRUE(UIMovieCompiler::Compile(ReadText(std::string(STANDIN_UI_SOURCE "/") + name + ".xml"), &data, &error))
        << name << ": " << error;
    movies.push_back(UIMovieCompiler::MovieItem(name, sui::WriteMovie(data)));
    UIMovieDefinition definition;
    bool present = false;
    EXPECT_TRUE(UIMovieCompiler::DefinitionOf(ReadText(std::string(STANDIN_UI_SOURCE "/") + name + ".xml"), name,
                                              &definition, &present, &error))
        << name << ": " << error;
    if (present) movies.push_back(UIMovieCompiler::DefinitionItem(definition, &error));
  }
  EXPECT_TRUE(UIMovieCompiler::IconItems(ReadText(STANDIN_UI_SOURCE "/Icons.xml"), &movies, &error)) << error;
  if (!StartupPack::WriteOverlay(folder + "/ui/StandInUI", movies, &error)) {
    ADD_FAILURE() << error;
    return false;
  }
  std::vector<StartupItem> strings;
  if (!StartupPack::LocalisedStrings(ReadText(STANDIN_UI_SOURCE "/Strings.xml"), &strings, &error) ||
      !StartupPack::WriteOverlay(folder + "/strings/UK", strings, &error)) {
    ADD_FAILURE() << error;
    return false;
  }
  PackWriterOutput textures;
  if (!UIMovieCompiler::WriteStandInTextures(&textures, &error) ||
      !textures.WriteFiles(folder + "/ui/StandInUITextures")) {
    ADD_FAILURE() << "the textures: " << error;
    return false;
  }
  options->overlay = folder + "/ui/StandInUI.ovl";
  options->textures = folder + "/ui/StandInUITextures.ovl";
  options->strings = folder + "/strings/UK.ovl";
  options->movie = "StandInHello";
  options->frames = 3;
  return true;
}

// The movie loop on the overlays' real bytes: the host, the manager's jobs,
// the definition item, a movie binding and a proxy, the movie's natives.
TEST(UIPlayGolden, TheManagerRunMatchesItsReport) {
  test_support::TempFolder temp("uiplay_manager_golden_");
  ASSERT_TRUE(temp.Made());
  UIPlayOptions written;
  ASSERT_TRUE(WriteOverlays(temp.Path(), &written));
  UIManagerPlayOptions options;
  options.overlay = written.overlay;
  options.strings = written.strings;
  options.movie = "StandInHello";
  std::string report, error;
  ASSERT_TRUE(UIPlay::RunManager(options, &report, &error)) << error;
  const std::string goldenPath =
      (std::filesystem::path(UIPLAY_GOLDEN).parent_path() / "StandInHelloManager.golden").string();
  if (report != ReadText(goldenPath)) {
    const std::string actual = ::testing::TempDir() + "StandInHelloManager_" + std::to_string(getpid()) + ".actual";
    std::ofstream(actual, std::ios::binary) << report;
    ADD_FAILURE() << "the report differs from " << goldenPath << "; this run's report is in " << actual;
  }
  // A movie without a definition item is refused.
  options.movie = "MainFonts";
  EXPECT_FALSE(UIPlay::RunManager(options, &report, &error));
  EXPECT_EQ(error, "movie \"MainFonts\" has no definition");
}

// The companions panel on real bytes: the Tweener eases its block, the
// ParticleSystem's emitter takes its sparks, its texts show formatted
// parameters through the installed number formatter.
TEST(UIPlayGolden, TheCompanionsPanelMatchesItsReport) {
  test_support::TempFolder temp("uiplay_panel_golden_");
  ASSERT_TRUE(temp.Made());
  UIPlayOptions written;
  ASSERT_TRUE(WriteOverlays(temp.Path(), &written));
  UIManagerPlayOptions options;
  options.overlay = written.overlay;
  options.strings = written.strings;
  options.movie = "StandInPanel";
  options.frames = 14;
  std::string report, error;
  ASSERT_TRUE(UIPlay::RunManager(options, &report, &error)) << error;
  const std::string goldenPath =
      (std::filesystem::path(UIPLAY_GOLDEN).parent_path() / "StandInPanelManager.golden").string();
  if (report != ReadText(goldenPath)) {
    const std::string actual = ::testing::TempDir() + "StandInPanelManager_" + std::to_string(getpid()) + ".actual";
    std::ofstream(actual, std::ios::binary) << report;
    ADD_FAILURE() << "the report differs from " << goldenPath << "; this run's report is in " << actual;
  }
}

TEST(UIPlayGolden, StandInHelloMatchesItsReport) {
  test_support::TempFolder temp("uiplay_golden_");
  ASSERT_TRUE(temp.Made());
  UIPlayOptions options;
  ASSERT_TRUE(WriteOverlays(temp.Path(), &options));
  std::string report, error;
  ASSERT_TRUE(UIPlay::Run(options, &report, &error)) << error;
  const std::string golden = ReadText(UIPLAY_GOLDEN);
  if (report != golden) {
    const std::string actual = ::testing::TempDir() + "StandInHello_" + std::to_string(getpid()) + ".actual";
    std::ofstream(actual, std::ios::binary) << report;
    ADD_FAILURE() << "the report differs from " << UIPLAY_GOLDEN << "; this run's report is in " << actual;
  }
}

// A texel of the stand-in icon texture (B, G, R, A bytes) over the panel's
// colour, as blend mode 0 mixes them (alpha composition keeps alpha 1).
std::array<int, 4> IconOverPanel(uint32_t x, uint32_t y) {
  for (const TextureWriterDesc& t : UIMovieCompiler::StandInTextures()) {
    if (t.name != "StandInIcon") continue;
    const std::vector<uint8_t> texels = TextureLevelSetData(t, 0);
    const uint8_t* p = &texels[(size_t{y} * t.levelSets[0].width + x) * 4];
    const double a = p[3] / 255.0;
    const double panel[3] = {21, 28, 42};
    const int rgb[3] = {p[2], p[1], p[0]};
    std::array<int, 4> out{};
    for (int c = 0; c < 3; ++c)
      out[static_cast<size_t>(c)] = static_cast<int>(std::lround(rgb[c] * a + panel[c] * (1 - a)));
    out[3] = 255;
    return out;
  }
  return {};
}

TEST(UIPlayGolden, ThePictureShowsTheLastFrame) {
  test_support::TempFolder temp("uiplay_png_");
  ASSERT_TRUE(temp.Made());
  UIPlayOptions options;
  ASSERT_TRUE(WriteOverlays(temp.Path(), &options));
  options.png = temp.Path() + "/frame.png";
  std::string report, error;
  ASSERT_TRUE(UIPlay::Run(options, &report, &error)) << error;
  EXPECT_NE(report.find("[picture]\n  " + options.png + ", 1280 x 720\n"), std::string::npos) << report;
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> rgba = ReadRgbaPngFile(options.png, &width, &height);
  ASSERT_EQ(width, 1280u);
  ASSERT_EQ(height, 720u);
  // The stage drawn at its own size from the top left: the panel's 400 x
  // 200 rectangle at (120, 80), the icon (its image replaced by the 4 x 4
  // "StandInIcon" texture) eight times its size at (460, 100), the glow
  // added over the panel at (320, 200), the texts at (136, 100) and (136,
  // 128) in the built-in font.
  struct Probe {
    const char* what;
    uint32_t x, y;
    std::array<int, 4> rgba;
  };
  const Probe probes[] = {
      {"the black background", 100, 100, {0, 0, 0, 255}},
      {"the panel's rectangle (alpha 0xE0 over black)", 300, 250, {21, 28, 42, 255}},
      {"the icon at texel (1, 1)'s centre", 471, 111, IconOverPanel(1, 1)},
      {"the glow added to the panel", 350, 205, {149, 124, 76, 255}},
      {"right of the panel", 600, 150, {0, 0, 0, 255}},
      {"the title's first glyph pixel (white, the glyph scale 2)", 136, 100, {255, 255, 255, 255}},
      {"between the title's glyph rows", 136, 115, {21, 28, 42, 255}},
      {"the status text in its font tag's colour", 136, 128, {0x80, 0xFF, 0x80, 255}},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    const uint8_t* pixel = &rgba[(size_t{p.y} * width + p.x) * 4];
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(pixel[c], p.rgba[static_cast<size_t>(c)], 2) << "channel " << c;
  }

  options.png = temp.Path() + "/no such folder/frame.png";
  EXPECT_FALSE(UIPlay::Run(options, &report, &error));
  EXPECT_EQ(error, "cannot write " + options.png);
}

}  // namespace
