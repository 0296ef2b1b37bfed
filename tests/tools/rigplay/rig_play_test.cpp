// rigplay on the built packs: "StandInRigSequence" runs on "StandInShipRig"
// through its six states, its inputs and the gear leg's angle compared at
// fixed frames; the reasons it gives for what it cannot play; the fuel
// manager's worked example with two consumers, and a deed queue filled
// and pumped.
#include "tools/rigplay/rig_play.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tools/rigplay/rig_picture.h"
#include "tools/viewkit/png_picture.h"

namespace rig_play_test {

rigplay::Options Play(const char* rig, const char* machine, float seconds, float sample) {
  rigplay::Options options;
  options.rig = rig;
  options.machine = machine;
  options.rigsPack = RIGPLAY_RIGS_PACK;
  options.machinesPack = RIGPLAY_MACHINES_PACK;
  options.seconds = seconds;
  options.sampleSeconds = sample;
  return options;
}

// The report's blocks by their time line ("t=2.000 machine=... rig=...").
struct Block {
  std::string head;
  std::vector<std::string> lines;
  bool Has(const std::string& line) const {
    for (const std::string& l : lines) {
      if (l == line) return true;
    }
    return false;
  }
  std::string Line(const std::string& start) const {
    for (const std::string& l : lines) {
      if (l.rfind(start, 0) == 0) return l;
    }
    return "";
  }
};

std::vector<Block> Blocks(const std::string& report) {
  std::vector<Block> blocks;
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("t=", 0) == 0) {
      blocks.push_back({line, {}});
    } else if (!blocks.empty()) {
      blocks.back().lines.push_back(line.substr(line.find_first_not_of(' ')));
    }
  }
  return blocks;
}

const Block* At(const std::vector<Block>& blocks, const char* time) {
  for (const Block& b : blocks) {
    if (b.head.rfind(std::string("t=") + time + " ", 0) == 0) return &b;
  }
  return nullptr;
}

// The gear leg's pitch in a part line "part GearLegL at (...) angles (h, p, r)".
float Pitch(const std::string& line) {
  float h = 0, p = 0, r = 0;
  const size_t at = line.find("angles (");
  if (at == std::string::npos || std::sscanf(line.c_str() + at, "angles (%f, %f, %f)", &h, &p, &r) != 3) return -999;
  return p;
}

TEST(RigPlayTest, TheSequenceRunsItsStatesAndMovesTheRigAtFixedFrames) {
  std::string report, error;
  ASSERT_TRUE(rigplay::Run(Play("StandInShipRig", "StandInRigSequence", 8.0f, 0.5f), &report, &error)) << error;
  const std::vector<Block> blocks = Blocks(report);
  ASSERT_FALSE(blocks.empty());
  // The machine's states in the order they were entered.
  std::vector<std::string> order;
  for (const Block& b : blocks) {
    const size_t at = b.head.find("machine=");
    const std::string state = b.head.substr(at + 8, b.head.find(' ', at) - at - 8);
    if (state != "-" && (order.empty() || order.back() != state)) order.push_back(state);
    EXPECT_NE(b.head.find("rig=Alive"), std::string::npos) << b.head;
  }
  const std::vector<std::string> expected = {"GearDown", "Deploy", "Quirk", "Hide", "GearUp", "Decide", "GearDown"};
  EXPECT_EQ(order, expected) << report;

  // Fixed frames: the gear drive between 1 s and 3 s, the Bezier deploy over
  // the next 2 s, the gear leg turned by the input (a frame behind it).
  const struct {
    const char* time;
    std::vector<std::string> lines;
    float pitch;
  } frames[] = {
      {"1.000", {"input GearDeploy 0.000", "activity DriveKinematicCurve blocking"}, 0.0f},
      {"2.000", {"input GearDeploy 0.500", "input HardpointDeploy 0.000"}, 28.2f},
      {"3.000", {"input GearDeploy 1.000", "activity DriveKinematicCurve done"}, 56.8f},
      {"4.000",
       {"input TurretYaw 0.785", "input HardpointDeploy 1.000", "activity KinematicBezierCurveMultiple blocking"},
       57.3f},
      {"5.000", {"input TurretYaw 1.571", "input HardpointDeploy 2.000"}, 57.3f},
      {"6.000", {"input GearDeploy 0.525", "activity DriveKinematicCurveMultiple blocking"}, 30.6f},
  };
  for (const auto& f : frames) {
    SCOPED_TRACE(f.time);
    const Block* block = At(blocks, f.time);
    ASSERT_NE(block, nullptr);
    for (const std::string& line : f.lines) EXPECT_TRUE(block->Has(line)) << line << "\n" << report;
    EXPECT_NEAR(Pitch(block->Line("part GearLegL ")), f.pitch, 0.05f) << block->Line("part GearLegL ");
    EXPECT_TRUE(block->Has("bodies 0")) << "no models, so no bodies";
  }
}

TEST(RigPlayTest, WhatCannotBePlayedIsRefusedWithItsReason) {
  const struct {
    rigplay::Options options;
    const char* reason;
  } cases[] = {
      {Play("", "StandInRigSequence", 1.0f, 0.25f), "a rig and a machine are needed"},
      {Play("StandInShipRig", "StandInRigSequence", 0.0f, 0.25f), "the play and sample times must be above 0"},
      {Play("Nope", "StandInRigSequence", 1.0f, 0.25f), "the rig 'Nope' did not go live: KRig 'Nope': "},
      {Play("StandInShipRig", "NoMachine", 1.0f, 0.25f), "the machine 'NoMachine' is not in the machine pack"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    std::string report, error;
    EXPECT_FALSE(rigplay::Run(c.options, &report, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  rigplay::Options missing = Play("StandInShipRig", "StandInRigSequence", 1.0f, 0.25f);
  missing.machinesPack = std::string(RIGPLAY_MACHINES_PACK) + "Missing";
  std::string report, error;
  EXPECT_FALSE(rigplay::Run(missing, &report, &error));
  EXPECT_NE(error.find("did not load"), std::string::npos) << error;
}

// The pixels of a panel that show a point (neither background, nor a zero
// line, nor the line between the panels).
uint32_t PointPixels(const std::vector<uint8_t>& rgba, uint32_t left) {
  uint32_t count = 0;
  for (uint32_t row = 0; row < rigplay::RigPicture::kHeight; ++row) {
    for (uint32_t column = left + 1; column < left + rigplay::RigPicture::kPanelSize; ++column) {
      const uint8_t* p = &rgba[(row * rigplay::RigPicture::kWidth + column) * 4];
      const bool background = p[0] == 16 && p[1] == 16 && p[2] == 24;
      const bool zeroLine = p[0] == 40 && p[1] == 40 && p[2] == 56;
      if (!background && !zeroLine) ++count;
    }
  }
  return count;
}

// An output line "output <name> at (x, y, z)" of a block.
bool OutputAt(const Block& block, const std::string& name, float at[3]) {
  const std::string line = block.Line("output " + name + " at ");
  return !line.empty() &&
         std::sscanf(line.c_str() + line.find(" at ("), " at (%f, %f, %f)", &at[0], &at[1], &at[2]) == 3;
}

TEST(RigPlayTest, WithTheModelPackTheOutputsTakeTheBonesAndTurnWithTheirParts) {
  rigplay::Options options = Play("StandInShipRig", "StandInRigSequence", 3.0f, 1.0f);
  options.modelsPack = RIGPLAY_MODELS_PACK;
  std::string report, error;
  ASSERT_TRUE(rigplay::Run(options, &report, &error)) << error;
  const std::vector<Block> blocks = Blocks(report);
  const Block* up = At(blocks, "1.000");
  const Block* down = At(blocks, "3.000");
  ASSERT_TRUE(up != nullptr && down != nullptr);
  // The hull's bone where the model puts it; the gear leg's copy of the
  // left leg bone turned about the leg's right axis by the gear's 56.8
  // degrees (its distance from that axis kept).
  float bone[3], before[3], after[3];
  ASSERT_TRUE(OutputAt(*up, "HullGearLeftLeg", bone)) << report;
  EXPECT_NEAR(bone[0], -1.3f, 1e-3f);
  EXPECT_NEAR(bone[1], -1.5f, 1e-3f);
  EXPECT_NEAR(bone[2], -2.5f, 1e-3f);
  ASSERT_TRUE(OutputAt(*up, "GearLegLGearLeftLeg", before));
  ASSERT_TRUE(OutputAt(*down, "GearLegLGearLeftLeg", after));
  EXPECT_NEAR(before[1], -1.5f, 1e-3f);
  EXPECT_NEAR(after[0], -1.3f, 1e-3f);
  EXPECT_NEAR(std::hypot(after[1], after[2]), std::hypot(1.5f, 2.5f), 1e-3f);
  const float turned = std::acos((before[1] * after[1] + before[2] * after[2]) / (1.5f * 1.5f + 2.5f * 2.5f));
  EXPECT_NEAR(turned * 57.2957795f, 56.8f, 0.1f);

  options.modelsPack = std::string(RIGPLAY_MODELS_PACK) + "Missing";
  EXPECT_FALSE(rigplay::Run(options, &report, &error));
  EXPECT_NE(error.find("did not load"), std::string::npos) << error;
}

TEST(RigPlayTest, ThePictureDrawsThePartsMovingFromTheSideAndFromTheTop) {
  test_support::TempFolder temp("rigplay_");
  ASSERT_TRUE(temp.Made());
  // Before 1 s only the beacon bobs; by 4 s the gear has swung down, the
  // turret turned and the hardpoint slid out, each leaving its trail.
  uint32_t side[2] = {}, top[2] = {};
  const float seconds[2] = {0.9f, 4.0f};
  for (int run = 0; run < 2; ++run) {
    rigplay::Options options = Play("StandInShipRig", "StandInRigSequence", seconds[run], 1.0f);
    options.modelsPack = RIGPLAY_MODELS_PACK;
    options.png = temp.Path() + "/rig" + std::to_string(run) + ".png";
    std::string report, error;
    ASSERT_TRUE(rigplay::Run(options, &report, &error)) << error;
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> rgba = ReadRgbaPngFile(options.png, &width, &height);
    ASSERT_EQ(width, rigplay::RigPicture::kWidth);
    ASSERT_EQ(height, rigplay::RigPicture::kHeight);
    side[run] = PointPixels(rgba, 0);
    top[run] = PointPixels(rgba, rigplay::RigPicture::kPanelSize);
  }
  EXPECT_GT(side[0], 0u);
  EXPECT_GT(top[0], 0u);
  EXPECT_GT(side[1], side[0] + 100) << "the moving parts' trails";
  EXPECT_GT(top[1], top[0] + 100);

  rigplay::Options nowhere = Play("StandInShipRig", "StandInRigSequence", 0.5f, 0.25f);
  nowhere.png = temp.Path() + "/missing/folder/rig.png";
  std::string report, error;
  EXPECT_FALSE(rigplay::Run(nowhere, &report, &error));
  EXPECT_NE(error.find("the picture '" + nowhere.png + "' was not written"), std::string::npos) << error;
}

TEST(RigPlayTest, TheFuelRunDrawsTheWorkedExampleThenTwoConsumers) {
  std::string report, error;
  ASSERT_TRUE(rigplay::RunFuel(&report, &error)) << error;
  std::istringstream in(report);
  std::string first;
  std::getline(in, first);
  float drew = 0, reservoir = 0, tank = 0, rate = 0;
  ASSERT_EQ(std::sscanf(first.c_str(), "worked example: drew %f: reservoir %f, tank %f, rate %f", &drew, &reservoir,
                        &tank, &rate),
            4)
      << report;
  EXPECT_FLOAT_EQ(drew, 8.0f);
  EXPECT_NEAR(reservoir, 0.7f, 1e-3f);
  EXPECT_NEAR(tank, 90.0f, 1e-3f);
  // Then 1.8 a second between the two for 2 s: 3.6 from the reservoir's 7,
  // the tank untouched, each consumer its own share.
  std::string line, last;
  int samples = 0;
  while (std::getline(in, line)) {
    last = line;
    ++samples;
  }
  EXPECT_EQ(samples, 8) << report;
  float t = 0, a = 0, b = 0;
  ASSERT_EQ(
      std::sscanf(last.c_str(), "t=%f reservoir %f tank %f rate %f drawn %f %f", &t, &reservoir, &tank, &rate, &a, &b),
      6)
      << last;
  EXPECT_NEAR(t, 2.0f, 1e-3f);
  EXPECT_NEAR(reservoir, 0.34f, 2e-3f);
  EXPECT_NEAR(tank, 90.0f, 1e-3f);
  EXPECT_NEAR(a, 1.2f, 2e-3f);
  EXPECT_NEAR(b, 2.4f, 2e-3f);
}

TEST(RigPlayTest, TheDeedRunFillsTheQueueUntilItRefusesAndPumpsEveryDeed) {
  std::string report, error;
  ASSERT_TRUE(rigplay::RunDeeds(&report, &error)) << error;
  unsigned queued = 0, dropped = 0, heard = 0, again = 0;
  ASSERT_EQ(std::sscanf(report.c_str(),
                        "queued %u, refused 1 (dropped %u)\npumped: heard %u, queue empty\nqueued 10, "
                        "pumped: heard %u",
                        &queued, &dropped, &heard, &again),
            4)
      << report;
  EXPECT_GT(queued, 0u);
  EXPECT_EQ(dropped, 1u);
  EXPECT_EQ(heard, queued);
  EXPECT_EQ(again, 10u);
}

}  // namespace rig_play_test
