#include "game/effects/star_glow_trail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace star_glow_test {

void Set(float* out, float x, float y, float z) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
  out[3] = 1.0f;
}

// A trail from (-1, 0, 0) to (1, 0, 0) whose middle point rises from
// (0, 1, 0) through (0, 2, 0) to (0, 3, 0), drawn through the trail
// fragment renderer.
struct StarFixture {
  StarGlowTrail trail;
  StarTrailEffect effect;
  TrailPath path;
  StarTrailGeometry geometry{&trail};
  TrailFragmentRenderer renderer{1};
  TrailScene scene;
  RegisteredTrail* registered = nullptr;

  explicit StarFixture(float margin) {
    Set(trail.start, -1, 0, 0);
    Set(trail.end, 1, 0, 0);
    Set(trail.middle[0], 0, 3, 0);
    Set(trail.middle[1], 0, 2, 0);
    Set(trail.middle[2], 0, 1, 0);
    trail.margin = margin;
    trail.endWidth = 0.5f;
    trail.middleWidth = 1.0f;
    trail.phase = 0.5f;
    effect.size = 10.0f;
    effect.widthDivisor = 2.0f;
    effect.fadeInRate = 100.0f;
    effect.windowLimit = -1.0f;  // the intensity window is off
    effect.passFlags = 1;
    Set(scene.camera, 0, 0, 100);
    renderer.CreateSceneHandler(&scene);
    registered = renderer.RegisterTrail(&effect, &path, &trail, &geometry);
  }
  std::vector<TrailDraw> Frame() {
    renderer.SubmitToScene(&scene, registered);
    renderer.PrepareFrame();
    std::vector<TrailDraw> draws = renderer.DrawPass(&scene, 1, 0, 1);
    renderer.EndFrame();
    return draws;
  }
  StarPathPoint Point(size_t i) const {
    StarPathPoint p;
    std::memcpy(&p, &path.points[i], sizeof(p));
    return p;
  }
};

}  // namespace star_glow_test

using star_glow_test::StarFixture;

TEST(StarGlowTrailTest, TheMiddlePointFollowsThePhase) {
  StarFixture f(0.0f);
  struct Case {
    float phase, y;
  };
  const Case cases[] = {{0.0f, 1.0f}, {0.25f, 1.5f}, {0.5f, 2.0f}, {1.0f, 3.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    f.trail.phase = c.phase;
    float m[4];
    f.trail.MiddlePoint(m);
    EXPECT_FLOAT_EQ(m[1], c.y);
  }
}

TEST(StarGlowTrailTest, WithoutAMarginNodesStayOnTheCurveAndOnlyTheEndsAreDark) {
  StarFixture f(0.0f);
  const std::vector<TrailDraw> draws = f.Frame();
  ASSERT_EQ(f.trail.SegmentCount(), 19u);
  ASSERT_EQ(f.path.points.size(), 19u);
  for (uint32_t i = 0; i < 19; ++i) {
    SCOPED_TRACE(i);
    float m, overshoot;
    f.trail.NodeParameter(i, &m, &overshoot);
    EXPECT_GE(m, 0.0f);
    EXPECT_LE(m, 1.0f);
    EXPECT_EQ(overshoot, 1.0f);
    // Fade in done, fade out at 1 - 0.5: intensity 0.5 but at the ends.
    EXPECT_FLOAT_EQ(f.Point(i).intensity, (i == 0 || i == 18) ? 0.0f : 0.5f);
  }
  // The ends on S and E scaled by the star's size; the middle node on the
  // Bezier point of m = 0.5 (y = 2 * 0.5 = 1, times 10).
  EXPECT_FLOAT_EQ(f.trail.segments[0].position[0], -10.0f);
  EXPECT_FLOAT_EQ(f.trail.segments[18].position[0], 10.0f);
  EXPECT_NEAR(f.trail.segments[9].position[1], 10.0f, 1e-4f);
  // Widths peak at twice the middle value, then times A / D = 5.
  EXPECT_FLOAT_EQ(f.trail.segments[9].width, 2.0f * 5.0f);
  EXPECT_FLOAT_EQ(f.Point(9).width, 1.0f * 5.0f);
  EXPECT_FLOAT_EQ(f.trail.segments[0].width, 0.5f * 5.0f);
  // One quad-list draw of 18 quads: 72 vertices, 36 triangles.
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].vertexCount, 72u);
  EXPECT_EQ(draws[0].primitiveCount, 36u);
  // Corners straddle each node across the view (the camera looks down z).
  float corner[8];
  std::memcpy(corner, draws[0].geometry, sizeof(corner));
  EXPECT_FLOAT_EQ(corner[3], 1.0f);
  // The effect stream's last texcoord runs to 1 at the far end.
  float last[14];
  std::memcpy(last, draws[0].effectStream + (72 - 1) * StarTrailEffect::kStride, sizeof(last));
  EXPECT_FLOAT_EQ(last[13], 1.0f);
  EXPECT_FLOAT_EQ(last[1], 1.0f);
}

TEST(StarGlowTrailTest, AMarginSendsTheEndsBeyondTheCurveNarrowerAndPulledIn) {
  StarFixture f(0.5f);
  f.Frame();
  float m, overshoot;
  f.trail.NodeParameter(0, &m, &overshoot);
  EXPECT_FLOAT_EQ(m, -0.5f);
  EXPECT_EQ(overshoot, 0.9f);
  // Extrapolated to 2.5 star sizes out, then pulled in to 0.8 of the size.
  const float* p = f.trail.segments[0].position;
  EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 8.0f, 1e-4f);
  EXPECT_FLOAT_EQ(f.trail.segments[0].width, 0.9f * (0.5f + 2.0f * -0.5f * (2.0f - 0.5f)) * 5.0f);
  // Nodes beyond the ends fade towards them.
  EXPECT_EQ(f.Point(0).intensity, 0.0f);
  EXPECT_GT(f.Point(2).intensity, f.Point(1).intensity);
}

TEST(StarGlowTrailTest, ShortTrailsWriteNoGeometryOrEffectStream) {
  struct Case {
    uint32_t lastNode;
    uint32_t vertices;
    size_t draws;
  };
  // Two nodes make one quad, drawn with its effect stream left unwritten
  // (that needs three).
  const Case cases[] = {{0, 0, 0}, {1, 4, 1}, {2, 8, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastNode);
    StarFixture f(0.0f);
    f.trail.lastNode = c.lastNode;
    uint32_t v = 0, i = 0;
    f.geometry.VertexCounts(0, &v, &i);
    EXPECT_EQ(v, c.vertices);
    if (c.lastNode == 0) continue;  // one node: no curve to sample
    EXPECT_EQ(f.Frame().size(), c.draws);
  }
}
