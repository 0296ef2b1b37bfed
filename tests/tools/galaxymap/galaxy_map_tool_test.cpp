// The galaxy map tool's command line, its camera's culling volume and a run
// over the stand-in galaxy that writes its draw records.
#include "tools/galaxymap/galaxy_map_tool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/galaxymap/map_camera_controller.h"
#include "tests/support/temp_folder.h"
#include "tools/galaxymap/galaxy_map_ui_client.h"
#include "tools/viewkit/png_picture.h"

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
  EXPECT_TRUE(options.route.empty()) << "no route plotted";
  EXPECT_EQ(options.jump, 15.0f);

  ASSERT_TRUE(Parse({"--focus", "Sirius", "--size", "320x180", "--frames", "12", "--distance", "2.5", "--records",
                     "out.txt", "--route", "Stand-In Reach EL-Y d151", "--jump", "7.5"},
                    &options, &error))
      << error;
  EXPECT_EQ(options.route, "Stand-In Reach EL-Y d151");
  EXPECT_EQ(options.jump, 7.5f);
  EXPECT_EQ(options.focus, "Sirius");
  EXPECT_EQ(options.width, 320u);
  EXPECT_EQ(options.height, 180u);
  EXPECT_EQ(options.frames, 12u);
  EXPECT_EQ(options.distance, 2.5f);
  EXPECT_EQ(options.records, "out.txt");
  EXPECT_TRUE(options.system.empty());
  EXPECT_TRUE(options.png.empty());
  EXPECT_FALSE(options.orrery);
  ASSERT_TRUE(Parse({"--orrery", "--system", "Sol"}, &options, &error)) << error;
  EXPECT_TRUE(options.orrery) << "a flag without a value";
  EXPECT_EQ(options.system, "Sol");
  ASSERT_TRUE(Parse({"--png", "sol.png", "--system", "Sol"}, &options, &error)) << error;
  EXPECT_EQ(options.png, "sol.png") << "in either order";
  ASSERT_TRUE(Parse({"--focus", "Sol", "--png", "map.png"}, &options, &error)) << error;
  EXPECT_EQ(options.png, "map.png") << "the map's picture";
  ASSERT_TRUE(Parse({"--sky", "--focus", "Sirius", "--png", "sky.png"}, &options, &error)) << error;
  EXPECT_TRUE(options.sky) << "a flag without a value";
  EXPECT_EQ(options.png, "sky.png");
  ASSERT_TRUE(Parse({"--script", "walk.txt", "--ui", "--route", "Sirius"}, &options, &error)) << error;
  EXPECT_FALSE(options.sky);
  EXPECT_TRUE(options.ui);
  EXPECT_EQ(options.script, "walk.txt");
  EXPECT_EQ(options.route, "Sirius");
  ASSERT_TRUE(Parse({"--ui", "--png", "ribbons.png", "--trade", "Sirius"}, &options, &error)) << error;
  EXPECT_EQ(options.trade, "Sirius");
  EXPECT_EQ(options.png, "ribbons.png");
  ASSERT_TRUE(Parse({"--ui", "--script", "walk.txt", "--png", "map.png"}, &options, &error)) << error;
  EXPECT_EQ(options.png, "map.png") << "the map in the client's picture";

  struct Case {
    std::vector<const char*> args;
    const char* reason;
  };
  const Case cases[] = {
      {{"--fokus", "Sol"}, "unknown option \"--fokus\""},
      {{"--sky", "--ui"}, "--sky goes with --focus, --size, --distance and --png only"},
      {{"--sky", "--route", "Sirius"}, "--sky goes with --focus, --size, --distance and --png only"},
      {{"--system", "Sol", "--sky"}, "--sky goes with --focus, --size, --distance and --png only"},
      {{"--sky", "--frames", "5"}, "--sky goes with --focus, --size, --distance and --png only"},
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
      {{"--route"}, "--route needs a value"},
      {{"--route", ""}, "--route needs a system name"},
      {{"--jump", "0"}, "--jump wants a positive number of light years, not \"0\""},
      {{"--jump", "-15"}, "--jump wants a positive number of light years, not \"-15\""},
      {{"--jump", "nan"}, "--jump wants a positive number of light years, not \"nan\""},
      {{"--system"}, "--system needs a value"},
      {{"--system", ""}, "--system needs a system name"},
      {{"--orrery", "--system"}, "--system needs a value"},
      {{"--system", "Sol", "--png"}, "--png needs a value"},
      {{"--system", "Sol", "--png", ""}, "--png needs a file name"},
      {{"--png", "sol.png", "--orrery"}, "--png goes with --system, --trade, --ui or the map of --focus"},
      {{"--ui", "--trade"}, "--trade needs a value"},
      {{"--ui", "--trade", ""}, "--trade needs a system name"},
      {{"--trade", "Sirius"}, "--trade goes with --ui alone"},
      {{"--ui", "--trade", "Sirius", "--route", "Sol"}, "--trade goes with --ui alone"},
      {{"--ui", "--trade", "Sirius", "--script", "walk.txt"}, "--trade goes with --ui alone"},
      {{"--ui", "--script"}, "--script needs a value"},
      {{"--ui", "--script", ""}, "--script needs a file name"},
      {{"--script", "walk.txt"}, "--script goes with --ui"},
      {{"--ui", "--route", "Sirius", "--jump", "15"}, "--jump does not go with --ui: the ship's drive gives the range"},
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

// The map panels' script: one step a line, comments and blank lines left
// out, every line that cannot be read refused by its number.
TEST(GalaxyMapToolUiScript, StepsAreReadAndALineThatCannotBeReadIsNamed) {
  std::istringstream good(
      "# to Sirius\n"
      "find  Sirius  \r\n"
      "\n"
      "button 4   # select\n"
      "option 3 1\n"
      "wait 6000\n"
      "find Stand-In Reach EL-Y d151\n"
      "exit\n"
      "point  Rigil Kentaurus \n"
      "click\n"
      "away\n"
      "cargo 12.5\n"
      "reached  Stand-In Reach EL-Y d129 \n"
      "survey paths 15 200 pairs.txt paths.log\n"
      "survey economy systems.txt economy.csv\n"
      "survey inkblot 5 50 12 centre.txt ink.txt\n");
  std::vector<galaxy_map_tool::UiStep> steps;
  std::string error;
  ASSERT_TRUE(galaxy_map_tool::ParseUiScript(good, &steps, &error)) << error;
  ASSERT_EQ(steps.size(), 14u);
  EXPECT_EQ(steps[0].verb, "find");
  EXPECT_EQ(steps[0].text, "Sirius") << "the name without the spaces around it";
  EXPECT_EQ(steps[1].verb, "button");
  EXPECT_EQ(steps[1].a, 4);
  EXPECT_EQ(steps[2].a, 3);
  EXPECT_EQ(steps[2].b, 1);
  EXPECT_EQ(steps[3].a, 6000);
  EXPECT_EQ(steps[4].text, "Stand-In Reach EL-Y d151") << "a name of several words";
  EXPECT_EQ(steps[5].verb, "exit");
  EXPECT_EQ(steps[6].verb, "point");
  EXPECT_EQ(steps[6].text, "Rigil Kentaurus");
  EXPECT_EQ(steps[7].verb, "click");
  EXPECT_EQ(steps[8].verb, "away");
  EXPECT_EQ(steps[9].verb, "cargo");
  EXPECT_EQ(steps[9].x, 12.5f) << "the tonnes aboard";
  EXPECT_EQ(steps[10].verb, "reached");
  EXPECT_EQ(steps[10].text, "Stand-In Reach EL-Y d129");
  EXPECT_EQ(steps[11].text, "paths");
  EXPECT_EQ(steps[11].x, 15.0f) << "the jump range";
  EXPECT_EQ(steps[11].y, 200.0f) << "the longest route";
  EXPECT_EQ(steps[11].list, "pairs.txt");
  EXPECT_EQ(steps[11].out, "paths.log");
  EXPECT_EQ(steps[12].text, "economy");
  EXPECT_EQ(steps[12].out, "economy.csv");
  EXPECT_EQ(steps[13].text, "inkblot");
  EXPECT_EQ(steps[13].x, 5.0f) << "the island radius";
  EXPECT_EQ(steps[13].a, 50) << "the island limit";
  EXPECT_EQ(steps[13].y, 12.0f) << "the sphere";

  struct Case {
    const char* script;
    const char* reason;
  };
  const Case cases[] = {
      {"find Sol\npress 4\n", "script line 2: cannot read \"press 4\""},
      {"find\n", "script line 1: cannot read \"find\""},
      {"button\n", "script line 1: cannot read \"button\""},
      {"button -1\n", "script line 1: cannot read \"button -1\""},
      {"button 4x\n", "script line 1: cannot read \"button 4x\""},
      {"button 4 5\n", "script line 1: cannot read \"button 4 5\""},
      {"option 3\n", "script line 1: cannot read \"option 3\""},
      {"wait 6001\n", "script line 1: cannot read \"wait 6001\""},
      {"wait 99999999999\n", "script line 1: cannot read \"wait 99999999999\""},
      {"exit now\n", "script line 1: cannot read \"exit now\""},
      {"point\n", "script line 1: cannot read \"point\""},
      {"click 1\n", "script line 1: cannot read \"click 1\""},
      {"away 0 0\n", "script line 1: cannot read \"away 0 0\""},
      {"reached\n", "script line 1: cannot read \"reached\""},
      {"cargo\n", "script line 1: cannot read \"cargo\""},
      {"cargo -1\n", "script line 1: cannot read \"cargo -1\""},
      {"cargo inf\n", "script line 1: cannot read \"cargo inf\""},
      {"cargo 5 t\n", "script line 1: cannot read \"cargo 5 t\""},
      {"survey paths 15 pairs.txt out.log\n", "script line 1: cannot read \"survey paths 15 pairs.txt out.log\""},
      {"survey paths 0 200 a b\n", "script line 1: cannot read \"survey paths 0 200 a b\""},
      {"survey paths nan 200 a b\n", "script line 1: cannot read \"survey paths nan 200 a b\""},
      {"survey economy systems.txt\n", "script line 1: cannot read \"survey economy systems.txt\""},
      {"survey trade a b\n", "script line 1: cannot read \"survey trade a b\""},
      {"survey inkblot 5 0 12 a b\n", "script line 1: cannot read \"survey inkblot 5 0 12 a b\""},
      {"survey economy a b c\n", "script line 1: cannot read \"survey economy a b c\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::istringstream in(c.script);
    std::vector<galaxy_map_tool::UiStep> read;
    error.clear();
    EXPECT_FALSE(galaxy_map_tool::ParseUiScript(in, &read, &error));
    EXPECT_EQ(error, c.reason);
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
  // The stars are styled by the map panels' filters of the base overlay's
  // map: ramp 0 sizes them and each takes its own colour.
  EXPECT_EQ(text.rfind("star style: the filters of \"GalaxyMap\": size 0.75 to 1.50 at radii up to 10.00, population "
                       "up to 2e+10, 7 ramps\n",
                       0),
            0u)
      << text;
  // The renderer's settings record from the same prototype, its package
  // from the stand-in item set (start check 2 passed once its data loaded).
  EXPECT_NE(text.find("renderer settings: the record of \"GalaxyMap\", its package \"GalaxyMapResources\" loaded; "
                      "region names 0.0 to 100.0 LY, system radii 0.30 (dark 0.20), fades 1.00 1.00 1.00 1.00\n"),
            std::string::npos)
      << text;
  std::vector<std::string> frames;
  ASSERT_EQ(CountLines(text, "frame ", &frames), 90u);
  unsigned frame = 0, generated = 0, total = 0, grid = 0, gridLabels = 0;
  size_t near = 0, far = 0, holes = 0, labels = 0, regionLabels = 0;
  unsigned drawn = 0, layerA = 0, layerB = 0, massive = 0, nebulae = 0;
  size_t darkNebulae = 0, darkSprites = 0;
  const char* const kFrameLine =
      "frame %u: octree nodes %u/%u generated, stars near %zu far %zu, black holes %zu, drawn %u, "
      "labels %zu, grid lines %u, grid labels %u, region labels %zu, milky way points A %u B %u, "
      "dark nebulae %zu (%zu sprites), massive stars %u, nebulae %u";
  // The Milky Way's sets appear once their jobs have published (the tool
  // waits for them after each frame) and stay drawn; the massive stars are
  // the stand-in catalogue's two bright ones (Betelgeuse and Sirius), all
  // drawn at the renderer's 100 %.
  for (size_t i = 1; i < frames.size(); ++i) {
    ASSERT_EQ(std::sscanf(frames[i].c_str(), kFrameLine, &frame, &generated, &total, &near, &far, &holes, &drawn,
                          &labels, &grid, &gridLabels, &regionLabels, &layerA, &layerB, &darkNebulae, &darkSprites,
                          &massive, &nebulae),
              17)
        << frames[i];
    EXPECT_GT(layerA, 0u) << frames[i];
    EXPECT_GT(layerB, 0u) << frames[i];
    EXPECT_EQ(massive, 2u) << frames[i];
  }
  // Volume nebulae lie in the cells loaded around Sol; those the view
  // reaches are drawn once their low-resolution volume has streamed in.
  unsigned loadedVolumes = 0, drawnVolumes = 0;
  const size_t volumesAt = text.find("nebula volumes: ");
  ASSERT_NE(volumesAt, std::string::npos) << text;
  ASSERT_EQ(std::sscanf(text.c_str() + volumesAt, "nebula volumes: %u in the loaded cells, %u drawn", &loadedVolumes,
                        &drawnVolumes),
            2);
  EXPECT_GT(loadedVolumes, 0u);
  EXPECT_EQ(drawnVolumes, nebulae) << "the last frame's boxes";
  EXPECT_GT(drawnVolumes, 0u);
  EXPECT_LE(drawnVolumes, loadedVolumes);
  const unsigned lastA = layerA, lastB = layerB;
  EXPECT_NE(text.find("milky way: set A " + std::to_string(lastA) + " points (step 1066 LY), set B " +
                      std::to_string(lastB) + " points (step 1066 LY)\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(frame, 90u);
  // The points themselves: set A in its 16000 LY slab about the plane over
  // the whole galaxy, set B in the plane's band; set B's level 2 (its blend
  // width a quarter of the 1066 LY step base's hundredfold) in its 12500 LY
  // box about Sol. 3000 LY allow for the jobs' Gaussian scatter.
  std::vector<std::string> layerLines;
  CountLines(r, "milkyway ", &layerLines);
  unsigned inA = 0, inB = 0, levelTwo = 0;
  for (const std::string& line : layerLines) {
    char set = 0;
    float x, y, z, alpha = 0.0f, size = 0.0f, reach = 0.0f, outer = 0.0f, blend = 0.0f;
    ASSERT_EQ(std::sscanf(line.c_str(), "milkyway %c %f %f %f alpha %f size %f radii %f %f blend %f", &set, &x, &y, &z,
                          &alpha, &size, &reach, &outer, &blend),
              9)
        << line;
    EXPECT_GT(alpha, 0.0f) << line;
    EXPECT_LE(alpha, 1.0f) << line;
    EXPECT_GT(size, 0.0f) << line;
    if (set == 'A') {
      ++inA;
      EXPECT_LE(std::fabs(y - 40959.0f), 8000.0f + 3000.0f) << line;
      for (float c : {x, z}) {
        EXPECT_GE(c, -3000.0f) << line;
        EXPECT_LE(c, 103000.0f) << line;
      }
    } else {
      ++inB;
      EXPECT_LE(std::fabs(y - 40959.0f), 640.0f + 3000.0f) << line;
      if (blend == 100.0f * 266.5f) {
        ++levelTwo;
        EXPECT_LE(std::fabs(x - 49985.0f), 6250.0f + 3000.0f) << line;
        EXPECT_LE(std::fabs(z - 24105.0f), 6250.0f + 3000.0f) << line;
      }
    }
  }
  EXPECT_EQ(inA, lastA);
  EXPECT_EQ(inB, lastB);
  EXPECT_GT(levelTwo, 0u) << "set B's nearest level around Sol";
  EXPECT_GT(generated, 0u);
  EXPECT_LE(generated, total);
  EXPECT_GT(near + far, 10u) << "the stand-in galaxy around Sol";
  EXPECT_EQ(grid, 198u) << "99 lines each way";
  EXPECT_EQ(gridLabels, 13u);
  EXPECT_EQ(CountLines(r, "sprite near "), near);
  EXPECT_EQ(CountLines(r, "sprite far "), far);
  EXPECT_EQ(CountLines(r, "sprite blackhole "), holes);
  std::vector<std::string> sprites;
  CountLines(r, "sprite ", &sprites);
  std::set<std::vector<float>> colours;  // red, green and blue (the alpha is the star's fade)
  for (const std::string& line : sprites) {
    char kind[16] = {};
    float x, y, z, size = 0.0f, red = -1.0f, green = -1.0f, blue = -1.0f, alpha = -1.0f;
    ASSERT_EQ(std::sscanf(line.c_str(), "sprite %15s %f %f %f size %f colour %f %f %f %f", kind, &x, &y, &z, &size,
                          &red, &green, &blue, &alpha),
              9)
        << line;
    EXPECT_GT(size, 0.0f) << line;
    for (float c : {red, green, blue}) {
      EXPECT_GE(c, 0.0f) << line;
      EXPECT_LE(c, 1.0f) << line;
    }
    colours.insert({red, green, blue});
  }
  EXPECT_GT(colours.size(), 10u) << "the stars take their own colours, not one for all";
  EXPECT_EQ(CountLines(r, "grid "), grid);
  EXPECT_EQ(CountLines(r, "label "), labels) << "every label has a named star";
  std::vector<std::string> gridLines;
  ASSERT_EQ(CountLines(r, "gridlabel ", &gridLines), 13u);
  // The centre label on the focus: Sol's coordinates from the map origin.
  EXPECT_EQ(gridLines[6].rfind("gridlabel \"$COORDINATES_3D:#xvalue=0.000000:#yvalue=0.000000:#zvalue=0.000000;\"", 0),
            0u)
      << gridLines[6];
  // The region names: the catalogue's named stars in view within 100 LY of
  // the camera (40 LY from Sol), in catalogue order; Betelgeuse is too far.
  std::vector<std::string> regionLines;
  ASSERT_EQ(CountLines(text, "region label ", &regionLines), regionLabels) << text;
  EXPECT_EQ(CountLines(r, "regionlabel "), regionLabels);
  std::vector<std::string> regionNames;
  for (const std::string& line : regionLines) {
    char name[128] = {};
    float x = 0.0f, y = 0.0f, z = 0.0f, distance = -1.0f, alpha = -1.0f;
    ASSERT_EQ(std::sscanf(line.c_str(), "region label \"%127[^\"]\" at %f %f %f, %f LY from the camera, alpha %f", name,
                          &x, &y, &z, &distance, &alpha),
              6)
        << line;
    EXPECT_LE(distance, 100.0f) << line;
    EXPECT_EQ(alpha, 0.7f) << line;
    regionNames.push_back(name);
  }
  EXPECT_EQ(regionNames, (std::vector<std::string>{"Sol", "Rigil Kentaurus", "Sirius", "Procyon"}));
  ASSERT_FALSE(regionLines.empty());
  EXPECT_EQ(regionLines[0],
            "region label \"Sol\" at 49985.000 40985.000 24105.000, 40.00 LY from the camera, alpha 0.70");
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

struct Point {
  float x, y, z;
};

float Distance(const Point& a, const Point& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

bool Near(const Point& a, const Point& b) { return Distance(a, b) < 0.002f; }

// A route plotted from Sol to a generated star about 40 LY away at 15 LY
// jumps: the route origin first, every leg shorter than a jump, the map's
// route lines along the legs (kind 2) and the settled tree without them
// (kind 0), the settled count growing frame by frame.
// The map around Sol as a picture at 320 x 180: the grid's lines under
// every sprite of the last frame drawn by the map's star effect, the
// brightest labelled stars named with their pixels, and each of those
// pixels lit in the written picture, whose lit pixels the summary counts;
// the grid line through the focus lies where it projects.
TEST(GalaxyMapToolPicture, SolsNeighbourhoodShowsItsBrightStarsWhereTheyProject) {
  test_support::TempFolder folder("galaxymap_map_png_");
  Options options;
  options.width = 320;
  options.height = 180;
  options.png = folder.Path() + "/map.png";
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  const int status = galaxy_map_tool::Run(options, out, err);
  const std::string text = Slurp(out);
  const std::string problems = Slurp(err);
  std::fclose(out);
  std::fclose(err);
  ASSERT_EQ(status, 0) << problems << text;

  std::vector<std::string> frames;
  ASSERT_GT(CountLines(text, "frame ", &frames), 0u) << text;
  size_t near = 0, far = 0, holes = 0;
  ASSERT_EQ(std::sscanf(frames.back().c_str(),
                        "frame %*u: octree nodes %*u/%*u generated, stars near %zu far %zu, "
                        "black holes %zu",
                        &near, &far, &holes),
            3)
      << frames.back();
  // The stars nearer than the nearest volume nebula go to the near batch.
  ASSERT_GT(near + far, 0u);
  std::vector<std::string> pictures;
  ASSERT_EQ(CountLines(text, "picture \"", &pictures), 1u) << text;
  unsigned lit = 0, outlines = 0;
  const std::string summary = "picture \"" + options.png + "\" 320x180: " + std::to_string(near + far + holes) +
                              " sprites drawn (far " + std::to_string(far) + ", near " + std::to_string(near) +
                              ", black holes " + std::to_string(holes) +
                              "), %*u lines drawn (grid 198, outlines %u), %u pixels lit";
  ASSERT_EQ(std::sscanf(pictures[0].c_str(), summary.c_str(), &outlines, &lit), 2) << pictures[0] << "\n" << summary;
  EXPECT_EQ(outlines, 0u) << "40 LY from Sol's outline set, too far to show it";
  // The view's volume nebulae under the stars, lighting pixels of their own.
  unsigned boxes = 0, nebulaLit = 0;
  const size_t nebulaeAt = text.find("picture nebulae: ");
  ASSERT_NE(nebulaeAt, std::string::npos) << text;
  ASSERT_EQ(std::sscanf(text.c_str() + nebulaeAt, "picture nebulae: %u volume boxes drawn, %u pixels lit by them",
                        &boxes, &nebulaLit),
            2);
  EXPECT_GT(boxes, 0u);
  EXPECT_GT(nebulaLit, 0u);

  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> rgba = ReadRgbaPngFile(options.png, &width, &height);
  ASSERT_EQ(width, 320u);
  ASSERT_EQ(height, 180u);
  ASSERT_EQ(rgba.size(), size_t{320} * 180 * 4);
  unsigned counted = 0;
  for (size_t i = 0; i < rgba.size(); i += 4) counted += rgba[i] != 0 || rgba[i + 1] != 0 || rgba[i + 2] != 0;
  EXPECT_EQ(counted, lit);
  // Stars, not a wash: some of the picture, far from all of it (the grid's
  // dim blue has red 38).
  unsigned starLit = 0;
  for (size_t i = 0; i < rgba.size(); i += 4) starLit += rgba[i] > 64;
  EXPECT_GT(starLit, 320u * 180u / 100u);
  EXPECT_LT(starLit, 320u * 180u / 2u);
  EXPECT_GT(lit, starLit) << "the grid lights pixels of its own";

  // The grid line through the focus: its pixels blue (the grid's) or
  // brighter (a star over it) all along.
  std::vector<std::string> gridLines;
  ASSERT_EQ(CountLines(text, "grid line at x ", &gridLines), 1u) << text;
  int gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
  ASSERT_EQ(std::sscanf(gridLines[0].c_str(), "grid line at x %*f: pixel %d %d to pixel %d %d", &gx0, &gy0, &gx1, &gy1),
            4)
      << gridLines[0];
  ASSERT_GT(std::abs(gy1 - gy0), 10) << "a line across the picture";
  unsigned onLine = 0;
  for (int i = 0; i <= 20; ++i) {
    const int px = gx0 + (gx1 - gx0) * i / 20, py = gy0 + (gy1 - gy0) * i / 20;
    ASSERT_TRUE(px >= 0 && px < 320 && py >= 0 && py < 180) << px << " " << py;
    onLine += rgba[(size_t(py) * 320 + size_t(px)) * 4 + 2] >= 100;
  }
  EXPECT_EQ(onLine, 21u);

  std::vector<std::string> bright;
  ASSERT_EQ(CountLines(text, "bright star \"", &bright), 5u) << text;
  float previous = 1e9f;
  for (const std::string& line : bright) {
    SCOPED_TRACE(line);
    char name[128] = {};
    float size = 0.0f, alpha = 0.0f, x = 0.0f, y = 0.0f, z = 0.0f;
    int px = -1, py = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "bright star \"%127[^\"]\" size %f alpha %f at %f %f %f: pixel %d %d", name,
                          &size, &alpha, &x, &y, &z, &px, &py),
              8);
    EXPECT_EQ(std::string(name).rfind("Stand-In Reach ", 0), 0u);
    EXPECT_LE(size * alpha, previous * 1.0001f) << "brightest first";
    previous = size * alpha;
    ASSERT_GE(px, 0);
    ASSERT_LT(px, 320);
    ASSERT_GE(py, 0);
    ASSERT_LT(py, 180);
    const uint8_t* pixel = &rgba[(size_t(py) * 320 + size_t(px)) * 4];
    // The sprite's centre: bright, not just its rim.
    EXPECT_GT(std::max({pixel[0], pixel[1], pixel[2]}), 128) << px << " " << py;
  }
}

// The in-flight sky from Sol at 320 x 180: gathered to completion with the
// galaxy service's named objects and outline set, drawn through the skybox
// galaxy renderer's layer items looking toward the brightest named object.
// Sirius is the brightest pixel, where it projects; the other named
// objects in the picture are lit where they project.
TEST(GalaxyMapToolPicture, SolsSkyShowsSiriusBrightestWhereItProjects) {
  test_support::TempFolder folder("galaxymap_sky_png_");
  Options options;
  options.sky = true;
  options.width = 320;
  options.height = 180;
  options.png = folder.Path() + "/sky.png";
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  const int status = galaxy_map_tool::Run(options, out, err);
  const std::string text = Slurp(out);
  const std::string problems = Slurp(err);
  std::fclose(out);
  std::fclose(err);
  ASSERT_EQ(status, 0) << problems << text;

  std::vector<std::string> lines;
  ASSERT_GT(CountLines(text, "frame ", &lines), 0u) << text;
  size_t lastRecords = 0;
  ASSERT_EQ(
      std::sscanf(lines.back().c_str(),
                  "frame %*u: octree nodes %*u/%*u generated (%*u stars), sky state 0, sky records %zu", &lastRecords),
      1)
      << lines.back();
  lines.clear();
  ASSERT_EQ(CountLines(text, "sky complete after ", &lines), 1u) << text;
  size_t records = 0, named = 0, holes = 0, outline = 0;
  ASSERT_EQ(std::sscanf(lines[0].c_str(),
                        "sky complete after %*u frames: %zu records (%zu named, %zu black holes), %zu outline lines",
                        &records, &named, &holes, &outline),
            4)
      << lines[0];
  EXPECT_EQ(records, lastRecords);
  EXPECT_LE(records, 8u * 12500u) << "each octant cut to its nearest 12500";
  EXPECT_GT(records, named + holes) << "the octree's stars besides";
  EXPECT_EQ(named, 4u) << "every named object of the settings";
  EXPECT_EQ(outline, 3u) << "the outline set's three pairs";

  // The skybox galaxy renderer's star layer, filled from the octants the
  // view shows and submitted to the view; the local layer made but empty
  // (no current system), so not submitted.
  lines.clear();
  ASSERT_EQ(CountLines(text, "sky layers: ", &lines), 1u) << text;
  unsigned items = 0, points = 0, groups = 0, local = 0;
  ASSERT_EQ(std::sscanf(lines[0].c_str(),
                        "sky layers: %u items submitted, %u star points in %u octant groups shown, %u local points",
                        &items, &points, &groups, &local),
            4)
      << lines[0];
  EXPECT_EQ(items, 1u);
  EXPECT_GE(groups, 1u);
  EXPECT_LE(groups, 7u) << "the octant behind the eye is hidden";
  EXPECT_GT(points, 0u);
  EXPECT_LE(points, records - holes) << "black holes are never points";
  EXPECT_EQ(local, 0u);

  lines.clear();
  ASSERT_EQ(CountLines(text, "sky picture \"", &lines), 1u) << text;
  unsigned drawn = 0, lit = 0, bx = 0, by = 0;
  const std::string summary =
      "sky picture \"" + options.png + "\" 320x180: %u layer points drawn, %u pixels lit, brightest pixel %u %u";
  ASSERT_EQ(std::sscanf(lines[0].c_str(), summary.c_str(), &drawn, &lit, &bx, &by), 4) << lines[0];
  EXPECT_EQ(drawn, points) << "every point of the shown groups";
  EXPECT_GT(lit, 0u);

  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> rgba = ReadRgbaPngFile(options.png, &width, &height);
  ASSERT_EQ(width, 320u);
  ASSERT_EQ(height, 180u);
  auto at = [&](int x, int y) { return &rgba[(size_t(y) * 320 + size_t(x)) * 4]; };
  auto sum = [&](int x, int y) { return unsigned{at(x, y)[0]} + at(x, y)[1] + at(x, y)[2]; };
  unsigned counted = 0, best = 0;
  for (int y = 0; y < 180; ++y) {
    for (int x = 0; x < 320; ++x) {
      counted += sum(x, y) != 0;
      best = std::max(best, sum(x, y));
    }
  }
  EXPECT_EQ(counted, lit);
  EXPECT_EQ(sum(int(bx), int(by)), best);

  lines.clear();
  ASSERT_EQ(CountLines(text, "named object \"", &lines), 4u) << text;
  bool sirius = false;
  size_t inPicture = 0;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    char label[128] = {};
    int px = -1, py = -1;
    if (std::sscanf(line.c_str(), "named object \"%127[^\"]\": pixel %d %d", label, &px, &py) != 3) {
      EXPECT_NE(line.find(": outside the picture"), std::string::npos);
      continue;
    }
    ++inPicture;
    ASSERT_GE(px, 0);
    ASSERT_LT(px, 320);
    ASSERT_GE(py, 0);
    ASSERT_LT(py, 180);
    // Its disc's centre: well lit.
    EXPECT_GT(std::max({at(px, py)[0], at(px, py)[1], at(px, py)[2]}), 64);
    if (std::string(label).rfind("Sirius, ", 0) == 0) {
      sirius = true;
      // The brightest pixel of the picture is Sirius's.
      EXPECT_LE(std::abs(px - int(bx)), 1);
      EXPECT_LE(std::abs(py - int(by)), 1);
    }
  }
  EXPECT_TRUE(sirius) << text;
  EXPECT_GE(inPicture, 2u) << "Sirius and a neighbour of its in the sky";
}

TEST(GalaxyMapToolRun, ARouteFromSolIsPlottedInJumpsAndDrawnAsTheMapsRouteLines) {
  Options options;
  options.width = 64;
  options.height = 36;
  options.frames = 1;
  options.route = "Stand-In Reach EL-Y d151";
  options.jump = 15.0f;
  options.records = TempPath("route.txt");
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

  std::vector<std::string> frames;
  ASSERT_GT(CountLines(text, "route frame ", &frames), 0u) << text;
  size_t lastSettled = 0, settled = 0, reached = 0;
  for (const std::string& line : frames) {
    unsigned frame = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "route frame %u: %zu reached, %zu settled", &frame, &reached, &settled), 3)
        << line;
    EXPECT_GE(settled, lastSettled) << line << ": a settled star never opens again";
    EXPECT_LE(settled, reached) << line;
    lastSettled = settled;
  }

  std::vector<std::string> systemLines;
  const size_t systems = CountLines(text, "route system ", &systemLines);
  ASSERT_GE(systems, 4u) << "about 40 LY at 15 LY jumps takes three jumps or more\n" << text;
  std::vector<Point> at;
  for (size_t i = 0; i < systems; ++i) {
    unsigned index = 0;
    char name[128] = {};
    Point p{};
    float leg = -1.0f;
    ASSERT_EQ(std::sscanf(systemLines[i].c_str(), "route system %u \"%127[^\"]\" at %f %f %f leg %f LY", &index, name,
                          &p.x, &p.y, &p.z, &leg),
              6)
        << systemLines[i];
    EXPECT_EQ(index, i);
    if (i == 0) {
      EXPECT_STREQ(name, "Sol") << "the origin first";
    }
    if (i + 1 == systems) {
      EXPECT_STREQ(name, "Stand-In Reach EL-Y d151") << "the destination last";
    }
    if (i > 0) {
      EXPECT_GT(leg, 0.0f) << systemLines[i];
      EXPECT_LT(leg, 15.0f) << systemLines[i] << ": a jump within the drive's range";
      EXPECT_NEAR(Distance(at.back(), p), leg, 0.002f) << systemLines[i];
    }
    at.push_back(p);
  }
  EXPECT_NE(text.find("route to \"Stand-In Reach EL-Y d151\" settled after " + std::to_string(frames.size()) +
                      " frames: " + std::to_string(systems - 1) + " jumps\n"),
            std::string::npos)
      << text;

  // The route lines: one kind-2 line per leg in route order, the tree's
  // kind-0 lines from each settled star to its predecessor except the
  // route's legs.
  std::vector<std::string> lines;
  CountLines(r, "routeline ", &lines);
  std::vector<std::pair<Point, Point>> route, tree;
  for (const std::string& line : lines) {
    int kind = -1;
    Point a{}, b{};
    ASSERT_EQ(
        std::sscanf(line.c_str(), "routeline kind %d %f %f %f to %f %f %f", &kind, &a.x, &a.y, &a.z, &b.x, &b.y, &b.z),
        7)
        << line;
    ASSERT_TRUE(kind == 0 || kind == 2) << line << ": a full tank draws everything within fuel";
    (kind == 2 ? route : tree).push_back({a, b});
    EXPECT_LT(Distance(a, b), 15.0f) << line;
  }
  ASSERT_EQ(route.size(), systems - 1);
  for (size_t i = 0; i + 1 < systems; ++i) {
    EXPECT_TRUE(Near(route[i].first, at[i]) && Near(route[i].second, at[i + 1])) << "leg " << i;
  }
  for (const auto& [a, b] : tree) {
    for (size_t i = 0; i + 1 < systems; ++i) {
      EXPECT_FALSE((Near(a, at[i]) && Near(b, at[i + 1])) || (Near(a, at[i + 1]) && Near(b, at[i])))
          << "the tree leaves out leg " << i;
    }
  }
  EXPECT_EQ(tree.size(), lastSettled - 1 - route.size())
      << "every settled star but the origin links to its predecessor";
  EXPECT_NE(text.find("route lines: plotted " + std::to_string(route.size()) + ", search tree " +
                      std::to_string(tree.size()) + "\n"),
            std::string::npos)
      << text;
}

// A route that cannot be plotted fails with its reason and writes no
// records.
TEST(GalaxyMapToolRun, ARouteToAnUnknownOrUnreachableSystemFails) {
  struct Case {
    const char* route;
    float jump;
    const char* error;
  };
  const Case cases[] = {
      {"Nowhere Near", 15.0f, "galaxymap: no system \"Nowhere Near\" in the stand-in galaxy\n"},
      // No star lies within 0.05 LY of Sol: the search ends with only Sol.
      {"Stand-In Reach EL-Y d151", 0.05f,
       "galaxymap: no route from \"Sol\" to \"Stand-In Reach EL-Y d151\" at 0.05 LY jumps within 70.17 LY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    Options options;
    options.width = 64;
    options.height = 36;
    options.frames = 1;
    options.route = c.route;
    options.jump = c.jump;
    options.records = TempPath("refused.txt");
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(galaxy_map_tool::Run(options, out, err), 1);
    EXPECT_EQ(Slurp(err).rfind(c.error, 0), 0u) << Slurp(err);
    EXPECT_EQ(Slurp(out).find("route to "), std::string::npos);
    EXPECT_NE(::access(options.records.c_str(), F_OK), 0) << "no records written";
    std::fclose(out);
    std::fclose(err);
  }
}

// The system map of Sol opened in the client, online with both stand-in
// servers: the map object says what it waits for in its own words while
// it waits, goes live with Sol's tree laid out from the commander's survey
// (the station under the belt, the moons below their planets), and its
// hover over each body gives the panel rows, the station's and the
// overview's with the factions of the server's document the map asked for
// itself. The stand-in package's models load, so the scene is ready and
// shown with the tree's connectors. The run then quits with the map still
// open, and the client's shutdown takes the map's device objects down
// before the device: the run gets to its last log line.
TEST(GalaxyMapToolSystemMap, SolOpensInTheClientSaysWhatItWaitsForAndGivesItsTreeAndRows) {
  Options options;
  options.system = "Sol";
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  const int status = galaxy_map_tool::Run(options, out, err);
  const std::string text = Slurp(out);
  const std::string problems = Slurp(err);
  std::fclose(out);
  std::fclose(err);
  ASSERT_EQ(status, 0) << problems << text;

  size_t at = 0;
  for (const char* step : {"in the game at frame ", "waiting: ", "live after ", "tree of \"Sol\": ", "star \"Sol\"",
                           "  belt \"Main Belt\"", "    station \"Piazzi Station\"", "focus on \"Earth\" at (",
                           "focus off the bodies shows the system", "ready after ", "shown after ", " connectors\n"}) {
    const size_t found = text.find(step, at);
    ASSERT_NE(found, std::string::npos) << step << "\n" << text;
    at = found;
  }
  // Each wait is a reason the map's readiness gives.
  std::vector<std::string> waits;
  ASSERT_GE(CountLines(text, "waiting: ", &waits), 1u) << text;
  for (const std::string& wait : waits) {
    EXPECT_TRUE(wait.find("Delayed by") != std::string::npos || wait.find("Waiting for") != std::string::npos ||
                wait.find("the scene waits for \"") != std::string::npos)
        << wait;
  }
  for (const char* row : {"shows \"Piazzi Station\": popup \"Piazzi Station\": $GALAXY_MAP_INFO_controlling_faction;",
                          "    info $GALAXY_MAP_INFO_faction; | Sol Assembly"}) {
    EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
  }
  // The commander's stored ship is listed at Piazzi, the station it was
  // left at, and at no other.
  const size_t piazzi = text.find("focus on \"Piazzi Station\"");
  ASSERT_NE(piazzi, std::string::npos) << text;
  const size_t next = text.find("focus on ", piazzi + 1);
  EXPECT_NE(text.substr(piazzi, next - piazzi).find("    1 stored ships\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(" stored ships\n", text.find(" stored ships\n") + 1), std::string::npos) << text;
  // The mission the store's commander holds names Piazzi: the island
  // server restored it, the player's ship learnt it by its query, and the
  // station, and no other, lists it.
  EXPECT_NE(text.substr(piazzi, next - piazzi).find("    missions 9101\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("    missions "), text.find("    missions 9101\n")) << text;
  EXPECT_EQ(text.find("    missions ", text.find("    missions ") + 1), std::string::npos) << text;
  EXPECT_EQ(text.find("not shown: "), std::string::npos) << text;
  // Without a picture asked for, no draws are reported.
  EXPECT_EQ(text.find("the last frame's draws: "), std::string::npos) << text;
  const size_t ended = text.find("the run ended by its driver at frame ");
  ASSERT_NE(ended, std::string::npos) << text;
  const std::string ending = text.substr(ended);
  EXPECT_NE(ending.find(" ('InGame')\nthe client's log ends: {"), std::string::npos) << ending;
  const std::string last = "} Application shutting down\n";
  EXPECT_TRUE(ending.size() >= last.size() && ending.compare(ending.size() - last.size(), last.size(), last) == 0)
      << ending;
}

// Sol's map pictured: the back buffer is written at the monitor's size,
// and the last whole frame drew each model the scene made (the belt's and
// the common station miniature, the backdrop, grid and cursor), each by
// its own geometry through the stand-in model effect, and the tree's
// connectors as one instanced draw of their segments through the line
// effect. The stand-in device records these draws without rasterising
// them, so the device's log is what shows them.
TEST(GalaxyMapToolSystemMap, SolsPictureDrawsTheMapsModelsAndConnectors) {
  test_support::TempFolder folder("galaxymap_png_");
  Options options;
  options.system = "Sol";
  options.png = folder.Path() + "/sol.png";
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  const int status = galaxy_map_tool::Run(options, out, err);
  const std::string text = Slurp(out);
  const std::string problems = Slurp(err);
  std::fclose(out);
  std::fclose(err);
  ASSERT_EQ(status, 0) << problems << text;
  EXPECT_NE(text.find("picture " + options.png + "\n"), std::string::npos) << text;
  uint32_t width = 0, height = 0;
  EXPECT_FALSE(ReadRgbaPngFile(options.png, &width, &height).empty());
  EXPECT_EQ(width, 1280u);
  EXPECT_EQ(height, 720u);

  std::vector<std::string> models;
  CountLines(text, "model \"", &models);
  std::map<std::string, std::string> drawn;  // name -> the rest of its line
  for (const std::string& line : models) {
    const size_t close = line.find('"', 7);
    ASSERT_NE(close, std::string::npos) << line;
    drawn[line.substr(7, close - 7)] = line.substr(close + 1);
  }
  // The commander's second ship is stored at Piazzi and a mission the
  // commander holds names it: the station carries both icons.
  for (const char* name : {"Asteroid_Miniature", "Tessaron_Miniature", "StoredShipIcon", "MissionIcon",
                           "SystemMapBackground", "SystemMapGrid", "CursorCircle"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(drawn.count(name), 1u) << text;
    const std::string& rest = drawn[name];
    EXPECT_EQ(rest.find(": not loaded"), std::string::npos) << rest;
    EXPECT_EQ(rest.find(", 0 draws"), std::string::npos) << rest;
    EXPECT_NE(rest.find(" draws (model_vs "), std::string::npos) << rest;
  }
  // Every connector segment is a record of the line batch's draws.
  std::vector<std::string> connectors;
  ASSERT_EQ(CountLines(text, "connectors: ", &connectors), 1u) << text;
  EXPECT_EQ(connectors[0].find("connectors: 0 segments"), std::string::npos) << connectors[0];
  EXPECT_EQ(connectors[0].find(", 0 draws"), std::string::npos) << connectors[0];
  EXPECT_NE(connectors[0].find(" draws (orrery_line_vs "), std::string::npos) << connectors[0];
}

// A generated neighbour of Sol opened in the client: the stand-in
// commander's survey masks (the store's, which the web API serves) leave
// one planet, "A 2", scanned but not discovered, and the server's level-2
// key for the system gives its planets. That planet keeps its node, its
// name and its level-1 rows (class, orbit angles, rotation), but none of
// level 0 (mass, radius, period) nor 2 (surface); it is drawn as the
// unknown-planet model at twice its radius, and it is the only one.
TEST(GalaxyMapToolSystemMap, ANeighboursPlanetScannedButNotDiscoveredShowsTheUnknownPlanetModel) {
  test_support::TempFolder folder("galaxymap_unknown_");
  Options options;
  options.system = "Stand-In Reach AA-A e206";
  options.png = folder.Path() + "/e206.png";
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  const int status = galaxy_map_tool::Run(options, out, err);
  const std::string text = Slurp(out);
  const std::string problems = Slurp(err);
  std::fclose(out);
  std::fclose(err);
  ASSERT_EQ(status, 0) << problems << text;

  const char* const kName = "Stand-In Reach AA-A e206 A 2";
  EXPECT_NE(text.find("\n    planet \"Stand-In Reach AA-A e206 A 2\" at (3.495, -1.156) point (3.495, 0.000, 1.121) "
                      "radius 0.4390 scale 1.0000\n"),
            std::string::npos)
      << text;
  std::vector<std::string> unknown;
  ASSERT_EQ(CountLines(text, "unknown planet \"", &unknown), 1u) << text;
  EXPECT_EQ(unknown[0],
            "unknown planet \"Stand-In Reach AA-A e206 A 2\": model \"SystemMapUnknownPlanet\" scale 0.8781");

  const std::string focus = std::string("focus on \"") + kName + "\"";
  const size_t from = text.find(focus);
  ASSERT_NE(from, std::string::npos) << text;
  const size_t to = text.find("focus o", from + 1);
  ASSERT_NE(to, std::string::npos) << text;
  EXPECT_EQ(
      text.substr(from, to - from),
      "focus on \"Stand-In Reach AA-A e206 A 2\" at (3.495, 0.000, 1.121) shows \"Stand-In Reach AA-A e206 A 2\": "
      "popup \"Stand-In Reach AA-A e206 A 2\": $GALAXY_MAP_PLANETTITLE_Jovian_WaterLife; / \n"
      "    header Stand-In Reach AA-A e206 A 2 (3)\n"
      "    text $GALAXY_MAP_PLANETCLASS_Jovian_WaterLife;\n"
      "    info $GALAXY_MAP_INFO_Eccentricity; | $ECCENTRICITY:#value=0.003681;\n"
      "    info $GALAXY_MAP_INFO_Inclination; | $DEGREES:#value=0.040446;\n"
      "    info $GALAXY_MAP_INFO_Periapsis; | $DEGREES:#value=32.609062;\n"
      "    info $GALAXY_MAP_INFO_RotationalPeriod; | $TIME_DAYS:#value=0.997534;\n"
      "    info $GALAXY_MAP_INFO_AxialTilt; | $DEGREES:#value=6.846530;\n");
  // A planet discovered too keeps its level-0 rows.
  const size_t other = text.find("focus on \"Stand-In Reach AA-A e206 A 1\"");
  ASSERT_NE(other, std::string::npos) << text;
  EXPECT_NE(text.substr(other, text.find("focus o", other + 1) - other)
                .find("    info $GALAXY_MAP_INFO_MassType_Earth; | $EARTH_MASSES:#value="),
            std::string::npos)
      << text;

  std::vector<std::string> models;
  CountLines(text, "model \"SystemMapUnknownPlanet\": ", &models);
  ASSERT_EQ(models.size(), 1u) << text;
  EXPECT_EQ(models[0].find(": not loaded"), std::string::npos) << models[0];
  EXPECT_EQ(models[0].find(", 0 draws"), std::string::npos) << models[0];
  EXPECT_NE(models[0].find(" draws (model_vs "), std::string::npos) << models[0];
}

TEST(GalaxyMapToolSystemMap, AnUnknownSystemFailsWithItsName) {
  Options options;
  options.system = "Nowhere Near";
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

// Sol's orrery: the star, its eight planets (moons and the belt are not
// drawn around Sol), Earth also highlighted at 1.08 times its size, and one
// ring of 256 segments per planet.
TEST(GalaxyMapToolSystemMap, SolsOrreryHighlightsEarthAndRingsEachPlanet) {
  std::vector<std::string> argv = {"galaxymap", "--orrery"};
  std::vector<const char*> args;
  for (const std::string& a : argv) args.push_back(a.c_str());
  Options options;
  std::string error;
  ASSERT_TRUE(galaxy_map_tool::ParseArguments(static_cast<int>(args.size()), args.data(), &options, &error)) << error;
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  ASSERT_EQ(galaxy_map_tool::Run(options, out, err), 0) << Slurp(err);
  const std::string text = Slurp(out);
  std::fclose(out);
  std::fclose(err);
  std::vector<std::string> planets, highlights;
  EXPECT_EQ(CountLines(text, "star at "), 1u) << text;
  ASSERT_EQ(CountLines(text, "planet at ", &planets), 8u) << text;
  ASSERT_EQ(CountLines(text, "highlight at ", &highlights), 1u) << text;
  EXPECT_EQ(CountLines(text, "2048 orbit lines (8 orbits of 256)"), 1u) << text;
  // Earth, the third planet: the same place, 1.08 times the size.
  auto place = [](const std::string& line) { return line.substr(line.find('('), line.find(')') - line.find('(')); };
  auto size = [](const std::string& line) { return std::stof(line.substr(line.rfind(' ') + 1)); };
  EXPECT_EQ(place(highlights[0]), place(planets[2]));
  EXPECT_NEAR(size(highlights[0]), 1.08f * size(planets[2]), 1e-4f);
}

}  // namespace
}  // namespace galaxy_map_tool_test
