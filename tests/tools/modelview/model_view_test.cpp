// modelview draw on the stand-in pack: every kind of stream of the three
// hulls and the crate batch reaches the device through the fragment render
// manager's frame, the hidden gear stays hidden, the posed gear moves
// between the frames, and the picture is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tools/modelview/model_view.h"

namespace {

ModelViewOptions Shipped() {
  ModelViewOptions options;
  options.overlay = STANDIN_MODELS_DATA "/StandInModels.ovl";
  options.effects = STANDIN_EFFECTS_ARCHIVE;
  return options;
}

// The text of one report section ("[frame 1" ... up to the next "\n[").
std::string Section(const std::string& report, const std::string& head) {
  const size_t at = report.find("\n[" + head);
  if (at == std::string::npos) return std::string();
  const size_t end = report.find("\n[", at + 2);
  return report.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The lowest y of A's gear in a frame, from the gear section.
float LowestGearPoint(const std::string& report, int frame) {
  const std::string gear = Section(report, "A's CPU-skinned gear");
  const std::string key = "frame " + std::to_string(frame) + ": ";
  const size_t at = gear.find(key);
  const size_t y = at == std::string::npos ? std::string::npos : gear.find(", y ", at);
  return y == std::string::npos ? 0.0f : std::stof(gear.substr(y + 4));
}

TEST(ModelViewTest, EveryStreamKindIsDrawnTheHiddenGearStaysHiddenAndThePosedGearRises) {
  std::string report, error;
  ASSERT_TRUE(ModelView::Draw(Shipped(), &report, &error)) << error;
  for (int frame = 1; frame <= 2; ++frame) {
    const std::string section = Section(report, "frame " + std::to_string(frame));
    SCOPED_TRACE(section);
    const char* const wanted[] = {
        // A at level 0: the body through a window of the palette, the
        // canopy on its bone repeated for the default seven layers, the
        // CPU-skinned gear (legs and doors), the packed turret strip and
        // the pennant.
        "A stream 0: skin mode 1, list from 0, 208 primitives, palette window 0+2\n",
        "A stream 1: skin mode 0, list from 0, 12 primitives, 7 layer repeats\n",
        "A stream 2: skin mode 2, list from 0, 144 primitives\n",
        "A stream 3: skin mode 3, strip from 0, 36 primitives\n",
        "A simulation piece 0, list from 0, 42 primitives\n",
        // B at level 1 with its gear's flag channel 0: only the doors.
        "B stream 4: skin mode 1, list from 0, 112 primitives, palette window 1+1\n",
        "B stream 5: skin mode 2, list from 324, 36 primitives\n",
        // C, attached to A's mast tip, has no pose of its own: no window.
        "C stream 0: skin mode 1, list from 0, 208 primitives\n",
        "C stream 2: skin mode 2, list from 0, 144 primitives\n",
        "batch crate, list from 0, 12 primitives, 5 instances\n",
        "pose A asked for level 0, 16 bones; pose B for level 1, 14 bones\n",
        "DrawIndexedInstanced(36, 5, 0, 0, 0)\n",
    };
    for (const char* line : wanted) EXPECT_NE(section.find(line), std::string::npos) << line;
    EXPECT_EQ(section.find("B stream 0"), std::string::npos);
    EXPECT_EQ(section.find("(unknown stream)"), std::string::npos);
  }
  EXPECT_NE(report.find("[device rule violations: 0]"), std::string::npos);
  // The struts turn: the wheels' lowest point rises from the bind pose.
  EXPECT_FLOAT_EQ(LowestGearPoint(report, 1), -2.4f);
  EXPECT_GT(LowestGearPoint(report, 2), -2.2f);
}

TEST(ModelViewTest, ThePictureIsAPngAndAMissingPackIsAnError) {
  test_support::TempFolder temp("tools_modelview_test_");
  ASSERT_TRUE(temp.Made());
  ModelViewOptions options = Shipped();
  options.png = temp.Path() + "/gear.png";
  std::string report, error;
  ASSERT_TRUE(ModelView::Draw(options, &report, &error)) << error;
  EXPECT_NE(report.find("2 frames of A's CPU-skinned gear"), std::string::npos);
  std::ifstream png(options.png, std::ios::binary);
  std::vector<char> head(8);
  ASSERT_TRUE(png.read(head.data(), 8));
  EXPECT_EQ(std::string(head.data() + 1, 3), "PNG");

  options = Shipped();
  options.overlay = temp.Path() + "/Nothing.ovl";
  EXPECT_FALSE(ModelView::Draw(options, &report, &error));
  EXPECT_NE(error.find("Nothing"), std::string::npos) << error;
}

AnimViewOptions ShippedAnim() {
  AnimViewOptions options;
  options.overlay = STANDIN_MODELS_DATA "/StandInModels.ovl";
  options.effects = STANDIN_EFFECTS_ARCHIVE;
  return options;
}

// The summed root motion {x, y, z, yaw} reported at a frame.
std::vector<float> RootMotion(const std::string& report, uint32_t frame) {
  std::vector<float> m(4, -99.0f);
  const size_t at = report.find("frame " + std::to_string(frame) + " root motion ");
  if (at != std::string::npos) {
    std::sscanf(report.c_str() + at, "frame %*u root motion %f %f %f yaw %f", &m[0], &m[1], &m[2], &m[3]);
  }
  return m;
}

// The four matrix rows of a bone reported at a frame.
std::string BoneAt(const std::string& report, uint32_t frame, const std::string& bone) {
  const size_t at = report.find("frame " + std::to_string(frame) + " root motion ");
  const size_t name = at == std::string::npos ? std::string::npos : report.find("  " + bone + "\n", at);
  if (name == std::string::npos) return std::string();
  size_t end = name;
  for (int line = 0; line < 5 && end != std::string::npos; ++line) end = report.find('\n', end + 1);
  return report.substr(name, end - name);
}

// Source-list mode: the gear deploys under a fade with the shake layered
// on it; the taxi loop moves the hull 2 m a cycle and the canopy locks once.
TEST(ModelViewAnimTest, SourcesPlayTheirAnimationsWithRootMotionAndEvents) {
  AnimViewOptions options = ShippedAnim();
  options.plays = {{"Hull_GearDeploy", 0.3f}, {"Hull_Shake", 0.0f}};
  std::string report, error;
  ASSERT_TRUE(ModelView::Anim(options, &report, &error)) << error;
  EXPECT_NE(report.find("play Hull_GearDeploy fade 0.30\n"), std::string::npos) << report;
  const std::string start = BoneAt(report, 0, "GearFrontStrut"), end = BoneAt(report, 179, "GearFrontStrut");
  ASSERT_FALSE(start.empty()) << report;
  ASSERT_FALSE(end.empty()) << report;
  EXPECT_NE(start, end);

  // Three cycles of 2 m in 3 s; with a second source of equal weight the
  // taxi has half the weight and half the motion.
  options.plays = {{"Hull_Taxi", 0.0f}};
  ASSERT_TRUE(ModelView::Anim(options, &report, &error)) << error;
  std::vector<float> moved = RootMotion(report, 179);
  EXPECT_NEAR(moved[0], 0.0f, 1e-3f) << report;
  EXPECT_NEAR(moved[2], 6.0f, 0.1f) << report;
  options.plays = {{"Hull_Taxi", 0.0f}, {"Hull_CanopyOpen", 0.0f}};
  ASSERT_TRUE(ModelView::Anim(options, &report, &error)) << error;
  moved = RootMotion(report, 179);
  EXPECT_NEAR(moved[2], 3.0f, 0.1f) << report;
  size_t locks = 0;
  for (size_t at = report.find("event CanopyLocked"); at != std::string::npos;
       at = report.find("event CanopyLocked", at + 1)) {
    ++locks;
  }
  EXPECT_GE(locks, 1u) << report;
  EXPECT_NE(report.find("frame 60 event CanopyLocked code 0\n"), std::string::npos) << report;

  options.plays = {{"Hull_Fly", 0.0f}};
  EXPECT_FALSE(ModelView::Anim(options, &report, &error));
  EXPECT_EQ(error, "no animation 'Hull_Fly'");
}

// Hierarchy mode: the hull's graph is built, bound and animated.
TEST(ModelViewAnimTest, TheHierarchyIsBuiltBoundAndAnimated) {
  AnimViewOptions options = ShippedAnim();
  options.hierarchy = true;
  options.frames = 61;
  std::string report, error;
  ASSERT_TRUE(ModelView::Anim(options, &report, &error)) << error;
  EXPECT_NE(report.find("hierarchy StandInHull: 9 nodes\n"), std::string::npos) << report;
  EXPECT_NE(BoneAt(report, 0, "TurretBase"), BoneAt(report, 30, "TurretBase")) << report;
  EXPECT_NEAR(RootMotion(report, 60)[2], 0.0f, 1e-3f) << report;  // the taxi's weight is 0
}

}  // namespace
