/*
 * Turns text into glyph lists and glyph lists into textured quads. Measuring and layout share one
 * path: CheckFont finds the loaded data, Prepare resolves characters to glyph records, and Emit
 * moves a pen along them writing six vertices each. The flat and spatial forms differ only in the
 * function that turns a flat point into three coordinates. Lists store their glyph pointers in one
 * shared scratch array, so a later Prepare overwrites an earlier list. In the dynamic atlas layout
 * Emit also has missing glyphs placed before it reads their texture coordinates.
 */
#include "engine/ui/font/font_layout.h"

#include <cstring>
#include <vector>

#include "engine/ui/font/font_system.h"

namespace omFont {

namespace {

constexpr uint32_t kScratchStep = 256;

std::vector<FontGlyph*> gScratch;

// Rounds the size up to a multiple of 256: a count of 300 gives (300 + 255) / 256 = 2 steps, 512
// entries. Growing may move the array, which leaves pointers in earlier lists dangling.
FontGlyph** Scratch(uint32_t count) {
  if (count > gScratch.size()) {
    const size_t grown = (size_t{count} + kScratchStep - 1) / kScratchStep * kScratchStep;
    gScratch.resize(grown, nullptr);
  }
  return gScratch.data();
}

template <typename Char>
uint32_t CodeOf(Char c) {
  // 8-bit text: bytes 0x80-0xFF are codes 128-255.
  if constexpr (sizeof(Char) == 1) return static_cast<uint8_t>(c);
  // The unsigned casts prevent sign extension: where char is signed, byte 0xE9 would otherwise
  // become 0xFFFFFFE9 instead of 233.
  return static_cast<uint16_t>(c);
}

// Needs font data already checked by the caller and cannot fail. Characters without a glyph are
// dropped, so the list may be shorter than the text and its entries do not line up with character
// positions.
template <typename Char>
bool Prepare(FontRecord* font, FontDataHeader* data, float size, const Char* text, uint32_t count, uint32_t column,
             PreparedText* out) {
  FontGlyph** glyphs = Scratch(count);
  const float s = TextScale(font, size);
  const bool dynamic = !IsFixedLayout();
  bool allCached = true;
  uint32_t n = 0;
  float width = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    FontGlyph* glyph = FindGlyph(data, CodeOf(text[i]), column);
    if (glyph == nullptr) continue;
    glyphs[n++] = glyph;
    if (dynamic) {
      // Touching glyphs already in the atlas moves them away from the eviction end before layout
      // places the missing ones. In the fixed layout nothing is touched and allCached stays 1.
      if (glyph->node != 0)
        TouchGlyph(glyph);
      else
        allCached = false;
    }
  }
  // left and right are fractions of the atlas side, and the scale holds that side as a factor, so
  // the product is based on texels. Stretch is not included: callers laying out with another
  // stretch must multiply the width by it.
  for (uint32_t i = 0; i < n; ++i) width += (glyphs[i]->right - glyphs[i]->left + glyphs[i]->extraAdvance) * s;
  out->glyphCount = n;
  out->vertexCount = 6 * n;
  out->width = width;
  out->fontsPerGlyph = nullptr;
  out->glyphs = glyphs;
  out->allCached = allCached ? 1 : 0;
  out->glyphCountAgain = n;
  return true;
}

struct Point {
  float x, y;
};

// Writes the glyph quads of a list; `place` turns a flat point into three
// coordinates.
template <typename Place>
void Emit(FontRecord* font, float size, float stretch, const PreparedText& list, const LayoutStreams& streams,
          float penX, float baselineY, uint32_t colour, Place place) {
  // Dynamic layout: glyphs without a node are placed first (after a
  // rebuild of an atlas that lost its content, every glyph).
  if (!IsFixedLayout()) {
    // Called for its effect: if the atlas lost its content, this rebuild takes every glyph out,
    // and the next call places the listed ones again. Both must precede the loop below, because
    // placing a glyph rewrites the coordinates read there.
    GetAtlasTexture();
    EnsureGlyphsCached(font, list.glyphs, list.fontsPerGlyph, list.glyphCount);
  }
  const float sy = TextScale(font, size);
  const float sx = sy * stretch;
  // Both branches of put write the same bytes; this test only selects the form that treats a
  // vertex as one record.
  const bool packed = streams.positions != nullptr && streams.colours == streams.positions + 12 &&
                      streams.texCoords == streams.colours + 4 && streams.stride == 24;
  uint32_t v = 0;
  auto put = [&](Point p, float u, float t) {
    float xyz[3];
    place(p, xyz);
    const size_t at = size_t{v} * streams.stride;
    if (packed) {
      uint8_t* record = streams.positions + at;
      std::memcpy(record, xyz, 12);
      std::memcpy(record + 12, &colour, 4);
      const float uv[2] = {u, t};
      std::memcpy(record + 16, uv, 8);
    } else {
      if (streams.positions != nullptr) std::memcpy(streams.positions + at, xyz, 12);
      if (streams.colours != nullptr) std::memcpy(streams.colours + at, &colour, 4);
      if (streams.texCoords != nullptr) {
        const float uv[2] = {u, t};
        std::memcpy(streams.texCoords + at, uv, 8);
      }
    }
    ++v;
  };
  float pen = penX;
  for (uint32_t i = 0; i < list.glyphCount; ++i) {
    const FontGlyph& g = *list.glyphs[i];
    const float x0 = pen + g.xOffset * sx;
    const float x1 = x0 + (g.right - g.left) * sx;
    // Placed glyphs have top smaller than bottom, as v grows downwards, so y1 lies at a smaller y
    // than y0. The y0 edge therefore takes the bottom coordinate.
    const float y0 = baselineY - g.yOffset * sy;
    const float y1 = y0 + (g.top - g.bottom) * sy;
    put({x0, y0}, g.left, g.bottom);
    put({x1, y0}, g.right, g.bottom);
    put({x1, y1}, g.right, g.top);
    put({x1, y1}, g.right, g.top);
    put({x0, y1}, g.left, g.top);
    put({x0, y0}, g.left, g.bottom);
    pen += (g.right - g.left + g.extraAdvance) * sx;
  }
  if (streams.indices != nullptr) {
    // Indices are 16 bits wide, so baseIndex + 6 x glyphCount must not exceed 65536; from base 0
    // that allows 10922 glyphs.
    for (uint32_t i = 0; i < 6 * list.glyphCount; ++i)
      streams.indices[i] = static_cast<uint16_t>(streams.baseIndex + i);
  }
}

// A non-null record the system does not hold answers kFontNotLoaded, not kNoFont.
int32_t CheckFont(FontRecord* font, FontDataHeader** data) {
  if (font == nullptr) return kNoFont;
  *data = LoadedData(font);
  return *data == nullptr ? kFontNotLoaded : kLayoutOk;
}

template <typename Char>
int32_t LayOut(FontRecord* font, float size, float stretch, const Char* text, uint32_t count,
               const PreparedText* prepared, const LayoutStreams& streams, float penX, float penY, const float* right,
               const float* up, const float* origin, uint32_t colour) {
  FontDataHeader* data = nullptr;
  if (const int32_t r = CheckFont(font, &data); r != kLayoutOk) return r;
  PreparedText own;
  // A given list wins and the text is then ignored, even when null. Otherwise the list is built
  // here for this call.
  if (prepared == nullptr) {
    if (text == nullptr) return kNothingToLayOut;
    Prepare(font, data, size, text, count, 0, &own);
    prepared = &own;
  }
  // The origin pointer selects the form, so a spatial call with a null origin is laid out flat
  // from (0, 0).
  if (origin == nullptr) {
    Emit(font, size, stretch, *prepared, streams, penX, penY, colour, [](Point p, float* xyz) {
      xyz[0] = p.x;
      xyz[1] = p.y;
      xyz[2] = 0.0f;
    });
  } else {
    Emit(font, size, stretch, *prepared, streams, 0.0f, 0.0f, colour, [=](Point p, float* xyz) {
      for (int k = 0; k < 3; ++k) xyz[k] = origin[k] + right[k] * p.x + up[k] * p.y;
    });
  }
  return kLayoutOk;
}

}  // namespace

float TextScale(const FontRecord* font, float size) {
  const FontDataHeader* data = font != nullptr ? LoadedData(font) : nullptr;
  const FontRecord* record = data != nullptr ? data->record.Get() : nullptr;
  if (record == nullptr) return 1.0f;
  // Without a running system the side is 0; 1024 then matches the default texel of 1/1024, so
  // coordinate times side still gives texels.
  return (record->upper - record->lower) * record->scale * static_cast<float>(AtlasSide() != 0 ? AtlasSide() : 1024) *
         size;
}

int32_t MeasureText(FontRecord* font, float size, const char* text, uint32_t count, PreparedText* out) {
  FontDataHeader* data = nullptr;
  if (const int32_t r = CheckFont(font, &data); r != kLayoutOk) return r;
  if (text == nullptr) return kNoText;
  PreparedText own;
  // Preparing runs even without an output list, so a call with a null out still overwrites the
  // shared scratch.
  Prepare(font, data, size, text, count, 0, out != nullptr ? out : &own);
  return kLayoutOk;
}

int32_t MeasureText(FontRecord* font, float size, const char16_t* text, uint32_t count, PreparedText* out) {
  FontDataHeader* data = nullptr;
  // Checked here although PrepareText checks again, because its plain false could not tell the
  // error codes apart.
  if (const int32_t r = CheckFont(font, &data); r != kLayoutOk) return r;
  if (text == nullptr) return kNoText;
  PreparedText own;
  return PrepareText(font, size, nullptr, text, count, 0, out != nullptr ? out : &own) ? kLayoutOk : kNoText;
}

bool PrepareText(FontRecord* font, float size, const char* text8, const char16_t* text16, uint32_t count,
                 uint32_t column, PreparedText* out) {
  if (out == nullptr || (text8 == nullptr && text16 == nullptr)) return false;
  FontDataHeader* data = nullptr;
  if (CheckFont(font, &data) != kLayoutOk || column >= kColumns) return false;
  return text8 != nullptr ? Prepare(font, data, size, text8, count, column, out)
                          : Prepare(font, data, size, text16, count, column, out);
}

int32_t LayoutText(FontRecord* font, float size, float stretch, const char* text, uint32_t count,
                   const PreparedText* prepared, const LayoutStreams& streams, const float penStart[4],
                   uint32_t colour) {
  // penStart is read without a test and must not be null; only its first two values count.
  return LayOut(font, size, stretch, text, count, prepared, streams, penStart[0], penStart[1], nullptr, nullptr,
                nullptr, colour);
}

int32_t LayoutText(FontRecord* font, float size, float stretch, const char16_t* text, uint32_t count,
                   const PreparedText* prepared, const LayoutStreams& streams, const float penStart[4],
                   uint32_t colour) {
  return LayOut(font, size, stretch, text, count, prepared, streams, penStart[0], penStart[1], nullptr, nullptr,
                nullptr, colour);
}

int32_t LayoutTextSpatial(FontRecord* font, float size, float stretch, const char* text, uint32_t count,
                          const PreparedText* prepared, const LayoutStreams& streams, const float right[4],
                          const float up[4], const float origin[4], uint32_t colour) {
  return LayOut(font, size, stretch, text, count, prepared, streams, 0.0f, 0.0f, right, up, origin, colour);
}

int32_t LayoutTextSpatial(FontRecord* font, float size, float stretch, const char16_t* text, uint32_t count,
                          const PreparedText* prepared, const LayoutStreams& streams, const float right[4],
                          const float up[4], const float origin[4], uint32_t colour) {
  return LayOut(font, size, stretch, text, count, prepared, streams, 0.0f, 0.0f, right, up, origin, colour);
}

uint32_t GlyphScratchCapacity() { return static_cast<uint32_t>(gScratch.size()); }

// Leaves every list prepared earlier dangling. ShutdownFontSystem calls it; the next Prepare
// allocates afresh.
void ReleaseGlyphScratch() {
  gScratch.clear();
  gScratch.shrink_to_fit();
}

}  // namespace omFont
