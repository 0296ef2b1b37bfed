// Instanced quads: many quads of one material in one instanced draw.
// - InstancedQuads holds the shared unit quad and the instanced-quad vertex
//   layout and makes InstancedQuadItems; the instanced-quad component offers
//   it to other code as IInstancedQuads.
// - InstancedQuadItem is a render item over the unit quad (stream 0), its
//   own instance buffer (stream 1, 40-byte records) and the quad's indices;
//   it draws one quad per uploaded instance. Counted: the handle that
//   CreateQuadItem returns holds one use, the last use deletes the item.
// - InstanceBatchSet builds one such item per icon material from a list of
//   icon entries, places every instance on a bone of the owner's model and
//   submits the items to the views of its view mask.
//
// Threads: made on the thread that runs the owner's updates (the device
// objects are created there); the items draw in the pass recorder's jobs.
// Bad input: a material without a loaded resource, a refused item or an
// unknown bone leaves out the run or the instance concerned.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/graphics/instance_quad_record.h"
#include "engine/graphics/screen_quads.h"
#include "engine/renderer/render_item.h"
#include "engine/streaming/memory_charge.h"
#include "src/core/maths/matrix.h"

class FragmentMaterialHandle;
class FragmentScene;
class IModelBones;
struct ModelBonePose;
class ItemFragmentRenderer;
class ResourceObject;
class o3dDevice;
class o3dIndexBuffer;
class o3dVertexBuffer;

class InstancedQuadItem final : public RenderItem {
 public:
  static constexpr uint32_t kTriangleList = 4;

  // Holds a reference to each buffer; the instance buffer's charge is the
  // item's.
  InstancedQuadItem(ItemFragmentRenderer* renderer, const FragmentMaterialHandle& material, o3dVertexBuffer* quad,
                    o3dVertexBuffer* instances, o3dIndexBuffer* indices);
  // Clears the instance buffer's charge, releases the three buffers.
  ~InstancedQuadItem() override;

  void BeginDraw(RenderContext* context) override;
  void Draw(RenderContext* context) override;
  void EndDraw(RenderContext* context) override;

  void AddUse() { ++uses_; }
  // The last use deletes the item.
  void ReleaseUse();

  // Uploads the instance records; the instance count is what went up.
  bool Upload(const InstanceQuadRecord* records, uint32_t count) { return instances_.Upload(records, count); }
  uint32_t InstanceCount() const { return instances_.DrawCount(); }
  o3dVertexBuffer* InstanceVertexBuffer() const { return instanceBuffer_; }

 private:
  o3dVertexBuffer* quad_;
  o3dVertexBuffer* instanceBuffer_;
  o3dIndexBuffer* indices_;
  InstanceBuffer instances_;
  MemoryCharge charge_;
  int32_t uses_ = 0;
};

// A counted handle on an item: one use while it holds the item.
class InstancedQuadHandle {
 public:
  InstancedQuadHandle() = default;
  explicit InstancedQuadHandle(InstancedQuadItem* item);
  InstancedQuadHandle(const InstancedQuadHandle& other) : InstancedQuadHandle(other.item_) {}
  InstancedQuadHandle(InstancedQuadHandle&& other) noexcept : item_(other.item_), valid_(other.valid_) {
    other.item_ = nullptr;
    other.valid_ = 0;
  }
  InstancedQuadHandle& operator=(InstancedQuadHandle other) noexcept {
    std::swap(item_, other.item_);
    std::swap(valid_, other.valid_);
    return *this;
  }
  ~InstancedQuadHandle();

  InstancedQuadItem* Get() const { return item_; }
  bool IsValid() const { return item_ != nullptr && valid_ != 0; }

 private:
  InstancedQuadItem* item_ = nullptr;
  uint8_t valid_ = 0;
};

class IInstancedQuads {
 public:
  static constexpr const char* kInterfaceName = "IInstancedQuads";

  // An item for `count` instances of the material; the empty handle when
  // the material is not loaded, the quad is not made or the instance
  // buffer cannot be.
  virtual InstancedQuadHandle CreateQuadItem(const FragmentMaterialHandle& material, uint32_t count) = 0;
  // The unit quad's extent: (-1, -1) to (1, 1).
  virtual void GetBounds(oVector4* low, oVector4* high) const = 0;

 protected:
  ~IInstancedQuads() = default;
};

class InstancedQuads final : public IInstancedQuads {
 public:
  InstancedQuads() = default;
  ~InstancedQuads() { Shutdown(); }
  InstancedQuads(const InstancedQuads&) = delete;
  InstancedQuads& operator=(const InstancedQuads&) = delete;

  // Makes the unit quad and the instance layout; false when the device
  // makes either incompletely.
  bool Initialise(o3dDevice* device, ItemFragmentRenderer* renderer);
  // Releases the GPU objects (items made keep their own references).
  void Shutdown();

  InstancedQuadHandle CreateQuadItem(const FragmentMaterialHandle& material, uint32_t count) override;
  void GetBounds(oVector4* low, oVector4* high) const override;
  // The renderer that draws the items made from now on (one made later
  // than the device, say).
  void SetRenderer(ItemFragmentRenderer* renderer) { renderer_ = renderer; }
  ItemFragmentRenderer* Renderer() const { return renderer_; }

  const UnitQuadBuffers& Quad() const { return quad_; }
  const InstanceQuadLayout& Layout() const { return layout_; }

 private:
  o3dDevice* device_ = nullptr;
  ItemFragmentRenderer* renderer_ = nullptr;
  UnitQuadBuffers quad_;
  InstanceQuadLayout layout_;
};

// One icon as the batches take it.
struct IconEntry {
  const char* materialName;
  int32_t boneId;
  float size;
  float uvScale[2];
  float uvOffset[2];
};

class InstanceBatchSet {
 public:
  struct Instance {
    int32_t boneId;
    float size;
  };
  struct Batch {
    InstancedQuadHandle item;
    std::vector<Instance> instances;
    std::vector<InstanceQuadRecord> records;
  };

  // The model the icons hang on (may be null: no instance is placed).
  explicit InstanceBatchSet(const IModelBones* bones) : bones_(bones) {}
  // The model of the next build and uploads.
  void SetModel(const IModelBones* bones) { bones_ = bones; }
  const IModelBones* Model() const { return bones_; }

  // Builds a batch per material run (names compared without regard to
  // case) and marks the set built; no entries or no resource context
  // build nothing.
  void Build(const IconEntry* entries, uint32_t count, ResourceObject* context, IInstancedQuads* service);
  // One material's batch.
  void BuildRun(IInstancedQuads* service, ResourceObject* context, const char* materialName,
                const IconEntry* const* entries, uint32_t n);
  // Once a frame: every instance's record follows its bone (position,
  // orientation; size and atlas values kept), then each batch's records go
  // up to its item (at most the buffer's capacity is drawn).
  void Upload();
  // Empties the batches, clears the built flag and the view mask.
  void Clear();
  // Every valid batch item goes to each view (in order) whose fragment mask
  // shares a bit with the set's view mask; each item that went to a view is
  // added once to `submitted` (when given).
  void SubmitToViews(FragmentScene* const* views, const uint32_t* fragmentMasks, uint32_t viewCount,
                     std::vector<const InstancedQuadItem*>* submitted = nullptr) const;

  bool Built() const { return built_; }
  const std::vector<Batch>& Batches() const { return batches_; }
  // The centre and radius of all instances' quads.
  const oVector4& BoundsCentre() const { return centre_; }
  float BoundsRadius() const { return radius_; }

  bool enabled = false;
  uint32_t viewMask = 0;

 private:
  void UpdateBounds(IInstancedQuads* service);
  // The bone's position and orientation into a record.
  static void Place(const ModelBonePose& pose, InstanceQuadRecord* record);

  const IModelBones* bones_;
  std::vector<Batch> batches_;
  bool built_ = false;
  oVector4 centre_ = oVector4::Zero();
  float radius_ = 0.0f;
};
