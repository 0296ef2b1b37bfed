// DeferredShadowCollector: turns the directional cascaded shadow atlas into
// a screen-sized shadow texture. One full-screen pass of the built-in
// "DeferredShadowCollector" effect reconstructs each pixel's position from
// the scene depth, picks the cascade and filters the shadow map with the
// kernel of the filter mode; with the blur composite, four quarter-size
// blur passes and a composite follow. Render contexts bind the result as
// the deferred shadow texture.
//
// ShadowRenderOptions: the renderer's shadow options, set once at start-up
// from a {flags, flags2, value} record.
//
// Threads: made and drawn on the device thread (the thread recording the
// main view's lighting). Bad input: a filter mode without a technique in
// the collector's configuration draws nothing; a missing effect makes
// Render only clear; sizes below 4 give 1-texel blur textures.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

class LightParamObject;
class QuadRenderer;
class RenderCamera;
class oFragmentRenderManager;
class o3dDevice;
class o3dSurface;
class o3dTexture;
class o3dxEffect;
struct o3dxEffectParam;

struct ShadowRenderOptions {
  uint8_t collectorEnabled = 1;
  uint8_t blurComposite = 0;
  uint8_t varianceMaps = 0;
  uint8_t smallSpotMaps = 0;
  uint32_t spotMapSize = 1024;
  float spotMapSizeFloat = 1024.0f;
  uint8_t msaaCollection = 0;
  uint8_t projectedTexture = 1;

  // The options of the start-up record.
  static ShadowRenderOptions FromStartup(uint32_t flags, uint32_t flags2, uint32_t value);
};

class DeferredShadowCollector {
 public:
  enum Parameter : uint32_t {
    kInvProjMatrix,
    kShadowUs,
    kShadowVs,
    kShadowDepths,
    kShadowEndDistances,
    kShadowMapSize,
    kShadowFadeData,
    kShadowClearColour,
    kTexelSize,
    kLastFrustum,
    kProjectedTextureU,
    kProjectedTextureV,
    kProjectedTextureOpacity,
    kProjectedTextureType,
    kShadowTexture,
    kDepthTexture,
    kProjectedTexture,
    kDropCamDepthTransform,
    kEnableDropCam,
    kBlurRadius,
    kBlurredShadowTexture,
    // Plain depth maps only.
    kShadowKernelMADDs,
    kSampleJitterScaleOffset,
    kFrustumJitterScales,
    kSampleJitterTextures,
    kFrustumJitterTexture,
    // Variance maps only.
    kFrustumLerpScales,
    kExtraVSMSamples,
    // MSAA collection only.
    kMsaaQuality,
    kParameterCount
  };
  enum Technique : uint32_t {
    kBlur2,
    kInv,
    kVSM,
    kVSMCross,
    kOneTapPCF,
    kFiveTapPCF,
    kEightJitterTap,
    kTwelveJitterTap,
    kSixteenJitterTap,
    kTechniqueCount
  };
  static const char* const kParameterNames[kParameterCount];
  static const char* const kTechniqueNames[kTechniqueCount];
  static constexpr uint32_t kJitterTextures = 9;

  DeferredShadowCollector(oFragmentRenderManager* manager, uint32_t width, uint32_t height, uint32_t msaaQuality,
                          const ShadowRenderOptions& options);
  ~DeferredShadowCollector();
  DeferredShadowCollector(const DeferredShadowCollector&) = delete;
  DeferredShadowCollector& operator=(const DeferredShadowCollector&) = delete;

  // The collection pass into the shadow texture; the given targets are
  // bound again afterwards.
  void Render(QuadRenderer* quads, const LightParamObject* light, RenderCamera* camera, RenderCamera* reference,
              o3dTexture* depth, o3dSurface* restoreTarget, o3dSurface* restoreDepth);
  void Blur(QuadRenderer* quads, o3dSurface* restoreTarget, o3dSurface* restoreDepth);

  // The filter mode after the configuration's substitutions.
  int32_t EffectiveMode() const;
  static Technique TechniqueForMode(int32_t mode);
  // The angle ranges of a jitter mode's textures (radii 0.1 to 1): per
  // texture {sample 1 from, to, sample 2 from, to}; the count through *n.
  static const float (*JitterRanges(int32_t mode, uint32_t* n))[4];
  // The 32 x 32 frustum jitter values: each of 0-255 four times, shuffled.
  static void FillFrustumJitter(uint8_t out[1024]);

  o3dxEffect* Effect() const { return effect_; }
  const o3dxEffectParam* Param(Parameter p) const { return params_[p]; }
  int32_t TechniqueIndex(Technique t) const { return techniques_[t]; }
  o3dTexture* ShadowTexture() const { return shadow_; }
  o3dTexture* BlurTexture(uint32_t i) const { return blur_[i & 1]; }
  o3dTexture* CompositeTexture() const { return composite_; }
  o3dTexture* JitterTexture(uint32_t i) const { return i < kJitterTextures ? jitter_[i] : nullptr; }
  o3dTexture* FrustumJitterTexture() const { return frustumJitter_; }
  const ShadowRenderOptions& Options() const { return options_; }

  int32_t filterMode;
  uint32_t msaaQuality;
  float clearValue = 1.0f;
  // Projected-texture inputs (none unless a projected-texture renderer
  // supplies them).
  o3dTexture* projectedTexture = nullptr;
  oVector4 projectedU;
  oVector4 projectedV;
  float projectedOpacity = 0.0f;
  uint8_t projectedType = 0;

 private:
  void SetRows(Parameter p, const oMatrix44& m);
  void SetVectors(Parameter p, const oVector4* v, uint32_t count);
  void SetFloat(Parameter p, float value);
  void SetInt(Parameter p, int32_t value);
  void SetTexture(Parameter p, o3dTexture* texture);
  bool Apply(Technique t);
  void BindTarget(o3dSurface* surface);
  // The mode's jitter textures, made on first use; their first slot.
  uint32_t EnsureJitter(int32_t mode, uint32_t* count);

  oFragmentRenderManager* manager_;
  o3dDevice* device_;
  ShadowRenderOptions options_;
  o3dxEffect* effect_ = nullptr;
  const o3dxEffectParam* params_[kParameterCount] = {};
  int32_t techniques_[kTechniqueCount];
  uint32_t width_;
  uint32_t height_;
  o3dTexture* shadow_ = nullptr;
  o3dTexture* blur_[2] = {};
  o3dTexture* composite_ = nullptr;
  o3dTexture* jitter_[kJitterTextures] = {};
  o3dTexture* frustumJitter_ = nullptr;
};

class DirectionalShadowRenderer;
class RenderContext;

// The collector as a pass of the main view's lighting: its device resource
// made and dropped, its textures bound to and unbound from the render
// thread's context, and the collection run with atlas 0 of the directional
// shadow renderer. Reference counted.
//
// Threads: the render thread. Bad input: no atlas, camera or depth skips
// the collection.
class DeferredShadowPass {
 public:
  // Takes over the collector.
  DeferredShadowPass(DeferredShadowCollector* collector, DirectionalShadowRenderer* atlases);
  DeferredShadowPass(const DeferredShadowPass&) = delete;
  DeferredShadowPass& operator=(const DeferredShadowPass&) = delete;
  void AddRef() { ++references_; }
  void Release();

  // Makes the shadow texture's device resource when it has none.
  void Prepare();
  // Drops it again.
  void ReleaseResources();
  void Bind(RenderContext* context);
  void Unbind(RenderContext* context);
  void Render(QuadRenderer* quads, o3dTexture* depth, RenderCamera* camera, RenderCamera* reference, o3dSurface* target,
              o3dSurface* depthTarget);
  DeferredShadowCollector* Collector() const { return collector_; }

 private:
  ~DeferredShadowPass();
  DeferredShadowCollector* collector_;
  DirectionalShadowRenderer* atlases_;
  int32_t references_ = 1;
};
