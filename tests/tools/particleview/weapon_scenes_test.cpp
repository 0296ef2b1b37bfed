// The weapon scenes at fixed frames: the report's lines hold the values
// the scenes' draws were made of.
#include "tools/particleview/weapon_scenes.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tools/viewkit/png_picture.h"

namespace weapon_scenes_test {

std::vector<std::string> Lines(const std::string& scene, uint32_t frames) {
  WeaponSceneOptions options;
  options.scene = scene;
  options.frames = frames;
  std::string out, error;
  EXPECT_TRUE(RunWeaponScene(options, &out, &error)) << error;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(WeaponScenesTest, TheHelixLeavesACloudTrailDrawnInBothPartsAndAPolyTrail) {
  const std::vector<std::string> lines = Lines("trail", 90);
  ASSERT_EQ(lines.size(), 91u);
  EXPECT_EQ(lines[0], "particleview: weapon scene trail, 90 frames at 1/60 s");
  // The first point once the emitter moves faster than 0.25; a point every
  // 0.1 s or turn after.
  EXPECT_EQ(lines[1].rfind("frame 1: points 1 segments 2 divisor 2 rebuilt", 0), 0u) << lines[1];
  const std::string& last = lines[90];
  EXPECT_NE(last.find("divisor 2"), std::string::npos) << last;
  EXPECT_EQ(last.find("quad vertices 0 strip vertices 0"), std::string::npos) << last;
  // The poly trail beside it: 6 n + 2 vertices and 12 n - 6 indices for
  // its n = 21 segments.
  EXPECT_NE(last.find("; poly points 22 vertices 128 indices 246"), std::string::npos) << last;
}

TEST(WeaponScenesTest, TwentyShotsAndABeamGoDownRange) {
  const std::vector<std::string> lines = Lines("weapon", 80);
  ASSERT_EQ(lines.size(), 81u);
  // Frame 1: one shot 10 units out, its streak 2 + 10 x (1/60) / 0.5
  // long; the beam still swelling before it fires (time -0.25 + 1/60:
  // 0.5 + ((2 x 0.933 - 1)^2 - 1)^2).
  EXPECT_EQ(lines[1],
            "frame 1: projectiles 1 head z 10.000 tail z 7.667 colour (0.967, 0.033); beam t -0.233 width 0.562 colour "
            "(0.200, 0.200, 0.200, 0.200) light range 25.0 batches 1")
      << lines[1];
  // Twenty shots were fired by frame 58; those past the target are gone.
  EXPECT_NE(lines[60].find("beam t 0.750"), std::string::npos) << lines[60];
  EXPECT_NE(lines[80].find("width 1.000 colour (0.500, 0.500, 0.500, 0.500)"), std::string::npos) << lines[80];
}

TEST(WeaponScenesTest, HitsMergeAndTheSweepLeavesATrail) {
  const std::vector<std::string> lines = Lines("decal", 60);
  ASSERT_EQ(lines.size(), 61u);
  EXPECT_EQ(lines[1], "frame 1: rings 0 single decals 0 trail points 1 segments 0");
  // Frame 10: two hits in one place make one decal; frame 20 a second.
  EXPECT_EQ(lines[10].rfind("frame 10: rings 1 single decals 1", 0), 0u) << lines[10];
  EXPECT_EQ(lines[20].rfind("frame 20: rings 1 single decals 2", 0), 0u) << lines[20];
  // The sweep moves 0.5 a frame: a point every fifth frame (2.5 apart,
  // the first past sqrt(5 w)); repeated hits in one place renew a decal.
  EXPECT_EQ(lines[40], "frame 40: rings 1 single decals 3 trail points 8 segments 7") << lines[40];
  // Then the trail keeps its 9 newest points, 8 segments.
  EXPECT_EQ(lines[60], "frame 60: rings 1 single decals 4 trail points 9 segments 8") << lines[60];
}

TEST(WeaponScenesTest, TheMuzzlesLightFlareAndParticlesAppearOneHandOverAfterTheStart) {
  const std::vector<std::string> lines = Lines("vfx", 40);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "frame 1: started");
  EXPECT_EQ(lines[2].rfind("frame 1: light on range 20.0", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find("flare on particle on"), std::string::npos) << lines[2];
  // Half a second later the light is gone; flare and particles stay.
  EXPECT_EQ(lines.back(), "frame 40: light off flare on particle on") << lines.back();
}

// The trail and decal scenes plot their last frame from the bytes of their
// draws: a black picture with dots in each of the scene's colours; a scene
// without a picture and a file that cannot be written are refused.
TEST(WeaponScenesTest, TheTrailAndDecalScenesPlotTheirGeometryIntoAPicture) {
  const std::string folder = std::filesystem::temp_directory_path().string() + "/weapon_scenes_png_" +
                             std::to_string(static_cast<long>(getpid()));
  std::filesystem::create_directories(folder);
  struct Case {
    const char* scene;
    uint32_t colours[2];  // 0xRRGGBB of the two kinds of dots
  };
  const Case cases[] = {{"trail", {0xFF9020, 0x20E0FF}}, {"decal", {0xFF2020, 0x30FF30}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    WeaponSceneOptions options;
    options.scene = c.scene;
    options.frames = 120;
    options.png = folder + "/" + c.scene + ".png";
    std::string out, error;
    ASSERT_TRUE(RunWeaponScene(options, &out, &error)) << error;
    EXPECT_NE(out.find("picture: "), std::string::npos) << out;
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> rgba = ReadRgbaPngFile(options.png, &width, &height);
    ASSERT_EQ(width, 256u);
    ASSERT_EQ(height, 256u);
    ASSERT_EQ(rgba.size(), 256u * 256u * 4u);
    uint32_t found[2] = {0, 0}, black = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
      const uint32_t rgb = (uint32_t{rgba[i]} << 16) | (uint32_t{rgba[i + 1]} << 8) | rgba[i + 2];
      for (int k = 0; k < 2; ++k) found[k] += rgb == c.colours[k] ? 1 : 0;
      black += rgb == 0 ? 1 : 0;
    }
    EXPECT_GT(found[0], 0u);
    EXPECT_GT(found[1], 0u);
    EXPECT_GT(black, rgba.size() / 8);  // mostly background
  }
  WeaponSceneOptions weapon;
  weapon.scene = "weapon";
  weapon.png = folder + "/weapon.png";
  std::string out, error;
  EXPECT_FALSE(RunWeaponScene(weapon, &out, &error));
  EXPECT_NE(error.find("has no picture"), std::string::npos) << error;
  WeaponSceneOptions unwritable;
  unwritable.scene = "trail";
  unwritable.frames = 10;
  unwritable.png = folder + "/missing/folder/trail.png";
  EXPECT_FALSE(RunWeaponScene(unwritable, &out, &error));
  EXPECT_FALSE(error.empty());
  std::filesystem::remove_all(folder);
}

}  // namespace weapon_scenes_test
