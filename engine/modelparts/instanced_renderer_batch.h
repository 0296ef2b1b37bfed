// InstancedRendererBatch: the model batcher's draw target over the
// instanced model renderers. A view is named by its fragment scene and is
// bound with every pass bit set.
//
// Over the first-format renderer a part is a ModelRecord, a node one of
// its meshes (present while its buffer is loaded), the draw value the
// render object and the draw pointer the parameter array.
//
// Over the second-format renderer a part is an omModel2Model, a node one
// of its levels (present while the set holds the level's part), the draw
// value the binding's render state (a MaterialRenderState, whose draw
// block gives each material slot's material; null draws nothing) and the
// draw pointer the producer's own (the paint object, a pass value): the
// renderer does not read it. The batches carry no render object, so every
// run draws with pass record 0.
//
// Threads: as the renderer's batch interface (the submission of the view).
#pragma once

#include "engine/modelparts/model_batcher.h"
#include "engine/models/instanced_model_renderer.h"

class omInstancedModel2Renderer;

class InstancedRendererBatch final : public InstancedModelBatch {
 public:
  explicit InstancedRendererBatch(omInstancedModelRenderer* renderer) : renderer_(renderer) {}
  explicit InstancedRendererBatch(omInstancedModel2Renderer* renderer);

  void Bind(uint64_t viewIdentity, int32_t passMask) override;
  void Begin(const void* part, uint32_t startNode, uintptr_t drawValue, const void* drawPointer) override;
  void AddInstances(const ModelInstanceEntry* entries, uint32_t count) override;
  void End() override;
  uint32_t NodeCount(const void* part) const override;
  bool NodePresent(const void* part, uint32_t node) const override;

  bool SecondFormat() const { return model2_ != nullptr; }

 private:
  omInstancedModelRenderer* renderer_;
  omInstancedModel2Renderer* model2_ = nullptr;
  // The open second-format batch's materials by slot (read at End).
  InstancedParameters parameters_;
};
