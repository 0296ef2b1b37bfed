// The scaled copy node: the quad's clip-space extent by stretch switch,
// scale and pixel offset, and the three frames of black clears after a
// size change or a change of the full-screen-triangle switch.
#include "game/radar/scaled_copy_node.h"

#include <gtest/gtest.h>

#include "tests/engine/renderer/view_fixture.h"

namespace scaled_copy_node_test {
namespace {

// Each row gives one input of ScaledCopyExtent its own number. Without stretch the half extent is
// source over target: 960 / 1920 = 0.5 in x. Offsets count target pixels, and clip space is 2
// wide, so 50 of 200 pixels shifts x by 0.5, and -25 of 100 shifts y by -0.5. A zero target size
// falls back to the full quad and ignores the offset.
TEST(ScaledCopyExtentTest, TheQuadStretchesOrKeepsTheSourcePixels) {
  struct Case {
    const char* what;
    int32_t stretch;
    float source[2], target[2], scale[4], offset[4];
    ScaledCopyQuad quad;
  };
  const Case cases[] = {
      {"stretched over any target", 1, {640, 480}, {1920, 1080}, {1, 1, 1, 1}, {0, 0, 0, 0}, {{-1, -1}, {1, 1}}},
      {"half as wide: the middle half",
       0,
       {960, 1080},
       {1920, 1080},
       {1, 1, 1, 1},
       {0, 0, 0, 0},
       {{-0.5f, -1}, {0.5f, 1}}},
      {"scaled", 1, {1, 1}, {100, 100}, {0.5f, 2, 1, 1}, {0, 0, 0, 0}, {{-0.5f, -2}, {0.5f, 2}}},
      {"moved by pixels", 1, {1, 1}, {200, 100}, {1, 1, 1, 1}, {50, -25, 0, 0}, {{-0.5f, -1.5f}, {1.5f, 0.5f}}},
      {"no target size", 0, {64, 64}, {0, 0}, {1, 1, 1, 1}, {10, 10, 0, 0}, {{-1, -1}, {1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScaledCopyQuad q = ScaledCopyExtent(c.stretch, c.source, c.target, c.scale, c.offset);
    for (int i = 0; i < 2; ++i) {
      EXPECT_FLOAT_EQ(q.min[i], c.quad.min[i]) << i;
      EXPECT_FLOAT_EQ(q.max[i], c.quad.max[i]) << i;
    }
  }
}

class ScaledCopyNodeTest : public view_test::ViewTest {};

TEST_F(ScaledCopyNodeTest, ASizeChangeClearsThreeFramesInARow) {
  ScaledCopyNode node(pipeline);
  EXPECT_GE(node.inputPorts.Count(), 3u) << "the source is on port 2";
  EXPECT_FALSE(node.FullScreenTriangle());
  const float small[2] = {640, 480};
  const float large[2] = {1280, 720};
  const float target[2] = {1920, 1080};
  struct Step {
    const float* source;
    bool clears;
  };
  // The frame that brings the new size is itself the first of the three clears, and the very first
  // size counts as a change.
  const Step steps[] = {
      {small, true}, {small, true}, {small, true}, {small, false}, {small, false},
      {large, true}, {large, true}, {large, true}, {large, false},
  };
  int frame = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(frame++);
    EXPECT_EQ(node.StepClears(s.source, target), s.clears);
  }
  // The steps above ended with a spent countdown and the size stays large, so the clear below can
  // only come from the switch. One step then leaves 2 of 3, also after the repeated call.
  node.SetFullScreenTriangle(true);  // forces the clears on the next quad draw
  node.SetFullScreenTriangle(true);
  EXPECT_TRUE(node.StepClears(large, target));
  EXPECT_EQ(node.ClearCountdown(), 2);
}

}  // namespace
}  // namespace scaled_copy_node_test
