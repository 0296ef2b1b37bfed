/*
 * Creates swap chains together with the surface that stands for their back buffer, presents them
 * and keeps the device's list of them. CreateSwapChain links the chain, gives it an external
 * surface with an empty record, makes the platform chain and then installs buffer 0 and its render
 * target view in that surface. The destructor drops the buffer before the platform chain.
 */
#include "src/core/o3d/o3d_swap_chain.h"

#include <algorithm>

#include "src/core/platform/scoped_lock.h"

#include "platform/d3d11/sd3d_context.h"
#include "platform/d3d11/sd3d_device.h"
#include "platform/d3d11/sd3d_factory.h"
#include "platform/d3d11/sd3d_swap_chain.h"
#include "src/core/o3d/o3d_check_result.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"

namespace {
constexpr const char* kSwapChainSource = "src/core/o3d/o3d_swap_chain";
}  // namespace

o3dSwapChain::~o3dSwapChain() {
  if (surface_ != nullptr) {
    // Others may still hold the surface, so its references to the back buffer are dropped
    // explicitly before the swap chain is released.
    surface_->SetGpuResource(nullptr);
    surface_->Release();
  }
  device_->Unlink(this);
  if (swapChain_ != nullptr) swapChain_->Release();
}

int32_t o3dSwapChain::Present() {
  if (swapChain_ == nullptr) return sd3d::kFail;
  return swapChain_->Present(desc_.vsync != 0 ? 1 : 0, 0);
}

o3dComputeContextHolder::~o3dComputeContextHolder() { static_cast<sd3d::DeviceContext*>(context_)->Release(); }

o3dSwapChain* o3dDevice::CreateSwapChain(const o3dDisplayDesc& desc) {
  o3dSwapChain* chain = new o3dSwapChain(this, desc);
  {
    oScopedLock<oLockable> guard(lock_);
    swapChains_.push_back(chain);
  }
  chain->surface_ = new o3dSurface(this, desc.format, desc.multisample, desc.width, desc.height,
                                   kO3dUsageRenderTarget | kO3dUsageRenderTarget2, true);
  if (!CreateSwapChainFor(system_, caps_.adapterIndex, d3dDevice_, desc, &chain->swapChain_)) {
    // The destructor accepts a chain built this far: swapChain_ may be null and the surface's
    // record empty.
    chain->Release();
    return nullptr;
  }
  sd3d::Texture2D* buffer = nullptr;
  sd3d::RenderTargetView* view = nullptr;
  const sd3d::ViewDesc vd{o3dFormatViewFormat(desc.format), sd3d::kViewTexture2D, 0, 0, 0, 0, 0};
  // On success the record takes over the references to the buffer and the view. If either call
  // fails the chain is still returned, but its surface has no resource.
  if (o3dCheckResult(chain->swapChain_->GetBuffer(0, &buffer), d3dDevice_, kSwapChainSource, __LINE__) &&
      o3dCheckResult(d3dDevice_->CreateRenderTargetView(buffer, &vd, &view), d3dDevice_, kSwapChainSource, __LINE__)) {
    o3dSurfaceGpu* record = new o3dSurfaceGpu();
    record->resource = buffer;
    record->renderTargetView = view;
    chain->surface_->SetGpuResource(record);
  } else if (buffer != nullptr) {
    buffer->Release();
  }
  return chain;
}

// The caller gets a reference of its own to release, or null when there is no holder.
o3dComputeContextHolder* o3dDevice::GetComputeContextHolder() const {
  if (computeContextHolder_ != nullptr) computeContextHolder_->AddRef();
  return computeContextHolder_;
}

void o3dDevice::Unlink(o3dSwapChain* swapChain) {
  oScopedLock<oLockable> guard(lock_);
  swapChains_.erase(std::remove(swapChains_.begin(), swapChains_.end(), swapChain), swapChains_.end());
}
