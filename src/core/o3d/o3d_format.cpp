/*
 * Answers questions about pixel, index and vertex formats from two constant tables: one row per
 * format value with its name, block shape and byte count, and a shorter list of the formats
 * accepted as vertex elements. Surface and texture sizes turn pixels into blocks through
 * ShiftedCount, multiply by the bytes per block and add up in 64 bits. The functions share no
 * changing state, so they need no call order or lock. A format value out of range is treated as
 * row 0, and a failed lookup answers false.
 */
#include "src/core/o3d/o3d_format.h"

#include <cstring>

namespace {

// The row position is the format value, so rows must keep the order of o3dFormat, and a new format
// needs its row at the matching place. The two numbers after the name are the block's width and
// height as powers of two, followed by the bytes per block. BC_DXT1 with 2, 2, 8 is a 4 x 4 block
// of 8 bytes; an uncompressed format has 0, 0 and so counts single pixels.
const o3dFormatInfo kFormats[kO3dFormatCount] = {
    {"Unknown", 0, 0, 0, 0, 0},
    {"R32G32B32A32f_In32", 0, 0, 16, 2, 1},
    {"R32G32B32A32u_In32", 0, 0, 16, 3, 1},
    {"R32G32B32A32s_In32", 0, 0, 16, 4, 1},
    {"R32G32B32A32un_In32", 0, 0, 16, 0, 1},
    {"R32G32B32A32sn_In32", 0, 0, 16, 0, 1},
    {"R32G32B32f_In32", 0, 0, 12, 6, 5},
    {"R32G32B32u_In32", 0, 0, 12, 7, 5},
    {"R32G32B32s_In32", 0, 0, 12, 8, 5},
    {"R32G32B32un_In32", 0, 0, 12, 0, 5},
    {"R32G32B32sn_In32", 0, 0, 12, 0, 5},
    {"R32G32f_In32", 0, 0, 8, 16, 15},
    {"R32G32u_In32", 0, 0, 8, 17, 15},
    {"R32G32s_In32", 0, 0, 8, 18, 15},
    {"R32G32un_In32", 0, 0, 8, 0, 15},
    {"R32G32sn_In32", 0, 0, 8, 0, 15},
    {"R32f_In32", 0, 0, 4, 41, 39},
    {"R32u_In32", 0, 0, 4, 42, 39},
    {"R32s_In32", 0, 0, 4, 43, 39},
    {"R32un_In32", 0, 0, 4, 0, 39},
    {"R32sn_In32", 0, 0, 4, 0, 39},
    {"R11G11B10f_In32", 0, 0, 4, 0, 0},
    {"R11G11B10u_In32", 0, 0, 4, 0, 0},
    {"R11G11B10s_In32", 0, 0, 4, 0, 0},
    {"R11G11B10un_In32", 0, 0, 4, 0, 0},
    {"R11G11B10sn_In32", 0, 0, 4, 0, 0},
    {"R10G10B10fA2un_In32", 0, 0, 4, 0, 23},
    {"R10G10B10A2u_In32", 0, 0, 4, 0, 23},
    {"R10G10B10A2un_In32", 0, 0, 4, 24, 23},
    {"R10G10B10X2u_In32", 0, 0, 4, 0, 23},
    {"R10G10B10X2s_In32", 0, 0, 4, 0, 23},
    {"R10G10B10X2un_In32", 0, 0, 4, 0, 23},
    {"R10G10B10X2sn_In32", 0, 0, 4, 0, 23},
    {"R8G8B8A8u_In32", 0, 0, 4, 0, 23},
    {"R8G8B8A8s_In32", 0, 0, 4, 0, 23},
    {"R8G8B8A8un_In32", 0, 0, 4, 28, 27},
    {"R8G8B8A8sn_In32", 0, 0, 4, 31, 27},
    {"R8G8B8A8un_sRGB_In32", 0, 0, 4, 29, 27},
    {"R16G16B16A16f_In16", 0, 0, 8, 10, 9},
    {"R16G16B16A16u_In16", 0, 0, 8, 12, 9},
    {"R16G16B16A16s_In16", 0, 0, 8, 14, 9},
    {"R16G16B16A16un_In16", 0, 0, 8, 11, 9},
    {"R16G16B16A16sn_In16", 0, 0, 8, 13, 9},
    {"R16G16f_In16", 0, 0, 4, 34, 33},
    {"R16G16u_In16", 0, 0, 4, 36, 33},
    {"R16G16s_In16", 0, 0, 4, 38, 33},
    {"R16G16un_In16", 0, 0, 4, 35, 33},
    {"R16G16sn_In16", 0, 0, 4, 37, 33},
    {"R16f_In16", 0, 0, 2, 54, 53},
    {"R16u_In16", 0, 0, 2, 57, 53},
    {"R16s_In16", 0, 0, 2, 59, 53},
    {"R16un_In16", 0, 0, 2, 56, 53},
    {"R16sn_In16", 0, 0, 2, 58, 53},
    {"R8G8u_In16", 0, 0, 2, 50, 48},
    {"R8G8s_In16", 0, 0, 2, 52, 48},
    {"R8G8un_In16", 0, 0, 2, 49, 48},
    {"R8G8sn_In16", 0, 0, 2, 51, 48},
    {"R8G8B8A8u_In8", 0, 0, 4, 30, 27},
    {"R8G8B8A8s_In8", 0, 0, 4, 32, 27},
    {"R8G8B8A8un_In8", 0, 0, 4, 28, 27},
    {"R8G8B8A8sn_In8", 0, 0, 4, 31, 27},
    {"R8G8B8A8un_sRGB_In8", 0, 0, 4, 29, 27},
    {"R8G8u_In8", 0, 0, 2, 0, 48},
    {"R8G8s_In8", 0, 0, 2, 0, 48},
    {"R8G8un_In8", 0, 0, 2, 49, 48},
    {"R8G8sn_In8", 0, 0, 2, 51, 48},
    {"R8u_In8", 0, 0, 1, 62, 60},
    {"R8s_In8", 0, 0, 1, 64, 60},
    {"R8un_In8", 0, 0, 1, 61, 60},
    {"R8sn_In8", 0, 0, 1, 63, 60},
    {"B10G10R10A2un_In32", 0, 0, 4, 0, 0},
    {"B10G10R10X2un_In32", 0, 0, 4, 0, 0},
    {"B10G10R10A2un_In8", 0, 0, 4, 0, 0},
    {"B10G10R10X2un_In8", 0, 0, 4, 0, 0},
    {"B8G8R8A8un_In32", 0, 0, 4, 87, 90},
    {"B8G8R8A8un_sRGB_In32", 0, 0, 4, 91, 90},
    {"B8G8R8X8un_In32", 0, 0, 4, 88, 92},
    {"B8G8R8A8un_In8", 0, 0, 4, 87, 90},
    {"B8G8R8A8un_sRGB_In8", 0, 0, 4, 91, 90},
    {"B8G8R8X8un_In8", 0, 0, 4, 88, 92},
    {"B5G6R5un_In16", 0, 0, 2, 85, 85},
    {"B5G5R5A1un_In16", 0, 0, 2, 86, 86},
    {"B5G5R5X1un_In16", 0, 0, 2, 86, 86},
    {"B8G8un_In16", 0, 0, 2, 0, 0},
    {"B8un_In8", 0, 0, 1, 0, 0},
    {"D32un_In32", 0, 0, 4, 0, 39},
    {"D32f_In32", 0, 0, 4, 40, 39},
    {"D24unS8u_In32", 0, 0, 4, 45, 44},
    {"D24fS8u_In32", 0, 0, 4, 0, 44},
    {"D24unX8_In32", 0, 0, 4, 45, 44},
    {"D24fX8_In32", 0, 0, 4, 0, 44},
    {"D16un_In16", 0, 0, 2, 55, 0},
    {"D16f_In16", 0, 0, 2, 0, 0},
    {"L16un_In16", 0, 0, 2, 56, 53},
    {"L8A8un_In16", 0, 0, 2, 0, 0},
    {"L8un_In8", 0, 0, 1, 61, 60},
    {"A8un_In8", 0, 0, 1, 65, 65},
    {"BC_DXT1", 2, 2, 8, 71, 70},
    {"BC_DXT1_sRGB", 2, 2, 8, 72, 70},
    {"BC_DXT3", 2, 2, 16, 74, 73},
    {"BC_DXT3_sRGB", 2, 2, 16, 75, 73},
    {"BC_DXT5", 2, 2, 16, 77, 76},
    {"BC_DXT5_sRGB", 2, 2, 16, 78, 76},
    {"BC_DXT3A", 2, 2, 8, 0, 0},
    {"BC_DXT5A", 2, 2, 8, 0, 0},
    {"BC_DXN", 2, 2, 16, 0, 0},
    {"R16G16B16f_In16", 0, 0, 6, 0, 0},
    {"G16R16f_In16", 0, 0, 4, 0, 0},
    {"CompressedIndices", 0, 0, 1, 0, 0},
    {"R10G10B10A2sn_In32", 0, 0, 4, 0, 0},
    {"o3dFormat_R4G4B4A4un_In16", 0, 0, 2, 0, 0},
    {"o3dFormat_R5G6B5un_In16", 0, 0, 2, 0, 0},
    {"o3dFormat_R5G5B5A1un_In16", 0, 0, 2, 0, 0},
    {"o3dFormat_BC_ETC1_RGB8", 2, 2, 8, 0, 0},
    {"o3dFormat_BC_RGB_PVRTC_4BPPV1", 3, 3, 32, 0, 0},
    {"o3dFormat_BC_RGB_PVRTC_2BPPV1", 4, 3, 32, 0, 0},
    {"o3dFormat_BC_RGBA_PVRTC_4BPPV1", 3, 3, 32, 0, 0},
    {"o3dFormat_BC_RGBA_PVRTC_2BPPV1", 4, 3, 32, 0, 0},
    {"o3dFormat_BC_RGB_ATITC", 2, 2, 8, 0, 0},
    {"o3dFormat_BC_RGBA_ATITC", 2, 2, 16, 0, 0},
    {"G8R8_G8B8un", 0, 0, 4, 69, 69},
    {"BC_BC4_TYPELESS", 2, 2, 8, 79, 79},
    {"BC_BC4_UNORM", 2, 2, 8, 80, 80},
    {"BC_BC4_SNORM", 2, 2, 8, 81, 81},
    {"BC_BC5_TYPELESS", 2, 2, 16, 82, 82},
    {"BC_BC5_UNORM", 2, 2, 16, 83, 83},
    {"BC_BC5_SNORM", 2, 2, 16, 84, 84},
    {"BC_BC6_TYPELESS", 2, 2, 16, 94, 94},
    {"BC_BC6_UF16", 2, 2, 16, 95, 95},
    {"BC_BC6_SF16", 2, 2, 16, 96, 96},
    {"BC_BC7_TYPELESS", 2, 2, 16, 97, 97},
    {"BC_BC7_UNORM", 2, 2, 16, 98, 98},
    {"BC_BC7_UNORM_SRGB", 2, 2, 16, 99, 99},
    {"o3dFormat_D32fS8u_In32", 0, 0, 8, 20, 19},
};

// Ties a format value to its input layout format and to the component type the shader receives.
struct VertexElementRow {
  uint8_t format;
  uint8_t inputFormat;
  o3dComponentType component;
};

// Kept apart from kFormats because the values can differ: format 29 has input format 25 here but 0
// in the fifth column there. The component follows how the data is read, not how it is stored: 57
// and 59 are both four bytes, yet 57 arrives as unsigned integers and 59, being normalised, as
// floats.
const VertexElementRow kVertexElements[] = {
    {1, 2, o3dComponent_Float},      {6, 6, o3dComponent_Float},      {11, 16, o3dComponent_Float},
    {16, 41, o3dComponent_Float},    {29, 25, o3dComponent_Unsigned}, {32, 23, o3dComponent_Float},
    {36, 31, o3dComponent_Float},    {38, 10, o3dComponent_Float},    {40, 14, o3dComponent_Signed},
    {41, 11, o3dComponent_Float},    {42, 13, o3dComponent_Float},    {43, 34, o3dComponent_Float},
    {45, 38, o3dComponent_Signed},   {46, 35, o3dComponent_Float},    {47, 37, o3dComponent_Float},
    {57, 30, o3dComponent_Unsigned}, {59, 28, o3dComponent_Float},    {74, 87, o3dComponent_Float},
};

// Never answers 0, since even the smallest mip level takes one block: 256 shifted by 5 gives 8,
// and 2 shifted by 2 gives 1.
uint32_t ShiftedCount(uint32_t size, uint32_t shift) {
  // Shifting a 32-bit value by 32 or more is undefined in C++, so such shifts are answered
  // directly.
  if (shift >= 32) return 1;
  const uint32_t n = size >> shift;
  return n == 0 ? 1 : n;
}

}  // namespace

// The reference points into the constant table and stays valid for the whole run.
const o3dFormatInfo& o3dGetFormatInfo(uint32_t format) {
  return format < kO3dFormatCount ? kFormats[format] : kFormats[0];
}

// The comparison is exact and case-sensitive, and names that carry the o3dFormat_ prefix in the
// table match only with it. It walks the table with string compares, so it suits loading more than
// per-draw work. A null out turns it into a plain existence test; on failure out is left
// unwritten.
bool o3dFormatFromName(const char* name, o3dFormat* out) {
  if (name == nullptr) return false;
  for (uint32_t i = 0; i < kO3dFormatCount; ++i) {
    if (std::strcmp(kFormats[i].name, name) == 0) {
      if (out != nullptr) *out = static_cast<o3dFormat>(i);
      return true;
    }
  }
  return false;
}

// Depth view formats cannot be sampled, so each is swapped for a readable one of the same layout.
// For example 40, used by D32f_In32, becomes 41, the value R32f_In32 has. Other values pass
// through unchanged.
uint32_t o3dShaderViewFormat(uint32_t viewFormat) {
  switch (viewFormat) {
    case 20:
      return 21;
    case 40:
      return 41;
    case 45:
      return 46;
    case 55:
      return 56;
    default:
      return viewFormat;
  }
}

// Everything except R16u_In16 counts as 32-bit, the same split LockTransientIndices uses to choose
// its ring.
uint32_t o3dIndexSize(uint32_t format) { return format == o3dFormat_R16u_In16 ? 2 : 4; }
// 57 and 42 are the values that R16u_In16 and R32u_In32 have in the fifth column of kFormats.
uint32_t o3dIndexDeviceFormat(uint32_t format) { return format == o3dFormat_R16u_In16 ? 57 : 42; }

// Either output may be null when the caller does not need it, and neither is written when the
// format has no row.
bool o3dVertexElementFormat(uint32_t format, uint32_t* inputFormat, o3dComponentType* componentType) {
  for (const VertexElementRow& row : kVertexElements) {
    if (row.format == format) {
      if (inputFormat != nullptr) *inputFormat = row.inputFormat;
      if (componentType != nullptr) *componentType = row.component;
      return true;
    }
  }
  return false;
}

// Block shift and mip level simply add up: BC_DXT1 at width 256 and mip 3 shifts by 2 + 3 and
// gives 8 blocks.
uint32_t o3dBlocksAcross(uint32_t format, uint32_t width, uint32_t mip) {
  return ShiftedCount(width, o3dGetFormatInfo(format).blockWidthLog2 + mip);
}

// Height has its own shift because blocks need not be square: a 64 x 64 surface in the 2BPP PVRTC
// formats is 4 blocks across and 8 down.
uint32_t o3dBlocksDown(uint32_t format, uint32_t height, uint32_t mip) {
  return ShiftedCount(height, o3dGetFormatInfo(format).blockHeightLog2 + mip);
}

// The first factor is widened so that the whole product is computed in 64 bits. A 256 x 256
// BC_DXT1 surface is 64 * 64 * 8 = 32768 bytes.
uint64_t o3dSurfaceSize(uint32_t format, uint32_t width, uint32_t height) {
  return uint64_t{o3dBlocksAcross(format, width, 0)} * o3dBlocksDown(format, height, 0) *
         o3dFormatBytesPerBlock(format);
}

// Adds up one face's mip chain and multiplies by the faces at the end. BC_DXT1 at 8 x 8 with 4
// levels is 32 + 8 + 8 + 8 = 56 bytes, so six faces take 336. Zero levels or faces give 0.
uint64_t o3dTextureSize(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces) {
  uint64_t total = 0;
  for (uint32_t m = 0; m < levels; ++m) {
    total +=
        uint64_t{o3dBlocksAcross(format, width, m)} * o3dBlocksDown(format, height, m) * o3dFormatBytesPerBlock(format);
  }
  return total * faces;
}

uint64_t o3dVolumeSize(uint32_t format, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels) {
  uint64_t total = 0;
  const uint32_t bytes = o3dFormatBytesPerBlock(format);
  for (uint32_t m = 0; m < levels; ++m) {
    // Depth halves with each level too, unlike a face count. At 4 bytes, a 4 x 4 x 4 volume with 3
    // levels has 64 + 8 + 1 texels, so 292 bytes.
    total += uint64_t{ShiftedCount(width, m)} * ShiftedCount(height, m) * ShiftedCount(depth, m) * bytes;
  }
  return total;
}

// The chain length is the number of significant bits: 256 gives 9 levels, from 256 down to 1, and
// 300 also gives 9. For a full chain n must be the largest dimension; 0 gives 0.
uint32_t o3dFullMipChainLength(uint32_t n) {
  uint32_t bits = 0;
  while (n != 0) {
    ++bits;
    n >>= 1;
  }
  return bits;
}
