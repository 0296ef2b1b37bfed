/*
 * Makes a colour target with optional depth, and swaps it in and out of a context. Each Bind is
 * closed by an Unbind with the same context and slot, or by Release, which Create and the
 * destructor also go through.
 */
#include "engine/renderer/post_target.h"

#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"

bool PostTarget::Create(o3dDevice* device, uint32_t format, uint32_t width, uint32_t height, uint32_t mips,
                        bool withDepth) {
  // The old target goes first, so a call refused for a null device or zero size also leaves the
  // record empty.
  Release();
  if (device == nullptr || width == 0 || height == 0) return false;
  texture_ = device->CreateTexture(format, width, height, mips, kO3dTextureRenderTarget);
  if (texture_ != nullptr) surface_ = texture_->GetSurface(0, 0);
  if (withDepth && surface_ != nullptr) {
    // The depth texture has a single level, whatever mips says.
    depthTexture_ = device->CreateTexture(kDepthFormat, width, height, 1, kO3dTextureDepthStencil);
    if (depthTexture_ != nullptr) depth_ = depthTexture_->GetSurface(0, 0);
  }
  // A failed texture leaves its surface null, so testing surfaces covers both steps. Release then
  // drops whatever was made, such as the colour half when depth failed.
  if (surface_ == nullptr || (withDepth && depth_ == nullptr)) {
    Release();
    return false;
  }
  return true;
}

bool PostTarget::Bind(o3dDeviceContext* context, uint32_t slot) {
  if (context == nullptr || surface_ == nullptr || inUse_) return false;
  // The current targets must be read before the calls below replace them.
  previous_ = context->GetRenderTarget(slot);
  previousDepth_ = context->GetDepthStencil();
  context->SetRenderTarget(slot, surface_);
  if (depth_ != nullptr) context->SetDepthStencil(depth_);
  inUse_ = true;
  boundOn_ = context;
  boundSlot_ = slot;
  return true;
}

void PostTarget::Unbind(o3dDeviceContext* context, uint32_t slot) {
  // A call for another context or slot is ignored, and the target stays bound.
  if (!inUse_ || context != boundOn_ || slot != boundSlot_) return;
  context->SetRenderTarget(slot, previous_);
  if (depth_ != nullptr) context->SetDepthStencil(previousDepth_);
  inUse_ = false;
  boundOn_ = nullptr;
  previous_ = previousDepth_ = nullptr;
}

void PostTarget::Release() {
  // A context still drawing into the target gets its old targets back
  // before the surfaces go.
  if (inUse_) Unbind(boundOn_, boundSlot_);
  // Surfaces are released before the textures they came from. Going through member addresses also
  // nulls the members, so a repeated Release finds nothing.
  for (o3dSurface** s : {&surface_, &depth_}) {
    if (*s != nullptr) (*s)->Release();
    *s = nullptr;
  }
  for (o3dTexture** t : {&texture_, &depthTexture_}) {
    if (*t != nullptr) (*t)->Release();
    *t = nullptr;
  }
}

uint32_t PostTarget::Width() const { return texture_ != nullptr ? texture_->Width() : 0; }
uint32_t PostTarget::Height() const { return texture_ != nullptr ? texture_->Height() : 0; }
