/*
 * Ties the lifetime of text vertex buffers and material instances to counted drawables and hands
 * those drawables to the text-mesh node. A drawable takes over its references in the constructor
 * and gives them back in the destructor. A result takes whole working lists, and slot words index
 * them by kind, so the list order must match the Kind values.
 */
#include "engine/graphics/text_mesh_objects.h"

#include <cmath>
#include <utility>

#include "engine/graphics/text_mesh_node.h"
#include "engine/renderer/material_instance.h"
#include "src/core/o3d/o3d_stream_buffer.h"

TextMeshDrawable::TextMeshDrawable(Kind kind, o3dVertexBuffer* buffer, MaterialInstance* material)
    : kind_(kind), buffer_(buffer), material_(material) {
  // The charge is taken once, so it does not follow a later change in the buffer's size.
  if (buffer_ != nullptr) charge_.Set(buffer_->GetGpuSize());
}

TextMeshDrawable::~TextMeshDrawable() {
  if (buffer_ != nullptr) buffer_->Release();
  buffer_ = nullptr;
  if (material_ != nullptr) material_->Release();
  material_ = nullptr;
  charge_.Clear();
}

SingleTextMesh::SingleTextMesh(const TextBounds& layoutBounds, o3dVertexBuffer* buffer, uint32_t triangles,
                               MaterialInstance* material)
    : TextMeshDrawable(kSingle, buffer, material), bounds(layoutBounds), triangleCount(triangles) {
  const float nan = std::nanf("");
  for (oVector4& row : transform.rows) row = oVector4(nan, nan, nan, 0.0f);
  transform.translation = oVector4(nan, nan, nan, nan);
}

oMatrix44 SingleTextMesh::WorldMatrix() const {
  float row[4];
  oMatrix44 world;
  for (int i = 0; i < 4; ++i) {
    transform.Row(i).Store(row);
    // The stored fourth components are ignored, so values left there by the constructor never
    // reach the world matrix.
    world.Row(i) = oVector4(row[0], row[1], row[2], i == 3 ? 1.0f : 0.0f);
  }
  return world;
}

TextMeshBatch::TextMeshBatch(bool instanced, oArray<TextBounds> itemBounds, o3dVertexBuffer* buffer, uint32_t n,
                             MaterialInstance* material)
    : TextMeshDrawable(instanced ? kInstancedBatch : kQuadBatch, buffer, material),
      bounds(std::move(itemBounds)),
      count(n) {}

TextMeshResult::TextMeshResult(oArray<TextMeshDrawable*>* singles, oArray<TextMeshDrawable*>* quadBatches,
                               oArray<TextMeshDrawable*>* instancedBatches) {
  oArray<TextMeshDrawable*>* given[3] = {singles, quadBatches, instancedBatches};
  for (int i = 0; i < 3; ++i) {
    // A null list leaves its place empty, so the other lists keep the index that equals their
    // kind.
    if (given[i] != nullptr) lists_[i] = std::move(*given[i]);
  }
}

TextMeshResult::~TextMeshResult() {
  for (int i = 2; i >= 0; --i) {
    // This drops one reference per element; a drawable that is still held elsewhere outlives the
    // result.
    for (TextMeshDrawable* d : lists_[i]) d->Release();
    lists_[i].Clear();
  }
}

bool TextMeshResult::LabelBounds(uint32_t slot, TextBounds* out) const {
  const float nan = std::nanf("");
  *out = TextBounds{nan, nan, nan, nan};
  const uint32_t kind = TextMeshSlot::Kind(slot);
  // kNoMesh shifts down to kind 3 and stops here, before it could index lists_. A slot of
  // 0x40010005 passes as kind 1, mesh 2, label 5.
  if (kind > TextMeshDrawable::kInstancedBatch) return false;
  const uint32_t mesh = TextMeshSlot::Mesh(slot);
  if (mesh >= lists_[kind].Count()) return false;
  const TextMeshDrawable* drawable = lists_[kind][mesh];
  // A single mesh has one bounds rectangle, so the slot's label index is not looked at.
  if (kind == TextMeshDrawable::kSingle) {
    *out = static_cast<const SingleTextMesh*>(drawable)->bounds;
    return true;
  }
  const auto* batch = static_cast<const TextMeshBatch*>(drawable);
  const uint32_t label = TextMeshSlot::Label(slot);
  if (label >= batch->bounds.Count()) return false;
  *out = batch->bounds[label];
  return true;
}

void TextMeshResult::SubmitToContext(TextMeshNode* node, RenderContext* context, const FragmentScene* scene) const {
  if (node == nullptr) return;
  for (const auto& list : lists_) {
    for (TextMeshDrawable* d : list) node->Submit(context, d, scene);
  }
}
