// Textures (o3dTexture) of four kinds (1D, 2D, volume, cube) with their mip
// chains, their level surfaces and volume levels, and texture bindings (a
// texture paired with a sampler state for the effect layer). The device
// resource is made on first need and can be dropped, recycled (recyclable 2D
// and cube textures hand it to the device's recycled lists), trimmed of its
// largest levels and handed between textures.
//
// Threads: made and referenced on any thread; resources, recycling and
// destruction on the device thread.
// Bad input: sizes beyond 16 bits, more than 15 levels and resources above
// 2 GiB are refused with a report (null); kinds 4-7 never get a resource;
// surfaces and volumes of levels or faces the texture lacks are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_device_object.h"

namespace sd3d {
class Resource;
class ShaderResourceView;
}  // namespace sd3d
class o3dDevice;
class o3dSurface;
class o3dSamplerState;
struct o3dSurfaceGpu;

// Texture flags.
enum : uint16_t {
  kO3dTextureDepthStencil = 0x001,
  kO3dTextureRenderTarget = 0x006,
  kO3dTextureRecyclable = 0x010,
  kO3dTextureCpuWrite = 0x020,
  kO3dTextureCpuRead = 0x040,
  kO3dTextureUnorderedAccess = 0x100,
  kO3dTextureGenerateMips = 0x800,
};

enum o3dTextureKind : uint8_t { o3dTexture1D = 0, o3dTexture2D = 1, o3dTextureVolume = 2, o3dTextureCube = 3 };

// The device resource of a texture and the description recycling matches.
struct o3dTextureGpu {
  sd3d::Resource* resource = nullptr;
  sd3d::ShaderResourceView* view = nullptr;
  uint32_t levels = 0, resourceFormat = 0, viewFormat = 0, usage = 0, cpu = 0, misc = 0, width = 0, height = 0;
  uint32_t size = 0;
};
void o3dReleaseTextureGpu(o3dTextureGpu* record);

// What a volume lock gives (all 0 when the lock failed).
struct o3dLockedBox {
  uint32_t rowPitch;
  uint32_t depthPitch;
  void* bits;
};

// A level of a volume texture. Locks give CPU access to the whole level
// (modes 0 read, 1 read-write, 2 write, 3 discard; no-overwrite is refused):
// default-usage textures through one staging copy of the whole texture,
// shared by the level's overlapping locks and copied back by the last
// unlock. Device thread.
class o3dVolume : public o3dDeviceObject {
 public:
  o3dLockedBox Lock(const uint32_t* box, uint32_t mode);
  void Unlock();
  bool IsLocked() const { return lock_ != nullptr; }
  // Drops the level's record of the texture's resource and makes a new one
  // (the texture calls it when its resource changes).
  void RebuildGpuRecord();
  uint32_t Level() const { return level_; }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  uint32_t Depth() const { return depth_; }

 private:
  friend class o3dTexture;
  o3dVolume(class o3dTexture* texture, uint32_t level, uint32_t w, uint32_t h, uint32_t d)
      : texture_(texture), level_(level), width_(w), height_(h), depth_(d) {}
  ~o3dVolume() override;
  void DropGpuRecord();
  class o3dTexture* texture_;
  uint32_t level_, width_, height_, depth_;
  struct Gpu {
    sd3d::Resource* resource;  // the texture's, with a reference
    sd3d::Resource* staging;
    uint32_t active, largest;
  };
  struct LockRecord {
    sd3d::Resource* mapped;
    uint32_t box[6];
    uint32_t rowPitch, depthPitch;
    void* bits;
  };
  Gpu* gpu_ = nullptr;
  LockRecord* lock_ = nullptr;
  uint8_t lockMode_ = 0;
};

class o3dTexture : public o3dDeviceObject {
 public:
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  uint32_t Depth() const { return depth_; }
  uint32_t Levels() const { return levels_; }
  uint32_t Format() const { return format_; }
  uint16_t Flags() const { return flags_; }
  uint32_t Kind() const { return kind_; }
  uint32_t Faces() const { return kind_ == o3dTextureCube ? 6 : 1; }
  o3dDevice* Device() const { return device_; }

  bool EnsureResource();
  void ReleaseResource();
  bool HasResource() const { return gpu_ != nullptr; }
  uint64_t GetGpuSize() const;
  o3dTextureGpu* Gpu() const { return gpu_; }
  sd3d::ShaderResourceView* View() const { return gpu_ != nullptr ? gpu_->view : nullptr; }
  void SetGpuResource(o3dTextureGpu* record);

  // The surface of a face (slice) and level, with a reference; made on first
  // request. Null for a level or face the texture lacks, and for volumes.
  // The views of a surface that goes are kept with the texture while its
  // resource stays, so asking for the level again each frame makes no new
  // view.
  o3dSurface* GetSurface(uint32_t slice, uint32_t level);
  // How many gone surfaces' views the texture keeps.
  size_t KeptSurfaceViewCount() const { return keptViews_.size(); }
  o3dVolume* GetVolume(uint32_t level);
  // Replaces the resource by one without the `count` largest levels (count
  // reduced while the new top level would be smaller than one block). A copy
  // that cannot be made leaves the texture as it was; false then.
  bool DropTopLevels(uint32_t count);
  // Takes over another texture's resource, sizes, flags, format, levels and
  // kind; `other` is left without a resource.
  void AdoptResource(o3dTexture* other);

 private:
  friend class o3dDevice;
  friend class o3dSurface;
  friend class o3dVolume;
  friend class o3dTextureBindingObject;
  o3dTexture(o3dDevice* device, uint32_t kind, uint32_t format, uint32_t w, uint32_t h, uint32_t d, uint32_t levels,
             uint16_t flags);
  ~o3dTexture() override;
  void DropRecord(bool destroying);
  void GiveSurfaceViews(o3dSurface* surface);
  // A surface that goes hands its views back (kept while they are views of
  // the current resource, else released).
  void KeepSurfaceViews(o3dSurface* surface);
  void ReleaseKeptViews();

  // The views of a face and level whose surface went.
  struct KeptViews {
    uint16_t slice;
    uint8_t level;
    o3dSurfaceGpu* record;
  };

  o3dDevice* device_;
  o3dTextureGpu* gpu_ = nullptr;
  std::vector<o3dSurface*> surfaces_;
  std::vector<KeptViews> keptViews_;
  std::vector<o3dVolume*> volumes_;
  std::vector<class o3dTextureBindingObject*> bindings_;
  uint16_t width_, height_, depth_;
  uint16_t flags_;
  uint8_t format_;
  uint8_t levels_ : 4;
  uint8_t kind_ : 3;
  uint8_t external_ : 1;
};

// A texture and a sampler, shared per pair.
class o3dTextureBindingObject final : public o3dDeviceObject, public o3dTextureBinding {
 public:
  o3dSamplerState* GetSampler() const override { return sampler_; }
  sd3d::ShaderResourceView* GetView() const override { return texture_->View(); }
  const void* GetTexture() const override { return texture_; }
  int32_t GetRefCount() const override { return RefCount(); }
  void AddBindingRef() override { AddRef(); }
  void ReleaseBindingRef() override { Release(); }
  o3dTexture* Texture() const { return texture_; }

 private:
  friend class o3dDevice;
  o3dTextureBindingObject(o3dTexture* texture, o3dSamplerState* sampler);
  ~o3dTextureBindingObject() override;
  o3dTexture* texture_;
  o3dSamplerState* sampler_;
};
