/*
 * Tests the shadow debug overlay from its geometry up to a whole rendered atlas. Plane and corner
 * sets go through ShadowVolumeEdges, and the edges are compared as rounded, sorted segments so
 * that their order and direction do not matter. The collecting functions then get flags and fill a
 * ShadowDebugQuads and an EdgeDrawer, whose line batch is read back instead of being drawn. The
 * last tests feed the same path from a spot shadow renderer and from shadow views that have played
 * one frame.
 */
#include "engine/renderer/shadow_debug_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/renderer/deferred_lighting_nodes.h"
#include "engine/renderer/deferred_lighting_renderer.h"
#include "engine/renderer/deferred_shadow_collector.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/frustum_planes.h"
#include "engine/renderer/light_param_object.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/shadow_tile_views.h"
#include "engine/renderer/spot_light_param_object.h"
#include "engine/renderer/spot_shadow_renderer.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3dx/debug_draw.h"
#include "tests/engine/renderer/deferred_lighting_fixture.h"
#include "tests/engine/renderer/renderer_fixture.h"

namespace {

// A drawer without a font: only its line batches are read.
class EdgeDrawer : public DebugDraw {
 public:
  explicit EdgeDrawer(o3dxEffectSystem* system) : DebugDraw(system, 64, 4096, 1280, 720) {}
  struct Line {
    float a[3], b[3];
    uint32_t colour;
  };
  // Reads the lines still waiting in the world line batch, so it has to run before anything
  // empties that batch.
  std::vector<Line> Lines() {
    PrimitiveBatch& batch = GetBatch(kWorldLines);
    std::vector<Line> out(batch.Count());
    for (uint32_t i = 0; i < batch.Count(); ++i) {
      // A line takes 32 bytes, two points of 16 with the position in the first 12 and the colour
      // in the last 4. The colour is taken from the first point.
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

// Gives an edge one form whichever end comes first, so segments can be compared with ==. From (1,
// 0, 0) to (-1, 0, 0) becomes {-1, 0, 0, 1, 0, 0}. Rounding to a thousandth hides small float
// errors.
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

// Four edges run along each axis, one for every sign pair of the other two coordinates, which
// makes twelve. The result is sorted like that of Sorted, so the two can be compared whole.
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

// Its eight corners.
std::vector<oVector4> BoxCorners(float k = 1.0f) {
  std::vector<oVector4> out;
  // Bits 0, 1 and 2 of i choose the sign of x, y and z: 5 gives (k, -k, k) and 7 gives (k, k, k).
  // The cases below rely on the all-positive corner being last.
  for (int i = 0; i < 8; ++i) out.push_back(oVector4(i & 1 ? k : -k, i & 2 ? k : -k, i & 4 ? k : -k, 1.0f));
  return out;
}

TEST(ShadowVolumeEdgesTest, EdgesJoinThePointsTwoPlanesShare) {
  // r and s bring the slanted normals to length 1, so that a plane's w is a true distance and the
  // tolerance means the same for every plane.
  const float r = 1.0f / std::sqrt(3.0f);
  const float s = 1.0f / std::sqrt(2.0f);
  struct Case {
    const char* name;
    std::vector<oVector4> planes;
    std::vector<oVector4> points;
    size_t edges;
  };
  std::vector<Case> cases;
  cases.push_back({"box", Box(), BoxCorners(), 12});
  {
    Case c{"box with a plane and a corner twice", Box(), BoxCorners(), 12};
    // The repeated plane and corner add no new edge, so the count must stay at 12.
    c.planes.push_back(c.planes[2]);
    c.points.push_back(c.points[5]);
    cases.push_back(c);
  }
  {
    // The (1, 1, 1) corner cut off by x + y + z <= 2: three shorter edges
    // and the cut's triangle.
    Case c{"box with a corner cut off", Box(), BoxCorners(), 15};
    // The sum x + y + z <= 2 is divided by the square root of 3 to get a unit normal. Corner 7 is
    // dropped and three points on the cut replace it, leaving 7 planes and 10 points. The 12 box
    // edges remain and the cut adds 3, hence 15.
    c.planes.push_back(oVector4(r, r, r, 2.0f * r));
    c.points.pop_back();
    for (const oVector4& p : {oVector4(1, 1, 0, 1), oVector4(1, 0, 1, 1), oVector4(0, 1, 1, 1)}) c.points.push_back(p);
    cases.push_back(c);
  }
  // A square pyramid on z = 0 with its apex at (0, 0, 1): opposite sides
  // share only the apex, which is no edge.
  cases.push_back({"pyramid",
                   {oVector4(0, 0, -1, 0), oVector4(s, 0, s, s), oVector4(-s, 0, s, s), oVector4(0, s, s, s),
                    oVector4(0, -s, s, s)},
                   {oVector4(1, 1, 0, 1), oVector4(1, -1, 0, 1), oVector4(-1, 1, 0, 1), oVector4(-1, -1, 0, 1),
                    oVector4(0, 0, 1, 1)},
                   8});
  {
    // A corner 0.005 off its planes still lies on them; 0.02 off it does
    // not, and two of its three edges go.
    Case near{"a corner within 0.01", Box(), BoxCorners(), 12};
    near.points[7] = oVector4(1.005f, 1.0f, 1.0f, 1.0f);
    cases.push_back(near);
    Case off{"a corner 0.02 off", Box(), BoxCorners(), 10};
    // The point leaves the plane x = 1 but stays on y = 1 and z = 1. The edge along x survives and
    // the two others at this corner are lost, 12 - 2 = 10.
    off.points[7] = oVector4(1.02f, 1.0f, 1.0f, 1.0f);
    cases.push_back(off);
  }
  cases.push_back({"two parallel planes", {oVector4(1, 0, 0, 1), oVector4(-1, 0, 0, 1)}, BoxCorners(), 0});
  cases.push_back({"planes without points", Box(), {}, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    oArray<ShadowDebugEdge> edges;
    ShadowVolumeEdges(c.planes.data(), static_cast<uint32_t>(c.planes.size()), c.points.data(),
                      static_cast<uint32_t>(c.points.size()), &edges);
    EXPECT_EQ(edges.Count(), c.edges);
  }
  oArray<ShadowDebugEdge> edges;
  // The temporary vectors live until the end of this statement, so their data pointers hold for
  // the whole call.
  ShadowVolumeEdges(Box().data(), 6, BoxCorners().data(), 8, &edges);
  EXPECT_EQ(Sorted(edges), BoxEdges());
  edges.Clear();
  // cases[2] is the box with the corner cut off, so this index and the counts 7 and 10 have to
  // follow any change to the list above.
  ShadowVolumeEdges(cases[2].planes.data(), 7, cases[2].points.data(), 10, &edges);
  const std::vector<Segment> got = Sorted(edges);
  // a to b is a box edge shortened by the cut, from z = -1 to 0 instead of 1. b, c and d are the
  // corners of the cut's triangle.
  const float a[3] = {1, 1, -1}, b[3] = {1, 1, 0}, c[3] = {1, 0, 1}, d[3] = {0, 1, 1};
  for (const Segment& want : {Ordered(a, b), Ordered(b, c), Ordered(c, d), Ordered(d, b)}) {
    EXPECT_NE(std::find(got.begin(), got.end(), want), got.end()) << want[0] << want[1] << want[2];
  }
}

TEST(ShadowVolumeEdgesTest, CascadesTakeTheEightColoursInOrder) {
  const uint32_t expected[9] = {0xFFFFFF00u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF00FFFFu,
                                0xFFFF00FFu, 0xFFFF7F00u, 0xFFFF1493u, 0xFFFFFF00u};
  // Nine indices are tried for eight colours, so that cascade 8 shows the wrap back to the first
  // one.
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(ShadowCascadeColour(i), expected[i]) << i;
}

class ShadowDebugDrawTest : public lighting_test::DeferredLightingTest {
 protected:
  // A cascade volume: the box scaled by k, with its corners.
  static FrustumPlanes Volume(float k) {
    FrustumPlanes f;
    const std::vector<oVector4> box = Box(), corners = BoxCorners(k);
    f.SetCounts(6, 8);
    // The normals stay unit length and the distance becomes k, so planes and corners describe the
    // same box: with k = 4 the first plane is x <= 4 and the corners lie at 4 or -4.
    for (int i = 0; i < 6; ++i) f.planes[i] = oVector4(box[i].x(), box[i].y(), box[i].z(), k);
    for (int i = 0; i < 8; ++i) f.corners[i] = corners[i];
    return f;
  }
  static std::vector<float> Rect(const ShadowDebugQuad& q) { return {q.min.x(), q.min.y(), q.max.x(), q.max.y()}; }
  size_t Draws() { return D3DContext()->Draws().size(); }
};

TEST_F(ShadowDebugDrawTest, DirectionalFlagsChooseTheQuadsAndTheCascadeEdges) {
  const FrustumPlanes near = Volume(1.0f), far = Volume(4.0f);
  DirectionalShadowDebugInputs in;
  in.atlasTexture = Texture(2048, 1024);
  // The inputs hold plain pointers, so near and far must outlive them.
  in.volumes[0] = &near;
  in.volumes[1] = &far;
  in.volumeCount = 2;
  in.collectedTexture = Texture(640, 360);
  in.compositeTexture = Texture(320, 180);
  struct Case {
    const char* name;
    uint32_t flags;
    std::vector<o3dTexture*> quads;
    // Two box volumes of twelve edges make 24, and they come with the atlas flag alone; the
    // collected flag adds a quad but no lines.
    size_t lines;
  };
  const Case cases[] = {
      {"nothing", 0, {}, 0},
      {"spot flag only", kShadowDebugSpotMap, {}, 0},
      {"atlas", kShadowDebugAtlas, {in.atlasTexture}, 24},
      {"collected", kShadowDebugCollected, {in.collectedTexture}, 0},
      {"all",
       kShadowDebugAtlas | kShadowDebugCollected | kShadowDebugComposite,
       {in.atlasTexture, in.collectedTexture, in.compositeTexture},
       24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EdgeDrawer drawer(effects);
    ShadowDebugQuads quads(oVector4(0, 0, 0, 0), 1.0f);
    CollectDirectionalShadowDebug(in, c.flags, &quads, &drawer);
    std::vector<o3dTexture*> drawn;
    // The order is checked as well: atlas, collected, composite.
    for (const ShadowDebugQuad& q : quads.Quads()) drawn.push_back(q.texture);
    EXPECT_EQ(drawn, c.quads);
    EXPECT_EQ(drawer.Lines().size(), c.lines);
  }
  // The first cascade's twelve edges in yellow, the second's in red, each
  // along its own box.
  EdgeDrawer drawer(effects);
  // Either output may be null: here there are no quads, and further down there is no drawer.
  CollectDirectionalShadowDebug(in, kShadowDebugAtlas, nullptr, &drawer);
  const std::vector<EdgeDrawer::Line> lines = drawer.Lines();
  ASSERT_EQ(lines.size(), 24u);
  for (size_t i = 0; i < lines.size(); ++i) {
    const float k = i < 12 ? 1.0f : 4.0f;
    EXPECT_EQ(lines[i].colour, i < 12 ? 0xFFFFFF00u : 0xFFFF0000u) << i;
    for (int axis = 0; axis < 3; ++axis) {
      // Box edges join corners, where each coordinate is k or -k, so one absolute value checks
      // every axis.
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
  quads.Add(nullptr);              // nothing, the cursor stays
  quads.Add(Texture(640, 360));    // 64 x 36 units
  ASSERT_EQ(quads.Quads().Count(), 2u);
  const std::vector<float> first = Rect(quads.Quads()[0]);
  // A quad takes a fifth of its texture's size times the scale, here 2048 * 0.2 * 0.5 = 204.8
  // units wide. Units map to clip space by x / 640 - 1 and 1 - y / 360, so the left edge is 128 /
  // 640 - 1 = -0.8 and the bottom uses 72 + 102.4 = 174.4.
  const std::vector<float> expectFirst = {-0.8f, 1.0f - 174.4f / 360.0f, 332.8f / 640.0f - 1.0f, 0.8f};
  const std::vector<float> second = Rect(quads.Quads()[1]);
  // The second quad starts exactly where the first ends, at 332.8, with no gap and with the same
  // top edge. It ends at 332.8 + 64 = 396.8.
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
  // A default screen has no quad renderer, so the draw count must not move.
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
    // The flag is set here but there is nothing to show, which must give no quad rather than one
    // without a texture.
    spots.CollectDebugQuads(kShadowDebugSpotMap, &none);  // no light, no map
    EXPECT_EQ(none.Quads().Count(), 0u);
    spots.AddLight(light.get());
    o3dTexture* map = Texture(1024, 1024);
    map->AddRef();
    spots.GetEntry(0).view->depthTexture = map;  // as the pipeline build leaves it
    // Neither zero nor the flags of the directional overlay may bring up the spot map.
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
    // 1024 * 0.2 = 204.8 units on each side, starting at the top left corner of the screen.
    const std::vector<float> expect = {-1.0f, 1.0f - 204.8f / 360.0f, 204.8f / 640.0f - 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(rect[i], expect[i], 1e-6f) << i;
    BindSimplePipeline();
    const size_t before = Draws();
    spots.DrawDebug(oVector4(0, 0, 0, 0), 1.0f, ShadowDebugScreen{manager->quads}, kShadowDebugSpotMap, nullptr);
    EXPECT_EQ(Draws(), before + 1);
  }
  // spots uses both the light and the pipeline, so its scope is closed before either is released.
  light.reset();
  pipeline.reset();
}

TEST_F(ShadowDebugDrawTest, TheDirectionalOverlayShowsAPlayedAtlasItsCascadesAndTheCollectedTextures) {
  auto pipeline = std::make_unique<RenderPipeline>(manager.get(), device);
  PassKind* kind = manager->CreateShadowPassKind();
  auto scene = std::make_unique<FragmentScene>(pipeline.get());
  scene->mainCamera->CopyFrom(camera);
  scene->cullCamera->CopyFrom(camera);
  auto renderer = std::make_unique<DeferredLightingRenderer>(manager.get(), nullptr);
  auto nodes = std::make_unique<DeferredLightingNodes>(manager.get(), pipeline.get(), renderer.get(), nullptr,
                                                       scene.get(), 0, false, nullptr);
  nodes->SetTargetSizes(64, 64, o3dFormat_R16G16B16A16f_In16, 0);
  ShadowRenderOptions options;
  // Turns on the blur composite, without which the composite texture expected below would be
  // missing.
  options.blurComposite = 1;
  auto views = std::make_unique<ShadowTileViews>(pipeline.get(), kind, nodes.get(), options);
  auto light = std::make_unique<LightParamObject>();
  light->castsShadows = 1;
  light->direction = oVector4(0.3f, -1.0f, 0.2f, 0.0f);
  // This layout must lead to the four culling frusta and the 512 by 512 atlas checked below, which
  // has room for four 256 tiles, two by two.
  ASSERT_TRUE(views->AddAtlas(light.get(), ShadowAtlasLayout{3, 256}));
  // The atlas alone in a pipeline, drawn once.
  renderer_test::TestNode root(pipeline.get());
  root.SetTargetSize(64, 64, o3dFormat_R8G8B8A8un_In32, 0);
  pipeline->SetRoot(&root, nullptr);
  // Linking the atlas to the root makes it part of the frame, so Execute plays it and its depth
  // texture exists when the debug inputs are gathered.
  pipeline->AddNodeInput(views->OutputNode(0), &root);
  pipeline->BeginFrame();
  pipeline->Execute();
  pipeline->EndFrame();
  oArray<ShadowCullingFrustum> frusta;
  views->CollectCullingFrusta(&frusta);
  ASSERT_EQ(frusta.Count(), 4u);

  DirectionalShadowDebugInputs in;
  GatherDirectionalShadowDebug(*views, frusta, &in);
  ASSERT_NE(in.atlasTexture, nullptr);
  EXPECT_EQ(in.atlasTexture, views->OutputNode(0)->depthTexture);
  EXPECT_EQ(std::vector<uint32_t>({in.atlasTexture->Width(), in.atlasTexture->Height()}),
            (std::vector<uint32_t>{512, 512}));
  ASSERT_NE(views->GetCollector(), nullptr);
  EXPECT_EQ(in.collectedTexture, views->GetCollector()->ShadowTexture());
  EXPECT_NE(in.compositeTexture, nullptr);
  EXPECT_EQ(in.compositeTexture, views->GetCollector()->CompositeTexture());
  ASSERT_EQ(in.volumeCount, 4u);

  EdgeDrawer drawer(effects);
  ShadowDebugQuads quads(oVector4(0, 0, 0, 0), 1.0f);
  CollectDirectionalShadowDebug(in, kShadowDebugAtlas | kShadowDebugCollected | kShadowDebugComposite, &quads, &drawer);
  std::vector<o3dTexture*> shown;
  for (const ShadowDebugQuad& q : quads.Quads()) shown.push_back(q.texture);
  EXPECT_EQ(shown, (std::vector<o3dTexture*>{in.atlasTexture, in.collectedTexture, in.compositeTexture}));
  // Every cascade draws edges in its own colour, cascade after cascade;
  // each edge ends on two of its cascade's planes.
  uint32_t cascade = 0;
  std::vector<int> perCascade(4, 0);
  // cascade moves forward and never back. A line in an earlier cascade's colour after a later one
  // therefore runs the index up to 4 and fails the assert below.
  for (const EdgeDrawer::Line& l : drawer.Lines()) {
    while (cascade < 4 && l.colour != ShadowCascadeColour(cascade)) ++cascade;
    ASSERT_LT(cascade, 4u) << std::hex << l.colour;
    ++perCascade[cascade];
    const FrustumPlanes& v = *in.volumes[cascade];
    for (const float* p : {l.a, l.b}) {
      int on = 0;
      for (uint32_t k = 0; k < v.planeCount; ++k) {
        const oVector4 n = v.planes[k];
        // Counts the planes this end point lies on, by its distance to each. The limit is a little
        // above the 0.01 by which a corner may miss its plane, which leaves room for rounding.
        on += std::fabs(n.x() * p[0] + n.y() * p[1] + n.z() * p[2] - n.w()) <= 0.011f ? 1 : 0;
      }
      // An edge lies where two planes meet, so both of its ends must be on at least those two; a
      // true corner is usually on three.
      EXPECT_GE(on, 2) << cascade;
    }
  }
  // The cascades are shaped by the camera and the light, not plain boxes, so a lower bound is
  // checked instead of an exact count.
  for (uint32_t c = 0; c < 4; ++c) EXPECT_GE(perCascade[c], 3) << c;

  // Users go before what they use: views was built on nodes and given the light, nodes on the
  // renderer and the scene, and the pipeline served them all, so it is released last.
  views.reset();
  nodes.reset();
  light.reset();
  renderer.reset();
  scene.reset();
  // root is a local of this test, so the pipeline is made to let go of it before being destroyed.
  pipeline->SetRoot(nullptr, nullptr);
  pipeline.reset();
}

}  // namespace
