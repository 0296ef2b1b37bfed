// The drawables of 3D text, made by the text mesh builder and drawn by the
// text-mesh node; each is reference counted (count 1 at creation, deleted
// by the last release).
// - SingleTextMesh: one label's glyph quads in its own vertex buffer, with
//   the label's world transform (not-a-number until the label's owner sets
//   it) and 2 triangles a glyph.
// - TextMeshBatch: the labels of one font in one buffer: glyph quads (a
//   quad batch) or one instance record a glyph (an instanced batch), with
//   one bounds rectangle and one transform for each valid label.
// Each holds its buffer and material instance counted and charges the
// buffer's size; destruction releases both (the buffer through the
// device's deferred-release list off the device thread) and clears the
// charge.
// - TextMeshResult: the three lists of one rebuild (counted references),
//   with the slot word each label got: {list kind, mesh index in that
//   list, label index within its mesh}, or kNoMesh.
//
// Threads: made and released on the RunLoop thread; drawn by render jobs
// while the frame holds them.
#pragma once

#include <cstdint>

#include "engine/streaming/memory_charge.h"
#include "src/core/containers/array.h"
#include "src/core/maths/matrix.h"

class FragmentScene;
class MaterialInstance;
class RenderContext;
class TextMeshNode;
class o3dVertexBuffer;

// Four floats: the minimum and maximum corners of a label's layout (x, y).
struct TextBounds {
  float minX, minY, maxX, maxY;
};

class TextMeshDrawable {
 public:
  enum Kind : uint8_t { kSingle = 0, kQuadBatch = 1, kInstancedBatch = 2 };

  TextMeshDrawable(const TextMeshDrawable&) = delete;
  TextMeshDrawable& operator=(const TextMeshDrawable&) = delete;

  void AddRef() { ++refs_; }
  void Release() {
    if (--refs_ == 0) delete this;
  }
  int32_t RefCount() const { return refs_; }

  Kind kind() const { return kind_; }
  o3dVertexBuffer* Buffer() const { return buffer_; }
  MaterialInstance* Material() const { return material_; }
  uint64_t ChargedBytes() const { return charge_.Amount(); }

 protected:
  // Takes over the creation references of the buffer and the instance.
  TextMeshDrawable(Kind kind, o3dVertexBuffer* buffer, MaterialInstance* material);
  virtual ~TextMeshDrawable();

 private:
  int32_t refs_ = 1;
  Kind kind_;
  o3dVertexBuffer* buffer_;
  MaterialInstance* material_;
  MemoryCharge charge_;
};

class SingleTextMesh final : public TextMeshDrawable {
 public:
  SingleTextMesh(const TextBounds& bounds, o3dVertexBuffer* buffer, uint32_t triangleCount, MaterialInstance* material);

  // The transform with the axis rows' fourth component 0 and the position
  // row's 1.
  oMatrix44 WorldMatrix() const;

  TextBounds bounds;
  // Three axis rows and the position row.
  oMatrix44 transform;
  uint32_t triangleCount;

 private:
  ~SingleTextMesh() override = default;
};

class TextMeshBatch final : public TextMeshDrawable {
 public:
  // `count`: triangles of a quad batch, glyphs of an instanced batch.
  TextMeshBatch(bool instanced, oArray<TextBounds> bounds, o3dVertexBuffer* buffer, uint32_t count,
                MaterialInstance* material);

  bool IsInstanced() const { return kind() == kInstancedBatch; }
  uint32_t TriangleCount() const { return IsInstanced() ? 0 : count; }
  uint32_t GlyphCount() const { return IsInstanced() ? count : 0; }

  oArray<TextBounds> bounds;
  // One per valid label: three rotation rows and the translation.
  oArray<oMatrix44> transforms;
  uint32_t count;

 private:
  ~TextMeshBatch() override = default;
};

// A label's place in a rebuild's result: list kind (bits 30-31; 3 is no
// list), mesh index (bits 15-29) and label index within the mesh (bits
// 0-14).
namespace TextMeshSlot {
constexpr uint32_t kNoMesh = 0xFFFFFFFFu;
constexpr uint32_t kIndexMask = 0x7FFF;
inline uint32_t Make(uint32_t kind, uint32_t mesh, uint32_t label) {
  return kind << 30 | (mesh & kIndexMask) << 15 | (label & kIndexMask);
}
inline uint32_t Kind(uint32_t slot) { return slot >> 30; }
inline uint32_t Mesh(uint32_t slot) { return (slot >> 15) & kIndexMask; }
inline uint32_t Label(uint32_t slot) { return slot & kIndexMask; }
}  // namespace TextMeshSlot

class TextMeshResult {
 public:
  // Takes over the three working lists whole (they are left empty); each
  // element's reference passes to the result.
  TextMeshResult(oArray<TextMeshDrawable*>* singles, oArray<TextMeshDrawable*>* quadBatches,
                 oArray<TextMeshDrawable*>* instancedBatches);
  TextMeshResult(const TextMeshResult&) = delete;
  TextMeshResult& operator=(const TextMeshResult&) = delete;

  void AddRef() { ++refs_; }
  void Release() {
    if (--refs_ == 0) delete this;
  }
  int32_t RefCount() const { return refs_; }

  const oArray<TextMeshDrawable*>& List(uint32_t kind) const { return lists_[kind]; }
  // The layout bounds of the label at `slot`; false (and the invalid,
  // not-a-number bounds) for a slot outside the lists.
  bool LabelBounds(uint32_t slot, TextBounds* out) const;
  // Appends every drawable (single meshes, then quad batches, then
  // instanced batches, in list order) to the node's submissions for the
  // render context's record for the scene, each with a counted reference.
  void SubmitToContext(TextMeshNode* node, RenderContext* context, const FragmentScene* scene = nullptr) const;

 private:
  // The instanced list first, the single list last.
  ~TextMeshResult();
  int32_t refs_ = 1;
  oArray<TextMeshDrawable*> lists_[3];
};
