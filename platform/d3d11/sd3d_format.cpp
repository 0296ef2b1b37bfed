#include "platform/d3d11/sd3d_format.h"

namespace sd3d {
namespace {

struct Range {
  uint32_t first;
  uint32_t last;
  uint8_t bytes;
  uint8_t block;
  uint8_t family;
};

// Each row: a run of formats sharing size and family. The typeless member of
// each family and the depth formats are marked below.
constexpr Range kRanges[] = {
    {1, 4, 16, 1, 1},    {5, 8, 12, 1, 5},      {9, 14, 8, 1, 9},   {15, 18, 8, 1, 15},  {19, 22, 8, 1, 19},
    {23, 25, 4, 1, 23},  {26, 26, 4, 1, 26},    {27, 32, 4, 1, 27}, {33, 38, 4, 1, 33},  {39, 43, 4, 1, 39},
    {44, 47, 4, 1, 44},  {48, 52, 2, 1, 48},    {53, 59, 2, 1, 53}, {60, 64, 1, 1, 60},  {65, 65, 1, 1, 65},
    {67, 67, 4, 1, 67},  {68, 69, 4, 1, 68},    {70, 72, 8, 4, 70}, {73, 75, 16, 4, 73}, {76, 78, 16, 4, 76},
    {79, 81, 8, 4, 79},  {82, 84, 16, 4, 82},   {85, 85, 2, 1, 85}, {86, 86, 2, 1, 86},  {87, 87, 4, 1, 90},
    {88, 88, 4, 1, 92},  {89, 89, 4, 1, 89},    {90, 91, 4, 1, 90}, {92, 93, 4, 1, 92},  {94, 96, 16, 4, 94},
    {97, 99, 16, 4, 97}, {115, 115, 2, 1, 115},
};
constexpr uint32_t kTypeless[] = {1, 5, 9, 15, 19, 23, 27, 33, 39, 44, 48, 53, 60, 70, 73, 76, 79, 82, 90, 92, 94, 97};
constexpr uint32_t kDepth[] = {20, 40, 45, 55};
constexpr uint32_t kTableSize = 133;

struct Table {
  FormatLayout rows[kTableSize + 1] = {};
  constexpr Table() {
    for (const Range& r : kRanges) {
      for (uint32_t f = r.first; f <= r.last; ++f) {
        rows[f].bytesPerBlock = r.bytes;
        rows[f].blockSize = r.block;
        rows[f].family = r.family;
      }
    }
    for (uint32_t f : kTypeless) rows[f].typeless = 1;
    for (uint32_t f : kDepth) rows[f].depth = 1;
  }
};
constexpr Table kTable;

}  // namespace

const FormatLayout& GetFormatLayout(uint32_t format) {
  return format <= kTableSize ? kTable.rows[format] : kTable.rows[0];
}

bool IsViewCompatible(uint32_t resourceFormat, uint32_t viewFormat) {
  if (!IsSupportedFormat(viewFormat) || !IsSupportedFormat(resourceFormat)) return false;
  if (resourceFormat == viewFormat) return !GetFormatLayout(viewFormat).typeless;
  const FormatLayout& r = GetFormatLayout(resourceFormat);
  const FormatLayout& v = GetFormatLayout(viewFormat);
  return r.typeless && !v.typeless && r.family == v.family;
}

uint64_t RowBytes(uint32_t format, uint32_t width) {
  const FormatLayout& l = GetFormatLayout(format);
  const uint64_t blocks = l.blockSize == 4 ? (uint64_t{width} + 3) / 4 : width;
  return blocks * l.bytesPerBlock;
}

uint32_t BlockRows(uint32_t format, uint32_t height) {
  return GetFormatLayout(format).blockSize == 4 ? (height + 3) / 4 : height;
}

}  // namespace sd3d
