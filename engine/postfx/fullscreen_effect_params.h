// FullscreenEffectParams: the shared binding of the full-screen image
// effect "oFragmentFullscreen" (colour grading by contrast ramp, saturation
// and tint, film grain, vignette, depth of field, motion and edge blur).
// The render pipeline makes one when it is built and drives the stages
// through its handles for as long as the pipeline lives. It owns the film
// grain texture (256 x 256 grey noise, B8G8R8A8, alpha the grey), bound
// once to "c_grainTexture", and two lists of objects the pipeline hands it,
// deleted with it.
//
// Threads: the RunLoop thread (the grain comes from the process-wide
// random generator). Bad input: without a render manager, device, effect
// system or effect the binding holds no effect and every handle is null; a
// grain texture that cannot be locked stays unfilled and is still bound.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"

class o3dDevice;
class o3dTexture;
class o3dxEffect;
struct o3dxEffectParam;
class o3dxEffectSystem;
class oFragmentRenderManager;

class FullscreenEffectParams {
 public:
  static constexpr const char* kEffectName = "oFragmentFullscreen";
  static constexpr const char* kGrainTextureName = "c_grainTexture";
  static constexpr uint32_t kParameters = 48;
  static constexpr const char* kParameterNames[kParameters] = {"c_srcTexture",
                                                               "c_depthTexture",
                                                               "c_superSampledDepthTexture",
                                                               "c_patternTexture",
                                                               "c_downsamplerTexture",
                                                               "c_addUV",
                                                               "c_zDepthData",
                                                               "c_contrastRamp",
                                                               "c_saturation",
                                                               "c_tintConstants",
                                                               "c_grainScale",
                                                               "c_grainData",
                                                               "c_grainLuminanceScale",
                                                               "c_vignette",
                                                               "c_DOFRamp",
                                                               "c_enableDOF",
                                                               "c_enableMotionBlur",
                                                               "c_enableEdgeBlur",
                                                               "c_enableFilmGrain",
                                                               "c_enableContrastAndSaturation",
                                                               "c_enableFadeGrainWithLuminance",
                                                               "c_depthScaleFilterData",
                                                               "c_clipPlaneData",
                                                               "c_scale",
                                                               "c_oldNearDL",
                                                               "c_oldNearDR",
                                                               "c_oldNearUL",
                                                               "c_oldNearUR",
                                                               "c_oldFarDL",
                                                               "c_oldFarDR",
                                                               "c_oldFarUL",
                                                               "c_oldFarUR",
                                                               "c_velocityTexture",
                                                               "c_unpackZ",
                                                               "c_uvOffsets",
                                                               "c_dofEqWorld",
                                                               "c_dofEqWeapon",
                                                               "c_dofRowDelta0",
                                                               "c_dofRowDelta1",
                                                               "c_dofLerpScale",
                                                               "c_dofLerpBias",
                                                               "c_dofEqFar",
                                                               "c_invRenderTargetSize",
                                                               "c_dofBlurScale",
                                                               "c_smallBlurTexture",
                                                               "c_largeBlurTexture",
                                                               "c_shrunkSamplerTexture",
                                                               "c_blurredSamplerTexture"};
  // The techniques in the effect's order.
  static constexpr uint32_t kTechniques = 13;
  static constexpr const char* kTechniqueNames[kTechniques] = {
      "Standard",      "Edge",          "Average2x2",    "Average4x4", "Bleed",           "DofDownSample",
      "DofBlurSample", "BlurXGaussian", "BlurYGaussian", "DofNearCoc", "SmallBlurSample", "ApplyDepthOfField",
      "NoEffect"};

  // An object the pipeline hands the binding to keep; deleted with it.
  class Owned {
   public:
    virtual ~Owned() = default;
  };

  explicit FullscreenEffectParams(oFragmentRenderManager* manager);
  // The same over a device and an effect system (no render manager).
  FullscreenEffectParams(o3dDevice* device, o3dxEffectSystem* effects);
  ~FullscreenEffectParams();
  FullscreenEffectParams(const FullscreenEffectParams&) = delete;
  FullscreenEffectParams& operator=(const FullscreenEffectParams&) = delete;

  oFragmentRenderManager* Manager() const { return manager_; }
  o3dxEffect* Effect() const { return effect_; }
  // The handle of parameter `index` (kParameterNames order), or null.
  const o3dxEffectParam* Param(uint32_t index) const { return index < kParameters ? params_[index] : nullptr; }
  // The technique index of `index` (kTechniqueNames order), or -1.
  int32_t Technique(uint32_t index) const { return index < kTechniques ? techniques_[index] : -1; }
  o3dTexture* GrainTexture() const { return grain_; }
  // The two lists of kept objects (0 and 1).
  oArray<Owned*>& Objects(uint32_t list) { return objects_[list < 2 ? list : 0]; }

 private:
  void Init(o3dDevice* device, o3dxEffectSystem* effects);
  void MakeGrainTexture(o3dDevice* device);
  void BindGrainTexture();

  oFragmentRenderManager* manager_ = nullptr;
  o3dxEffect* effect_ = nullptr;
  const o3dxEffectParam* params_[kParameters] = {};
  int32_t techniques_[kTechniques] = {};
  o3dTexture* grain_ = nullptr;
  oArray<Owned*> objects_[2];
};
