// LightParamObject: the parameter record of one directional light. The
// lighting owner fills colour, direction and the shadow settings of up to
// four cascades; the cascade update writes the per-cascade results each
// frame; the light and shadow passes read it. Each cascade also has a
// rasterizer description whose device state is made lazily on first use.
//
// Threads: written by the owner and the cascade update on the run-loop
// thread, read while passes are recorded; the cached states are made by the
// recording code. Bad input: a cascade index of 4 or more is a contract fault
// (asserted).
#pragma once

#include <cstdint>

#include "engine/renderer/shadow_atlas_layout.h"
#include "src/core/maths/vector.h"
#include "src/core/o3d/o3d_state_desc.h"

class o3dDevice;
class o3dRasterizerState;
class o3dTexture;

class alignas(16) LightParamObject {
 public:
  static constexpr int kCascades = 4;

  LightParamObject();
  virtual ~LightParamObject();
  LightParamObject(const LightParamObject&) = delete;
  LightParamObject& operator=(const LightParamObject&) = delete;

  void SetSplitDistance(int cascade, float distance);
  void SetKernelSize(int cascade, float size);
  void SetFadeFraction(float fraction) { fadeFraction = fraction; }
  // Keeps the cached state when bias and slope are unchanged and the state
  // exists; otherwise drops the state and stores them with culling off.
  void SetCascadeDepthBias(int cascade, float bias, float slope);
  // The cascade's cached state, made from its description when missing.
  o3dRasterizerState* GetCascadeRasterizerState(int cascade, o3dDevice* device);
  // "Update Depth Biases": drops the four cached states.
  void UpdateDepthBiases();
  // (mul.x, mul.y, add.x, add.y): the kernel scale at view distance d is
  // d * mul + add, from the texel scale (x, y) and the cascade's results.
  oVector4 CascadeKernelMADD(oVector4 texelScale, int cascade, bool blend) const;

  oVector4 direction;
  oVector4 colour;
  uint8_t castsShadows = 0;
  float splitDistances[kCascades];
  float marginsBefore[kCascades];
  float marginsAfter[kCascades];
  // Low 16 bits the up-vector mode, high 16 bits the option flags.
  uint32_t cascadeModes[kCascades];
  float cascadeFitValues[kCascades];
  uint8_t updateIntervals[kCascades];
  float texelBorderA = 8.0f;
  float texelBorderB = 40.0f;
  float shadowBiasA[kCascades];
  float shadowBiasB[kCascades];
  float fadeFraction;
  float kernelSizes[kCascades];
  // Per-cascade texel size of the usable area (written by the cascade update).
  float cascadeTexelScale[kCascades];
  uint32_t reserved[3];
  oVector4 texelWorldSizes[kCascades];
  // Per-cascade end extension (written when shadow maps are converted).
  float cascadeEndExtension[kCascades];
  float usedEndDistances[kCascades];
  float cameraNearDistance = 0.0f;
  oVector4 outerHalfExtents[kCascades];
  oVector4 innerHalfExtents[kCascades];
  oVector4 orientations[kCascades];
  oVector4 positions[kCascades];
  oVector4 rowsU[kCascades];
  oVector4 rowsV[kCascades];
  oVector4 rowsDepth[kCascades];
  oVector4 cullingClipPlane;
  oVector4 atlasSize;
  oVector4 lastCascadeSelector;
  oVector4 fadeData;
  o3dTexture* atlasTexture = nullptr;
  int32_t lastCascade = 0;
  ShadowAtlasLayout atlasLayout;
  o3dRasterizerDesc rasterizerDescs[kCascades];
  o3dRasterizerState* rasterizerStates[kCascades] = {};
  uint8_t cullingClipEnabled = 0;
  // Set and cleared by the directional shadow renderer in its frame operations.
  uint8_t shadowAvailable = 0;
  uint8_t trailingFlags[4] = {1, 1, 1, 1};
  uint32_t trailingWord = 0;
  float trailingEpsilon = 1e-5f;
};
