/*
 * Draws a quad that reads the node's input texture into a target the node owns. The constructor
 * caches the device, the quad renderer, the effect and its parameter handles, and whatever it
 * could not find stays null. Render tests those pointers each time, has EnsureOutput match the
 * target to the input, then sets the parameters and draws. Drawn or not, it ends by beginning the
 * node's own pass.
 */
#include "engine/graphics/normal_map_filter.h"

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_builtin_images.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_system.h"

// Ports are added until index 2 exists, so the count ends at 3 or more and
// InputTexture(kSourceInput) names a real port. An early return below leaves effect_ null, which
// turns drawing off for good.
NormalMapFilter::NormalMapFilter(RenderPipeline* owner) : RenderNode(owner) {
  while (inputPorts.Count() <= kSourceInput) AddInputPort();
  oFragmentRenderManager* manager = owner != nullptr ? owner->Manager() : nullptr;
  if (manager == nullptr) return;
  device_ = manager->Device();
  quads_ = manager->quads;
  const o3dxBuiltinImage* image = o3dxFindBuiltinImage(kEffectName);
  if (image != nullptr && manager->effectSystem != nullptr) {
    effect_ = manager->effectSystem->GetEffect(image->bytes, image->size);
  }
  if (effect_ == nullptr) return;
  // Names match without regard to case: "c_SrcTexture" finds the effect's
  // "c_srcTexture".
  source_ = effect_->FindParameter("c_SrcTexture", false);
  widthRcp_ = effect_->FindParameter("c_widthRCP", false);
  heightRcp_ = effect_->FindParameter("c_heightRCP", false);
  normalStrength_ = effect_->FindParameter("c_normalStrength", false);
}

NormalMapFilter::~NormalMapFilter() {
  if (effect_ != nullptr) effect_->Release();
  effect_ = nullptr;
  if (output_ != nullptr) output_->Release();
}

o3dTexture* NormalMapFilter::GetTexture(uint32_t index) const {
  return index == 0 && output_ != nullptr ? output_->Texture() : nullptr;
}

o3dTexture* NormalMapFilter::SourceTexture() const { return InputTexture(kSourceInput); }

// The output follows the input: made at its format and size, and made anew
// when either changes.
bool NormalMapFilter::EnsureOutput(uint32_t format, uint32_t width, uint32_t height) {
  // The old target is dropped before the new one is tried, so after a failed Create output_ is
  // null, GetTexture(0) gives null and the next enabled draw tries again.
  if (output_ != nullptr) {
    const o3dSurface* surface = output_->Surface();
    if (surface != nullptr && surface->Format() == format && surface->Width() == width && surface->Height() == height) {
      return true;
    }
    output_->Release();
    output_.reset();
  }
  if (device_ == nullptr) return false;
  auto made = std::make_unique<RenderTargetHolder>();
  if (!made->Create(device_, format, width, height, 1, false)) return false;
  output_ = std::move(made);
  return true;
}

void NormalMapFilter::Render(oFragmentPipelineThreadManager*) {
  o3dTexture* input = SourceTexture();
  o3dSurface* surface = input != nullptr ? input->GetSurface(0, 0) : nullptr;
  // EnsureOutput comes last in the condition, so no target is made or replaced while the node is
  // disabled or lacks its effect or quad renderer.
  if (surface != nullptr && enabled_ && effect_ != nullptr && quads_ != nullptr &&
      EnsureOutput(surface->Format(), surface->Width(), surface->Height())) {
    o3dDeviceContext* context = o3dDeviceContext::Current();
    if (context != nullptr) {
      context->SetDepthStencil(nullptr);
      output_->Bind(context, 0);
      context->SetViewport(nullptr);
      if (source_ != nullptr && boundSource_ != input) {
        effect_->SetTexture(source_, input);
        boundSource_ = input;
      }
      // The size of one texel in texture coordinates: an input 1024 wide gives 1/1024, about
      // 0.00098. The cast keeps the division in floating point.
      if (widthRcp_ != nullptr) effect_->SetFloat(widthRcp_, 1.0f / static_cast<float>(surface->Width()));
      if (heightRcp_ != nullptr) effect_->SetFloat(heightRcp_, 1.0f / static_cast<float>(surface->Height()));
      if (normalStrength_ != nullptr) effect_->SetFloat(normalStrength_, kNormalStrength);
      if (oFragmentRenderManager* manager = pipeline != nullptr ? pipeline->Manager() : nullptr) {
        if (manager->effectSystem != nullptr) manager->effectSystem->SetCurrentTechnique(0);
      }
      if (effect_->Apply()) {
        quads_->DrawQuad(oVector4(-1.0f, -1.0f, 0.0f, 0.0f), oVector4(1.0f, 1.0f, 0.0f, 0.0f),
                         oVector4(0.0f, 0.0f, 0.0f, 0.0f), oVector4(1.0f, 1.0f, 0.0f, 0.0f));
        ++draws_;
      }
      // Outside the Apply test, so the target is unbound even when the effect could not be applied
      // and nothing was drawn.
      output_->Unbind(context, 0);
    }
  }
  // Gives back the reference from GetSurface on every path, including those that drew nothing.
  if (surface != nullptr) surface->Release();
  RenderPass* runner = pipeline != nullptr ? pipeline->Runner() : nullptr;
  if (runner == nullptr) return;
  o3dSurface* depth = nullptr;
  runner->BeginAndGetTarget(this, &depth);
}
