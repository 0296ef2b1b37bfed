// The texts and icons of ship and station labels: which text an item of a
// given kind shows on a plain, ship or station text mesh, the icon of a
// station by its type (name and category) and the icon's atlas cell.
//
// Threads: pure functions. Bad input: type names and item kinds come from
// data; unknown names and categories give icon 0, unknown kinds no text.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

namespace StationLabelItems {

enum class MeshKind : uint8_t { kPlain, kShip, kStation };

// The icon output: material name (empty: none) and the atlas cell's scale
// and offset.
struct IconOutput {
  oStringA material;
  float uScale = 1.0f, vScale = 1.0f, uOffset = 0.0f, vOffset = 0.0f;
};

constexpr const char* kIconMaterial = "IconMaterial";
constexpr int32_t kNamedCategory = 6;

// What one text item shows: its own text (kind 0), the ship's label text
// (ship meshes, kind 1, when present and not empty), the station's first
// or second name (station meshes, kinds 1 and 2, when its flag says it is
// available). False when the item is left out.
struct LabelTexts {
  const oStringA* shipLabel = nullptr;
  oStringA stationFirst;
  oStringA stationSecond;
  uint32_t stationFlags = 0;  // bit 0 first, bit 1 second
};
bool TextOfItem(MeshKind mesh, uint8_t kind, const oStringA& own, const LabelTexts& texts, oStringA* out);

// The icon index of a station: by category 0-5, by type name for category
// 6 (also a station without a type), else 0.
int32_t StationIconIndex(const char* typeName, int32_t category);
// {"IconMaterial", 0.25, 0.25, column x 0.25, row x 0.25} of a 4 x 4 atlas.
IconOutput IconFor(int32_t icon);

}  // namespace StationLabelItems
