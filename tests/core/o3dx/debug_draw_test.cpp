// Debug drawing: batches that drop what does not fit, storage that shrinks
// late, the screen mapping and one frame on the recording device.
#include "src/core/o3dx/debug_draw.h"
#include "o3dx_fixture.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/debug_draw_effects.h"
#include "src/core/text/string.h"

namespace o3dx_test {
namespace {

// A font of 10 x 20 pixel glyphs (or none).
class TestDraw : public DebugDraw {
 public:
  TestDraw(o3dxEffectSystem* system, uint32_t screen, uint32_t world, o3dTexture* font)
      : DebugDraw(system, screen, world, 640, 480), font_(font) {
    SetFontReady(font != nullptr);
  }

 protected:
  o3dTexture* FontTexture() override { return font_; }
  void MeasureText(const char*, uint32_t length, float* width, float* line) override {
    *width = 10.0f * static_cast<float>(length);
    *line = 20.0f;
  }
  void EmitWorldGlyphs(uint8_t* vertices, const char*, uint32_t length, float, const DebugVector&, const DebugVector[3],
                       uint32_t) override {
    std::memset(vertices, 0, 6 * 24 * length);
  }
  void EmitScreenGlyphs(uint8_t* vertices, const char*, uint32_t length, float, const DebugVector&, uint32_t,
                        const DebugVector&) override {
    std::memset(vertices, 0, 6 * 24 * length);
  }

 private:
  o3dTexture* font_;
};

const DebugVector kAxes[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
const DebugVector kOrigin{0, 0, 0, 1};

TEST_F(EffectTest, FullBatchesDropWholePrimitives) {
  struct Case {
    const char* name;
    uint32_t capacity;
    uint32_t linesBefore;
    bool sphere;
    uint32_t countAfter;
  } cases[] = {
      {"a line past the maximum", 2, 2, false, 2},
      {"a sphere with 367 lines free", 400, 33, true, 33},
      {"a sphere with 368 lines free", 400, 32, true, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDraw draw(effects, 16, c.capacity, nullptr);
    for (uint32_t i = 0; i < c.linesBefore; ++i) draw.AddLine(kOrigin, {1, 1, 1, 1}, 0xFFFFFFFFu);
    if (c.sphere) {
      draw.AddSphereWhite(1.0f, kAxes, kOrigin, 0xFF00FF00u);
    } else {
      draw.AddLine(kOrigin, {2, 2, 2, 1}, 0xFF00FF00u);
    }
    EXPECT_EQ(draw.GetBatch(DebugDraw::kWorldLines).Count(), c.countAfter);
  }
  // Multi-line adds write all or nothing.
  TestDraw small(effects, 3, 3, nullptr);
  small.AddQuadOutline(kOrigin, kOrigin, kOrigin, kOrigin, 1);
  small.AddCrossOneColour(1.0f, kOrigin, 1);
  small.AddScreenRectOutline(kOrigin, {4, 4, 0, 1}, kOrigin, 1);
  EXPECT_EQ(small.GetBatch(DebugDraw::kWorldLines).Count(), 3u);
  EXPECT_EQ(small.GetBatch(DebugDraw::kScreenLines).Count(), 0u);
}

TEST_F(EffectTest, StorageShrinksAtThe301stFlushBelowItsPeak) {
  TestDraw draw(effects, 16, 100000, nullptr);
  PrimitiveBatch& lines = draw.GetBatch(DebugDraw::kWorldLines);
  ASSERT_EQ(lines.PrimitiveBytes(), 32u);
  for (int i = 0; i < 3125; ++i) draw.AddLine(kOrigin, kOrigin, 1);  // 100,000 bytes
  draw.Flush();
  EXPECT_EQ(lines.Allocated() * 32u, 131072u);
  EXPECT_EQ(lines.DrawnCount(), 3125u);
  for (int frame = 1; frame <= 301; ++frame) {
    for (int i = 0; i < 31; ++i) draw.AddLine(kOrigin, kOrigin, 1);  // 992 bytes
    draw.Flush();
    ASSERT_EQ(lines.Allocated() * 32u, frame <= 300 ? 131072u : 32768u) << "flush " << frame;
  }
  EXPECT_EQ(lines.BufferCapacity(), lines.Allocated());
  EXPECT_EQ(lines.DrawnCount(), 31u);
}

TEST_F(EffectTest, ScreenSizeTextAndDepthDefaults) {
  TestDraw none(effects, 64, 64, nullptr);
  none.SetScreenSize(-5.0f, 480.7f);
  EXPECT_EQ(none.Width(), 0u);
  EXPECT_EQ(none.Height(), 480u);
  EXPECT_EQ(none.HalfSize().x, 0.0f);
  EXPECT_EQ(none.HalfSize().y, 240.0f);
  none.DrawText("abc", 3, 1.0f, kOrigin, 1);
  EXPECT_EQ(none.GetBatch(DebugDraw::kScreenText).Count(), 0u);
  EXPECT_EQ(none.TextWidth("abc", 40.0f), 0.0f);
  EXPECT_EQ(none.TextWidthPixels("abc", 3, 40.0f), 0.0f);
  // The constructor's defaults hold after the GPU set-up.
  EXPECT_EQ(none.ZFar(), 20000.0f);
  EXPECT_EQ(none.MaxDiscernable(), 20000.0f);

  o3dTexture* font = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 8, 8, 1, 0));
  TestDraw withFont(effects, 64, 64, font);
  withFont.DrawText("abc", 3, 1.0f, kOrigin, 1);
  EXPECT_EQ(withFont.GetBatch(DebugDraw::kScreenText).Count(), 6u);
  EXPECT_EQ(withFont.TextWidth("abc", 40.0f), 60.0f);
  withFont.DrawText3D("too long for the batch", 22, 1.0f, kOrigin, kAxes, 1);
  EXPECT_EQ(withFont.GetBatch(DebugDraw::kWorldText).Count(), 44u);
  withFont.DrawText3D(oStringA("more"), 1.0f, kOrigin, kAxes, 1);
  EXPECT_EQ(withFont.GetBatch(DebugDraw::kWorldText).Count(), 52u);
  withFont.DrawText3D("past the end", 12, 1.0f, kOrigin, kAxes, 1);
  EXPECT_EQ(withFont.GetBatch(DebugDraw::kWorldText).Count(), 52u);
}

TEST_F(EffectTest, DrawersOfOneSystemShareTheirEffects) {
  TestDraw a(effects, 8, 8, nullptr);
  {
    TestDraw b(effects, 8, 8, nullptr);
    EXPECT_EQ(a.Effects(), b.Effects());
    EXPECT_EQ(a.Effects()->references, 2);
    EXPECT_NE(a.Effects()->primitive, nullptr);
    EXPECT_NE(a.Effects()->maxDiscernable, nullptr);
    EXPECT_NE(a.Effects()->fontTexture, nullptr);
    EXPECT_NE(a.Effects()->texture, nullptr);
  }
  EXPECT_EQ(a.Effects()->references, 1);
}

TEST_F(EffectTest, OneFrameUploadsEachBatchAndDrawsItOnce) {
  TestDraw draw(effects, 64, 64, nullptr);
  draw.AddScreenLine({0, 0, 0, 1}, {320, 240, 0, 1}, 0xFFFF0000u);
  draw.AddTriangle(kOrigin, {1, 0, 0, 1}, {0, 1, 0, 1}, 0xFF00FF00u);
  draw.AddTriangle(kOrigin, {1, 0, 0, 1}, {0, 0, 1, 1}, 0xFF0000FFu);
  const uint64_t mark = recorder.Mark();
  draw.Flush();
  // The screen line in clip space: (0,0) -> (-1,-1), (320,240) -> (0,0).
  const uint8_t* line = draw.GetBatch(DebugDraw::kScreenLines).Buffer() != nullptr
                            ? draw.GetBatch(DebugDraw::kScreenLines).Storage()
                            : nullptr;
  ASSERT_NE(line, nullptr);
  float first[2];
  std::memcpy(first, line, 8);
  EXPECT_EQ(first[0], -1.0f);
  EXPECT_EQ(first[1], -1.0f);
  const auto uploads = recorder.Texts(mark, {sd3d::Call::Map});
  EXPECT_EQ(uploads.size(), 2u) << testing::PrintToString(uploads);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const uint64_t drawMark = recorder.Mark();
  EXPECT_TRUE(draw.Render(identity));
  EXPECT_EQ(
      recorder.Texts(drawMark, {sd3d::Call::Draw, sd3d::Call::IASetPrimitiveTopology}),
      (std::vector<std::string>{"IASetPrimitiveTopology(2)", "Draw(2, 0)", "IASetPrimitiveTopology(4)", "Draw(6, 0)"}));
  // Each batch's vertices feed the shader through a layout of its own (the
  // screen batch's 2D and the world batch's 3D positions).
  EXPECT_EQ(recorder.Texts(drawMark, {sd3d::Call::IASetInputLayout}).size(), 2u);
  // Nothing queued: the next frame draws nothing.
  draw.Flush();
  const uint64_t empty = recorder.Mark();
  EXPECT_FALSE(draw.Render(identity));
  EXPECT_TRUE(recorder.Texts(empty, {sd3d::Call::Draw}).empty());
}

}  // namespace
}  // namespace o3dx_test
