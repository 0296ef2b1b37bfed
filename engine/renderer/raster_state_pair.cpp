/*
 * Creates three rasterizer states for one cull mode, binds the selected one when the context does
 * not hold it yet, and unbinds and releases them at the end.
 */
#include "engine/renderer/raster_state_pair.h"

#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_state_desc.h"

void RasterStatePair::Init(o3dDevice* device, uint32_t cullMode) {
  // Runs before device_ is replaced, because Release takes the default state from the device that
  // made the old ones.
  Release();
  device_ = device;
  selected_ = 0;
  if (device_ == nullptr) return;
  states_[0] = device_->GetRasterizerState(o3dRasterizerDesc{2, cullMode, 0.0f, 0.0f, 1, {}});
  states_[1] = device_->GetRasterizerState(o3dRasterizerDesc{1, cullMode, 0.0f, 0.0f, 1, {}});
  states_[2] = device_->GetRasterizerState(o3dRasterizerDesc{2, 0, 0.0f, 0.0f, 1, {}});
}

void RasterStatePair::Apply(o3dDeviceContext* context) const {
  if (context == nullptr || states_[selected_] == nullptr) return;
  if (context->GetRasterizerState() != states_[selected_]) context->SetRasterizerState(states_[selected_]);
}

void RasterStatePair::Release() {
  o3dDeviceContext* context = o3dDeviceContext::Current();
  for (o3dRasterizerState*& state : states_) {
    if (state == nullptr) continue;
    // Swaps the bound state out before its reference goes, so the context is not left on a
    // released state.
    if (context != nullptr && context->GetRasterizerState() == state && device_ != nullptr) {
      context->SetRasterizerState(device_->GetDefaultRasterizerState());
    }
    state->Release();
    state = nullptr;
  }
}
