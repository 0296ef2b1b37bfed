// The "Font" resource's record and its data: the layouts as they lie in the
// file (little-endian, 32-bit pointer slots holding arena offsets), the
// check every loaded font passes before anything is written, the fix-up
// that turns texel figures into atlas units, and the glyph lookup.
//
// A font's data: the header (556 bytes), N glyph records of 48 bytes, the
// glyphs' run data in glyph order, the direct table (8 x D bytes: four
// 16-bit glyph indices per code 0 to D - 1) and the extended table (10 x E
// bytes: a 16-bit code, then four 16-bit glyph indices). 0xFFFF: no glyph.
//
// Bad input: CheckFontData refuses every count, size, offset, run and glyph
// rectangle that would read or write outside the data or outside a glyph's
// rectangle, with a message. Threads: see font_system.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "src/core/memory/ptr32.h"

namespace omFont {

constexpr uint16_t kNoGlyph = 0xFFFF;
constexpr uint32_t kLookupSlots = 128;
constexpr uint32_t kColumns = 4;

struct FontDataHeader;

// The fixed part of a "Font" resource (32 bytes).
struct FontRecord {
  float scale;
  float upper;  // times scale once loaded
  float lower;  // times scale once loaded
  uint32_t unused[3];
  Ptr32<FontDataHeader> data;
  uint32_t dataSize;
};
static_assert(sizeof(FontRecord) == 32, "font records are 32 bytes");

// One glyph (48 bytes). The node word is the font system's handle of the
// atlas node holding the glyph (0: none).
struct FontGlyph {
  Ptr32<const uint8_t> runs;
  uint32_t node;
  uint8_t firstRow;
  uint8_t rowCount;
  uint16_t runSize;
  uint8_t width;
  uint8_t height;
  uint16_t cellSize;
  float unused;
  float extraAdvance;
  float left, top, right, bottom;
  float xOffset, yOffset;
};
static_assert(sizeof(FontGlyph) == 48, "glyph records are 48 bytes");

struct FontDataHeader {
  int32_t glyphCount;
  int32_t directCount;
  int32_t extendedCount;
  int32_t lookupCount;
  uint32_t unused[3];
  Ptr32<FontRecord> record;
  Ptr32<FontGlyph> glyphs;
  Ptr32<uint8_t> direct;
  Ptr32<uint8_t> extended;
  Ptr32<uint8_t> lookup[kLookupSlots];
};
static_assert(sizeof(FontDataHeader) == 556, "the font header is 556 bytes");

constexpr uint32_t kDirectEntryBytes = 8;
constexpr uint32_t kExtendedEntryBytes = 10;
constexpr uint32_t kDirectCodes = 256;

// Where a checked font's parts lie (byte offsets from the data's start).
struct FontLayout {
  uint32_t glyphCount = 0, directCount = 0, extendedCount = 0;
  uint32_t glyphsAt = 0, runsAt = 0, directAt = 0, extendedAt = 0, end = 0;
};

// Checks the data of `size` bytes; false with a message when any part is
// out of range. Reads only the bytes given.
bool CheckFontData(const uint8_t* data, size_t size, FontLayout* layout, std::string* error);

// Fixes up checked data that lies in the resource arena: the header's and
// the glyphs' slots, the lookup memory emptied, every node word 0, the
// glyphs' distances times texelSize and their cell sizes.
void FixUpFontData(FontDataHeader* header, const FontLayout& layout, FontRecord* record, float texelSize);

// The glyph of a code in a variant column (0-3) of a fixed-up font; null
// when the font has none. Codes above 255 search the lookup
// memory, then the extended table (remembering a hit while the memory has
// room); codes up to 255 take the direct table.
FontGlyph* FindGlyph(FontDataHeader* header, uint32_t code, uint32_t column);

}  // namespace omFont
