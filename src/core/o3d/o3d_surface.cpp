/*
 * Manages the device resource of one image and its CPU locks. The record in gpu_ has one of three
 * sources: the device for a standalone surface, the owning texture for one of its levels, or the
 * swap chain for an external surface; creation and release follow that split. Lock maps the
 * resource itself or a staging copy and notes in lock_ what Unlock has to unmap, copy back and
 * free.
 */
#include "src/core/o3d/o3d_surface.h"

#include <algorithm>

#include "platform/d3d11/sd3d_context.h"
#include "platform/d3d11/sd3d_device.h"
#include "platform/d3d11/sd3d_format.h"
#include "platform/d3d11/sd3d_resource.h"
#include "platform/d3d11/sd3d_view.h"
#include "src/core/o3d/o3d_check_result.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/platform/scoped_lock.h"

void o3dReleaseSurfaceGpu(o3dSurfaceGpu* record) {
  if (record == nullptr) return;
  // Each pointer is tested on its own because records can be partly filled: a swap-chain record
  // has just a resource and a render target view.
  if (record->renderTargetView != nullptr) record->renderTargetView->Release();
  if (record->depthStencilView != nullptr) record->depthStencilView->Release();
  if (record->extraView != nullptr) record->extraView->Release();
  if (record->resource != nullptr) record->resource->Release();
  delete record;
}

// Sizes are kept in 16 bits, the format in 8, the multisample level in 4 and the usage in 12.
// Flags relies on the last three widths to pack its fields without overlap.
o3dSurface::o3dSurface(o3dDevice* device, uint32_t format, uint32_t multisample, uint32_t width, uint32_t height,
                       uint32_t usage, bool external)
    : device_(device),
      width_(static_cast<uint16_t>(width)),
      height_(static_cast<uint16_t>(height)),
      format_(static_cast<uint8_t>(format)),
      multisample_(static_cast<uint8_t>(multisample & 15)),
      usage_(static_cast<uint16_t>(usage & 0xFFF)),
      external_(external) {
  // A swap-chain buffer gets an empty record its owner fills.
  if (external_) gpu_ = new o3dSurfaceGpu();
}

o3dSurface::~o3dSurface() {
  Unlock();
  if (texture_ != nullptr) {
    if (o3dDeviceContext* immediate = device_->GetImmediateContext()) immediate->RemoveSurface(this);
    // The texture's surface list is changed under the device lock. This branch does not release
    // gpu_ itself; it hands the surface to KeepSurfaceViews while the object is still whole.
    oScopedLock<oLockable> guard(device_->Lock());
    auto& list = texture_->surfaces_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    texture_->KeepSurfaceViews(this);
  } else if (device_ != nullptr) {
    if (o3dDeviceContext* immediate = device_->GetImmediateContext()) immediate->RemoveSurface(this);
    DropRecord(true);
    device_->Unlink(this);
  } else {
    o3dReleaseSurfaceGpu(gpu_);
  }
}

uint32_t o3dSurface::Flags() const {
  // For example, format 5, multisample level 2 and usage 0x012 on a surface that is not external
  // and was never locked give 0x01202005.
  return uint32_t{format_} | uint32_t{multisample_} << 12 | uint32_t{lockMode_ & 7u} << 16 |
         (external_ ? 1u << 19 : 0u) | uint32_t{usage_} << 20;
}

bool o3dSurface::EnsureResource() {
  if (HasResource()) return true;
  if (texture_ != nullptr) return texture_->EnsureResource() && HasResource();
  // An external surface cannot make its own resource; it has none until its owner installs a
  // record with SetGpuResource.
  if (device_ == nullptr || external_) return false;
  o3dSurfaceGpu* record = device_->CreateTargetResource(this);
  if (record == nullptr) return false;
  SetGpuResource(record);
  return true;
}

void o3dSurface::SetGpuResource(o3dSurfaceGpu* record) {
  // The surface takes over the record. Passing the current one again must not free it, and null
  // leaves the surface without a record.
  if (record != gpu_) o3dReleaseSurfaceGpu(gpu_);
  gpu_ = record;
  if (device_ != nullptr && device_->GetImmediateContext() != nullptr) {
    device_->GetImmediateContext()->OnSurfaceReplaced(this);
  }
}

void o3dSurface::DropRecord(bool destroying) {
  if (gpu_ == nullptr) return;
  o3dSurfaceGpu* record = gpu_;
  gpu_ = external_ ? new o3dSurfaceGpu() : nullptr;
  if (!external_ && record->resource != nullptr && device_ != nullptr) {
    device_->SubMemory(kO3dMemoryTargets, static_cast<uint32_t>(o3dSurfaceSize(format_, width_, height_)));
    // RecycleTarget takes over the record, so it must not be released here as well. The memory
    // count has already been lowered in both cases.
    if ((usage_ & kO3dUsageRecyclable) != 0) {
      device_->RecycleTarget(record, this, destroying);
      return;
    }
  }
  o3dReleaseSurfaceGpu(record);
}

void o3dSurface::ReleaseResource() {
  if (!HasResource()) return;
  // A texture's surfaces are subresources of one resource, so the request goes to the texture
  // instead of dropping this record alone.
  if (texture_ != nullptr) {
    texture_->ReleaseResource();
    return;
  }
  if (device_ != nullptr && device_->GetImmediateContext() != nullptr)
    device_->GetImmediateContext()->RemoveSurface(this);
  DropRecord();
}

void o3dSurface::SetSize(uint32_t width, uint32_t height) {
  width_ = static_cast<uint16_t>(width);
  height_ = static_cast<uint16_t>(height);
}

sd3d::ShaderResourceView* o3dSurface::CreateShaderView() {
  if (!HasResource() || device_ == nullptr) return nullptr;
  const uint32_t format = o3dShaderViewFormat(o3dFormatViewFormat(format_));
  // Cube and volume levels are viewed as an array of one slice: level 2 of slice 3 gives one mip
  // starting at 2 and one slice starting at 3. The caller owns the returned view and must release
  // it.
  const bool arrayed =
      texture_ != nullptr && (texture_->Kind() == o3dTextureCube || texture_->Kind() == o3dTextureVolume);
  const sd3d::ViewDesc vd = arrayed ? sd3d::ViewDesc{format, sd3d::kViewTexture2DArray, 0, level_, 1, slice_, 1}
                                    : sd3d::ViewDesc{format, sd3d::kViewTexture2D, 0, level_, 1, 0, 0};
  sd3d::ShaderResourceView* view = nullptr;
  sd3d::Device* d3d = device_->GetD3DDevice();
  o3dCheckResult(d3d->CreateShaderResourceView(gpu_->resource, &vd, &view), d3d, "src/core/o3d/o3d_surface", __LINE__);
  return view;
}

namespace {
constexpr const char* kSurfaceSource = "src/core/o3d/o3d_surface";
constexpr uint32_t kResourceMapTypes[5] = {sd3d::kMapRead, sd3d::kMapReadWrite, sd3d::kMapWrite, sd3d::kMapWriteDiscard,
                                           sd3d::kMapWriteNoOverwrite};
constexpr uint32_t kStagingMapTypes[5] = {sd3d::kMapRead, sd3d::kMapReadWrite, sd3d::kMapWrite, sd3d::kMapWrite,
                                          sd3d::kMapWrite};
}  // namespace

o3dLockedRect o3dSurface::Lock(const void*, uint32_t mode) {
  const o3dLockedRect empty{0, nullptr};
  if (mode > 4 || lock_ != nullptr || device_ == nullptr) return empty;
  if (!HasResource()) {
    if (!EnsureResource()) return empty;
    mode = 3;  // new contents need no read
  }
  sd3d::Resource* resource = gpu_->resource;
  if (resource->SampleCount() > 1 || resource->Usage() == sd3d::kUsageImmutable) return empty;
  o3dDeviceContext* immediate = device_->GetImmediateContext();
  if (immediate == nullptr) return empty;
  sd3d::DeviceContext* context = immediate->GetD3DContext();
  sd3d::Device* d3d = device_->GetD3DDevice();
  const uint32_t levels = texture_ != nullptr ? texture_->Levels() : 1;
  // Direct3D numbers subresources slice by slice, each with all its levels: slice 2, level 1 of a
  // texture with 5 levels is 2 * 5 + 1 = 11.
  const uint32_t subresource = uint32_t{slice_} * levels + level_;
  if (subresource >= resource->SubresourceCount()) return empty;
  sd3d::Resource* mapped = resource;
  uint32_t mappedSubresource = subresource;
  // Discard and no-overwrite maps are not valid on a staging resource, so its table turns modes 3
  // and 4 into plain writes.
  uint32_t type = resource->Usage() == sd3d::kUsageStaging ? kStagingMapTypes[mode] : kResourceMapTypes[mode];
  bool staging = false;
  if (resource->Usage() == sd3d::kUsageDefault) {
    const uint32_t block = sd3d::GetFormatLayout(resource->Format()).blockSize;
    sd3d::Texture2DDesc desc{};
    // The copy is at least one block in each direction: a 2 x 1 level of a format with 4 x 4
    // blocks gets a 4 x 4 copy.
    desc.width = std::max<uint32_t>(width_, block);
    desc.height = std::max<uint32_t>(height_, block);
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = resource->Format();
    desc.sampleDesc = {1, 0};
    desc.usage = sd3d::kUsageStaging;
    desc.cpuAccessFlags =
        (mode == 3 ? 0u : uint32_t{sd3d::kCpuAccessRead}) | (mode == 0 ? 0u : uint32_t{sd3d::kCpuAccessWrite});
    sd3d::Texture2D* copy = nullptr;
    // An estimate at 4 bytes a texel whatever the format. It is just passed to the retry helper,
    // clamped to 32 bits, and does not size the texture.
    const uint64_t bytes = uint64_t{desc.width} * desc.height * 4;
    const int32_t r = device_->CreateWithRetry(static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX)),
                                               [&] { return d3d->CreateTexture2D(&desc, nullptr, &copy); });
    if (!o3dCheckResult(r, d3d, kSurfaceSource, __LINE__) || copy == nullptr) return empty;
    // Unlock copies the whole level back, so texels the caller leaves alone must already be in the
    // copy. Mode 3 skips this, and its caller therefore has to write every texel.
    if (mode != 3) context->CopySubresourceRegion(copy, 0, 0, 0, 0, resource, subresource, nullptr);
    mapped = copy;
    mappedSubresource = 0;
    type = kStagingMapTypes[mode];
    staging = true;
  }
  sd3d::MappedSubresource m{};
  const int32_t r = device_->CreateWithRetry(0, [&] { return context->Map(mapped, mappedSubresource, type, 0, &m); });
  if (!o3dCheckResult(r, d3d, kSurfaceSource, __LINE__) || m.data == nullptr) {
    if (staging) mapped->Release();
    return empty;
  }
  // The original subresource is kept even though a staging copy is mapped at 0, because Unlock
  // needs it as the target of the copy. Read locks copy nothing back.
  lock_ = new LockRecord{mapped, subresource, staging, staging && mode != 0};
  lockMode_ = static_cast<uint8_t>(mode);
  return o3dLockedRect{m.rowPitch, m.data};
}

void o3dSurface::Unlock() {
  if (lock_ == nullptr) return;
  LockRecord* record = lock_;
  lock_ = nullptr;
  sd3d::DeviceContext* context = device_->GetImmediateContext()->GetD3DContext();
  const bool staging = record->staging;
  // The unmap has to come before the copy below, as the context cannot copy from a resource that
  // is still mapped.
  context->Unmap(record->mapped, staging ? 0 : record->subresource);
  if (record->copyBack && gpu_ != nullptr && gpu_->resource != nullptr) {
    // The staging copy may be a block larger than the level: copy the level's size.
    const sd3d::Box box{0, 0, 0, width_, height_, 1};
    context->CopySubresourceRegion(gpu_->resource, record->subresource, 0, 0, 0, record->mapped, 0, &box);
  }
  if (staging) record->mapped->Release();
  delete record;
}
