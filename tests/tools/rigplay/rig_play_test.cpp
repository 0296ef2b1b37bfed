// rigplay on the built packs: "StandInRigSequence" runs on "StandInShipRig"
// through its six states, its inputs and the gear leg's angle compared at
// fixed frames; the reasons it gives for what it cannot play; the fuel
// manager's worked example with two consumers, and a deed queue filled
// and pumped.
#include "tools/rigplay/rig_play.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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
