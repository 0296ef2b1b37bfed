/*
 * Checks the geometry that QuadRenderer builds, the draws and effect passes it issues, and the
 * rasterizer states that RasterStatePair puts on a context. The geometry tests call static
 * functions that fill vertex arrays, so they need no device. The drawing tests count Draw calls on
 * a recording device and read the effect system's current technique to see which pass a blit
 * applied. RasterStatePair keeps a selection that reaches the context at Apply, and its Release
 * also takes its states off the context.
 */
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/raster_state_pair.h"

#include <gtest/gtest.h>

#include "tests/core/o3dx/o3dx_fixture.h"

namespace {

using o3dx_test::Bytes;
using o3dx_test::Param;
using o3dx_test::Stage;
using o3dx_test::Variant;

// The parameter w is the expected v coordinate, and z is always expected at 0.5. The texture
// coordinates use an absolute tolerance because some should be 0, where a relative comparison
// would be too strict after rounding.
void ExpectVertex(const QuadRenderer::Vertex& v, float x, float y, float u, float w) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, 0.5f);
  EXPECT_NEAR(v.u, u, 1e-6f);
  EXPECT_NEAR(v.v, w, 1e-6f);
}

// The triangle reaches past the screen so that its edges just touch the upper corners: halfway
// between (0, 3) and (2, -1) lies (1, 1). Coordinates follow u = (x + 1) / 2 and v = (1 - y) / 2,
// so x = 2 gives 1.5 and y = 3 gives -1.
TEST(QuadRendererGeometryTest, FullScreenTriangleAndItsFlips) {
  QuadRenderer::Vertex v[3];
  QuadRenderer::FullScreenTriangle(false, false, v);
  ExpectVertex(v[0], 0, 3, 0.5f, -1);
  ExpectVertex(v[1], 2, -1, 1.5f, 1);
  ExpectVertex(v[2], -2, -1, -0.5f, 1);
  // Both flips turn the image by 180 degrees: positions negated, uvs kept.
  QuadRenderer::Vertex f[3];
  QuadRenderer::FullScreenTriangle(true, true, f);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ExpectVertex(f[i], -v[i].x, -v[i].y, v[i].u, v[i].v);
  }
  QuadRenderer::FullScreenTriangle(true, false, f);
  // One flip negates x alone, and u stays with its vertex: (2, -1) with u 1.5 becomes (-2, -1)
  // with u 1.5.
  ExpectVertex(f[1], -2, -1, 1.5f, 1);
}

// The two vectors are opposite corners of the rectangle, not a corner and a size. The full-screen
// coordinates are scaled into it: u = 0.1 + 0.2 * 1.5 = 0.4 for the second vertex, and v = 0.2 +
// 0.2 * -1 = 0 for the first.
TEST(QuadRendererGeometryTest, RectTriangleSamplesTheGivenRectangle) {
  QuadRenderer::Vertex v[3];
  QuadRenderer::RectTriangle(oVector4(0.1f, 0.2f, 0, 0), oVector4(0.3f, 0.4f, 0, 0), false, false, v);
  ExpectVertex(v[0], 0, 3, 0.2f, 0.0f);
  ExpectVertex(v[1], 2, -1, 0.4f, 0.4f);
  ExpectVertex(v[2], -2, -1, 0.0f, 0.4f);
  // The unit rectangle gives the full-screen triangle's coordinates.
  QuadRenderer::Vertex full[3];
  QuadRenderer::FullScreenTriangle(false, true, full);
  QuadRenderer::RectTriangle(oVector4(0, 0, 0, 0), oVector4(1, 1, 0, 0), false, true, v);
  for (int i = 0; i < 3; ++i) ExpectVertex(v[i], full[i].x, full[i].y, full[i].u, full[i].v);
}

// Looks for each full-screen vertex anywhere in the quad, since the two functions list the corners
// in different orders.
TEST(QuadRendererGeometryTest, AUnitQuadIsTheFullScreenQuad) {
  QuadRenderer::Vertex quad[4], full[4];
  QuadRenderer::Quad(oVector4(-1, -1, 0, 0), oVector4(1, 1, 0, 0), oVector4(0, 0, 0, 0), oVector4(1, 1, 0, 0), quad);
  QuadRenderer::FullScreenQuad(false, false, full);
  // The same four corners with the same coordinates (strip order differs).
  for (const QuadRenderer::Vertex& f : full) {
    bool found = false;
    for (const QuadRenderer::Vertex& q : quad) {
      // Exact comparison works here because the corners and coordinates are -1, 0 or 1, which
      // floats hold exactly.
      found = found || (q.x == f.x && q.y == f.y && q.u == f.u && q.v == f.v);
    }
    EXPECT_TRUE(found) << f.x << "," << f.y;
  }
  QuadRenderer::FullScreenQuad(true, false, full);
  // The flip moves the first corner to x = 1 while its coordinates stay at 0, 0, which mirrors the
  // image from left to right.
  ExpectVertex(full[0], 1, 1, 0, 0);
}

// Finds the line that maps 2 to 1 and 6 to 9: slope (9 - 1) / (6 - 2) = 2 and offset 1 - 2 * 2 =
// -3. The vector's second lane passes through unchanged as z.
TEST(QuadRendererGeometryTest, LinearRemapGoesThroughBothPoints) {
  const oVector4 r = LinearRemap(2.0f, 6.0f, 1.0f, oVector4(9.0f, 7.0f, 0, 0));
  EXPECT_FLOAT_EQ(r.x(), 2.0f);
  EXPECT_FLOAT_EQ(r.y(), -3.0f);
  EXPECT_FLOAT_EQ(r.z(), 7.0f);
}

// Supplies an effect for the blits and counts the draws that reach the recording device.
class QuadRendererTest : public o3dx_test::EffectTest {
 protected:
  // A utility effect with the blit parameters and ten techniques.
  o3dxEffect* UtilityEffect() {
    o3dx_test::EffectDescription e;
    e.name = "oFragmentUtils";
    e.source = "standin/oFragmentUtils.fx";
    e.params.push_back(Param("c_srcTexture", 10));
    // These are the parameters the blits set, each a vector of four zeros. The clear colour is
    // left out on purpose, for the test of a missing parameter.
    for (const char* name : {"c_dotR", "c_dotG", "c_dotB", "c_dotA", "c_baseColour", "c_bounds"}) {
      e.params.push_back(Param(name, 8, 1, 4, 1, false, Bytes<float>({0, 0, 0, 0})));
    }
    // The blits choose their technique by index, up to 9, so all ten have to exist even though
    // their shaders are alike.
    for (int t = 0; t < 10; ++t) {
      o3dx_test::TechniqueDescription tech;
      tech.name = "T" + std::to_string(t);
      tech.variants.push_back(Variant(Stage("quad_vs"), Stage("quad_ps", {{"c_dotR"}, {"c_baseColour"}})));
      e.techniques.push_back(tech);
    }
    o3dxEffect* effect = LoadOne(e);
    if (effect != nullptr) effect->AddRef();  // the renderer takes one reference
    return effect;
  }
  uint64_t Draws() const { return recorder.Count(sd3d::Call::Draw); }
};

// Uses a renderer without an effect, which can still draw plain geometry with whatever pipeline is
// bound.
TEST_F(QuadRendererTest, DrawsOneStripAndNothingWithoutRingSpace) {
  QuadRenderer quads(device, effects, nullptr);
  ASSERT_NE(quads.PositionUvDeclaration(), nullptr);
  // Three position floats and two coordinates take 20 bytes; a third coordinate makes 24.
  EXPECT_EQ(quads.PositionUvDeclaration()->Stride(), 20u);
  EXPECT_EQ(quads.PositionUvwDeclaration()->Stride(), 24u);
  BindSimplePipeline();
  const uint64_t draws = Draws();
  quads.DrawFullScreenTriangle();
  quads.DrawQuad(oVector4(-1, -1, 0, 0), oVector4(0, 0, 0, 0), oVector4(0, 0, 0, 0), oVector4(1, 1, 0, 0));
  EXPECT_EQ(Draws(), draws + 2);
  // Both ways to get vertex memory are made to fail, mapping a buffer and creating a new one.
  // Several failures are queued so that a retry fails too.
  recorder.FailNext(sd3d::Call::Map, 8, sd3d::kErrorInvalidCall);
  recorder.FailNext(sd3d::Call::CreateBuffer, 8, sd3d::kErrorInvalidCall);
  quads.DrawFullScreenQuad(false, false);
  // Without space for its vertices the quad is dropped and no draw is issued.
  EXPECT_EQ(Draws(), draws + 2);
}

// Each blit applies its own techniques and then draws; the technique left current shows which pass
// was applied last.
TEST_F(QuadRendererTest, BlitsApplyTheirPassesBeforeDrawing) {
  o3dxEffect* effect = UtilityEffect();
  ASSERT_NE(effect, nullptr);
  QuadRenderer quads(device, effects, effect);
  EXPECT_NE(quads.Param(QuadRenderer::kDotR), nullptr);
  EXPECT_EQ(quads.Param(QuadRenderer::kClearColour), nullptr);  // the effect lacks it: skipped
  const oVector4 lo(-1, -1, 0, 0), hi(1, 1, 0, 0), a(0, 0, 0, 0), b(1, 1, 0, 0);
  struct Case {
    const char* name;
    bool alternate, second;
    int32_t lastPass;
  };
  // A plain blit ends on technique 1, the alternate one on 3, and asking for the second pass ends
  // on 4.
  const Case cases[] = {
      {"plain", false, false, 1}, {"alternate", true, false, 3}, {"second pass last", false, true, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t draws = Draws();
    quads.Blit(lo, hi, a, b, nullptr, oVector4(1, 0, 0, 0), oVector4(0, 1, 0, 0), oVector4(0, 0, 1, 0),
               oVector4(0, 0, 0, 1), oVector4(0.5f, 0, 0, 0), c.alternate, c.second);
    EXPECT_EQ(effects->CurrentTechnique(), c.lastPass);
    // The count rises by one in each case, also when a second pass is asked for.
    EXPECT_EQ(Draws(), draws + 1);
  }
  quads.BlitPass8(lo, hi, a, b, nullptr, oVector4(1, 0, 0, 0), oVector4(0, 1, 0, 0), oVector4(0, 0, 1, 0),
                  oVector4(0, 0, 0, 1), oVector4(0, 0, 0, 0));
  EXPECT_EQ(effects->CurrentTechnique(), 8);
  quads.BlitBounded(lo, hi, a, b, nullptr, oVector4(0.25f, 0.75f, 9, 9));
  EXPECT_EQ(effects->CurrentTechnique(), 9);
}

}  // namespace

namespace {

class RasterStatePairTest : public o3d_test::DrawTest {};

// Follows the three states from Init to Release, with the context as witness of what was applied.
TEST_F(RasterStatePairTest, SelectsSolidWireAndUnculledStatesAndLetsGoOfThem) {
  RasterStatePair pair;
  pair.Init(device, 2);
  ASSERT_NE(pair.State(0), nullptr);
  EXPECT_NE(pair.State(0), pair.State(1));
  EXPECT_NE(pair.State(0), pair.State(2));
  EXPECT_EQ(pair.Selected(), 0u);
  pair.Apply(context);
  EXPECT_EQ(context->GetRasterizerState(), pair.State(0));
  // Select changes the choice inside the pair; the Apply after it passes the choice to the
  // context.
  pair.Select(1);
  pair.Apply(context);
  EXPECT_EQ(context->GetRasterizerState(), pair.State(1));
  EXPECT_NE(context->StateFlags() & o3dDeviceContext::kRasterizer, 0u);
  // An index past the end is held to the last state: 7 becomes 2.
  pair.Select(7);
  EXPECT_EQ(pair.Selected(), 2u);
  pair.Release();
  // State 1 was still on the context from the last Apply. Release puts the device's default in its
  // place, so the context is not left on a state the pair has let go.
  EXPECT_EQ(context->GetRasterizerState(), device->GetDefaultRasterizerState());
  EXPECT_EQ(pair.State(1), nullptr);
}

}  // namespace
