// The shields duel drawn on the recording device: the stand-in plover's
// shield makes its bubble and distortion pass from the mount's model, and
// the device draws them only while the bubble has something to show (its
// break, its reform, the hits it shows); the duel's outcome is the one the
// headless run gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "tools/combatsim/bubble_view.h"
#include "tools/combatsim/combat_modes.h"
#include "tools/combatsim/combat_world.h"

namespace combatsim_bubble_test {

struct Second {
  unsigned frames = 0;
  unsigned draws = 0;
};

// The report's "t=<s> bubble drawn in <f> frames, <d> draws" lines by second.
std::map<int, Second> DrawnSeconds(const std::string& report) {
  std::map<int, Second> seconds;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    int second = 0;
    Second s;
    if (std::sscanf(line.c_str(), "t=%d bubble drawn in %u frames, %u draws", &second, &s.frames, &s.draws) == 3) {
      seconds[second] = s;
    }
  }
  return seconds;
}

bool HasLine(const std::string& report, const std::string& text) {
  return report.find("\n" + text + "\n") != std::string::npos;
}

TEST(CombatSimBubble, TheBubbleIsDrawnWhileItBreaksReformsOrShowsHitsAndTheDuelEndsAsHeadless) {
  BubbleView view;
  std::string error, report;
  ASSERT_TRUE(view.Open(STANDIN_MODELS_DATA "/StandInModels.ovl", STANDIN_EFFECTS_ARCHIVE, &error)) << error;
  {
    CombatWorld world;
    ASSERT_TRUE(world.Start(STANDIN_COMBAT_OVERLAY, STANDIN_ITEMS_DATA, &error,
                            std::string("StandInModels,") + CombatWorld::kSharedRigs))
        << error;
    view.ProvideTo(world);
    world.ProvideBubbleView(&view);
    ASSERT_EQ(RunShieldsMode(world, {"StandInPlover", "--script", "duel-shields.txt"}, &report), 0) << report;
  }
  EXPECT_TRUE(HasLine(report, "bubble model \"StandInShieldBubble\": the bubble and its distortion pass")) << report;
  const std::map<int, Second> drawn = DrawnSeconds(report);
  ASSERT_EQ(drawn.size(), 90u) << report;
  const auto frames = [&](int from, int to) {
    unsigned total = 0;
    for (int t = from; t <= to; ++t) total += drawn.at(t).frames;
    return total;
  };
  // The shield comes up broken: the break shows for its 1 s, from the
  // frame after the ship's kinematic rig is built (59 of the first
  // second's frames); then nothing until the reform at 13.5 s, which shows
  // for its 2 s.
  EXPECT_EQ(drawn.at(1).frames, 59u);
  EXPECT_EQ(frames(2, 13), 0u);
  EXPECT_NEAR(frames(14, 16), 120.0, 2.0);
  // Intact and unhit, recharging: nothing to show.
  EXPECT_EQ(frames(17, 30), 0u);
  // Hits from 30 s, each shown for 5 s, and the break among them: every
  // frame until 5 s after the break (37 s). The shots after it, to 42 s,
  // pass through the broken bubble (its body is out of the world) and show
  // nothing; then nothing until the second reform at 52.07 s (2 s).
  for (int t = 32; t <= 41; ++t) EXPECT_EQ(drawn.at(t).frames, 60u) << t;
  EXPECT_EQ(frames(43, 52), 0u);
  EXPECT_NEAR(frames(53, 55), 120.0, 2.0);
  EXPECT_EQ(frames(56, 64), 0u);
  // The plant sheds the shield once the fuel is gone (64.4 s): the shield
  // goes down with it, and its break shows for 1 s.
  EXPECT_NEAR(frames(65, 66), 60.0, 2.0);
  EXPECT_EQ(frames(67, 90), 0u);
  // Each drawn frame draws the bubble and then its distortion pass: the
  // same even number of draws every frame, none in a frame with nothing to
  // show.
  unsigned perFrame = 0;
  for (const auto& [second, s] : drawn) {
    if (s.frames == 0) {
      EXPECT_EQ(s.draws, 0u) << second;
      continue;
    }
    if (perFrame == 0) perFrame = s.draws / s.frames;
    EXPECT_EQ(s.draws, perFrame * s.frames) << second;
  }
  EXPECT_GT(perFrame, 0u);
  EXPECT_EQ(perFrame % 2, 0u) << perFrame;
  // The duel as the headless run pins it: the reforms, the break, the hull
  // at the end.
  EXPECT_NE(report.find("t=13.467 post 0 $ShieldReform;"), std::string::npos) << report;
  EXPECT_NE(report.find("t=36.983 post 1 $ShieldBreak;"), std::string::npos) << report;
  EXPECT_NE(report.find("t=52.067 post 0 $ShieldReform;"), std::string::npos) << report;
  EXPECT_NE(report.find("t=90 StandInPlover power 0.000/0.300 shed [0,1] "), std::string::npos) << report;
  EXPECT_NE(report.find(" hull 0.3730 damaged [PowerPlant:0.928]\nt=90 bubble"), std::string::npos) << report;
}

}  // namespace combatsim_bubble_test
