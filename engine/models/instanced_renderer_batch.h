// omInstancedRendererBatch: the instanced model batch over the first-format
// instanced renderer, through which scenery code (ring and cluster rocks)
// records its copies. A view is bound to the instance set its owner
// registered for it (SetViewSet); a view without one records nothing.
// Begin takes a first-format model record as the LOD table and the level
// as the mesh; 20-byte records go to stream 1 (position, quaternion),
// 24-byte records to stream 2 (position, the value lane, quaternion);
// other sizes are not recorded.
//
// Threads: one view's submission at a time, as the renderer's batches.
#pragma once

#include <cstdint>
#include <map>

#include "engine/models/instanced_model_batch.h"

class omInstancedModelRenderer;
struct InstanceSet;
struct InstancedParameters;
struct InstancedRenderObject;

class omInstancedRendererBatch final : public omInstancedModelBatch {
 public:
  // parameters and renderObject go with every batch begun (the renderer's
  // material bindings and pass records of the drawn models).
  omInstancedRendererBatch(omInstancedModelRenderer* renderer, const InstancedParameters* parameters,
                           const InstancedRenderObject* renderObject, uint32_t passMask = 0xFFFFFFFFu)
      : renderer_(renderer), parameters_(parameters), renderObject_(renderObject), passMask_(passMask) {}

  // The set a view's batches fill (null: forget the view).
  void SetViewSet(const void* view, InstanceSet* set);

  void Bind(const void* view, int32_t index) override;
  void Begin(const void* lodTable, uint32_t lod) override;
  void AddInstance(const void* record, uint32_t bytes) override;
  void AddInstances(const void* records, uint32_t bytes, uint32_t count) override;
  void End() override;

 private:
  omInstancedModelRenderer* renderer_;
  const InstancedParameters* parameters_;
  const InstancedRenderObject* renderObject_;
  uint32_t passMask_;
  std::map<const void*, InstanceSet*> sets_;
};
