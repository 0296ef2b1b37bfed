/*
 * A running frame number drives the capture arithmetic: CaptureFrameOf turns it into a tile, a
 * sub-frame and a shift, and CaptureAccumulator uses that to decide where means go and when. Start
 * sizes the buffers through CaptureBufferSizes; Add then needs the frames from 0 upwards without
 * gaps, because the one tile-sized sum buffer is cleared only by a tile's last sub-frame.
 * HighResBmp turns an image in the same byte order into a file.
 */
#include "engine/postfx/frame_capture.h"

#include <cstdio>
#include <cstring>

namespace HighDynamicRange {

namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

bool CaptureLevelOf(uint32_t level, CaptureLevel* out) {
  static const CaptureLevel kLevels[4] = {{1, 1, 1}, {2, 1, 2}, {4, 2, 2}, {9, 3, 3}};
  if (level > 3) return false;
  *out = kLevels[level];
  return true;
}

// Sub-frames of a tile follow each other, and tiles run left to right, then down. The integer
// divisions need level.frames, level.columns and tilesX above 0. With level 3 and 2 x 2 tiles, n =
// 13 gives t = 1, tile (1, 0) and sub-frame 4, the centre of its 3 x 3 grid.
CaptureFrame CaptureFrameOf(uint32_t n, const CaptureLevel& level, uint32_t tilesX, uint32_t tilesY) {
  CaptureFrame f;
  const uint32_t t = n / level.frames;
  f.tileX = t % tilesX;
  f.tileY = t / tilesX;
  f.subFrame = n % level.frames;
  const uint32_t sc = f.subFrame % level.columns, sr = f.subFrame / level.columns;
  const float c = static_cast<float>(level.columns), r = static_cast<float>(level.rows);
  const float tx = static_cast<float>(tilesX), ty = static_cast<float>(tilesY);
  // The first term places the sub-frame inside the tile's cell and the second places that cell
  // inside the pixel, so the shift stays below half a pixel either way. For n = 13 above, dx = 0 +
  // 0.25 and dy = 0 - 0.25.
  f.dx = (static_cast<float>(sc) + 0.5f - c / 2) / (c * tx) + (static_cast<float>(f.tileX) + 0.5f - tx / 2) / tx;
  f.dy = (static_cast<float>(sr) + 0.5f - r / 2) / (r * ty) + (static_cast<float>(f.tileY) + 0.5f - ty / 2) / ty;
  f.lastOfTile = f.subFrame + 1 == level.frames;
  f.lastOfCapture = uint64_t{n} + 1 == uint64_t{level.frames} * tilesX * tilesY;
  return f;
}

bool CaptureBufferSizes(uint32_t width, uint32_t height, uint32_t tilesX, uint32_t tilesY, uint32_t level,
                        uint64_t* sumBytes, uint64_t* imageBytes) {
  CaptureLevel l;
  if (!CaptureLevelOf(level, &l) || tilesX == 0 || tilesY == 0 || width == 0 || height == 0) return false;
  const uint64_t w = uint64_t{width} * tilesX, h = uint64_t{height} * tilesY;
  if (w > 0xffffffffu || h > 0xffffffffu) return false;
  const uint64_t image = w * h * 4;
  // The w % 4 padding brings a row to a multiple of 4 bytes, as BMP requires: w = 5 gives 15 + 1 =
  // 16.
  const uint64_t file = h * (3 * w + w % 4) + 54;
  if (image > 0xffffffffu || file > 0xffffffffu) return false;
  *sumBytes = uint64_t{width} * height * 8;
  *imageBytes = image;
  return true;
}

bool CaptureAccumulator::Start(uint32_t width, uint32_t height, uint32_t tilesX, uint32_t tilesY, uint32_t level) {
  uint64_t sums = 0, image = 0;
  if (!CaptureBufferSizes(width, height, tilesX, tilesY, level, &sums, &image)) return false;
  CaptureLevelOf(level, &level_);
  width_ = width, height_ = height, tilesX_ = tilesX, tilesY_ = tilesY;
  // The size is in bytes, so half of it counts the 16-bit elements. Nine sub-frames of 255 reach
  // 2295, which fits.
  sums_.assign(sums / 2, 0);
  image_.assign(image, 0);
  return true;
}

bool CaptureAccumulator::Add(uint32_t n, const uint8_t* bgra, uint32_t pitch) {
  // An empty image means no start has succeeded, so there are no sums to add to.
  if (image_.empty()) return false;
  const CaptureFrame f = CaptureFrameOf(n, level_, tilesX_, tilesY_);
  for (uint32_t y = 0; y < height_; ++y) {
    const uint8_t* row = bgra + uint64_t{pitch} * y;
    for (uint32_t i = 0; i < width_ * 4; ++i) sums_[uint64_t{y} * width_ * 4 + i] += row[i];
  }
  if (f.lastOfTile) {
    const uint64_t imageWidth = uint64_t{width_} * tilesX_;
    for (uint32_t y = 0; y < height_; ++y) {
      for (uint32_t x = 0; x < width_; ++x) {
        // With 2 x 2 tiles of width 100, pixel (3, 1) of tile (1, 0) goes to row 2, column 7, byte
        // (2 * 200 + 7) * 4 = 1628.
        const uint64_t to = ((uint64_t{y} * tilesY_ + f.tileY) * imageWidth + uint64_t{x} * tilesX_ + f.tileX) * 4;
        uint16_t* sum = &sums_[(uint64_t{y} * width_ + x) * 4];
        for (int c = 0; c < 4; ++c) {
          // The mean is rounded down: a sum of 1019 over 4 sub-frames gives 254.
          image_[to + c] = static_cast<uint8_t>(sum[c] / level_.frames);
          sum[c] = 0;
        }
      }
    }
  }
  return f.lastOfCapture;
}

std::vector<uint8_t> HighResBmp(const uint8_t* bgra, uint32_t w, uint32_t h) {
  const uint64_t rowSize = 3 * uint64_t{w} + w % 4;
  // The zero fill supplies the row padding and the header fields not set below, among them the
  // compression field, where 0 means uncompressed.
  std::vector<uint8_t> b(54 + rowSize * h, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(h * rowSize + 54));
  Put32(b, 10, 54);
  Put32(b, 14, 40);
  Put32(b, 18, w);
  Put32(b, 22, h);
  Put16(b, 26, 1);
  Put16(b, 28, 24);
  Put32(b, 34, static_cast<uint32_t>(h * rowSize));
  for (uint32_t row = 0; row < h; ++row) {
    // A positive height in the header means bottom-up rows, so file row 0 comes from the last
    // image row.
    const uint8_t* from = bgra + (uint64_t{h - 1 - row} * w) * 4;
    uint8_t* to = b.data() + 54 + row * rowSize;
    for (uint32_t x = 0; x < w; ++x) std::memcpy(to + 3 * x, from + 4 * x, 3);
  }
  return b;
}

std::string HighResScreenShotName(const std::string& dateTime) {
  std::string text = dateTime;
  for (char& c : text) {
    if (c == ' ') c = '_';
    if (c == ':') c = '-';
  }
  return "HighResScreenShot_" + text + ".bmp";
}

std::string CaptureFrameName(uint32_t n) {
  char name[32];
  // Numbers above 9999 simply widen the name; ten digits still fit the buffer.
  std::snprintf(name, sizeof(name), "CaptureFrame%04u.raw", n);
  return name;
}

std::string CaptureXml(uint32_t width, uint32_t height, uint32_t tilesX, uint32_t tilesY, uint32_t level) {
  return "<capture>\n\t<size x=\"" + std::to_string(width) + "\" y=\"" + std::to_string(height) + "\"/>\n" +
         "\t<scale x=\"" + std::to_string(tilesX) + "\" y=\"" + std::to_string(tilesY) + "\"/>\n" + "\t<aa level=\"" +
         std::to_string(level) + "\"/>\n</capture>\n";
}

}  // namespace HighDynamicRange
