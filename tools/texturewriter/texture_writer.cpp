/*
 * Makes texture packs whose pixels are computed instead of read from files. AddTextures checks
 * every description, then writes one block per texture into the main stream and one extra stream
 * per level set, tied back to that block by cross entries; WriteTexturePack puts these into a
 * PackWriter and builds the pack. The pixels come from TextureLevelSetData, which asks ImageByte
 * for one byte at a time. Each byte depends only on the description and its position, so the same
 * input gives the same pack content.
 */
#include "tools/texturewriter/texture_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/galaxymap/density_volume_layout.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/resource/resource_type_info.h"

namespace {

// Scrambles the bits of x. The shifts and the odd multipliers can each be undone, so two different
// inputs give two different results; 0 stays 0.
uint32_t Mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

// Keeps the top 24 bits, which a float holds exactly, so the result is at least 0 and stays below
// 1.
float Unit(uint32_t x) { return static_cast<float>(Mix(x) >> 8) / 16777216.0f; }

// Eases t with a slope of zero at 0 and 1, which hides the lattice in the noise: 0.25 becomes
// 0.15625, 0.5 stays 0.5.
float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// Value noise in [0, 1) over a lattice of `cells` a side, smoothly
// interpolated between its corners.
float ValueNoise(uint32_t seed, float x, float y, float z, uint32_t cells) {
  // The coordinates must not be negative, because the whole part is cast to unsigned below.
  const float p[3] = {x * static_cast<float>(cells), y * static_cast<float>(cells), z * static_cast<float>(cells)};
  uint32_t c[3];
  float f[3];
  for (int a = 0; a < 3; ++a) {
    const float whole = std::floor(p[a]);
    c[a] = static_cast<uint32_t>(whole);
    f[a] = Smooth(p[a] - whole);
  }
  float sum = 0.0f;
  for (uint32_t corner = 0; corner < 8; ++corner) {
    float weight = 1.0f;
    uint32_t key = seed * 0x9E3779B9u;
    for (int a = 0; a < 3; ++a) {
      // Bit a of corner picks the lower or upper side on axis a: corner 5 is up in x and z, down
      // in y.
      const uint32_t up = (corner >> a) & 1u;
      weight *= up != 0 ? f[a] : 1.0f - f[a];
      // The key takes c + up, not the cell, so neighbours agree on a shared corner: cell 2 with up
      // 1 and cell 3 with up 0 both add 3. Without that the noise would jump at cell borders.
      key = Mix(key + c[a] + up + 0x632BE5ABu * static_cast<uint32_t>(a + 1));
    }
    sum += weight * Unit(key);
  }
  return sum;
}

// The colour of the transfer ramp at t in [0, 1]: R, G, B, A.
void RampColour(float t, float rgba[4]) {
  // Each stop is its position on the ramp followed by R, G and B.
  static const float kStops[4][4] = {
      {0.0f, 0.02f, 0.01f, 0.08f}, {0.35f, 0.25f, 0.1f, 0.5f}, {0.7f, 0.85f, 0.3f, 0.45f}, {1.0f, 1.0f, 0.85f, 0.7f}};
  // s ends at 2 at most, so kStops[s + 1] exists. For t = 0.5, s is 1 and k is 0.15 / 0.35, about
  // 0.43 of the way to the third stop.
  int s = 0;
  while (s < 2 && t > kStops[s + 1][0]) ++s;
  const float k = std::clamp((t - kStops[s][0]) / (kStops[s + 1][0] - kStops[s][0]), 0.0f, 1.0f);
  for (int c = 0; c < 3; ++c) rgba[c] = kStops[s][c + 1] + (kStops[s + 1][c + 1] - kStops[s][c + 1]) * k;
  rgba[3] = t;
}

// Clamps before scaling, so values beyond 0 to 1 saturate instead of wrapping; 0.5 gives 128.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// The atlas texel (tx, y) of an atlas `width` texels across: its density,
// or 0 outside the slices.
uint8_t AtlasTexel(uint32_t seed, uint32_t width, uint32_t tx, uint32_t y) {
  const NebulaAtlasLayout layout = NebulaAtlasLayoutOf(width);
  if (layout.edge == 0 || tx >= layout.perRow * layout.edge) return 0;
  // Slices run left to right, then down. With edge 16 and perRow 4, texel (37, 20) is in slice 1 *
  // 4 + 2 = 6, at (5, 4) within it.
  const uint32_t slice = (y / layout.edge) * layout.perRow + tx / layout.edge;
  // The volume is as deep as its edge, so tiles after the last slice stay blank.
  if (slice >= layout.edge) return 0;
  return NebulaDensity(seed, layout.edge, tx % layout.edge, y % layout.edge, slice);
}

bool FourByteTexels(uint32_t format) {
  const o3dFormatInfo& info = o3dGetFormatInfo(format);
  return info.bytesPerBlock == 4 && info.blockWidthLog2 == 0 && info.blockHeightLog2 == 0;
}

// One byte of the image at byte i of a row y of a level and face.
uint8_t ImageByte(const TextureWriterDesc& d, uint32_t face, uint32_t level, uint64_t i, uint32_t y,
                  uint32_t rowBytes) {
  // x counts bytes along the row, not texels; the cases below divide it by the size of their
  // texel.
  const uint32_t x = static_cast<uint32_t>(i % rowBytes);
  switch (d.image) {
    case TextureImage::kGradient:
      // Runs from 0 to 255 across the row, shifted by row, face and level so that each can be told
      // apart; the cast wraps sums above 255. The max keeps a one-byte row from dividing by zero.
      return static_cast<uint8_t>((x * 255u) / std::max(1u, rowBytes - 1) + y * 3u + face * 40u + level);
    case TextureImage::kNoise:
      return static_cast<uint8_t>(
          Mix(d.seed * 0x9E3779B9u + face * 0x10001u + level * 0x3F1u + static_cast<uint32_t>(i) * 0x61C88647u + y));
    case TextureImage::kAlphaEdge:
      // Every fourth byte (alpha of 4-byte pixels) steps across the middle.
      return (x & 3u) == 3u ? (x < rowBytes / 2 ? 0 : 255) : static_cast<uint8_t>(x ^ y);
    case TextureImage::kRows: {
      // Four bytes a texel, each the texel's coverage.
      const uint64_t texel = uint64_t{y} * (rowBytes / 4) + x / 4;
      // Rows that coverage does not reach are drawn as 0.
      return texel < d.coverage.size() ? d.coverage[texel] : 0;
    }
    case TextureImage::kNebulaAtlas:
      return AtlasTexel(d.seed, rowBytes / 4, x / 4, y);
    case TextureImage::kTransferRamp: {
      float rgba[4];
      // The last texel of the row gets t = 1; the max covers a row of one texel.
      RampColour(static_cast<float>(x / 4) / static_cast<float>(std::max(1u, rowBytes / 4 - 1)), rgba);
      static const int kChannel[4] = {2, 1, 0, 3};  // B, G, R, A
      return Byte(rgba[kChannel[x & 3u]]);
    }
    case TextureImage::kHdrRamp: {
      // Half floats rising along the row: 0 .. 2^(level + 4).
      const float v = std::ldexp(static_cast<float>(x / 2) / std::max(1u, rowBytes / 2), static_cast<int>(level) + 4);
      uint32_t bits;
      std::memcpy(&bits, &v, 4);
      // Turns a float into a half: the exponent bias drops from 127 to 15, hence 112, and the
      // mantissa is cut to 10 bits. 1.0 becomes 0x3C00. Values below the smallest normal half
      // become 0, as their exponent would go below zero.
      const uint16_t half =
          v < 6.1035156e-5f ? 0
                            : static_cast<uint16_t>(((bits >> 16) & 0x8000u) | ((((bits >> 23) & 0xFFu) - 112u) << 10) |
                                                    ((bits >> 13) & 0x3FFu));
      // Low byte first: 1.0 is stored as 00 3C.
      return static_cast<uint8_t>((x & 1u) == 0 ? half & 0xFFu : half >> 8);
    }
  }
  return 0;
}

}  // namespace

// Drawing (AtlasTexel) and checking (AddTextures) both take the layout from here, so they agree on
// where a slice lies.
NebulaAtlasLayout NebulaAtlasLayoutOf(uint32_t atlasWidth) {
  // The map's own rule for reading a volume out of its atlas.
  const density_volumes::AtlasLayout layout = density_volumes::LayoutForAtlas(atlasWidth);
  return NebulaAtlasLayout{layout.edge, layout.tilesPerRow};
}

uint8_t NebulaDensity(uint32_t seed, uint32_t edge, uint32_t x, uint32_t y, uint32_t z) {
  if (edge == 0) return 0;
  // Samples at texel centres: an edge of 4 gives 0.125, 0.375, 0.625 and 0.875.
  const float p[3] = {(static_cast<float>(x) + 0.5f) / static_cast<float>(edge),
                      (static_cast<float>(y) + 0.5f) / static_cast<float>(edge),
                      (static_cast<float>(z) + 0.5f) / static_cast<float>(edge)};
  // Four blobs about the middle, each of its own place, width and weight.
  float cloud = 0.0f;
  for (uint32_t b = 0; b < 4; ++b) {
    const uint32_t key = Mix(seed * 0x85EBCA6Bu + b * 0xC2B2AE35u);
    float d2 = 0.0f;
    for (uint32_t a = 0; a < 3; ++a) {
      // Centres stay between 0.3 and 0.7 on each axis, which keeps the blobs away from the faces.
      const float centre = 0.3f + 0.4f * Unit(key + a * 0x27D4EB2Fu);
      d2 += (p[a] - centre) * (p[a] - centre);
    }
    const float sigma = 0.1f + 0.1f * Unit(key + 0x165667B1u);
    const float weight = 0.5f + 0.5f * Unit(key + 0x9E3779B1u);
    cloud += weight * std::exp(-d2 / (2.0f * sigma * sigma));
  }
  // The weights add up to 1, so the noise stays in [0, 1); the second, finer lattice has its own
  // seed so that it does not echo the first.
  const float noise = 0.6f * ValueNoise(seed, p[0], p[1], p[2], 4) + 0.4f * ValueNoise(seed + 1, p[0], p[1], p[2], 8);
  // Nothing on the outermost texels, full a sixth of the way in.
  const float rim = 0.5f / static_cast<float>(edge);
  float edgeFade = 1.0f;
  // The axis nearest to a face decides. With edge 16 the rim is 0.03125: texel 0 gives 0, texel 1
  // gives (0.09375 - 0.03125) * 6 = 0.375.
  for (const float c : p) edgeFade = std::min(edgeFade, (std::min(c, 1.0f - c) - rim) * 6.0f);
  return Byte(cloud * (0.4f + 0.9f * noise) * Smooth(std::clamp(edgeFade, 0.0f, 1.0f)));
}

// Sizes are halved per level and held at 1, then counted in blocks, again at least 1. With 4 x 4
// blocks of 8 bytes, a 16 x 16 texture takes 128 bytes at level 0 and 8 at level 3.
uint64_t TextureLevelBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t level) {
  const o3dFormatInfo& info = o3dGetFormatInfo(format);
  const uint32_t w = std::max(1u, width >> level);
  const uint32_t h = std::max(1u, height >> level);
  return uint64_t{info.bytesPerBlock} * std::max(1u, w >> info.blockWidthLog2) *
         std::max(1u, h >> info.blockHeightLog2);
}

// Bytes are ordered by level, then face, then row. A level set index out of range gives an empty
// result.
std::vector<uint8_t> TextureLevelSetData(const TextureWriterDesc& d, uint32_t levelSet) {
  std::vector<uint8_t> out;
  if (levelSet >= d.levelSets.size()) return out;
  const TextureWriterLevelSet& s = d.levelSets[levelSet];
  const o3dFormatInfo& info = o3dGetFormatInfo(d.format);
  const uint32_t faces = d.kind == 3 ? 6 : 1;
  for (uint32_t level = 0; level < s.levels; ++level) {
    const uint64_t bytes = TextureLevelBytes(d.format, s.width, s.height, level);
    // Must follow the width rule of TextureLevelBytes, or i / rowBytes would not give the row.
    const uint32_t rowBytes =
        info.bytesPerBlock * std::max(1u, std::max(1u, uint32_t{s.width} >> level) >> info.blockWidthLog2);
    for (uint32_t face = 0; face < faces; ++face) {
      for (uint64_t i = 0; i < bytes; ++i) {
        out.push_back(ImageByte(d, face, level, i, static_cast<uint32_t>(i / rowBytes), rowBytes));
      }
    }
  }
  return out;
}

std::string TextureLevelSetPart(const std::string& name, uint32_t levelSet) {
  return name + "." + std::to_string(levelSet);
}

// All descriptions are checked before anything is added, so a refusal leaves the writer, the
// streams and the lists as they were.
bool AddTextures(PackWriter& w, PackWriterStream& main, const std::vector<TextureWriterDesc>& textures,
                 std::vector<PackWriterStream>* parts, std::vector<PackWriterCrossStream>* cross, std::string* error) {
  for (const TextureWriterDesc& d : textures) {
    if (d.levelSets.empty() || d.levelSets.size() > 254) {
      if (error != nullptr) *error = "texture " + d.name + " needs 1 to 254 level sets";
      return false;
    }
    if (d.image == TextureImage::kRows &&
        (d.levelSets.size() != 1 || d.levelSets[0].levels != 1 || o3dGetFormatInfo(d.format).bytesPerBlock != 4 ||
         o3dGetFormatInfo(d.format).blockWidthLog2 != 0)) {
      if (error != nullptr) *error = "texture " + d.name + " drawn by rows needs one level of 4-byte texels";
      return false;
    }
    if (d.image == TextureImage::kNebulaAtlas || d.image == TextureImage::kTransferRamp) {
      const char* what = d.image == TextureImage::kNebulaAtlas ? "nebula atlas" : "transfer ramp";
      if (d.levelSets.size() != 1 || d.levelSets[0].levels != 1 || d.kind != 1 || !FourByteTexels(d.format)) {
        if (error != nullptr) *error = "texture " + d.name + ": a " + what + " is one 2D level of 4-byte texels";
        return false;
      }
    }
    if (d.image == TextureImage::kNebulaAtlas) {
      const uint32_t u = d.levelSets[0].width;
      const NebulaAtlasLayout layout = NebulaAtlasLayoutOf(u);
      // Rounds up to whole rows of tiles: 10 slices at 4 a row need 3 rows.
      const uint32_t rows = layout.perRow == 0 ? 0 : (layout.edge + layout.perRow - 1) / layout.perRow;
      if (u != d.levelSets[0].height || layout.perRow == 0 || rows * layout.edge > u) {
        if (error != nullptr) {
          *error = "texture " + d.name + ": a nebula atlas is square and holds its slices (" + std::to_string(u) +
                   " x " + std::to_string(d.levelSets[0].height) + ")";
        }
        return false;
      }
    }
  }
  if (textures.empty()) return true;
  const uint32_t textureKey = ResourceTypeInfo::TypeKey(oStringA("OMNIX"), oStringA("Texture"), oStringA("tex"), 5);
  const uint32_t streamKey =
      ResourceTypeInfo::TypeKey(oStringA("OMNIX"), oStringA("TextureStream"), oStringA("texturestream"), 5);
  // Blocks and loads name items by the index AddItem answers.
  const uint32_t textureType = w.AddType("OMNIX:Texture:tex", textureKey, 5);
  const uint32_t streamType = w.AddType("OMNIX:TextureStream:TextureStream", streamKey, 5);
  std::vector<uint32_t> textureItems(textures.size()), streamItems(textures.size());
  for (size_t t = 0; t < textures.size(); ++t) {
    textureItems[t] = w.AddItem(textures[t].name, textureType);
    streamItems[t] = w.AddItem(textures[t].name, streamType);
  }
  for (size_t t = 0; t < textures.size(); ++t) {
    const TextureWriterDesc& d = textures[t];
    const uint32_t n = static_cast<uint32_t>(d.levelSets.size());
    PackWriterBlock block;
    // 12 bytes of header, then 6 per level set: width and height in two bytes each, the level
    // count and a zero byte. Two level sets make 24 bytes.
    block.bytes.assign(12 + 6 * n, 0);
    block.bytes[8] = d.format;
    block.bytes[9] = d.kind;
    block.bytes[10] = static_cast<uint8_t>(n);
    block.bytes[11] = static_cast<uint8_t>(n);
    for (uint32_t s = 0; s < n; ++s) {
      uint8_t* p = block.bytes.data() + 12 + 6 * s;
      std::memcpy(p, &d.levelSets[s].width, 2);
      std::memcpy(p + 2, &d.levelSets[s].height, 2);
      p[4] = d.levelSets[s].levels;
    }
    block.pointerSlots = {4};
    const uint32_t b = static_cast<uint32_t>(main.blocks.size());
    main.blocks.push_back(block);
    main.blockDefs.push_back({textureItems[t], b, 0});
    // Points the slot at offset 4 to offset 12 of the same block, where the level set records
    // start.
    main.locals.push_back({b, 4, b, 12});
    // The main stream's load holds the number of level sets and no bytes; the pixels travel in the
    // part streams, each under its index s.
    main.itemLoads.push_back({textureItems[t], 0, 0, 0, {{n, {}}}});
    for (uint32_t s = 0; s < n; ++s) {
      PackWriterStream part;
      part.name = TextureLevelSetPart(d.name, s);
      PackWriterBlock slot;
      slot.bytes.assign(4, 0);
      slot.pointerSlots = {0};
      part.blocks = {slot};
      part.blockDefs = {{streamItems[t], 0, 0}};
      part.itemLoads.push_back({streamItems[t], 0, 0, 0, {{s, TextureLevelSetData(d, s)}}});
      parts->push_back(part);
      // Taken after the push, so the first part is number 1: the main stream is number 0, and b is
      // the texture's block in it.
      cross->push_back({static_cast<uint32_t>(parts->size()), 0, 0, 0, b, 0, 0});
    }
  }
  return true;
}

bool WriteTexturePack(const std::vector<TextureWriterDesc>& textures, PackWriterOutput& out, std::string* error) {
  PackWriter w;
  PackWriterStream main;
  main.name = "STATIC";
  std::vector<PackWriterStream> parts;
  std::vector<PackWriterCrossStream> cross;
  if (!AddTextures(w, main, textures, &parts, &cross, error)) return false;
  // The main stream goes in first and the parts in their order, because the cross entries number
  // them that way.
  w.AddStream(main);
  for (const PackWriterStream& part : parts) w.AddStream(part);
  for (const PackWriterCrossStream& c : cross) w.AddCrossStream(c);
  return w.Build(out, error);
}
