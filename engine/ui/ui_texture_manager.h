// The program's texture manager for the UI kit: device textures for the
// kit's images and depth-stencil buffers for its render targets, created on
// the render thread of the command queue. A creation from another thread is
// queued, a command that runs the queue is pushed with a fence, and the
// caller waits for it; destruction pushes a release command holding the
// device objects to the render thread.
//
// A texture fills its levels from its source image through a mapping,
// converting each line with the format table's function; its state is 0
// pending, 1 failed, 2 ready, 3 released.
//
// Threads: any thread creates and releases; device work on the render thread
// (or the caller's when it is that thread, or when there is no queue).
// Bad input: unknown formats, sizes of 0 or above 65535 and formats without
// a device format here give no texture.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/ui/ui_texture_formats.h"
#include "platform/uikit/sui_render.h"
#include "platform/uikit/sui_states.h"

class o3dDevice;
class ResourceRef;
struct TextureResourceHeader;
class o3dSurface;
class o3dTexture;
class o3dTextureBindingObject;
class UIThreadCommandQueue;
class UITextureManager;

// Shared by the manager and its textures: the textures reach their manager
// through it until the manager detaches them.
struct UITextureLockRecord {
  UITextureManager* manager = nullptr;
  std::mutex mutex;
};

// The checked header a texture-resource reference is bound to, else null
// (call under the resource manager's lock).
const TextureResourceHeader* UICheckedTextureHeader(const ResourceRef* ref);

class UITexture final : public sui::Texture {
 public:
  enum State : uint8_t { kPending = 0, kFailed = 1, kReady = 2, kReleased = 3 };

  // A texture made for a program image source keeps a reference to it and
  // the texture resources it chose (copies of the references: the chosen
  // one, then the alternative; either may be null). The drawn device
  // texture is then the first of them that has one, read at each binding,
  // so the engine's texture is drawn in place of the kit's own.
  void UseSource(sui::ImageSource* source, const ResourceRef* chosen, const ResourceRef* alternative);
  // An outside device texture put first among the device textures (a
  // reference taken; released with them).
  void AttachDeviceTexture(o3dTexture* texture);
  // What a plane draws: a recorded resource's device texture, else the
  // texture's own of that plane.
  o3dTexture* DrawnTexture(uint32_t plane) const;
  sui::ImageSource* Source() const { return source_; }

  void ReleaseHWTextures() override;
  State GetState() const { return state_; }
  uint32_t PlaneCount() const { return planes_; }
  o3dTexture* DeviceTexture(uint32_t plane) const { return plane < devices_.size() ? devices_[plane] : nullptr; }
  const UITextureFormat* Format() const { return entry_; }
  sui::Image* SourceImage() const { return image_; }
  // The binding of a device texture with the sampler of a filter and an
  // address mode, made once per combination and kept with the texture
  // (drawing thread); null without a device texture.
  o3dTextureBindingObject* Binding(o3dDevice* device, o3dTexture* texture, uint32_t filter, uint32_t address);
  size_t BindingCount() const { return bindings_.size(); }

 protected:
  ~UITexture() override;

 private:
  friend class UITextureManager;
  UITexture(std::shared_ptr<UITextureLockRecord> lock, const UITextureFormat* entry, uint32_t format, sui::Size size,
            uint32_t mips, uint32_t use, sui::Image* image);
  bool CreateDeviceTextures(o3dDevice* device);
  bool Fill();

  std::shared_ptr<UITextureLockRecord> lock_;
  const UITextureFormat* entry_;
  // Not counted: the image owns its texture.
  sui::Image* image_;
  std::vector<o3dTexture*> devices_;
  std::vector<o3dSurface*> mapped_;  // the levels mapped now, with a reference
  struct SamplerEntry {
    o3dTexture* texture;
    uint32_t filter, address;
    o3dTextureBindingObject* binding;
  };
  std::vector<SamplerEntry> bindings_;
  std::vector<o3dTextureBindingObject*> TakeBindings();
  State state_ = kPending;
  uint8_t planes_;
  sui::ImageSource* source_ = nullptr;  // counted
  ResourceRef* resources_[2] = {};      // owned copies
};

class UIDepthStencilBuffer final : public sui::DepthStencilBuffer {
 public:
  o3dSurface* Surface() const { return surface_; }
  uint8_t GetState() const { return state_; }

 protected:
  ~UIDepthStencilBuffer() override;

 private:
  friend class UITextureManager;
  UIDepthStencilBuffer(std::shared_ptr<UITextureLockRecord> lock, sui::Size size)
      : sui::DepthStencilBuffer(size), lock_(std::move(lock)) {}
  std::shared_ptr<UITextureLockRecord> lock_;
  o3dSurface* surface_ = nullptr;
  uint8_t state_ = 0;
};

class UITextureManager final : public sui::TextureManager {
 public:
  // `queue` may be null: everything happens on the caller's thread.
  UITextureManager(o3dDevice* device, UIThreadCommandQueue* queue);
  // Detaches the live textures and buffers and releases their device objects
  // (render thread).
  ~UITextureManager() override;
  UITextureManager(const UITextureManager&) = delete;
  UITextureManager& operator=(const UITextureManager&) = delete;

  sui::Texture* CreateTexture(uint32_t format, uint32_t mipLevels, sui::Size size, uint32_t use,
                              sui::Image* image) override;
  sui::DepthStencilBuffer* CreateDepthStencilBuffer(sui::Size size) override;
  bool MapTexture(sui::Texture* texture, uint32_t firstLevel, uint32_t levelCount, sui::MappedTexture* out) override;
  void UnmapTexture(sui::Texture* texture, sui::MappedTexture* mapped) override;

  // Runs the queued texture creations (render thread).
  void ProcessPendingCreations();
  // Runs the queued depth-stencil creations (render thread).
  void ProcessPendingCommands();

  size_t LiveTextures();
  size_t LiveDepthStencilBuffers();
  // True on the thread that creates device objects.
  bool OnRenderThread() const;

 private:
  friend class UITexture;
  friend class UIDepthStencilBuffer;
  class ProcessCommand;
  void Destroyed(UITexture* texture);
  void Destroyed(UIDepthStencilBuffer* buffer);
  // Hands device objects to the render thread for release.
  // Bindings go before the textures they hold.
  void PushRelease(std::vector<o3dTexture*> textures, o3dSurface* surface,
                   std::vector<o3dTextureBindingObject*> bindings = {});
  void CreateNow(UITexture* texture);
  void CreateNow(UIDepthStencilBuffer* buffer);
  void RunOnRenderThread(bool textures);

  o3dDevice* device_;
  UIThreadCommandQueue* queue_;
  std::shared_ptr<UITextureLockRecord> lock_;
  std::recursive_mutex textureLock_, mappingLock_, bufferLock_;
  std::vector<UITexture*> pendingTextures_;  // each with a reference
  std::vector<UIDepthStencilBuffer*> pendingBuffers_;
  std::vector<UITexture*> liveTextures_;
  std::vector<UIDepthStencilBuffer*> liveBuffers_;
};
