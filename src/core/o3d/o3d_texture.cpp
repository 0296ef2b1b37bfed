#include "src/core/o3d/o3d_texture.h"

#include <algorithm>

#include "platform/d3d11/sd3d_context.h"
#include "platform/d3d11/sd3d_device.h"
#include "platform/d3d11/sd3d_resource.h"
#include "platform/d3d11/sd3d_view.h"
#include "src/core/o3d/o3d_check_result.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/o3d/o3d_state_objects.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/platform/scoped_lock.h"

namespace {

constexpr const char* kTextureSource = "src/core/o3d/o3d_texture";
constexpr uint64_t kMaxResourceBytes = uint64_t{1} << 31;

}  // namespace

void o3dReleaseTextureGpu(o3dTextureGpu* record) {
  if (record == nullptr) return;
  if (record->view != nullptr) record->view->Release();
  if (record->resource != nullptr) record->resource->Release();
  delete record;
}

o3dVolume::~o3dVolume() {
  while (lock_ != nullptr) Unlock();
  DropGpuRecord();
  if (texture_ != nullptr) {
    auto& list = texture_->volumes_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    texture_->Release();
  }
}

o3dTexture::o3dTexture(o3dDevice* device, uint32_t kind, uint32_t format, uint32_t w, uint32_t h, uint32_t d,
                       uint32_t levels, uint16_t flags)
    : device_(device),
      width_(static_cast<uint16_t>(w)),
      height_(static_cast<uint16_t>(h)),
      depth_(static_cast<uint16_t>(d)),
      flags_(flags),
      format_(static_cast<uint8_t>(format)),
      levels_(levels & 15),
      kind_(kind & 7),
      external_(0) {}

o3dTexture::~o3dTexture() {
  DropRecord(true);
  for (o3dVolume* v : volumes_) v->texture_ = nullptr;
  for (o3dSurface* s : surfaces_) {
    // The caller's reference keeps the surface; it no longer has a texture.
    o3dReleaseSurfaceGpu(s->gpu_);
    s->gpu_ = nullptr;
    s->texture_ = nullptr;
    s->device_ = nullptr;
  }
  device_->Unlink(this);
}

uint64_t o3dTexture::GetGpuSize() const {
  if (kind_ == o3dTextureVolume) return o3dVolumeSize(format_, width_, height_, depth_, levels_);
  return o3dTextureSize(format_, width_, height_, levels_, Faces());
}

bool o3dTexture::EnsureResource() {
  if (gpu_ != nullptr) return true;
  o3dTextureGpu* record = device_->CreateTextureResource(this);
  if (record == nullptr) return false;
  SetGpuResource(record);
  return true;
}

void o3dTexture::GiveSurfaceViews(o3dSurface* surface) {
  o3dReleaseSurfaceGpu(surface->gpu_);
  surface->gpu_ = nullptr;
  if (gpu_ == nullptr) return;
  // The views an earlier surface of this face and level left.
  for (auto it = keptViews_.begin(); it != keptViews_.end(); ++it) {
    if (it->slice != surface->slice_ || it->level != surface->level_) continue;
    o3dSurfaceGpu* kept = it->record;
    keptViews_.erase(it);
    if (kept->resource != gpu_->resource) {
      o3dReleaseSurfaceGpu(kept);
      break;
    }
    surface->gpu_ = kept;
    if (o3dDeviceContext* immediate = device_->GetImmediateContext()) immediate->OnSurfaceReplaced(surface);
    return;
  }
  sd3d::Device* d3d = device_->GetD3DDevice();
  const uint32_t viewFormat = o3dFormatViewFormat(format_);
  o3dSurfaceGpu* record = new o3dSurfaceGpu();
  record->resource = gpu_->resource;
  record->resource->AddRef();
  const bool arrayed = kind_ == o3dTextureCube || kind_ == o3dTextureVolume;
  if ((surface->usage_ & (kO3dUsageRenderTarget | kO3dUsageRenderTarget2)) != 0) {
    sd3d::ViewDesc vd{viewFormat, sd3d::kViewTexture2D, surface->level_, 0, 0, 0, 0};
    if (kind_ == o3dTextureCube)
      vd = {viewFormat, sd3d::kViewTexture2DArray, surface->level_, 0, 0, surface->slice_, 1};
    if (kind_ == o3dTextureVolume) vd = {viewFormat, sd3d::kViewTexture3D, surface->level_, 0, 0, surface->slice_, 1};
    o3dCheckResult(d3d->CreateRenderTargetView(record->resource, &vd, &record->renderTargetView), d3d, kTextureSource,
                   __LINE__);
  }
  if ((surface->usage_ & kO3dUsageDepthStencil) != 0) {
    const sd3d::ViewDesc vd = arrayed
                                  ? sd3d::ViewDesc{viewFormat, sd3d::kViewTexture2DArray, 0, 0, 0, surface->slice_, 1}
                                  : sd3d::ViewDesc{viewFormat, sd3d::kViewTexture2D, 0, 0, 0, 0, 0};
    o3dCheckResult(d3d->CreateDepthStencilView(record->resource, &vd, &record->depthStencilView), d3d, kTextureSource,
                   __LINE__);
  }
  surface->gpu_ = record;
  if (o3dDeviceContext* immediate = device_->GetImmediateContext()) immediate->OnSurfaceReplaced(surface);
}

void o3dTexture::KeepSurfaceViews(o3dSurface* surface) {
  o3dSurfaceGpu* record = surface->gpu_;
  surface->gpu_ = nullptr;
  if (record == nullptr) return;
  if (gpu_ == nullptr || record->resource != gpu_->resource) {
    o3dReleaseSurfaceGpu(record);
    return;
  }
  keptViews_.push_back({surface->slice_, surface->level_, record});
}

void o3dTexture::ReleaseKeptViews() {
  for (const KeptViews& kept : keptViews_) o3dReleaseSurfaceGpu(kept.record);
  keptViews_.clear();
}

void o3dTexture::SetGpuResource(o3dTextureGpu* record) {
  if (record != gpu_) ReleaseKeptViews();
  if (record != gpu_) o3dReleaseTextureGpu(gpu_);
  gpu_ = record;
  if (o3dDeviceContext* immediate = device_->GetImmediateContext()) immediate->OnTextureReplaced(this);
  for (o3dSurface* s : surfaces_) GiveSurfaceViews(s);
  for (o3dVolume* v : volumes_) v->RebuildGpuRecord();
}

void o3dTexture::DropRecord(bool destroying) {
  ReleaseKeptViews();
  for (o3dSurface* s : surfaces_) {
    if (o3dDeviceContext* immediate = device_->GetImmediateContext()) immediate->RemoveSurface(s);
    o3dReleaseSurfaceGpu(s->gpu_);
    s->gpu_ = nullptr;
  }
  if (gpu_ == nullptr) return;
  o3dTextureGpu* record = gpu_;
  gpu_ = nullptr;
  device_->SubMemory(kO3dMemoryTextures, record->size);
  const bool recyclable =
      (flags_ & kO3dTextureRecyclable) != 0 && external_ == 0 && (kind_ == o3dTexture2D || kind_ == o3dTextureCube);
  if (recyclable) {
    device_->RecycleTexture(record, this, destroying);
  } else {
    o3dReleaseTextureGpu(record);
  }
  if (o3dDeviceContext* immediate = device_->GetImmediateContext()) immediate->OnTextureReplaced(this);
}

void o3dTexture::ReleaseResource() {
  if (external_ != 0) return;
  DropRecord(false);
}

o3dSurface* o3dTexture::GetSurface(uint32_t slice, uint32_t level) {
  if (level >= levels_ || slice >= Faces() || kind_ == o3dTextureVolume) return nullptr;
  oScopedLock<oLockable> guard(device_->Lock());
  for (o3dSurface* s : surfaces_) {
    if (s->level_ == level && s->slice_ == slice) {
      s->AddRef();
      return s;
    }
  }
  const uint32_t w = std::max(1u, uint32_t{width_} >> level), h = std::max(1u, uint32_t{height_} >> level);
  o3dSurface* surface = new o3dSurface(device_, format_, 0, w, h, flags_ & ~uint32_t{kO3dTextureRecyclable}, false);
  surface->texture_ = this;
  surface->level_ = static_cast<uint8_t>(level);
  surface->slice_ = static_cast<uint16_t>(slice);
  surfaces_.push_back(surface);
  if (gpu_ != nullptr) GiveSurfaceViews(surface);
  return surface;
}

o3dVolume* o3dTexture::GetVolume(uint32_t level) {
  if (kind_ != o3dTextureVolume || level >= levels_) return nullptr;
  oScopedLock<oLockable> guard(device_->Lock());
  for (o3dVolume* v : volumes_) {
    if (v->level_ == level) {
      v->AddRef();
      return v;
    }
  }
  // A volume level keeps its texture alive: it must not outlive it.
  AddRef();
  o3dVolume* volume = new o3dVolume(this, level, std::max(1u, uint32_t{width_} >> level),
                                    std::max(1u, uint32_t{height_} >> level), std::max(1u, uint32_t{depth_} >> level));
  volumes_.push_back(volume);
  return volume;
}

bool o3dTexture::DropTopLevels(uint32_t count) {
  const o3dFormatInfo& info = o3dGetFormatInfo(format_);
  while (count > 0 && ((uint32_t{width_} >> count) < (1u << info.blockWidthLog2) ||
                       (uint32_t{height_} >> count) < (1u << info.blockHeightLog2))) {
    --count;
  }
  if (count == 0 || count >= levels_ || kind_ == o3dTextureVolume) return false;
  const uint32_t newLevels = levels_ - count;
  o3dTexture* replacement =
      device_->MakeTexture(kind_, format_, std::max(1u, uint32_t{width_} >> count),
                           kind_ == o3dTexture1D ? 1u : std::max(1u, uint32_t{height_} >> count),
                           kind_ == o3dTextureCube ? std::max(1u, uint32_t{width_} >> count) : 0u, newLevels, 0);
  if (replacement == nullptr) return false;
  sd3d::DeviceContext* context = device_->GetD3DImmediateContext();
  for (uint32_t face = 0; face < Faces(); ++face) {
    for (uint32_t j = 0; j < newLevels; ++j) {
      o3dSurface* from = GetSurface(face, count + j);
      o3dSurface* to = replacement->GetSurface(face, j);
      const bool ok = from != nullptr && to != nullptr && to->EnsureResource() && from->HasResource();
      if (ok) {
        context->CopySubresourceRegion(to->Gpu()->resource, face * newLevels + j, 0, 0, 0, from->Gpu()->resource,
                                       face * levels_ + count + j, nullptr);
      }
      if (from != nullptr) from->Release();
      if (to != nullptr) to->Release();
      if (!ok) {
        // The copy stopped: the texture stays as it was.
        replacement->Release();
        return false;
      }
    }
  }
  AdoptResource(replacement);
  replacement->Release();
  return true;
}

void o3dTexture::AdoptResource(o3dTexture* other) {
  DropRecord(false);
  o3dTextureGpu* record = other->gpu_;
  other->ReleaseKeptViews();
  for (o3dSurface* s : other->surfaces_) {
    o3dReleaseSurfaceGpu(s->gpu_);
    s->gpu_ = nullptr;
  }
  other->gpu_ = nullptr;
  width_ = other->width_;
  height_ = other->height_;
  depth_ = other->depth_;
  flags_ = other->flags_;
  format_ = other->format_;
  levels_ = other->levels_;
  kind_ = other->kind_;
  external_ = other->external_;
  // Level surfaces of the old chain no longer match it.
  for (o3dSurface* s : surfaces_) {
    if (s->level_ >= levels_) continue;
    s->width_ = static_cast<uint16_t>(std::max(1u, uint32_t{width_} >> s->level_));
    s->height_ = static_cast<uint16_t>(std::max(1u, uint32_t{height_} >> s->level_));
  }
  SetGpuResource(record);
}

o3dTextureBindingObject::o3dTextureBindingObject(o3dTexture* texture, o3dSamplerState* sampler)
    : texture_(texture), sampler_(sampler) {
  texture_->AddRef();
  if (sampler_ != nullptr) sampler_->AddRef();
}

o3dTextureBindingObject::~o3dTextureBindingObject() {
  {
    oScopedLock<oLockable> guard(texture_->device_->Lock());
    auto& list = texture_->bindings_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  if (sampler_ != nullptr) sampler_->Release();
  texture_->Release();
}

// ---- device side ----

o3dTexture* o3dDevice::MakeTexture(uint32_t kind, uint32_t format, uint32_t w, uint32_t h, uint32_t d, uint32_t levels,
                                   uint16_t flags) {
  if (levels == 0) levels = o3dFullMipChainLength(std::max({w, h, d}));
  const uint32_t faces = kind == 3 ? 6 : 1;
  const uint64_t size =
      kind == 2 ? o3dVolumeSize(format, w, h, d, levels) : o3dTextureSize(format, w, h, levels, faces);
  const char* problem = nullptr;
  if (format >= kO3dFormatCount)
    problem = "unknown format";
  else if (w == 0 || h == 0 || w > 0xFFFF || h > 0xFFFF || d > 0xFFFF)
    problem = "size outside 1-65535";
  else if (levels > 15)
    problem = "more than 15 levels";
  else if (kind > 3)
    problem = "unknown kind";
  else if (size > kMaxResourceBytes)
    problem = "larger than 2 GiB";
  if (problem != nullptr) {
    o3dLog("Texture refused (%s): format %u, %u x %u x %u, %u levels", problem, format, w, h, d, levels);
    return nullptr;
  }
  o3dTexture* texture = new o3dTexture(this, kind, format, w, h, d, levels, flags);
  Link(texture);
  return texture;
}

o3dTexture* o3dDevice::CreateTexture(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, uint16_t flags,
                                     const char*) {
  return MakeTexture(o3dTexture2D, format, width, height, 0, levels, flags);
}
o3dTexture* o3dDevice::CreateVolumeTexture(uint32_t format, uint32_t width, uint32_t height, uint32_t depth,
                                           uint32_t levels, uint16_t flags, const char*) {
  return MakeTexture(o3dTextureVolume, format, width, height, depth, levels, flags);
}
o3dTexture* o3dDevice::CreateCubeTexture(uint32_t format, uint32_t edge, uint32_t levels, uint16_t flags, const char*) {
  return MakeTexture(o3dTextureCube, format, edge, edge, edge, levels, flags);
}
o3dTexture* o3dDevice::CreateTexture1D(uint32_t format, uint32_t width, uint32_t levels, uint16_t flags) {
  return MakeTexture(o3dTexture1D, format, width, 1, 0, levels, flags);
}

void o3dDevice::Link(o3dTexture* texture) {
  oScopedLock<oLockable> guard(lock_);
  textures_.push_back(texture);
}
void o3dDevice::Unlink(o3dTexture* texture) {
  oScopedLock<oLockable> guard(lock_);
  textures_.erase(std::remove(textures_.begin(), textures_.end(), texture), textures_.end());
}

o3dTextureGpu* o3dDevice::CreateTextureResource(o3dTexture* texture) {
  const uint32_t kind = texture->Kind();
  if (kind > 3) {
    o3dLog("Texture of kind %u has no resource", kind);
    return nullptr;
  }
  const uint32_t format = texture->Format();
  const uint32_t resourceFormat = o3dFormatResourceFormat(format);
  const uint32_t viewFormat = o3dShaderViewFormat(o3dFormatViewFormat(format));
  const uint16_t flags = texture->Flags();
  uint32_t bind = sd3d::kBindShaderResource;
  if (flags & kO3dTextureDepthStencil) bind |= sd3d::kBindDepthStencil;
  if (flags & kO3dTextureRenderTarget) bind |= sd3d::kBindRenderTarget;
  if (flags & kO3dTextureUnorderedAccess) bind |= sd3d::kBindUnorderedAccess;
  const bool dynamic = (flags & kO3dTextureCpuWrite) != 0 && (flags & kO3dTextureCpuRead) == 0;
  const uint32_t usage = dynamic ? sd3d::kUsageDynamic : sd3d::kUsageDefault;
  const uint32_t cpu = dynamic ? uint32_t{sd3d::kCpuAccessWrite} : 0u;
  uint32_t misc = (flags & kO3dTextureGenerateMips) != 0 ? uint32_t{sd3d::kMiscGenerateMips} : 0u;
  if (kind == o3dTextureCube) misc |= sd3d::kMiscTextureCube;
  const uint32_t size = static_cast<uint32_t>(texture->GetGpuSize());
  if (kind != o3dTextureVolume) {
    oScopedLock<oLockable> guard(lock_);
    auto& list = kind == o3dTextureCube ? recycledCube_ : recycled2D_;
    for (auto it = list.begin(); it != list.end(); ++it) {
      o3dTextureGpu* r = *it;
      if (r->levels == texture->Levels() && r->resourceFormat == resourceFormat && r->usage == usage && r->cpu == cpu &&
          r->width == texture->Width() && r->height == texture->Height() && r->misc == misc &&
          r->viewFormat == viewFormat) {
        list.erase(it);
        AddMemory(kO3dMemoryTextures, r->size);
        return r;
      }
    }
  }
  sd3d::Resource* resource = nullptr;
  sd3d::ViewDesc vd{viewFormat, sd3d::kViewTexture2D, 0, 0, texture->Levels(), 0, 0};
  int32_t r = 0;
  if (kind == o3dTextureVolume) {
    const sd3d::Texture3DDesc d{texture->Width(),
                                texture->Height(),
                                texture->Depth(),
                                texture->Levels(),
                                resourceFormat,
                                usage,
                                bind,
                                cpu,
                                misc};
    sd3d::Texture3D* t = nullptr;
    r = CreateWithRetry(size, [&] { return d3dDevice_->CreateTexture3D(&d, nullptr, &t); });
    resource = t;
    vd.dimension = sd3d::kViewTexture3D;
  } else {
    sd3d::Texture2DDesc d{};
    d.width = texture->Width();
    d.height = texture->Height();
    d.mipLevels = texture->Levels();
    d.arraySize = kind == o3dTextureCube ? 6 : 1;
    d.format = resourceFormat;
    d.sampleDesc = {1, 0};
    d.usage = usage;
    d.bindFlags = bind;
    d.cpuAccessFlags = cpu;
    d.miscFlags = misc;
    sd3d::Texture2D* t = nullptr;
    r = CreateWithRetry(size, [&] { return d3dDevice_->CreateTexture2D(&d, nullptr, &t); });
    resource = t;
    if (kind == o3dTextureCube) vd.dimension = sd3d::kViewTextureCube;
  }
  if (!o3dCheckResult(r, d3dDevice_, kTextureSource, __LINE__) || resource == nullptr) return nullptr;
  o3dTextureGpu* record = new o3dTextureGpu();
  record->resource = resource;
  if (!o3dCheckResult(d3dDevice_->CreateShaderResourceView(resource, &vd, &record->view), d3dDevice_, kTextureSource,
                      __LINE__)) {
    o3dReleaseTextureGpu(record);
    return nullptr;
  }
  record->levels = texture->Levels();
  record->resourceFormat = resourceFormat;
  record->viewFormat = viewFormat;
  record->usage = usage;
  record->cpu = cpu;
  record->misc = misc;
  record->width = texture->Width();
  record->height = texture->Height();
  record->size = size;
  AddMemory(kO3dMemoryTextures, size);
  return record;
}

void o3dDevice::RecycleTexture(o3dTextureGpu* record, o3dTexture* texture, bool trim) {
  oScopedLock<oLockable> guard(lock_);
  auto& list = texture->Kind() == o3dTextureCube ? recycledCube_ : recycled2D_;
  list.insert(list.begin(), record);
  if (!trim) return;
  // Kept as the engine does it: the entry's resource format is compared with
  // the texture's view format, so only formats whose resource format equals
  // their view format release the entry just added.
  const uint32_t viewFormat = o3dFormatViewFormat(texture->Format());
  for (auto it = list.begin(); it != list.end(); ++it) {
    o3dTextureGpu* r = *it;
    if (r->resourceFormat == viewFormat && r->levels == texture->Levels() && r->width == texture->Width() &&
        r->height == texture->Height()) {
      list.erase(it);
      o3dReleaseTextureGpu(r);
      return;
    }
  }
}

o3dTextureBindingObject* o3dDevice::GetTextureBinding(o3dTexture* texture, o3dSamplerState* sampler, const char*) {
  if (texture == nullptr) return nullptr;
  oScopedLock<oLockable> guard(lock_);
  for (o3dTextureBindingObject* b : texture->bindings_) {
    if (b->sampler_ == sampler && b->RefCount() > 0) {
      b->AddRef();
      return b;
    }
  }
  o3dTextureBindingObject* binding = new o3dTextureBindingObject(texture, sampler);
  texture->bindings_.push_back(binding);
  return binding;
}

namespace {
constexpr const char* kVolumeSource = "src/core/o3d/o3d_volume";
}  // namespace

void o3dVolume::DropGpuRecord() {
  if (gpu_ == nullptr) return;
  if (gpu_->staging != nullptr) gpu_->staging->Release();
  if (gpu_->resource != nullptr) gpu_->resource->Release();
  delete gpu_;
  gpu_ = nullptr;
}

void o3dVolume::RebuildGpuRecord() {
  DropGpuRecord();
  if (texture_ == nullptr || texture_->Gpu() == nullptr || texture_->Gpu()->resource == nullptr) return;
  sd3d::Resource* resource = texture_->Gpu()->resource;
  resource->AddRef();
  gpu_ = new Gpu{resource, nullptr, 0, 0};
}

o3dLockedBox o3dVolume::Lock(const uint32_t* box, uint32_t mode) {
  const o3dLockedBox empty{0, 0, nullptr};
  if (texture_ == nullptr || mode > 3 || lock_ != nullptr) return empty;
  if (!texture_->EnsureResource()) return empty;
  if (gpu_ == nullptr || gpu_->resource != texture_->Gpu()->resource) RebuildGpuRecord();
  if (gpu_ == nullptr) return empty;
  sd3d::Resource* resource = gpu_->resource;
  if (resource->Usage() == sd3d::kUsageImmutable || level_ >= resource->SubresourceCount()) return empty;
  o3dDevice* device = texture_->Device();
  sd3d::Device* d3d = device->GetD3DDevice();
  sd3d::DeviceContext* context = device->GetD3DImmediateContext();
  sd3d::Resource* mapped = resource;
  uint32_t type = 0;
  if (resource->Usage() == sd3d::kUsageDefault) {
    if (gpu_->staging == nullptr) {
      if (resource->Kind() != sd3d::ObjectKind::Texture3D) return empty;
      sd3d::Texture3DDesc desc = static_cast<sd3d::Texture3D*>(resource)->Desc();
      desc.usage = sd3d::kUsageStaging;
      desc.bindFlags = 0;
      desc.cpuAccessFlags = sd3d::kCpuAccessRead | sd3d::kCpuAccessWrite;
      desc.miscFlags = 0;
      sd3d::Texture3D* staging = nullptr;
      const int32_t r =
          device->CreateWithRetry(static_cast<uint32_t>(std::min<uint64_t>(resource->ByteSize(), UINT32_MAX)),
                                  [&] { return d3d->CreateTexture3D(&desc, nullptr, &staging); });
      if (!o3dCheckResult(r, d3d, kVolumeSource, __LINE__) || staging == nullptr) return empty;
      if (mode <= 1) context->CopyResource(staging, resource);
      gpu_->staging = staging;
    }
    mapped = gpu_->staging;
    type = (texture_->Flags() & 0x40) != 0 ? sd3d::kMapReadWrite
           : mode == 0                     ? sd3d::kMapRead
           : mode == 1                     ? sd3d::kMapReadWrite
                                           : sd3d::kMapWrite;
  } else {
    constexpr uint32_t kDirect[4] = {sd3d::kMapRead, sd3d::kMapReadWrite, sd3d::kMapWrite, sd3d::kMapWriteDiscard};
    type = kDirect[mode];
  }
  sd3d::MappedSubresource m{};
  const int32_t r = device->CreateWithRetry(0, [&] { return context->Map(mapped, level_, type, 0, &m); });
  if (!o3dCheckResult(r, d3d, kVolumeSource, __LINE__) || m.data == nullptr) {
    if (mapped != resource && gpu_->active == 0) {
      gpu_->staging->Release();
      gpu_->staging = nullptr;
    }
    return empty;
  }
  ++gpu_->active;
  gpu_->largest = std::max(gpu_->largest, gpu_->active);
  lock_ = new LockRecord{mapped, {0, 0, 0, width_, height_, depth_}, m.rowPitch, m.depthPitch, m.data};
  if (box != nullptr) std::copy(box, box + 6, lock_->box);
  lockMode_ = static_cast<uint8_t>(mode);
  return o3dLockedBox{m.rowPitch, m.depthPitch, m.data};
}

void o3dVolume::Unlock() {
  if (lock_ == nullptr || gpu_ == nullptr) return;
  LockRecord* record = lock_;
  lock_ = nullptr;
  sd3d::DeviceContext* context = texture_->Device()->GetD3DImmediateContext();
  context->Unmap(record->mapped, level_);
  const bool staged = record->mapped == gpu_->staging && gpu_->staging != nullptr;
  if (staged && gpu_->active == 1 && gpu_->largest == 1) {
    context->CopySubresourceRegion(gpu_->resource, level_, 0, 0, 0, gpu_->staging, level_, nullptr);
  }
  if (gpu_->active > 0) --gpu_->active;
  if (gpu_->active == 0 && gpu_->staging != nullptr) {
    if (gpu_->largest > 1) context->CopyResource(gpu_->resource, gpu_->staging);
    gpu_->staging->Release();
    gpu_->staging = nullptr;
    gpu_->largest = 0;
  }
  delete record;
}
