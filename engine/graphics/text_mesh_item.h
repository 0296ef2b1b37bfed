// TextMeshItem: one label handed to the text mesh builder: the font name
// and its resource context, the text, the glyph size, letter spacing,
// maximum line width (0 or less: no limit), a further layout value, the
// style flags (bits 0-2 go to the layout, bit 3 asks for instanced glyphs),
// the layout kind (0 straight, 1 arc, any other: not drawn) and, for the
// arc, its radius, angle and third value.
//
// Threads: plain data.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class ResourceObject;

struct TextMeshItem {
  static constexpr uint8_t kInstancedFlag = 0x08;
  static constexpr uint8_t kStraight = 0;
  static constexpr uint8_t kArc = 1;

  oStringA font;
  ResourceObject* fontContext = nullptr;
  oStringA text;
  float size = 0.0f;
  float spacing = 0.0f;
  float maxWidth = 0.0f;
  float layoutValue = 0.0f;
  uint8_t flags = 0;
  uint8_t kind = kStraight;
  float arc[3] = {0.0f, 0.0f, 0.0f};
};
