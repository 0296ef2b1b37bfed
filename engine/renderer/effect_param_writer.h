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

  // Where a full-screen lighting pass reads its view from: indices into the
  // renderer's parameter table.
  struct ViewSlots {
    uint32_t uvToLighting;
    uint32_t view;
    uint32_t viewProj;
    uint32_t proj;
    uint32_t invProj;
    uint32_t nearZ;
    uint32_t farZ;
    uint32_t depthTexelOffset;
    uint32_t cameraPosition;
    uint32_t cameraForward;
    uint32_t depthTexture;
    uint32_t normalGlossTexture;
    uint32_t albedoFlagsTexture;
    uint32_t angleJitterTexture;
    uint32_t normalsEncoding;
  };
  // The slots of a renderer whose parameter table names them as the
  // lighting passes do (kUvToLightingTransform, kViewTransform, ...).
  template <class Renderer>
  static constexpr ViewSlots ViewSlotsOf() {
    return {Renderer::kUvToLightingTransform,
            Renderer::kViewTransform,
            Renderer::kViewProjTransform,
            Renderer::kProjTransform,
            Renderer::kInvProjTransform,
            Renderer::kNearZ,
            Renderer::kFarZ,
            Renderer::kDepthTexelOffset,
            Renderer::kCameraPosition,
            Renderer::kCameraForward,
            Renderer::kDepthTexture,
            Renderer::kNormalGlossTexture,
            Renderer::kAlbedoFlagsTexture,
            Renderer::kAngleJitterTexture,
            Renderer::kNormalsEncoding};
  }
  // A full-screen lighting pass's view over the G-buffer: the screen-uv to
  // lighting-space matrix, the camera as a partition camera, its view, the
  // half-texel offset of the depth texture (left as it was when the texture
  // is null or has no size), the camera's position and forward axis (w
  // cleared), the depth, normal-gloss, albedo-flags and angle-jitter
  // textures and the normals encoding.
  void ViewConstants(const ViewSlots& slots, RenderCamera* camera, const oMatrix44& uvToLighting, o3dTexture* depth,
                     o3dTexture* normalGloss, o3dTexture* albedoFlags, o3dTexture* angleJitter,
                     int32_t normalsEncoding) const;

 private:
  o3dxEffect* effect_;
  const o3dxEffectParam* const* params_;
  const int32_t* techniques_;
};
