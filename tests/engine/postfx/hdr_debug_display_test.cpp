// The HDR node's debug overlays on the recording device: the picture strip
// drawn over the tone-mapped output (each histogram picture and the
// luminance map texel by texel, the scaled quarter buffer and luminance
// image by their corners, everything outside the quads left as the pass
// drew it), and the text dump through the debug-draw object; with both
// flags off nothing is drawn.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/postfx/hdr_debug.h"
#include "engine/postfx/hdr_debug_quads.h"
#include "engine/postfx/hdr_kernels.h"
#include "engine/postfx/hdr_stage.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/debug_draw.h"
#include "tests/engine/postfx/device_images.h"

namespace {

using namespace HighDynamicRange;
using postfx_test::DeviceImage;

constexpr uint32_t kSceneWidth = 64, kSceneHeight = 48;
// The strip reaches 538 pixels right and 599 down.
constexpr uint32_t kOutWidth = 560, kOutHeight = 600;

// A debug drawer whose font records each text line it is asked to draw.
class RecordingText : public DebugDraw {
 public:
  explicit RecordingText(o3dxEffectSystem* effects) : DebugDraw(effects, 16384, 64, kOutWidth, kOutHeight) {
    SetFontReady(true);
  }
  struct Line {
    std::string text;
    float scale, x, y;
    uint32_t colour;
  };
  std::vector<Line> lines;

 protected:
  o3dTexture* FontTexture() override { return nullptr; }
  void MeasureText(const char*, uint32_t, float* width, float* line) override { *width = *line = 1.0f; }
  void EmitWorldGlyphs(uint8_t*, const char*, uint32_t, float, const DebugVector&, const DebugVector[3],
                       uint32_t) override {}
  void EmitScreenGlyphs(uint8_t*, const char* text, uint32_t length, float scale, const DebugVector& position,
                        uint32_t colour, const DebugVector&) override {
    lines.push_back({std::string(text, length), scale, position.x, position.y, colour});
  }
};

class HdrDebugDisplayTest : public postfx_test::DeviceImageTest {
 protected:
  void SetUp() override {
    DeviceImageTest::SetUp();
    RegisterHdrKernels();
    // Left half dim, right half bright: the histogram has two populated bins
    // and the quarter buffer's corners differ.
    DeviceImage scene(size_t{kSceneWidth} * kSceneHeight);
    for (uint32_t y = 0; y < kSceneHeight; ++y) {
      for (uint32_t x = 0; x < kSceneWidth; ++x) {
        const float v = x < kSceneWidth / 2 ? 0.05f + 0.001f * static_cast<float>(y) : 6.0f;
        scene[size_t{y} * kSceneWidth + x] = {v, 0.8f * v, 0.6f * v, 1.0f};
      }
    }
    sceneTexture = Upload(scene, kSceneWidth, kSceneHeight);
  }
  void TearDown() override {
    UnregisterHdrKernels();
    DeviceImageTest::TearDown();
  }
  // One frame of a new stage with the flags given; the output's texels.
  DeviceImage Frame(HdrStage* stage, uint8_t text, uint8_t textures, DebugDraw* draw = nullptr) {
    stage->SetTargetSize(device, effects, kSceneWidth, kSceneHeight, o3dFormat_R32G32B32A32f_In32);
    EXPECT_NE(stage->Processor(), nullptr);
    EXPECT_NE(stage->DebugQuads(), nullptr);
    stage->settings.showDebugText = text;
    stage->settings.showDebugTextures = textures;
    stage->SetDebugText(draw);
    o3dTexture* output = FloatTarget(kOutWidth, kOutHeight);
    o3dSurface* surface = output->GetSurface(0, 0);
    stage->SetFrameTime(1.0f / 60.0f);
    stage->Render(sceneTexture, nullptr, surface, quads.get());
    surface->Release();
    return ReadImage(output);
  }
  // A readable float copy of a render target's texels.
  DeviceImage ReadCopy(o3dTexture* texture) {
    o3dTexture* copy = FloatTarget(texture->Width(), texture->Height());
    o3dSurface* from = texture->GetSurface(0, 0);
    o3dSurface* to = copy->GetSurface(0, 0);
    o3dDeviceContext::Current()->CopySurface(from, nullptr, to, nullptr);
    from->Release();
    to->Release();
    return ReadImage(copy);
  }

  o3dTexture* sceneTexture = nullptr;
};

// A quad of the strip: its top-left texel (row 0 is the top) and size.
struct Rect {
  uint32_t x, row, w, h;
  bool Holds(uint32_t px, uint32_t py) const { return px >= x && px < x + w && py >= row && py < row + h; }
};

TEST_F(HdrDebugDisplayTest, ThePictureStripCopiesEachPictureIntoItsPlaceOverThePassesOutput) {
  HdrStage plain, shown;
  const DeviceImage reference = Frame(&plain, 0, 0);
  const DeviceImage out = Frame(&shown, 0, 1);
  EXPECT_EQ(o3dDeviceContext::Current()->GetRenderTarget(0), nullptr) << "the output is unbound after";
  const EffectProcessor& p = *shown.Processor();
  auto at = [&](uint32_t x, uint32_t row) { return out[size_t{row} * kOutWidth + x]; };

  // Rows count from the top: a quad whose top edge is H - k starts at row k.
  const Rect quarter{20, 64, 160, 90}, luminance{20, 154, 80, 45}, map{20, 595, 256, 4};
  struct Picture {
    Rect rect;
    uint32_t mode, kind;
  };
  const Picture pictures[] = {
      {{20, 199, 128, 64}, 0, 0},  {{20, 265, 128, 64}, 0, 1},  {{20, 331, 128, 64}, 1, 0},
      {{20, 397, 128, 64}, 1, 1},  {{20, 463, 128, 64}, 2, 0},  {{20, 529, 128, 64}, 2, 1},
      {{150, 529, 128, 64}, 0, 3}, {{280, 529, 128, 64}, 0, 4}, {{410, 529, 128, 64}, 0, 5},
  };

  // Drawn 1:1 (sampled at the texel centres up to rounding), each histogram
  // picture is the painted image texel by texel
  // (blue, green, red, alpha bytes read as red, green, blue, alpha).
  std::vector<uint8_t> painted(4 * kHistogramImageWidth * kHistogramImageHeight);
  uint32_t lit = 0;
  for (const Picture& pic : pictures) {
    SCOPED_TRACE("mode " + std::to_string(pic.mode) + " kind " + std::to_string(pic.kind));
    PaintHistogramImage(p.Exposure(), pic.mode, pic.kind, painted.data(), 4 * kHistogramImageWidth);
    for (uint32_t row = 0; row < pic.rect.h; ++row) {
      for (uint32_t x = 0; x < pic.rect.w; ++x) {
        const uint8_t* bgra = painted.data() + 4 * (size_t{row} * kHistogramImageWidth + x);
        const std::array<float, 4> want = {bgra[2] / 255.0f, bgra[1] / 255.0f, bgra[0] / 255.0f, bgra[3] / 255.0f};
        const std::array<float, 4> got = at(pic.rect.x + x, pic.rect.row + row);
        for (int c = 0; c < 4; ++c) ASSERT_NEAR(got[c], want[c], 1e-3f) << x << ", " << row << ", " << c;
        lit += bgra[2] != 0 ? 1 : 0;
      }
    }
  }
  EXPECT_GT(lit, 0u) << "the pictures hold bars";

  // The luminance map, 1:1 through the single-channel technique: grey.
  const float* values = p.Exposure().LuminanceMap();
  for (uint32_t row = 0; row < map.h; ++row) {
    for (uint32_t x = 0; x < map.w; ++x) {
      const float v = values[x];
      const std::array<float, 4> got = at(map.x + x, map.row + row);
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(got[c], v, 1e-3f * (1.0f + std::fabs(v))) << x << ", " << row;
      ASSERT_EQ(got[3], 1.0f);
    }
  }

  // The scaled quads: each corner texel is the source's corner texel (the
  // texture coordinates run from (0, 0) at the top left).
  auto corners = [&](const Rect& r, const DeviceImage& source, uint32_t sw, uint32_t sh, bool grey) {
    const uint32_t xs[2] = {0, sw - 1}, ys[2] = {0, sh - 1};
    const uint32_t ox[2] = {r.x, r.x + r.w - 1}, oy[2] = {r.row, r.row + r.h - 1};
    for (int j = 0; j < 2; ++j) {
      for (int i = 0; i < 2; ++i) {
        std::array<float, 4> want = source[size_t{ys[j]} * sw + xs[i]];
        if (grey) want = {want[0], want[0], want[0], 1.0f};
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(at(ox[i], oy[j])[c], want[c], 1e-5f) << i << ", " << j << ", " << c;
      }
    }
  };
  o3dTexture* q = p.QuarterBuffer();
  const DeviceImage quarterTexels = ReadCopy(q);
  ASSERT_EQ(quarterTexels.size(), size_t{q->Width()} * q->Height());
  EXPECT_NE(quarterTexels.front(), quarterTexels[q->Width() - 1]) << "dim left, bright right";
  corners(quarter, quarterTexels, q->Width(), q->Height(), false);
  // The luminance image is single-channel: copied through a float target.
  o3dTexture* lum = p.LuminanceImage(0);
  const DeviceImage lumTexels = ReadCopy(lum);
  corners(luminance, lumTexels, lum->Width(), lum->Height(), true);

  // Outside the quads the output is what the tone-map pass drew.
  std::vector<Rect> all = {quarter, luminance, map};
  for (const Picture& pic : pictures) all.push_back(pic.rect);
  uint32_t differing = 0;
  for (uint32_t row = 0; row < kOutHeight; ++row) {
    for (uint32_t x = 0; x < kOutWidth; ++x) {
      bool inside = false;
      for (const Rect& r : all) inside = inside || r.Holds(x, row);
      if (!inside && at(x, row) != reference[size_t{row} * kOutWidth + x]) ++differing;
    }
  }
  EXPECT_EQ(differing, 0u);
}

TEST_F(HdrDebugDisplayTest, TheTextDumpGoesThroughTheDebugDrawAndNeitherFlagDrawsNothing) {
  HdrStage plain, text, off;
  const DeviceImage reference = Frame(&plain, 0, 0);

  RecordingText draw(effects);
  EXPECT_EQ(Frame(&text, 1, 0, &draw), reference) << "the text flag alone draws no quad";
  // The node's lines and then the processor's, as the stage lays them out.
  DebugTextColumns expected;
  AppendNodeDebugText(text, &expected);
  AppendProcessorDebugText(*text.Processor(), &expected);
  ASSERT_EQ(draw.lines.size(), expected.Lines().size());
  EXPECT_EQ(draw.lines[0].text, "-- class HDREffectNode RawData --");
  for (size_t i = 0; i < draw.lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(draw.lines[i].text, expected.Lines()[i].text);
    EXPECT_EQ(draw.lines[i].x, expected.Lines()[i].x);
    EXPECT_EQ(draw.lines[i].y, expected.Lines()[i].y);
    EXPECT_EQ(draw.lines[i].scale, 20.0f);
    EXPECT_EQ(draw.lines[i].colour, 0xFFFF0000u);
  }
  // The measured values the node's lines show were copied back first.
  EXPECT_NE(text.LuminanceToAdapt(), 0.0f);

  // Both flags off: no text, no quads, nothing copied back.
  draw.lines.clear();
  EXPECT_EQ(Frame(&off, 0, 0, &draw), reference);
  EXPECT_TRUE(draw.lines.empty());
  EXPECT_EQ(off.LuminanceToAdapt(), 0.0f);
}

}  // namespace
