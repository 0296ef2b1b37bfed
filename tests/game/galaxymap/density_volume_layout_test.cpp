// The density volumes' atlas layout (the Part's worked widths), atlases too
// small for their slices, the node covering most pixels and the plane split.
#include "game/galaxymap/density_volume_layout.h"

#include <gtest/gtest.h>

namespace density_volume_layout_test {
namespace {

using density_volumes::AtlasLayout;
using density_volumes::DensityNode;

// Checks the arithmetic that turns an atlas width into a cube of square slices, then the choices
// made over a list of nodes. The layout computed from the width feeds both the slice rectangles
// and the test whether an atlas is tall enough. The node tests are separate from it: one picks the
// index of the node that looks largest from the camera, the other finds where a sorted list is
// split at the plane.
TEST(DensityVolumeLayout, AtlasWidthsGiveTheirSliceEdgeAndTiles) {
  struct Case {
    uint32_t width, n, edge, tiles;
    uint32_t lastLeft, lastTop;  // slice edge - 1
  };
  // n is the cube root of the squared width, cut to a whole number, and the edge is the largest
  // power of two within it. Width 1024 gives 101.6, so n is 101, the edge 64 and a row 1024 / 64 =
  // 16 tiles. Slice 63 is then in column 15 of row 3. The cut makes 4096 delicate: a result just
  // below 256 would become 255 and halve the edge to 128.
  const Case cases[] = {
      {4096, 256, 256, 16, 15 * 256, 15 * 256},  // 256.00004: one third a little above 1/3
      {512, 64, 64, 8, 7 * 64, 7 * 64},
      {1024, 101, 64, 16, 15 * 64, 3 * 64},  // only the first 64 of 256 tiles
      {1, 1, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const AtlasLayout layout = density_volumes::LayoutForAtlas(c.width);
    EXPECT_EQ(layout.n, c.n);
    EXPECT_EQ(layout.edge, c.edge);
    EXPECT_EQ(layout.tilesPerRow, c.tiles);
    const density_volumes::TileRect last = density_volumes::SliceRect(layout, layout.edge - 1);
    EXPECT_EQ(last.left, c.lastLeft);
    EXPECT_EQ(last.top, c.lastTop);
    EXPECT_EQ(last.right, c.lastLeft + c.edge);
    EXPECT_EQ(last.bottom, c.lastTop + c.edge);
    EXPECT_TRUE(density_volumes::AtlasHoldsVolume(layout, c.width, c.width)) << "a square atlas holds its slices";
  }
}

TEST(DensityVolumeLayout, AnAtlasTooShortOrEmptyHoldsNoVolume) {
  struct Case {
    const char* what;
    uint32_t width, height;
    bool holds;
  };
  // The height needed is the rows of slices times the edge: 64 slices at 16 a row take 4 rows, 256
  // texels, while width 4096 needs 16 rows of 256, its full 4096.
  const Case cases[] = {
      {"1024 wide needs 4 rows of 64", 1024, 256, true},
      {"one texel short", 1024, 255, false},
      {"4096 wide, half height", 4096, 2048, false},
      {"width 0", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(density_volumes::AtlasHoldsVolume(density_volumes::LayoutForAtlas(c.width), c.width, c.height), c.holds);
  }
  // An empty layout has zero tiles per row, so it must be ruled out before anything divides by
  // that count.
  const AtlasLayout none = density_volumes::LayoutForAtlas(0);
  EXPECT_EQ(none.edge, 0u);
  EXPECT_EQ(none.tilesPerRow, 0u);
}

TEST(DensityVolumeLayout, TheNodeCoveringMostPixelsIsChosenAndTiesKeepTheFirst) {
  const oVector4 camera(0, 40960, 0, 0);
  struct Case {
    const char* what;
    std::vector<DensityNode> nodes;
    size_t chosen;
  };
  // Size is weighed against distance: 300 at 1000 beats 0.5 at 10, and a node at distance zero
  // beats 9 at 10. An empty list also gives 0, so callers can't take the result as a valid index
  // without checking the list.
  const Case cases[] = {
      {"none", {}, 0},
      {"the nearer of two equal clouds", {{oVector4(0, 40960, 100, 0), 10.0f}, {oVector4(0, 40960, 50, 0), 10.0f}}, 1},
      {"a far large cloud over a near small one",
       {{oVector4(0, 40960, 10, 0), 0.5f}, {oVector4(0, 40960, 1000, 0), 300.0f}},
       1},
      {"the same size twice: the first", {{oVector4(0, 40960, 100, 0), 10.0f}, {oVector4(100, 40960, 0, 0), 10.0f}}, 0},
      {"the camera inside a cloud's centre", {{oVector4(0, 40960, 10, 0), 9.0f}, {camera, 1.0f}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(density_volumes::ChooseNode(c.nodes, camera, 60.0f, 720.0f), c.chosen);
  }
}

TEST(DensityVolumeLayout, ThePlaneSplitCountsTheNodesOnTheCamerasSide) {
  // The split is the length of a leading run, not a total: from 41000 the walk passes 40990 and
  // 40950 and stops at 40900, so the last node is not counted although it is above the plane too.
  const std::vector<DensityNode> sorted = {{oVector4(0, 40990, 0, 0), 1},
                                           {oVector4(0, 40950, 0, 0), 1},
                                           {oVector4(0, 40900, 0, 0), 1},
                                           {oVector4(0, 41000, 0, 0), 1}};
  struct Case {
    float cameraY;
    size_t split;
  };
  const Case cases[] = {
      {41000.0f, 2},  // above: stops at the first below 40945
      {40945.0f, 0},  // not above: stops at the first above 40975
      {40000.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cameraY);
    EXPECT_EQ(density_volumes::PlaneSplit(sorted, c.cameraY), c.split);
  }
  // Both heights lie between 40945 and 40975, where a node never ends the run.
  const std::vector<DensityNode> near = {{oVector4(0, 40950, 0, 0), 1}, {oVector4(0, 40960, 0, 0), 1}};
  EXPECT_EQ(density_volumes::PlaneSplit(near, 40000.0f), 2u) << "no node beyond the band: the whole list";
}

}  // namespace
}  // namespace density_volume_layout_test
