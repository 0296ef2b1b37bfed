// The arithmetic and files of high-resolution screenshots and frame
// capture: the anti-aliasing levels (sub-frames in columns x rows), the
// tile and sub-pixel shift of each captured frame, the buffer sizes a
// capture needs, the accumulation of sub-frames into the interleaved image,
// and the bytes of "HighResScreenShot_%s.bmp" and "Capture.xml".
//
// Threads: pure functions and one owner per accumulator.
// Bad input: levels above 3 and tile counts of 0 are refused, and so is a
// scaled image whose side, pixel bytes or BMP file size would not fit in 32
// bits (the capture then stays idle).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace HighDynamicRange {

struct CaptureLevel {
  uint32_t frames = 1;
  uint32_t columns = 1;
  uint32_t rows = 1;
};

// False for levels above 3.
bool CaptureLevelOf(uint32_t level, CaptureLevel* out);

// Captured frame n of a capture: its tile, sub-frame and shift in pixels
// (before the flip rule: the controller negates it unless flip is set).
struct CaptureFrame {
  uint32_t tileX = 0, tileY = 0;
  uint32_t subFrame = 0;
  bool lastOfTile = false;
  bool lastOfCapture = false;
  float dx = 0.0f, dy = 0.0f;
};
CaptureFrame CaptureFrameOf(uint32_t n, const CaptureLevel& level, uint32_t tilesX, uint32_t tilesY);

// The two buffers of a BMP capture: width x height x 8 bytes of sums and
// the scaled image at four bytes a pixel. False when the start is refused.
bool CaptureBufferSizes(uint32_t width, uint32_t height, uint32_t tilesX, uint32_t tilesY, uint32_t level,
                        uint64_t* sumBytes, uint64_t* imageBytes);

// Sums the sub-frames of each tile and writes their means into the image,
// pixel (x, y) of tile (tx, ty) at column x x tiles x + tx, row y x tiles y
// + ty. Frames are B, G, R, A bytes, rows `pitch` bytes apart.
class CaptureAccumulator {
 public:
  // False (nothing made) when CaptureBufferSizes refuses.
  bool Start(uint32_t width, uint32_t height, uint32_t tilesX, uint32_t tilesY, uint32_t level);
  // Frame n; true when it was the capture's last.
  bool Add(uint32_t n, const uint8_t* bgra, uint32_t pitch);
  const std::vector<uint8_t>& Image() const { return image_; }
  uint32_t ImageWidth() const { return width_ * tilesX_; }
  uint32_t ImageHeight() const { return height_ * tilesY_; }

 private:
  uint32_t width_ = 0, height_ = 0, tilesX_ = 0, tilesY_ = 0;
  CaptureLevel level_;
  std::vector<uint16_t> sums_;
  std::vector<uint8_t> image_;
};

// The BMP file of a w x h image of B, G, R, A pixels: 54-byte header, rows
// bottom first, 3 bytes a pixel and w mod 4 zero bytes a row.
std::vector<uint8_t> HighResBmp(const uint8_t* bgra, uint32_t w, uint32_t h);
// "HighResScreenShot_%s.bmp" with the date-time text's spaces as "_" and
// colons as "-".
std::string HighResScreenShotName(const std::string& dateTime);
// "CaptureFrame%04d.raw".
std::string CaptureFrameName(uint32_t n);
// The text of "Capture.xml".
std::string CaptureXml(uint32_t width, uint32_t height, uint32_t tilesX, uint32_t tilesY, uint32_t level);

}  // namespace HighDynamicRange
