// The developer tools' runs through their menu (the developer overlay and
// the tools' input scripts, as scripts/run --dev plays them), pictures
// taken at their log lines on a 512 x 288 monitor: the galaxy analyzer's
// mass image once its report is written, the planet editor's planet and
// its preview.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tools/clientshots/client_shots.h"
#include "tools/viewkit/png_picture.h"

#ifndef DEV_TOOL_SCRIPTS
#error "DEV_TOOL_SCRIPTS names the folder of the developer tools' input scripts"
#endif

namespace clientshots_dev_tools_test {

namespace fs = std::filesystem;

constexpr uint32_t kWidth = 512, kHeight = 288;

// A picture of the run, read back: its pixels as RGBA rows.
struct Picture {
  std::string name;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* At(uint32_t x, uint32_t y) const { return &rgba[(size_t{y} * width + x) * 4]; }
  bool SameColour(const Picture& other, uint32_t x, uint32_t y) const {
    return std::equal(At(x, y), At(x, y) + 3, other.At(x, y));
  }
};

// The run's picture whose name starts with `number` ("01-"); none: empty.
Picture PictureNumbered(const std::string& folder, const std::string& number) {
  Picture picture;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string file = entry.path().filename().string();
    if (entry.path().extension() != ".png" || file.rfind(number, 0) != 0) continue;
    picture.name = file;
    picture.rgba = ReadRgbaPngFile(entry.path().string(), &picture.width, &picture.height);
  }
  return picture;
}

// The tool's run with pictures at the lines; its report.
std::string RunTool(const test_support::TempFolder& temp, const char* tool, std::vector<std::string> lines) {
  ClientShotsOptions options;
  ClientShots::UseStandInData(&options);
  options.script = std::string(DEV_TOOL_SCRIPTS) + "/dev-" + tool + ".script";
  options.baseOverlay = "StandInDevTools";
  options.folder = temp.PathOf("shots");
  options.lines = std::move(lines);
  options.width = kWidth;
  options.height = kHeight;
  options.maxFrames = 360000;  // the hang guard
  std::string report, error;
  EXPECT_TRUE(ClientShots::Run(options, &report, &error)) << error;
  EXPECT_NE(report.find("the run ended at the last awaited log line"), std::string::npos) << report;
  return report;
}

// A picture once the analyzer enters its state, before any slice is
// walked, and one once its figures are logged and its report written: the
// mass image is the square of full height at the right edge, one cell per
// pixel of its 16 x 16 grid (point sampled), each slice's cell grey with
// its share of the total mass and the others black.
TEST(ClientShotsRunTest, TheGalaxyAnalyzersMassImageIsDrawnGreyOnceItsReportIsWritten) {
  test_support::TempFolder temp("clientshots_analyzer_");
  ASSERT_TRUE(temp.Made());
  const std::string report =
      RunTool(temp, "galaxy-analyzer", {"entering 'DebugGalaxyConstruct'", "GalaxyAnalyzer: Total Stars: "});
  const Picture before = PictureNumbered(temp.PathOf("shots"), "01-");
  const Picture after = PictureNumbered(temp.PathOf("shots"), "02-");
  ASSERT_FALSE(before.rgba.empty()) << report;
  ASSERT_FALSE(after.rgba.empty()) << report;
  EXPECT_EQ(before.name.rfind("01-DebugGalaxyConstruct-", 0), 0u) << before.name;
  ASSERT_EQ(after.width, kWidth);
  ASSERT_EQ(after.height, kHeight);

  constexpr uint32_t kSide = 16;
  const uint32_t cell = kHeight / kSide, left = kWidth - kHeight;
  uint32_t greyCells = 0, shares = 0;
  for (uint32_t row = 0; row < kSide; ++row) {
    for (uint32_t column = 0; column < kSide; ++column) {
      SCOPED_TRACE(testing::Message() << "cell " << column << ", " << row);
      const uint32_t x = left + column * cell + cell / 2, y = row * cell + cell / 2;
      const uint8_t* pixel = after.At(x, y);
      // Every cell is one of the image's pixels, grey or black, to its
      // corners.
      ASSERT_TRUE(pixel[0] == pixel[1] && pixel[1] == pixel[2])
          << int{pixel[0]} << " " << int{pixel[1]} << " " << int{pixel[2]};
      EXPECT_TRUE(std::equal(pixel, pixel + 3, after.At(left + column * cell + 1, row * cell + 1)));
      if (pixel[0] == 0) continue;
      ++greyCells;
      shares += pixel[0];
      // Not there before the walk.
      EXPECT_FALSE(before.SameColour(after, x, y));
    }
  }
  // The region's 16 slices, whose shares make up the whole mass (each
  // grey level within 1 / 255 of its share).
  EXPECT_EQ(greyCells, 16u);
  EXPECT_GE(shares + greyCells, 255u);
  EXPECT_LE(shares, 255u + greyCells);
}

// The default planet, its rebuild, then the preview (2048 x 2048). The
// rebuilt planet is a disc at the picture's centre over the backdrop: the
// sphere of radius 1 three radii ahead of the camera, seen through the
// main view's 70 degree field (of the picture's height), so its outline's
// radius is the half height times tan(asin(1 / 3)) / tan(35 degrees); its
// surface, the default document's constant white, unlit, is one colour
// well inside it, brighter than all the picture away from it. The preview
// replaces the planet as a square of full height at the picture's centre
// in that white, opaque; the rebuilt planet's picture does not hold that
// square.
TEST(ClientShotsRunTest, ThePlanetIsDrawnAsACentredDiscAndItsPreviewAsACentredSquareOfFullHeight) {
  test_support::TempFolder temp("clientshots_planet_");
  ASSERT_TRUE(temp.Made());
  const std::string report =
      RunTool(temp, "planet-editor",
              {"PlanetEditor: planet built", "PlanetEditor: planet built", "PlanetEditor: preview generated"});
  const Picture rebuilt = PictureNumbered(temp.PathOf("shots"), "02-");
  const Picture preview = PictureNumbered(temp.PathOf("shots"), "03-");
  ASSERT_FALSE(rebuilt.rgba.empty()) << report;
  ASSERT_FALSE(preview.rgba.empty()) << report;
  EXPECT_EQ(preview.name.rfind("03-DebugPlanetEditor-", 0), 0u) << preview.name;
  ASSERT_EQ(rebuilt.width, kWidth);
  ASSERT_EQ(rebuilt.height, kHeight);
  ASSERT_EQ(preview.width, kWidth);
  ASSERT_EQ(preview.height, kHeight);

  const double kPi = 3.14159265358979323846;
  const double radius = kHeight / 2.0 * std::tan(std::asin(1.0 / 3.0)) / std::tan(35.0 * kPi / 180.0);
  const uint8_t* centre = rebuilt.At(kWidth / 2, kHeight / 2);
  EXPECT_TRUE(centre[0] == centre[1] && centre[1] == centre[2])
      << int{centre[0]} << " " << int{centre[1]} << " " << int{centre[2]};
  uint32_t inside = 0, offInside = 0, outside = 0, notDarker = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const double d = std::hypot(x + 0.5 - kWidth / 2.0, y + 0.5 - kHeight / 2.0) / radius;
      const uint8_t* pixel = rebuilt.At(x, y);
      if (d < 0.6) {
        ++inside;
        offInside += !std::equal(pixel, pixel + 3, centre);
      } else if (d > 1.15) {
        ++outside;
        notDarker += std::max({pixel[0], pixel[1], pixel[2]}) >= centre[0];
      }
    }
  }
  ASSERT_GT(inside, 0u);
  ASSERT_GT(outside, 0u);
  EXPECT_EQ(offInside, 0u) << "pixels well inside the disc that are not the centre's colour";
  EXPECT_EQ(notDarker, 0u) << "pixels away from the disc as bright as it";

  const uint32_t left = (kWidth - kHeight) / 2, right = left + kHeight;
  const uint8_t kWhite[4] = {255, 255, 255, 255};
  uint32_t off = 0, whiteBefore = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = left; x < right; ++x) {
      off += !std::equal(kWhite, kWhite + 4, preview.At(x, y));
      whiteBefore += std::equal(kWhite, kWhite + 4, rebuilt.At(x, y));
    }
  }
  EXPECT_EQ(off, 0u) << "pixels of the preview's square that are not its colour";
  EXPECT_LT(whiteBefore, kHeight * kHeight) << "the square was there before the preview";
}

}  // namespace clientshots_dev_tools_test
