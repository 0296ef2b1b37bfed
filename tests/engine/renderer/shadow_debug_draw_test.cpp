#include "engine/renderer/shadow_debug_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/frustum_planes.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/spot_light_param_object.h"
#include "engine/renderer/spot_shadow_renderer.h"
#include "src/core/o3dx/debug_draw.h"
#include "tests/engine/renderer/deferred_lighting_fixture.h"

namespace {

// A drawer without a font: only its line batches are read.
class EdgeDrawer : public DebugDraw {
 public:
  explicit EdgeDrawer(o3dxEffectSystem* system) : DebugDraw(system, 64, 4096, 1280, 720) {}
  struct Line {
    float a[3], b[3];
    uint32_t colour;
  };
  std::vector<Line> Lines() {
    PrimitiveBatch& batch = GetBatch(kWorldLines);
    std::vector<Line> out(batch.Count());
    for (uint32_t i = 0; i < batch.Count(); ++i) {
      const uint8_t* at = batch.Storage() + i * 32;
      std::memcpy(out[i].a, at, 12);
      std::memcpy(&out[i].colour, at + 12, 4);
      std::memcpy(out[i].b, at + 16, 12);
    }
    return out;
  }

 protected:
  o3dTexture* FontTexture() override { return nullptr; }
  void MeasureText(const char*, uint32_t, float* width, float* line) override { *width = *line = 0.0f; }
  void EmitWorldGlyphs(uint8_t*, const char*, uint32_t, float, const DebugVector&, const DebugVector[3],
                       uint32_t) override {}
  void EmitScreenGlyphs(uint8_t*, const char*, uint32_t, float, const DebugVector&, uint32_t,
                        const DebugVector&) override {}
};

using Segment = std::vector<float>;  // a.xyz, b.xyz with a before b (lexicographically)

Segment Ordered(const float a[3], const float b[3]) {
  Segment s{a[0], a[1], a[2], b[0], b[1], b[2]};
  for (float& f : s) f = std::round(f * 1000.0f) / 1000.0f + 0.0f;  // +0: no negative zero
  if (std::vector<float>(s.begin() + 3, s.end()) < std::vector<float>(s.begin(), s.begin() + 3)) {
    std::rotate(s.begin(), s.begin() + 3, s.end());
  }
  return s;
}

std::vector<Segment> Sorted(const oArray<ShadowDebugEdge>& edges) {
  std::vector<Segment> out;
  for (const ShadowDebugEdge& e : edges) {
    const float a[3] = {e.a.x(), e.a.y(), e.a.z()}, b[3] = {e.b.x(), e.b.y(), e.b.z()};
    out.push_back(Ordered(a, b));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The planes of the box [-1, 1]^3, normals out.
std::vector<oVector4> Box() {
  return {oVector4(1, 0, 0, 1),  oVector4(-1, 0, 0, 1), oVector4(0, 1, 0, 1),
          oVector4(0, -1, 0, 1), oVector4(0, 0, 1, 1),  oVector4(0, 0, -1, 1)};
}

std::vector<Segment> BoxEdges() {
  std::vector<Segment> out;
  for (int axis = 0; axis < 3; ++axis) {
    for (float u : {-1.0f, 1.0f}) {
      for (float v : {-1.0f, 1.0f}) {
        float a[3], b[3];
        a[axis] = -1.0f;
        b[axis] = 1.0f;
        a[(axis + 1) % 3] = b[(axis + 1) % 3] = u;
        a[(axis + 2) % 3] = b[(axis + 2) % 3] = v;
        out.push_back(Ordered(a, b));
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ShadowVolumeEdgesTest, EdgesArePairsOfPlanesMeetingInsideTheVolume) {
  const float r = 1.0f / std::sqrt(3.0f);
  const float s = 1.0f / std::sqrt(2.0f);
  // The box with its (1, 1, 1) corner cut off by x + y + z <= 2.
  std::vector<oVector4> cut = Box();
  cut.push_back(oVector4(r, r, r, 2.0f * r));
  // A square pyramid on z = 0 with its apex at (0, 0, 1): opposite sides
  // meet only at the apex, which is no edge.
  const std::vector<oVector4> pyramid = {oVector4(0, 0, -1, 0), oVector4(s, 0, s, s), oVector4(-s, 0, s, s),
                                         oVector4(0, s, s, s), oVector4(0, -s, s, s)};
  std::vector<oVector4> doubled = Box();
  doubled.push_back(doubled[2]);
  struct Case {
    const char* name;
    std::vector<oVector4> planes;
    size_t edges;
  };
  const Case cases[] = {
      {"box", Box(), 12},
      {"box with a plane twice", doubled, 12},
      {"box with a corner cut off", cut, 15},
      {"pyramid", pyramid, 8},
      {"two parallel planes", {oVector4(1, 0, 0, 1), oVector4(-1, 0, 0, 1)}, 0},
      {"an unbounded corner", {oVector4(1, 0, 0, 0), oVector4(0, 1, 0, 0), oVector4(0, 0, 1, 0)}, 0},
      {"no planes", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    oArray<ShadowDebugEdge> edges;
    ShadowVolumeEdges(c.planes.data(), static_cast<uint32_t>(c.planes.size()), &edges);
    EXPECT_EQ(edges.Count(), c.edges);
  }
  oArray<ShadowDebugEdge> edges;
  ShadowVolumeEdges(Box().data(), 6, &edges);
  EXPECT_EQ(Sorted(edges), BoxEdges());
  // The cut: the three edges at the corner end at the cut, and the cut's
  // triangle has its three edges.
  edges.Clear();
  ShadowVolumeEdges(cut.data(), static_cast<uint32_t>(cut.size()), &edges);
  const std::vector<Segment> got = Sorted(edges);
  const float a[3] = {1, 1, -1}, b[3] = {1, 1, 0}, c[3] = {1, 0, 1}, d[3] = {0, 1, 1};
  for (const Segment& want : {Ordered(a, b), Ordered(b, c), Ordered(c, d), Ordered(d, b)}) {
    EXPECT_NE(std::find(got.begin(), got.end(), want), got.end()) << want[0] << want[1] << want[2];
  }
}

TEST(ShadowVolumeEdgesTest, CascadesTakeTheEightColoursInOrder) {
  const uint32_t expected[9] = {0xFFFFFF00u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF00FFFFu,
                                0xFFFF00FFu, 0xFFFF7F00u, 0xFFFF1493u, 0xFFFFFF00u};
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(ShadowCascadeColour(i), expected[i]) << i;
}

class ShadowDebugDrawTest : public lighting_test::DeferredLightingTest {
 protected:
  // A cascade volume: the box scaled by k.
  static FrustumPlanes Volume(float k) {
    FrustumPlanes f;
    std::vector<oVector4> box = Box();
    f.SetCounts(6, 0);
    for (int i = 0; i < 6; ++i) f.planes[i] = oVector4(box[i].x(), box[i].y(), box[i].z(), k);
    return f;
  }
  static std::vector<float> Rect(const ShadowDebugQuad& q) { return {q.min.x(), q.min.y(), q.max.x(), q.max.y()}; }
  size_t Draws() { return D3DContext()->Draws().size(); }
};

TEST_F(ShadowDebugDrawTest, DirectionalFlagsChooseTheQuadsAndTheCascadeEdges) {
  const FrustumPlanes near = Volume(1.0f), far = Volume(4.0f);
  DirectionalShadowDebugInputs in;
  in.atlasTexture = Texture(2048, 1024);
  in.volumes[0] = &near;
  in.volumes[1] = &far;
  in.volumeCount = 2;
  in.collectedTexture = Texture(640, 360);
  in.compositeTexture = Texture(320, 180);
  struct Case {
    const char* name;
    uint32_t flags;
    std::vector<o3dTexture*> quads;
    size_t lines;
  };
  const Case cases[] = {
      {"nothing", 0, {}, 0},
      {"spot flag only", kShadowDebugSpotMap, {}, 0},
      {"atlas", kShadowDebugAtlas, {in.atlasTexture}, 24},
      {"collected", kShadowDebugCollected, {in.collectedTexture}, 0},
      {"all", kShadowDebugAtlas | kShadowDebugCollected | kShadowDebugComposite,
       {in.atlasTexture, in.collectedTexture, in.compositeTexture}, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EdgeDrawer drawer(effects);
    ShadowDebugQuads quads(oVector4(0, 0, 0, 0), 1.0f);
    CollectDirectionalShadowDebug(in, c.flags, &quads, &drawer);
    std::vector<o3dTexture*> drawn;
    for (const ShadowDebugQuad& q : quads.Quads()) drawn.push_back(q.texture);
    EXPECT_EQ(drawn, c.quads);
    EXPECT_EQ(drawer.Lines().size(), c.lines);
  }
  // The first cascade's twelve edges in yellow, the second's in red, each
  // along its own box.
  EdgeDrawer drawer(effects);
  CollectDirectionalShadowDebug(in, kShadowDebugAtlas, nullptr, &drawer);
  const std::vector<EdgeDrawer::Line> lines = drawer.Lines();
  ASSERT_EQ(lines.size(), 24u);
  for (size_t i = 0; i < lines.size(); ++i) {
    const float k = i < 12 ? 1.0f : 4.0f;
    EXPECT_EQ(lines[i].colour, i < 12 ? 0xFFFFFF00u : 0xFFFF0000u) << i;
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_FLOAT_EQ(std::fabs(lines[i].a[axis]), k) << i;
      EXPECT_FLOAT_EQ(std::fabs(lines[i].b[axis]), k) << i;
    }
  }
  // Without the blur composite there is no composite texture: no quad.
  in.compositeTexture = nullptr;
  ShadowDebugQuads quads(oVector4(0, 0, 0, 0), 1.0f);
  CollectDirectionalShadowDebug(in, kShadowDebugComposite, &quads, nullptr);
  EXPECT_EQ(quads.Quads().Count(), 0u);
}

TEST_F(ShadowDebugDrawTest, QuadsSitLeftToRightInScreenUnitsOfA1280By720Screen) {
  ShadowDebugQuads quads(oVector4(128.0f, 72.0f, 0, 0), 0.5f);
  quads.Add(Texture(2048, 1024));  // 204.8 x 102.4 units
  quads.Add(nullptr);               // nothing, the cursor stays
  quads.Add(Texture(640, 360));     // 64 x 36 units
  ASSERT_EQ(quads.Quads().Count(), 2u);
  const std::vector<float> first = Rect(quads.Quads()[0]);
  const std::vector<float> expectFirst = {-0.8f, 1.0f - 174.4f / 360.0f, 332.8f / 640.0f - 1.0f, 0.8f};
  const std::vector<float> second = Rect(quads.Quads()[1]);
  const std::vector<float> expectSecond = {332.8f / 640.0f - 1.0f, 1.0f - 108.0f / 360.0f, 396.8f / 640.0f - 1.0f,
                                           0.8f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(first[i], expectFirst[i], 1e-6f) << i;
    EXPECT_NEAR(second[i], expectSecond[i], 1e-6f) << i;
  }
  // Each quad is one blit through the quad renderer; none without one.
  BindSimplePipeline();
  const size_t before = Draws();
  quads.Draw(ShadowDebugScreen{manager->quads});
  EXPECT_EQ(Draws(), before + 2);
  quads.Draw(ShadowDebugScreen{});
  EXPECT_EQ(Draws(), before + 2);
}

TEST_F(ShadowDebugDrawTest, TheSpotMapIsShownAtAFifthOfItsSizeUnderFlagFour) {
  auto pipeline = std::make_unique<RenderPipeline>(manager.get(), device);
  PassKind* kind = manager->CreateShadowPassKind();
  auto light = std::make_unique<SpotLightParamObject>();
  {
    SpotShadowRenderer spots(pipeline.get(), kind, 1024);
    ShadowDebugQuads none(oVector4(0, 0, 0, 0), 1.0f);
    spots.CollectDebugQuads(kShadowDebugSpotMap, &none);  // no light, no map
    EXPECT_EQ(none.Quads().Count(), 0u);
    spots.AddLight(light.get());
    o3dTexture* map = Texture(1024, 1024);
    map->AddRef();
    spots.GetEntry(0).view->depthTexture = map;  // as the pipeline build leaves it
    for (uint32_t flags : {0u, uint32_t{kShadowDebugAtlas | kShadowDebugCollected}}) {
      ShadowDebugQuads quads(oVector4(0, 0, 0, 0), 1.0f);
      spots.CollectDebugQuads(flags, &quads);
      EXPECT_EQ(quads.Quads().Count(), 0u) << flags;
    }
    ShadowDebugQuads quads(oVector4(0, 0, 0, 0), 1.0f);
    spots.CollectDebugQuads(kShadowDebugSpotMap, &quads);
    ASSERT_EQ(quads.Quads().Count(), 1u);
    EXPECT_EQ(quads.Quads()[0].texture, map);
    const std::vector<float> rect = Rect(quads.Quads()[0]);
    const std::vector<float> expect = {-1.0f, 1.0f - 204.8f / 360.0f, 204.8f / 640.0f - 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(rect[i], expect[i], 1e-6f) << i;
    BindSimplePipeline();
    const size_t before = Draws();
    spots.DrawDebug(oVector4(0, 0, 0, 0), 1.0f, ShadowDebugScreen{manager->quads}, kShadowDebugSpotMap, nullptr);
    EXPECT_EQ(Draws(), before + 1);
  }
  light.reset();
  pipeline.reset();
}

}  // namespace
