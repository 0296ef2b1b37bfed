// omInstancedModel2Renderer: instanced copies of second-format models,
// through the batch interface, instance streams, sets, keys, uploads and
// draws of omInstancedModelRenderer. A batch names a model and a level
// (moved forward to the first level whose part is present, the last level
// at the most); each stream link of the level becomes a run; the frame's
// distinct streams are kept in one array sorted by address, a stream's
// place in it being its item index. Streams draw with their part's buffers
// and their vertex format's main declaration, as strips or lists.
//
// Instances of depth-sorted runs are written into transient vertices of
// the device context.
//
// Threads and bad input as omInstancedModelRenderer; a link whose stream
// index is past the model's streams is skipped.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/models/instanced_model_renderer.h"
#include "engine/models/model2_records.h"

class omInstancedModel2Renderer : public omInstancedModelRenderer {
 public:
  explicit omInstancedModel2Renderer(o3dDevice* device, oFragmentRenderManager* manager = nullptr);

  void Begin(const omModel2Model* model, uint32_t levelIndex, const InstancedParameters* parameters,
             const InstancedRenderObject* renderObject);
  void BeginFrame() override;
  using omInstancedModelRenderer::BeginFrame;
  // The level a batch at levelIndex draws.
  static uint32_t PresentLevel(const omModel2Model* model, uint32_t levelIndex);
  uint32_t BatchLevel() const { return level_; }

 protected:
  void Emit(uint32_t stream, uint32_t first, uint32_t end) override;
  bool GeometryOf(const InstanceFragment& f, Geometry* out) const override;
  uint32_t ItemIndex(const InstanceFragment& f) const override;
  // Through transient vertices of the device context (slot 1); a group
  // whose space cannot be made is skipped with slot 1 unbound.
  void DrawDepthGroup(const InstanceDepthFragment* const* group, uint32_t count, const float camera[3],
                      Model2DrawTarget* target, const Model2MaterialPass** appliedMaterial, uint32_t* appliedMode,
                      uint32_t* appliedPower) override;

 private:
  const omModel2Model* model2_ = nullptr;
  uint32_t level_ = 0;
  std::vector<const omModel2Stream*> items_;
};
