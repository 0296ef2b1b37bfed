/*
 * Turns a font description, built in code or compiled from XML, into the byte layout the font
 * system loads. Compile fills a description through AddGlyph and runs the bytes from Data past the
 * font system's own check; Item makes the bytes again and sets them behind a fixed record. Tables
 * name glyphs by their position in the glyph list, so that list may only grow at its end. The
 * order of writes in Data is the format itself.
 */
#include "tools/fontwriter/font_writer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "engine/ui/font/font_data.h"
#include "engine/ui/font/font_system.h"
#include "src/core/xml/xml_document.h"

namespace {

constexpr uint32_t kSlotFill = 0xA5A5A5A5u;

// Writes the low byte first whatever the host's order: 0x01020304 becomes 04 03 02 01.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void PutFloat(std::vector<uint8_t>& out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  Put32(out, bits);
}
void Put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// The run data of a glyph and its first row and run row count: leading and
// trailing empty rows are left out; runs join texels of one non-zero value.
std::vector<uint8_t> Runs(const FontGlyphDesc& g, uint8_t* firstRow, uint8_t* rowCount) {
  // A row of width 0 counts as empty too.
  auto empty = [&](uint32_t r) {
    for (uint32_t x = 0; x < g.width; ++x) {
      if (g.coverage[size_t{r} * g.width + x] != 0) return false;
    }
    return true;
  };
  uint32_t first = 0, last = g.height;
  while (first < g.height && empty(first)) ++first;
  while (last > first && empty(last - 1)) --last;
  // A glyph with no coverage at all keeps its full height: at height 3, first goes from 3 back to
  // 0 while last stays 3, and three rows without runs are written.
  if (first == g.height) first = 0;
  std::vector<uint8_t> runs;
  for (uint32_t r = first; r < last; ++r) {
    // The row's run count is not known yet, so a zero holds its place and is raised by index,
    // which stays valid when the vector reallocates. The row ".##+" gives 2, then 1 2 255, then 3
    // 1 128: start, length and value of each run. A row has at most 255 texels, so the count fits
    // its byte.
    const size_t countAt = runs.size();
    runs.push_back(0);
    for (uint32_t x = 0; x < g.width;) {
      const uint8_t v = g.coverage[size_t{r} * g.width + x];
      uint32_t end = x + 1;
      while (end < g.width && g.coverage[size_t{r} * g.width + end] == v) ++end;
      if (v != 0) {
        runs.insert(runs.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(end - x), v});
        ++runs[countAt];
      }
      x = end;
    }
  }
  *firstRow = static_cast<uint8_t>(first);
  *rowCount = static_cast<uint8_t>(last - first);
  return runs;
}

// The number must take up the whole text: "1.5x", an empty text and infinities are refused, and
// the output is then left as it was.
bool ParseFloat(const std::string& text, float* out) {
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  if (text.empty() || end == nullptr || *end != 0 || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

std::string Attr(const XmlElement* e, const char* name, const char* fallback) {
  return e->GetAttributeString(name, oStringA(fallback)).Text();
}

}  // namespace

// Codes up to 255 index the direct table; higher ones share one extended entry per code, found
// again on later calls. A second glyph for the same code and column replaces the index, while the
// earlier glyph stays in the list so that other indices keep their meaning.
uint16_t FontDesc::AddGlyph(const FontGlyphDesc& glyph, uint32_t code, const std::vector<uint32_t>& columns) {
  const auto index = static_cast<uint16_t>(glyphs.size());
  glyphs.push_back(glyph);
  FontExtendedDesc* entry = nullptr;
  if (code > 255) {
    for (FontExtendedDesc& e : extended) {
      if (e.code == code) entry = &e;
    }
    if (entry == nullptr) {
      extended.push_back(FontExtendedDesc{static_cast<uint16_t>(code), {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}});
      // This pointer into the vector holds because nothing is added to it for the rest of the
      // call.
      entry = &extended.back();
    }
  }
  for (uint32_t c : columns) {
    if (c > 3) continue;
    if (entry != nullptr)
      entry->glyphs[c] = index;
    else
      direct[code][c] = index;
  }
  return index;
}

namespace FontWriter {

std::vector<uint8_t> Data(const FontDesc& font) {
  std::vector<uint8_t> out;
  Put32(out, static_cast<uint32_t>(font.glyphs.size()));
  Put32(out, static_cast<uint32_t>(font.direct.size()));
  Put32(out, static_cast<uint32_t>(font.extended.size()));
  Put32(out, 0);  // lookup memory count
  for (int i = 0; i < 3; ++i) Put32(out, 0);
  for (int i = 0; i < 4; ++i) Put32(out, kSlotFill);  // record, glyphs, direct, extended
  for (uint32_t i = 0; i < omFont::kLookupSlots; ++i) Put32(out, 0);
  // Collected apart and appended after the loop, since the glyph records have to lie next to one
  // another, 48 bytes each.
  std::vector<uint8_t> runData;
  for (const FontGlyphDesc& g : font.glyphs) {
    uint8_t firstRow = 0, rowCount = 0;
    const std::vector<uint8_t> runs = Runs(g, &firstRow, &rowCount);
    Put32(out, kSlotFill);  // run pointer
    Put32(out, 0);          // node
    out.push_back(firstRow);
    out.push_back(rowCount);
    Put16(out, static_cast<uint16_t>(runs.size()));
    out.push_back(g.width);
    out.push_back(g.height);
    Put16(out, 0);                            // cell size, set at load
    // A glyph 4 texels wide with an extra of 1 advances by 5.
    PutFloat(out, g.width + g.extraAdvance);  // the nominal advance
    PutFloat(out, g.extraAdvance);
    for (int i = 0; i < 4; ++i) PutFloat(out, 0.0f);  // placement
    PutFloat(out, g.xOffset);
    PutFloat(out, g.yOffset);
    runData.insert(runData.end(), runs.begin(), runs.end());
  }
  out.insert(out.end(), runData.begin(), runData.end());
  // The direct table takes 256 x 4 x 2 = 2048 bytes; each extended entry after it takes 10, the
  // code and four indices.
  for (const auto& entry : font.direct) {
    for (uint16_t index : entry) Put16(out, index);
  }
  for (const FontExtendedDesc& e : font.extended) {
    Put16(out, e.code);
    for (uint16_t index : e.glyphs) Put16(out, index);
  }
  return out;
}

StartupItem Item(const FontDesc& font) {
  StartupItem item;
  item.name = font.name;
  item.group = omFont::FontResourceType::kGroup;
  item.typeName = omFont::FontResourceType::kTypeName;
  item.tag = omFont::FontResourceType::kTag;
  item.version = omFont::FontResourceType::kVersion;
  const std::vector<uint8_t> data = Data(font);
  auto bits = [](float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
  };
  item.block.AddWord(bits(font.scale));
  item.block.AddWord(bits(font.upper));
  item.block.AddWord(bits(font.lower));
  for (int i = 0; i < 3; ++i) item.block.AddWord(0);
  // The data starts 32 bytes in, keeping the block's alignment.
  item.block.Point(item.block.AddWord(0), 32);
  // The eighth and last word of the record: three floats, three zeros, pointer and size make 32
  // bytes, the offset pointed to above. A word added or dropped must move that offset too.
  item.block.AddWord(static_cast<uint32_t>(data.size()));
  item.block.bytes.insert(item.block.bytes.end(), data.begin(), data.end());
  return item;
}

// Parses the whole document, so malformed XML answers false just as another root element does.
bool IsFontDocument(const std::string& xml) {
  XmlDocument document;
  oStringA ignored;
  return document.Parse(xml.data(), xml.size(), &ignored, XmlWhitespace::Preserve) && document.Root() != nullptr &&
         document.Root()->GetNameField() == oStringA("Font");
}

// Builds into a local description, so a document refused while being read leaves the caller's
// untouched.
bool Compile(const std::string& xml, FontDesc* out, std::string* error) {
  XmlDocument document;
  oStringA parseError;
  if (!document.Parse(xml.data(), xml.size(), &parseError, XmlWhitespace::Preserve)) {
    *error = std::string("XML: ") + parseError.Text();
    return false;
  }
  const XmlElement* root = document.Root();
  if (root == nullptr || root->GetNameField() != oStringA("Font")) {
    *error = "the document's root is not <Font>";
    return false;
  }
  FontDesc font;
  font.name = Attr(root, "name", "");
  if (font.name.empty()) {
    *error = "<Font> has no name";
    return false;
  }
  for (auto [name, field] : {std::pair{"scale", &font.scale}, {"upper", &font.upper}, {"lower", &font.lower}}) {
    // A missing attribute reads as 0, which also replaces the description's initial scale of 1.
    if (!ParseFloat(Attr(root, name, "0"), field)) {
      *error = std::string("<Font> ") + name + " is not a number";
      return false;
    }
  }
  for (uint32_t i = 0; i < root->Children().Count(); ++i) {
    const XmlElement* e = root->Children().At(i);
    if (e->GetNameField() != oStringA("Glyph")) continue;
    const std::string code = Attr(e, "code", "");
    const std::string where = "<Glyph code=\"" + code + "\">";
    char* end = nullptr;
    // Base 0 accepts several notations: "65", "0x41" and "0101" all mean code 65.
    const unsigned long c = std::strtoul(code.c_str(), &end, 0);
    if (code.empty() || *end != 0 || c > 0xFFFF) {
      *error = where + ": the code is not one of 0-65535";
      return false;
    }
    FontGlyphDesc g;
    for (auto [name, field] : {std::pair{"xOffset", &g.xOffset}, {"yOffset", &g.yOffset}, {"extra", &g.extraAdvance}}) {
      if (!ParseFloat(Attr(e, name, name == std::string("extra") ? "1" : "0"), field)) {
        *error = where + ": " + name + " is not a number";
        return false;
      }
    }
    std::vector<std::vector<uint8_t>> rows;
    for (uint32_t k = 0; k < e->Children().Count(); ++k) {
      const XmlElement* r = e->Children().At(k);
      if (r->GetNameField() != oStringA("Row")) continue;
      const std::string text = r->GetTextValue().AsString().Text();
      std::vector<uint8_t> row;
      // One texel per step, except that a bracketed pair uses four characters: ".[3f]#" gives 0,
      // 63, 255. Other characters, spaces included, are errors.
      for (size_t at = 0; at < text.size(); ++at) {
        const char ch = text[at];
        if (ch == '.') {
          row.push_back(0);
        } else if (ch == '+') {
          row.push_back(128);
        } else if (ch == '#') {
          row.push_back(255);
        } else if (ch == '[' && at + 3 < text.size() && text[at + 3] == ']') {
          row.push_back(static_cast<uint8_t>(std::strtoul(text.substr(at + 1, 2).c_str(), nullptr, 16)));
          at += 3;
        } else {
          *error = where + ": row " + std::to_string(rows.size()) + " holds '" + std::string(1, ch) + "'";
          return false;
        }
      }
      // Equal widths are what lets Runs find a texel at row * width + x.
      if (!rows.empty() && row.size() != rows[0].size()) {
        *error = where + ": row " + std::to_string(rows.size()) + " is not as wide as the first";
        return false;
      }
      rows.push_back(row);
    }
    // Width and height are stored as single bytes. A glyph without rows is allowed and becomes 0 x
    // 0, advancing by its extra alone.
    if (rows.size() > 255 || (!rows.empty() && rows[0].size() > 255)) {
      *error = where + ": a glyph is at most 255 x 255 texels";
      return false;
    }
    g.height = static_cast<uint8_t>(rows.size());
    g.width = static_cast<uint8_t>(rows.empty() ? 0 : rows[0].size());
    for (const auto& row : rows) g.coverage.insert(g.coverage.end(), row.begin(), row.end());
    std::istringstream columns(Attr(e, "columns", "0"));
    std::vector<uint32_t> list;
    // Reading stops at the first thing that is not a number. An empty list still adds the glyph,
    // but no column leads to it.
    for (uint32_t column; columns >> column;) {
      if (column > 3) {
        *error = where + ": variant columns are 0-3";
        return false;
      }
      list.push_back(column);
    }
    font.AddGlyph(g, static_cast<uint32_t>(c), list);
  }
  *out = font;
  // What the program will read must pass its check.
  const std::vector<uint8_t> data = Data(font);
  std::string problem;
  // By now the caller's description is already filled, so a failed check answers false with the
  // output changed.
  if (!omFont::CheckFontData(data.data(), data.size(), nullptr, &problem)) {
    *error = "the font does not check: " + problem;
    return false;
  }
  return true;
}

}  // namespace FontWriter
