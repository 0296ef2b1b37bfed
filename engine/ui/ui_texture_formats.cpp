/*
 * Maps kit image formats to device formats through one constant table and rewrites image lines
 * into the layout the device format expects. A texture creation asks UICanCreateTexture first,
 * then takes the device format, plane count and conversion from the entry UIFindTextureFormat
 * returns, and passes that conversion to UIConvertLine for each line. The reverse map is a
 * separate switch that is not derived from the table.
 */
#include "engine/ui/ui_texture_formats.h"

#include <cstring>

#include "src/core/o3d/o3d_format.h"

namespace {

// The kit's platform flags combined with its format codes.
constexpr uint32_t kFlagA = 0x100000, kFlagB = 0x13000, kFlagC = 0x22000, kFlagD = 0x3000;

// Lookup compares the whole value, so each flagged form needs its own row, and a flag can change
// the conversion: format 1 swaps red and blue, while 1 | kFlagA (0x100001) is copied as it is.
constexpr UITextureFormat kFormats[] = {
    {1, o3dFormat_B8G8R8A8un_In32, UILineConversion::SwapRedBlue, 1},
    {2, o3dFormat_B8G8R8A8un_In8, UILineConversion::Copy, 1},
    {3, o3dFormat_B8G8R8X8un_In8, UILineConversion::ExpandSwap, 1},
    {4, o3dFormat_B8G8R8X8un_In8, UILineConversion::Expand, 1},
    {9, o3dFormat_A8un_In8, UILineConversion::Copy, 1},
    {50, o3dFormat_BC_DXT1, UILineConversion::Copy, 1},
    {51, o3dFormat_BC_DXT3, UILineConversion::Copy, 1},
    {52, o3dFormat_BC_DXT5, UILineConversion::Copy, 1},
    {100, o3dFormat_R8G8B8A8un_In32, UILineConversion::Palette, 1},
    {200, o3dFormat_A8un_In8, UILineConversion::Copy, 3},
    {201, o3dFormat_A8un_In8, UILineConversion::Copy, 4},
    {53, o3dFormat_BC_RGB_PVRTC_4BPPV1, UILineConversion::Copy, 1},
    {54, o3dFormat_BC_RGBA_PVRTC_4BPPV1, UILineConversion::Copy, 1},
    {55, o3dFormat_BC_RGB_PVRTC_2BPPV1, UILineConversion::Copy, 1},
    {56, o3dFormat_BC_RGBA_PVRTC_2BPPV1, UILineConversion::Copy, 1},
    {59, o3dFormat_BC_RGB_ATITC, UILineConversion::Copy, 1},
    {60, o3dFormat_BC_RGBA_ATITC, UILineConversion::Copy, 1},
    // Flagged variants.
    {1 | kFlagA, o3dFormat_R8G8B8A8un_In8, UILineConversion::Copy, 1},
    {2 | kFlagA, o3dFormat_B8G8R8A8un_In32, UILineConversion::SwapRedBlue, 1},
    {1 | kFlagB, o3dFormat_B8G8R8A8un_In8, UILineConversion::Copy, 1},
    {2 | kFlagB, o3dFormat_B8G8R8A8un_In8, UILineConversion::Copy, 1},
    {9 | kFlagA, o3dFormat_A8un_In8, UILineConversion::Copy, 1},
    {9 | kFlagB, o3dFormat_A8un_In8, UILineConversion::Copy, 1},
    {50 | kFlagC, o3dFormat_BC_DXT1, UILineConversion::Copy, 1},
    {51 | kFlagC, o3dFormat_BC_DXT3, UILineConversion::Copy, 1},
    {52 | kFlagC, o3dFormat_BC_DXT5, UILineConversion::Copy, 1},
    {50 | kFlagD, o3dFormat_BC_DXT1, UILineConversion::Copy, 1},
    {51 | kFlagD, o3dFormat_BC_DXT3, UILineConversion::Copy, 1},
    {52 | kFlagD, o3dFormat_BC_DXT5, UILineConversion::Copy, 1},
    {1 | kFlagC, o3dFormat_R8G8B8A8un_In8, UILineConversion::Copy, 1},
    {9 | kFlagC, o3dFormat_A8un_In8, UILineConversion::Copy, 1},
};
// Stops the build when a row is added or dropped without this count being updated.
static_assert(sizeof(kFormats) / sizeof(kFormats[0]) == 31);

bool NoDeviceHere(uint32_t kitFormat) {
  // The mask strips the platform flags, whose lowest bit is 0x1000: 52 | kFlagD is 0x3034 and
  // gives 0x34, which is 52.
  const uint32_t code = kitFormat & 0xFFF;
  return (code >= 53 && code <= 56) || code == 59 || code == 60;
}

}  // namespace

const UITextureFormat* UIFindTextureFormat(uint32_t kitFormat) {
  // The result points into the constant table, so it stays valid for the whole run and is not to
  // be freed.
  for (const UITextureFormat& f : kFormats) {
    if (f.kitFormat == kitFormat) return &f;
  }
  return nullptr;
}

uint32_t UITextureFormatCount() { return sizeof(kFormats) / sizeof(kFormats[0]); }

uint32_t UIKitFormatOfDeviceFormat(uint32_t deviceFormat) {
  switch (deviceFormat) {
    case o3dFormat_B8G8R8X8un_In32:
      return 3;
    case o3dFormat_BC_DXT1:
      return 50;
    case o3dFormat_BC_DXT3:
      return 51;
    case o3dFormat_BC_DXT5:
      return 52;
    case o3dFormat_BC_RGB_PVRTC_4BPPV1:
      return 53;
    case o3dFormat_BC_RGBA_PVRTC_4BPPV1:
      return 54;
    case o3dFormat_BC_RGB_PVRTC_2BPPV1:
      return 55;
    case o3dFormat_BC_RGBA_PVRTC_2BPPV1:
      return 56;
    case o3dFormat_BC_RGB_ATITC:
      return 59;
    case o3dFormat_BC_RGBA_ATITC:
      return 60;
    default:
      // An unlisted device format is reported as 1, so the caller gets no sign that it was
      // unknown.
      return 1;
  }
}

bool UICanCreateTexture(uint32_t kitFormat, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > 65535 || height > 65535) return false;
  if (UIFindTextureFormat(kitFormat) == nullptr) return false;
  // The table does hold rows for these formats, so finding an entry does not prove that a texture
  // can be created.
  return !NoDeviceHere(kitFormat);
}

// The destination needs pixels x bytesPerPixel bytes for Copy and pixels x 4 for the other
// conversions. bytesPerPixel is read only by Copy and palette only by Palette, so the other cases
// ignore them.
void UIConvertLine(UILineConversion conversion, const uint8_t* source, uint8_t* destination, uint32_t pixels,
                   uint32_t bytesPerPixel, const uint8_t* palette) {
  switch (conversion) {
    case UILineConversion::Copy:
      std::memcpy(destination, source, size_t{pixels} * bytesPerPixel);
      return;
    case UILineConversion::SwapRedBlue:
      for (uint32_t i = 0; i < pixels; ++i, source += 4, destination += 4) {
        // Source and destination must be different buffers: in place, 10, 20, 30, 40 would become
        // 30, 20, 30, 40, because byte 0 is overwritten before it is read.
        destination[0] = source[2];
        destination[1] = source[1];
        destination[2] = source[0];
        destination[3] = source[3];
      }
      return;
    case UILineConversion::ExpandSwap:
    case UILineConversion::Expand: {
      const bool swap = conversion == UILineConversion::ExpandSwap;
      for (uint32_t i = 0; i < pixels; ++i, source += 3, destination += 4) {
        // The source pixel 10, 20, 30 becomes 30, 20, 10, 255 with the swap and 10, 20, 30, 255
        // without it.
        destination[0] = swap ? source[2] : source[0];
        destination[1] = source[1];
        destination[2] = swap ? source[0] : source[2];
        destination[3] = 255;
      }
      return;
    }
    // Index 3 copies palette bytes 12 to 15. Indices are not range-checked, so the palette must
    // hold all 256 entries, 1024 bytes.
    case UILineConversion::Palette:
      // Palette entries expand to R8G8B8A8 texels.
      for (uint32_t i = 0; i < pixels; ++i, destination += 4) std::memcpy(destination, palette + 4 * source[i], 4);
      return;
  }
}
