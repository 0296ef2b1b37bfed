/*
 * Creates, fills, maps and destroys the device textures and depth-stencil buffers of the UI. A
 * creation asked for on the render thread runs at once; from another thread it joins a pending
 * list, and the caller waits on a fence while a queued command empties that list. Destroyed
 * objects hand their device objects to a release command. Objects and manager share a lock record
 * whose manager pointer turns null when the manager goes, which lets objects outlive it.
 */
#include "engine/ui/ui_texture_manager.h"

#include <algorithm>

#include "engine/ui/ui_thread_command_queue.h"
#include "platform/uikit/sui_states.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_state_objects.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/texture_resources/texture_resource_header.h"

namespace {

constexpr uint32_t kLockWrite = 2;

template <typename T>
void Remove(std::vector<T*>& list, T* item) {
  // A missing item is ignored, which Destroyed relies on: an object whose creation failed was
  // never put on a live list.
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

// Releases device objects on the render thread.
class ReleaseCommand final : public sui::ThreadCommand {
 public:
  ReleaseCommand(std::vector<o3dTexture*> textures, o3dSurface* surface, std::vector<o3dTextureBindingObject*> bindings)
      : textures_(std::move(textures)), surface_(surface), bindings_(std::move(bindings)) {}
  // Owns one reference to each object passed in. The members are emptied as they are released,
  // because the destructor calls Execute again after a normal run and must then find nothing left.
  void Execute() override {
    // A binding still in a context slot leaves it before it goes.
    o3dDeviceContext* context = o3dDeviceContext::Current();
    for (o3dTextureBindingObject* b : bindings_) {
      if (context != nullptr) context->UnbindTextureBinding(b);
      b->Release();
    }
    bindings_.clear();
    for (o3dTexture* t : textures_) t->Release();
    textures_.clear();
    if (surface_ != nullptr) surface_->Release();
    surface_ = nullptr;
  }

 protected:
  // A command dropped without running still lets its objects go.
  ~ReleaseCommand() override { Execute(); }

 private:
  std::vector<o3dTexture*> textures_;
  o3dSurface* surface_;
  std::vector<o3dTextureBindingObject*> bindings_;
};

}  // namespace

// Runs the manager's pending lists on the render thread.
class UITextureManager::ProcessCommand final : public sui::ThreadCommand {
 public:
  // The flag picks the list to empty: true for textures, false for depth-stencil buffers. The
  // manager is held as a plain pointer, so it must still exist when the command runs.
  ProcessCommand(UITextureManager* manager, bool textures) : manager_(manager), textures_(textures) {}
  void Execute() override {
    if (textures_) {
      manager_->ProcessPendingCreations();
    } else {
      manager_->ProcessPendingCommands();
    }
  }

 private:
  UITextureManager* manager_;
  bool textures_;
};

// ---------------------------------------------------------------------------

UITexture::UITexture(std::shared_ptr<UITextureLockRecord> lock, const UITextureFormat* entry, uint32_t format,
                     sui::Size size, uint32_t mips, uint32_t use, sui::Image* image)
    : sui::Texture(format, size, mips, use),
      lock_(std::move(lock)),
      entry_(entry),
      image_(image),
      planes_(entry->planes) {}

// The order of the checks matters: the address range is verified before CheckTextureHeader reads
// the header. A null reference is accepted, so callers can pass empty slots. The result points
// into resource data, which is why DrawnTexture calls this under the resource lock.
const TextureResourceHeader* UICheckedTextureHeader(const ResourceRef* ref) {
  ResourceArena* arena = ResourceArena::Get();
  if (ref == nullptr || arena == nullptr || !ref->HasData()) return nullptr;
  const auto* header = reinterpret_cast<const TextureResourceHeader*>(ref->DataAddress());
  if (!arena->Contains(header, sizeof(TextureResourceHeader))) return nullptr;
  oStringA error;
  return CheckTextureHeader(header, &error) ? header : nullptr;
}

void UITexture::UseSource(sui::ImageSource* source, const ResourceRef* chosen, const ResourceRef* alternative) {
  // Taking the new reference before dropping the old one keeps the source alive when the same one
  // is set again.
  if (source != nullptr) source->AddRef();
  sui::SafeRelease(source_);
  source_ = source;
  for (ResourceRef*& r : resources_) {
    delete r;
    r = nullptr;
  }
  // The references are cloned, so the caller keeps its own. Slot 0 is tried before slot 1 when
  // drawing.
  if (chosen != nullptr) resources_[0] = new ResourceRef(*chosen);
  if (alternative != nullptr) resources_[1] = new ResourceRef(*alternative);
}

void UITexture::AttachDeviceTexture(o3dTexture* texture) {
  if (texture == nullptr) return;
  texture->AddRef();
  // The attached texture becomes plane 0 and moves existing planes up by one. The reference added
  // above is given back when the device textures are released.
  devices_.insert(devices_.begin(), texture);
}

// A resource's texture takes precedence over the texture's own planes and answers for whatever
// plane is asked. The alternative is used only while the chosen resource lacks a valid header or a
// device texture. The lookup is repeated on every call, and no reference is added to the result.
o3dTexture* UITexture::DrawnTexture(uint32_t plane) const {
  if (resources_[0] != nullptr || resources_[1] != nullptr) {
    if (ResourceManager* manager = ResourceManager::Get()) {
      o3dTexture* found = nullptr;
      manager->PlainLock();
      for (const ResourceRef* r : resources_) {
        const TextureResourceHeader* header = UICheckedTextureHeader(r);
        if (header != nullptr && header->Texture() != nullptr) {
          found = header->Texture();
          break;
        }
      }
      manager->PlainUnlock();
      if (found != nullptr) return found;
    }
  }
  return DeviceTexture(plane);
}

UITexture::~UITexture() {
  sui::SafeRelease(source_);
  for (ResourceRef*& r : resources_) delete r;
  UITextureManager* manager = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_->mutex);
    manager = lock_->manager;
  }
  // With a manager the device objects go through its release command; without one they are
  // released right here, bindings before textures.
  if (manager != nullptr) {
    manager->Destroyed(this);
  } else {
    for (o3dTextureBindingObject* b : TakeBindings()) b->Release();
    for (o3dTexture* t : devices_) t->Release();
  }
}

// Moves ownership to the caller, who must release each binding once. The cache is left empty, so a
// second call returns nothing.
std::vector<o3dTextureBindingObject*> UITexture::TakeBindings() {
  std::vector<o3dTextureBindingObject*> out;
  out.reserve(bindings_.size());
  for (const SamplerEntry& e : bindings_) out.push_back(e.binding);
  bindings_.clear();
  return out;
}

// Keeps one binding for each combination of texture, filter and address mode, so drawing the same
// texture with two filters makes two entries. The cache owns the reference, and callers get a
// plain pointer that lasts until TakeBindings empties the cache.
o3dTextureBindingObject* UITexture::Binding(o3dDevice* device, o3dTexture* texture, uint32_t filter, uint32_t address) {
  if (device == nullptr || texture == nullptr) return nullptr;
  for (const SamplerEntry& e : bindings_) {
    if (e.texture == texture && e.filter == filter && e.address == address) return e.binding;
  }
  o3dSamplerDesc desc{};
  desc.filterKind = filter;
  desc.addressU = desc.addressV = desc.addressW = address;
  desc.maxAnisotropy = 1;
  desc.maxLod = 15;
  o3dSamplerState* sampler = device->GetSamplerState(desc);
  o3dTextureBindingObject* binding = device->GetTextureBinding(texture, sampler);
  if (sampler != nullptr) sampler->Release();  // the binding holds it
  // A failure is not cached, so the next call tries again.
  if (binding == nullptr) return nullptr;
  bindings_.push_back(SamplerEntry{texture, filter, address, binding});
  return binding;
}

// Makes one device texture per plane, all of the same size and format, then fills them from the
// image. Any failure sets kFailed, and planes made before it stay in devices_ until the texture is
// destroyed.
bool UITexture::CreateDeviceTextures(o3dDevice* device) {
  const uint32_t use = GetUse();
  // The updatable flag counts only together with at least one of the bits in 0xE0.
  const bool updatable = (use & sui::kTextureUpdatable) != 0 && (use & 0xE0) != 0;
  // Render targets are never dynamic: the device refuses a dynamic
  // resource bound as a target, so an updatable one is a plain target too.
  uint16_t flags = 0;
  if ((use & sui::kTextureRenderTarget) != 0) {
    flags = 2;
  } else if (updatable) {
    flags = 32;
  }
  const uint32_t planes = std::max<uint32_t>(planes_, 1);
  for (uint32_t p = 0; p < planes; ++p) {
    o3dTexture* t = device != nullptr ? device->CreateTexture(entry_->deviceFormat, size_.width, size_.height,
                                                              std::max<uint32_t>(GetMipmapCount(), 1), flags)
                                      : nullptr;
    if (t == nullptr || !t->EnsureResource()) {
      if (t != nullptr) t->Release();
      state_ = kFailed;
      return false;
    }
    devices_.push_back(t);
  }
  state_ = Fill() ? kReady : kFailed;
  return state_ == kReady;
}

// Level 0 of each plane from the source image's pixels (an image without
// pixels of its own, or without one, leaves the texture as created).
bool UITexture::Fill() {
  // Having nothing to copy counts as success, so render targets and textures without an image
  // still become ready.
  if (image_ == nullptr || (GetUse() & sui::kTextureRenderTarget) != 0) return true;
  sui::ImagePlane first;
  if (!image_->GetPlane(0, &first)) return true;
  sui::MappedTexture mapped;
  UITextureManager* manager = lock_->manager;
  // Mapping takes mappingLock_ again when the creation came through ProcessPendingCreations, which
  // already holds it; the lock is recursive for such nesting.
  if (manager == nullptr || !manager->MapTexture(this, 0, 1, &mapped)) return false;
  bool ok = true;
  for (uint32_t p = 0; p < mapped.planes && ok; ++p) {
    sui::ImagePlane plane;
    // Levels are stored plane after plane. One level is mapped here, so plane 2 is entry 2.
    const sui::MappedLevel& level = mapped.levels[p * mapped.levelCount];
    if (!image_->GetPlane(p, &plane) || plane.width == 0) {
      ok = false;
      break;
    }
    // Copying only the smaller of the two sizes keeps the loop inside both the image and the
    // mapped level when they differ.
    const uint32_t width = std::min(plane.width, level.width);
    const uint32_t rows = std::min(plane.height, level.height);
    // The division drops row padding smaller than the width: a pitch of 416 for 100 pixels gives
    // 4. The width was checked against zero above.
    const uint32_t bytesPerPixel = plane.pitch / plane.width;
    for (uint32_t y = 0; y < rows; ++y) {
      UIConvertLine(entry_->conversion, plane.pixels + uint64_t{y} * plane.pitch,
                    level.pixels + uint64_t{y} * level.pitch, width, bytesPerPixel, image_->Palette());
    }
  }
  // Reached after a failed plane too, so no surface stays locked.
  manager->UnmapTexture(this, &mapped);
  return ok;
}

// Gives up the device objects while the UITexture itself lives on. It also stays in the manager's
// live list until it is destroyed.
void UITexture::ReleaseHWTextures() {
  UITextureManager* manager = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_->mutex);
    manager = lock_->manager;
  }
  if (manager != nullptr) {
    manager->PushRelease(std::move(devices_), nullptr, TakeBindings());
  } else {
    for (o3dTextureBindingObject* b : TakeBindings()) b->Release();
    for (o3dTexture* t : devices_) t->Release();
  }
  // Without this, the branch that releases directly would leave old pointers behind for the
  // destructor to release a second time.
  devices_.clear();
  state_ = kReleased;
}

UIDepthStencilBuffer::~UIDepthStencilBuffer() {
  UITextureManager* manager = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_->mutex);
    manager = lock_->manager;
  }
  // The surface is null when creation failed, hence the test before a direct release.
  if (manager != nullptr) {
    manager->Destroyed(this);
  } else if (surface_ != nullptr) {
    surface_->Release();
  }
}

// ---------------------------------------------------------------------------

UITextureManager::UITextureManager(o3dDevice* device, UIThreadCommandQueue* queue)
    : device_(device), queue_(queue), lock_(std::make_shared<UITextureLockRecord>()) {
  // Each texture and buffer receives this shared record and finds the manager only through it, so
  // the record can outlast the manager.
  lock_->manager = this;
}

UITextureManager::~UITextureManager() {
  // Each pending entry holds a reference that only these calls drop, so both lists are emptied
  // before the manager pointer turns null.
  ProcessPendingCreations();
  ProcessPendingCommands();
  std::scoped_lock hold(mappingLock_, textureLock_, bufferLock_);
  {
    std::lock_guard<std::mutex> record(lock_->mutex);
    lock_->manager = nullptr;
  }
  // Textures outliving the manager keep their objects and release them
  // themselves; only the lists go.
  liveTextures_.clear();
  liveBuffers_.clear();
}

// No queue, or one that runs commands inline, counts as being on the render thread. The test keeps
// the render thread from waiting on a fence that it would have to reach itself.
bool UITextureManager::OnRenderThread() const {
  return queue_ == nullptr || queue_->RunsInline() || JobSystem::CurrentThreadMask() == queue_->RenderThreadMask();
}

// Called only after OnRenderThread returned false, which implies that queue_ is not null. Waiting
// on the fence makes the creation synchronous, so the caller can read the object's state
// afterwards.
void UITextureManager::RunOnRenderThread(bool textures) {
  auto* command = new ProcessCommand(this, textures);
  const uint32_t fence = queue_->PushCommandWithFence(command);
  command->Release();
  if (fence != 0) queue_->WaitForFence(fence);
}

sui::Texture* UITextureManager::CreateTexture(uint32_t format, uint32_t mipLevels, sui::Size size, uint32_t use,
                                              sui::Image* image) {
  const UITextureFormat* entry = UIFindTextureFormat(format);
  if (entry == nullptr || !UICanCreateTexture(format, size.width, size.height)) return nullptr;
  auto* texture = new UITexture(lock_, entry, format, size, mipLevels, use, image);
  if (OnRenderThread()) {
    std::lock_guard<std::recursive_mutex> hold(textureLock_);
    // Requests already queued by other threads are served before this one. The nested calls take
    // textureLock_ again, so it has to be recursive.
    ProcessPendingCreations();
    CreateNow(texture);
  } else {
    {
      std::lock_guard<std::recursive_mutex> hold(textureLock_);
      // The pending list gets its own reference, which ProcessPendingCreations drops. The
      // creator's reference keeps the texture alive for the state check below.
      texture->AddRef();
      pendingTextures_.push_back(texture);
    }
    RunOnRenderThread(true);
  }
  // An updatable texture is refilled by its owner, not from the image.
  if ((use & sui::kTextureUpdatable) != 0) texture->image_ = nullptr;
  // Releasing a failed texture runs its destructor, which passes on the planes already made. On
  // success the creation reference goes to the caller.
  if (texture->state_ != UITexture::kReady) {
    texture->Release();
    return nullptr;
  }
  return texture;
}

void UITextureManager::CreateNow(UITexture* texture) {
  std::lock_guard<std::recursive_mutex> hold(textureLock_);
  if (texture->CreateDeviceTextures(device_)) liveTextures_.push_back(texture);
}

void UITextureManager::ProcessPendingCreations() {
  // Filling a new texture maps it, so the mapping lock is needed as well. scoped_lock acquires the
  // pair without risking a deadlock between the two.
  std::scoped_lock hold(mappingLock_, textureLock_);
  std::vector<UITexture*> pending;
  // Swapping the list out first means that each request is handled once and a nested call finds
  // the list empty.
  pending.swap(pendingTextures_);
  for (UITexture* texture : pending) {
    CreateNow(texture);
    texture->Release();
  }
}

// Follows the same path as CreateTexture, with the buffer lock and buffer list. A size of 65535 is
// accepted and 65536 refused.
sui::DepthStencilBuffer* UITextureManager::CreateDepthStencilBuffer(sui::Size size) {
  if (size.width == 0 || size.height == 0 || size.width > 65535 || size.height > 65535) return nullptr;
  auto* buffer = new UIDepthStencilBuffer(lock_, size);
  if (OnRenderThread()) {
    std::lock_guard<std::recursive_mutex> hold(bufferLock_);
    CreateNow(buffer);
  } else {
    {
      std::lock_guard<std::recursive_mutex> hold(bufferLock_);
      buffer->AddRef();
      pendingBuffers_.push_back(buffer);
    }
    RunOnRenderThread(false);
  }
  if (buffer->state_ != UITexture::kReady) {
    buffer->Release();
    return nullptr;
  }
  return buffer;
}

void UITextureManager::CreateNow(UIDepthStencilBuffer* buffer) {
  std::lock_guard<std::recursive_mutex> hold(bufferLock_);
  const sui::Size size = buffer->GetSize();
  buffer->surface_ = device_ != nullptr ? device_->CreateSurface(o3dFormat_D24unS8u_In32, 1, size.width, size.height,
                                                                 kO3dUsageDepthStencil)
                                        : nullptr;
  // Without a device the surface is null, so the buffer fails and CreateDepthStencilBuffer returns
  // null.
  buffer->state_ = buffer->surface_ != nullptr ? UITexture::kReady : UITexture::kFailed;
  if (buffer->surface_ != nullptr) liveBuffers_.push_back(buffer);
}

void UITextureManager::ProcessPendingCommands() {
  std::lock_guard<std::recursive_mutex> hold(bufferLock_);
  std::vector<UIDepthStencilBuffer*> pending;
  pending.swap(pendingBuffers_);
  for (UIDepthStencilBuffer* buffer : pending) {
    CreateNow(buffer);
    buffer->Release();
  }
}

// Maps the level range of all planes or nothing: if one surface is missing or cannot be locked,
// those already locked are undone. Each successful map needs an UnmapTexture call to unlock the
// surfaces and drop their references.
bool UITextureManager::MapTexture(sui::Texture* kitTexture, uint32_t firstLevel, uint32_t levelCount,
                                  sui::MappedTexture* out) {
  if (kitTexture == nullptr || out == nullptr) return false;
  auto* texture = static_cast<UITexture*>(kitTexture);
  std::lock_guard<std::recursive_mutex> hold(mappingLock_);
  out->firstLevel = firstLevel;
  out->levelCount = levelCount;
  out->planes = static_cast<uint32_t>(texture->devices_.size());
  // Plane p, level l is entry p x levelCount + l: with three planes and two levels there are six
  // entries, and plane 2, level 1 is entry 5.
  out->levels.assign(size_t{out->planes} * levelCount, sui::MappedLevel{});
  out->ok = levelCount != 0 && out->planes != 0;
  for (uint32_t p = 0; p < out->planes && out->ok; ++p) {
    for (uint32_t l = 0; l < levelCount && out->ok; ++l) {
      o3dSurface* surface = texture->devices_[p]->GetSurface(0, firstLevel + l);
      if (surface == nullptr) {
        out->ok = false;
        break;
      }
      // The surface stays referenced while mapped.
      texture->mapped_.push_back(surface);
      // The surface is recorded before the lock is tried, so the clean-up also releases one whose
      // lock failed.
      const o3dLockedRect rect = surface->Lock(nullptr, kLockWrite);
      if (rect.bits != nullptr) {
        sui::MappedLevel& level = out->levels[p * levelCount + l];
        // Sizes halve per level but stop at 1: a 256 x 4 texture is 32 x 1 at level 3, where 4 >>
        // 3 would give 0.
        level.width = std::max<uint32_t>(texture->GetSize().width >> (firstLevel + l), 1);
        level.height = std::max<uint32_t>(texture->GetSize().height >> (firstLevel + l), 1);
        level.pitch = rect.pitch;
        level.pixels = static_cast<uint8_t*>(rect.bits);
      } else {
        out->ok = false;
      }
    }
  }
  if (!out->ok) UnmapTexture(texture, out);
  return out->ok;
}

void UITextureManager::UnmapTexture(sui::Texture* kitTexture, sui::MappedTexture* mapped) {
  if (kitTexture == nullptr || mapped == nullptr) return;
  auto* texture = static_cast<UITexture*>(kitTexture);
  std::lock_guard<std::recursive_mutex> hold(mappingLock_);
  // This covers everything in mapped_, not just the levels listed in the argument. IsLocked skips
  // the unlock for a surface whose lock failed.
  for (o3dSurface* surface : texture->mapped_) {
    if (surface->IsLocked()) surface->Unlock();
    surface->Release();
  }
  texture->mapped_.clear();
  mapped->levels.clear();
  mapped->ok = false;
}

void UITextureManager::PushRelease(std::vector<o3dTexture*> textures, o3dSurface* surface,
                                   std::vector<o3dTextureBindingObject*> bindings) {
  // An object that already gave up its device objects arrives here empty and queues nothing.
  if (textures.empty() && surface == nullptr && bindings.empty()) return;
  auto* command = new ReleaseCommand(std::move(textures), surface, std::move(bindings));
  if (queue_ != nullptr) {
    queue_->PushCommand(command);
  } else {
    // Without a queue the objects are released on the calling thread.
    command->Execute();
  }
  command->Release();
}

// Called from the texture's destructor while its members still exist. Both locks are held because
// mapping reads devices_ and creation changes the live list.
void UITextureManager::Destroyed(UITexture* texture) {
  std::scoped_lock hold(mappingLock_, textureLock_);
  // A failed texture may hold the planes made before the failure.
  PushRelease(std::move(texture->devices_), nullptr, texture->TakeBindings());
  texture->devices_.clear();
  Remove(liveTextures_, texture);
}

void UITextureManager::Destroyed(UIDepthStencilBuffer* buffer) {
  std::lock_guard<std::recursive_mutex> hold(bufferLock_);
  // Only a ready buffer owns a surface, so a failed one has nothing to release.
  if (buffer->state_ == UITexture::kReady) PushRelease({}, buffer->surface_);
  buffer->surface_ = nullptr;
  Remove(liveBuffers_, buffer);
}

// Counts textures created successfully and not yet destroyed, including those emptied by
// ReleaseHWTextures.
size_t UITextureManager::LiveTextures() {
  std::lock_guard<std::recursive_mutex> hold(textureLock_);
  return liveTextures_.size();
}

// Buffers that failed or are still pending are not counted.
size_t UITextureManager::LiveDepthStencilBuffers() {
  std::lock_guard<std::recursive_mutex> hold(bufferLock_);
  return liveBuffers_.size();
}
