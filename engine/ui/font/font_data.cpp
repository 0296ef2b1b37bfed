/*
 * Checks raw font data, turns it into a usable font in place and looks glyphs up in it. The order
 * is fixed: CheckFontData proves the bounds and fills a FontLayout, FixUpFontData uses that layout
 * to set the header's slots, and FindGlyph follows those slots. The last two steps do not repeat
 * the bounds checks on the tables. A lookup may also write to the header, because it remembers
 * extended entries there.
 */
#include "engine/ui/font/font_data.h"

#include <cstring>

namespace omFont {

namespace {

// Copied bytewise because an entry can lie at an odd address: the tables follow run data of any
// length.
uint16_t ReadU16(const uint8_t* at) {
  uint16_t v;
  std::memcpy(&v, at, 2);
  return v;
}

bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

}  // namespace

bool CheckFontData(const uint8_t* data, size_t size, FontLayout* layout, std::string* error) {
  if (data == nullptr || size < sizeof(FontDataHeader)) {
    return Fail(error, "the font data is " + std::to_string(size) + " bytes, shorter than its 556-byte header");
  }
  FontDataHeader header;
  std::memcpy(&header, data, sizeof(header));
  // A count of 65535 still makes 65534 the highest index, so kNoGlyph can never name a real glyph.
  if (header.glyphCount < 0 || header.glyphCount > kNoGlyph) {
    return Fail(error, "glyph count " + std::to_string(header.glyphCount) + " is out of range");
  }
  // FindGlyph indexes the direct table for codes below 256 without looking at its length, so a
  // shorter table must be refused here.
  if (header.directCount < static_cast<int32_t>(kDirectCodes)) {
    return Fail(error, "direct entry count " + std::to_string(header.directCount) + " is below 256");
  }
  if (header.extendedCount < 0) {
    return Fail(error, "extended entry count " + std::to_string(header.extendedCount) + " is negative");
  }
  FontLayout l;
  l.glyphCount = static_cast<uint32_t>(header.glyphCount);
  l.directCount = static_cast<uint32_t>(header.directCount);
  l.extendedCount = static_cast<uint32_t>(header.extendedCount);
  l.glyphsAt = sizeof(FontDataHeader);
  uint64_t at = uint64_t{l.glyphsAt} + uint64_t{l.glyphCount} * sizeof(FontGlyph);
  if (at > size) return Fail(error, std::to_string(l.glyphCount) + " glyph records do not fit the data");
  l.runsAt = static_cast<uint32_t>(at);
  for (uint32_t g = 0; g < l.glyphCount; ++g) {
    FontGlyph glyph;
    std::memcpy(&glyph, data + l.glyphsAt + g * sizeof(FontGlyph), sizeof(glyph));
    const std::string name = "glyph " + std::to_string(g);
    if (at + glyph.runSize > size) return Fail(error, name + ": its run data runs past the data");
    if (uint32_t{glyph.firstRow} + glyph.rowCount > glyph.height) {
      return Fail(error, name + ": rows " + std::to_string(glyph.firstRow) + " + " + std::to_string(glyph.rowCount) +
                             " exceed its height " + std::to_string(glyph.height));
    }
    // Every run row: a count byte, then that many runs of three bytes, each
    // inside the glyph's width.
    const uint8_t* runs = data + at;
    // Bytes consumed of this glyph's run data. A row with two runs takes 1 + 2 * 3 = 7 bytes, so
    // with a runSize of 7 a second row is reported missing.
    uint32_t used = 0;
    for (uint32_t r = 0; r < glyph.rowCount; ++r) {
      if (used + 1 > glyph.runSize) return Fail(error, name + ": row " + std::to_string(r) + " is missing");
      const uint32_t count = runs[used++];
      if (used + 3 * count > glyph.runSize) {
        return Fail(error, name + ": row " + std::to_string(r) + " has more runs than its run data holds");
      }
      for (uint32_t k = 0; k < count; ++k, used += 3) {
        // The sum is taken in 32 bits, so 200 + 100 compares as 300 and cannot wrap to a small
        // byte value.
        if (uint32_t{runs[used]} + runs[used + 1] > glyph.width) {
          return Fail(error, name + ": a run of row " + std::to_string(r) + " ends past its width " +
                                 std::to_string(glyph.width));
        }
      }
    }
    // Advances by the declared size, not by the bytes used, so spare bytes after the last row are
    // accepted. FixUpFontData steps the same way, which keeps both in agreement on where each
    // glyph's runs start.
    at += glyph.runSize;
  }
  l.directAt = static_cast<uint32_t>(at);
  // Multiplied in 64 bits, since a large 32-bit count times 8 could wrap and pass the size test.
  at += uint64_t{l.directCount} * kDirectEntryBytes;
  if (at > size) return Fail(error, std::to_string(l.directCount) + " direct entries do not fit the data");
  l.extendedAt = static_cast<uint32_t>(at);
  at += uint64_t{l.extendedCount} * kExtendedEntryBytes;
  if (at > size) return Fail(error, std::to_string(l.extendedCount) + " extended entries do not fit the data");
  l.end = static_cast<uint32_t>(at);
  auto checkIndices = [&](const uint8_t* entry, const char* table, uint32_t e) {
    for (uint32_t k = 0; k < kColumns; ++k) {
      const uint16_t index = ReadU16(entry + 2 * k);
      if (index != kNoGlyph && index >= l.glyphCount) {
        return Fail(error, std::string(table) + " entry " + std::to_string(e) + " names glyph " +
                               std::to_string(index) + " of " + std::to_string(l.glyphCount));
      }
    }
    return true;
  };
  for (uint32_t e = 0; e < l.directCount; ++e) {
    if (!checkIndices(data + l.directAt + e * kDirectEntryBytes, "direct", e)) return false;
  }
  for (uint32_t e = 0; e < l.extendedCount; ++e) {
    if (!checkIndices(data + l.extendedAt + e * kExtendedEntryBytes + 2, "extended", e)) return false;
  }
  // Written only on success; after a failure the caller's layout is unchanged.
  if (layout != nullptr) *layout = l;
  return true;
}

// Run this once per loaded copy: the distances are scaled in place, so a second pass would
// multiply them by texelSize again.
void FixUpFontData(FontDataHeader* header, const FontLayout& layout, FontRecord* record, float texelSize) {
  auto* base = reinterpret_cast<uint8_t*>(header);
  header->lookupCount = 0;
  for (Ptr32<uint8_t>& slot : header->lookup) slot = nullptr;
  header->record = record;
  header->glyphs = reinterpret_cast<FontGlyph*>(base + layout.glyphsAt);
  header->direct = base + layout.directAt;
  header->extended = base + layout.extendedAt;
  auto* glyphs = reinterpret_cast<FontGlyph*>(base + layout.glyphsAt);
  uint32_t at = layout.runsAt;
  for (uint32_t g = 0; g < layout.glyphCount; ++g) {
    FontGlyph& glyph = glyphs[g];
    glyph.runs = base + at;
    at += glyph.runSize;
    glyph.node = 0;
    glyph.unused *= texelSize;
    glyph.extraAdvance *= texelSize;
    glyph.xOffset *= texelSize;
    glyph.yOffset *= texelSize;
    glyph.cellSize = glyph.width > glyph.height ? glyph.width : glyph.height;
    glyph.left = glyph.top = glyph.right = glyph.bottom = 0.0f;
  }
}

// Each column is a 16-bit index within the code's entry. Code 65, column 1 is read at 65 * 8 + 2 =
// 522 in the direct table; an extended entry has its code first, so column 2 lies at byte 6.
FontGlyph* FindGlyph(FontDataHeader* header, uint32_t code, uint32_t column) {
  if (header == nullptr || column >= kColumns) return nullptr;
  uint16_t index = kNoGlyph;
  if (code < kDirectCodes) {
    index = ReadU16(header->direct.Get() + code * kDirectEntryBytes + 2 * column);
  } else {
    const uint8_t* entry = nullptr;
    const uint32_t remembered = static_cast<uint32_t>(header->lookupCount);
    for (uint32_t i = 0; i < remembered && i < kLookupSlots; ++i) {
      const uint8_t* e = header->lookup[i].Get();
      if (e != nullptr && ReadU16(e) == code) {
        entry = e;
        break;
      }
    }
    if (entry == nullptr) {
      uint8_t* table = header->extended.Get();
      // The first entry with the code wins. Codes above 65535 cannot match a 16-bit field and end
      // as null. Misses are not remembered, so an absent code scans the whole table on each call,
      // as does a found one once all 128 slots are taken.
      for (int32_t i = 0; i < header->extendedCount; ++i) {
        uint8_t* e = table + static_cast<size_t>(i) * kExtendedEntryBytes;
        if (ReadU16(e) != code) continue;
        entry = e;
        if (remembered < kLookupSlots) {
          header->lookup[remembered] = e;
          header->lookupCount = static_cast<int32_t>(remembered + 1);
        }
        break;
      }
    }
    if (entry != nullptr) index = ReadU16(entry + 2 + 2 * column);
  }
  if (index == kNoGlyph || index >= static_cast<uint32_t>(header->glyphCount)) return nullptr;
  return header->glyphs.Get() + index;
}

}  // namespace omFont
