// Checked writes of effect parameter values. Effects come from outside
// data, so a parameter the renderer writes may be missing or have another
// shape than expected: each write happens only when the effect and the
// parameter exist and the parameter can hold the value (kind and size);
// otherwise it is skipped and the function answers false.
//
// Threads: those of the effect being written.
#pragma once

#include <cstdint>

#include "src/core/o3dx/o3dx_effect.h"

namespace effect_values {

inline bool FitsValue(const o3dxEffectParam* param, uint32_t bytes) {
  return param != nullptr && !param->IsObject() && param->TotalBytes() >= bytes;
}

inline bool WriteInt(o3dxEffect* effect, const o3dxEffectParam* param, int32_t value) {
  if (effect == nullptr || !FitsValue(param, 4)) return false;
  effect->SetInt(param, value);
  return true;
}

inline bool WriteFloat(o3dxEffect* effect, const o3dxEffectParam* param, float value) {
  if (effect == nullptr || !FitsValue(param, 4)) return false;
  effect->SetFloat(param, value);
  return true;
}

// The first `rows` rows of four floats, written as the parameter lays out
// its rows (columns it lacks are dropped).
inline bool WriteVectors(o3dxEffect* effect, const o3dxEffectParam* param, const float* values) {
  if (effect == nullptr || param == nullptr || param->IsObject()) return false;
  const uint32_t columns = param->Columns();
  const uint32_t advance = columns == 3 ? 16 : 4 * columns;
  if ((param->Rows() - 1) * advance + 4 * columns > param->TotalBytes()) return false;
  effect->SetRawVectors(param, values);
  return true;
}

inline bool WriteVector(o3dxEffect* effect, const o3dxEffectParam* param, float x, float y, float z, float w) {
  if (param != nullptr && param->Rows() != 1) return false;
  const float v[4] = {x, y, z, w};
  return WriteVectors(effect, param, v);
}

inline bool WriteMatrix4x4(o3dxEffect* effect, const o3dxEffectParam* param, const float* rows) {
  if (effect == nullptr || !FitsValue(param, 64)) return false;
  effect->SetMatrix4x4(param, rows);
  return true;
}

inline bool WriteMatrix3x4(o3dxEffect* effect, const o3dxEffectParam* param, const float* rows) {
  if (effect == nullptr || !FitsValue(param, 48)) return false;
  effect->SetMatrix3x4(param, rows);
  return true;
}

inline bool WriteTexture(o3dxEffect* effect, const o3dxEffectParam* param, o3dTexture* texture) {
  if (effect == nullptr || param == nullptr || param->Kind() != kO3dxKindTexture || param->elementCount < 1) {
    return false;
  }
  effect->SetTexture(param, texture);
  return true;
}

inline bool WriteBinding(o3dxEffect* effect, const o3dxEffectParam* param, o3dTextureBindingObject* binding) {
  if (effect == nullptr || param == nullptr || param->Kind() != kO3dxKindSampler || param->elementCount < 1) {
    return false;
  }
  effect->SetTexture(param, binding);
  return true;
}

}  // namespace effect_values
