#include "engine/modelparts/instanced_renderer_batch.h"

#include "engine/models/instanced_model_renderer.h"
#include "engine/models/model_set_records.h"

void InstancedRendererBatch::Bind(uint64_t viewIdentity, int32_t passMask) {
  renderer_->Bind(reinterpret_cast<FragmentScene*>(static_cast<uintptr_t>(viewIdentity)),
                  static_cast<uint32_t>(passMask));
}

void InstancedRendererBatch::Begin(const void* part, uint32_t startNode, uintptr_t drawValue, const void* drawPointer) {
  renderer_->Begin(static_cast<const ModelRecord*>(part), startNode,
                   static_cast<const InstancedParameters*>(drawPointer),
                   reinterpret_cast<const InstancedRenderObject*>(drawValue));
}

void InstancedRendererBatch::AddInstances(const ModelInstanceEntry* entries, uint32_t count) {
  renderer_->AddInstances20(reinterpret_cast<const uint8_t*>(entries), count);
}

void InstancedRendererBatch::End() { renderer_->End(); }

uint32_t InstancedRendererBatch::NodeCount(const void* part) const {
  return part != nullptr ? static_cast<const ModelRecord*>(part)->meshCount : 0;
}

bool InstancedRendererBatch::NodePresent(const void* part, uint32_t node) const {
  const auto* model = static_cast<const ModelRecord*>(part);
  if (model == nullptr || node >= model->meshCount || model->meshes.IsNull()) return false;
  return !model->meshes.Get()[node].buffer.IsNull();
}
