// The overlay renderers drawing text with a font of the font system.
#include "engine/ui/font/font_debug_draw.h"

#include <gtest/gtest.h>

#include "engine/ui/font/text_renderer.h"
#include "engine/ui/font/ui_debug_draw.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "tests/engine/ui/font/font_fixture.h"

namespace font_test {
namespace {

// Adds an effect system and a small font to the font fixture. The font's line runs from 8 down to
// -2, ten units at scale 0.1, so at text size 10 one glyph texel covers one output unit.
class FontDebugDrawTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    // The base SetUp has made the device by now; both the font system and the effects are created
    // from it.
    ASSERT_TRUE(omFont::InitialiseFontSystem(device, nullptr, 64, 32, omFont::kFixedLayout));
    effects = o3dxEffectSystem::Create(device, 65536);
    ASSERT_NE(effects, nullptr);
    FontDesc desc;
    desc.scale = 0.1f;
    desc.upper = 8.0f;
    desc.lower = -2.0f;
    desc.AddGlyph(Block(5, 7), 'A');
    desc.AddGlyph(Block(3, 7), 'i');
    font = Load(desc);
  }
  void TearDown() override {
    // The effects go before the base class takes down the device side. The null check covers a
    // SetUp that stopped at an assertion before creating them.
    if (effects != nullptr) effects->Release();
    FontTest::TearDown();
  }
  // Reads a batch's storage as the fixture's 24-byte vertex, the record the layout streams also
  // write, so both can be compared field by field. Count() is in triangles, so only 3 x Count()
  // vertices may be read.
  const Vertex* Text(DebugDraw& draw, uint32_t batch) {
    return reinterpret_cast<const Vertex*>(draw.GetBatch(batch).Storage());
  }
  o3dxEffectSystem* effects = nullptr;
  omFont::FontRecord* font = nullptr;
};

TEST_F(FontDebugDrawTest, ScreenTextIsTheFlatLayoutOnTheScreenAndMissingGlyphsDrawNothing) {
  UiDebugDraw draw(effects);
  EXPECT_EQ(draw.Width(), 1280u);
  EXPECT_EQ(draw.GetBatch(DebugDraw::kScreenText).Maximum(), 0xC000u);
  draw.DrawText("Ai", 2, 10.0f, DebugVector{20, 30, 0, 1}, 0xFF00FF00u);
  EXPECT_EQ(draw.GetBatch(DebugDraw::kScreenText).Count(), 0u) << "no font: nothing is drawn";
  draw.SetFont(font);
  draw.DrawText("A?i", 3, 10.0f, DebugVector{20, 30, 0, 1}, 0xFF00FF00u);
  // Three characters reserve two triangles each; '?' has no glyph but still keeps its two.
  ASSERT_EQ(draw.GetBatch(DebugDraw::kScreenText).Count(), 6u);
  // The flat layout at size 10 from (20, 30), in the screen's -1..1 space.
  Vertex flat[12];
  omFont::LayoutStreams streams;
  // The three streams interleave in one array: position at byte 0, colour at 12 after three
  // floats, texture coordinates at 16.
  streams.positions = reinterpret_cast<uint8_t*>(flat);
  streams.colours = streams.positions + 12;
  streams.texCoords = streams.positions + 16;
  const float pen[4] = {20, 30, 0, 0};
  // The reference text leaves out '?', since a character without a glyph does not move the pen
  // either.
  ASSERT_EQ(omFont::LayoutText(font, 10.0f, 1.0f, "Ai", 2, nullptr, streams, pen, 0xFF00FF00u), omFont::kLayoutOk);
  const Vertex* v = Text(draw, DebugDraw::kScreenText);
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    // Pixels map to -1..1 about the centre of 1280 x 720, with y not flipped: x = 20 becomes -620
    // / 640 = -0.96875.
    EXPECT_FLOAT_EQ(v[i].x, (flat[i].x - 640) / 640);
    EXPECT_FLOAT_EQ(v[i].y, (flat[i].y - 360) / 360);
    EXPECT_EQ(v[i].colour, 0xFF00FF00u);
    EXPECT_EQ(v[i].u, flat[i].u);
  }
  // The drawn glyphs fill vertices 0 to 11, and the room kept for '?' comes after them, not
  // between them.
  for (int i = 12; i < 18; ++i) EXPECT_EQ(v[i].colour, 0u) << "an empty triangle for '?'";
  // Widths: the measure at size 1 scaled by the height.
  EXPECT_NEAR(draw.TextWidth("Ai", 10.0f), (5 + 1 + 3 + 1) * 10.0f / 10, 1e-4);
}

TEST_F(FontDebugDrawTest, WorldTextIsTheSpatialLayoutOnTheFirstTwoAxes) {
  FontDebugDraw draw(effects, 64, 64, 640, 480);
  draw.SetFont(font);
  // Text runs along axes[0] and rises along axes[1]. Here these are z and y, so layout x must show
  // up in z; any use of the third axis would move x away from 1.
  const DebugVector axes[3] = {{0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}};
  draw.DrawText3D("A", 1, 5.0f, DebugVector{1, 2, 3, 1}, axes, 0xFFFFFFFFu);
  ASSERT_EQ(draw.GetBatch(DebugDraw::kWorldText).Count(), 2u);
  Vertex flat[6];
  omFont::LayoutStreams streams;
  streams.positions = reinterpret_cast<uint8_t*>(flat);
  streams.colours = streams.positions + 12;
  streams.texCoords = streams.positions + 16;
  const float origin[4] = {0, 0, 0, 0};
  ASSERT_EQ(omFont::LayoutText(font, 5.0f, 1.0f, "A", 1, nullptr, streams, origin, 0), omFont::kLayoutOk);
  const Vertex* v = Text(draw, DebugDraw::kWorldText);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(v[i].x, 1);
    EXPECT_FLOAT_EQ(v[i].y, 2 + flat[i].y);
    EXPECT_FLOAT_EQ(v[i].z, 3 + flat[i].x);
  }
}

TEST_F(FontDebugDrawTest, TextRenderersDrawLinesWhileEnabledAndFlushAtTheFrameEnd) {
  DebugTextRenderer renderer(effects, 1000, 1280, 720);
  renderer.SetFont(font);
  // The two lowest bits are not kept: 0x17 reads back as 0x14.
  renderer.SetTextFlags(0x17);
  EXPECT_EQ(renderer.TextFlags(), 0x14u);
  renderer.DrawLine(20, 690, 21, 0xFFFFFFFFu, "Ai");
  EXPECT_EQ(renderer.GetBatch(DebugDraw::kScreenText).Count(), 0u) << "disabled";
  renderer.SetEnabled(true);
  renderer.DrawLine(20, 690, 21, 0xFFFFFFFFu, "Ai");
  // Two glyphs of two triangles each, so the line drawn while disabled was dropped and not held
  // for later.
  EXPECT_EQ(renderer.GetBatch(DebugDraw::kScreenText).Count(), 4u);
  EXPECT_EQ(renderer.GetBatch(DebugDraw::kScreenText).Maximum(), 1000u);
  // The frame end empties the batch, and the four triangles move to the drawn count.
  renderer.EndFrame();
  EXPECT_EQ(renderer.GetBatch(DebugDraw::kScreenText).Count(), 0u);
  EXPECT_EQ(renderer.GetBatch(DebugDraw::kScreenText).DrawnCount(), 4u);
  EXPECT_EQ(TextRenderer::Global(), nullptr);
  TextRenderer::SetGlobal(&renderer);
  EXPECT_EQ(TextRenderer::Global(), &renderer);
  // The renderer is a local, so the global pointer must be cleared before it goes out of scope.
  TextRenderer::SetGlobal(nullptr);
}

}  // namespace
}  // namespace font_test

namespace font_test {
namespace {

// Checks the draw calls themselves: the glyph's rectangle is cleared with a four-vertex strip,
// then each run is a two-vertex line. Row 0 holds runs at x 0 and x 2 to 3, row 1 one at x 3,
// giving 3 x 2 = 6 vertices.
TEST_F(FontTest, GpuModeDrawsGlyphsIntoTheAtlasWithDrawGlyphsToCache) {
  o3dxEffectSystem* effects = o3dxEffectSystem::Create(device, 65536);
  ASSERT_NE(effects, nullptr);
  // GPU drawing in the dynamic layout of 2 x 16 texels.
  ASSERT_TRUE(omFont::InitialiseFontSystem(device, effects, 1024, 16, omFont::kDrawOnGpu));
  EXPECT_TRUE(omFont::IsGpuMode());
  EXPECT_EQ(omFont::LastFontMessage().find("DrawGlyphsToCache"), std::string::npos) << omFont::LastFontMessage();
  FontDesc desc;
  FontGlyphDesc g;
  g.width = 4;
  g.height = 2;
  g.coverage = {255, 0, 9, 9, 0, 0, 0, 7};  // three runs on two rows
  desc.AddGlyph(g, 'g');
  omFont::FontRecord* font = Load(desc);
  omFont::FontGlyph* glyph = Glyph(font, 'g');
  o3dDeviceContext* context = o3dDeviceContext::Current();
  ASSERT_NE(context, nullptr);
  o3dSurface* before = context->GetRenderTarget(0);
  // Calls logged by the set-up and the font load lie before the mark and are left out of the
  // count.
  const uint64_t mark = recorder.Mark();
  ASSERT_TRUE(omFont::EnsureGlyphsCached(font, &glyph, nullptr, 1));
  EXPECT_EQ(context->GetRenderTarget(0), before) << "the previous target is put back";
  std::vector<std::string> draws;
  for (const sd3d::LogEntry& e : recorder.Entries(mark)) {
    if (e.call == sd3d::Call::Draw || e.call == sd3d::Call::IASetPrimitiveTopology) draws.push_back(e.text);
  }
  // The rectangle cleared as a strip, then one line per run.
  ASSERT_EQ(draws.size(), 4u) << testing::PrintToString(draws);
  EXPECT_EQ(draws[0], "IASetPrimitiveTopology(5)") << "a triangle strip";
  EXPECT_NE(draws[1].find("Draw(4, 0)"), std::string::npos) << draws[1];
  EXPECT_EQ(draws[2], "IASetPrimitiveTopology(2)") << "a line list";
  EXPECT_NE(draws[3].find("Draw(6, 0)"), std::string::npos) << draws[3];
  // The font system was given the effects at start, so it shuts down before they are released. The
  // fixture's TearDown calls the shutdown again.
  omFont::ShutdownFontSystem();
  effects->Release();
}

}  // namespace
}  // namespace font_test
