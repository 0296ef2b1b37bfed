/*
 * Forwards recorded batches to the instanced renderer, after turning the caller's view pointer
 * into the instance set registered for it. Without a renderer the batch calls do nothing.
 */
#include "engine/models/instanced_renderer_batch.h"

#include "engine/models/instanced_model_renderer.h"

void omInstancedRendererBatch::SetViewSet(const void* view, InstanceSet* set) {
  if (set == nullptr) {
    // The map holds plain pointers, so a set's owner must take its view out here before the set
    // goes away.
    sets_.erase(view);
  } else {
    sets_[view] = set;
  }
}

void omInstancedRendererBatch::Bind(const void* view, int32_t) {
  if (renderer_ == nullptr) return;
  const auto at = sets_.find(view);
  // An unregistered view still binds, with null: returning early would leave the renderer on the
  // set of the view bound before.
  renderer_->Bind(at != sets_.end() ? at->second : nullptr, passMask_);
}

void omInstancedRendererBatch::Begin(const void* lodTable, uint32_t lod) {
  if (renderer_ == nullptr) return;
  renderer_->Begin(static_cast<const ModelRecord*>(lodTable), lod, parameters_, renderObject_);
}

void omInstancedRendererBatch::AddInstance(const void* record, uint32_t bytes) {
  if (renderer_ == nullptr || record == nullptr) return;
  if (bytes == 20) {
    renderer_->AddInstances20(static_cast<const uint8_t*>(record), 1);
  } else if (bytes == 24) {
    renderer_->AddInstance(static_cast<const uint8_t*>(record));
  }
}

void omInstancedRendererBatch::AddInstances(const void* records, uint32_t bytes, uint32_t count) {
  if (renderer_ == nullptr || records == nullptr) return;
  if (bytes == 20) {
    renderer_->AddInstances20(static_cast<const uint8_t*>(records), count);
  } else if (bytes == 24) {
    renderer_->AddInstances24(static_cast<const uint8_t*>(records), count);
  }
}

void omInstancedRendererBatch::End() {
  if (renderer_ != nullptr) renderer_->End();
}
