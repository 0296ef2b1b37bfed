#include "galaxy/bodytextures/planet_texture_params.h"

#include <cmath>

#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/text/string.h"

namespace {

void Store3IfChanged(VectorParamRecord* record, const float v[3]) {
  if (record->value[0] == v[0] && record->value[1] == v[1] && record->value[2] == v[2]) return;
  for (int i = 0; i < 3; ++i) record->value[i] = v[i];
  ++record->version;
}

void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// c normalised; (0, 0, 1) when that is not finite.
void Normalised(const float c[3], float out[3]) {
  const float length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  for (int i = 0; i < 3; ++i) out[i] = c[i] / length;
  if (!std::isfinite(out[0]) || !std::isfinite(out[1]) || !std::isfinite(out[2])) {
    out[0] = 0.0f, out[1] = 0.0f, out[2] = 1.0f;
  }
}

}  // namespace

PlanetTextureParams::PlanetTextureParams() {
  oSymbolTable::Acquire();
  static const char* const kTextureNames[4] = {"pDiffuseTexture", "pHeightTexture", "pNormalTexture",
                                               "pEmissiveTexture"};
  for (int i = 0; i < 4; ++i) textures_[i].name = oSymbol(oStringA(kTextureNames[i]));
  camera_.name = oSymbol(oStringA("pCam"));
  static const char* const kBasisNames[3] = {"pCamMatrix0", "pCamMatrix1", "pCamMatrix2"};
  for (int i = 0; i < 3; ++i) {
    basis_[i].name = oSymbol(oStringA(kBasisNames[i]));
    basis_[i].value[i] = 1.0f;
  }
  sphereScale_.name = oSymbol(oStringA("pSphereScale"));
  for (float& f : sphereScale_.value) f = 1.0f;
}

PlanetTextureParams::~PlanetTextureParams() {
  for (o3dTexture*& texture : held_) DeferredRef::Release(texture);
  for (MemoryCharge& charge : charges_) charge.Clear();
  for (TextureParamRecord& record : textures_) record.name = oSymbol();
  camera_.name = oSymbol();
  for (VectorParamRecord& record : basis_) record.name = oSymbol();
  sphereScale_.name = oSymbol();
  oSymbolTable::ReleaseGlobal();
}

void PlanetTextureParams::SetTexture(Slot slot, o3dTexture* texture) {
  if (texture != nullptr) texture->AddRef();
  DeferredRef::Release(held_[slot]);
  held_[slot] = texture;
  TextureParamRecord& record = textures_[slot];
  if (record.texture != texture) {
    record.texture = texture;
    ++record.version;
  }
  uint64_t bytes = 0;
  if (texture != nullptr) {
    bytes = texture->GetGpuSize();
    if (bytes == 0) bytes = uint64_t(texture->Width()) * texture->Height() * o3dFormatBytesPerBlock(texture->Format());
  }
  charges_[slot].Set(bytes);
}

void PlanetTextureParams::SetView(const float v[4]) {
  if (camera_.value[0] != v[0] || camera_.value[1] != v[1] || camera_.value[2] != v[2] || camera_.value[3] != v[3]) {
    for (int i = 0; i < 4; ++i) camera_.value[i] = v[i];
    ++camera_.version;
  }
  static const float kUp[3] = {0.0f, 1.0f, 0.0f};
  // Both rows come from the unnormalised cross products, so a view straight
  // up (no right-hand direction) gives the fallback for both.
  float across[3], above[3], right[3], up[3];
  Cross(v, kUp, across);
  Cross(v, across, above);
  Normalised(across, right);
  Normalised(above, up);
  Store3IfChanged(&basis_[0], right);
  Store3IfChanged(&basis_[1], up);
  Store3IfChanged(&basis_[2], v);
}

void PlanetTextureParams::SetSphereScale(const float v[4]) {
  const float* s = sphereScale_.value;
  if (s[0] == v[0] && s[1] == v[1] && s[2] == v[2]) return;
  for (int i = 0; i < 4; ++i) sphereScale_.value[i] = v[i];
  ++sphereScale_.version;
}

void PlanetTextureParams::Bind(IMaterialParameterCollector* collector) const {
  if (collector == nullptr) return;
  for (const TextureParamRecord& record : textures_) collector->RegisterTexture(&record);
  collector->RegisterCameraVector(&camera_);
  for (const VectorParamRecord& record : basis_) collector->RegisterVector(&record);
  collector->RegisterVector(&sphereScale_);
}
