// GlyphBatch: the text and icon quads of the map's labels, one 44-byte
// vertex per glyph in a dynamic vertex buffer that grows in steps of 64
// glyphs. Its owner sets the per-vertex declaration and the glyph cell size,
// then each frame Begin (room for a count, mapped for writing), AddGlyph and
// AddGlyphRow, End (unmapped, charged), and Submit.
//
// Threads: filled on the frame's threads; BeginDraw, Draw and EndDraw run
// while a view is recorded. Bad input: glyphs beyond the room of the mapped
// buffer are dropped; without a mapping nothing is written; a buffer that
// cannot grow keeps the old one.
#pragma once

#include <cstdint>

#include "engine/renderer/render_item.h"
#include "engine/streaming/memory_charge.h"
#include "src/core/maths/vector.h"

class FragmentMaterialHandle;
class FragmentScene;
class o3dDevice;
class o3dVertexBuffer;
class o3dVertexDeclaration;

// One glyph as the vertex stream holds it (44 bytes).
struct GlyphRecord {
  float position[3];
  float offset[3];
  // B, G, R, A: each round(min(c, 1) × 127 + 127).
  uint8_t colour[4];
  // Half floats.
  uint16_t size[2];
  uint16_t textureRect[4];
  uint32_t value;
};
static_assert(sizeof(GlyphRecord) == 44);

class GlyphBatch final : public RenderItem {
 public:
  static constexpr uint32_t kGlyphStep = 64;
  static constexpr uint32_t kPointList = 1;

  GlyphBatch(ItemFragmentRenderer* renderer, const FragmentMaterialHandle& material);
  ~GlyphBatch() override;

  // The owner's per-vertex declaration (referenced; the old one released).
  void SetDeclaration(o3dVertexDeclaration* declaration);
  void SetCellSize(float width, float height) { cellWidth_ = width, cellHeight_ = height; }

  // Room for `glyphCount`: a buffer holding fewer is replaced by a dynamic
  // one for the count rounded up to a multiple of 64 (the old one is kept
  // when the new one cannot be made or mapped); mapped for writing from
  // glyph 0 (the previous buffer and mapping stay when the map fails);
  // count 0.
  void Begin(o3dDevice* device, uint32_t glyphCount);
  // One glyph at the count; texture rectangle (1, cell width, 0, factor ×
  // cell width). Dropped without a mapping or room.
  void AddGlyph(const oVector4& position, const oVector4& offset, const oVector4& colour, float sizeX, float sizeY,
                float factor, uint32_t value);
  // `count` glyphs with the same position, offset and colour; glyph k has
  // the size (size, first index + k); all share the texture rectangle
  // (cell width × 2/3, cell height × 2/3, (column + 0.5) × cell width,
  // (row + 0.5) × cell height). Those beyond the room are dropped.
  void AddGlyphRow(const oVector4& position, const oVector4& offset, const oVector4& colour, uint32_t count, float size,
                   uint32_t firstIndex, uint32_t column, uint32_t row, uint32_t value);
  // Unmaps, count -1, no mapping, charges the buffer.
  void End();
  // Nothing is submitted until the next Begin asks for glyphs.
  void Clear() { requested_ = 0; }
  // Appends the batch to the scene's list (sort key -1) when the last
  // Begin asked for glyphs.
  void Submit(FragmentScene* scene);

  void BeginDraw(RenderContext* context) override;
  void Draw(RenderContext* context) override;
  void EndDraw(RenderContext* context) override;

  // The colour byte of a channel.
  static uint8_t ColourByte(float c);

  int32_t Count() const { return count_; }
  uint32_t Requested() const { return requested_; }
  // The glyphs the buffer holds room for (0 without one).
  uint32_t Capacity() const;
  // The glyphs written between the last Begin and End.
  uint32_t Written() const { return written_; }
  bool Mapped() const { return mapped_ != nullptr; }
  o3dVertexBuffer* Buffer() const { return buffer_; }

 private:
  GlyphRecord* Next();

  o3dVertexDeclaration* declaration_ = nullptr;
  o3dVertexBuffer* buffer_ = nullptr;
  MemoryCharge charge_;
  float cellWidth_ = 0.0f;
  float cellHeight_ = 0.0f;
  int32_t count_ = -1;
  uint32_t requested_ = 0;
  uint32_t written_ = 0;
  // The room of the mapping (its buffer's glyphs).
  uint32_t mappedRoom_ = 0;
  GlyphRecord* mapped_ = nullptr;
};
