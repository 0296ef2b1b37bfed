/*
 * Gives the pipeline's passes access to one effect and a full-screen draw. Parameter names are
 * looked up once, and the setters then index the stored handles.
 */
#include "engine/renderer/pipeline_effect.h"

#include "engine/renderer/effect_values.h"
#include "engine/renderer/quad_renderer.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_system.h"

// Entry i fills params_[i], which the setters index by Parameter, so this order must match that
// enumeration.
const char* const PipelineEffect::kParameterNames[8] = {
    "c_srcDepthTexture",  "c_srcBlendTexture",  "c_srcBlendTexture1", "c_srcBlendTexture2",
    "c_srcBlendTexture3", "c_projectionZScale", "c_screenSizes",      "c_srcMipLevel"};

PipelineEffect::PipelineEffect(o3dxEffectSystem* system, o3dxEffect* effect, QuadRenderer* quads)
    : system_(system), effect_(effect), quads_(quads) {
  if (effect_ == nullptr) return;
  for (uint32_t i = 0; i < 8; ++i) params_[i] = effect_->FindParameter(kParameterNames[i]);
}

PipelineEffect::~PipelineEffect() {
  // The constructor adds no reference, so this gives back the one that came with the effect.
  if (effect_ != nullptr) effect_->Release();
}

void PipelineEffect::SetTexture(Parameter parameter, o3dTexture* texture) {
  effect_values::WriteTexture(effect_, params_[parameter], texture);
}

void PipelineEffect::SetVector(Parameter parameter, float x, float y, float z, float w) {
  effect_values::WriteVector(effect_, params_[parameter], x, y, z, w);
}

void PipelineEffect::SetInt(Parameter parameter, int32_t value) {
  effect_values::WriteInt(effect_, params_[parameter], value);
}

bool PipelineEffect::Apply(uint32_t pass) {
  if (effect_ == nullptr) return false;
  // The pass number serves as the technique index, and the technique must be current before the
  // effect is applied.
  if (system_ != nullptr) system_->SetCurrentTechnique(static_cast<int32_t>(pass));
  return effect_->Apply();
}

void PipelineEffect::DrawFullScreenTriangle() {
  if (quads_ != nullptr) quads_->DrawFullScreenTriangle(false, false);
}
