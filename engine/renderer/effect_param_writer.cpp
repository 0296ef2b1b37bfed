/*
 * Turns engine matrices, vectors, scalars and textures into writes on one effect, each parameter
 * picked by an index into the table the writer was built with. The small writers share one guard:
 * without an effect, or with a null table entry, they return before touching anything.
 * PartitionCamera and ViewConstants are chains of those writers, so an effect that lacks some
 * parameters still gets the others. Indices are not range-checked, so they must lie inside the
 * caller's tables.
 */
#include "engine/renderer/effect_param_writer.h"

#include "engine/renderer/render_camera.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_param.h"

void EffectParamWriter::Rows(uint32_t p, const oMatrix44& m) const {
  if (effect_ == nullptr || params_[p] == nullptr) return;
  alignas(16) float f[16];
  for (int i = 0; i < 4; ++i) m.Row(i).StoreAligned(f + 4 * i);
  effect_->SetMatrix4x4(params_[p], f);
}

// The fourth row is left out: three rows of 16 bytes make the 48 bytes sent.
void EffectParamWriter::Rows3(uint32_t p, const oMatrix44& m) const {
  if (effect_ == nullptr || params_[p] == nullptr) return;
  alignas(16) float f[12];
  for (int i = 0; i < 3; ++i) m.Row(i).StoreAligned(f + 4 * i);
  effect_->SetBytes(params_[p], f, sizeof(f));
}

void EffectParamWriter::Vectors(uint32_t p, const oVector4* v, uint32_t count) const {
  if (effect_ == nullptr || params_[p] == nullptr) return;
  alignas(16) float f[16];
  // The buffer holds four vectors, so a count of 6 sends the first 4, which is 64 bytes.
  if (count > 4) count = 4;
  for (uint32_t i = 0; i < count; ++i) v[i].StoreAligned(f + 4 * i);
  effect_->SetBytes(params_[p], f, 16 * count);
}

void EffectParamWriter::Float(uint32_t p, float value) const {
  if (effect_ != nullptr && params_[p] != nullptr) effect_->SetFloat(params_[p], value);
}

void EffectParamWriter::Int(uint32_t p, int32_t value) const {
  if (effect_ != nullptr && params_[p] != nullptr) effect_->SetInt(params_[p], value);
}

void EffectParamWriter::Texture(uint32_t p, o3dTexture* texture) const {
  if (effect_ == nullptr || params_[p] == nullptr) return;
  // A null texture also counts as already bound when the parameter reads back null.
  if (effect_->ReadObject(params_[p]->handle) == static_cast<o3dDeviceObject*>(texture)) return;
  effect_->SetTexture(params_[p], texture);
}

bool EffectParamWriter::Technique(uint32_t t) const {
  if (effect_ == nullptr || techniques_[t] < 0) return false;
  effect_->SetTechnique(techniques_[t]);
  // The answer is Apply's own, so false can also come from a technique that exists.
  return effect_->Apply();
}

void EffectParamWriter::PartitionCamera(RenderCamera* camera, uint32_t viewProj, uint32_t proj, uint32_t invProj,
                                        uint32_t nearZ, uint32_t farZ) const {
  // Any one of the three bits calls for the update, which must come before the matrices are read
  // below.
  if ((camera->dirty &
       (RenderCamera::kDirtyView | RenderCamera::kDirtyProjection | RenderCamera::kDirtyViewProjection)) != 0) {
    camera->UpdateViewProjection();
  }
  Rows(viewProj, camera->viewProjection);
  Rows(proj, camera->projection);
  Rows(invProj, camera->projection.Inverse());
  Float(nearZ, camera->nearDistance);
  Float(farZ, camera->farDistance);
}

void EffectParamWriter::ViewConstants(const ViewSlots& slots, RenderCamera* camera, const oMatrix44& uvToLighting,
                                      o3dTexture* depth, o3dTexture* normalGloss, o3dTexture* albedoFlags,
                                      o3dTexture* angleJitter, int32_t normalsEncoding) const {
  Rows(slots.uvToLighting, uvToLighting);
  PartitionCamera(camera, slots.viewProj, slots.proj, slots.invProj, slots.nearZ, slots.farZ);
  Rows(slots.view, camera->view);
  // A zero width or height would divide by zero; a 1280 x 720 texture gives 0.5 / 1280 =
  // 0.000390625 across.
  if (depth != nullptr && depth->Width() != 0 && depth->Height() != 0) {
    const oVector4 offset(0.5f / static_cast<float>(depth->Width()), 0.5f / static_cast<float>(depth->Height()), 0.0f,
                          0.0f);
    Vectors(slots.depthTexelOffset, &offset, 1);
  }
  const oVector4 position = ClearW(camera->transform.translation);
  const oVector4 forward = ClearW(camera->transform.rows[2]);
  Vectors(slots.cameraPosition, &position, 1);
  Vectors(slots.cameraForward, &forward, 1);
  Texture(slots.depthTexture, depth);
  Texture(slots.normalGlossTexture, normalGloss);
  Texture(slots.albedoFlagsTexture, albedoFlags);
  Texture(slots.angleJitterTexture, angleJitter);
  Int(slots.normalsEncoding, normalsEncoding);
}
