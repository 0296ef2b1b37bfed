// InstancedRendererBatch: the model batcher's draw target over the
// first-format instanced model renderer. A view is named by its fragment
// scene, a part is a ModelRecord, a node one of its meshes (present while
// its buffer is loaded), the draw value the render object and the draw
// pointer the parameter array.
//
// Threads: as the renderer's batch interface (the submission of the view).
#pragma once

#include "engine/modelparts/model_batcher.h"

class omInstancedModelRenderer;

class InstancedRendererBatch final : public InstancedModelBatch {
 public:
  explicit InstancedRendererBatch(omInstancedModelRenderer* renderer) : renderer_(renderer) {}

  void Bind(uint64_t viewIdentity, int32_t passMask) override;
  void Begin(const void* part, uint32_t startNode, uintptr_t drawValue, const void* drawPointer) override;
  void AddInstances(const ModelInstanceEntry* entries, uint32_t count) override;
  void End() override;
  uint32_t NodeCount(const void* part) const override;
  bool NodePresent(const void* part, uint32_t node) const override;

 private:
  omInstancedModelRenderer* renderer_;
};
