// The galaxy map tool's command line, its camera's culling volume and a run
// over the stand-in galaxy that writes its draw records.
#include "tools/galaxymap/galaxy_map_tool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "game/galaxymap/map_camera_controller.h"
#include "tests/support/temp_folder.h"

namespace galaxy_map_tool_test {
namespace {

using galaxy_map_tool::Options;

bool Parse(const std::vector<const char*>& args, Options* out, std::string* error) {
  std::vector<const char*> argv{"galaxymap"};
  argv.insert(argv.end(), args.begin(), args.end());
  return galaxy_map_tool::ParseArguments(static_cast<int>(argv.size()), argv.data(), out, error);
}

TEST(GalaxyMapToolArguments, OptionsAreReadAndBadValuesRefusedWithTheirReason) {
  Options options;
  std::string error;
  ASSERT_TRUE(Parse({}, &options, &error)) << error;
  EXPECT_EQ(options.focus, "Sol");
  EXPECT_EQ(options.width, 1280u);
  EXPECT_EQ(options.height, 720u);
  EXPECT_EQ(options.frames, 0u) << "until complete";
  EXPECT_TRUE(options.records.empty());

  ASSERT_TRUE(
      Parse({"--focus", "Sirius", "--size", "320x180", "--frames", "12", "--distance", "2.5", "--records", "out.txt"},
            &options, &error))
      << error;
  EXPECT_EQ(options.focus, "Sirius");
  EXPECT_EQ(options.width, 320u);
  EXPECT_EQ(options.height, 180u);
  EXPECT_EQ(options.frames, 12u);
  EXPECT_EQ(options.distance, 2.5f);
  EXPECT_EQ(options.records, "out.txt");

  struct Case {
    std::vector<const char*> args;
    const char* reason;
  };
  const Case cases[] = {
      {{"--fokus", "Sol"}, "unknown option \"--fokus\""},
      {{"--focus"}, "--focus needs a value"},
      {{"--focus", ""}, "--focus needs a system name"},
      {{"--size", "320"}, "--size wants WIDTHxHEIGHT (1 to 8192 each), not \"320\""},
      {{"--size", "320x"}, "--size wants WIDTHxHEIGHT (1 to 8192 each), not \"320x\""},
      {{"--size", "0x180"}, "--size wants WIDTHxHEIGHT (1 to 8192 each), not \"0x180\""},
      {{"--size", "8193x180"}, "--size wants WIDTHxHEIGHT (1 to 8192 each), not \"8193x180\""},
      {{"--size", "-320x180"}, "--size wants WIDTHxHEIGHT (1 to 8192 each), not \"-320x180\""},
      {{"--size", "320x180x2"}, "--size wants WIDTHxHEIGHT (1 to 8192 each), not \"320x180x2\""},
      {{"--frames", "0"}, "--frames wants 1 to 2000, not \"0\""},
      {{"--frames", "2001"}, "--frames wants 1 to 2000, not \"2001\""},
      {{"--frames", "5s"}, "--frames wants 1 to 2000, not \"5s\""},
      {{"--distance", "0"}, "--distance wants a positive number of light years, not \"0\""},
      {{"--distance", "nan"}, "--distance wants a positive number of light years, not \"nan\""},
      {{"--distance", "inf"}, "--distance wants a positive number of light years, not \"inf\""},
      {{"--distance", "4ly"}, "--distance wants a positive number of light years, not \"4ly\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    Options untouched;
    untouched.focus = "kept";
    error.clear();
    EXPECT_FALSE(Parse(c.args, &untouched, &error));
    EXPECT_EQ(error, c.reason);
    EXPECT_EQ(untouched.focus, "kept") << "nothing written on a refusal";
  }
}

TEST(GalaxyMapToolViewPlanes, PointsInsideTheCamerasViewAndOutsideEachOfItsSixPlanes) {
  // An orbit camera 40 LY from its focus, pitched above it and turned.
  MapCameraState state;
  state.focus = oVector4(100.0f, 200.0f, 300.0f, 0.0f);
  state.distance = 40.0f;
  state.pitch = 0.5f;
  state.yaw = 0.75f;
  const oMatrix44 camera = MapCameraController::Transform(state);
  const float fov = 1.0471976f, aspect = 2.0f;
  const FrustumPlanes planes = galaxy_map_tool::ViewPlanes(camera, fov, aspect, 0.5f, 1000.0f);
  ASSERT_EQ(planes.planeCount, 6);
  for (uint16_t i = 0; i < planes.planeCount; ++i) {
    const oVector4 n = planes.planes[i];
    EXPECT_NEAR(std::sqrt(n.x() * n.x() + n.y() * n.y() + n.z() * n.z()), 1.0f, 1e-5f) << i;
  }
  // A point at camera coordinates (x right, y up, z ahead).
  auto At = [&camera](float x, float y, float z) {
    return camera.translation + camera.rows[0] * oVector4(x, x, x, x) + camera.rows[1] * oVector4(y, y, y, y) +
           camera.rows[2] * oVector4(z, z, z, z);
  };
  const float ty = std::tan(0.5f * fov), tx = ty * aspect;
  struct Case {
    const char* what;
    oVector4 p;
    int32_t expected;
  };
  const Case cases[] = {
      {"the focus", state.focus, 1},
      {"ahead, near the corner", At(0.95f * tx * 10.0f, -0.95f * ty * 10.0f, 10.0f), 1},
      {"behind the eye", At(0.0f, 0.0f, -10.0f), -1},
      {"closer than the near distance", At(0.0f, 0.0f, 0.25f), -1},
      {"beyond the far distance", At(0.0f, 0.0f, 1001.0f), -1},
      {"right of the view", At(1.05f * tx * 10.0f, 0.0f, 10.0f), -1},
      {"left of the view", At(-1.05f * tx * 10.0f, 0.0f, 10.0f), -1},
      {"above the view", At(0.0f, 1.05f * ty * 10.0f, 10.0f), -1},
      {"below the view", At(0.0f, -1.05f * ty * 10.0f, 10.0f), -1},
      {"wider than tall: inside across, outside up", At(1.5f * ty * 10.0f, 0.0f, 10.0f), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(planes.ContainsPoint(c.p), c.expected);
  }
}

std::string TempPath(const char* leaf) {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  return testing::TempDir() + "galaxymap_" + info->name() + "_" + std::to_string(::getpid()) + "_" + leaf;
}

std::string Slurp(FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, n);
  return text;
}

TEST(GalaxyMapToolRun, AnUnknownFocusFailsWithItsName) {
  Options options;
  options.focus = "Nowhere Near";
  options.width = 64;
  options.height = 36;
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(galaxy_map_tool::Run(options, out, err), 1);
  EXPECT_EQ(Slurp(err), "galaxymap: no system \"Nowhere Near\" in the stand-in galaxy\n");
  EXPECT_EQ(Slurp(out), "");
  std::fclose(out);
  std::fclose(err);
}

// Counts the lines of the records that start with `prefix`.
size_t CountLines(const std::string& text, const std::string& prefix, std::vector<std::string>* lines = nullptr) {
  std::istringstream in(text);
  size_t n = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    ++n;
    if (lines != nullptr) lines->push_back(line);
  }
  return n;
}

TEST(GalaxyMapToolRun, TheRecordsOfTheLastFrameMatchItsSummaryAroundSol) {
  Options options;
  options.width = 320;
  options.height = 180;
  options.frames = 90;  // 1.5 s: every star faded in that the octree made in the first frames
  options.records = TempPath("records.txt");
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  ASSERT_EQ(galaxy_map_tool::Run(options, out, err), 0) << Slurp(err);
  const std::string text = Slurp(out);
  std::fclose(out);
  std::fclose(err);
  const std::string r = test_support::ReadWholeFile(options.records);
  std::remove(options.records.c_str());

  EXPECT_NE(text.find("renderer: 14 effect fragments, offscreen target 160x90\n"), std::string::npos) << text;
  std::vector<std::string> frames;
  ASSERT_EQ(CountLines(text, "frame ", &frames), 90u);
  unsigned frame = 0, generated = 0, total = 0, grid = 0, gridLabels = 0;
  size_t near = 0, far = 0, holes = 0, labels = 0;
  unsigned drawn = 0;
  ASSERT_EQ(std::sscanf(frames.back().c_str(),
                        "frame %u: octree nodes %u/%u generated, stars near %zu far %zu, black holes %zu, drawn %u, "
                        "labels %zu, grid lines %u, grid labels %u",
                        &frame, &generated, &total, &near, &far, &holes, &drawn, &labels, &grid, &gridLabels),
            10)
      << frames.back();
  EXPECT_EQ(frame, 90u);
  EXPECT_GT(generated, 0u);
  EXPECT_LE(generated, total);
  EXPECT_GT(near + far, 10u) << "the stand-in galaxy around Sol";
  EXPECT_EQ(grid, 198u) << "99 lines each way";
  EXPECT_EQ(gridLabels, 13u);
  EXPECT_EQ(CountLines(r, "sprite near "), near);
  EXPECT_EQ(CountLines(r, "sprite far "), far);
  EXPECT_EQ(CountLines(r, "sprite blackhole "), holes);
  EXPECT_EQ(CountLines(r, "grid "), grid);
  EXPECT_EQ(CountLines(r, "label "), labels) << "every label has a named star";
  std::vector<std::string> gridLines;
  ASSERT_EQ(CountLines(r, "gridlabel ", &gridLines), 13u);
  // The centre label on the focus: Sol's coordinates from the map origin.
  EXPECT_EQ(gridLines[6].rfind("gridlabel \"$COORDINATES_3D:#xvalue=0.000000:#yvalue=0.000000:#zvalue=0.000000;\"", 0),
            0u)
      << gridLines[6];
  // The summary's star labels: the generated stars within 10 LY of Sol
  // (catalogue stars have no octree entries), nearest first.
  std::vector<std::string> starLabels;
  ASSERT_GT(CountLines(text, "star label ", &starLabels), 0u) << text;
  float last = 0.0f;
  for (const std::string& line : starLabels) {
    char name[128] = {};
    float distance = -1.0f, alpha = -1.0f;
    ASSERT_EQ(std::sscanf(line.c_str(), "star label \"%127[^\"]\" %f LY alpha %f", name, &distance, &alpha), 3) << line;
    EXPECT_EQ(std::string(name).rfind("Stand-In ", 0), 0u) << line;
    EXPECT_GE(distance, last) << line;
    EXPECT_LE(distance, 10.0f) << line;
    EXPECT_EQ(alpha, 1.0f) << line;
    last = distance;
  }
}

}  // namespace
}  // namespace galaxy_map_tool_test
