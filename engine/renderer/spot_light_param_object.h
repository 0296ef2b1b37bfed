// SpotLightParamObject: the parameter record of one shadowed spot light,
// filled by the lighting owner; the spot shadow packing writes its shadow
// viewport and matrix each frame. One rasterizer description with its lazily
// made device state.
//
// Threads: as LightParamObject (owner and packing on the run-loop thread,
// the state made by the recording code). Bad input: none taken.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"
#include "src/core/o3d/o3d_state_desc.h"

class o3dDevice;
class o3dRasterizerState;
class o3dTexture;

class alignas(16) SpotLightParamObject {
 public:
  SpotLightParamObject();
  virtual ~SpotLightParamObject();
  SpotLightParamObject(const SpotLightParamObject&) = delete;
  SpotLightParamObject& operator=(const SpotLightParamObject&) = delete;

  // As LightParamObject's cascade forms, for the single description.
  void SetDepthBias(float bias, float slope);
  o3dRasterizerState* GetRasterizerState(o3dDevice* device);

  oVector4 position;
  oVector4 direction;
  oVector4 colour;
  float nearRange = 0.0f;
  // Also the shadow camera's far distance (at least 0.25) and the light's
  // shadow priority measure.
  float farRange = 1.0f;
  float innerRange = 0.5f;
  // Full cone angle in radians.
  float coneAngle = 1.5707964f;
  float quarterTurn = 0.78539819f;
  // 0 or less: max(far range * 0.001, 0.2).
  float shadowNearDistance = -1.0f;
  float shadowFade = 0.0f;
  uint8_t castsShadows = 0;
  oVector4 shadowViewport;
  oMatrix44 shadowMatrix;
  o3dTexture* shadowTexture = nullptr;
  o3dRasterizerDesc rasterizerDesc;
  o3dRasterizerState* rasterizerState = nullptr;
};
