// ShaderGlobalBinder: the parameter handles of the shared "GlobalInclude"
// effect, whose parameters are the engine's shader globals (camera, lights,
// shadows, fog, environment maps, light-index data, noise, skinning and
// per-draw values), grouped as the renderer binds them. A parameter the
// effect lacks stays null and every write skips it. Building the binder
// makes the noise texture (when the effect samples one) and the default
// environment cube (when it has an environment map).
//
// Threads: built once on the device thread; read by every render context.
#pragma once

#include <cstdint>

class o3dDevice;
class o3dTexture;
class o3dxEffect;
struct o3dxEffectParam;

class ShaderGlobalBinder {
 public:
  enum Global : uint32_t {
    kEnableHardSkinning,
    kCameraPos,
    kCameraDistance,
    kCameraRight,
    kCameraUp,
    kCameraForward,
    kCameraClipData,
    kCameraUnpackZData,
    kLightingToClipMatrixT,
    kViewMotionCorrectionLS,
    kScreenSize,
    kAmbientColour,
    kHasDirectionalLights,
    kNumDirectionalLights,
    kDirectionalLightDir,
    kDirectionalLightDiffuse,
    kDirectionalLightSpecular,
    kNumDirectionalShadows,
    kDirectionalShadowUs,
    kDirectionalShadowVs,
    kDirectionalShadowDepths,
    kDirectionalShadowEndDistances,
    kDirectionalShadowFadeData,
    kDirectionalShadowMapSizes,
    kDirectionalShadowFrustumSelect,
    kDirectionalShadowLastFrustumDist,
    kDirectionalShadowMapTexture,
    kHasSpotLights,
    kNumSpotLights,
    kSpotLightPos,
    kSpotLightDir,
    kSpotLightDiffuse,
    kSpotLightSpecular,
    kSpotLightData,
    kNumSpotShadows,
    kSpotShadowTransform,
    kSpotShadowViewport,
    kSpotShadowData,
    kSpotShadowMapTexture,
    kGlobalShadowMapTexture,
    kGlobalShadowTransform,
    kGlobalShadowScaleOffset,
    kShadowBoxTransform,
    kShadowBoxData,
    kShadowBoxMapSize,
    kShadowBoxEnabled,
    kShadowBoxMapTexture,
    kFogEnabled,
    kDistanceFogData0,
    kDistanceFogColour,
    kGroundFogColour,
    kGroundFogData0,
    kLidlLightPosTexture,
    kLidlLightPosTextureXY,
    kLidlLightPosTextureZW,
    kLidlLightSpotTexture,
    kLidlLightColourTexture,
    kLidlLightIndexTexture,
    kLidlTransform,
    kLidlSetOffset,
    kLidlIntensity,
    kLidlMode,
    kLIDLEnabled,
    kLIDLScale,
    kNoiseSize,
    kNoiseTexture,
    kDeferredShadowTexture,
    kDeferredShadowTextureInv,
    kGeometryShadowNormal,
    kShadowBiasParams,
    kEnableShadowNearClamp,
    kShadowTintMul,
    kShadowTintAdd,
    kInstancingMode,
    kOSIsLS,
    kLODLevel,
    kLODFadeEnabled,
    kLODFade,
    kEnvmapTexture,
    kDiffuseEnvmapTexture,
    kEnvmapSplitSumLUTTexture,
    kEnvmapUseSplitSumLUT,
    kEnvmapToLightingRotation,
    kHighResScreenCap,
    kHighResScreenCapScale,
    kFurShellData,
    kIBLAmbientEnable,
    kIBLPower,
    kIBLSat,
    kIBLScale,
    kIrradianceMapTexture,
    kGlobalCount,
  };
  enum Group : uint32_t {
    kGroupCamera,
    kGroupDirectionalLights,
    kGroupDirectionalShadows,
    kGroupSpotLights,
    kGroupSpotShadows,
    kGroupGlobalShadow,
    kGroupShadowBox,
    kGroupFog,
    kGroupGroundFog,
    kGroupLightIndex,
    kGroupNoise,
    kGroupDeferredShadow,
    kGroupShadowMisc,
    kGroupObject,
    kGroupEnvironmentMap,
    kGroupScreenCapture,
    kGroupFur,
    kGroupImageBasedLight,
    kGroupCount,
  };
  static const char* const kNames[kGlobalCount];
  // First parameter and size of each group.
  static const uint32_t kGroupFirst[kGroupCount];
  static const uint32_t kGroupSize[kGroupCount];

  ShaderGlobalBinder(o3dDevice* device, o3dxEffect* effect);
  ~ShaderGlobalBinder();
  ShaderGlobalBinder(const ShaderGlobalBinder&) = delete;
  ShaderGlobalBinder& operator=(const ShaderGlobalBinder&) = delete;

  const o3dxEffectParam* Get(Global g) const { return params_[g]; }
  bool Has(Global g) const { return params_[g] != nullptr; }
  // The array length of the group's array parameter, 0 when it is no array
  // or the group's first parameter is absent.
  uint32_t Capacity(Group group) const { return capacity_[group]; }
  o3dTexture* NoiseTexture() const { return noise_; }
  o3dTexture* DefaultEnvironmentCube() const { return environmentCube_; }

  // The 32 x 32 noise image: texel i holds i mod 256 in its four bytes,
  // then every byte j of every texel (row-major) is swapped with byte j of
  // the texel at (RandomInt(31), RandomInt(31)) as column and row.
  static void FillNoise(uint8_t image[32 * 32 * 4]);

 private:
  const o3dxEffectParam* params_[kGlobalCount] = {};
  uint32_t capacity_[kGroupCount] = {};
  o3dTexture* noise_ = nullptr;
  o3dTexture* environmentCube_ = nullptr;
};
