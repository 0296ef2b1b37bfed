/*
 * Keeps the shadow cascade settings of a light, builds a rasterizer state per cascade on demand
 * and computes the filter kernel of a cascade as a linear function of depth. Changing a bias drops
 * the cached state, and the next request with a device builds it from the changed description.
 */
#include "engine/renderer/light_param_object.h"

#include <algorithm>

#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_state_objects.h"
#include "src/core/platform/engine_assert.h"

namespace {

constexpr o3dRasterizerDesc kShadowRasterizer{2, 0, 0.0f, 0.0f, 1, {}};

}  // namespace

LightParamObject::LightParamObject()
    : direction(0.0f, 1.0f, 0.0f, 0.0f),
      colour(1.0f, 1.0f, 1.0f, 1.0f),
      splitDistances{15.0f, 45.0f, 135.0f, 405.0f},
      marginsBefore{20.0f, 20.0f, 20.0f, 20.0f},
      marginsAfter{5.0f, 5.0f, 5.0f, 5.0f},
      cascadeModes{0, 0, 0, 0},
      cascadeFitValues{3.0f, 3.0f, 3.0f, 3.0f},
      updateIntervals{0, 0, 0, 0},
      shadowBiasA{0.01f, 0.01f, 0.01f, 0.01f},
      shadowBiasB{0.01f, 0.01f, 0.01f, 0.01f},
      fadeFraction(0.0f),
      kernelSizes{2.0f, 2.0f, 2.0f, 2.0f},
      cascadeTexelScale{1.0f, 1.0f, 1.0f, 1.0f},
      reserved{0, 0, 0},
      cascadeEndExtension{1.0f, 1.0f, 1.0f, 1.0f},
      usedEndDistances{0.0f, 0.0f, 0.0f, 0.0f},
      cullingClipPlane(-0.0f, -1.0f, -0.0f, 0.0f),
      atlasSize(oVector4::Zero()),
      lastCascadeSelector(oVector4::Zero()),
      fadeData(oVector4::Zero()),
      rasterizerDescs{kShadowRasterizer, kShadowRasterizer, kShadowRasterizer, kShadowRasterizer} {
  for (int i = 0; i < kCascades; ++i) {
    // Non-zero from the start, because CascadeKernelMADD divides by x and y.
    texelWorldSizes[i] = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
    outerHalfExtents[i] = innerHalfExtents[i] = positions[i] = oVector4::Zero();
    orientations[i] = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
    rowsU[i] = rowsV[i] = rowsDepth[i] = oVector4::Zero();
  }
}

// Called for its effect of releasing the cached states.
LightParamObject::~LightParamObject() { UpdateDepthBiases(); }

void LightParamObject::SetSplitDistance(int cascade, float distance) {
  ENGINE_ASSERT(cascade >= 0 && cascade < kCascades);
  splitDistances[cascade] = distance;
}

void LightParamObject::SetKernelSize(int cascade, float size) {
  ENGINE_ASSERT(cascade >= 0 && cascade < kCascades);
  kernelSizes[cascade] = size;
}

void LightParamObject::SetCascadeDepthBias(int cascade, float bias, float slope) {
  ENGINE_ASSERT(cascade >= 0 && cascade < kCascades);
  o3dRasterizerDesc& desc = rasterizerDescs[cascade];
  // Equal values end the call only while a state exists. Without one the description is written
  // anyway, so the cull mode is set as well.
  if (desc.depthBias == bias && desc.slopeScaledDepthBias == slope && rasterizerStates[cascade] != nullptr) return;
  if (rasterizerStates[cascade] != nullptr) rasterizerStates[cascade]->Release();
  rasterizerStates[cascade] = nullptr;
  desc.cullMode = 0;
  desc.depthBias = bias;
  desc.slopeScaledDepthBias = slope;
}

o3dRasterizerState* LightParamObject::GetCascadeRasterizerState(int cascade, o3dDevice* device) {
  ENGINE_ASSERT(cascade >= 0 && cascade < kCascades);
  if (rasterizerStates[cascade] == nullptr && device != nullptr) {
    rasterizerStates[cascade] = device->GetRasterizerState(rasterizerDescs[cascade]);
  }
  // No reference is added for the caller: the pointer holds until the bias changes,
  // UpdateDepthBiases runs or this object dies. Without a device and a cached state the answer is
  // null.
  return rasterizerStates[cascade];
}

void LightParamObject::UpdateDepthBiases() {
  for (o3dRasterizerState*& state : rasterizerStates) {
    if (state != nullptr) state->Release();
    state = nullptr;
  }
}

oVector4 LightParamObject::CascadeKernelMADD(oVector4 texelScale, int cascade, bool blend) const {
  ENGINE_ASSERT(cascade >= 0 && cascade < kCascades);
  const int i = cascade;
  const oVector4 t = texelWorldSizes[i];
  // Scaling by the larger texel side gives the kernel equal world size on both axes: texels of 1
  // by 2 give factors 2 and 1 for a texelScale of 1.
  const float m = std::max(t.x(), t.y());
  const float ex = m * texelScale.x() / t.x();
  const float ey = m * texelScale.y() / t.y();
  if (!blend) return oVector4(0.0f, 0.0f, kernelSizes[i] * ex, kernelSizes[i] * ey);

  const int last = std::clamp(lastCascade, 0, kCascades - 1);
  const float start = i == 0 ? cameraNearDistance : usedEndDistances[i - 1];
  const float end = usedEndDistances[i];
  const float splitStart = i == 0 ? cameraNearDistance : splitDistances[i - 1];
  const int j = std::min(last, i + 1);
  const int k = std::min(last, i + 2);
  // The fraction by which the used end reaches past this split. With splits 15 and 45 and an end
  // of 18 it is 3 / 30 = 0.1. The next cascade starts at 18 and gets the same 0.1 between the same
  // two scales, so the width does not jump there unless a clamp acts. For the last cascade j
  // equals i, and the 0 avoids dividing by zero.
  const float u = j == i ? 0.0f : (end - splitDistances[i]) / (splitDistances[j] - splitDistances[i]);
  const float scaleI = kernelSizes[i] * cascadeTexelScale[i];
  const float scaleJ = kernelSizes[j] * cascadeTexelScale[j];
  const float scaleK = kernelSizes[k] * cascadeTexelScale[k];
  const float l = std::clamp((scaleI + (start - splitStart) / (splitDistances[i] - splitStart) * (scaleJ - scaleI)) / m,
                             0.0f, 16.0f);
  const float v = std::clamp((scaleJ + u * (scaleK - scaleJ)) / m, 0.0f, 16.0f);
  // The result is used as depth × xy + zw, and end must differ from start. With l 2, v 4, ex 1,
  // start 0 and end 10, wx is 0.2: the width is 2 at the start and 4 at the end.
  const float wx = (v - l) * ex / (end - start);
  const float wy = (v - l) * ey / (end - start);
  return oVector4(wx, wy, l * ex - start * wx, l * ey - start * wy);
}
