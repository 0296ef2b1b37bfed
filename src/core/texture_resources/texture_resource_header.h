// The data of a "Texture" resource as its loader sees it (pointer slots
// already set): a 12-byte header naming its level-set descriptors and, once
// the base load has been committed, the persistent texture through an
// outside-object cell of the resource arena; and the 6-byte descriptors,
// index 0 the largest version. A "TextureStream" resource's data is one
// slot naming such a header.
//
// Any thread may read these records; the texture loader (one load at a time
// per resource, as the resource system runs it) writes the texture slot, the
// active index and the resident flags. The records come from files: check
// them with CheckTextureHeader before use.
#pragma once

#include <cstdint>

#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"

class o3dTexture;

struct TextureLevelSet {
  uint16_t width;
  uint16_t height;
  uint8_t levels;
  uint8_t resident;
};
static_assert(sizeof(TextureLevelSet) == 6);

struct TextureResourceHeader {
  Ptr32<OutsideCell<o3dTexture>> texture;
  Ptr32<TextureLevelSet> levelSets;
  uint8_t format;
  uint8_t kind;
  uint8_t levelSetCount;
  uint8_t activeLevelSet;

  // The persistent texture, null when none was installed.
  o3dTexture* Texture() const {
    OutsideCell<o3dTexture>* cell = texture.Get();
    return cell != nullptr ? cell->object : nullptr;
  }
  TextureLevelSet* LevelSet(uint32_t index) const { return levelSets.Get() + index; }
};
static_assert(sizeof(TextureResourceHeader) == 12);

// Texture-stream data: one slot naming the header.
struct TextureStreamData {
  Ptr32<TextureResourceHeader> header;
};
static_assert(sizeof(TextureStreamData) == 4);

// Largest edge of a texture the device makes.
constexpr uint32_t kTextureMaxEdge = 16384;

// Checks a header before any use: the format has a resource format, the kind
// is 1 (2D) or 3 (cube), 1 <= n, active <= n, the descriptors lie in the
// arena, every descriptor's size is 1 .. kTextureMaxEdge (square for a cube)
// and its level count 1 .. 15 within the size's chain, and the texture slot
// is empty or an outside-object cell. False with the reason in `error`.
bool CheckTextureHeader(const TextureResourceHeader* header, oStringA* error);
