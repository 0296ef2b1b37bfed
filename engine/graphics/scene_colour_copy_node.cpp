/*
 * Draws the texture at the scene input into a render target the node owns, then begins the node's
 * own pass.
 */
#include "engine/graphics/scene_colour_copy_node.h"

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"

SceneColourCopyNode::SceneColourCopyNode(RenderPipeline* owner) : RenderNode(owner) {
  oFragmentRenderManager* manager = owner != nullptr ? owner->Manager() : nullptr;
  if (manager != nullptr) {
    device_ = manager->Device();
    quads_ = manager->quads;
  }
  while (inputPorts.Count() <= kSceneInput) AddInputPort();
}

SceneColourCopyNode::~SceneColourCopyNode() { ReleaseCopy(); }

void SceneColourCopyNode::SetTargetSize(uint32_t width, uint32_t height, uint32_t format, uint32_t sampleCount) {
  RenderNode::SetTargetSize(width, height, format, sampleCount);
  // The copy takes its size from the input only when it is made and is not compared with it at
  // draw time, so dropping it here is what gives a resized pipeline a fitting one.
  ReleaseCopy();
}

void SceneColourCopyNode::ReleaseCopy() {
  if (copy_ == nullptr) return;
  copy_->Release();
  copy_.reset();  // its charges go with it
}

o3dTexture* SceneColourCopyNode::SceneInput() const { return InputTexture(kSceneInput); }

void SceneColourCopyNode::CopyScene() {
  o3dTexture* scene = SceneInput();
  o3dSurface* source = scene != nullptr ? scene->GetSurface(0, 0) : nullptr;
  if (source == nullptr) return;
  if (copy_ == nullptr && device_ != nullptr) {
    auto made = std::make_unique<RenderTargetHolder>();
    // Kept only when creation succeeds; after a failure copy_ stays null and the next draw tries
    // again.
    if (made->Create(device_, source->Format(), source->Width(), source->Height(), 1, false)) copy_ = std::move(made);
  }
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (copy_ != nullptr && context != nullptr) {
    // With no depth surface bound, the quad neither tests nor overwrites the scene's depth.
    context->SetDepthStencil(nullptr);
    copy_->Bind(context, 0);
    context->SetViewport(nullptr);
    if (quads_ != nullptr) {
      quads_->BlitDefaultUV(oVector4(-1.0f, -1.0f, 0.0f, 0.0f), oVector4(1.0f, 1.0f, 0.0f, 0.0f),
                            oVector4(0.0f, 0.0f, 0.0f, 0.0f), oVector4(1.0f, 1.0f, 0.0f, 0.0f), scene);
    }
    copy_->Unbind(context, 0);
  }
  // Gives back the reference taken by GetSurface; a new early return above must do this too.
  source->Release();
}

void SceneColourCopyNode::Render(oFragmentPipelineThreadManager*) {
  // Runs even when there is no runner, and comes first because it binds a target of its own.
  CopyScene();
  RenderPass* runner = pipeline != nullptr ? pipeline->Runner() : nullptr;
  if (runner == nullptr) return;
  o3dSurface* depth = nullptr;
  runner->BeginAndGetTarget(this, &depth);
}
