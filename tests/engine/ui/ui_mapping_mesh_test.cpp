#include "engine/ui/ui_mapping_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/ui/ui_movie_definition.h"

namespace {

// The left half of the movie as two triangles sharing the diagonal from
// (0.5, 0) to (0, 1), after a triangle whose corners lie on one line.
UIMovieDefinition LeftHalf() {
  UIMovieDefinition d;
  d.name = "Mapped";
  d.corners = {{0, 0}, {0.5f, 0}, {0, 1}, {0.5f, 1}, {0.6f, 0}, {0.8f, 0}, {1, 0}};
  d.triangles = {{{4, 5, 6}}, {{0, 1, 2}}, {{1, 3, 2}}};
  return d;
}

TEST(UIMappingMesh, DisplayPointsMapIntoTheMovieThroughTheFirstTriangleThatHoldsThem) {
  UISizedDisplay display(200, 100);
  UIMappingMesh mesh;
  mesh.Build(LeftHalf(), &display);
  ASSERT_EQ(mesh.Triangles().size(), 3u);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float x, y;  // display pixels
    bool held;
    float u, v;
  };
  const Case cases[] = {
      {"inside the first real triangle", 20, 20, true, 0.1f, 0.2f},
      {"inside the second", 90, 90, true, 0.45f, 0.9f},
      {"on the shared diagonal", 50, 50, true, 0.25f, 0.5f},
      {"a corner", 100, 0, true, 0.5f, 0.0f},
      {"the outer left edge", 0, 50, true, 0.0f, 0.5f},
      {"the bottom right corner of the half", 100, 100, true, 0.5f, 1.0f},
      {"the right half", 150, 50, false, 0, 0},
      {"just past the half", 101, 50, false, 0, 0},
      {"left of the display", -10, 50, false, 0, 0},
      {"below the display", 50, 120, false, 0, 0},
      {"on the line of the flat triangle", 160, 0, false, 0, 0},
      {"not a number", nan, 50, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float u = -3, v = -4;
    ASSERT_EQ(mesh.MapPoint(c.x, c.y, &u, &v), c.held);
    EXPECT_EQ(mesh.HitTest(c.x, c.y), c.held);
    if (!c.held) {
      EXPECT_EQ(u, -3);  // untouched
      EXPECT_EQ(v, -4);
      continue;
    }
    EXPECT_NEAR(u, c.u, 1e-5f);
    EXPECT_NEAR(v, c.v, 1e-5f);
  }
}

TEST(UIMappingMesh, TheMeshFollowsItsDisplayAndWithoutOneNothingMaps) {
  UISizedDisplay display(200, 100);
  UIMappingMesh mesh;
  mesh.Build(LeftHalf(), &display);
  float u = 0, v = 0;
  ASSERT_FALSE(mesh.HitTest(150, 50));
  display.SetSize(400, 200);  // the same pixel now lies in the left half
  ASSERT_TRUE(mesh.MapPoint(150, 50, &u, &v));
  EXPECT_NEAR(u, 0.375f, 1e-6f);
  EXPECT_NEAR(v, 0.25f, 1e-6f);
  display.SetSize(0, 0);  // no display
  EXPECT_FALSE(mesh.HitTest(10, 10));
  mesh.SetDisplay(nullptr);
  display.SetSize(200, 100);
  EXPECT_FALSE(mesh.HitTest(10, 10));
  mesh.SetDisplay(&display);
  EXPECT_TRUE(mesh.HitTest(10, 10));
}

TEST(UIMappingMesh, FlatAndOutOfRangeTrianglesHoldNothing) {
  UISizedDisplay display(100, 100);
  struct Case {
    const char* what;
    UIMovieDefinition::Corner a, b, c;
  };
  // Each triangle covers (or, flat, runs through) the point (0.25, 0.25).
  const Case cases[] = {
      {"three corners in one place", {0.25f, 0.25f}, {0.25f, 0.25f}, {0.25f, 0.25f}},
      {"on one line", {0, 0}, {0.25f, 0.25f}, {0.5f, 0.5f}},
      {"two corners in one place", {0, 0}, {0.5f, 0.5f}, {0.5f, 0.5f}},
      {"twice the area below 2^-23", {0, 0}, {1, 1}, {0.5f, 0.50000006f}},
      // Outside data: corners whose area is no number.
      {"corners too far apart", {-3e38f, 0.25f}, {3e38f, 0.25f}, {0.25f, 3e38f}},
      {"a corner not a number", {0, 0}, {1, 0}, {std::numeric_limits<float>::quiet_NaN(), 1}},
      {"a corner at infinity", {0, 0}, {std::numeric_limits<float>::infinity(), 0}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UIMovieDefinition d;
    d.corners = {c.a, c.b, c.c};
    d.triangles = {{{0, 1, 2}}};
    UIMappingMesh mesh;
    mesh.Build(d, &display);
    ASSERT_EQ(mesh.Triangles().size(), 1u);
    float u = -1, v = -1;
    EXPECT_FALSE(mesh.MapPoint(25, 25, &u, &v));
    EXPECT_EQ(u, -1);
    EXPECT_TRUE(std::isfinite(u) && std::isfinite(v));
  }
  // A definition made in code with an index past its corners: that
  // triangle is left out, the others kept; none at all: an empty mesh.
  UIMovieDefinition d;
  d.corners = {{0, 0}, {1, 0}, {0, 1}};
  d.triangles = {{{0, 1, 3}}, {{0, 1, 2}}};
  UIMappingMesh mesh;
  mesh.Build(d, &display);
  EXPECT_EQ(mesh.Triangles().size(), 1u);
  EXPECT_TRUE(mesh.HitTest(25, 25));
  mesh.Build(UIMovieDefinition{}, &display);
  EXPECT_TRUE(mesh.Empty());
  EXPECT_FALSE(mesh.HitTest(25, 25));
}

}  // namespace
