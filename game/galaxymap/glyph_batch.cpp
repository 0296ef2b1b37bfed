/*
 * Fills a dynamic vertex buffer with one record per glyph and draws it as a point list. Begin maps
 * the buffer, replacing it first if it is too small; the add calls take their records from Next,
 * and End unmaps, without which Draw issues nothing. Three counters have separate jobs: requested_
 * decides whether Submit queues the batch, count_ is the write cursor, and written_ outlives End
 * to tell Draw how many vertices to use.
 */
#include "game/galaxymap/glyph_batch.h"

#include <algorithm>
#include <cmath>

#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/render_context.h"
#include "src/core/maths/clamped_half.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

namespace glyph_batch_detail {

constexpr uint32_t kLockDiscard = 3;

// The bytes go out as B, G, R, A, so x and z of the colour trade places.
void StoreColour(const oVector4& colour, uint8_t out[4]) {
  out[0] = GlyphBatch::ColourByte(colour.z());
  out[1] = GlyphBatch::ColourByte(colour.y());
  out[2] = GlyphBatch::ColourByte(colour.x());
  out[3] = GlyphBatch::ColourByte(colour.w());
}

void StoreCommon(GlyphRecord* g, const oVector4& position, const oVector4& offset, const oVector4& colour,
                 uint32_t value) {
  g->position[0] = position.x(), g->position[1] = position.y(), g->position[2] = position.z();
  g->offset[0] = offset.x(), g->offset[1] = offset.y(), g->offset[2] = offset.z();
  StoreColour(colour, g->colour);
  g->value = value;
}

}  // namespace glyph_batch_detail

GlyphBatch::GlyphBatch(ItemFragmentRenderer* owner, const FragmentMaterialHandle& material)
    : RenderItem(owner, material, nullptr, nullptr) {}

// A batch destroyed between Begin and End still holds a mapping, which has to be closed, with 0
// glyphs written, before the buffer is released.
GlyphBatch::~GlyphBatch() {
  if (mapped_ != nullptr && buffer_ != nullptr) o3dStreamBuffer::Unlock(buffer_, 0);
  mapped_ = nullptr;
  charge_.Clear();
  if (buffer_ != nullptr) buffer_->Release();
  if (declaration_ != nullptr) declaration_->Release();
  buffer_ = nullptr;
  declaration_ = nullptr;
}

// The new reference is taken before the old one is dropped, so setting the same declaration again
// cannot free it in between.
void GlyphBatch::SetDeclaration(o3dVertexDeclaration* declaration) {
  if (declaration != nullptr) declaration->AddRef();
  if (declaration_ != nullptr) declaration_->Release();
  declaration_ = declaration;
}

// Channels from -1 to 1 land on 0 to 254: 0 gives 127, 0.5 gives 190.5 and rounds to 191, 1 gives
// 254. Values outside that range clamp. NaN needs its own test because the comparisons in min and
// max would turn it into 0 instead of the 127 of a zero channel.
uint8_t GlyphBatch::ColourByte(float c) {
  if (std::isnan(c)) return 127;
  return static_cast<uint8_t>(std::max(0.0f, std::round(std::min(c, 1.0f) * 127.0f + 127.0f)));
}

// The 0 without a buffer makes the first Begin with a non-zero count create one.
uint32_t GlyphBatch::Capacity() const { return buffer_ != nullptr ? buffer_->Count() : 0; }

void GlyphBatch::Begin(o3dDevice* device, uint32_t glyphCount) {
  using glyph_batch_detail::kLockDiscard;
  requested_ = glyphCount;
  // The largest multiple of 64 in 32 bits, 0xFFFFFFC0. Counts up to it can be rounded up below
  // without wrapping to a tiny room.
  constexpr uint32_t kLargest = 0xFFFFFFFFu / kGlyphStep * kGlyphStep;
  if (device != nullptr && declaration_ != nullptr && Capacity() < glyphCount && glyphCount <= kLargest) {
    // 64 glyphs stay 64, 65 become 128.
    const uint32_t room = (glyphCount + kGlyphStep - 1) / kGlyphStep * kGlyphStep;
    // The device makes a buffer's memory at its first lock: the new buffer
    // replaces the old one only once it is mapped.
    o3dVertexBuffer* grown = device->CreateVertexBuffer(declaration_, room, kO3dBufferDynamic, "GlyphBatch");
    void* p = grown != nullptr ? grown->Lock(0, room, kLockDiscard) : nullptr;
    if (p != nullptr) {
      // A Begin that follows another without End still has the old buffer mapped, so it is
      // unlocked before its release.
      if (mapped_ != nullptr) o3dStreamBuffer::Unlock(buffer_, 0);
      if (buffer_ != nullptr) buffer_->Release();
      buffer_ = grown;
      mapped_ = static_cast<GlyphRecord*>(p);
      mappedRoom_ = room;
    } else if (grown != nullptr) {
      grown->Release();
    }
  }
  // Reached with no mapping when the buffer was already big enough or could not be grown. In the
  // second case mappedRoom_ is below the requested count and Next drops the surplus.
  if (buffer_ != nullptr && mapped_ == nullptr && !buffer_->IsLocked()) {
    if (void* p = buffer_->Lock(0, buffer_->Count(), kLockDiscard)) {
      mapped_ = static_cast<GlyphRecord*>(p);
      mappedRoom_ = buffer_->Count();
    }
  }
  // The cursor restarts even when nothing is mapped; Next then refuses on mapped_.
  count_ = 0;
  written_ = 0;
}

GlyphRecord* GlyphBatch::Next() {
  // The mapping's room bounds every write: a count past it is dropped.
  if (mapped_ == nullptr || count_ < 0 || static_cast<uint32_t>(count_) >= mappedRoom_) return nullptr;
  // The record is handed out with whatever the mapped memory holds, so the caller must fill in
  // every field.
  GlyphRecord* g = &mapped_[count_++];
  // Copied at each step because End sets count_ to -1 while Draw still needs the total.
  written_ = static_cast<uint32_t>(count_);
  return g;
}

void GlyphBatch::AddGlyph(const oVector4& position, const oVector4& offset, const oVector4& colour, float sizeX,
                          float sizeY, float factor, uint32_t value) {
  GlyphRecord* g = Next();
  if (g == nullptr) return;
  glyph_batch_detail::StoreCommon(g, position, offset, colour, value);
  g->size[0] = PackClampedHalf(sizeX);
  g->size[1] = PackClampedHalf(sizeY);
  g->textureRect[0] = PackClampedHalf(1.0f);
  g->textureRect[1] = PackClampedHalf(cellWidth_);
  g->textureRect[2] = PackClampedHalf(0.0f);
  g->textureRect[3] = PackClampedHalf(factor * cellWidth_);
}

void GlyphBatch::AddGlyphRow(const oVector4& position, const oVector4& offset, const oVector4& colour, uint32_t count,
                             float size, uint32_t firstIndex, uint32_t column, uint32_t row, uint32_t value) {
  // Packed once, since the whole row shares it. With a cell width of 0.125, column 2 has its
  // centre at 2.5 × 0.125 = 0.3125.
  const uint16_t rect[4] = {PackClampedHalf(cellWidth_ * 2.0f / 3.0f), PackClampedHalf(cellHeight_ * 2.0f / 3.0f),
                            PackClampedHalf((static_cast<float>(column) + 0.5f) * cellWidth_),
                            PackClampedHalf((static_cast<float>(row) + 0.5f) * cellHeight_)};
  const uint16_t packedSize = PackClampedHalf(size);
  for (uint32_t k = 0; k < count; ++k) {
    GlyphRecord* g = Next();
    // Once the room is used up, later calls would fail too, so the rest of the row is skipped.
    if (g == nullptr) return;
    glyph_batch_detail::StoreCommon(g, position, offset, colour, value);
    g->size[0] = packedSize;
    // The second size component carries the glyph's index rather than a height; a half float holds
    // whole numbers exactly up to 2048.
    g->size[1] = PackClampedHalf(static_cast<float>(firstIndex + k));
    std::copy(rect, rect + 4, g->textureRect);
  }
}

// Without a mapping there is nothing to unlock, but the charge is still refreshed from the buffer
// at hand.
void GlyphBatch::End() {
  if (mapped_ != nullptr && buffer_ != nullptr) o3dStreamBuffer::Unlock(buffer_, written_);
  count_ = -1;
  mapped_ = nullptr;
  mappedRoom_ = 0;
  if (buffer_ != nullptr) charge_.Set(buffer_->GetGpuSize());
}

void GlyphBatch::Submit(FragmentScene* scene) {
  // Tests the requested count, not the written one: a batch whose glyphs were all dropped is still
  // queued, and Draw then returns early.
  if (scene == nullptr || renderer == nullptr || requested_ == 0) return;
  sortKey = 0xFFFFFFFFu;
  renderer->Submit(scene, this, 0xFFFFFFFFu);
}

void GlyphBatch::BeginDraw(RenderContext* context) {
  if (context == nullptr) return;
  context->ResetWorldMatrix();
  if (o3dDeviceContext* device = context->DeviceContext()) device->SetStreamSource(0, buffer_, 0, declaration_);
}

void GlyphBatch::Draw(RenderContext* context) {
  o3dDeviceContext* device = context != nullptr ? context->DeviceContext() : nullptr;
  // One vertex per glyph; nothing while the buffer is still mapped.
  if (device == nullptr || buffer_ == nullptr || mapped_ != nullptr || written_ == 0 || requested_ == 0) return;
  device->DrawPrimitive(kPointList, written_, 0);
}

// Unbinds the stream so that the buffer does not stay bound after this item.
void GlyphBatch::EndDraw(RenderContext* context) {
  if (context == nullptr) return;
  if (o3dDeviceContext* device = context->DeviceContext()) device->SetStreamSource(0, nullptr, 0, nullptr);
}
