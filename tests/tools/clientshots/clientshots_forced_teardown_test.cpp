// The developer tools torn down with the root's kill given no time at all:
// each run through its menu until its tool is under way, then the client
// shut down with a root-kill bound of 0, so the objects still there when the
// bound runs out go without their shutdown phases. The run must come back
// (no crash, no failed check) and the forced teardown must have been taken.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "client/client_application.h"
#include "client/client_root.h"
#include "tests/support/temp_folder.h"
#include "tools/clientshots/client_shots.h"

#ifndef DEV_TOOL_SCRIPTS
#error "DEV_TOOL_SCRIPTS names the folder of the developer tools' input scripts"
#endif

namespace clientshots_forced_teardown_test {

struct ToolCase {
  const char* tool;
  // A line the tool logs once it is under way (holding what its teardown
  // must let go of).
  const char* underWay;
};

void PrintTo(const ToolCase& tool, std::ostream* out) { *out << tool.tool; }

class ForcedTeardownTest : public testing::TestWithParam<ToolCase> {};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_P(ForcedTeardownTest, TheToolShutsDownWithNoTimeForTheRootsKill) {
  const ToolCase& tool = GetParam();
  test_support::TempFolder temp("clientshots_teardown_");
  ASSERT_TRUE(temp.Made());
  ClientShotsOptions options;
  ClientShots::UseStandInData(&options);
  options.script = std::string(DEV_TOOL_SCRIPTS) + "/dev-" + tool.tool + ".script";
  options.baseOverlay = "StandInDevTools";
  options.folder = temp.PathOf("shots");
  options.lines = {tool.underWay};
  options.pictures = false;
  options.width = 512;
  options.height = 288;
  options.maxFrames = 360000;  // the hang guard
  // Few jobs: the runs share the machine with the other tests.
  options.localSettings = "<Threads><NumWorkerThreads>2</NumWorkerThreads></Threads>";
  options.drive = [](ClientApplication& client, uint32_t, const std::string&, std::string*) {
    client.Root()->SetShutdownBound(0.0);
    return true;
  };
  std::string report, error;
  ASSERT_TRUE(ClientShots::Run(options, &report, &error)) << error;
  EXPECT_NE(report.find("the run ended at the last awaited log line"), std::string::npos) << report;
  const std::string log = ReadText(temp.PathOf("shots") + "/client.log");
  EXPECT_NE(log.find("Root game object still there after 0.0 s"), std::string::npos)
      << "the root went before the bound was looked at: nothing was forced";
}

const ToolCase kTools[] = {
    {"galaxy-analyzer", "entering 'DebugGalaxyConstruct'"},
    {"star-system-test", "SysGenTime"},
    {"planet-editor", "PlanetEditor: planet built"},
    {"asset-viewer", "AssetViewer: inspecting"},
    {"cinematic", "CinematicActivity_Environment: the scene is up"},
    {"scenario", "dbgTrackShipToAnimBone: "},
};

std::string ToolName(const testing::TestParamInfo<ToolCase>& info) {
  std::string name;
  for (const char* c = info.param.tool; *c != '\0'; ++c) {
    if (*c != '-') name += *c;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(ClientShotsRun, ForcedTeardownTest, testing::ValuesIn(kTools), ToolName);

}  // namespace clientshots_forced_teardown_test
