// PostTarget: one render target of the post-processing chains: a texture
// with its first colour surface, an optional depth surface of the same
// size, and an in-use flag. Bind makes it the context's target in a slot
// (and its depth surface the depth-stencil when it has one) and remembers
// what was bound there; Unbind puts that back.
//
// Threads: the device thread. Bad input: a texture the device cannot make
// leaves the record empty (Create is false); a second Bind while bound is
// refused, so the saved targets are never lost; releasing a bound target
// first restores the context it was bound on.
#pragma once

#include <cstdint>

#include "src/core/o3d/o3d_format.h"

class o3dDevice;
class o3dDeviceContext;
class o3dSurface;
class o3dTexture;

class PostTarget {
 public:
  static constexpr uint32_t kDepthFormat = o3dFormat_D24unS8u_In32;

  PostTarget() = default;
  ~PostTarget() { Release(); }
  PostTarget(const PostTarget&) = delete;
  PostTarget& operator=(const PostTarget&) = delete;

  // Releases what the record holds, then makes a render-target texture of
  // `format`, `width` x `height` and `mips` levels with its first surface,
  // and with `withDepth` a depth surface of the same size. False (the record
  // empty) when any of them cannot be made.
  bool Create(o3dDevice* device, uint32_t format, uint32_t width, uint32_t height, uint32_t mips, bool withDepth);
  // The colour surface into render-target `slot`; the depth surface, when
  // there is one, as the depth-stencil. False without a context or surface,
  // or while bound.
  bool Bind(o3dDeviceContext* context, uint32_t slot);
  // Restores what Bind found in `slot` (and the depth-stencil); nothing
  // unless bound on that slot.
  void Unbind(o3dDeviceContext* context, uint32_t slot);
  void Release();

  bool Exists() const { return texture_ != nullptr; }
  bool InUse() const { return inUse_; }
  o3dTexture* Texture() const { return texture_; }
  o3dSurface* Surface() const { return surface_; }
  o3dSurface* DepthSurface() const { return depth_; }
  uint32_t Width() const;
  uint32_t Height() const;

 private:
  o3dTexture* texture_ = nullptr;
  o3dSurface* surface_ = nullptr;
  o3dTexture* depthTexture_ = nullptr;
  o3dSurface* depth_ = nullptr;
  bool inUse_ = false;
  o3dDeviceContext* boundOn_ = nullptr;
  uint32_t boundSlot_ = 0;
  o3dSurface* previous_ = nullptr;
  o3dSurface* previousDepth_ = nullptr;
};
