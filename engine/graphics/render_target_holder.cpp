/*
 * Keeps a colour texture, its first surface and an optional depth surface together from creation
 * to release. Create drops the previous set first, so one holder can be remade at another size.
 * Bind and Unbind change only the context and the flag; the holder keeps its references until
 * Release.
 */
#include "engine/graphics/render_target_holder.h"

#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"

RenderTargetHolder::~RenderTargetHolder() {
  Release();
  textureCharge_.Clear();
  depthCharge_.Clear();
}

bool RenderTargetHolder::Create(o3dDevice* device, uint32_t format, uint32_t width, uint32_t height, uint32_t mipLevels,
                                bool withDepth) {
  Release();
  textureCharge_.Clear();
  depthCharge_.Clear();
  if (device == nullptr) return false;
  texture_ = device->CreateTexture(format, width, height, mipLevels, kTextureUsage);
  if (texture_ == nullptr) return false;
  surface_ = texture_->GetSurface(0, 0);
  textureCharge_.Set(texture_->GetGpuSize());
  if (withDepth) {
    depth_ = device->CreateSurface(kDepthFormat, 0, width, height, kDepthUsage);
    // The colour texture made above stays held on this early return, until the next Release,
    // Create or destruction.
    if (depth_ == nullptr) return false;
    // Widening before the multiplication keeps a large pixel count from wrapping at 32 bits.
    depthCharge_.SetPerFormat(kDepthFormat, uint64_t{width} * height);
  }
  return surface_ != nullptr;
}

o3dSurface* RenderTargetHolder::Bind(o3dDeviceContext* context, uint32_t slot) {
  bound_ = true;
  if (context != nullptr) {
    context->SetRenderTarget(slot, surface_);
    context->SetDepthStencil(depth_);
  }
  return surface_;
}

void RenderTargetHolder::Unbind(o3dDeviceContext* context, uint32_t slot) {
  bound_ = false;
  if (context != nullptr && slot != 0) context->SetRenderTarget(slot, nullptr);
}

void RenderTargetHolder::Release() {
  if (surface_ != nullptr) surface_->Release();
  if (texture_ != nullptr) texture_->Release();
  if (depth_ != nullptr) depth_->Release();
  // Nulling the pointers lets Release run again, as when the destructor follows an explicit call.
  surface_ = nullptr;
  texture_ = nullptr;
  depth_ = nullptr;
  bound_ = false;
}
