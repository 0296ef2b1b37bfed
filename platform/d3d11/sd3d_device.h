// The recording graphics device: creates resources, views, state objects,
// shaders, input layouts, queries and deferred contexts, answering results
// as the real interface does (invalid descriptions, unsupported formats,
// sizes above 2 GiB, the video-memory budget, scripted faults, device
// removal). Every call is logged. The device counts the objects it made; at
// its last release the ones still alive are reported (rule
// LiveObjectsAtRelease) and the device stays in memory until they are gone.
//
// Threads: creation calls from any thread (the recorder serialises the log);
// the immediate context belongs to one thread at a time (see DeviceContext).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/d3d11/sd3d_object.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "platform/d3d11/sd3d_resource.h"
#include "platform/d3d11/sd3d_shader.h"
#include "platform/d3d11/sd3d_state.h"
#include "platform/d3d11/sd3d_types.h"
#include "platform/d3d11/sd3d_view.h"

namespace sd3d {

class Adapter;
class DeviceContext;

class Device final : public Object {
 public:
  uint32_t GetFeatureLevel() const { return featureLevel_; }
  Adapter* GetAdapter() const { return adapter_; }

  Result CreateBuffer(const BufferDesc* desc, const SubresourceData* initial, Buffer** out);
  Result CreateTexture2D(const Texture2DDesc* desc, const SubresourceData* initial, Texture2D** out);
  Result CreateTexture3D(const Texture3DDesc* desc, const SubresourceData* initial, Texture3D** out);
  // A null description views the whole resource in its own format.
  Result CreateShaderResourceView(Resource* resource, const ViewDesc* desc, ShaderResourceView** out);
  Result CreateRenderTargetView(Resource* resource, const ViewDesc* desc, RenderTargetView** out);
  Result CreateDepthStencilView(Resource* resource, const ViewDesc* desc, DepthStencilView** out);
  // Unordered access: one level (mip slice) of a texture bound for it, as
  // 2D, one slice range of a 2D array, or a depth range of a volume.
  Result CreateUnorderedAccessView(Resource* resource, const ViewDesc* desc, UnorderedAccessView** out);
  Result CreateBlendState(const BlendDesc* desc, BlendState** out);
  Result CreateDepthStencilState(const DepthStencilDesc* desc, DepthStencilState** out);
  Result CreateRasterizerState(const RasterizerDesc* desc, RasterizerState** out);
  Result CreateSamplerState(const SamplerDesc* desc, SamplerState** out);
  Result CreateVertexShader(const void* code, size_t size, void* linkage, VertexShader** out);
  Result CreatePixelShader(const void* code, size_t size, void* linkage, PixelShader** out);
  // Compute shaders need level 11.0, or 10.x with compute-on-10 (kInvalidArg
  // otherwise).
  Result CreateComputeShader(const void* code, size_t size, void* linkage, ComputeShader** out);
  // Checks every element against the vertex shader's input signature: each
  // signature input needs an element of the same semantic (name without
  // regard to case, index) whose format carries the same component type.
  Result CreateInputLayout(const InputElementDesc* elements, uint32_t count, const void* code, size_t size,
                           InputLayout** out);
  Result CreateQuery(const QueryDesc* desc, Query** out);
  Result CreateDeferredContext(uint32_t flags, DeviceContext** out);
  Result CheckFeatureSupport(uint32_t feature, void* data, uint32_t size);
  Result CheckMultisampleQualityLevels(uint32_t format, uint32_t sampleCount, uint32_t* levels);
  Result GetDeviceRemovedReason();
  // Adds a reference.
  void GetImmediateContext(DeviceContext** out);
  // The frame-latency part of the device's presentation interface.
  Result SetMaximumFrameLatency(uint32_t frames);
  uint32_t MaximumFrameLatency() const { return frameLatency_; }

  // Objects made by this device that are still alive (the immediate context
  // not counted).
  uint32_t LiveChildren() const;

 private:
  friend class Object;
  friend Result CreateDevice(Adapter*, uint32_t, void*, uint32_t, const uint32_t*, uint32_t, uint32_t, Device**,
                             uint32_t*, DeviceContext**);
  Device(Recorder& recorder, Adapter* adapter, uint32_t featureLevel);
  ~Device() override;
  void OnLastRelease() override;
  void ChildCreated() { children_.fetch_add(1); }
  void ChildDestroyed();
  // Scripted result or removal for a creation call; kOk when it may proceed.
  Result Gate(Call call);
  template <typename T>
  Result Finish(Call call, Result result, T* object, T** out, std::string text);
  Result CreateShader(Call call, uint8_t stage, const void* code, size_t size, Shader** out);
  Result CreateView(Call call, ObjectKind kind, Resource* resource, const ViewDesc* desc, View** out);

  Adapter* adapter_;
  uint32_t featureLevel_;
  DeviceContext* immediate_ = nullptr;
  uint32_t frameLatency_ = 3;
  std::atomic<uint32_t> children_{0};
  std::atomic<bool> released_{false};
};

// Creates a device on an adapter. A null feature-level list accepts the
// adapter's own level; a list takes its first entry the adapter supports.
// `device` and `context` may be null (the level is still answered).
Result CreateDevice(Adapter* adapter, uint32_t driverType, void* software, uint32_t flags, const uint32_t* levels,
                    uint32_t levelCount, uint32_t sdkVersion, Device** device, uint32_t* featureLevel,
                    DeviceContext** context);

}  // namespace sd3d
