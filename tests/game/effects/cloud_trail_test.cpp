#include "game/effects/cloud_trail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace cloud_trail_test {

// Interval 0.1 s, angle 9 degrees, lifetime 1 s, widths A 1-2 (step 0.5) and
// B 2-4 (step 0.5), no drift.
CloudTrailParams Params() {
  CloudTrailParams p{};
  p.intervalSet = 0.5f;
  p.angleSet = 45.0f;
  p.intervalClear = 0.1f;
  p.angleClear = 9.0f;
  p.lifetime = 1.0f;
  p.widthAMinimum = 1.0f;
  p.widthAMaximum = 2.0f;
  p.widthBMinimum = 2.0f;
  p.widthBMaximum = 4.0f;
  p.widthAStep = 0.5f;
  p.widthBStep = 0.5f;
  p.densityBegin = 0.25f;
  p.densityEnd = 0.75f;
  p.brokenDensityScale = 2.0f;
  p.nonBrokenDensityScale = 3.0f;
  p.colourBegin[0] = 0.5f;
  p.colourEnd[2] = 0.25f;
  return p;
}

// Moves the emitter to x with the given velocity along x.
void Emit(CloudTrail& t, float x, float vx) {
  const float head[4] = {x, 0, 0, 1};
  const float v[4] = {vx, 0, 0, 0};
  t.SetEmitter(head, v);
}

void Step(CloudTrail& t, float dt = 0.1f, uint32_t job = 0, const std::vector<TrailLodStep>& lod = {}) {
  t.BeginFrame(false);
  t.Update(dt, job, lod);
}

TEST(CloudTrailTest, TheFirstPointWaitsForAVelocityAbove025AndHasNoColour) {
  struct Case {
    float speed;
    bool emits;
  };
  for (const Case c : {Case{0.0f, false}, Case{0.25f, false}, Case{0.26f, true}}) {
    SCOPED_TRACE(c.speed);
    CloudTrail t;
    t.ApplyParams(false, Params(), 1.0f);
    Emit(t, 0.0f, c.speed);
    Step(t);
    ASSERT_EQ(t.points.size(), c.emits ? 1u : 0u);
    if (!c.emits) continue;
    for (float v : t.points[0].colour) EXPECT_EQ(v, 0.0f);
    EXPECT_FLOAT_EQ(t.points[0].widthA, 1.5f);  // the middle of the range
    EXPECT_FLOAT_EQ(t.points[0].widthB, 3.0f);
  }
}

TEST(CloudTrailTest, NoPointCloserThanOneAndAHalfWidthsWhateverTheInterval) {
  CloudTrail t;
  t.ApplyParams(false, Params(), 1.0f);
  t.lifetime = 100.0f;
  Emit(t, 0.0f, 5.0f);
  Step(t);
  ASSERT_EQ(t.points.size(), 1u);
  t.randomWalk = 0;
  t.widthA = 1.0f;
  t.widthB = 2.0f;  // the larger: 3 units needed
  struct Move {
    float x;
    size_t points;
  };
  for (const Move m : {Move{2.9f, 1}, Move{2.9f, 1}, Move{3.1f, 2}}) {
    Emit(t, m.x, 5.0f);
    Step(t, 1.0f);  // well past the interval
    EXPECT_EQ(t.points.size(), m.points) << m.x;
  }
  // A new point has the colour of new points.
  EXPECT_FLOAT_EQ(t.points[1].colour[0], 1.0f);
}

TEST(CloudTrailTest, PointsExpireOnlyTogetherWithTheirSuccessor) {
  CloudTrail t;
  t.ApplyParams(false, Params(), 1.0f);
  t.randomWalk = 0;
  t.widthA = t.widthB = 0.1f;
  t.motion = 0;
  t.angleRule = 0;
  // Points born at 0.1, 0.3 and 0.9.
  Emit(t, 0.0f, 5.0f);
  Step(t, 0.1f);
  Emit(t, 1.0f, 5.0f);
  Step(t, 0.2f);
  t.timeRule = 0;
  Step(t, 0.3f);
  t.timeRule = 1;
  Emit(t, 2.0f, 5.0f);
  Step(t, 0.3f);
  ASSERT_EQ(t.points.size(), 3u);
  t.stopped = 1;   // no more points
  Step(t, 0.25f);  // 1.15: the first has expired, its successor not yet
  EXPECT_EQ(t.points.size(), 3u);
  Step(t, 0.2f);  // 1.35: the first two have expired, the third not
  ASSERT_EQ(t.points.size(), 2u);
  EXPECT_NEAR(t.points[0].birth, 0.3f, 1e-6f);  // kept past its lifetime
  Step(t, 0.6f);                                // 1.95: the newest expired, and with it the one before
  EXPECT_TRUE(t.points.empty());
}

TEST(CloudTrailTest, ASegmentPerPointAndAHeadWhileEmittingNoneOnceStopped) {
  CloudTrail t;
  t.ApplyParams(false, Params(), 1.0f);
  Emit(t, 0.0f, 5.0f);
  Step(t);
  Emit(t, 10.0f, 0.0f);  // a head that does not move: it points along +y
  Step(t, 0.01f);
  ASSERT_EQ(t.points.size(), 1u);
  ASSERT_EQ(t.segments.size(), 2u);
  EXPECT_EQ(t.segments[1].id, t.nextId);
  EXPECT_FLOAT_EQ(t.segments[1].position[0], 10.0f);
  EXPECT_FLOAT_EQ(t.segments[1].position[1], 0.001f);
  EXPECT_FLOAT_EQ(t.segments[1].width, t.widthA);
  // Width from A towards B over the lifetime: 0.01 s of 1 s from 1.5 to 3.
  EXPECT_NEAR(t.segments[0].width, 1.5f + 0.01f * 1.5f, 1e-5f);
  t.Stop();
  Step(t, 0.01f);
  ASSERT_EQ(t.points.size(), 2u);
  EXPECT_EQ(t.segments.size(), 2u);  // the points only, no head
  for (float v : t.points[1].colour) EXPECT_EQ(v, 0.0f);
}

TEST(CloudTrailTest, DistantTrailsRebuildEveryFthFrameUnlessTransformed) {
  const std::vector<TrailLodStep> lod = {{100.0f, 2}, {200.0f, 4}};
  struct Case {
    float distance;
    uint32_t divisor;
  };
  for (const Case c : {Case{50.0f, 1}, Case{150.0f, 2}, Case{1000.0f, 4}}) {
    SCOPED_TRACE(c.distance);
    CloudTrail t;
    t.ApplyParams(false, Params(), 1.0f);
    t.stopped = 0;
    Emit(t, 0.0f, 5.0f);
    Step(t, 0.1f, 0, lod);
    const float camera[4] = {c.distance, 0, 0, 1};
    t.SetCamera(camera);
    uint32_t rebuilt = 0;
    for (int frame = 0; frame < 8; ++frame) {
      Step(t, 0.01f, 1, lod);
      rebuilt += t.Skipped() ? 0 : 1;
    }
    EXPECT_EQ(rebuilt, 8 / c.divisor);
    if (c.divisor == 1) continue;
    // After a transform the next update rebuilds.
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int frame = 0; frame < 4; ++frame) {
      Step(t, 0.01f, 1, lod);
      if (!t.Skipped()) continue;
      t.ApplyTransform(shift);
      EXPECT_EQ(t.transformed, 1);
      Step(t, 0.01f, 1, lod);
      EXPECT_FALSE(t.Skipped());
      break;
    }
  }
}

TEST(CloudTrailTest, WidthsStayInsideTheirRangesAndIdsAreReused) {
  CloudTrail t;
  CloudTrailParams p = Params();
  p.widthAStep = 5.0f;  // steps larger than the range
  t.ApplyParams(false, p, 1.0f);
  t.lifetime = 1000.0f;
  for (int i = 0; i < 200; ++i) {
    Emit(t, 100.0f * static_cast<float>(i), 5.0f);
    Step(t, 0.2f);
    EXPECT_GE(t.widthA, 1.0f);
    EXPECT_LE(t.widthA, 2.0f);
    EXPECT_GE(t.widthB, 2.0f);
    EXPECT_LE(t.widthB, 4.0f);
  }
  ASSERT_EQ(t.points.size(), 200u);
  EXPECT_GE(t.idBits, 202u);  // grown by 50s past 150
  EXPECT_EQ((t.idBits - CloudTrail::kInitialIds) % CloudTrail::kIdGrowth, 0u);
  for (size_t i = 0; i < t.points.size(); ++i) EXPECT_EQ(t.points[i].id, i) << i;
  t.Reset();
  EXPECT_TRUE(t.points.empty());
  EXPECT_FALSE(t.IdInUse(3));
  Emit(t, 0.0f, 5.0f);
  Step(t);
  EXPECT_EQ(t.points.size(), 1u);  // an active trail emits again
}

TEST(CloudTrailTest, PrebuiltRibbonsAreStoppedAndTransformsMoveEveryPosition) {
  CloudTrail t;
  std::vector<CloudPointItem> items(3);
  for (int i = 0; i < 3; ++i) {
    items[i] = CloudPointItem{{static_cast<float>(i), 0, 0, 1}, {0, 1, 0, 0}, {1, 0, 0, 1}};
  }
  t.AddPoints(items);
  EXPECT_EQ(t.stopped, 1);
  ASSERT_EQ(t.points.size(), 3u);
  EXPECT_EQ(t.points[0].colour[0], 0.0f);  // the very first point
  EXPECT_EQ(t.points[2].colour[0], 1.0f);
  const float move[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  t.ApplyTransform(move);
  EXPECT_FLOAT_EQ(t.points[2].position[0], 10.0f);
  EXPECT_FLOAT_EQ(t.points[2].position[1], 22.0f);
  EXPECT_FLOAT_EQ(t.points[2].emission[2], 30.0f);
  EXPECT_FLOAT_EQ(t.points[2].velocity[1], 1.0f);  // velocities stay
}

TEST(CloudTrailTest, RecordsThatCannotBeUsedAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    size_t bytes;
    int field;  // the float set to value (-1: none)
    float value;
    const char* reason;
  };
  const Case cases[] = {
      {92, -1, 0.0f, nullptr},
      {91, -1, 0.0f, "the record is shorter than 92 bytes"},
      {92, 21, nan, "a value is not finite"},
      {92, 4, 0.0f, "the lifetime is not above 0"},
      {92, 4, -1.0f, "the lifetime is not above 0"},
  };
  for (const Case& c : cases) {
    CloudTrailParams p = Params();
    if (c.field >= 0) reinterpret_cast<float*>(&p)[c.field] = c.value;
    const char* reason = nullptr;
    const CloudTrailParams* read = CheckCloudTrailParams(&p, c.bytes, &reason);
    EXPECT_EQ(read == nullptr, c.reason != nullptr) << c.bytes << " " << c.field;
    if (c.reason != nullptr) {
      EXPECT_STREQ(reason, c.reason);
    }
  }
}

TEST(CloudTrailEffectTest, TheRecordsColoursAreTimesEightAndThePathEndsAtTheHead) {
  CloudTrailEffect effect;
  effect.ApplyParams(Params(), 6);
  EXPECT_FLOAT_EQ(effect.colourBegin[0], 4.0f);
  EXPECT_FLOAT_EQ(effect.colourEnd[2], 2.0f);
  EXPECT_FLOAT_EQ(effect.colourBegin[3], 0.0f);
  EXPECT_FLOAT_EQ(effect.brokenDensityScale, 2.0f);
  EXPECT_FLOAT_EQ(effect.nonBrokenDensityScale, 3.0f);
  EXPECT_FLOAT_EQ(effect.densityBegin, 0.25f);
  EXPECT_EQ(effect.rayMarchSteps, 6);

  CloudTrail t;
  t.ApplyParams(false, Params(), 2.0f);  // lifetime scale 2: 2 s
  Emit(t, 0.0f, 5.0f);
  Step(t, 0.5f);
  Emit(t, 7.0f, 5.0f);
  Step(t, 0.5f);
  TrailPath path;
  RegisteredTrail registered{&effect, &path, &t, nullptr};
  effect.BuildPath(registered, 0.5f);
  ASSERT_EQ(path.points.size(), t.points.size() + 1);
  CloudPathPoint first, head;
  std::memcpy(&first, &path.points[0], sizeof(first));
  std::memcpy(&head, &path.points.back(), sizeof(head));
  EXPECT_FLOAT_EQ(first.ageFraction, (t.time - t.points[0].birth) / 2.0f);
  EXPECT_EQ(head.id, t.nextId);
  EXPECT_FLOAT_EQ(head.ageFraction, 0.0f);
  EXPECT_FLOAT_EQ(head.position[0], 7.0f);
  t.Stop();
  Step(t, 0.01f);
  effect.BuildPath(registered, 0.01f);
  EXPECT_EQ(path.points.size(), t.points.size());  // stopped: no head
}

// A straight trail along x, seen from the side or end-on.
struct GeometryCase {
  CloudTrail trail;
  CloudTrailGeometry geometry{&trail};
  std::vector<uint8_t> quads, strip;
  uint32_t written[2] = {};

  GeometryCase(uint32_t nodes, float spacing, float radius) {
    for (uint32_t i = 0; i < nodes; ++i) {
      TrailSegment s;
      s.id = i;
      s.position[0] = spacing * static_cast<float>(i);
      s.position[3] = 0.0f;
      s.width = radius;
      trail.segments.push_back(s);
    }
    trail.points.resize(nodes > 0 ? nodes - 1 : 0);
    trail.BeginFrame(false);
  }
  void Build(const float camera[3], float dt) {
    trail.frameTime = dt;
    TrailScene scene;
    std::memcpy(scene.camera, camera, sizeof(float) * 3);
    uint32_t vertices = 0, indices = 0;
    geometry.VertexCounts(0, &vertices, &indices);
    quads.assign(vertices * sizeof(CloudTrailVertex), 0);
    strip.assign(vertices * sizeof(CloudTrailVertex), 0);
    uint8_t* parts[2] = {quads.data(), strip.data()};
    const uint32_t room[2] = {vertices, vertices};
    geometry.Build(scene, parts, room, written);
  }
  CloudTrailVertex Vertex(uint32_t part, uint32_t i) const {
    CloudTrailVertex v;
    std::memcpy(&v, (part == 0 ? quads : strip).data() + i * sizeof(v), sizeof(v));
    return v;
  }
};

TEST(CloudTrailGeometryTest, NewNodesStartAtOneWhenAnEndIsInvalidAndZeroWhenBothHold) {
  struct Case {
    float camera[3];
    float weight;
    uint32_t quads, strip;
  };
  // Four nodes 10 apart, radius 1: from the side every end holds (strip
  // only: A A B A B, A B, A B, A B B); end-on none does (quads only: four
  // per pair of nodes).
  const Case cases[] = {
      {{15, 100, 0}, 0.0f, 0, 12},
      {{-100, 0, 0}, 1.0f, 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    GeometryCase g(4, 10.0f, 1.0f);
    g.Build(c.camera, 0.1f);
    for (const auto& r : g.geometry.Records()) EXPECT_FLOAT_EQ(r.weight, c.weight);
    EXPECT_EQ(g.written[0], c.quads);
    EXPECT_EQ(g.written[1], c.strip);
    // The weights then move by at most 1.2 x dt a build: the view swaps.
    const float other[3] = {c.weight == 0.0f ? -100.0f : 15.0f, c.weight == 0.0f ? 0.0f : 100.0f, 0.0f};
    g.Build(other, 0.25f);
    for (const auto& r : g.geometry.Records()) EXPECT_NEAR(r.weight, c.weight == 0.0f ? 0.3f : 0.7f, 1e-6f);
    EXPECT_GT(g.written[0], 0u);
    EXPECT_GT(g.written[1], 0u);
  }
}

TEST(CloudTrailGeometryTest, StripVerticesCarryTheNodeTheSideAndTheCamera) {
  GeometryCase g(2, 10.0f, 1.0f);
  const float camera[3] = {5, 100, 0};
  g.Build(camera, 0.1f);
  ASSERT_EQ(g.written[1], 8u);  // A A B A B, then A B B
  const CloudTrailVertex first = g.Vertex(1, 0);
  EXPECT_FLOAT_EQ(first.position[3], 1.0f);
  EXPECT_FLOAT_EQ(first.node[0], 0.0f);
  EXPECT_FLOAT_EQ(first.successor[0], 10.0f);
  EXPECT_FLOAT_EQ(first.shape[0], 1.0f);           // r
  EXPECT_FLOAT_EQ(first.shape[2], 0.0f);           // strip
  EXPECT_FLOAT_EQ(first.shape[3], 1.0f);           // 1 - w
  EXPECT_FLOAT_EQ(first.along[1], 1.0f);           // A
  EXPECT_FLOAT_EQ(g.Vertex(1, 2).along[1], 0.0f);  // B
  EXPECT_FLOAT_EQ(first.camera[1], 100.0f);
  const CloudTrailVertex last = g.Vertex(1, 7);
  EXPECT_FLOAT_EQ(last.along[0], 10.0f);  // distance along the trail
  EXPECT_FLOAT_EQ(last.along[3], 10.0f);  // adjacent length at an end
  // A and B lie on either side of the trail, r from its axis in z.
  EXPECT_NEAR(std::fabs(first.position[2]), 1.0f, 0.02f);
  EXPECT_NEAR(first.position[2], -g.Vertex(1, 2).position[2], 1e-5f);
}

TEST(CloudTrailGeometryTest, FewerThanTwoSegmentsWriteNothing) {
  for (uint32_t nodes : {0u, 1u}) {
    GeometryCase g(nodes, 10.0f, 1.0f);
    const float camera[3] = {0, 100, 0};
    g.Build(camera, 0.1f);
    EXPECT_EQ(g.written[0], 0u);
    EXPECT_EQ(g.written[1], 0u);
  }
}

TEST(CloudTrailGeometryTest, TheFadeTableGrowsByFiftyPastAnId) {
  GeometryCase g(2, 10.0f, 1.0f);
  g.trail.segments[1].id = 170;
  const float camera[3] = {5, 100, 0};
  g.Build(camera, 0.1f);
  EXPECT_EQ(g.geometry.FadeTable().size(), 220u);
  EXPECT_EQ(g.geometry.FadeTable()[170].present, 1);
  EXPECT_EQ(g.geometry.FadeTable()[5].present, 0);
}

// The bits of everything a record holds.
std::vector<uint32_t> RecordBits(const std::vector<CloudTrailGeometry::Record>& records) {
  std::vector<uint32_t> bits;
  auto add = [&](const float* v, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      uint32_t b;
      std::memcpy(&b, &v[i], sizeof(b));
      bits.push_back(b);
    }
  };
  auto addEnd = [&](const CloudTrailGeometry::End& e) {
    add(e.a, 3);
    add(e.b, 3);
    add(&e.sine, 1);
    add(e.depth, 2);
    add(&e.signedValue, 1);
    bits.push_back(e.valid ? 1u : 0u);
  };
  for (const auto& r : records) {
    bits.push_back(r.id);
    add(r.p, 3);
    add(r.successor, 3);
    add(&r.radius, 1);
    add(&r.along, 1);
    add(&r.adjacent, 1);
    addEnd(r.quadSuccessor);
    addEnd(r.quadPredecessor);
    add(r.stripA, 3);
    add(r.stripB, 3);
    add(&r.stripSine, 1);
    add(&r.stripValue, 1);
    add(r.stripDepth, 2);
    add(&r.weight, 1);
  }
  return bits;
}

// Nodes rebuilt four at a time give the records and vertex bytes of the
// one-node rebuild, also where the vectors fall back (repeated points, a
// camera on a node, zero or NaN widths) and the silhouettes switch between
// quads and strip. Eleven nodes: two groups of four and a short one; two
// nodes: the ends alone.
TEST(CloudTrailGeometryTest, FourNodesAtATimeWriteTheBitsOfOneAtATime) {
  struct Case {
    const char* name;
    void (*shape)(uint32_t i, TrailSegment& s);
    float camera[3];
  };
  const Case cases[] = {
      {"helix from the side",
       [](uint32_t i, TrailSegment& s) {
         s.position[0] = std::cos(0.4f * i) * 5.0f;
         s.position[1] = 1.5f * i;
         s.position[2] = std::sin(0.4f * i) * 5.0f;
         s.width = 1.0f + 0.1f * i;
       },
       {30, 8, -40}},
      {"helix down its axis",
       [](uint32_t i, TrailSegment& s) {
         s.position[0] = std::cos(0.4f * i) * 5.0f;
         s.position[1] = 1.5f * i;
         s.position[2] = std::sin(0.4f * i) * 5.0f;
         s.width = 2.0f;
       },
       {0, 100, 0}},
      {"line end-on",
       [](uint32_t i, TrailSegment& s) {
         s.position[0] = 3.0f * i;
         s.width = 1.0f;
       },
       {-50, 0.5f, 0}},
      {"repeated points",
       [](uint32_t i, TrailSegment& s) {
         s.position[0] = static_cast<float>(i / 3);
         s.width = 0.5f;
       },
       {2, 10, 3}},
      {"camera on a node",
       [](uint32_t i, TrailSegment& s) {
         s.position[0] = 2.0f * i;
         s.position[2] = 0.25f * i * i;
         s.width = 1.0f;
       },
       {10, 0, 6.25f}},
      {"zero and NaN widths",
       [](uint32_t i, TrailSegment& s) {
         s.position[0] = 2.0f * i;
         s.position[1] = std::sin(0.7f * i);
         s.width = i == 4 ? std::numeric_limits<float>::quiet_NaN() : (i % 3 == 0 ? 0.0f : 30.0f);
       },
       {5, 20, 1}},
  };
  for (const Case& c : cases) {
    for (uint32_t nodes : {11u, 2u}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", " << nodes << " nodes");
      GeometryCase wide(nodes, 1.0f, 1.0f), single(nodes, 1.0f, 1.0f);
      single.geometry.SetFourWide(false);
      for (GeometryCase* g : {&wide, &single}) {
        for (uint32_t i = 0; i < nodes; ++i) c.shape(i, g->trail.segments[i]);
      }
      // Two frames: the second blends from the first's weights.
      const float moved[3] = {c.camera[2], c.camera[0], c.camera[1]};
      for (const float* camera : {c.camera, moved}) {
        wide.Build(camera, 0.1f);
        single.Build(camera, 0.1f);
        EXPECT_EQ(RecordBits(wide.geometry.Records()), RecordBits(single.geometry.Records()));
        ASSERT_EQ(wide.written[0], single.written[0]);
        ASSERT_EQ(wide.written[1], single.written[1]);
        EXPECT_EQ(std::memcmp(wide.quads.data(), single.quads.data(), wide.written[0] * sizeof(CloudTrailVertex)), 0);
        EXPECT_EQ(std::memcmp(wide.strip.data(), single.strip.data(), wide.written[1] * sizeof(CloudTrailVertex)), 0);
      }
    }
  }
}

}  // namespace cloud_trail_test

namespace cloud_trail_test {

// The whole way: the trail renderer makes an engine trail with the cloud
// kit, the emitter moves along a line, the fragment renderer updates it in
// its path job, builds its geometry and effect stream, and the pass draws
// both parts.
TEST(CloudTrailKitTest, AnEmittingTrailIsDrawnThroughTheTrailRenderers) {
  TrailFragmentRenderer fragments{2};
  CloudTrailKit kit;
  TrailRenderer renderer(&fragments, &kit);
  renderer.Initialise(nullptr);
  TrailScene scene;
  scene.camera[1] = 50.0f;
  fragments.CreateSceneHandler(&scene);
  const CloudTrailParams params = Params();
  TrailHandle* handle = renderer.CreateCloudTrail(1, &params, false);
  ASSERT_NE(handle, nullptr);
  auto* trail = dynamic_cast<CloudTrail*>(handle->trail->trail);
  ASSERT_NE(trail, nullptr);
  EXPECT_FLOAT_EQ(trail->interval, 0.1f);  // the variant-clear pair
  EXPECT_FLOAT_EQ(trail->angleThreshold, 0.1f);
  std::vector<TrailDraw> draws;
  for (int frame = 0; frame < 12; ++frame) {
    Emit(*trail, 5.0f * static_cast<float>(frame), 50.0f);
    renderer.FramePass(0.1f, scene.camera);
    renderer.ScenePass(&scene, true, nullptr);
    fragments.PrepareFrame();
    draws = fragments.DrawPass(&scene, 2, 0, 1);
    fragments.EndFrame();
    fragments.ClearSubmissions();
  }
  EXPECT_GE(trail->points.size(), 5u);
  ASSERT_FALSE(draws.empty());
  uint32_t vertices = 0;
  for (const TrailDraw& d : draws) {
    vertices += d.vertexCount;
    ASSERT_NE(d.geometry, nullptr);
    ASSERT_NE(d.effectStream, nullptr);
  }
  EXPECT_GT(vertices, 0u);
  // The effect stream's first vertex carries the age fraction of its node
  // (the oldest point may be past its lifetime while its successor lives).
  float stream[5];
  std::memcpy(stream, draws[0].effectStream, sizeof(stream));
  EXPECT_GE(stream[0], 0.0f);
  EXPECT_LT(stream[0], 1.2f);
  renderer.DetachTrail(handle, true);
  for (int frame = 0; frame < 40 && !renderer.Detached(1).empty(); ++frame) {
    renderer.FramePass(0.1f, scene.camera);
    renderer.ScenePass(&scene, true, nullptr);
    fragments.PrepareFrame();
    fragments.EndFrame();
    fragments.ClearSubmissions();
  }
  EXPECT_TRUE(renderer.Detached(1).empty());  // faded out and destroyed
}

}  // namespace cloud_trail_test
