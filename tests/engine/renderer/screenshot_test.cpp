/*
 * Checks the files Screenshot::WriteImage leaves on disk. A test fills a surface with known
 * pixels, saves it into a temporary folder and compares the whole file with bytes put together
 * here from a header helper and the expected pixel data. Further tests cover the log line and the
 * inputs that must leave no file. The fixture starts the engine's file system on top of the
 * drawing device and stops it first on the way down.
 */
#include "engine/renderer/screenshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/core/o3d/o3d_log.h"
#include "tests/core/file/file_test_support.h"
#include "tests/core/o3d/o3d_draw_fixture.h"

namespace screenshot_test {
namespace {

using Bytes = std::vector<uint8_t>;

class ScreenshotTest : public o3d_test::DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    oStringA name;
    // The engine gets this normalised path with backslashes added by Name, while FileBytes reads
    // the same folder through temp_.Path() and forward slashes.
    NormalisePath(name, oStringA(temp_.Path().c_str()));
    name_ = name.Text();
  }
  void TearDown() override {
    oFileSystem::ShutDown();
    DrawTest::TearDown();
  }

  // A surface of the format whose rows (top first) hold the given bytes.
  o3dSurface* Surface(uint32_t format, uint32_t width, uint32_t height, const Bytes& pixels) {
    o3dSurface* surface = Keep(device->CreateSurface(format, 0, width, height, kO3dUsageRenderTarget));
    const o3dLockedRect lock = surface->Lock(nullptr, 2);
    EXPECT_NE(lock.bits, nullptr);
    if (lock.bits == nullptr) return surface;
    // Kept for the log test, which expects the locked pitch in the saved line.
    pitch = lock.pitch;
    // The row length comes from the data, not from width, so pixels must hold exactly height equal
    // rows: 24 bytes for a 3 by 2 surface give 12 a row. Rows are copied one at a time because the
    // pitch may be larger than that.
    const size_t rowBytes = pixels.size() / height;
    for (uint32_t y = 0; y < height; ++y) {
      std::memcpy(static_cast<uint8_t*>(lock.bits) + size_t{y} * lock.pitch, pixels.data() + y * rowBytes, rowBytes);
    }
    surface->Unlock();
    return surface;
  }
  oStringA Name(const std::string& relative) const { return oStringA((name_ + "\\" + relative).c_str()); }
  // A missing file and an empty one both come back as no bytes.
  Bytes FileBytes(const std::string& relative) const {
    const std::string text = file_test::ReadPlatformFile(temp_.Path() + "/" + relative);
    if (text == "<missing>") return {};
    return Bytes(text.begin(), text.end());
  }

  test_support::TempFolder temp_{"engine_screenshot_test_"};
  std::string name_;
  uint32_t pitch = 0;
};

// Low byte first, so 0x4D42 is stored as 0x42, 0x4D, the letters "BM" that open a BMP.
void Put16(Bytes* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// rowBytes is the padded row length, a multiple of 4. The header takes 54 bytes, 14 for the file
// part and 40 for the info part, so a 1 by 1 image with 4-byte rows has a file size of 58. A
// positive height means the bottom row is stored first.
Bytes BmpHeader(uint32_t width, uint32_t height, uint32_t rowBytes) {
  Bytes h;
  Put16(&h, 0x4D42);
  Put32(&h, 54 + height * rowBytes);
  Put32(&h, 0);
  Put32(&h, 54);
  Put32(&h, 40);
  Put32(&h, width);
  Put32(&h, height);
  Put16(&h, 1);
  Put16(&h, 24);
  Put32(&h, 0);
  Put32(&h, height * rowBytes);
  for (int i = 0; i < 4; ++i) Put32(&h, 0);
  return h;
}

// Eighteen bytes in all. Type 2 is true colour and type 3 greyscale; the closing zero descriptor
// puts the origin at the bottom left.
Bytes TgaHeader(uint8_t type, uint16_t width, uint16_t height, uint8_t bits) {
  Bytes h = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(&h, width);
  Put16(&h, height);
  h.push_back(bits);
  h.push_back(0);
  return h;
}

Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(ScreenshotTest, OnePixelFiles) {
  struct Case {
    const char* what;
    uint32_t kind;
    uint32_t format;
    Bytes pixel;
    Bytes file;
  } cases[] = {
      {"BMP of red, green, blue, alpha",
       Screenshot::kBmp,
       o3dFormat_R8G8B8A8un_In8,
       {10, 20, 30, 40},
       Join(BmpHeader(1, 1, 4), {30, 20, 10, 0})},
      {"BMP of blue, green, red, alpha",
       Screenshot::kBmp,
       o3dFormat_B8G8R8A8un_In8,
       {10, 20, 30, 40},
       Join(BmpHeader(1, 1, 4), {10, 20, 30, 0})},
      {"TGA of red, green, blue, alpha",
       Screenshot::kTga,
       o3dFormat_R8G8B8A8un_In8,
       {10, 20, 30, 40},
       Join(TgaHeader(2, 1, 1, 32), {30, 20, 10, 40})},
      {"TGA of blue, green, red, alpha",
       Screenshot::kTga,
       o3dFormat_B8G8R8A8un_In8,
       {10, 20, 30, 40},
       Join(TgaHeader(2, 1, 1, 32), {10, 20, 30, 40})},
      {"TGA of one byte", Screenshot::kTga, o3dFormat_R8u_In8, {77}, Join(TgaHeader(3, 1, 1, 8), {77})},
      {"TGA of another 4-byte format: not converted",
       Screenshot::kTga,
       o3dFormat_R32f_In32,
       {1, 2, 3, 4},
       Join(TgaHeader(2, 1, 1, 32), {0, 0, 0, 0})},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = "shot" + std::to_string(n++);
    // With false the name is used as it stands, without an extension. The running number gives
    // each case its own file, in table order, so shot0 is the first BMP and shot2 the first TGA.
    Screenshot::WriteImage(Surface(c.format, 1, 1, c.pixel), Name(file), c.kind, false);
    EXPECT_EQ(FileBytes(file), c.file);
  }
  // 54 header bytes, 3 colour bytes and 1 of padding; the TGA below has 18 and a 4-byte pixel, as
  // it keeps alpha and needs no padding.
  EXPECT_EQ(FileBytes("shot0").size(), 58u);
  EXPECT_EQ(FileBytes("shot2").size(), 22u);
}

TEST_F(ScreenshotTest, RowsArePaddedAndWrittenBottomUp) {
  // Three pixels take 9 bytes and are padded to 12, five take 15 and are padded to 16, so two
  // different amounts of padding are tried.
  for (uint32_t width : {3u, 5u}) {
    SCOPED_TRACE(width);
    // Two rows: row 0 bytes start at 1, row 1 at 101.
    Bytes pixels;
    for (uint32_t y = 0; y < 2; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        for (uint32_t c = 0; c < 4; ++c) pixels.push_back(static_cast<uint8_t>(1 + 100 * y + 4 * x + c));
      }
    }
    o3dSurface* surface = Surface(o3dFormat_B8G8R8A8un_In8, width, 2, pixels);
    const uint32_t rowBytes = width == 3 ? 12 : 16;
    Bytes bmp = BmpHeader(width, 2, rowBytes), tga = TgaHeader(2, static_cast<uint16_t>(width), 2, 32);
    // Row 1 goes in first because both formats store the bottom row first here. The surface is
    // already in blue, green, red order, so the bytes are copied unswapped.
    for (int y = 1; y >= 0; --y) {
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* p = &pixels[(y * width + x) * 4];
        bmp.insert(bmp.end(), p, p + 3);
        tga.insert(tga.end(), p, p + 4);
      }
      bmp.resize(bmp.size() + rowBytes - 3 * width, 0);
    }
    // With true the extension is added to the name, so both kinds can share "rows". The second
    // width overwrites the files of the first.
    Screenshot::WriteImage(surface, Name("rows"), Screenshot::kBmp, true);
    Screenshot::WriteImage(surface, Name("rows"), Screenshot::kTga, true);
    EXPECT_EQ(FileBytes("rows.bmp"), bmp);
    EXPECT_EQ(FileBytes("rows.tga"), tga);
  }
}

TEST_F(ScreenshotTest, RadianceFilesOfHalfAndFullFloats) {
  const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 1\n";
  // Rows top to bottom: (1, 0.5, 0.25) then black.
  const Bytes expected = Join(Bytes(header.begin(), header.end()), {128, 64, 32, 129, 0, 0, 0, 128});
  {
    SCOPED_TRACE("four floats");
    // The fourth float of each pixel must not reach the file, and -3 has to come out as 0.
    const float values[8] = {1.0f, 0.5f, 0.25f, 9.0f, 0.0f, -3.0f, 0.0f, 1.0f};
    Bytes pixels(sizeof values);
    std::memcpy(pixels.data(), values, sizeof values);
    Screenshot::WriteImage(Surface(o3dFormat_R32G32B32A32f_In32, 1, 2, pixels), Name("full"), Screenshot::kHdr, true);
    EXPECT_EQ(FileBytes("full.hdr"), expected);
  }
  {
    SCOPED_TRACE("half floats: a subnormal and a negative half are black");
    // The first three halves are 1, 0.5 and 0.25, and the infinity after them sits in the ignored
    // fourth channel.
    const uint16_t halves[8] = {0x3C00, 0x3800, 0x3400, 0x7C00, 0x0001, 0xC000, 0x8000, 0x3C00};
    Bytes pixels(sizeof halves);
    std::memcpy(pixels.data(), halves, sizeof halves);
    Screenshot::WriteImage(Surface(o3dFormat_R16G16B16A16f_In16, 1, 2, pixels), Name("half"), Screenshot::kHdr, true);
    EXPECT_EQ(FileBytes("half.hdr"), expected);
  }
}

TEST_F(ScreenshotTest, LogLineAndDirectoryOfASavedFile) {
  o3dSurface* surface = Surface(o3dFormat_R8G8B8A8un_In8, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_NE(pitch, 0u);
  const uint32_t before = o3dLogLineCount();
  // The test does not create the captures folder, so the save has to.
  const oStringA path = Name("captures\\Screenshot_0001");
  Screenshot::WriteImage(surface, path, Screenshot::kBmp, true);
  EXPECT_EQ(FileBytes("captures/Screenshot_0001.bmp").size(), 54u + 8u);
  EXPECT_EQ(o3dLogLineCount(), before + 1);
  EXPECT_EQ(o3dLastLogLine(), std::string("SCREENSHOT: Saved ") + path.Text() +
                                  ".bmp , w:2, h:1, pitch:" + std::to_string(pitch) + ", sourceFormat:R8G8B8A8un_In8");
}

TEST_F(ScreenshotTest, KindsAndFormatsThatWriteNothing) {
  struct Case {
    const char* what;
    uint32_t kind;
    uint32_t format;
    uint32_t pixelBytes;
    const char* logLine;  // null: no line
  } cases[] = {
      {"kind 1", 1, o3dFormat_R8G8B8A8un_In8, 4, nullptr},
      {"kind 7", 7, o3dFormat_R8G8B8A8un_In8, 4, nullptr},
      {"BMP of one byte per pixel", Screenshot::kBmp, o3dFormat_R8u_In8, 1, "SCREENSHOT: unsupported format R8u_In8"},
      {"BMP of half floats", Screenshot::kBmp, o3dFormat_R16G16B16A16f_In16, 8,
       "SCREENSHOT: unsupported format R16G16B16A16f_In16"},
      {"HDR of bytes", Screenshot::kHdr, o3dFormat_B8G8R8A8un_In8, 4, "SCREENSHOT: unsupported format B8G8R8A8un_In8"},
      {"HDR of one float", Screenshot::kHdr, o3dFormat_R32f_In32, 4, "SCREENSHOT: unsupported format R32f_In32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    o3dSurface* surface = Surface(c.format, 4, 4, Bytes(16 * c.pixelBytes, 0x55));
    const uint32_t before = o3dLogLineCount();
    Screenshot::WriteImage(surface, Name("none"), c.kind, false);
    EXPECT_TRUE(FileBytes("none").empty());
    // An unknown kind is passed over silently, while a known kind with a format it cannot take
    // logs one line.
    EXPECT_EQ(o3dLogLineCount(), before + (c.logLine != nullptr ? 1 : 0));
    if (c.logLine != nullptr) {
      EXPECT_EQ(o3dLastLogLine(), c.logLine);
    }
  }
  Screenshot::WriteImage(nullptr, Name("none"), Screenshot::kBmp, false);
  EXPECT_TRUE(FileBytes("none").empty());
}

}  // namespace
}  // namespace screenshot_test
