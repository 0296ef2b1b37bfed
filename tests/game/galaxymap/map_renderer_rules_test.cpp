// The map renderer's system name alpha (population against the threshold,
// the distance fade) and the cells marked along a route segment.
#include "game/galaxymap/map_renderer_rules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace map_renderer_rules_test {
namespace {

TEST(MapRendererRules, NameAlphaGrowsWithPopulationAndFadesPastTheNameDistance) {
  struct Case {
    const char* what;
    uint64_t population;
    float distance;
    float alpha;
  };
  // Threshold 10^6, names up to 100 LY.
  const Case cases[] = {
      {"no metadata: ln 1 = 0, clamped up to 0.5", 0, 10.0f, 0.5f},
      {"a thousand people: half the threshold's logarithm", 999, 10.0f, 0.5f},
      {"ten million: clamped to 1", 10000000, 10.0f, 1.0f},
      {"at the threshold", 999999, 10.0f, 1.0f},
      {"a quarter of a light year past the distance", 999999, 100.25f, 0.75f},
      {"a light year past: gone", 999999, 101.0f, 0.0f},
      {"exactly at the distance: no fade", 0, 100.0f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const oVector4 v = map_renderer::SystemNameAlpha(c.population, 1000000, c.distance, 100.0f);
    EXPECT_NEAR(v.x(), c.alpha, 1e-5f);
    EXPECT_EQ(v.y(), 0.0f);
    EXPECT_EQ(v.w(), 0.0f);
  }
  const float between = map_renderer::SystemNameAlpha(31622, 1000000, 0.0f, 100.0f).x();
  EXPECT_NEAR(between, std::log(31623.0) / std::log(1000000.0), 1e-5);
}

TEST(MapRendererRules, ARouteSegmentMarksTheCellsItPassesThrough) {
  struct Case {
    const char* what;
    oVector4 p, q;
    size_t cells;
  };
  const Case cases[] = {
      {"two systems of one cell: only that cell", oVector4(1001, 2001, 3001, 0), oVector4(1009, 2009, 3009, 0), 1},
      {"along x through four cells", oVector4(1005, 2005, 3005, 0), oVector4(1035, 2005, 3005, 0), 4},
      // A diagonal in x and z: the box is 3 x 1 x 3 cells; the segment
      // passes through five of them (each crossing of a cell wall).
      {"a diagonal in x and z", oVector4(1002, 2005, 3008, 0), oVector4(1022, 2005, 3028, 0), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unordered_set<uint64_t> cells;
    map_renderer::MarkSegmentCells(c.p, c.q, cells);
    EXPECT_EQ(cells.size(), c.cells);
    EXPECT_EQ(cells.count(SystemAddress::CellFromPosition(c.p, 0).Value()), 1u);
    EXPECT_EQ(cells.count(SystemAddress::CellFromPosition(c.q, 0).Value()), 1u);
  }
  // A second segment adds to the set; cells already marked stay once.
  std::unordered_set<uint64_t> cells;
  map_renderer::MarkSegmentCells(oVector4(1005, 2005, 3005, 0), oVector4(1035, 2005, 3005, 0), cells);
  map_renderer::MarkSegmentCells(oVector4(1035, 2005, 3005, 0), oVector4(1035, 2005, 3025, 0), cells);
  EXPECT_EQ(cells.size(), 6u);
}

}  // namespace
}  // namespace map_renderer_rules_test
