// FontWriter: the "Font" resources of the engine's font system, from font
// documents or from descriptions built in code (tests, fuzz seeds).
//
// A font document:
//   <Font name="N" scale="S" upper="A" lower="B">
//     <Glyph code="65" columns="0 1" xOffset="0" yOffset="0" extra="1">
//       <Row>.##.</Row> ...
//     </Glyph> ...
//   </Font>
// Rows are the glyph's texel rows top to bottom, all of one width: "." is
// empty, "+" half coverage (128), "#" full coverage (255), and a hex digit
// pair in brackets, "[3f]", any other value. A glyph is entered for its
// code in each listed variant column (0-3); codes up to 255 go to the direct
// table, others to the extended table. Distances are in texels.
//
// Single-threaded; failures are answered as false with an error text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/standin_startup/startup_pack.h"

struct FontGlyphDesc {
  uint8_t width = 0, height = 0;
  // width x height coverage values, row by row.
  std::vector<uint8_t> coverage;
  float xOffset = 0.0f, yOffset = 0.0f, extraAdvance = 1.0f;
};

struct FontExtendedDesc {
  uint16_t code = 0;
  std::array<uint16_t, 4> glyphs{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
};

struct FontDesc {
  std::string name;
  float scale = 1.0f, upper = 0.0f, lower = 0.0f;
  std::vector<FontGlyphDesc> glyphs;
  // 256 entries of four glyph indices (0xFFFF: none).
  std::vector<std::array<uint16_t, 4>> direct =
      std::vector<std::array<uint16_t, 4>>(256, std::array<uint16_t, 4>{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
  std::vector<FontExtendedDesc> extended;

  // Adds a glyph for a code in the given variant columns (others than 0-3
  // are skipped); answers its index.
  uint16_t AddGlyph(const FontGlyphDesc& glyph, uint32_t code, const std::vector<uint32_t>& columns = {0});
};

namespace FontWriter {

// The font data: header, glyph records, run data, direct and extended
// tables. The pointer slots the font system sets at load are written as
// 0xA5A5A5A5, the node words and the lookup memory as 0.
std::vector<uint8_t> Data(const FontDesc& font);
// The "Font" item: the 32-byte record {scale, upper, lower, 0, 0, 0, data,
// size} and the data after it.
StartupItem Item(const FontDesc& font);
bool Compile(const std::string& xml, FontDesc* out, std::string* error);
// True when the document's root element is <Font>.
bool IsFontDocument(const std::string& xml);

}  // namespace FontWriter
