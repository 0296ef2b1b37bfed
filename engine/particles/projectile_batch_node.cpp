/*
 * Keeps a list of draw callbacks without duplicates and, on each render, begins the node's pass
 * before running them.
 */
#include "engine/particles/projectile_batch_node.h"

#include <algorithm>

#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"

void ProjectileBatchNode::AddCallback(DrawCallback* callback) {
  if (callback == nullptr || std::find(callbacks_.begin(), callbacks_.end(), callback) != callbacks_.end()) return;
  callbacks_.push_back(callback);
}

void ProjectileBatchNode::RemoveCallback(DrawCallback* callback) {
  callbacks_.erase(std::remove(callbacks_.begin(), callbacks_.end(), callback), callbacks_.end());
}

void ProjectileBatchNode::Render(oFragmentPipelineThreadManager*) {
  if (RenderPass* runner = pipeline != nullptr ? pipeline->Runner() : nullptr) {
    o3dSurface* depth = nullptr;
    runner->BeginAndGetTarget(this, &depth);
  }
  // A callback may remove itself while it draws.
  const std::vector<DrawCallback*> current = callbacks_;
  // Walking the copy keeps the loop valid when Draw changes callbacks_. The look-up in the live
  // list skips a callback that an earlier one removed.
  for (DrawCallback* callback : current) {
    if (std::find(callbacks_.begin(), callbacks_.end(), callback) != callbacks_.end()) callback->Draw(*this);
  }
}
