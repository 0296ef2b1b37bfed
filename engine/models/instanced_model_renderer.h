// omInstancedModelRenderer: many copies of one first-format model drawn with
// one instanced draw per geometry piece. Game code records instances into
// a view's InstanceSet between Begin and End; each recorded run of a
// stream becomes one InstanceFragment per link of the model's mesh. Per
// pass the renderer keys and sorts the fragments (depth-sorted runs are
// split into one fragment per instance), uploads each stream's records
// with camera-relative positions and draws each group of equal keys with
// one instanced draw.
//
// Instance records (positions in world space, f32): stream 0, 16 bytes:
// position, a vertical-axis rotation {c, s} as signed normalised 16-bit
// values; stream 1, 20 bytes: position, a quaternion as four signed
// normalised 16-bit values; stream 2, 24 bytes: position, uniform scale,
// quaternion.
//
// Made with a fragment render manager it is one of the manager's renderers:
// every scene gets an InstanceSet (SetOf, Bind by scene) that the scene's
// batches fill; per view and pass kind it collects (a material's group and
// technique pass are the ordinal of its render layer, depth-sorted layers
// first), uploads when the view begins and draws layer by layer; the
// instances of depth-sorted runs become fragments of their layer drawn
// through the renderer's fragment callback.
//
// Threads: batches are recorded by the code that submits a view's scene
// (one set per view); collect may run for different views on different
// threads; upload and draw where the view's passes are recorded.
// Bad input: a link whose draw item index is past the model's draw items is
// skipped; draw items of vertex formats without a declaration (0 to 8) are
// not drawn; a failed buffer creation or lock leaves a stream undrawn for
// that view.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/models/model2_draw.h"
#include "engine/models/model_set_records.h"
#include "engine/renderer/fragment.h"
#include "engine/renderer/fragment_renderer.h"

class o3dDevice;
class o3dVertexBuffer;
class o3dVertexDeclaration;

// What a render object gives a pass: the index of its pass record.
struct InstancedRenderObject {
  uint32_t passRecords[Model2Material::kPasses] = {};
};

// The caller's parameter array: two header words, then the material
// bindings that links name by their parameter slot.
struct InstancedParameters {
  uintptr_t header[2] = {0, 0};
  std::vector<const Model2Material*> bindings;

  const Model2Material* Binding(uint32_t slot) const { return slot < bindings.size() ? bindings[slot] : nullptr; }
};

struct InstanceFragment {
  uint32_t key = 0;
  const void* drawItem = nullptr;  // ModelDrawItem or omModel2Stream
  const InstancedRenderObject* renderObject = nullptr;
  uint32_t passRecord = 0;
  const Model2Material* binding = nullptr;
  const Model2MaterialPass* material = nullptr;
  uint32_t passMask = 0;
  uint32_t techniquePass = 0;
  uint32_t stream = 0;
  uint32_t first = 0;
  uint32_t end = 0;
  float bounds[4] = {0, 0, 0, 0};
  uint16_t itemIndex = 0;  // the draw item's place among this frame's items
};

// One instance of a depth-sorted run.
struct InstanceDepthFragment {
  uint32_t depthKey;
  InstanceFragment fragment;
  const uint8_t* record;
};

// One per renderer and view: this frame's runs and records.
struct InstanceSet {
  static constexpr uint32_t kStrides[3] = {16, 20, 24};

  std::vector<InstanceFragment> fragments;
  std::vector<uint8_t> streams[3];
  std::vector<InstanceFragment> sorted;
  std::vector<InstanceDepthFragment> depthSorted;
  // The camera position of the view being drawn (the manager's frame).
  float camera[3] = {0.0f, 0.0f, 0.0f};

  uint32_t Count(uint32_t stream) const { return static_cast<uint32_t>(streams[stream].size() / kStrides[stream]); }
  const uint8_t* Record(uint32_t stream, uint32_t index) const {
    return streams[stream].data() + uint64_t{kStrides[stream]} * index;
  }
};

namespace instanced_detail {
// A record with its position made relative to the camera (strides 16, 20
// and 24).
void WriteRelative(uint8_t* out, const uint8_t* record, uint32_t stride, const float camera[3]);
// `count` consecutive records of one stride, likewise.
void WriteRelativeRun(uint8_t* out, const uint8_t* records, uint32_t count, uint32_t stride, const float camera[3]);
}  // namespace instanced_detail

// The bounding sphere of one instance: the model's sphere centre turned by
// the instance's rotation plus its position, the radius times its scale
// (stream 2).
void InstanceBoundingSphere(uint32_t stream, const uint8_t* record, const float modelSphere[4], float out[4]);

class omInstancedModelRenderer : public FragmentRenderer {
 public:
  static constexpr uint32_t kGeometryFormats = 18;

  // Registers in the manager's first free renderer slot when one is given.
  explicit omInstancedModelRenderer(o3dDevice* device, const char* bufferName = "omInstancedModel_Dynamic",
                                    oFragmentRenderManager* manager = nullptr);
  ~omInstancedModelRenderer() override;
  omInstancedModelRenderer(const omInstancedModelRenderer&) = delete;
  omInstancedModelRenderer& operator=(const omInstancedModelRenderer&) = delete;

  // The geometry declarations of formats 9 to 17 and the three
  // per-instance declarations; false when the device refuses one.
  bool CreateResources();
  o3dVertexDeclaration* GeometryDeclaration(uint32_t format) const {
    return format < kGeometryFormats ? geometry_[format] : nullptr;
  }
  o3dVertexDeclaration* InstanceDeclaration(uint32_t stream) const { return instance_[stream]; }

  // The batch interface.
  void Bind(InstanceSet* set, uint32_t passMask);
  void Begin(const ModelRecord* model, uint32_t meshIndex, const InstancedParameters* parameters,
             const InstancedRenderObject* renderObject);
  void AddInstance(const uint8_t record[24]);
  // `count` 24-byte records one after another, as that many AddInstance.
  void AddInstances24(const uint8_t* records, uint32_t count);
  void AddInstances20(const uint8_t* records, uint32_t count);
  void End();

  // Frame operations.
  virtual void BeginFrame();
  void EndFrame(InstanceSet* const* sets, uint32_t count);
  void EndView();

  // The manager's frame cycle.
  void BeginSubmission() override { BeginFrame(); }
  void EndSubmission() override { frameOpen_ = false; }
  void ReleaseFrameItems() override {}
  // Creates the resources and attaches to the manager's scenes.
  bool Initialise() override;
  void BeginFrame(o3dDevice* device, o3dDeviceContext* context) override { (void)device, (void)context; }
  uint32_t PrepareItems(FragmentScene* scene, PassKind* passKind) override;
  // Uploads the view's instances.
  void BeginView(FragmentScene* scene, PassKind* passKind, o3dDevice* device) override;
  void DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer, uint32_t jobIndex,
                 RenderContext* context) override;
  void EndView(FragmentScene* scene, PassKind* passKind) override;
  void EndFrame() override;
  bool DrawOnWorkers() override { return false; }
  void OnSceneAdded(FragmentScene* scene) override;
  void OnSceneRemoved(FragmentScene* scene) override;
  // The instance set of a scene the renderer is attached to, or null.
  InstanceSet* SetOf(FragmentScene* scene) const;
  // Binds the scene's set (nothing is recorded without one).
  void Bind(FragmentScene* scene, uint32_t passMask);
  // Where the manager's frame draws: null (the default) for the render
  // context of the layer being drawn.
  void SetDrawTarget(Model2DrawTarget* target) { drawTarget_ = target; }
  // The fragment callback: draws the run of this renderer's instance
  // fragments from `fragment` and answers the first fragment of another.
  static Fragment* DrawFragmentRun(void* user, Fragment* fragment, RenderContext* context);

  // Keys, sorts and splits the set's fragments for a pass; answers the
  // union of the technique flags.
  uint32_t Collect(InstanceSet* set, const Model2PassDescription& pass);
  // The batched records of every stream into the instance buffers,
  // camera-relative.
  void Upload(InstanceSet* set, const float cameraPosition[3]);
  // Draws the sorted fragments of technique pass t from where the last
  // call stopped.
  void Draw(InstanceSet* set, uint32_t techniquePass, const float cameraPosition[3], Model2DrawTarget* target);
  // Draws the set's depth-sorted instances one group at a time through the
  // per-instance dynamic buffer.
  void DrawDepthSorted(InstanceSet* set, const float cameraPosition[3], Model2DrawTarget* target);

  uint32_t DistinctItems() const { return distinctItems_; }
  uint32_t Frame() const { return frame_; }
  uint32_t BatchedCount(uint32_t stream) const { return batched_[stream]; }
  o3dVertexBuffer* InstanceBuffer(uint32_t stream) const { return buffers_[stream]; }
  o3dVertexBuffer* DynamicBuffer() const { return dynamic_; }

 protected:
  // Appends the runs of one stream's new records [first, end).
  virtual void Emit(uint32_t stream, uint32_t first, uint32_t end);
  // The geometry of a fragment's draw item.
  struct Geometry {
    o3dIndexBuffer* indexBuffer;
    uint32_t firstIndex;
    o3dVertexBuffer* vertexBuffer;
    uint32_t vertexOffset;
    o3dVertexDeclaration* declaration;
    uint32_t indexCount;
    uint32_t vertexCount;
    bool strip;
  };
  virtual bool GeometryOf(const InstanceFragment& f, Geometry* out) const;
  // Draws a group of depth-sorted instances of one key and stream with
  // camera-relative records: here through the per-instance dynamic buffer.
  virtual void DrawDepthGroup(const InstanceDepthFragment* const* group, uint32_t count, const float camera[3],
                              Model2DrawTarget* target, const Model2MaterialPass** appliedMaterial,
                              uint32_t* appliedMode, uint32_t* appliedPower);
  // The index of a fragment's draw item among this frame's items.
  virtual uint32_t ItemIndex(const InstanceFragment& f) const { return f.itemIndex; }
  void DrawGroup(const InstanceFragment& f, uint32_t instances, uint32_t bufferOffset, o3dVertexBuffer* buffer,
                 Model2DrawTarget* target, const Model2MaterialPass** appliedMaterial, uint32_t* appliedMode,
                 uint32_t* appliedPower);
  void AppendFragment(const void* drawItem, uint32_t parameterSlot, uint32_t stream, uint32_t first, uint32_t end,
                      const float sphere[4], uint16_t itemIndex);

  o3dDevice* device_;
  const char* bufferName_;
  InstanceSet* bound_ = nullptr;
  uint32_t passMask_ = 0;
  uint32_t frame_ = 0;
  const ModelRecord* model_ = nullptr;
  uint32_t meshIndex_ = 0;
  const InstancedParameters* parameters_ = nullptr;
  const InstancedRenderObject* renderObject_ = nullptr;
  uint32_t beginCounts_[3] = {0, 0, 0};
  bool batchOpen_ = false;
  uint32_t distinctItems_ = 0;
  o3dVertexDeclaration* geometry_[kGeometryFormats] = {};
  o3dVertexDeclaration* instance_[3] = {};
  o3dVertexBuffer* buffers_[3] = {};
  uint32_t drawOffsets_[3] = {0, 0, 0};
  uint32_t batched_[3] = {0, 0, 0};
  o3dVertexBuffer* dynamic_ = nullptr;
  uint32_t dynamicOffset_ = 0;
  bool depthThroughDynamic_ = true;  // depth-sorted instances go through dynamic_
  uint64_t depthBytes_ = 0;
  uint64_t depthIndices_ = 0;
  size_t drawPosition_ = 0;
  bool frameOpen_ = false;
  bool frameClosed_ = false;
  std::map<FragmentScene*, std::unique_ptr<InstanceSet>> sets_;
  FragmentCallbackRecord fragmentCallback_{};
  Model2DrawTarget* drawTarget_ = nullptr;
};
