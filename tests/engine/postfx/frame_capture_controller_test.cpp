// The frame capture controller on the recording device: a high-resolution
// capture through Configure (recording switched on and off around it, the
// camera shifted for each sub-frame and tile, sub-frames averaged into the
// interleaved image, the padded BMP named by the date), a raw capture
// writing each frame and the description, and the starts and stops it
// refuses or defers.
#include "engine/postfx/frame_capture_controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "tests/core/file/file_test_support.h"
#include "tests/core/o3d/o3d_draw_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Replaces the controller's hooks: it counts the recording switches, logs the tilings and returns
// a fixed time, which makes the BMP name predictable. In that name the space becomes an underscore
// and the colons hyphens.
class RecordingController final : public FrameCaptureController {
 public:
  explicit RecordingController(bool flip) : FrameCaptureController(nullptr, flip) {}
  uint32_t ons = 0, offs = 0;
  std::vector<std::pair<uint32_t, uint32_t>> tilings;

 protected:
  void RecordingOn() override { ++ons; }
  void RecordingOff() override { ++offs; }
  void SetRenderTiling(uint32_t x, uint32_t y) override { tilings.emplace_back(x, y); }
  oStringA DateTimeText() const override { return oStringA("2026-12-30 11:40:05"); }
};

// Adds a temporary folder and a started file system to the drawing device. The controller writes
// through the normalised path in folder_, while FileBytes reads the same place through temp_.
class FrameCaptureControllerTest : public o3d_test::DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    oStringA name;
    NormalisePath(name, oStringA(temp_.Path().c_str()));
    folder_ = std::string(name.Text()) + "\\shots";
  }
  void TearDown() override {
    oFileSystem::ShutDown();
    DrawTest::TearDown();
  }
  // A frame whose pixel (x, y) holds bytes {a, b, c, d} of pixel(x, y).
  template <typename Pixel>
  o3dSurface* Frame(uint32_t format, uint32_t w, uint32_t h, Pixel pixel) {
    o3dSurface* s = Keep(device->CreateSurface(format, 0, w, h, kO3dUsageRenderTarget));
    const o3dLockedRect lock = s->Lock(nullptr, 2);
    EXPECT_NE(lock.bits, nullptr);
    // EXPECT carries on after a failure and ASSERT cannot be used in a function that returns a
    // value, so the loop tests for a null lock itself. Rows advance by the lock's pitch, which may
    // exceed 4 * w.
    for (uint32_t y = 0; lock.bits != nullptr && y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const std::array<uint8_t, 4> p = pixel(x, y);
        std::memcpy(static_cast<uint8_t*>(lock.bits) + size_t{y} * lock.pitch + 4 * x, p.data(), 4);
      }
    }
    if (lock.bits != nullptr) s->Unlock();
    return s;
  }
  Bytes FileBytes(const std::string& name) const {
    const std::string text = file_test::ReadPlatformFile(temp_.Path() + "/shots/" + name);
    // A missing file becomes an empty array, so the callers' size checks fail before a byte is
    // indexed.
    if (text == "<missing>") return {};
    return Bytes(text.begin(), text.end());
  }
  static uint32_t Read32(const Bytes& b, size_t at) {
    // Little-endian. Without the casts a byte would be promoted to int, and a shift by 24 could
    // reach its sign bit.
    return b[at] | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
  }

  test_support::TempFolder temp_{"engine_frame_capture_test_"};
  std::string folder_;
};

TEST_F(FrameCaptureControllerTest, AHighResolutionCaptureAveragesSubFramesIntoTheInterleavedBmp) {
  // Flip changes the signs of the shifts and not the image, so both passes expect the same pixels.
  for (const bool flip : {false, true}) {
    SCOPED_TRACE(flip ? "flip" : "no flip");
    RecordingController c(flip);
    c.SetOutputFolder(oStringA(folder_.c_str()));
    constexpr uint32_t kW = 3, kH = 2;
    // Two tiles across, two sub-frames (one column, two rows) a tile.
    c.Configure(2, 1, 1, true);
    EXPECT_TRUE(c.Recording());
    EXPECT_TRUE(c.AutomaticRecording());
    EXPECT_EQ(c.ons, 1u);
    EXPECT_FALSE(c.Capturing()) << "the start waits for the next frame";
    RenderCamera view;
    view.fieldOfView = 0.75f;
    for (uint32_t n = 0; n < 4; ++n) {
      SCOPED_TRACE(n);
      c.BeginFrame(view, kW, kH);
      ASSERT_TRUE(c.Capturing());
      ASSERT_TRUE(c.FramePrepared());
      // Tile t = n / 2 across, sub-row s = n % 2.
      const float dx = (0.5f - 0.5f) / 2 + (static_cast<float>(n / 2) + 0.5f - 1.0f) / 2;
      // Offsets are in frame pixels: dy is (0 + 0.5 - 1) / 2 = -0.25 for even n and 0.25 for odd
      // n; dx takes the same two values by tile.
      const float dy = (static_cast<float>(n % 2) + 0.5f - 1.0f) / 2 + 0.0f;
      EXPECT_FLOAT_EQ(c.OffsetX(), flip ? dx : -dx);
      EXPECT_FLOAT_EQ(c.OffsetY(), flip ? dy : -dy);
      // The camera takes the shift as a share of the frame: a dx of -0.25 over width 3 becomes
      // 0.0833 without flip. In y its sign is opposite to OffsetY.
      EXPECT_FLOAT_EQ(view.shiftX, flip ? dx / kW : -dx / kW);
      EXPECT_FLOAT_EQ(view.shiftY, flip ? -dy / kH : dy / kH);
      EXPECT_EQ(view.fieldOfView, 0.75f) << "the rest is the saved camera";
      EXPECT_EQ(view.dirty, uint32_t{RenderCamera::kDirtyAll});
      // Frames of R8G8B8A8 (stored R, G, B, A): the byte order is exchanged.
      c.EndFrame(Frame(o3dFormat_R8G8B8A8un_In8, kW, kH, [&](uint32_t x, uint32_t y) {
        // Red marks the column, green the frame and row, blue the frame, so a misplaced pixel or a
        // sub-frame averaged into the wrong tile changes the result.
        return std::array<uint8_t, 4>{static_cast<uint8_t>(100 + x), static_cast<uint8_t>(10 * n + y),
                                      static_cast<uint8_t>(n), 255};
      }));
      EXPECT_FALSE(c.FramePrepared());
    }
    EXPECT_FALSE(c.Capturing());
    EXPECT_FALSE(c.Recording());
    EXPECT_FALSE(c.AutomaticRecording());
    EXPECT_EQ(c.offs, 1u);
    // Two calls a frame, 4 * 2 = 8: the 2 x 1 tiling is set, then put back to 1 x 1.
    ASSERT_EQ(c.tilings.size(), 8u);
    EXPECT_EQ(c.tilings[0], (std::pair<uint32_t, uint32_t>{2, 1}));
    EXPECT_EQ(c.tilings[1], (std::pair<uint32_t, uint32_t>{1, 1}));

    const Bytes bmp = FileBytes("HighResScreenShot_2026-12-30_11-40-05.bmp");
    ASSERT_FALSE(bmp.empty());
    // BMP rows are padded to 4 bytes, and for 3-byte pixels that padding is W % 4: 18 + 2 = 20.
    // The file is 54 header bytes + 2 * 20 = 94.
    constexpr uint32_t W = 6, H = 2, S = 3 * W + W % 4;
    ASSERT_EQ(bmp.size(), 54u + H * S);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Read32(bmp, 2), 54u + H * S);
    EXPECT_EQ(Read32(bmp, 10), 54u);
    EXPECT_EQ(Read32(bmp, 18), W);
    EXPECT_EQ(Read32(bmp, 22), H);
    EXPECT_EQ(Read32(bmp, 34), H * S);
    for (uint32_t row = 0; row < H; ++row) {
      const uint32_t y = H - 1 - row;  // bottom first
      for (uint32_t X = 0; X < W; ++X) {
        // Neighbouring columns come from different tiles. X = 3 is pixel x = 1 of tile 1, averaged
        // from frames 2 and 3: blue (2 + 3) / 2 = 2 by integer division, green at y = 1 (21 + 31)
        // / 2 = 26, red 101.
        const uint32_t x = X / 2, tile = X % 2, n0 = 2 * tile, n1 = n0 + 1;
        const uint8_t* p = bmp.data() + 54 + row * S + 3 * X;
        EXPECT_EQ(p[0], (n0 + n1) / 2) << X << ", " << y << " blue";
        EXPECT_EQ(p[1], (10 * n0 + y + 10 * n1 + y) / 2) << X << ", " << y << " green";
        EXPECT_EQ(p[2], 100 + x) << X << ", " << y << " red";
      }
      EXPECT_EQ(bmp[54 + row * S + 3 * W], 0);
      EXPECT_EQ(bmp[54 + row * S + 3 * W + 1], 0);
    }
  }
}

TEST_F(FrameCaptureControllerTest, ARawCaptureWritesEachFrameAndTheDescription) {
  RecordingController c(false);
  c.SetOutputFolder(oStringA(folder_.c_str()));
  RenderCamera camera;
  // Started directly rather than through Configure, so the end has no recording to switch off. One
  // tile across, two down and level 0 make two frames.
  ASSERT_TRUE(c.Start(camera, 2, 2, 1, 2, 0, false));
  const Bytes xml = FileBytes("Capture.xml");
  const std::string expected = HighDynamicRange::CaptureXml(2, 2, 1, 2, 0);
  EXPECT_EQ(std::string(xml.begin(), xml.end()), expected);
  for (uint32_t n = 0; n < 2; ++n) {
    c.BeginFrame(camera, 2, 2);
    // A B8G8R8A8 frame is written as stored.
    c.EndFrame(Frame(o3dFormat_B8G8R8A8un_In8, 2, 2, [&](uint32_t x, uint32_t y) {
      return std::array<uint8_t, 4>{static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(n), 7};
    }));
  }
  EXPECT_FALSE(c.Capturing());
  EXPECT_EQ(c.offs, 0u) << "the capture did not switch recording on";
  for (uint32_t n = 0; n < 2; ++n) {
    const Bytes raw = FileBytes(HighDynamicRange::CaptureFrameName(n));
    // 2 * 2 pixels of 4 bytes, with no header and no row padding.
    ASSERT_EQ(raw.size(), 16u) << n;
    for (uint32_t y = 0; y < 2; ++y) {
      for (uint32_t x = 0; x < 2; ++x) {
        const uint8_t* p = raw.data() + 8 * y + 4 * x;
        EXPECT_EQ(p[0], x);
        EXPECT_EQ(p[1], y);
        EXPECT_EQ(p[2], n);
        EXPECT_EQ(p[3], 7);
      }
    }
  }
}

TEST_F(FrameCaptureControllerTest, StartsAreRefusedAndStopsWaitForTheFrame) {
  RecordingController c(false);
  c.SetOutputFolder(oStringA(folder_.c_str()));
  RenderCamera camera;
  struct Case {
    uint32_t width, height, tilesX, tilesY, level;
  };
  // Zero tiles and level 4 are out of range. 0x10000 * 0x10000 is 2^32, which would wrap to 0, and
  // 80000 * 80000 is 6.4e9 before counting bytes per pixel.
  const Case refused[] = {
      {640, 360, 0, 2, 0},     {640, 360, 2, 0, 0},
      {640, 360, 2, 2, 4},     {0x10000, 360, 0x10000, 1, 0},  // the scaled width overflows 32 bits
      {40000, 40000, 2, 2, 0},                                 // the image bytes overflow 32 bits
  };
  for (const Case& r : refused) {
    for (const bool highResolution : {true, false}) {
      EXPECT_FALSE(c.Start(camera, r.width, r.height, r.tilesX, r.tilesY, r.level, highResolution))
          << r.width << " x " << r.height << ", " << r.tilesX << " x " << r.tilesY << " tiles, level " << r.level;
      EXPECT_FALSE(c.Capturing());
    }
  }
  // Level 3 is still accepted. Four tiles need more than one frame, so the capture stays active
  // through the checks below.
  ASSERT_TRUE(c.Start(camera, 4, 4, 2, 2, 3, true));
  EXPECT_FALSE(c.Start(camera, 4, 4, 1, 1, 0, true)) << "already capturing";
  c.Arm();
  EXPECT_FALSE(c.Recording()) << "no arming while capturing";
  c.ToggleRecording();
  EXPECT_FALSE(c.Recording()) << "no switching while capturing";
  c.BeginFrame(camera, 4, 4);
  c.Stop();
  EXPECT_TRUE(c.Capturing()) << "a prepared frame keeps the capture";
  // Unlike Stop, a request made during a prepared frame is remembered, and the next BeginFrame
  // acts on it and clears the size and level.
  c.RequestStop();
  c.EndFrame(nullptr);  // no image: the frame counts, nothing is added
  EXPECT_EQ(c.FrameCounter(), 1u);
  c.BeginFrame(camera, 4, 4);
  EXPECT_FALSE(c.Capturing()) << "stopped at the frame's start";
  EXPECT_FALSE(c.FramePrepared());
  EXPECT_EQ(c.Width(), 0u);
  EXPECT_EQ(c.Level(), 0u);
  c.ToggleRecording();
  EXPECT_TRUE(c.Recording());
  EXPECT_EQ(c.ons, 1u);
  c.Arm();
  EXPECT_EQ(c.ons, 1u) << "already recording";
}

}  // namespace
