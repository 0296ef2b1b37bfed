// particleview's scene run on the built stand-in base pack: the child's
// tick-tock machine with its smoke, burst waves and one-shot burst on the
// real rig and particle modules, a scripted fade of the smoke, and the runs
// it refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "tools/particleview/particle_view.h"

namespace particle_scene_test {

struct SceneFrame {
  int number = 0;
  std::vector<std::string> lines;
  bool Has(const std::string& text) const {
    for (const std::string& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The line holding text (empty without one).
  std::string Line(const std::string& text) const {
    for (const std::string& line : lines) {
      if (line.find(text) != std::string::npos) return line;
    }
    return std::string();
  }
};

std::vector<SceneFrame> Frames(const std::string& report) {
  std::vector<SceneFrame> frames;
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("frame ", 0) == 0) {
      frames.push_back({std::atoi(line.c_str() + 6), {}});
    } else if (!frames.empty()) {
      frames.back().lines.push_back(line);
    }
  }
  return frames;
}

ParticleSceneOptions StandInScene() {
  ParticleSceneOptions options;
  options.object = "StandInChild";
  options.basePack = STANDIN_BASE_OVERLAY ".ovl";
  options.particlesOverlay = STANDIN_PARTICLES_OVERLAY;
  options.effectsArchive = STANDIN_EFFECTS_ARCHIVE;
  options.frames = 300;
  return options;
}

TEST(ParticleScene, TheChildsSmokeWavesAndBurstsPlayAndTheScriptedFadeThinsTheSmoke) {
  ParticleSceneOptions options = StandInScene();
  options.parameters = {{20, "SmokeFade", 1.0f}, {40, "SmokeFade", 0.0f}};
  std::string report, error;
  ASSERT_TRUE(RunParticleScene(options, &report, &error)) << error;
  EXPECT_NE(report.find("pass setup found"), std::string::npos);
  const std::vector<SceneFrame> frames = Frames(report);
  ASSERT_EQ(frames.size(), 300u);

  // The smoke's first apply takes the first placement twice (0x100 with
  // the position); while the fade is at 1 its spawn rate is a quarter.
  int firstSmoke = 0;
  for (const SceneFrame& f : frames) {
    const std::string took = f.Line("from StandInSmoke");
    if (took.empty()) continue;
    if (firstSmoke == 0) {
      firstSmoke = f.number;
      const unsigned long bits = std::strtoul(took.c_str() + took.find("0x"), nullptr, 16);
      EXPECT_EQ(bits & 0x101u, 0x101u) << took;
    }
    if (f.number >= 20 && f.number < 40) {
      EXPECT_NE(took.find("spawn rate 0.250"), std::string::npos) << "frame " << f.number << ": " << took;
    } else if (took.find("spawn rate") != std::string::npos) {
      EXPECT_NE(took.find("spawn rate 1.000"), std::string::npos) << "frame " << f.number << ": " << took;
    }
  }
  EXPECT_GT(firstSmoke, 0);
  EXPECT_TRUE(frames[19].Has("set SmokeFade 1.000"));

  // Each visit of "Tock": one wave, its three entries fired one by one (no
  // more than one a frame), the smoke off; in "Tick" the smoke is on.
  struct Visit {
    int first = 0;
    int wave = 0;
    int entries = 0;
    bool ends = false;
  };
  std::vector<Visit> tocks;
  bool inTock = false;
  for (const SceneFrame& f : frames) {
    const bool tock = f.Has("TickTock Tock:");
    if (tock && !inTock) tocks.push_back({f.number});
    if (!tock && inTock) tocks.back().ends = true;
    inTock = tock;
    if (!tock) {
      if (f.Has("TickTock Tick:")) {
        EXPECT_TRUE(f.Has("ContinuousParticleActivity on")) << "frame " << f.number;
      }
      continue;
    }
    if (f.Has("[wave 1 fired]")) tocks.back().wave = f.number;
    if (f.Has("[1 entry fired]")) ++tocks.back().entries;
    EXPECT_FALSE(f.Has("entries fired]")) << "frame " << f.number;
  }
  ASSERT_GE(tocks.size(), 2u) << report.substr(0, 2000);
  for (const Visit& v : tocks) {
    SCOPED_TRACE("Tock from frame " + std::to_string(v.first));
    EXPECT_EQ(v.wave, v.first);
    if (v.ends) {
      EXPECT_EQ(v.entries, 3);
    }
  }
  // The bursts are made and applied: their handles' bits are taken.
  size_t burstsTaken = 0;
  for (const SceneFrame& f : frames) burstsTaken += f.Has("from StandInBurst") ? 1 : 0;
  EXPECT_GT(burstsTaken, 0u);
}

TEST(ParticleScene, RunsWithoutTheirObjectOrPacksAreRefused) {
  struct Case {
    const char* what;
    std::string object;
    std::string basePack;
    const char* reason;
  };
  // A base pack alone in its folder: the child's rig has no rigs beside it.
  test_support::TempFolder alone("particle_scene_");
  ASSERT_TRUE(alone.Made());
  ASSERT_TRUE(test_support::WriteWholeFile(alone.PathOf("StandInBase.ovl"),
                                           test_support::ReadWholeFile(STANDIN_BASE_OVERLAY ".ovl")));
  const std::string noRigs = "cannot load " + alone.PathOf("StandInRigs.ovl");
  const Case cases[] = {
      {"no object", "", STANDIN_BASE_OVERLAY ".ovl", "an object, the base pack and the particle overlay are needed"},
      {"no rigs beside the base pack", "StandInChild", alone.PathOf("StandInBase.ovl"), noRigs.c_str()},
      {"an unknown object", "NoSuchObject", STANDIN_BASE_OVERLAY ".ovl", "no prototype \"NoSuchObject\""},
      {"a missing base pack", "StandInChild", "/nonexistent/StandInBase.ovl",
       "cannot load /nonexistent/StandInBase.ovl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParticleSceneOptions options = StandInScene();
    options.object = c.object;
    options.basePack = c.basePack;
    options.frames = 2;
    std::string report, error;
    EXPECT_FALSE(RunParticleScene(options, &report, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace particle_scene_test
