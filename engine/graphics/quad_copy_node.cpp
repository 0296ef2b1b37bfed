#include "engine/graphics/quad_copy_node.h"

#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/ui/ui_layer_drawer.h"

QuadCopyNode::QuadCopyNode(RenderPipeline* owner, int32_t eye) : RenderNode(owner), eye_(eye) {}

void QuadCopyNode::Bind(RenderView* view, HmdDevice* cameraSource) {
  view_ = view;
  cameraSource_ = cameraSource;
}

void QuadCopyNode::Render(oFragmentPipelineThreadManager*) {
  o3dSurface* colour = nullptr;
  o3dSurface* depth = nullptr;
  if (RenderPass* runner = pipeline != nullptr ? pipeline->Runner() : nullptr) {
    colour = runner->BeginAndGetTarget(this, &depth);
  }
  if (skip) return;
  const float x = eye_ == 1 ? -xOffset : xOffset;
  DrawUiLayer(colour, depth, nullptr, kLayer, nullptr, x, 0.0f, nullptr);
}
