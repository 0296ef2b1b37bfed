// modelparts on the stand-in set: the greebles' models and LOD groups
// arrive (single greebles near, the spine's merged model at a distance,
// nothing beyond a group's range), the parameter source is pushed, debris
// draws per level and its cleanup advances, the main view drops what is
// too small and the overview keeps it; a picture is written; a missing set
// is refused with its reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_folder.h"
#include "tools/modelparts/model_parts_run.h"

namespace {

ModelPartsOptions Shipped() {
  ModelPartsOptions options;
  options.models = STANDIN_MODELS_DATA "/StandInModels.ovl";
  options.effects = STANDIN_EFFECTS_ARCHIVE;
  options.partsRoot = STANDIN_MODELPARTS_DATA;
  return options;
}

// The lines of one step ("step <m> m:" up to the next step).
std::string Step(const std::string& report, const char* distance) {
  const size_t at = report.find(std::string("step ") + distance + " m:");
  if (at == std::string::npos) return std::string();
  const size_t end = report.find("\nstep ", at + 1);
  return report.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(ModelPartsRunTest, TheStandInSetMovesFromSingleGreeblesToMergedAndOutOfRange) {
  test_support::TempFolder temp("modelparts_");
  ASSERT_TRUE(temp.Made());
  ModelPartsOptions options = Shipped();
  options.png = temp.Path() + "/positions.png";
  std::string report, error;
  ASSERT_TRUE(ModelParts::Run(options, &report, &error)) << error;
  EXPECT_NE(report.find("StandInHullPaint gloss 0.45"), std::string::npos) << report;
  EXPECT_NE(report.find("part StandInGreebles_Spine: 1 greeble models, 3 greebles, merged model yes"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("part StandInGreebles_Dorsal: 1 greeble models, 2 greebles, merged model no, 1 spinners"),
            std::string::npos);

  // On the device every batch is one instanced draw per stream link of its
  // level: greeble levels 0 and 1 link 4 and 2 streams, the spine's merged
  // model 4, the hull's levels 0 and 1 link 4 and 2.
  struct Case {
    const char* distance;
    const char* expected[5];
  } cases[] = {
      // Near: every part draws single greebles in both views (7 in all);
      // the source's values go to the three instances' and the greebles'
      // bindings.
      {"5",
       {"greebles StandInGreebles_Spine: single, 6 records", "view main: 1 batches [StandInGreeble L0 x7]",
        "debris StandInHull: 12 pieces", "device: 8 instanced draws, 56 instances", nullptr}},
      // The debris type was bound in the first step and draws now.
      {"50", {"[StandInHull L0 x12]", "cleanup mode 1", "device: 20 instanced draws, 144 instances", nullptr, nullptr}},
      // Past the merged table's first threshold the spine draws merged.
      {"500",
       {"greebles StandInGreebles_Spine: merged, 2 records", "[StandInGreebleSpine L0 x1]", "[StandInHull L1 x12]",
        "device: 16 instanced draws, 72 instances", nullptr}},
      // Beyond the group table's 2000 m the dorsal greebles go; the main
      // view's minimum size drops the debris, the overview keeps it.
      {"5000",
       {"greebles StandInGreebles_Dorsal: none, 0 records", "view main: 1 batches [StandInGreebleSpine L0 x1]",
        "view overview: 3 batches", "[StandInHull L1 x12]", "device: 12 instanced draws, 36 instances"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    const std::string step = Step(report, c.distance);
    ASSERT_FALSE(step.empty()) << report;
    for (const char* line : c.expected) {
      if (line != nullptr) {
        EXPECT_NE(step.find(line), std::string::npos) << line << "\n" << step;
      }
    }
  }
  EXPECT_EQ(Step(report, "5").find("parameters pushed 0"), std::string::npos) << Step(report, "5");
  EXPECT_GT(std::filesystem::file_size(options.png), 100u);
}

TEST(ModelPartsRunTest, AMissingSetIsRefusedWithItsReason) {
  test_support::TempFolder temp("modelparts_none_");
  ASSERT_TRUE(temp.Made());
  ModelPartsOptions options = Shipped();
  options.partsRoot = temp.Path();
  std::string report, error;
  EXPECT_FALSE(ModelParts::Run(options, &report, &error));
  EXPECT_EQ(error, "cannot load Win32/StandInGreebleModels");
}

}  // namespace
