// The one graphics device of the process (o3dDevice), made on the game window
// for one adapter: it owns the swap chain and its back-buffer surface, the
// immediate device context and up to 32 deferred ones, the objects it made
// (kept in per-kind lists), the state caches, the shader map, the clear and
// copy support objects and the GPU memory statistics. It brackets frames,
// presents, resizes the back buffer when the window changes size, switches
// between windowed and full screen, reports failed calls through a
// replaceable failure callback and asks a replaceable out-of-memory callback
// whether to retry a creation.
//
// Threads: frames, present, resize, display changes, destruction and
// immediate-context work on the device thread; creations, state lookups and
// references from any thread (lists, caches and the shader map under the
// device lock, a recursive oLockable).
// Bad input: out-of-range adapter, output, mode and deferred slot numbers are
// refused.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "src/core/o3d/o3d_check_result.h"
#include "src/core/o3d/o3d_device_caps.h"
#include "src/core/o3d/o3d_device_object.h"
#include "src/core/o3d/o3d_display_desc.h"
#include "src/core/o3d/o3d_state_caches.h"
#include "src/core/platform/locks.h"

namespace sd3d {
class Buffer;
class Device;
class DeviceContext;
class DepthStencilView;
class InputLayout;
class Resource;
class Shader;
class SwapChain;
class Texture2D;
}  // namespace sd3d
class o3dSystem;
class o3dSurface;
class o3dDeviceContext;
class o3dVertexBuffer;
class o3dIndexBuffer;
class o3dVertexDeclaration;
class o3dShader;
class o3dTexture;
class o3dTextureBindingObject;
class o3dSwapChain;
class o3dComputeContextHolder;
class o3dQuery;
struct o3dSurfaceGpu;
struct o3dTextureGpu;
struct o3dVertexElement;
struct o3dBufferHolder;

// A presenter shows the back buffer; the built-in one presents the swap
// chain with the description's sync interval.
struct o3dPresentRecord {
  sd3d::Device* device;
  sd3d::DeviceContext* context;
  sd3d::SwapChain* swapChain;
  sd3d::Resource* backBuffer;
};
class o3dPresenter {
 public:
  virtual ~o3dPresenter() = default;
  virtual void Present(const o3dDisplayDesc& desc, const o3dPresentRecord& record) = 0;
};
class o3dPresenterFactory {
 public:
  virtual ~o3dPresenterFactory() = default;
  // Null when none can be made: the device then uses the built-in one.
  virtual o3dPresenter* Create(class o3dDevice* device, o3dSurface* backBuffer) = 0;
};
// Holds a device's resource-creation counter raised for its lifetime
// (nothing for a null device).
class o3dResourceCreationScope {
 public:
  explicit o3dResourceCreationScope(class o3dDevice* device);
  ~o3dResourceCreationScope();
  o3dResourceCreationScope(const o3dResourceCreationScope&) = delete;
  o3dResourceCreationScope& operator=(const o3dResourceCreationScope&) = delete;

 private:
  class o3dDevice* device_;
};

// Presents the record's swap chain with a sync interval and no flags (the
// built-in presenter's work, for presenters that fall back to it).
void o3dPresentSwapChain(const o3dPresentRecord& record, uint32_t syncInterval);

// Visitor of ReportMemory.
class o3dMemoryVisitor {
 public:
  virtual ~o3dMemoryVisitor() = default;
  virtual void Category(uint32_t category, uint32_t bytes) = 0;
  virtual void Tagged(uint32_t category, const char* tag, uint32_t bytes) = 0;
};

// GPU memory categories.
enum : uint32_t {
  kO3dMemoryTargets = 1,
  kO3dMemoryTextures = 2,
  kO3dMemoryVertexBuffers = 3,
  kO3dMemoryIndexBuffers = 4,
  kO3dMemoryCategories = 7,
};

using o3dOutOfMemoryCallback = bool (*)(uint32_t bytes);

class o3dDevice : public o3dDeviceObject {
 public:
  static constexpr uint32_t kDeferredSlots = 32;

  // The new device, or null ("Failed to create Direct3D device for default
  // adapter\n" or "Failed to create swap chain\n" appended to the system's
  // last error).
  static o3dDevice* Create(o3dSystem* system, uint32_t adapter, void* window, const o3dDisplayDesc& desc);
  // The first device that set its defaults, until it is destroyed.
  static o3dDevice* Current();
  // The window layer the device asks for client sizes (set by the
  // application before the device is made).
  static void SetWindowHost(o3dWindowHost* host);

  bool BeginFrame();
  void EndFrame();
  // The presenter presents the requested description with a record (the
  // "o3dAsyncSwap" job's work).
  void PresentRecord(const o3dPresentRecord& record);
  // Flush of the immediate device context.
  void FlushImmediate();
  void PresentFrame();
  // The factory asked for presenters when a description names none (null:
  // the built-in one); the presenter is renewed at once. Called between
  // frames on the device thread.
  void SetPresenterFactory(o3dPresenterFactory* factory);
  bool ApplyDisplayDesc(const o3dDisplayDesc* desc);
  bool BackBufferNeedsResize();
  bool ResizeBackBuffer();

  o3dDeviceContext* GetImmediateContext() const { return immediateContext_; }
  // A swap chain for a second window (windowed descriptions); null on failure.
  o3dSwapChain* CreateSwapChain(const o3dDisplayDesc& desc);
  // With a reference added; null when the device cannot compute.
  o3dComputeContextHolder* GetComputeContextHolder() const;
  // The run-time texture compressor, made with the immediate context.
  class o3dCompress* GetBlockCompressor() const {
    return blockCompressor_;
  }
  // The counting interface: nothing in this layer counts, so EndCount is 0.
  void BeginCount() {
    counting_ = true;
    counter_ = 0;
  }
  uint32_t EndCount() {
    counting_ = false;
    return counter_;
  }
  // The resource-creation counter: raised while GPU objects are made
  // outside the render thread and lowered afterwards (any thread).
  void RaiseResourceCreation() { resourceCreation_.fetch_add(1, std::memory_order_acq_rel); }
  void LowerResourceCreation() { resourceCreation_.fetch_sub(1, std::memory_order_acq_rel); }
  int32_t ResourceCreationLevel() const { return resourceCreation_.load(std::memory_order_acquire); }
  // Null for slots of 32 and above.
  o3dDeviceContext* GetDeferredContext(uint32_t slot, bool create);
  o3dSurface* GetBackBufferSurface() const { return backBufferSurface_; }

  o3dFailureCallback SetFailureCallback(o3dFailureCallback callback);
  o3dOutOfMemoryCallback SetOutOfMemoryCallback(o3dOutOfMemoryCallback callback);

  uint32_t GetTotalMemory() const;
  uint32_t GetPeakMemory() const { return memoryPeak_; }
  uint32_t ResetPeakMemory();
  void ReportMemory(o3dMemoryVisitor* visitor) const;
  uint32_t GetMemory(uint32_t category) const { return category < kO3dMemoryCategories ? memoryBytes_[category] : 0; }

  // State caches.
  o3dBlendState* GetBlendState(const o3dBlendDesc& desc, const char* name = nullptr);
  o3dDepthStencilState* GetDepthStencilState(const o3dDepthStencilDesc& desc, const char* name = nullptr);
  o3dRasterizerState* GetRasterizerState(const o3dRasterizerDesc& desc, const char* name = nullptr);
  o3dSamplerState* GetSamplerState(const o3dSamplerDesc& desc, const char* name = nullptr);
  o3dStateCaches& StateCaches() { return *stateCaches_; }

  // Compute objects. A compute shader is null when the device cannot compute
  // and holds null after a failed creation (reported), as does a constant
  // buffer; a surface's unordered-access view is null when the surface has
  // no resource or the view cannot be made; a command buffer's context is
  // null when the deferred context cannot be made (reported).
  class o3dComputeShader* CreateComputeShader(const void* byteCode, uint32_t size);
  class o3dConstantBuffer* CreateConstantBuffer(const void* data, uint32_t size);
  class o3dBufferUAV* CreateBufferUAV(o3dSurface* surface, uint32_t format);
  class o3dComputeCommandBuffer* CreateComputeCommandBuffer();

  // A query of a kind (0 event, 1 occlusion, 4 timestamp, 5 disjoint; 2
  // and 3 get no device query), with its device query made at once.
  o3dQuery* CreateQuery(uint32_t kind);
  void Link(o3dQuery* query);
  void Unlink(o3dQuery* query);

  // Objects (no device call at creation).
  o3dSurface* CreateSurface(uint32_t format, uint32_t multisample, uint32_t width, uint32_t height, uint32_t usage,
                            const char* name = nullptr);
  o3dVertexBuffer* CreateVertexBuffer(o3dVertexDeclaration* declaration, uint32_t count, uint16_t usage,
                                      const char* name = nullptr);
  o3dIndexBuffer* CreateIndexBuffer(uint32_t format, uint32_t count, uint16_t usage, const char* name = nullptr);
  o3dVertexDeclaration* GetVertexDeclaration(const o3dVertexElement* elements, uint32_t count, uint8_t stream,
                                             int32_t stride);
  // A shader from a shader chunk of `available` bytes; null when the record
  // is malformed.
  o3dShader* CreateShader(const void* record, size_t available);

  // Textures: levels 0 asks for the full chain. Null (with a report) for
  // sizes beyond 16 bits, more than 15 levels or more than 2 GiB.
  o3dTexture* CreateTexture(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, uint16_t flags,
                            const char* name = nullptr);
  o3dTexture* CreateVolumeTexture(uint32_t format, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                  uint16_t flags, const char* name = nullptr);
  o3dTexture* CreateCubeTexture(uint32_t format, uint32_t edge, uint32_t levels, uint16_t flags,
                                const char* name = nullptr);
  o3dTexture* MakeTexture(uint32_t kind, uint32_t format, uint32_t w, uint32_t h, uint32_t d, uint32_t levels,
                          uint16_t flags);
  o3dTexture* CreateTexture1D(uint32_t format, uint32_t width, uint32_t levels, uint16_t flags);
  // The binding of a texture and a sampler, shared per pair, with a reference.
  o3dTextureBindingObject* GetTextureBinding(o3dTexture* texture, o3dSamplerState* sampler, const char* name = nullptr);
  o3dTextureGpu* CreateTextureResource(o3dTexture* texture);
  // A texture's record to the head of its recycled list; with `trim`, the
  // first entry matching the texture's description is then released.
  void RecycleTexture(o3dTextureGpu* record, o3dTexture* texture, bool trim);
  size_t RecycledTextureCount(bool cube) const { return cube ? recycledCube_.size() : recycled2D_.size(); }
  void Link(o3dTexture* texture);
  void Unlink(o3dTexture* texture);
  void Unlink(o3dSwapChain* swapChain);

  // GPU resources (device thread or under the device lock).
  o3dSurfaceGpu* CreateTargetResource(o3dSurface* surface);
  bool CreateBufferResource(uint32_t byteWidth, uint32_t usage, uint32_t bind, uint32_t cpu, uint32_t misc,
                            uint32_t stride, uint32_t sizeForCallback, sd3d::Buffer** out);
  // A standalone target's record to the head of the recycled list; with
  // `trim` (destruction), the first entry of the surface's description is
  // then released.
  void RecycleTarget(o3dSurfaceGpu* record, o3dSurface* surface, bool trim);

  // Memory statistics.
  void AddMemory(uint32_t category, uint32_t bytes);
  void SubMemory(uint32_t category, uint32_t bytes);

  // Out-of-memory retry around one creation call: `create` answers a result.
  template <typename Make>
  int32_t CreateWithRetry(uint32_t bytes, Make create);

  sd3d::Device* GetD3DDevice() const { return d3dDevice_; }
  sd3d::DeviceContext* GetD3DImmediateContext() const { return d3dImmediateContext_; }
  sd3d::SwapChain* GetSwapChain() const { return swapChain_; }
  sd3d::Buffer* GetClearQuadBuffer() const { return clearQuadBuffer_; }
  o3dBlendState* GetNoPixelShaderBlendState() const { return noPixelShaderBlendState_; }
  o3dRasterizerState* GetDefaultRasterizerState() const { return defaultRasterizerState_; }
  o3dBlendState* GetDefaultBlendState() const { return defaultBlendState_; }
  o3dDepthStencilState* GetDefaultDepthStencilState() const { return defaultDepthStencilState_; }
  const o3dDeviceCaps& Caps() const { return caps_; }
  uint32_t GetFeatureLevel() const { return featureLevel_; }
  const o3dDisplayDesc& GetRequestedDesc() const { return requestedDesc_; }
  const o3dDisplayDesc& GetCurrentDesc() const { return currentDesc_; }
  oLockable& Lock() { return lock_; }
  o3dSystem* GetSystem() const { return system_; }
  sd3d::Shader* GetClearShader(int stage) const { return clearShaders_[stage]; }
  sd3d::Shader* GetCopyShader(int stage) const { return copyShaders_[stage]; }
  sd3d::InputLayout* GetClearInputLayout() const { return clearLayout_; }
  sd3d::InputLayout* GetCopyInputLayout() const { return copyLayout_; }
  sd3d::SamplerState* GetCopySampler() const { return copySampler_; }
  o3dDepthStencilState* GetClearDepthState(int i) const { return clearDepthStates_[i]; }

  // Lists kept by the device (under the device lock).
  void Link(o3dSurface* surface);
  void Unlink(o3dSurface* surface);
  void Link(o3dVertexBuffer* buffer);
  void Unlink(o3dVertexBuffer* buffer);
  void Link(o3dIndexBuffer* buffer);
  void Unlink(o3dIndexBuffer* buffer);
  void Unlink(o3dVertexDeclaration* declaration);
  void Unlink(o3dShader* shader);
  const std::vector<o3dShader*>& Shaders() const { return shaders_; }
  size_t ShaderMapSize() const { return shaderMap_.size(); }
  size_t RecycledTargetCount() const { return recycledTargets_.size(); }

 private:
  struct ShaderKey {
    uint32_t words[5];
    bool operator<(const ShaderKey& other) const;
  };
  o3dDevice(o3dSystem* system, uint32_t adapter, const o3dDisplayDesc& desc, sd3d::Device* device,
            sd3d::DeviceContext* immediate, sd3d::SwapChain* swapChain, uint32_t featureLevel);
  ~o3dDevice() override;
  bool Initialise(uint32_t adapter);
  void CreateSupportObjects();
  void CreateBackBufferResources();
  void RecreateQueries();
  o3dSurfaceGpu* MakeBackBufferRecord();
  void ReplacePresenter();
  static bool CreateSwapChainFor(o3dSystem* system, uint32_t adapter, sd3d::Device* device, const o3dDisplayDesc& desc,
                                 sd3d::SwapChain** out);

  sd3d::Device* d3dDevice_ = nullptr;
  sd3d::DeviceContext* d3dImmediateContext_ = nullptr;
  uint32_t featureLevel_ = 0;
  sd3d::SwapChain* swapChain_ = nullptr;
  sd3d::Buffer* clearQuadBuffer_ = nullptr;
  o3dBlendState* noPixelShaderBlendState_ = nullptr;
  uint32_t memoryBytes_[kO3dMemoryCategories] = {};
  uint32_t memoryPeak_ = 0;
  uint32_t taggedBytes_[kO3dMemoryCategories] = {};  // the one tag, ""
  sd3d::Shader* clearShaders_[2] = {};
  sd3d::Shader* copyShaders_[2] = {};
  sd3d::InputLayout* clearLayout_ = nullptr;
  sd3d::InputLayout* copyLayout_ = nullptr;
  sd3d::SamplerState* copySampler_ = nullptr;
  o3dDepthStencilState* clearDepthStates_[4] = {};
  o3dDisplayDesc currentDesc_{};
  o3dPresenter* presenter_ = nullptr;
  o3dPresenterFactory* installedFactory_ = nullptr;
  std::vector<o3dSurfaceGpu*> recycledTargets_;  // head first
  std::vector<o3dTextureGpu*> recycled2D_;
  std::vector<o3dTextureGpu*> recycledCube_;
  std::vector<o3dTexture*> textures_;
  std::vector<o3dSwapChain*> swapChains_;
  std::vector<o3dQuery*> queries_;
  o3dComputeContextHolder* computeContextHolder_ = nullptr;
  class o3dCompress* blockCompressor_ = nullptr;
  bool counting_ = false;
  std::atomic<int32_t> resourceCreation_{0};
  uint32_t counter_ = 0;
  o3dSystem* system_ = nullptr;
  o3dDeviceCaps caps_{};
  o3dDisplayDesc requestedDesc_{};
  o3dRasterizerState* defaultRasterizerState_ = nullptr;
  o3dBlendState* defaultBlendState_ = nullptr;
  o3dDepthStencilState* defaultDepthStencilState_ = nullptr;
  o3dSurface* backBufferSurface_ = nullptr;
  float mipLodBias_ = 0.0f;
  std::vector<o3dIndexBuffer*> indexBuffers_;
  std::vector<o3dSurface*> surfaces_;
  std::vector<o3dShader*> shaders_;
  std::vector<o3dVertexBuffer*> vertexBuffers_;
  std::vector<o3dVertexDeclaration*> declarations_;
  o3dDeviceContext* immediateContext_ = nullptr;
  o3dDeviceContext* deferredContexts_[kDeferredSlots] = {};
  o3dStateCaches* stateCaches_ = nullptr;
  std::map<ShaderKey, o3dShader*> shaderMap_;
  int32_t deviceThreadSerial_ = -1;
  oLockable lock_;
  o3dOutOfMemoryCallback outOfMemoryCallback_ = nullptr;
  o3dFailureCallback failureCallback_ = nullptr;
  friend class o3dShader;
  friend class o3dVertexDeclaration;
};

template <typename Make>
int32_t o3dDevice::CreateWithRetry(uint32_t bytes, Make create) {
  auto outOfMemory = [](int32_t r) { return (r & 0xFFFF) == 14 && r < 0; };
  int32_t result = create();
  if (!outOfMemory(result)) return result;
  auto flush = [this] {
    if (o3dIsDeviceThread()) FlushImmediate();
  };
  flush();
  result = create();
  while (outOfMemory(result) && outOfMemoryCallback_ != nullptr && outOfMemoryCallback_(bytes)) {
    flush();
    result = create();
  }
  return result;
}
