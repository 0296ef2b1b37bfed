// DirectionalShadowCollector: resolves the cascaded shadow of shadow-casting
// directional lights in screen space, one light per colour channel of the
// shadow-collect target (red for the first, then green, blue, alpha). For
// each depth partition the light's cascade boxes are drawn as geometry, so
// that every pixel is shaded by the cascade that holds it; the shadow map
// lookup and filtering belong to the built-in "DirectionalShadowCollector"
// effect. DirectionalShadowCollectPass runs the sequence when the collect
// node is recorded and counts the lights it collected.
//
// Threads: made on the device thread; used by the thread recording the
// collect node, on its device context. Bad input: a light's last cascade
// index is clamped to 0-3; a filter mode above 2 is written as 2; missing
// effect parameters or techniques make their writes and draws do nothing.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

class DeferredLightingSettings;
class LightParamObject;
class RenderCamera;
class oFragmentRenderManager;
class o3dBlendState;
class o3dDevice;
class o3dDeviceContext;
class o3dIndexBuffer;
class o3dTexture;
class o3dVertexDeclaration;
class o3dxEffect;
struct o3dxEffectParam;

class DirectionalShadowCollector {
 public:
  enum Technique : uint32_t {
    kInnerCascade,
    kFadeOutCascade,
    kFadeOutFinalCascade,
    kFadeInCascade,
    kNestedCascades,
    kShadowBackFaces,
    kDefaultShadow,
    kClearAlreadyWritten,
    kTechniqueCount
  };
  enum Parameter : uint32_t {
    kViewTransform,
    kViewProjTransform,
    kProjTransform,
    kInvProjTransform,
    kUvToLightingTransform,
    kDepthTexelOffset,
    kCameraPosition,
    kCameraForward,
    kUnpackZ,
    kNearZ,
    kFarZ,
    kDepthTexture,
    kNormalGlossTexture,
    kAlbedoFlagsTexture,
    kStencilRef,
    kGammaSpaceShadowFilter,
    kShadowFilterMode,
    kAngleJitterTexture,
    kJitterTexture,
    kNormalsEncoding,
    kLightDirection,
    kShadowUs,
    kShadowVs,
    kShadowDepths,
    kShadowKernelMADDs,
    kShadowEndDistances,
    kShadowMapSizes,
    kShadowTexture,
    kShadowJitterTextures,
    kPreFilteredTexture,
    kParameterCount
  };
  static const char* const kTechniqueNames[kTechniqueCount];
  static const char* const kParameterNames[kParameterCount];
  static const uint16_t kCascadeIndices[144];
  // One corner of a cascade box as written to the transient ring.
  struct CornerVertex {
    float corner[3];
    float innerCorner[3];
    uint8_t cascade[4];
  };
  static_assert(sizeof(CornerVertex) == 28);

  // Either texture may be null: the collector then makes its own.
  DirectionalShadowCollector(oFragmentRenderManager* manager, o3dTexture* angleJitter, o3dTexture* jitter);
  ~DirectionalShadowCollector();
  DirectionalShadowCollector(const DirectionalShadowCollector&) = delete;
  DirectionalShadowCollector& operator=(const DirectionalShadowCollector&) = delete;

  void SetViewConstants(RenderCamera* camera, o3dTexture* depth, o3dTexture* normalGloss, o3dTexture* albedoFlags,
                        int32_t normalsEncoding);
  void SetPartitionCamera(RenderCamera* camera);
  void SetCascadeConstants(const LightParamObject* light, const RenderCamera* camera, int32_t filterMode);
  // Writes every cascade's eight corners; false when the ring gave no space.
  bool UploadCascadeVolumes(o3dDeviceContext* context, const LightParamObject* light);
  void DrawNested(o3dDeviceContext* context, RenderCamera* camera, const LightParamObject* light, int32_t filterMode,
                  uint32_t channel);
  void DrawBlended(o3dDeviceContext* context, RenderCamera* camera, const LightParamObject* light, int32_t filterMode,
                   uint32_t channel);
  void DrawBackFaces(RenderCamera* camera, const LightParamObject* light);
  void SetStencilRef(int32_t value);
  void SetInt(Parameter p, int32_t value);
  bool SelectTechnique(Technique technique);

  // The first cascade (0..last) whose outer (or inner) box holds all eight
  // corners, or -1.
  static int32_t FindContainingCascade(const LightParamObject* light, const oVector4* corners, bool inner);
  // The eight corners of cascade i in their written order.
  static void CascadeCorners(const LightParamObject* light, int32_t cascade, bool inner, oVector4 out[8]);
  static int32_t CascadeCount(const LightParamObject* light);

  o3dxEffect* Effect() const { return effect_; }
  const o3dxEffectParam* Param(Parameter p) const { return params_[p]; }
  int32_t TechniqueIndex(Technique t) const { return techniques_[t]; }
  o3dBlendState* PlainBlend(uint32_t channel) const { return plain_[channel & 3]; }
  o3dBlendState* AdditiveBlend(uint32_t channel) const { return additive_[channel & 3]; }
  o3dVertexDeclaration* Declaration() const { return declaration_; }
  o3dIndexBuffer* IndexBuffer() const { return indices_; }
  uint64_t GpuBytes() const { return gpuBytes_; }
  uint64_t transientBytes = 0;

 private:
  void SetRows(Parameter p, const oMatrix44& m);
  void SetVector(Parameter p, oVector4 v);
  void SetVectors(Parameter p, const oVector4* v, uint32_t count);
  void SetFloat(Parameter p, float value);
  void SetTexture(Parameter p, o3dTexture* texture);
  void DrawCascades(o3dDeviceContext* context, uint32_t first, uint32_t count);
  void Unbind(o3dDeviceContext* context);

  oFragmentRenderManager* manager_;
  o3dDevice* device_;
  o3dxEffect* effect_ = nullptr;
  const o3dxEffectParam* params_[kParameterCount] = {};
  int32_t techniques_[kTechniqueCount];
  o3dVertexDeclaration* declaration_ = nullptr;
  o3dIndexBuffer* indices_ = nullptr;
  o3dBlendState* plain_[4] = {};
  o3dBlendState* additive_[4] = {};
  o3dTexture* preFiltered_ = nullptr;
  o3dTexture* angleJitter_ = nullptr;
  o3dTexture* jitter_ = nullptr;
  o3dTexture* jitterSlots_[4] = {};
  uint64_t gpuBytes_ = 0;
};

class DirectionalShadowCollectPass {
 public:
  DirectionalShadowCollectPass(DeferredLightingSettings* settings, DirectionalShadowCollector* collector,
                               oFragmentRenderManager* manager);
  ~DirectionalShadowCollectPass();
  DirectionalShadowCollectPass(const DirectionalShadowCollectPass&) = delete;
  DirectionalShadowCollectPass& operator=(const DirectionalShadowCollectPass&) = delete;

  void Render(o3dDeviceContext* context, void* scene, RenderCamera* camera, o3dTexture* depth, o3dTexture* normalGloss,
              o3dTexture* albedoFlags, int32_t maximum, uint32_t width, uint32_t height);

  DeferredLightingSettings* Settings() const { return settings_; }
  // Lights collected this frame (read and cleared by the lighting node).
  int32_t collected = 0;

 private:
  void FullScreenTriangle();

  DeferredLightingSettings* settings_;
  DirectionalShadowCollector* collector_;
  oFragmentRenderManager* manager_;
};
