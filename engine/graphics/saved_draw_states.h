// The blend, depth-stencil and rasterizer states of a device context, put
// back when the saver goes: a drawer whose effects set their own states
// leaves the passes after it the states they had before.
#pragma once

#include "src/core/o3d/o3d_device_context.h"

class SavedDrawStates {
 public:
  explicit SavedDrawStates(o3dDeviceContext* device)
      : device_(device),
        blend_(device != nullptr ? device->GetBlendState() : nullptr),
        depth_(device != nullptr ? device->GetDepthStencilState() : nullptr),
        raster_(device != nullptr ? device->GetRasterizerState() : nullptr) {}
  ~SavedDrawStates() {
    if (device_ == nullptr) return;
    if (device_->GetBlendState() != blend_) device_->SetBlendState(blend_);
    if (device_->GetDepthStencilState() != depth_) device_->SetDepthStencilState(depth_);
    if (device_->GetRasterizerState() != raster_) device_->SetRasterizerState(raster_);
  }
  SavedDrawStates(const SavedDrawStates&) = delete;
  SavedDrawStates& operator=(const SavedDrawStates&) = delete;

 private:
  o3dDeviceContext* device_;
  o3dBlendState* const blend_;
  o3dDepthStencilState* const depth_;
  o3dRasterizerState* const raster_;
};
