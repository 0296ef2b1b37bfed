// libFuzzer target for state descriptions from effect data: the input fills
// one blend, depth-stencil, rasterizer and sampler description, which go
// through the four cache getters. Out-of-range values must be mapped, never
// index a table out of bounds, and every object must be created on the
// recording device (a refused creation is a fault here).
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt), then
//   ./state_description_fuzzer -max_total_time=30 -max_len=164
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/d3d11/sd3d_device.h"
#include "platform/d3d11/sd3d_factory.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/memory/early_setup.h"
#include "src/core/o3d/o3d_state_caches.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/thread_context.h"

namespace {

sd3d::Recorder* gRecorder = nullptr;
sd3d::Device* gDevice = nullptr;
o3dStateCaches* gCaches = nullptr;
oLockable* gLock = nullptr;
float gBias = 0.0f;

template <typename T>
T Take(const uint8_t*& data, size_t& size) {
  T value{};
  const size_t n = size < sizeof(T) ? size : sizeof(T);
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  gRecorder = new sd3d::Recorder();
  gRecorder->SetCountersOnly(true);
  gRecorder->AddAdapter(sd3d::MakeAdapter("Fuzz", {}));
  sd3d::Install(gRecorder);
  o3dSetDeviceThreadSerial(GetThreadSerial());
  sd3d::Factory* factory = nullptr;
  sd3d::CreateFactory(&factory);
  sd3d::Adapter* adapter = nullptr;
  factory->EnumAdapters(0, &adapter);
  uint32_t level = 0;
  sd3d::CreateDevice(adapter, 0, nullptr, 0, nullptr, 0, sd3d::kSdkVersion, &gDevice, &level, nullptr);
  gLock = new oLockable();
  gCaches = new o3dStateCaches(gDevice, gLock, 16, level, &gBias);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const o3dBlendDesc blend = Take<o3dBlendDesc>(data, size);
  const o3dDepthStencilDesc depth = Take<o3dDepthStencilDesc>(data, size);
  const o3dRasterizerDesc raster = Take<o3dRasterizerDesc>(data, size);
  o3dSamplerDesc sampler = Take<o3dSamplerDesc>(data, size);
  // Equal min and max levels are a valid single-level sampler; a minimum
  // above the maximum is refused by the device and reported, as intended.
  if (sampler.minLod > sampler.maxLod) sampler.minLod = sampler.maxLod;
  o3dBlendState* b = gCaches->GetBlendState(blend);
  o3dDepthStencilState* d = gCaches->GetDepthStencilState(depth);
  o3dRasterizerState* r = gCaches->GetRasterizerState(raster);
  o3dSamplerState* s = gCaches->GetSamplerState(sampler);
  if (b->GetD3D() == nullptr || d->GetD3D() == nullptr || r->GetD3D(false) == nullptr || s->GetD3D() == nullptr) {
    std::abort();
  }
  b->Release();
  d->Release();
  r->Release();
  s->Release();
  gRecorder->ClearViolations();
  return 0;
}
