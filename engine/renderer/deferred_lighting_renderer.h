// DeferredLightingRenderer: everything the deferred light passes draw with:
// the built-in "DeferredLighting" effect with its parameters and
// techniques, the unit light-volume meshes (cube, cone, cylinder) and their
// declarations, the point, spot and tube instance declarations, the
// back-faces and front-faces rasterizer states and the angle-jitter
// texture. Its operations set the effect's constants for a view, a depth
// partition and one light, and draw local environment-map volumes; which
// lights exist and the order of the passes belong to the light passes.
//
// Threads: made on the device thread; used by the one thread that records
// a lighting pass at a time. Bad input: null textures are bound as none; a
// missing effect, parameter or technique makes the matching writes and
// draws do nothing; a shadow index outside 0-2 gives a zero mask and no
// shadow; an envmap volume type other than 0 or 1 is not drawn.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

class LightParamObject;
class SpotLightParamObject;
class RenderCamera;
class EnvmapTextureSet;
struct EnvmapVolume;
class oFragmentRenderManager;
class o3dDevice;
class o3dDeviceContext;
class o3dIndexBuffer;
class o3dRasterizerState;
class o3dTexture;
class o3dVertexBuffer;
class o3dVertexDeclaration;
class o3dxEffect;
struct o3dxEffectParam;

// One unit mesh: positions and a triangle list.
struct LightVolumeMesh {
  uint32_t triangles = 0;
  uint32_t indices = 0;
  uint32_t vertices = 0;
  o3dVertexBuffer* vertexBuffer = nullptr;
  o3dIndexBuffer* indexBuffer = nullptr;
};

class DeferredLightingRenderer {
 public:
  enum Technique : uint32_t {
    kRenderIBL,
    kRenderDirectionalLight,
    kRenderStandardSpotLights,
    kRenderShadowedSpotLight,
    kRenderDebugSpotLights,
    kRenderStandardPointLights,
    kRenderDebugPointLights,
    kRenderBackfaceTubeLights,
    kRenderDebugTubeLights,
    kRenderSSAO,
    kRenderCombinedFullscreen,
    kRenderEnvmapFront,
    kRenderEnvmapBack,
    kRenderEnvmapStencilClear,
    kTechniqueCount
  };
  enum Parameter : uint32_t {
    kViewTransform,
    kViewProjTransform,
    kProjTransform,
    kInvProjTransform,
    kUvToLightingTransform,
    kCameraPosition,
    kCameraForward,
    kDepthTexelOffset,
    kUnpackZ,
    kNearZ,
    kFarZ,
    kDepthTexture,
    kNormalGlossTexture,
    kAlbedoFlagsTexture,
    kSpecColourAOTexture,
    kSsaoTexture,
    kShadowCollectTexture,
    kStencilRef,
    kDiffuseAOControl,
    kSpecularAOControl,
    kGlobalLightScale,
    kSpotShadowFilterMode,
    kAngleJitterTexture,
    kIblModel,
    kSpecularModel,
    kNormalsEncoding,
    kEnvmapTextureDif,
    kEnvmapTextureSpec,
    kEnvmapTextureFresnelLUT,
    kEnvmapUseFresnelLUT,
    kEnvmapVolumeType,
    kEnvmapDiffuseScale,
    kEnvmapSpecularScale,
    kUseRotatedEnvmap,
    kUvToEnvmapTransform,
    kViewToEnvmapRotation,
    kEnvmapToWorldTransform,
    kWorldToEnvmapTransform,
    kEnvmapBBoxMin,
    kEnvmapBBoxMax,
    kEnvmapCameraPos,
    kNumDirectionalLights,
    kDirectionalLightColour,
    kDirectionalLightDirection,
    kDirectionalLightShadowCollectMask,
    kDirectionalShadowActive,
    kDirectionalMinDistance,
    kDirectionalMaxDistance,
    kEnvMapBoostValue,
    kGammaSpaceShadowFilter,
    kSpotLightPosition,
    kSpotLightDirection,
    kSpotLightColour,
    kSpotLightNearRange,
    kSpotLightFarRange,
    kSpotLightInnerRange,
    kSpotLightAngleData,
    kSpotLightShadowViewport,
    kSpotLightShadowTransform,
    kSpotLightShadowFade,
    kSpotLightShadowTexture,
    kParameterCount
  };
  static const char* const kTechniqueNames[kTechniqueCount];
  static const char* const kParameterNames[kParameterCount];
  static constexpr uint32_t kMaxDirectionalLights = 8;
  // Instance record sizes of the point, spot and tube declarations.
  static constexpr uint32_t kPointInstanceBytes = 32;
  static constexpr uint32_t kSpotInstanceBytes = 60;
  static constexpr uint32_t kTubeInstanceBytes = 76;

  // angleJitter may be null: the renderer then makes its own.
  DeferredLightingRenderer(oFragmentRenderManager* manager, o3dTexture* angleJitter);
  ~DeferredLightingRenderer();
  DeferredLightingRenderer(const DeferredLightingRenderer&) = delete;
  DeferredLightingRenderer& operator=(const DeferredLightingRenderer&) = delete;

  void SetViewConstants(RenderCamera* camera, o3dTexture* depth, o3dTexture* normalGloss, o3dTexture* albedoFlags,
                        o3dTexture* specColourAO, o3dTexture* ssao, o3dTexture* shadowCollect, int32_t iblModel,
                        int32_t specularModel, int32_t normalsEncoding);
  void SetPartitionCamera(RenderCamera* camera);
  void SetAOControls(float diffuse, float specular);
  void SetStencilRef(int32_t value);
  void SetFloat(Parameter p, float value);
  void SetInt(Parameter p, int32_t value);
  // Writes the IBL constants, selects "RenderIBL" and applies; the caller
  // draws the full-screen quad.
  void ApplyIBL(oVector4 boxMin, oVector4 boxMax, oVector4 capturePosition, EnvmapTextureSet* textures,
                float diffuseScale, float specularScale, bool rotated, const oVector4 rotation[3],
                RenderCamera* camera);
  // Front, back and stencil-clear draws of one volume.
  void DrawEnvmapVolume(o3dDeviceContext* context, const EnvmapVolume& volume, RenderCamera* camera,
                        uint8_t stencilRef);
  void SetDirectionalLight(const LightParamObject* light, int32_t shadowIndex, bool shadowAllowed);
  // Lights 0..count-1 (at most eight); selects "RenderCombinedFullscreen"
  // and applies.
  void ApplyDirectionalLights(uint32_t count, LightParamObject* const* lights, const int32_t* shadowIndices,
                              bool shadowAllowed);
  // Spot constants, "RenderShadowedSpotLight", the back-faces state; the
  // caller draws the cone.
  void ApplyShadowedSpotLight(o3dDeviceContext* context, const SpotLightParamObject* light,
                              const oMatrix44& inverseView, int32_t spotFilterMode);
  // Makes the technique current and applies the effect; false when the
  // effect or technique is missing.
  bool SelectTechnique(Technique technique);

  // Pure helpers.
  static oVector4 ShadowCollectMask(int32_t shadowIndex);
  static oVector4 SpotAngleData(float coneAngle);
  // Screen uv (u, v, depth, 1) to camera-relative world space.
  static oMatrix44 UvToLightingMatrix(const RenderCamera& camera);

  o3dxEffect* Effect() const { return effect_; }
  const o3dxEffectParam* Param(Parameter p) const { return params_[p]; }
  int32_t TechniqueIndex(Technique t) const { return techniques_[t]; }
  const LightVolumeMesh& CubeMesh() const { return cube_; }
  const LightVolumeMesh& ConeMesh() const { return cone_; }
  const LightVolumeMesh& CylinderMesh() const { return cylinder_; }
  // Envmap volume meshes by type (0 cube, 1 cylinder); null for others.
  const LightVolumeMesh* EnvmapMesh(int32_t volumeType) const;
  o3dVertexDeclaration* CornerDeclaration() const { return cornerDeclaration_; }
  o3dVertexDeclaration* PointDeclaration() const { return pointDeclaration_; }
  o3dVertexDeclaration* SpotDeclaration() const { return spotDeclaration_; }
  o3dVertexDeclaration* TubeDeclaration() const { return tubeDeclaration_; }
  o3dRasterizerState* BackFacesState() const { return backFaces_; }
  o3dRasterizerState* FrontFacesState() const { return frontFaces_; }
  o3dTexture* AngleJitterTexture() const { return angleJitter_; }
  uint64_t GpuBytes() const { return gpuBytes_; }
  const oMatrix44& LastUvToLighting() const { return uvToLighting_; }
  o3dDevice* Device() const { return device_; }
  oFragmentRenderManager* Manager() const { return manager_; }

  // The unit meshes' data.
  static const float kCubeVertices[8][3];
  static const uint16_t kCubeIndices[36];
  static void ConeVertices(float out[17][3]);
  static void ConeIndices(uint16_t out[90]);
  static void CylinderVertices(float out[16][3]);
  static void CylinderIndices(uint16_t out[84]);

 private:
  bool MakeMesh(LightVolumeMesh* mesh, const float* positions, uint32_t vertices, const uint16_t* indices,
                uint32_t indexCount);
  void SetRows(Parameter p, const oMatrix44& m);
  void SetRows3(Parameter p, const oMatrix44& m);
  void SetVector(Parameter p, oVector4 v);
  void SetTexture(Parameter p, o3dTexture* texture);
  void SetTextureSet(EnvmapTextureSet* textures);

  oFragmentRenderManager* manager_;
  o3dDevice* device_;
  o3dxEffect* effect_ = nullptr;
  const o3dxEffectParam* params_[kParameterCount] = {};
  int32_t techniques_[kTechniqueCount];
  LightVolumeMesh cube_;
  LightVolumeMesh cone_;
  LightVolumeMesh cylinder_;
  o3dVertexDeclaration* cornerDeclaration_ = nullptr;
  o3dVertexDeclaration* pointDeclaration_ = nullptr;
  o3dVertexDeclaration* spotDeclaration_ = nullptr;
  o3dVertexDeclaration* tubeDeclaration_ = nullptr;
  o3dRasterizerState* backFaces_ = nullptr;
  o3dRasterizerState* frontFaces_ = nullptr;
  o3dTexture* angleJitter_ = nullptr;
  uint64_t gpuBytes_ = 0;
  oMatrix44 uvToLighting_;
};

// Row-vector matrix helpers of the lighting code.
oMatrix44 LightingTranspose(const oMatrix44& m);
