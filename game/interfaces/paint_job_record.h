// The stored records of the two livery resource kinds, as they lie in an
// item's data unit: a "PaintJob" (tag "paintjob") and a
// "CustomisationDecal" (tag "decal"). The fields follow the definition
// order, little-endian, each at its natural alignment (bytes packed, then
// padded to the next 4-byte field); the texture name is a 32-bit slot to a
// zero-terminated text in the record's own block, null for none.
//
//   PaintJobRecord (212 bytes)
//     0   texture name slot
//     4   red, green, blue paint keys, 24 bytes each:
//           base colour 3 x f32, specular scales 2 x f32,
//           specular flag, distance-field flag, sharpen flag (u8), 1 pad
//     76  background key, 24 bytes: base colour 3 x f32, specular scales
//           2 x f32, flag (u8), 3 pad
//     100 red, green, blue, background decal keys, 28 bytes each:
//           base colour 4 x f32, specular scales 2 x f32, flag (u8), 3 pad
//
//   DecalRecord (36 bytes)
//     0   texture name slot
//     4   distance-field values d0, d1, d2 (f32; a flag is set when > 0)
//     16  further word (u32)
//     20  sharpen values s0, s1, s2 (f32; set when > 0)
//     32  alpha (f32)
//
// Plain data; readers check a record against its block before use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/memory/ptr32.h"

struct PaintKeyRecord {
  float baseColour[3];
  float specularScales[2];
  uint8_t specularFlag;
  uint8_t distanceField;
  uint8_t sharpen;
  uint8_t pad;
};
static_assert(sizeof(PaintKeyRecord) == 24);

struct PaintBackgroundKeyRecord {
  float baseColour[3];
  float specularScales[2];
  uint8_t flag;
  uint8_t pad[3];
};
static_assert(sizeof(PaintBackgroundKeyRecord) == 24);

struct PaintDecalKeyRecord {
  float baseColour[4];
  float specularScales[2];
  uint8_t flag;
  uint8_t pad[3];
};
static_assert(sizeof(PaintDecalKeyRecord) == 28);

struct PaintJobRecord {
  Ptr32<const char> textureName;
  PaintKeyRecord keys[3];  // red, green, blue
  PaintBackgroundKeyRecord background;
  PaintDecalKeyRecord decalKeys[4];  // red, green, blue, background
};
static_assert(sizeof(PaintJobRecord) == 212);
static_assert(offsetof(PaintJobRecord, keys) == 4);
static_assert(offsetof(PaintJobRecord, background) == 76);
static_assert(offsetof(PaintJobRecord, decalKeys) == 100);

namespace interfaces {

struct DecalRecord {
  Ptr32<const char> textureName;
  float distanceField[3];
  uint32_t further;
  float sharpen[3];
  float alpha;
};

}  // namespace interfaces

static_assert(sizeof(interfaces::DecalRecord) == 36);
static_assert(offsetof(interfaces::DecalRecord, further) == 16);
static_assert(offsetof(interfaces::DecalRecord, alpha) == 32);

// The registered names of the two kinds.
namespace LiveryKinds {
inline constexpr const char* kPaintJobType = "PaintJob";
inline constexpr const char* kPaintJobTag = "paintjob";
inline constexpr const char* kDecalType = "CustomisationDecal";
inline constexpr const char* kDecalTag = "decal";
}  // namespace LiveryKinds
