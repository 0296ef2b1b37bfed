// modelview graph on the stand-in data: two hulls with animation instances
// run the built StandInHull graph from the shipped run script, their
// decisions on the motion graph queues. The hull that lowers its gear first
// waits for the other in one sync group; then both deploy in step and leave
// together. The report carries the commands, tickets, events, standard
// variables and the gear bones; bad run scripts are refused with the line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tools/modelview/model_view.h"

namespace {

GraphViewOptions ShippedGraph() {
  GraphViewOptions options;
  options.overlay = STANDIN_MODELS_DATA "/StandInModels.ovl";
  options.effects = STANDIN_EFFECTS_ARCHIVE;
  options.graphs = STANDIN_MODELS_DATA "/StandInMotionGraphs.ovl";
  options.run = STANDIN_HULL_RUN;
  return options;
}

// What the report says of one hull in one frame.
struct HullFrame {
  std::string state;  // "GearDeploying" or "GearDeploying -> Parked"
  std::string sync;   // "(Waiting)", "(Synced)" or "" (no gear activity)
  std::string lines;  // every line of the hull's block
};

// frames[f][hull].
std::vector<std::vector<HullFrame>> Frames(const std::string& report) {
  std::vector<std::vector<HullFrame>> frames;
  std::istringstream in(report);
  HullFrame* hull = nullptr;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("frame ", 0) == 0) {
      frames.emplace_back(2);
      hull = nullptr;
    } else if (line.rfind("  hull ", 0) == 0 && line.find(" state ") == 8 && !frames.empty()) {
      hull = &frames.back()[line[7] == '1' ? 1 : 0];
      hull->state = line.substr(15);
    }
    if (hull == nullptr) continue;
    hull->lines += line + "\n";
    for (const char* text : {"(Waiting)", "(Synced)"}) {
      if (line.find(std::string("SyncronisedActivity ") + text) != std::string::npos) hull->sync = text;
    }
  }
  return frames;
}

// In the deployment or fading into it.
bool Deploying(const HullFrame& hull) {
  const std::string into = "-> GearDeploying";
  return hull.state == "GearDeploying" || (hull.state.size() > into.size() &&
                                           hull.state.compare(hull.state.size() - into.size(), into.size(), into) == 0);
}

class ModelViewGraphTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ran_ = ModelView::Graph(ShippedGraph(), &report_, &error);
    error_ = error;
  }
  static bool ran_;
  static std::string report_;
  static std::string error_;
};
bool ModelViewGraphTest::ran_ = false;
std::string ModelViewGraphTest::report_;
std::string ModelViewGraphTest::error_;

TEST_F(ModelViewGraphTest, TheFirstHullWaitsForTheSecondThenBothDeployInStepAndLeaveTogether) {
  ASSERT_TRUE(ran_) << error_;
  const auto frames = Frames(report_);
  ASSERT_EQ(frames.size(), 600u);
  // Hull 0 shows its gear activity waiting before hull 1 has one at all,
  // and keeps it waiting, deploying, until hull 1 joins.
  int firstWaiting = -1, joined = -1;
  for (size_t f = 0; f < frames.size() && joined < 0; ++f) {
    if (firstWaiting < 0 && frames[f][0].sync == "(Waiting)") firstWaiting = static_cast<int>(f);
    if (!frames[f][1].sync.empty()) joined = static_cast<int>(f);
  }
  ASSERT_GE(firstWaiting, 0);
  ASSERT_GT(joined, firstWaiting + 30);
  for (int f = firstWaiting; f < joined; ++f) {
    EXPECT_EQ(frames[f][0].sync, "(Waiting)") << "frame " << f;
    EXPECT_TRUE(Deploying(frames[f][0])) << "frame " << f << ": " << frames[f][0].state;
  }
  // From the frame after the join both are synced until they leave, and
  // they leave the deployment in the same frame.
  int left[2] = {-1, -1};
  for (size_t f = joined + 1; f < frames.size(); ++f) {
    for (int h = 0; h < 2; ++h) {
      if (left[h] >= 0) continue;
      if (frames[f][h].state == "GearDeploying") {
        EXPECT_EQ(frames[f][h].sync, "(Synced)") << "hull " << h << " frame " << f;
      } else if (frames[f][h].state.rfind("GearDeploying -> ", 0) == 0) {
        left[h] = static_cast<int>(f);
      }
    }
  }
  EXPECT_GT(left[0], joined);
  EXPECT_EQ(left[0], left[1]);
  // The deployment moved the struts: hull 0's front strut matrix differs
  // between the frame it started waiting and the frame it left.
  auto strut = [&](int f) {
    const std::string& lines = frames[f][0].lines;
    const size_t at = lines.find("GearFrontStrut");
    return at == std::string::npos ? std::string() : lines.substr(at, lines.find('\n', at) - at);
  };
  EXPECT_FALSE(strut(firstWaiting).empty());
  EXPECT_NE(strut(firstWaiting), strut(left[0]));
}

TEST_F(ModelViewGraphTest, TheReportCarriesCommandsTicketsEventsVariablesAndStates) {
  ASSERT_TRUE(ran_) << error_;
  for (const char* text : {
           "  hull 0 set GearDown 1\n",
           "  hull 1 set GearButton 1\n",
           "  hull 0 action Canopy Open: ticket one-shots 1 loops 0\n",
           "  hull 0 action Canopy Open: ticket one-shots 2 loops 0\n",
           "    ticket Canopy Open waiting\n",
           "    ticket Canopy Open served\n",
           "    event Canopy_CompletionEvent\n",
           "  hull 0 state Parked -> CanopyAction\n",
           "  hull 1 state Parked -> Taxiing\n",
           "  hull 1 state Taxiing\n",
           "    variables CurrentState=Parked CurrentStateIsMortal=0 CurrentStateIsComplete=1 "
           "CurrentStateTimeToCompletion=0.000 CurrentUpdateID=",
           "    transition Cross Fade (",
       }) {
    EXPECT_NE(report_.find(text), std::string::npos) << text;
  }
}

// The program on the shipped data, as the command line runs it:
// a clean exit (the last shut-down included) and the group seen waiting,
// then synced.
TEST(ModelViewGraphProgramTest, TheCommandRunsTheShippedScriptToACleanExit) {
  test_support::TempFolder temp("modelview_graph_run_");
  ASSERT_TRUE(temp.Made());
  const std::string out = temp.Path() + "/report.txt";
  const std::string command =
      std::string("'") + MODELVIEW_PATH + "' graph StandInHull --run '" + STANDIN_HULL_RUN + "' > '" + out + "' 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(out);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string report = text.str();
  const size_t waiting = report.find("SyncronisedActivity (Waiting)");
  ASSERT_NE(waiting, std::string::npos) << report.substr(0, 400);
  EXPECT_NE(report.find("SyncronisedActivity (Synced)", waiting), std::string::npos);
  EXPECT_NE(report.find("frame 599\n"), std::string::npos);
}

// Run scripts the tool refuses, each with the line and the reason.
TEST(ModelViewGraphScriptTest, BadRunScriptsAreRefusedWithTheLineAndReason) {
  test_support::TempFolder temp("modelview_graph_");
  ASSERT_TRUE(temp.Made());
  struct Case {
    const char* script;
    const char* error;
  } const cases[] = {
      {"frames 0\n", "run script line 1: \"frames\" takes a count of 1 to 36000"},
      {"# note\n5 2 set GearDown 0\n", "run script line 2: the hull is 0, 1 or *"},
      {"5 *\n", "run script line 1: a command names its hull and what to do"},
      {"5 * jump high\n", "run script line 1: unknown command \"jump\""},
      {"x * set GearDown 0\n", "run script line 1: a command starts with its frame"},
      {"5 0 set GearDown\n", "run script line 1: \"set\" takes a variable and a value"},
      {"frames 10\n5 0 set Altitude 3\n", "run script line 2: the graph has no variable \"Altitude\""},
      {"frames 10\n5 1 action Canopy Close\n", "run script line 2: no action \"Close\" for \"Canopy\""},
  };
  for (const Case& c : cases) {
    const std::string path = temp.Path() + "/bad.run";
    std::ofstream(path) << c.script;
    GraphViewOptions options = ShippedGraph();
    options.run = path;
    std::string report, error;
    EXPECT_FALSE(ModelView::Graph(options, &report, &error)) << c.script;
    EXPECT_EQ(error, c.error) << c.script;
  }
  GraphViewOptions options = ShippedGraph();
  options.graph = "NoSuchGraph";
  std::string report, error;
  EXPECT_FALSE(ModelView::Graph(options, &report, &error));
  EXPECT_NE(error.find("no motion graph \"NoSuchGraph\""), std::string::npos) << error;
}

}  // namespace
