/*
 * Runs the registered callbacks and then begins the node's pass, keeping the target that pass
 * returns.
 */
#include "engine/renderer/pre_render_callback_node.h"

#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"

void PreRenderCallbackNode::Register(IPreRenderCallback* callback) { callbacks_.Append(callback); }

void PreRenderCallbackNode::Unregister(IPreRenderCallback* callback) { callbacks_.Remove(callback); }

void PreRenderCallbackNode::Render(oFragmentPipelineThreadManager*) {
  if (oFragmentRenderManager* manager = pipeline != nullptr ? pipeline->Manager() : nullptr) {
    // Count is read on every turn, so a callback appended during the loop is still called in this
    // frame.
    for (uint32_t i = 0; i < callbacks_.Count(); ++i) {
      if (callbacks_[i] != nullptr) callbacks_[i]->PreRender(*manager);
    }
  }
  // Cleared first, so that without a runner LastTarget gives null and not the previous frame's
  // surface.
  lastTarget_ = nullptr;
  if (RenderPass* runner = pipeline != nullptr ? pipeline->Runner() : nullptr) {
    o3dSurface* depth = nullptr;
    lastTarget_ = runner->BeginAndGetTarget(this, &depth);
  }
}
