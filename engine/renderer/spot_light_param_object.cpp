/*
 * Holds a spot light's shadow parameters and owns one reference to a rasterizer state, which is
 * made on first request and dropped when the bias changes.
 */
#include "engine/renderer/spot_light_param_object.h"

#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_state_objects.h"

SpotLightParamObject::SpotLightParamObject()
    : position(0.0f, 0.0f, 0.0f, 0.0f),
      direction(0.0f, 1.0f, 0.0f, 0.0f),
      colour(1.0f, 1.0f, 1.0f, 1.0f),
      shadowViewport(oVector4::Zero()),
      shadowMatrix(oMatrix44::Identity()),
      rasterizerDesc{2, 0, 0.0f, 0.0f, 1, {}} {}

SpotLightParamObject::~SpotLightParamObject() {
  if (rasterizerState != nullptr) rasterizerState->Release();
  rasterizerState = nullptr;
}

// Keeps the state when both values match; otherwise the next GetRasterizerState builds a new one
// from the changed description.
void SpotLightParamObject::SetDepthBias(float bias, float slope) {
  if (rasterizerDesc.depthBias == bias && rasterizerDesc.slopeScaledDepthBias == slope && rasterizerState != nullptr) {
    return;
  }
  if (rasterizerState != nullptr) rasterizerState->Release();
  rasterizerState = nullptr;
  rasterizerDesc.cullMode = 0;
  rasterizerDesc.depthBias = bias;
  rasterizerDesc.slopeScaledDepthBias = slope;
}

o3dRasterizerState* SpotLightParamObject::GetRasterizerState(o3dDevice* device) {
  if (rasterizerState == nullptr && device != nullptr) rasterizerState = device->GetRasterizerState(rasterizerDesc);
  // The light keeps the reference, so the pointer is valid until the bias changes or the light is
  // destroyed.
  return rasterizerState;
}
