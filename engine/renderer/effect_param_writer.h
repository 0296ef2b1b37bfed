// Writes to one effect's parameters and techniques looked up by index (a
// renderer's own tables of parameter records and technique numbers). A
// missing effect or parameter writes nothing; a texture already bound is not
// set again.
#pragma once

#include <cstdint>

class o3dTexture;
class o3dxEffect;
struct oMatrix44;
struct oVector4;
class RenderCamera;
struct o3dxEffectParam;

class EffectParamWriter {
 public:
  EffectParamWriter(o3dxEffect* effect, const o3dxEffectParam* const* params, const int32_t* techniques)
      : effect_(effect), params_(params), techniques_(techniques) {}

  // The four rows as a 4 x 4 matrix; the first three rows as three vectors.
  void Rows(uint32_t p, const oMatrix44& m) const;
  void Rows3(uint32_t p, const oMatrix44& m) const;
  // Up to four vectors.
  void Vectors(uint32_t p, const oVector4* v, uint32_t count) const;
  void Float(uint32_t p, float value) const;
  void Int(uint32_t p, int32_t value) const;
  void Texture(uint32_t p, o3dTexture* texture) const;
  // Selects and applies a technique; false without the effect or technique.
  bool Technique(uint32_t t) const;
  // A depth partition's camera (its matrices brought up to date first):
  // view-projection, projection and its inverse, near and far distances.
  void PartitionCamera(RenderCamera* camera, uint32_t viewProj, uint32_t proj, uint32_t invProj, uint32_t nearZ,
                       uint32_t farZ) const;

 private:
  o3dxEffect* effect_;
  const o3dxEffectParam* const* params_;
  const int32_t* techniques_;
};
