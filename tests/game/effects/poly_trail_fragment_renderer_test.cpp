#include "game/effects/poly_trail_fragment_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace poly_trail_view_test {

using Vec = poly_trail::Vec;

class NoJitter final : public IPolyTrailRandom {
 public:
  float Uniform(float, float) override { return 0.0f; }
};

// A trail along x with sizes of 2 and a long lifetime, seen from far above.
struct ViewFixture {
  NoJitter random;
  int material = 0;
  PolyTrailFragmentRenderer fragments{3, &material};
  PolyTrailRenderer renderer{&fragments, &random};
  PolyTrailScene scene;

  ViewFixture() { scene.camera = Vec{10, 0, 1000, 1}; }

  PolyTrail* Trail(const std::vector<float>& xs, float head) {
    PolyTrailCreateParams p;
    p.interval = 0.25f;
    p.turnAngle = 45.0f;
    p.lifetime = 100.0f;
    p.sizeA[0] = p.sizeA[1] = p.sizeB[0] = p.sizeB[1] = 2.0f;
    p.startScale = 1.0f;
    p.endScale = 1.0f;
    PolyTrail* t = renderer.CreateTrail(1, "View", p);
    t->drifting = 0;
    t->emitterVelocity = Vec{1, 0, 0, 0};
    for (float x : xs) {
      t->emitterPosition = Vec{x, 0, 0, 1};
      t->Update(0.3125f, false);
    }
    t->emitterPosition = Vec{head, 0, 0, 1};
    return t;
  }
  // One frame: register, build, draw.
  std::vector<PolyTrailDraw> Frame(PolyTrail* t) {
    fragments.BeginFrame();
    if (t != nullptr) fragments.Register(&scene, t);
    fragments.RunViewJobs(&scene);
    return fragments.Draw(&scene);
  }
  PolyTrailViewEntry* Entry(const PolyTrail* t) { return fragments.SceneData(&scene)->Find(t); }
};

}  // namespace poly_trail_view_test

using poly_trail_view_test::Vec;
using poly_trail_view_test::ViewFixture;

TEST(PolyTrailBuffersTest, BuffersHoldSixPerSegmentPlusTwoAndNoneBelowOneSegment) {
  struct Case {
    uint32_t segments, vertices, indices;
  };
  // Without the floor, no segment would ask for 2 vertices and -6 indices.
  const Case cases[] = {{0, 0, 0}, {1, 8, 6}, {3, 20, 30}, {376, 2258, 4506}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.segments);
    EXPECT_EQ(PolyTrailFragmentRenderer::VerticesFor(c.segments), c.vertices);
    EXPECT_EQ(PolyTrailFragmentRenderer::IndicesFor(c.segments), c.indices);
  }
}

TEST(PolyTrailGeometryTest, CountsFollowTheRecordedPointsAndTheHead) {
  struct Case {
    const char* label;
    std::vector<float> points;
    float head;
    uint32_t vertices, indices;
  };
  // n ribbon segments give 2 (n + 1) + 4 n vertices and 6 n + 6 (n - 1)
  // indices; a head on the last point takes that point's place.
  const Case cases[] = {{"no point", {}, 5.0f, 0, 0},
                        {"single point", {0.0f}, 5.0f, 0, 0},
                        {"three points and a moving head", {0.0f, 10.0f, 20.0f}, 30.0f, 20, 30},
                        {"head on the last point", {0.0f, 10.0f, 20.0f}, 20.0f, 14, 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ViewFixture f;
    PolyTrail* t = f.Trail(c.points, c.head);
    const std::vector<PolyTrailDraw> draws = f.Frame(t);
    PolyTrailViewEntry* e = f.Entry(t);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->drawVertexCount, c.vertices);
    EXPECT_EQ(e->drawIndexCount, c.indices);
    if (c.vertices == 0) {
      // No segment: no buffers and nothing drawn.
      EXPECT_TRUE(e->vertexBuffer.empty());
      EXPECT_TRUE(e->indexBuffer.empty());
      EXPECT_TRUE(draws.empty());
    } else {
      ASSERT_EQ(draws.size(), 1u);
      EXPECT_EQ(draws[0].material, &f.material);
      EXPECT_EQ(draws[0].indexCount, c.indices);
      for (uint32_t i = 0; i < draws[0].indexCount; ++i) EXPECT_LT(draws[0].indices[i], draws[0].vertexCount);
    }
  }
}

TEST(PolyTrailGeometryTest, RibbonVerticesStraddleThePointsAndCarryTheDistanceAlong) {
  ViewFixture f;
  PolyTrail* t = f.Trail({0.0f, 10.0f, 20.0f}, 30.0f);
  const std::vector<PolyTrailDraw> draws = f.Frame(t);
  ASSERT_EQ(draws.size(), 1u);
  const PolyTrailVertex* v = draws[0].vertices;
  // Ribbon pairs of points 0, 1, 2 and the head: left then right, a size
  // either side of the trail across the view.
  const float xs[4] = {0.0f, 10.0f, 20.0f, 30.0f};
  // The head keeps the distance of the last recorded point.
  const float along[4] = {0.0f, 10.0f, 20.0f, 20.0f};
  const float local[4] = {10.0f, 20.0f, 20.0f, 10.0f};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const PolyTrailVertex& left = v[2 * i];
    const PolyTrailVertex& right = v[2 * i + 1];
    EXPECT_NEAR(left.position[0], xs[i], 1e-3f);
    EXPECT_NEAR(left.position[1], 2.0f, 1e-3f);
    EXPECT_NEAR(right.position[1], -2.0f, 1e-3f);
    EXPECT_EQ(left.position[3], 1.0f);
    EXPECT_EQ(left.kind, 0.0f);
    EXPECT_NEAR(left.distance, along[i], 1e-4f);
    EXPECT_EQ(right.distance, left.distance);
    EXPECT_EQ(left.across, 1.0f);
    EXPECT_EQ(right.across, 0.0f);
    EXPECT_NEAR(left.localLength, local[i], 1e-4f);
    EXPECT_EQ(left.size, 2.0f);
    EXPECT_EQ(left.camera[2], 1000.0f);
    EXPECT_EQ(left.blendWeight, 1.0f);
  }
  EXPECT_NEAR(v[6].next[0], 30.0f, 1e-4f);
  // The first ribbon quad drawn is the highest: the last point to the head.
  const uint32_t first[6] = {4, 6, 5, 6, 7, 5};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(draws[0].indices[k], first[k]);
  // The segment quads (after the 18 ribbon indices) stop at the last
  // recorded point: the last segment is drawn only by the ribbon. Point 1's
  // front pair (segment vertices 10 and 11 after its back pair at 8) joins
  // point 2's back pair.
  const uint32_t segment[6] = {12, 14, 13, 14, 15, 13};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(draws[0].indices[18 + k], segment[k]);
  EXPECT_EQ(v[8].kind, 1.0f);
}

TEST(PolyTrailGeometryTest, BlendValuesClimbWhileSeenEndOnAndFallAfterwards) {
  ViewFixture f;
  PolyTrail* t = f.Trail({0.0f, 10.0f, 20.0f}, 30.0f);
  // Looking down the trail's axis every section is degenerate.
  f.scene.camera = Vec{-100, 0, 0, 1};
  const float rising[3] = {0.1f, 0.2f, 0.3f};
  // Each frame the owner updates the trail, so each build is a rebuild.
  for (float expected : rising) {
    t->Update(0.0f, false);
    f.Frame(t);
    EXPECT_NEAR(t->blend[1], expected, 1e-6f);
    EXPECT_EQ(f.Entry(t)->points[1].degenerate, 1);
  }
  f.scene.camera = Vec{10, 0, 1000, 1};
  t->Update(0.0f, false);
  f.Frame(t);
  EXPECT_NEAR(t->blend[1], 0.2f, 1e-6f);
  EXPECT_EQ(f.Entry(t)->points[1].degenerate, 0);
  EXPECT_NEAR(f.Entry(t)->cpuVertices[2].blendWeight, 0.8f, 1e-6f);
  // Seen from the side the values fall by steps down to 0 and stay there.
  for (int i = 0; i < 4; ++i) {
    t->Update(0.0f, false);
    f.Frame(t);
  }
  EXPECT_EQ(t->blend[1], 0.0f);
  EXPECT_EQ(t->blend[0], 0.0f);
}

TEST(PolyTrailGeometryTest, AnUnchangedLocalTrailIsOnlyCopiedAndFollowsItsTransform) {
  ViewFixture f;
  PolyTrail* t = f.Trail({0.0f, 10.0f, 20.0f}, 30.0f);
  t->localSpace = 1;
  f.Frame(t);
  PolyTrailViewEntry* e = f.Entry(t);
  const float y0 = e->vertexBuffer[0].position[1];
  const std::vector<float> blends = t->blend;
  t->localToWorld.translation = Vec{0, 5, 0, 1};
  f.Frame(t);
  // Copied, not rebuilt: the blend values did not step, yet the vertices
  // moved with the transform.
  EXPECT_EQ(t->blend, blends);
  EXPECT_NEAR(e->vertexBuffer[0].position[1], y0 + 5.0f, 1e-4f);
  // The kept vertices stay in the trail's own space.
  EXPECT_NEAR(e->cpuVertices[0].position[1], y0, 1e-4f);
}

TEST(PolyTrailSceneDataTest, RegistrationFilesVisibleTrailsOncePerFrame) {
  ViewFixture f;
  PolyTrail* a = f.Trail({0.0f, 10.0f}, 20.0f);
  PolyTrail* hidden = f.Trail({0.0f, 10.0f}, 20.0f);
  hidden->visible = 0;
  f.fragments.BeginFrame();
  EXPECT_TRUE(f.fragments.Register(&f.scene, a));
  EXPECT_TRUE(f.fragments.Register(&f.scene, a));
  EXPECT_FALSE(f.fragments.Register(&f.scene, hidden));
  EXPECT_EQ(hidden->notRegistered, 1);
  EXPECT_EQ(a->notRegistered, 0);
  f.fragments.RunViewJobs(&f.scene);
  EXPECT_EQ(f.fragments.Draw(&f.scene).size(), 1u);
  // Not registered in the next frame: kept, but not drawn.
  EXPECT_TRUE(f.Frame(nullptr).empty());
  EXPECT_NE(f.Entry(a), nullptr);
  f.renderer.DestroyTrail(a, false);
  EXPECT_EQ(f.fragments.SceneData(&f.scene)->pairs.size(), 0u);
}

// A scene that goes takes its scene data and entries with it; the trail
// stays registered in the other scenes.
TEST(PolyTrailSceneDataTest, AGoneSceneTakesItsEntriesWithIt) {
  ViewFixture f;
  PolyTrail* a = f.Trail({0, 1, 2, 3}, 3.5f);
  PolyTrailScene other;
  other.camera = f.scene.camera;
  ASSERT_TRUE(f.fragments.Register(&f.scene, a));
  ASSERT_TRUE(f.fragments.Register(&other, a));
  f.fragments.DestroySceneData(&f.scene);
  EXPECT_EQ(f.fragments.SceneData(&f.scene), nullptr);
  ASSERT_NE(f.fragments.SceneData(&other), nullptr);
  EXPECT_NE(f.fragments.SceneData(&other)->Find(a), nullptr);
  f.fragments.RunViewJobs(&other);
  EXPECT_EQ(f.fragments.Draw(&other).size(), 1u);
  f.renderer.DestroyTrail(a, false);
  EXPECT_EQ(f.fragments.SceneData(&other)->pairs.size(), 0u);
}
