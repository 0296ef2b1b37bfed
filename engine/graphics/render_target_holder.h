// RenderTargetHolder: one colour texture with its first surface and an
// optional depth surface (D24unS8u), with their video-memory charges, bound
// as render target and depth-stencil of a device context on demand. The
// scene colour copy and the depth-of-field slots keep their copies in such
// holders.
//
// Threads: the RunLoop thread (the device thread); releases from other
// threads go through the device's deferred-release list. Bad input: a
// texture or depth surface the device cannot make leaves its slot empty
// (Create answers false).
#pragma once

#include <cstdint>

#include "engine/streaming/memory_charge.h"

class o3dDevice;
class o3dDeviceContext;
class o3dSurface;
class o3dTexture;

class RenderTargetHolder {
 public:
  static constexpr uint16_t kTextureUsage = 2;
  static constexpr uint32_t kDepthFormat = 87;  // D24unS8u
  static constexpr uint32_t kDepthUsage = 17;

  RenderTargetHolder() = default;
  ~RenderTargetHolder();
  RenderTargetHolder(const RenderTargetHolder&) = delete;
  RenderTargetHolder& operator=(const RenderTargetHolder&) = delete;

  // Releases what it holds, then makes the texture (and the depth surface)
  // and sets the charges.
  bool Create(o3dDevice* device, uint32_t format, uint32_t width, uint32_t height, uint32_t mipLevels, bool withDepth);
  // Sets the colour surface as render target `slot` and the depth surface as
  // depth-stencil; answers the colour surface.
  o3dSurface* Bind(o3dDeviceContext* context, uint32_t slot);
  // Clears the bound flag; render target `slot` is cleared unless it is 0.
  void Unbind(o3dDeviceContext* context, uint32_t slot);
  // Releases the colour surface, the texture and the depth surface, in this
  // order (the charges stay until Create or destruction).
  void Release();

  o3dTexture* Texture() const { return texture_; }
  o3dSurface* Surface() const { return surface_; }
  o3dSurface* Depth() const { return depth_; }
  bool IsBound() const { return bound_; }
  const MemoryCharge& TextureCharge() const { return textureCharge_; }
  const MemoryCharge& DepthCharge() const { return depthCharge_; }

 private:
  o3dTexture* texture_ = nullptr;
  o3dSurface* surface_ = nullptr;
  o3dSurface* depth_ = nullptr;
  bool bound_ = false;
  MemoryCharge textureCharge_;
  MemoryCharge depthCharge_;
};
