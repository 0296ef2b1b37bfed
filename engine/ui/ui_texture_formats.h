// The UI texture manager's format table: kit image format -> device format
// and the line conversion that fills a texture from its image, the reverse
// map from a texture resource's device format to the kit format, and the
// checks a texture creation makes first.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>

enum class UILineConversion : uint8_t {
  Copy,         // bytes as they are (1 or 4 per pixel, or blocks)
  SwapRedBlue,  // four-byte pixels, bytes 0 and 2 swapped
  ExpandSwap,   // three-byte pixels to four, red and blue swapped, fourth byte 255
  Expand,       // three-byte pixels to four in the same order, fourth byte 255
  Palette,      // one index per pixel through a 256-entry R, G, B, A palette
};

struct UITextureFormat {
  uint32_t kitFormat;
  uint32_t deviceFormat;  // o3dFormat
  UILineConversion conversion;
  uint8_t planes;  // 3 or 4 for the YUV formats
};

// The entry of a kit format (with or without the kit's platform flags);
// null when the table has none.
const UITextureFormat* UIFindTextureFormat(uint32_t kitFormat);
// Entries in the table (31).
uint32_t UITextureFormatCount();
// The kit format of a texture resource's device format.
uint32_t UIKitFormatOfDeviceFormat(uint32_t deviceFormat);
// False for sizes of 0 or above 65535 and for formats no device here has
// (PVRTC, ATITC): such textures are not created.
bool UICanCreateTexture(uint32_t kitFormat, uint32_t width, uint32_t height);
// Converts one line of `pixels` pixels.
void UIConvertLine(UILineConversion conversion, const uint8_t* source, uint8_t* destination, uint32_t pixels,
                   uint32_t bytesPerPixel, const uint8_t* palette);
