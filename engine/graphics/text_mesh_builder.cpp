/*
 * Builds the GPU meshes for blocks of 3D text, along with the layouts, index buffer and cube that
 * those meshes share. Initialisation must come first, since building needs the renderer's device,
 * the glyph layouts, the glyph capacity and the kerning table that it sets up. A rebuild sorts the
 * items into runs of one font and one instanced flag, then makes a single mesh or a batch from
 * each run. Each mesh is made the same way: split the text, count the glyphs, create and lock a
 * buffer of that size, let the layout write through a sink, unlock, and drop the buffer if no
 * label had valid bounds. Slot words lead from each item back to its drawable and its label there.
 */
#include "engine/graphics/text_mesh_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/graphics_log.h"
#include "engine/graphics/text_layout.h"
#include "engine/graphics/text_mesh_item.h"
#include "engine/renderer/fragment_render_manager.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

// Ties the literal in the header to the device's constant; the build stops if they part.
static_assert(TextMeshBuilder::kMeshBufferUsage == kO3dBufferDynamic, "the meshes' buffers are dynamic");

namespace text_mesh_builder_detail {

// The element sizes must add up to the strides in the header and to what the sinks write: 8 + 12 =
// 20 bytes here, 8 + 16 = 24 for the batched layout.
const o3dVertexElement kSingleElements[] = {{o3dFormat_R32G32f_In32, "POSITION", 0},
                                            {o3dFormat_R32G32B32f_In32, "TEXCOORD", 0}};
const o3dVertexElement kBatchedElements[] = {{o3dFormat_R32G32f_In32, "POSITION", 0},
                                             {o3dFormat_R32G32B32A32f_In32, "TEXCOORD", 0}};
// 12 + 12 + 16 = 40 bytes, the ten floats of InstanceRecordSink: the colour fills the first
// element, scale and centre the second, the atlas rectangle the third.
const o3dVertexElement kInstancedElements[] = {{o3dFormat_R32G32B32f_In32, "CUBESCALETRINDEX", 0},
                                               {o3dFormat_R32G32B32f_In32, "CUBEROTTRANS", 0},
                                               {o3dFormat_R32G32B32A32f_In32, "UVSCALEOFFSET", 0}};
const o3dVertexElement kCubeElements[] = {{o3dFormat_R32G32B32f_In32, "POSITION", 0}};

// Takes the pointer by reference and nulls it, so a second release of the same member does
// nothing.
template <typename T>
void ReleaseObject(T*& object) {
  // Release hands the object to the deferred-release list when the caller
  // is not on the device's thread.
  if (object != nullptr) object->Release();
  object = nullptr;
}

// The charge covers the element descriptions and is set only when the device gives a layout; on
// failure it keeps its former amount.
o3dVertexDeclaration* MakeLayout(o3dDevice* device, const o3dVertexElement* elements, uint32_t count, uint8_t stream,
                                 int32_t stride, MemoryCharge* charge) {
  o3dVertexDeclaration* layout = device->GetVertexDeclaration(elements, count, stream, stride);
  if (layout != nullptr) charge->SetPerItem(sizeof(o3dVertexElement), count);
  return layout;
}

}  // namespace text_mesh_builder_detail

// Corners 0 to 3 go round the bottom (y = -1) and 4 to 7 round the top in the same order, so
// corner i + 4 lies above corner i.
const float TextMeshBuilder::kCubeVertices[kCubeVertexCount][3] = {{-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, -1, -1},
                                                                   {-1, 1, -1},  {-1, 1, 1},  {1, 1, 1},  {1, 1, -1}};
// Six indices a face, in the order -y, +z, +x, -x, -z, +y. For each triangle (a, b, c) the cross
// product (b - a) x (c - a) points out of the cube; keep that winding when changing an entry.
const uint16_t TextMeshBuilder::kCubeIndices[kCubeIndexCount] = {0, 3, 2, 0, 2, 1, 6, 5, 2, 2, 5, 1, 6, 2, 3, 6, 3, 7,
                                                                 1, 4, 0, 5, 4, 1, 3, 0, 7, 4, 7, 0, 4, 5, 7, 5, 6, 7};

TextMeshBuilder::~TextMeshBuilder() {
  ReleaseBuffers();
  kerning_.Clear();
  // ReleaseBuffers leaves the charges alone, so they are cleared here; a new charge belongs in
  // this list and in ChargedBytes.
  for (MemoryCharge* c : {&singleCharge_, &batchedCharge_, &instancedCharge_, &cubeLayoutCharge_, &glyphIndexCharge_,
                          &cubeVertexCharge_, &cubeIndexCharge_}) {
    c->Clear();
  }
}

o3dDevice* TextMeshBuilder::Device() const { return renderer_ != nullptr ? renderer_->Device() : nullptr; }

uint64_t TextMeshBuilder::ChargedBytes() const {
  return singleCharge_.Amount() + batchedCharge_.Amount() + instancedCharge_.Amount() + cubeLayoutCharge_.Amount() +
         glyphIndexCharge_.Amount() + cubeVertexCharge_.Amount() + cubeIndexCharge_.Amount();
}

// Init calls this on its own because it makes these three itself; the index buffer and cube
// functions release their own objects.
void TextMeshBuilder::ReleaseGlyphLayouts() {
  text_mesh_builder_detail::ReleaseObject(singleLayout_);
  text_mesh_builder_detail::ReleaseObject(batchedLayout_);
  text_mesh_builder_detail::ReleaseObject(instancedLayout_);
}

void TextMeshBuilder::ReleaseBuffers() {
  using text_mesh_builder_detail::ReleaseObject;
  ReleaseGlyphLayouts();
  ReleaseObject(cubeLayout_);
  ReleaseObject(glyphIndices_);
  ReleaseObject(cubeVertices_);
  ReleaseObject(cubeIndices_);
}

void TextMeshBuilder::Init(const TextMeshBuilderDescription& description) {
  using text_mesh_builder_detail::MakeLayout;
  renderer_ = description.renderer;
  glyphCapacity_ = description.glyphCapacity;
  // At four vertices a glyph, 16384 glyphs use the indices 0 to 65535, exactly the 16-bit range.
  if (glyphCapacity_ > kMaxGlyphCapacity) {
    GraphicsLogLine(oStringA::FromFormat("Text mesh glyph capacity %u is above %u (16-bit indices): %u used",
                                         glyphCapacity_, kMaxGlyphCapacity, kMaxGlyphCapacity));
    glyphCapacity_ = kMaxGlyphCapacity;
  }
  // Read after renderer_ is set, because Device() goes through it.
  o3dDevice* device = Device();
  ReleaseGlyphLayouts();
  if (device != nullptr) {
    singleLayout_ = MakeLayout(device, text_mesh_builder_detail::kSingleElements, 2, 1, kSingleStride, &singleCharge_);
    batchedLayout_ =
        MakeLayout(device, text_mesh_builder_detail::kBatchedElements, 2, 1, kBatchedStride, &batchedCharge_);
    instancedLayout_ =
        MakeLayout(device, text_mesh_builder_detail::kInstancedElements, 3, 2, kInstancedStride, &instancedCharge_);
    CreateGlyphIndexBuffer(device, glyphCapacity_);
    CreateCubeBuffers(device);
  }
  // The tables are filled even without a device. Without a kerning description the table keeps
  // what it held.
  fonts_.Fill(description.fonts, description.fontCount);
  if (description.kerning != nullptr) kerning_.Fill(*description.kerning);
}

void TextMeshBuilder::CreateGlyphIndexBuffer(o3dDevice* device, uint32_t capacity) {
  o3dResourceCreationScope creating(device);
  // Released before the checks, so a null device or a capacity of 0 leaves no index buffer behind.
  text_mesh_builder_detail::ReleaseObject(glyphIndices_);
  if (device == nullptr || capacity == 0) return;
  // Clamped here as well as in Init, since this method can be called directly with another
  // capacity.
  if (capacity > kMaxGlyphCapacity) capacity = kMaxGlyphCapacity;
  const uint32_t count = capacity * kIndicesPerGlyph;
  glyphIndices_ = device->CreateIndexBuffer(o3dFormat_R16u_In16, count, 0, "");
  if (glyphIndices_ == nullptr) return;
  if (auto* indices = static_cast<uint16_t*>(glyphIndices_->Lock(0, count, 3))) {
    for (uint32_t q = 0; q < capacity; ++q) {
      // Glyph 2 starts at vertex 8 and gets the indices 8, 9, 11, 11, 9, 10. The last possible
      // glyph, 16383, starts at 65532 and ends at 65535, so the casts lose nothing.
      const uint16_t d = static_cast<uint16_t>(q * kVerticesPerGlyph);
      uint16_t* out = indices + q * kIndicesPerGlyph;
      // The corners run top near, top far, bottom far, bottom near; the two triangles share the
      // diagonal from corner 1 to corner 3. The sinks must keep that corner order.
      out[0] = d;
      out[1] = static_cast<uint16_t>(d + 1);
      out[2] = static_cast<uint16_t>(d + 3);
      out[3] = static_cast<uint16_t>(d + 3);
      out[4] = static_cast<uint16_t>(d + 1);
      out[5] = static_cast<uint16_t>(d + 2);
    }
    o3dStreamBuffer::Unlock(glyphIndices_, count);
  }
  glyphIndexCharge_.Set(glyphIndices_->GetGpuSize());
}

void TextMeshBuilder::CreateCubeBuffers(o3dDevice* device) {
  using text_mesh_builder_detail::ReleaseObject;
  o3dResourceCreationScope creating(device);
  ReleaseObject(cubeLayout_);
  ReleaseObject(cubeVertices_);
  ReleaseObject(cubeIndices_);
  if (device == nullptr) return;
  cubeLayout_ = text_mesh_builder_detail::MakeLayout(device, text_mesh_builder_detail::kCubeElements, 1, 1, kCubeStride,
                                                     &cubeLayoutCharge_);
  // The vertex buffer is made from the layout, so it is skipped when the layout failed; the index
  // buffer below does not depend on either.
  if (cubeLayout_ != nullptr) cubeVertices_ = device->CreateVertexBuffer(cubeLayout_, kCubeVertexCount, 0);
  if (cubeVertices_ != nullptr) {
    if (void* p = cubeVertices_->Lock(0, kCubeVertexCount, 3)) {
      // A plain copy works because a row of three floats is exactly kCubeStride, 12 bytes.
      std::memcpy(p, kCubeVertices, sizeof(kCubeVertices));
      o3dStreamBuffer::Unlock(cubeVertices_, kCubeVertexCount);
    }
    cubeVertexCharge_.Set(cubeVertices_->GetGpuSize());
  }
  cubeIndices_ = device->CreateIndexBuffer(o3dFormat_R16u_In16, kCubeIndexCount, 0);
  if (cubeIndices_ != nullptr) {
    if (void* p = cubeIndices_->Lock(0, kCubeIndexCount, 3)) {
      std::memcpy(p, kCubeIndices, sizeof(kCubeIndices));
      o3dStreamBuffer::Unlock(cubeIndices_, kCubeIndexCount);
    }
    cubeIndexCharge_.Set(cubeIndices_->GetGpuSize());
  }
}

// --- building ------------------------------------------------------------------

namespace text_mesh_builder_detail {

// Layout reports failure through not-a-number bounds, and this is the test for it.
bool AllNumbers(const TextBounds& b) {
  return !std::isnan(b.minX) && !std::isnan(b.minY) && !std::isnan(b.maxX) && !std::isnan(b.maxY);
}

// This count sizes the vertex buffers and the sinks' capacity before any glyph is laid out.
uint32_t GlyphTotal(const std::vector<std::string>& lines) {
  uint32_t n = 0;
  for (const std::string& line : lines) n += TextGlyphs::GlyphCount(line.data(), line.size());
  return n;
}

bool Instanced(const TextMeshItem& item) { return (item.flags & TextMeshItem::kInstancedFlag) != 0; }

}  // namespace text_mesh_builder_detail

TextStyle TextMeshBuilder::MakeStyle(const TextMeshItem& item) {
  TextStyle style;
  style.glyphWidth = item.size * kGlyphScale;
  style.glyphHeight = item.size * kGlyphScale;
  style.spacing = item.spacing;
  style.maxWidth = item.maxWidth;
  style.alignment = static_cast<int32_t>(item.layoutValue);
  style.variant = (item.flags >> 1) & 1;
  style.styleByte = item.flags & 1;
  style.reverse = (item.flags >> 2) & 1;
  return style;
}

// A font missing from the map gives an empty handle, and BuildBatch still goes on with it.
FragmentMaterialHandle TextMeshBuilder::FontMaterial(const char* font, ResourceObject* context) const {
  const StringTripleMap::Texts* texts = fonts_.Find(font);
  if (texts == nullptr) return FragmentMaterialHandle();
  return FragmentMaterialHandle::FromName(texts->first.Text(), context, true);
}

MaterialInstance* TextMeshBuilder::InstanceOf(const FragmentMaterialHandle& material) const {
  return renderer_ != nullptr ? renderer_->GetMaterialInstance(material, nullptr, nullptr, 0, 0) : nullptr;
}

// A kind other than straight or arc never reaches the sink and answers not-a-number bounds, which
// the callers treat as a label without a mesh.
TextBounds TextMeshBuilder::Layout(const TextMeshItem& item, const std::vector<std::string>& lines,
                                   GlyphSink* sink) const {
  const TextStyle style = MakeStyle(item);
  if (item.kind == TextMeshItem::kStraight) return TextLayout::LayoutStraight(kerning_, lines, style, sink);
  if (item.kind == TextMeshItem::kArc) return TextLayout::LayoutArc(kerning_, lines, style, item.arc, sink);
  const float nan = std::nanf("");
  return TextBounds{nan, nan, nan, nan};
}

SingleTextMesh* TextMeshBuilder::BuildSingle(const TextMeshItem& item) {
  o3dDevice* device = Device();
  if (device == nullptr || singleLayout_ == nullptr) return nullptr;
  // Other kinds are turned away before a buffer is made for them.
  if (item.kind != TextMeshItem::kStraight && item.kind != TextMeshItem::kArc) return nullptr;
  const std::vector<std::string> lines = TextMeasure::SplitText(item.text.Text(), glyphCapacity_);
  const uint32_t glyphs = text_mesh_builder_detail::GlyphTotal(lines);
  // The text was cut to the capacity in characters; this refuses an empty text and any count that
  // the shared index buffer could not cover.
  if (glyphs == 0 || glyphs > glyphCapacity_) return nullptr;
  o3dVertexBuffer* buffer = device->CreateVertexBuffer(singleLayout_, glyphs * kVerticesPerGlyph, kMeshBufferUsage);
  if (buffer == nullptr) return nullptr;
  auto* out = static_cast<float*>(buffer->Lock(0, glyphs * kVerticesPerGlyph, 3));
  if (out == nullptr) {
    buffer->Release();
    return nullptr;
  }
  // The capacity equals the glyph count the buffer was made for, which keeps the sink inside the
  // locked range.
  PlainQuadSink sink(out, glyphs);
  const TextBounds bounds = Layout(item, lines, &sink);
  // Unlocked before the bounds are tested, so the buffer is never released while locked.
  o3dStreamBuffer::Unlock(buffer, 0xFFFFFFFFu);
  if (!text_mesh_builder_detail::AllNumbers(bounds)) {
    buffer->Release();
    return nullptr;
  }
  // The item's font text is itself the material name here; batches go through the font map
  // instead.
  const FragmentMaterialHandle material = FragmentMaterialHandle::FromName(item.font.Text(), item.fontContext, true);
  // Two triangles a glyph. On success the buffer is not released here: its reference stays with
  // the mesh.
  return new SingleTextMesh(bounds, buffer, 2 * glyphs, InstanceOf(material));
}

// The items must share one font, as Rebuild's runs do: the material comes from the first item's
// font and context alone. When the arguments, device or layout fail the first test, `valid` is
// left unwritten, so the caller must clear it beforehand.
TextMeshBatch* TextMeshBuilder::BuildBatch(const TextMeshItem* items, uint32_t count, bool instanced, bool* valid) {
  o3dDevice* device = Device();
  o3dVertexDeclaration* layout = instanced ? instancedLayout_ : batchedLayout_;
  if (items == nullptr || count == 0 || device == nullptr || layout == nullptr) return nullptr;
  std::vector<std::vector<std::string>> split(count);
  uint32_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    valid[i] = false;
    split[i] = TextMeasure::SplitText(items[i].text.Text(), glyphCapacity_);
    total += text_mesh_builder_detail::GlyphTotal(split[i]);
  }
  // An oversized batch is refused whole, not cut: with a capacity of 100, labels of 60 and 50
  // glyphs give no mesh for either.
  if (total == 0 || total > glyphCapacity_) return nullptr;
  const FragmentMaterialHandle material = FontMaterial(items[0].font.Text(), items[0].fontContext);
  // An instanced glyph is one record, a batched one four vertices.
  const uint32_t elements = instanced ? total : total * kVerticesPerGlyph;
  o3dVertexBuffer* buffer = device->CreateVertexBuffer(layout, elements, kMeshBufferUsage);
  if (buffer == nullptr) return nullptr;
  auto* out = static_cast<float*>(buffer->Lock(0, elements, 3));
  if (out == nullptr) {
    buffer->Release();
    return nullptr;
  }
  oArray<TextBounds> bounds;
  uint32_t written = 0;
  uint32_t triangles = 0;
  for (uint32_t i = 0; i < count; ++i) {
    TextBounds b;
    if (instanced) {
      // Ten floats a record. Each label gets a fresh sink that starts behind the glyphs already
      // written and may use only what is left.
      InstanceRecordSink sink(out + size_t{written} * 10, total - written);
      b = Layout(items[i], split[i], &sink);
      written += sink.Written();
    } else {
      // Four vertices of six floats make 24 floats a glyph.
      TrianglePairSink sink(out + size_t{written} * 24, total - written);
      // The number of labels accepted so far is this label's number. If the second of three labels
      // is invalid, the first gets 0 and the third 1, matching the bounds, the transforms and the
      // slot words in Rebuild.
      sink.SetLabel(bounds.Count());
      b = Layout(items[i], split[i], &sink);
      written += sink.Written();
      triangles += sink.Triangles();
    }
    // Skipping the append leaves the label number free for the next label.
    if (!text_mesh_builder_detail::AllNumbers(b)) continue;
    valid[i] = true;
    bounds.Append(b);
  }
  o3dStreamBuffer::Unlock(buffer, 0xFFFFFFFFu);
  if (bounds.IsEmpty()) {
    buffer->Release();
    return nullptr;
  }
  // The count passed on is records for an instanced batch and triangles for a quad batch.
  auto* batch =
      new TextMeshBatch(instanced, std::move(bounds), buffer, instanced ? written : triangles, InstanceOf(material));
  // One transform a label, counted from the batch because the local list was moved into it.
  for (uint32_t i = 0; i < batch->bounds.Count(); ++i) batch->transforms.Append(oMatrix44::Identity());
  return batch;
}

TextMeshResult* TextMeshBuilder::Rebuild(const TextMeshItem* items, uint32_t count, uint32_t* slots) {
  using text_mesh_builder_detail::Instanced;
  if (items == nullptr || count == 0) return nullptr;
  // Every item starts without a mesh, so a build that fails below needs no clean-up of its slots.
  for (uint32_t i = 0; i < count; ++i) slots[i] = TextMeshSlot::kNoMesh;
  std::vector<uint32_t> order(count);
  for (uint32_t i = 0; i < count; ++i) order[i] = i;
  // Sorts indices and leaves the items in place, so slot words can go back to the caller's
  // positions. Being stable, it keeps labels of one run in the order given; within a font, items
  // without the instanced flag come first.
  std::stable_sort(order.begin(), order.end(), [items](uint32_t a, uint32_t b) {
    const int byFont = oStringA::CompareNoCase(items[a].font, items[b].font);
    if (byFont != 0) return byFont < 0;
    return Instanced(items[a]) < Instanced(items[b]);
  });
  // Indexed by the drawable kind, the same number that goes into the slot word.
  oArray<TextMeshDrawable*> lists[3];
  size_t run = 0;
  while (run < order.size()) {
    const TextMeshItem& first = items[order[run]];
    size_t end = run + 1;
    // Must group by the same keys as the sort; otherwise one font would fall into several runs.
    while (end < order.size() && oStringA::EqualsNoCase(items[order[end]].font, first.font) &&
           Instanced(items[order[end]]) == Instanced(first)) {
      ++end;
    }
    const uint32_t n = static_cast<uint32_t>(end - run);
    // Only a lone item without the instanced flag becomes a single mesh; a lone instanced item
    // becomes a batch of one. The fonts "A", "b", "a", none instanced, give a quad batch of items
    // 0 and 2 and a single mesh for item 1.
    if (!Instanced(first) && n == 1) {
      if (SingleTextMesh* mesh = BuildSingle(first)) {
        // The count is read before the append, so it is the index the mesh is about to get.
        slots[order[run]] = TextMeshSlot::Make(TextMeshDrawable::kSingle, lists[0].Count(), 0);
        lists[0].Append(mesh);
      }
    } else {
      std::vector<TextMeshItem> runItems;
      // BuildBatch reads a contiguous array, while the run's items may lie apart in the caller's.
      for (size_t k = run; k < end; ++k) runItems.push_back(items[order[k]]);
      // The trailing parentheses clear the flags to false.
      std::unique_ptr<bool[]> valid(new bool[n]());
      bool* flags = valid.get();
      const bool instanced = Instanced(first);
      if (TextMeshBatch* batch = BuildBatch(runItems.data(), n, instanced, flags)) {
        const uint32_t kind = instanced ? TextMeshDrawable::kInstancedBatch : TextMeshDrawable::kQuadBatch;
        uint32_t label = 0;
        for (uint32_t k = 0; k < n; ++k) {
          if (!flags[k]) continue;
          // `label` advances only for accepted labels, in step with the numbering inside
          // BuildBatch; both must skip the same ones.
          slots[order[run + k]] = TextMeshSlot::Make(kind, lists[kind].Count(), label++);
        }
        lists[kind].Append(batch);
      }
    }
    run = end;
  }
  // No empty result is handed out: null tells the caller that no item got a mesh.
  if (lists[0].IsEmpty() && lists[1].IsEmpty() && lists[2].IsEmpty()) return nullptr;
  return new TextMeshResult(&lists[0], &lists[1], &lists[2]);
}
