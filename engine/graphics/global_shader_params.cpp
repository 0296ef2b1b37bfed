/*
 * Finds the shared shader parameters by name once, in the constructor, and lets the setters write
 * through the pointers kept from that. A parameter the effect lacks turns its setter into a no-op,
 * so callers needn't ask what the effect declares. The pointers come from the effect, so it must
 * outlive the use of this object.
 */
#include "engine/graphics/global_shader_params.h"

#include "engine/renderer/effect_values.h"
#include "src/core/o3dx/o3dx_effect.h"

GlobalShaderParams::GlobalShaderParams(o3dxEffect* globalEffect) : effect_(globalEffect) {
  if (effect_ == nullptr) return;
  uvScrollTime_ = effect_->FindParameter("gUVScrollTime");
  guiBrightness_ = effect_->FindParameter("gGuiBrightness");
  guiColourMatrix_ = effect_->FindParameter("gGuiColourMatrix");
  selfIllumScale_ = effect_->FindParameter("gGlobalSelfIllumScale");
  iblScale_ = effect_->FindParameter("gGlobalIBLScale");
  materialQuality_ = effect_->FindParameter("gMaterialQualityLevel");
  clipToWorld_ = effect_->FindParameter("gClipToWorldTransform");
  billboardUp_ = effect_->FindParameter("gReferenceBillboardUp");
  // Three rows of four with a zero last column: GUI colours pass unchanged until another matrix is
  // set.
  static const float kIdentityRows[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  SetGuiColourMatrix(kIdentityRows);
  // Starts from the value the effect already holds, or 0 when it has no such parameter.
  materialQualityLevel_ = materialQuality_ != nullptr ? effect_->ReadInt(materialQuality_->handle) : 0;
}

void GlobalShaderParams::AdvanceUVScrollTime(float seconds) {
  scrollTime_ += seconds;
  // Subtracting the wrap instead of resetting to 0 keeps the remainder: a time 0.25 past
  // kScrollWrap goes on from 0.25. One subtraction suffices while a step is no longer than the
  // wrap.
  if (scrollTime_ > kScrollWrap) scrollTime_ -= kScrollWrap;
  if (uvScrollTime_ != nullptr) effect_->SetFloat(uvScrollTime_, scrollTime_);
}

void GlobalShaderParams::SetGuiBrightness(float value) {
  if (guiBrightness_ != nullptr) effect_->SetFloat(guiBrightness_, value);
}

void GlobalShaderParams::SetGuiColourMatrix(const float rows[12]) {
  if (guiColourMatrix_ != nullptr) effect_->SetMatrix3x4(guiColourMatrix_, rows);
}

void GlobalShaderParams::SetGlobalSelfIllumScale(float value) {
  if (selfIllumScale_ != nullptr) effect_->SetFloat(selfIllumScale_, value);
}

void GlobalShaderParams::SetGlobalIBLScale(float value) {
  if (iblScale_ != nullptr) effect_->SetFloat(iblScale_, value);
}

// The effect gets the level limited to 0-3, while the member keeps it as given: a level of 5 sends
// 3 and stores 5.
void GlobalShaderParams::SetMaterialQualityLevel(int32_t level) {
  if (materialQuality_ != nullptr) {
    const int32_t clamped = level < 0 ? 0 : (level > 3 ? 3 : level);
    effect_->SetInt(materialQuality_, clamped);
  }
  materialQualityLevel_ = level;
}

void GlobalShaderParams::SetClipToWorldTransform(const float matrix[16]) {
  if (clipToWorld_ != nullptr) effect_->SetRawVectors(clipToWorld_, matrix);
}

void GlobalShaderParams::SetReferenceBillboardUp(float x, float y, float z) {
  // The fourth component is 0, as is usual for a direction.
  effect_values::WriteVector(effect_, billboardUp_, x, y, z, 0.0f);
}

// Looks the name up on every call and bypasses the members, so a value written to gUVScrollTime
// lasts only until the next AdvanceUVScrollTime. False means a null name, no effect or an unknown
// parameter.
bool GlobalShaderParams::SetFloat(const char* name, float value) {
  const o3dxEffectParam* param = effect_ != nullptr && name != nullptr ? effect_->FindParameter(name) : nullptr;
  if (param == nullptr) return false;
  effect_->SetFloat(param, value);
  return true;
}
