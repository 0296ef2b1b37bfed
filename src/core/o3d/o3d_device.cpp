#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_async_swap.h"
#include "src/core/o3d/o3d_compress.h"
#include "src/core/o3d/o3d_query.h"

#include <strings.h>
#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/d3d11/sd3d_context.h"
#include "platform/d3d11/sd3d_device.h"
#include "platform/d3d11/sd3d_factory.h"
#include "platform/d3d11/sd3d_shader_code.h"
#include "platform/d3d11/sd3d_swap_chain.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/o3d/o3d_shader.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_swap_chain.h"
#include "src/core/o3d/o3d_system.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/platform/thread_context.h"
#include "src/core/text/symbol.h"

namespace {

constexpr const char* kDeviceSource = "src/core/o3d/o3d_device";

std::atomic<o3dDevice*> gCurrentDevice{nullptr};
std::atomic<o3dWindowHost*> gWindowHost{nullptr};

bool NoRetry(uint32_t) { return false; }
void IgnoreFailure(int32_t, uint32_t, const char*, int32_t) {}

// The built-in presenter: presents the swap chain with the description's
// sync interval; the result is not examined.
class BuiltInPresenter final : public o3dPresenter {
 public:
  void Present(const o3dDisplayDesc& desc, const o3dPresentRecord& record) override {
    o3dPresentSwapChain(record, o3dSyncInterval(desc));
  }
};
class BuiltInPresenterFactory final : public o3dPresenterFactory {
 public:
  o3dPresenter* Create(o3dDevice*, o3dSurface*) override { return new BuiltInPresenter(); }
};
BuiltInPresenterFactory gBuiltInFactory;

}  // namespace

void o3dPresentSwapChain(const o3dPresentRecord& record, uint32_t syncInterval) {
  if (record.swapChain != nullptr) record.swapChain->Present(syncInterval, 0);
}

namespace {

// Byte code of the clear and copy support shaders: descriptions naming the
// CPU kernels the recording device runs for screen passes.
std::vector<uint8_t> SupportCode(uint8_t stage, const char* kernel, bool copy) {
  sd3d::ShaderCode code;
  code.stage = stage;
  code.kernel = kernel;
  if (stage == sd3d::kStageVertex) {
    code.inputs.push_back({copy ? "POSITION" : "Position", 0, 3, 2});
    if (copy) code.inputs.push_back({"TEXCOORD", 0, 3, 2});
    code.outputs.push_back({"SV_Position", 0, 3, 4});
    if (copy) code.outputs.push_back({"TEXCOORD", 0, 3, 2});
  } else {
    if (copy) code.inputs.push_back({"TEXCOORD", 0, 3, 2});
    code.outputs.push_back({"SV_Target", 0, 3, 4});
    if (copy) code.bindings = {{1, 0}, {2, 0}};
  }
  return sd3d::WriteShaderCode(code);
}

}  // namespace

bool o3dDevice::ShaderKey::operator<(const ShaderKey& other) const {
  for (int i = 0; i < 5; ++i) {
    if (words[i] != other.words[i]) return words[i] < other.words[i];
  }
  return false;
}

o3dDevice* o3dDevice::Current() { return gCurrentDevice.load(); }
void o3dDevice::SetWindowHost(o3dWindowHost* host) { gWindowHost.store(host); }

bool o3dDevice::CreateSwapChainFor(o3dSystem* system, uint32_t adapter, sd3d::Device* device,
                                   const o3dDisplayDesc& desc, sd3d::SwapChain** out) {
  *out = nullptr;
  sd3d::SwapChainDesc d{};
  const o3dSystem::AdapterInfo* info = system->GetAdapterInfo(adapter);
  if (desc.windowed != 0) {
    d.bufferDesc.width = desc.width;
    d.bufferDesc.height = desc.height;
    d.bufferDesc.format = o3dFormatViewFormat(desc.format);
  } else {
    if (info == nullptr || desc.outputIndex >= info->outputs.size() ||
        desc.modeIndex >= info->outputs[desc.outputIndex].modes.size()) {
      o3dLog("Display description refused: output %u, mode %u out of range", desc.outputIndex, desc.modeIndex);
      return false;
    }
    d.bufferDesc = info->outputs[desc.outputIndex].modes[desc.modeIndex];
  }
  uint32_t samples = o3dSampleCount(desc.multisample);
  if (samples > 1) {
    uint32_t levels = 0;
    if (!o3dCheckResult(device->CheckMultisampleQualityLevels(d.bufferDesc.format, samples, &levels), device,
                        kDeviceSource, __LINE__) ||
        levels == 0) {
      samples = 1;
    }
  }
  d.sampleDesc = {samples, 0};
  d.bufferUsage = sd3d::kUsageRenderTargetOutput;
  d.bufferCount = 2;
  d.outputWindow = desc.window;
  d.windowed = desc.windowed;
  d.swapEffect = sd3d::kSwapEffectSequential;
  d.flags = sd3d::kSwapChainFlagAllowModeSwitch;
  return o3dCheckResult(system->GetFactory()->CreateSwapChain(device, &d, out), device, kDeviceSource, __LINE__) &&
         *out != nullptr;
}

o3dDevice* o3dDevice::Create(o3dSystem* system, uint32_t adapter, void* window, const o3dDisplayDesc& desc) {
  if (system == nullptr) return nullptr;
  system->LastError().clear();
  const o3dSystem::AdapterInfo* info = system->GetAdapterInfo(adapter);
  if (info == nullptr) {
    system->LastError() += "Failed to create Direct3D device for default adapter\n";
    return nullptr;
  }
  uint32_t level = info->featureLevel;
  sd3d::Device* device = nullptr;
  sd3d::DeviceContext* context = nullptr;
  o3dCheckResult(sd3d::CreateDevice(info->adapter, sd3d::kDriverTypeUnknown, nullptr, 0, &level, 1, sd3d::kSdkVersion,
                                    &device, &level, &context),
                 nullptr, kDeviceSource, __LINE__);
  if (context != nullptr) context->Release();
  if (device == nullptr) {
    system->LastError() += "Failed to create Direct3D device for default adapter\n";
    return nullptr;
  }
  o3dDisplayDesc d = desc;
  d.window = window;
  sd3d::SwapChain* swapChain = nullptr;
  if (!CreateSwapChainFor(system, adapter, device, d, &swapChain)) {
    // Without a swap chain there is no back buffer: the device is not made.
    system->LastError() += "Failed to create swap chain\n";
    device->Release();
    return nullptr;
  }
  o3dCheckResult(system->GetFactory()->MakeWindowAssociation(window, 3), device, kDeviceSource, __LINE__);
  o3dCheckResult(device->SetMaximumFrameLatency(1), device, kDeviceSource, __LINE__);
  device->GetImmediateContext(&context);
  o3dDevice* made = new o3dDevice(system, adapter, d, device, context, swapChain, level);
  context->Release();
  swapChain->Release();
  device->Release();
  return made;
}

o3dDevice::o3dDevice(o3dSystem* system, uint32_t adapter, const o3dDisplayDesc& desc, sd3d::Device* device,
                     sd3d::DeviceContext* immediate, sd3d::SwapChain* swapChain, uint32_t featureLevel)
    : d3dDevice_(device),
      d3dImmediateContext_(immediate),
      featureLevel_(featureLevel),
      swapChain_(swapChain),
      currentDesc_(desc),
      system_(system),
      requestedDesc_(desc) {
  d3dDevice_->AddRef();
  d3dImmediateContext_->AddRef();
  swapChain_->AddRef();
  system_->AddRef();
  Initialise(adapter);
}

bool o3dDevice::Initialise(uint32_t adapter) {
  outOfMemoryCallback_ = NoRetry;
  failureCallback_ = IgnoreFailure;
  o3dDevice* none = nullptr;
  if (gCurrentDevice.compare_exchange_strong(none, this)) o3dSetCurrentFailureCallback(failureCallback_);
  deviceThreadSerial_ = GetThreadSerial();
  gO3dAsyncSwapJob.Bind(&o3dAsyncSwapRun);
  system_->GetCaps(adapter, &caps_);
  stateCaches_ = new o3dStateCaches(d3dDevice_, &lock_, caps_.maxAnisotropy, featureLevel_, &mipLodBias_);
  defaultBlendState_ = GetBlendState(o3dDefaultBlendDesc());
  defaultDepthStencilState_ = GetDepthStencilState(o3dDefaultDepthStencilDesc());
  defaultRasterizerState_ = GetRasterizerState(o3dDefaultRasterizerDesc());
  // Query support probe: kinds 0 (event) and 1 (occlusion).
  uint32_t kinds = 0;
  for (uint32_t kind = 0; kind < 2; ++kind) {
    sd3d::Query* query = nullptr;
    const sd3d::QueryDesc q{kind, 0};
    if (o3dCheckResult(d3dDevice_->CreateQuery(&q, &query), d3dDevice_, kDeviceSource, __LINE__) && query != nullptr) {
      kinds |= 1u << kind;
      query->Release();
    }
  }
  caps_.queryKinds = kinds;
  backBufferSurface_ = new o3dSurface(this, requestedDesc_.format, requestedDesc_.multisample, requestedDesc_.width,
                                      requestedDesc_.height, kO3dUsageRenderTarget | kO3dUsageRenderTarget2, true);
  ReplacePresenter();
  // The clear quad: 0xFF000000, then the four corners.
  const float corners[8] = {-1, -1, -1, 1, 1, -1, 1, 1};
  uint8_t quad[36];
  const uint32_t black = 0xFF000000u;
  std::memcpy(quad, &black, 4);
  std::memcpy(quad + 4, corners, 32);
  const sd3d::BufferDesc quadDesc{36, sd3d::kUsageImmutable, sd3d::kBindVertexBuffer, 0, 0, 0};
  const sd3d::SubresourceData quadData{quad, 36, 0};
  o3dCheckResult(d3dDevice_->CreateBuffer(&quadDesc, &quadData, &clearQuadBuffer_), d3dDevice_, kDeviceSource,
                 __LINE__);
  o3dBlendDesc noPixel = o3dDefaultBlendDesc();
  for (int i = 0; i < 4; ++i) noPixel.writeMask[i] = 0;
  noPixelShaderBlendState_ = GetBlendState(noPixel);
  immediateContext_ = new o3dDeviceContext(this, true);
  if (caps_.computeLevel != 0) {
    d3dImmediateContext_->AddRef();
    computeContextHolder_ = new o3dComputeContextHolder(d3dImmediateContext_);
  }
  blockCompressor_ = new o3dCompress(this);
  CreateBackBufferResources();
  return true;
}

void o3dDevice::CreateSupportObjects() {
  if (clearShaders_[0] != nullptr) return;
  const auto clearVs = SupportCode(sd3d::kStageVertex, "clear", false);
  const auto clearPs = SupportCode(sd3d::kStagePixel, "clear", false);
  const auto copyVs = SupportCode(sd3d::kStageVertex, "copy", true);
  const auto copyPs = SupportCode(sd3d::kStagePixel, "copy", true);
  o3dCheckResult(d3dDevice_->CreateVertexShader(clearVs.data(), clearVs.size(), nullptr, &clearShaders_[0]), d3dDevice_,
                 kDeviceSource, __LINE__);
  o3dCheckResult(d3dDevice_->CreatePixelShader(clearPs.data(), clearPs.size(), nullptr, &clearShaders_[1]), d3dDevice_,
                 kDeviceSource, __LINE__);
  o3dCheckResult(d3dDevice_->CreateVertexShader(copyVs.data(), copyVs.size(), nullptr, &copyShaders_[0]), d3dDevice_,
                 kDeviceSource, __LINE__);
  o3dCheckResult(d3dDevice_->CreatePixelShader(copyPs.data(), copyPs.size(), nullptr, &copyShaders_[1]), d3dDevice_,
                 kDeviceSource, __LINE__);
  const sd3d::InputElementDesc clearElements[] = {
      {"Position", 0, sd3d::kFormatR32G32Float, 0, 0, sd3d::kInputPerVertex, 0}};
  const sd3d::InputElementDesc copyElements[] = {
      {"POSITION", 0, sd3d::kFormatR32G32Float, 0, 0, sd3d::kInputPerVertex, 0},
      {"TEXCOORD", 0, sd3d::kFormatR32G32Float, 0, 8, sd3d::kInputPerVertex, 0}};
  o3dCheckResult(d3dDevice_->CreateInputLayout(clearElements, 1, clearVs.data(), clearVs.size(), &clearLayout_),
                 d3dDevice_, kDeviceSource, __LINE__);
  o3dCheckResult(d3dDevice_->CreateInputLayout(copyElements, 2, copyVs.data(), copyVs.size(), &copyLayout_), d3dDevice_,
                 kDeviceSource, __LINE__);
  sd3d::SamplerDesc sampler{};
  sampler.filter = 20;  // linear minification and magnification, point mips
  sampler.addressU = sampler.addressV = sampler.addressW = 3;
  sampler.comparisonFunc = 1;
  o3dCheckResult(d3dDevice_->CreateSamplerState(&sampler, &copySampler_), d3dDevice_, kDeviceSource, __LINE__);
  o3dDepthStencilDesc d = o3dDefaultDepthStencilDesc();
  o3dDepthStencilDesc states[4] = {d, d, d, d};
  states[0].depthEnable = 1, states[0].depthFunc = o3dCompare_Always, states[0].depthWrite = 1;
  states[1].stencilEnable = 1;
  states[1].front = states[1].back = {2, 2, 2, o3dCompare_Always};
  states[3] = states[1];
  states[3].depthEnable = 1, states[3].depthFunc = o3dCompare_Always, states[3].depthWrite = 1;
  for (int i = 0; i < 4; ++i) clearDepthStates_[i] = GetDepthStencilState(states[i]);
}

o3dSurfaceGpu* o3dDevice::MakeBackBufferRecord() {
  sd3d::Texture2D* buffer = nullptr;
  if (!o3dCheckResult(swapChain_->GetBuffer(0, &buffer), d3dDevice_, kDeviceSource, __LINE__) || buffer == nullptr) {
    return nullptr;
  }
  sd3d::RenderTargetView* view = nullptr;
  const sd3d::ViewDesc vd{o3dFormatViewFormat(backBufferSurface_->Format()), sd3d::kViewTexture2D, 0, 0, 0, 0, 0};
  if (!o3dCheckResult(d3dDevice_->CreateRenderTargetView(buffer, &vd, &view), d3dDevice_, kDeviceSource, __LINE__)) {
    buffer->Release();
    return nullptr;
  }
  o3dSurfaceGpu* record = new o3dSurfaceGpu();
  record->resource = buffer;
  record->renderTargetView = view;
  return record;
}

void o3dDevice::CreateBackBufferResources() {
  CreateSupportObjects();
  immediateContext_->InvalidateCache();
  o3dSurfaceGpu* record = MakeBackBufferRecord();
  if (record != nullptr) backBufferSurface_->SetGpuResource(record);
  immediateContext_->SetRenderTarget(0, backBufferSurface_);
  RecreateQueries();
}

void o3dDevice::RecreateQueries() {
  // The queries' device objects are made again with the back buffer.
  oScopedLock<oLockable> guard(lock_);
  for (o3dQuery* q : queries_) q->CreateD3DQuery();
}

o3dQuery* o3dDevice::CreateQuery(uint32_t kind) { return new o3dQuery(this, kind); }

void o3dDevice::Link(o3dQuery* query) {
  oScopedLock<oLockable> guard(lock_);
  queries_.push_back(query);
}

void o3dDevice::Unlink(o3dQuery* query) {
  oScopedLock<oLockable> guard(lock_);
  queries_.erase(std::remove(queries_.begin(), queries_.end(), query), queries_.end());
}

void o3dDevice::ReplacePresenter() {
  delete presenter_;
  o3dPresenterFactory* factory = requestedDesc_.presenterFactory != nullptr ? requestedDesc_.presenterFactory
                                 : installedFactory_ != nullptr             ? installedFactory_
                                                                            : &gBuiltInFactory;
  presenter_ = factory->Create(this, backBufferSurface_);
  if (presenter_ == nullptr) presenter_ = gBuiltInFactory.Create(this, backBufferSurface_);
}

void o3dDevice::SetPresenterFactory(o3dPresenterFactory* factory) {
  installedFactory_ = factory;
  ReplacePresenter();
}

o3dDevice::~o3dDevice() {
  delete blockCompressor_;
  blockCompressor_ = nullptr;
  // Drop every device resource while keeping the objects.
  immediateContext_->ClearBindings();
  immediateContext_->ReleaseConstantBuffers();
  for (auto*& s : clearShaders_) {
    if (s != nullptr) s->Release();
    s = nullptr;
  }
  for (auto*& s : copyShaders_) {
    if (s != nullptr) s->Release();
    s = nullptr;
  }
  if (clearLayout_ != nullptr) clearLayout_->Release();
  if (copyLayout_ != nullptr) copyLayout_->Release();
  if (copySampler_ != nullptr) copySampler_->Release();
  clearLayout_ = copyLayout_ = nullptr;
  copySampler_ = nullptr;
  for (uint32_t i = 0; i < o3dDeviceContext::kTargets; ++i) immediateContext_->SetRenderTarget(i, nullptr);
  stateCaches_->ReleaseDeviceObjects();
  for (o3dIndexBuffer* b : std::vector<o3dIndexBuffer*>(indexBuffers_)) b->ReleaseResource();
  for (o3dVertexBuffer* b : std::vector<o3dVertexBuffer*>(vertexBuffers_)) b->ReleaseResource();
  for (o3dSurface* s : std::vector<o3dSurface*>(surfaces_)) {
    if (s->IsRenderTarget() || s->IsDepthStencil()) s->ReleaseResource();
  }
  for (o3dTexture* t : std::vector<o3dTexture*>(textures_)) {
    if ((t->Flags() & (kO3dTextureDepthStencil | kO3dTextureRenderTarget | kO3dTextureCpuWrite)) != 0) {
      t->ReleaseResource();
    }
  }
  for (o3dSurfaceGpu* r : recycledTargets_) o3dReleaseSurfaceGpu(r);
  recycledTargets_.clear();
  for (auto* list : {&recycled2D_, &recycledCube_}) {
    for (o3dTextureGpu* r : *list) o3dReleaseTextureGpu(r);
    list->clear();
  }
  backBufferSurface_->SetGpuResource(nullptr);
  delete presenter_;
  presenter_ = nullptr;
  for (auto*& c : deferredContexts_) {
    delete c;
    c = nullptr;
  }
  delete immediateContext_;
  immediateContext_ = nullptr;
  noPixelShaderBlendState_->Release();
  for (auto*& s : clearDepthStates_) {
    if (s != nullptr) s->Release();
    s = nullptr;
  }
  // Release every object still on the device.
  defaultBlendState_->Release();
  defaultDepthStencilState_->Release();
  defaultRasterizerState_->Release();
  backBufferSurface_->Release();
  auto drop = [](auto& list) {
    while (!list.empty()) {
      auto* object = list.front();
      while (object->RefCount() > 1) object->Release();
      object->Release();  // unlinks itself
    }
  };
  drop(swapChains_);
  drop(indexBuffers_);
  drop(vertexBuffers_);
  drop(surfaces_);
  drop(textures_);
  for (auto* list : {&recycled2D_, &recycledCube_}) {
    for (o3dTextureGpu* r : *list) o3dReleaseTextureGpu(r);
    list->clear();
  }
  drop(shaders_);
  drop(declarations_);
  stateCaches_->DestroyAll();
  o3dDevice* self = this;
  if (gCurrentDevice.compare_exchange_strong(self, nullptr)) o3dSetCurrentFailureCallback(nullptr);
  if (clearQuadBuffer_ != nullptr) clearQuadBuffer_->Release();
  d3dImmediateContext_->ClearState();
  d3dImmediateContext_->Flush();
  d3dImmediateContext_->Release();
  int32_t fullscreen = 0;
  if (o3dCheckResult(swapChain_->GetFullscreenState(&fullscreen, nullptr), nullptr, kDeviceSource, __LINE__) &&
      fullscreen != 0) {
    o3dCheckResult(swapChain_->SetFullscreenState(0, nullptr), nullptr, kDeviceSource, __LINE__);
  }
  delete stateCaches_;
  if (computeContextHolder_ != nullptr) computeContextHolder_->Release();
  d3dDevice_->Release();
  swapChain_->Release();
  system_->Release();
}

bool o3dDevice::BeginFrame() {
  o3dDrainDeferredReleases();
  return true;
}

void o3dDevice::EndFrame() {
  immediateContext_->ReleaseTransientBuffers();
  o3dDrainDeferredReleases();
}

void o3dDevice::FlushImmediate() { d3dImmediateContext_->Flush(); }

void o3dDevice::PresentRecord(const o3dPresentRecord& record) {
  if (presenter_ != nullptr) presenter_->Present(requestedDesc_, record);
}

void o3dDevice::PresentFrame() {
  o3dDrainDeferredReleases();
  const o3dPresentRecord record{d3dDevice_, d3dImmediateContext_, swapChain_,
                                backBufferSurface_->Gpu() != nullptr ? backBufferSurface_->Gpu()->resource : nullptr};
  bool needsResize = true;
  if (backBufferSurface_->HasResource()) {
    needsResize = BackBufferNeedsResize();
    presenter_->Present(requestedDesc_, record);
  }
  if (needsResize) ResizeBackBuffer();
  d3dImmediateContext_->Flush();
}

namespace {

bool TargetSize(const o3dDisplayDesc& desc, uint32_t* width, uint32_t* height) {
  if (desc.fixedSize != 0) {
    *width = desc.width;
    *height = desc.height;
    return true;
  }
  o3dWindowHost* host = gWindowHost.load();
  return host != nullptr && host->GetClientSize(desc.window, width, height);
}

}  // namespace

bool o3dDevice::BackBufferNeedsResize() {
  uint32_t w = 0, h = 0;
  if (!TargetSize(requestedDesc_, &w, &h)) return false;
  // A minimised window (0 x 0) never resizes.
  return w != 0 && h != 0 && (w != backBufferSurface_->Width() || h != backBufferSurface_->Height());
}

bool o3dDevice::ResizeBackBuffer() {
  uint32_t w = requestedDesc_.width, h = requestedDesc_.height;
  TargetSize(requestedDesc_, &w, &h);
  if (w == 0 || h == 0 || w > 0xFFFF || h > 0xFFFF) return false;
  requestedDesc_.width = w;
  requestedDesc_.height = h;
  immediateContext_->ClearBindings();
  backBufferSurface_->SetGpuResource(new o3dSurfaceGpu());
  if (!o3dCheckResult(swapChain_->ResizeBuffers(2, w, h, o3dFormatViewFormat(requestedDesc_.format),
                                                sd3d::kSwapChainFlagAllowModeSwitch),
                      d3dDevice_, kDeviceSource, __LINE__)) {
    return false;
  }
  backBufferSurface_->SetSize(w, h);
  o3dSurfaceGpu* record = MakeBackBufferRecord();
  if (record == nullptr) return false;
  backBufferSurface_->SetGpuResource(record);
  immediateContext_->SetRenderTarget(0, backBufferSurface_);
  RecreateQueries();
  return true;
}

bool o3dDevice::ApplyDisplayDesc(const o3dDisplayDesc* desc) {
  if (desc != nullptr) requestedDesc_ = *desc;
  int32_t fullscreen = 0;
  if (o3dCheckResult(swapChain_->GetFullscreenState(&fullscreen, nullptr), d3dDevice_, kDeviceSource, __LINE__)) {
    currentDesc_.windowed = fullscreen != 0 ? 0 : 1;
  }
  const bool bothWindowed = requestedDesc_.windowed != 0 && currentDesc_.windowed != 0;
  const bool sameFullscreen = requestedDesc_.windowed == 0 && currentDesc_.windowed == 0 &&
                              requestedDesc_.outputIndex == currentDesc_.outputIndex &&
                              requestedDesc_.modeIndex == currentDesc_.modeIndex;
  if (!bothWindowed && !sameFullscreen) {
    const o3dSystem::AdapterInfo* info = system_->GetAdapterInfo(caps_.adapterIndex);
    if (info == nullptr || requestedDesc_.outputIndex >= info->outputs.size() ||
        requestedDesc_.modeIndex >= info->outputs[requestedDesc_.outputIndex].modes.size()) {
      o3dLog("Display change refused: output %u, mode %u out of range", requestedDesc_.outputIndex,
             requestedDesc_.modeIndex);
      return false;
    }
    const sd3d::ModeDesc& mode = info->outputs[requestedDesc_.outputIndex].modes[requestedDesc_.modeIndex];
    auto step = [&](sd3d::Result r) {
      o3dCheckResult(r, d3dDevice_, kDeviceSource, __LINE__);
      return r >= 0 && r != sd3d::kStatusModeChangeInProgress;
    };
    if (requestedDesc_.windowed == 0 && currentDesc_.windowed == 0 &&
        requestedDesc_.outputIndex == currentDesc_.outputIndex) {
      if (!step(swapChain_->ResizeTarget(&mode))) return false;
    } else if (requestedDesc_.windowed != 0) {
      if (!step(swapChain_->SetFullscreenState(0, nullptr))) return false;
      if (!step(swapChain_->ResizeTarget(&mode))) return false;
    } else {
      sd3d::Output* output = system_->GetOutput(caps_.adapterIndex, requestedDesc_.outputIndex);
      const bool ok = step(swapChain_->SetFullscreenState(0, nullptr)) && step(swapChain_->ResizeTarget(&mode)) &&
                      step(swapChain_->SetFullscreenState(1, output)) && step(swapChain_->ResizeTarget(&mode));
      if (output != nullptr) output->Release();
      if (!ok) return false;
    }
  }
  ReplacePresenter();
  currentDesc_ = requestedDesc_;
  if (BackBufferNeedsResize()) ResizeBackBuffer();
  return true;
}

o3dDeviceContext* o3dDevice::GetDeferredContext(uint32_t slot, bool create) {
  if (slot >= kDeferredSlots) return nullptr;
  if (deferredContexts_[slot] == nullptr && create) {
    oScopedLock<oLockable> guard(lock_);
    if (deferredContexts_[slot] == nullptr) deferredContexts_[slot] = new o3dDeviceContext(this, false);
  }
  return deferredContexts_[slot];
}

o3dFailureCallback o3dDevice::SetFailureCallback(o3dFailureCallback callback) {
  const o3dFailureCallback old = failureCallback_;
  failureCallback_ = callback;
  if (Current() == this) o3dSetCurrentFailureCallback(callback);
  return old;
}

o3dOutOfMemoryCallback o3dDevice::SetOutOfMemoryCallback(o3dOutOfMemoryCallback callback) {
  const o3dOutOfMemoryCallback old = outOfMemoryCallback_;
  outOfMemoryCallback_ = callback;
  return old;
}

uint32_t o3dDevice::GetTotalMemory() const {
  uint32_t total = 0;
  for (uint32_t b : memoryBytes_) total += b;
  return total;
}

uint32_t o3dDevice::ResetPeakMemory() {
  memoryPeak_ = GetTotalMemory();
  return memoryPeak_;
}

void o3dDevice::ReportMemory(o3dMemoryVisitor* visitor) const {
  if (visitor == nullptr) return;
  for (uint32_t c = 0; c < kO3dMemoryCategories; ++c) visitor->Category(c, memoryBytes_[c]);
  for (uint32_t c = 0; c < kO3dMemoryCategories; ++c) visitor->Tagged(c, "", taggedBytes_[c]);
}

void o3dDevice::AddMemory(uint32_t category, uint32_t bytes) {
  oScopedLock<oLockable> guard(lock_);
  memoryBytes_[category] += bytes;
  taggedBytes_[category] += bytes;
  memoryPeak_ = std::max(memoryPeak_, GetTotalMemory());
}

void o3dDevice::SubMemory(uint32_t category, uint32_t bytes) {
  oScopedLock<oLockable> guard(lock_);
  memoryBytes_[category] -= std::min(bytes, memoryBytes_[category]);
  taggedBytes_[category] -= std::min(bytes, taggedBytes_[category]);
}

o3dBlendState* o3dDevice::GetBlendState(const o3dBlendDesc& desc, const char*) {
  return stateCaches_->GetBlendState(desc);
}
o3dDepthStencilState* o3dDevice::GetDepthStencilState(const o3dDepthStencilDesc& desc, const char*) {
  return stateCaches_->GetDepthStencilState(desc);
}
o3dRasterizerState* o3dDevice::GetRasterizerState(const o3dRasterizerDesc& desc, const char*) {
  return stateCaches_->GetRasterizerState(desc);
}
o3dSamplerState* o3dDevice::GetSamplerState(const o3dSamplerDesc& desc, const char*) {
  return stateCaches_->GetSamplerState(desc);
}

o3dSurface* o3dDevice::CreateSurface(uint32_t format, uint32_t multisample, uint32_t width, uint32_t height,
                                     uint32_t usage, const char*) {
  if (format >= kO3dFormatCount || width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) {
    o3dLog("CreateSurface refused: format %u, %u x %u", format, width, height);
    return nullptr;
  }
  o3dSurface* surface = new o3dSurface(this, format, multisample, width, height, usage, false);
  Link(surface);
  return surface;
}

o3dSurfaceGpu* o3dDevice::CreateTargetResource(o3dSurface* surface) {
  const uint32_t viewFormat = o3dFormatViewFormat(surface->Format());
  uint32_t samples = o3dSampleCount(surface->MultisampleLevel());
  if (samples > 1) {
    uint32_t levels = 0;
    if (!o3dCheckResult(d3dDevice_->CheckMultisampleQualityLevels(viewFormat, samples, &levels), d3dDevice_,
                        kDeviceSource, __LINE__) ||
        levels == 0) {
      samples = 1;
    }
  }
  const uint32_t usage = surface->Usage();
  const bool target = surface->IsDepthStencil() || surface->IsRenderTarget();
  const bool staging = !target && (usage & kO3dUsageStaging) != 0;
  uint32_t bind = 0;
  if (usage & kO3dUsageDepthStencil) bind |= sd3d::kBindDepthStencil;
  if (surface->IsRenderTarget()) bind |= sd3d::kBindRenderTarget | sd3d::kBindShaderResource;
  if (usage & kO3dUsageShaderResource) bind |= sd3d::kBindShaderResource;
  if (usage & kO3dUsageUnorderedAccess) bind |= sd3d::kBindUnorderedAccess;
  {
    oScopedLock<oLockable> guard(lock_);
    for (auto it = recycledTargets_.begin(); it != recycledTargets_.end(); ++it) {
      o3dSurfaceGpu* r = *it;
      if (r->viewFormat == viewFormat && r->usage == usage && r->sampleCount == samples &&
          r->width == surface->Width() && r->height == surface->Height()) {
        recycledTargets_.erase(it);
        AddMemory(kO3dMemoryTargets,
                  static_cast<uint32_t>(o3dSurfaceSize(surface->Format(), surface->Width(), surface->Height())));
        return r;
      }
    }
  }
  sd3d::Texture2DDesc d{};
  d.width = surface->Width();
  d.height = surface->Height();
  d.mipLevels = 1;
  d.arraySize = 1;
  d.format = viewFormat;
  d.sampleDesc = {samples, 0};
  d.usage = staging ? sd3d::kUsageStaging : sd3d::kUsageDefault;
  d.cpuAccessFlags = staging ? sd3d::kCpuAccessRead | sd3d::kCpuAccessWrite : 0u;
  d.bindFlags = staging ? 0u : bind;
  sd3d::Texture2D* texture = nullptr;
  const int32_t r =
      CreateWithRetry(surface->GetGpuSize(), [&] { return d3dDevice_->CreateTexture2D(&d, nullptr, &texture); });
  if (!o3dCheckResult(r, d3dDevice_, kDeviceSource, __LINE__) || texture == nullptr) return nullptr;
  o3dSurfaceGpu* record = new o3dSurfaceGpu();
  record->resource = texture;
  record->viewFormat = viewFormat;
  record->usage = usage;
  record->sampleCount = samples;
  record->width = surface->Width();
  record->height = surface->Height();
  if (surface->IsDepthStencil()) {
    o3dCheckResult(d3dDevice_->CreateDepthStencilView(texture, nullptr, &record->depthStencilView), d3dDevice_,
                   kDeviceSource, __LINE__);
  }
  if (surface->IsRenderTarget()) {
    const sd3d::ViewDesc vd{viewFormat, sd3d::kViewTexture2D, 0, 0, 0, 0, 0};
    if (!o3dCheckResult(d3dDevice_->CreateRenderTargetView(texture, &vd, &record->renderTargetView), d3dDevice_,
                        kDeviceSource, __LINE__)) {
      o3dReleaseSurfaceGpu(record);
      return nullptr;
    }
  }
  AddMemory(kO3dMemoryTargets,
            static_cast<uint32_t>(o3dSurfaceSize(surface->Format(), surface->Width(), surface->Height())));
  return record;
}

void o3dDevice::RecycleTarget(o3dSurfaceGpu* record, o3dSurface* surface, bool trim) {
  oScopedLock<oLockable> guard(lock_);
  recycledTargets_.insert(recycledTargets_.begin(), record);
  if (!trim) return;
  // The entry's format is compared with the surface's view format: targets
  // are made in their view format, so the entry just added goes.
  const uint32_t viewFormat = o3dFormatViewFormat(surface->Format());
  for (auto it = recycledTargets_.begin(); it != recycledTargets_.end(); ++it) {
    o3dSurfaceGpu* r = *it;
    if (r->viewFormat == viewFormat && r->usage == surface->Usage() && r->width == surface->Width() &&
        r->height == surface->Height()) {
      recycledTargets_.erase(it);
      o3dReleaseSurfaceGpu(r);
      return;
    }
  }
}

bool o3dDevice::CreateBufferResource(uint32_t byteWidth, uint32_t usage, uint32_t bind, uint32_t cpu, uint32_t misc,
                                     uint32_t stride, uint32_t sizeForCallback, sd3d::Buffer** out) {
  *out = nullptr;
  const sd3d::BufferDesc d{byteWidth, usage, bind, cpu, misc, stride};
  const int32_t r = CreateWithRetry(sizeForCallback, [&] { return d3dDevice_->CreateBuffer(&d, nullptr, out); });
  return o3dCheckResult(r, d3dDevice_, kDeviceSource, __LINE__) && *out != nullptr;
}

o3dVertexBuffer* o3dDevice::CreateVertexBuffer(o3dVertexDeclaration* declaration, uint32_t count, uint16_t usage,
                                               const char*) {
  return new o3dVertexBuffer(this, declaration, count, usage);
}

o3dIndexBuffer* o3dDevice::CreateIndexBuffer(uint32_t format, uint32_t count, uint16_t usage, const char*) {
  return new o3dIndexBuffer(this, format, count, usage);
}

o3dVertexDeclaration* o3dDevice::GetVertexDeclaration(const o3dVertexElement* elements, uint32_t count, uint8_t stream,
                                                      int32_t stride) {
  if (count > 255 || (count != 0 && elements == nullptr)) {
    o3dLog("Vertex declaration refused: %u elements", count);
    return nullptr;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (elements[i].semantic == nullptr) return nullptr;
  }
  int64_t s = stride;
  if (stride == -1) {
    s = 0;
    for (uint32_t i = 0; i < count; ++i) s += o3dFormatBytesPerBlock(elements[i].format);
  }
  if (s < 0 || s > 0xFFFF) {
    o3dLog("Vertex declaration refused: stride %lld", static_cast<long long>(s));
    return nullptr;
  }
  auto name = [](const char* semantic) { return strcasecmp(semantic, "colour") == 0 ? "color" : semantic; };
  oScopedLock<oLockable> guard(lock_);
  for (o3dVertexDeclaration* d : declarations_) {
    if (d->ElementCount() != count || d->Stride() != s || d->Stream() != stream || d->RefCount() == 0) continue;
    bool same = true;
    for (uint32_t i = 0; i < count && same; ++i) {
      const auto& e = d->GetElement(i);
      same = e.format == elements[i].format && strcasecmp(e.semantic, name(elements[i].semantic)) == 0 &&
             e.semanticIndex == elements[i].semanticIndex;
    }
    if (same) {
      d->AddRef();
      return d;
    }
  }
  o3dVertexDeclaration* made = new o3dVertexDeclaration(this, static_cast<uint16_t>(s), stream);
  oSymbolTable* table = oSymbolTable::Global();
  for (uint32_t i = 0; i < count; ++i) {
    const char* text = name(elements[i].semantic);
    uint16_t symbol = table != nullptr ? table->Intern(text, table->Hash(text), false) : 0;
    if (symbol == oSymbolTable::kInvalidSymbol) symbol = 0;
    made->elements_.push_back(
        o3dVertexDeclaration::Element{elements[i].format, table != nullptr && symbol != 0 ? table->GetText(symbol) : "",
                                      symbol, elements[i].semanticIndex});
  }
  declarations_.push_back(made);
  return made;
}

o3dShader* o3dDevice::CreateShader(const void* record, size_t available) {
  std::string reason;
  if (!o3dShader::CheckRecord(record, available, &reason)) {
    o3dLog("Shader record refused: %s", reason.c_str());
    return nullptr;
  }
  ShaderKey key;
  std::memcpy(key.words, static_cast<const uint8_t*>(record) + 12, 20);
  oScopedLock<oLockable> guard(lock_);
  auto it = shaderMap_.find(key);
  if (it != shaderMap_.end()) {
    it->second->AddRef();
    return it->second;
  }
  o3dShader* shader = new o3dShader(this, static_cast<const uint8_t*>(record));
  shaderMap_[key] = shader;
  shaders_.push_back(shader);
  return shader;
}

void o3dDevice::Link(o3dSurface* surface) {
  oScopedLock<oLockable> guard(lock_);
  surfaces_.push_back(surface);
}
void o3dDevice::Unlink(o3dSurface* surface) {
  oScopedLock<oLockable> guard(lock_);
  surfaces_.erase(std::remove(surfaces_.begin(), surfaces_.end(), surface), surfaces_.end());
}
void o3dDevice::Link(o3dVertexBuffer* buffer) {
  oScopedLock<oLockable> guard(lock_);
  vertexBuffers_.push_back(buffer);
}
void o3dDevice::Unlink(o3dVertexBuffer* buffer) {
  oScopedLock<oLockable> guard(lock_);
  vertexBuffers_.erase(std::remove(vertexBuffers_.begin(), vertexBuffers_.end(), buffer), vertexBuffers_.end());
}
void o3dDevice::Link(o3dIndexBuffer* buffer) {
  oScopedLock<oLockable> guard(lock_);
  indexBuffers_.push_back(buffer);
}
void o3dDevice::Unlink(o3dIndexBuffer* buffer) {
  oScopedLock<oLockable> guard(lock_);
  indexBuffers_.erase(std::remove(indexBuffers_.begin(), indexBuffers_.end(), buffer), indexBuffers_.end());
}
void o3dDevice::Unlink(o3dVertexDeclaration* declaration) {
  oScopedLock<oLockable> guard(lock_);
  for (o3dShader* shader : shaders_) shader->ForgetDeclaration(declaration);
  declarations_.erase(std::remove(declarations_.begin(), declarations_.end(), declaration), declarations_.end());
}
void o3dDevice::Unlink(o3dShader* shader) {
  oScopedLock<oLockable> guard(lock_);
  ShaderKey key;
  std::memcpy(key.words, shader->Key(), 20);
  auto it = shaderMap_.find(key);
  if (it != shaderMap_.end() && it->second == shader) shaderMap_.erase(it);
  shaders_.erase(std::remove(shaders_.begin(), shaders_.end(), shader), shaders_.end());
}

o3dResourceCreationScope::o3dResourceCreationScope(o3dDevice* device) : device_(device) {
  if (device_ != nullptr) device_->RaiseResourceCreation();
}

o3dResourceCreationScope::~o3dResourceCreationScope() {
  if (device_ != nullptr) device_->LowerResourceCreation();
}
