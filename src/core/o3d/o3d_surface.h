// A surface (o3dSurface): one image that can be rendered to, copied or
// sampled: a standalone render target, depth target or staging image, or a
// swap-chain buffer whose resource the device supplies. Its device resource
// is made on first need (EnsureResource) and can be dropped and made again
// (ReleaseResource); recyclable targets hand their resource to the device's
// recycled list for the next surface of the same description.
//
// Threads: made and referenced on any thread; resources, recycling and
// destruction on the device thread.
#pragma once

#include <cstdint>

#include "src/core/o3d/o3d_device_object.h"

namespace sd3d {
class Resource;
class RenderTargetView;
class DepthStencilView;
class ShaderResourceView;
}  // namespace sd3d
class o3dDevice;
class o3dTexture;

// Surface usage bits.
enum : uint32_t {
  kO3dUsageDepthStencil = 0x001,
  kO3dUsageRenderTarget = 0x002,
  kO3dUsageRenderTarget2 = 0x004,
  kO3dUsageRecyclable = 0x010,
  kO3dUsageStaging = 0x040,
  kO3dUsageUnorderedAccess = 0x100,
  kO3dUsageShaderResource = 0x200,
};

// The device resource of a surface and its views, with the description the
// recycled list matches on.
struct o3dSurfaceGpu {
  sd3d::Resource* resource = nullptr;
  sd3d::RenderTargetView* renderTargetView = nullptr;
  sd3d::DepthStencilView* depthStencilView = nullptr;
  sd3d::ShaderResourceView* extraView = nullptr;
  uint32_t viewFormat = 0;
  uint32_t usage = 0;
  uint32_t sampleCount = 1;
  uint32_t width = 0;
  uint32_t height = 0;
};
// Releases the views and the resource and frees the record (null-safe).
void o3dReleaseSurfaceGpu(o3dSurfaceGpu* record);

// What a surface lock gives: the row pitch and the first texel (both 0 when
// the lock failed).
struct o3dLockedRect {
  uint32_t pitch;
  void* bits;
};

class o3dSurface : public o3dDeviceObject {
 public:
  uint32_t Format() const { return format_; }
  uint32_t MultisampleLevel() const { return multisample_; }
  uint32_t Usage() const { return usage_; }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  bool IsExternal() const { return external_; }
  bool IsRenderTarget() const { return (usage_ & (kO3dUsageRenderTarget | kO3dUsageRenderTarget2)) != 0; }
  bool IsDepthStencil() const { return (usage_ & kO3dUsageDepthStencil) != 0; }
  // The packed flag word: format, mip level, multisample level, lock mode,
  // external bit, usage.
  uint32_t Flags() const;
  o3dDevice* Device() const { return device_; }
  // The owning texture (null for standalone surfaces and after the texture
  // was destroyed), the level and the face.
  o3dTexture* Texture() const { return texture_; }
  uint32_t Level() const { return level_; }
  uint32_t Slice() const { return slice_; }

  bool EnsureResource();
  void ReleaseResource();
  bool HasResource() const { return gpu_ != nullptr && gpu_->resource != nullptr; }
  uint32_t GetGpuSize() const { return 0; }
  static constexpr uint32_t kResourceKind = 4;
  // Installs a record (releasing the old one) and tells the immediate context.
  void SetGpuResource(o3dSurfaceGpu* record);
  o3dSurfaceGpu* Gpu() const { return gpu_; }
  sd3d::RenderTargetView* RenderTargetView() const { return gpu_ != nullptr ? gpu_->renderTargetView : nullptr; }
  sd3d::DepthStencilView* DepthStencilView() const { return gpu_ != nullptr ? gpu_->depthStencilView : nullptr; }
  // A shader view of the surface (copies and compute): 2D, or one slice of a
  // 2D array for cube and volume levels, of the surface's level. Null when
  // the surface has no resource or the view cannot be made (reported).
  sd3d::ShaderResourceView* CreateShaderView();
  // CPU access to the whole surface (the rectangle is accepted, not used)
  // with a lock mode 0-4; default-usage resources go through a staging copy
  // that the unlock copies back. Multisampled and immutable surfaces, a
  // second lock and unknown modes give the empty result. Device thread.
  o3dLockedRect Lock(const void* rect, uint32_t mode);
  void Unlock();
  bool IsLocked() const { return lock_ != nullptr; }
  // Size change of a swap-chain buffer (kept in 16 bits).
  void SetSize(uint32_t width, uint32_t height);

 private:
  friend class o3dDevice;
  friend class o3dTexture;
  o3dSurface(o3dDevice* device, uint32_t format, uint32_t multisample, uint32_t width, uint32_t height, uint32_t usage,
             bool external);
  ~o3dSurface() override;
  // Drops the record: recyclable standalone surfaces hand it to the device
  // (trimming the recycled list when the surface is being destroyed).
  void DropRecord(bool destroying = false);

  o3dDevice* device_;
  o3dTexture* texture_ = nullptr;
  uint8_t level_ = 0;
  o3dSurfaceGpu* gpu_ = nullptr;
  uint16_t width_;
  uint16_t height_;
  uint16_t slice_ = 0;
  uint8_t format_;
  uint8_t multisample_;
  uint16_t usage_;
  bool external_;
  uint8_t lockMode_ = 0;
  struct LockRecord {
    sd3d::Resource* mapped;  // the resource, or its staging copy
    uint32_t subresource;
    bool staging;
    bool copyBack;
  };
  LockRecord* lock_ = nullptr;
};
