// A swap chain for a second window (o3dSwapChain), made by the device from a
// windowed description: its surface is a render target whose resource is the
// swap chain's buffer 0. Present presents with sync interval 1 when the
// description asks for vertical sync, else 0, and answers the result.
//
// Threads: the device thread.
#pragma once

#include <cstdint>

#include "src/core/o3d/o3d_device_object.h"
#include "src/core/o3d/o3d_display_desc.h"

namespace sd3d {
class SwapChain;
}
class o3dDevice;
class o3dSurface;

class o3dSwapChain : public o3dDeviceObject {
 public:
  int32_t Present();
  o3dSurface* Surface() const { return surface_; }
  const o3dDisplayDesc& Desc() const { return desc_; }
  sd3d::SwapChain* GetD3D() const { return swapChain_; }

 private:
  friend class o3dDevice;
  o3dSwapChain(o3dDevice* device, const o3dDisplayDesc& desc) : device_(device), desc_(desc) {}
  ~o3dSwapChain() override;

  o3dDevice* device_;
  o3dDisplayDesc desc_;
  o3dSurface* surface_ = nullptr;
  sd3d::SwapChain* swapChain_ = nullptr;
};

// The compute context holder: keeps the immediate device context for compute
// command buffers (made only when the device can compute).
class o3dComputeContextHolder : public o3dDeviceObject {
 public:
  void* Context() const { return context_; }
  // Executes finished command buffers' lists in array order, keeping the
  // immediate context's state (device thread only; buffers without a list
  // are skipped).
  void ExecuteComputeCommandBuffers(class o3dComputeCommandBuffer* const* buffers, uint32_t count);

 private:
  friend class o3dDevice;
  explicit o3dComputeContextHolder(void* context) : context_(context) {}
  ~o3dComputeContextHolder() override;
  void* context_;
};
