/*
 * Forwards the batcher's calls to one of two renderers, chosen by whether model2_ is set. Bind,
 * AddInstances and End go through renderer_ for both formats; Begin, NodeCount and NodePresent
 * branch, because the part and the draw value have different types there. The casts rely on the
 * caller passing parts of the format the batch was constructed for.
 */
#include "engine/modelparts/instanced_renderer_batch.h"

#include "engine/modelparts/material_binding.h"
#include "engine/models/instanced_model2_renderer.h"
#include "engine/models/model2_records.h"
#include "engine/models/model_set_records.h"

InstancedRendererBatch::InstancedRendererBatch(omInstancedModel2Renderer* renderer)
    : renderer_(renderer), model2_(renderer) {}

void InstancedRendererBatch::Bind(uint64_t viewIdentity, int32_t passMask) {
  renderer_->Bind(reinterpret_cast<FragmentScene*>(static_cast<uintptr_t>(viewIdentity)),
                  static_cast<uint32_t>(passMask));
}

void InstancedRendererBatch::Begin(const void* part, uint32_t startNode, uintptr_t drawValue, const void* drawPointer) {
  if (model2_ != nullptr) {
    // The renderer takes each link's material from the parameters when the
    // batch ends, so one array serves every batch in turn.
    const auto* state = reinterpret_cast<const MaterialRenderState*>(drawValue);
    if (state != nullptr) {
      // The copied entries point at materials stored inside the render state, so that state must
      // stay alive until End. Assigning replaces the whole list: after a state with 5 slots, one
      // with 2 leaves exactly 2.
      const auto& table = state->DrawBlock().table;
      parameters_.bindings.assign(table.begin(), table.end());
    } else {
      parameters_.bindings.clear();
    }
    model2_->Begin(static_cast<const omModel2Model*>(part), startNode, &parameters_, nullptr);
    return;
  }
  renderer_->Begin(static_cast<const ModelRecord*>(part), startNode,
                   static_cast<const InstancedParameters*>(drawPointer),
                   reinterpret_cast<const InstancedRenderObject*>(drawValue));
}

void InstancedRendererBatch::AddInstances(const ModelInstanceEntry* entries, uint32_t count) {
  renderer_->AddInstances20(reinterpret_cast<const uint8_t*>(entries), count);
}

void InstancedRendererBatch::End() { renderer_->End(); }

uint32_t InstancedRendererBatch::NodeCount(const void* part) const {
  if (part == nullptr) return 0;
  if (model2_ != nullptr) return static_cast<const omModel2Model*>(part)->levelCount;
  return static_cast<const ModelRecord*>(part)->meshCount;
}

bool InstancedRendererBatch::NodePresent(const void* part, uint32_t node) const {
  if (model2_ != nullptr) {
    const auto* model = static_cast<const omModel2Model*>(part);
    // The range check comes before the index below: with 3 levels, nodes 0 to 2 pass and node 3 is
    // reported as not present.
    if (model == nullptr || node >= model->levelCount || model->levels.IsNull()) return false;
    const omModel2SetHeader* set = model->set.Get();
    return set != nullptr && set->PartPresent(model->levels.Get()[node].part);
  }
  const auto* model = static_cast<const ModelRecord*>(part);
  if (model == nullptr || node >= model->meshCount || model->meshes.IsNull()) return false;
  return !model->meshes.Get()[node].buffer.IsNull();
}
