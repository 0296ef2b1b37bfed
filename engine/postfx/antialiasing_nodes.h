// The anti-aliasing nodes at the end of a view's frame, after the HDR
// stage: FXAAEffectNode (fast approximate anti-aliasing over the
// tone-mapped colour behind input 2), MLAAEffectNode (morphological
// anti-aliasing through two ping-pong edge targets) and SMAAEffectNode
// (subpixel morphological anti-aliasing: edges, blending weights from the
// area and search tables, then the neighbourhood blend). Each loads its
// effect once through a parameter binding that looks every parameter and
// technique up by name; an FXAA node owns its binding, the MLAA and SMAA
// nodes share the one the pipeline makes.
//
// Threads: built and sized on the RunLoop thread, drawn on the thread that
// records the pipeline's passes. Bad input: without an effect system or
// built-in effect the binding has no effect and the nodes draw nothing; an
// MLAA step count below 1 counts as 1; a zero size makes no edge targets
// (SMAA: no edge or weight targets, and nothing is drawn); an SMAA table
// whose lock fails stays unfilled and the binding is still built.
#pragma once

#include <cstdint>

#include "engine/postfx/antialiasing.h"
#include "engine/renderer/render_node.h"

class o3dDevice;
class o3dSurface;
class o3dTexture;
class o3dxEffect;
struct o3dxEffectParam;
class o3dxEffectSystem;
class oFragmentRenderManager;
class QuadRenderer;

// What both bindings share: the device, effect system and quad renderer
// they draw with, the effect, its parameter handles and technique indices.
class AntiAliasEffectParams {
 public:
  AntiAliasEffectParams(const AntiAliasEffectParams&) = delete;
  AntiAliasEffectParams& operator=(const AntiAliasEffectParams&) = delete;
  ~AntiAliasEffectParams();

  o3dxEffect* Effect() const { return effect_; }
  o3dDevice* Device() const { return device_; }
  // The handle of parameter `index` (null where missing) and the index of
  // technique `index` (-1 where missing).
  const o3dxEffectParam* Param(uint32_t index) const { return index < kMaxParams ? params_[index] : nullptr; }
  int32_t Technique(uint32_t index) const { return index < kMaxTechniques ? techniques_[index] : -1; }

  void SetTexture(uint32_t param, o3dTexture* texture) const;
  void SetFloat(uint32_t param, float value) const;
  void SetFloats(uint32_t param, const float* values, uint32_t count) const;
  void SetInt(uint32_t param, int32_t value) const;
  // Binds `target` (and `depth`) and clears target 0 to `colour` (depth 1,
  // stencil 0) without drawing.
  bool Clear(o3dSurface* target, o3dSurface* depth, const float* colour) const;
  // One full-screen triangle of technique `technique` into `target`; with
  // `clearColour`, target 0 is cleared to it first (depth 1, stencil 0).
  // `depth` is the depth-stencil bound for the draw.
  bool Draw(uint32_t technique, o3dSurface* target, o3dSurface* depth, const float* clearColour = nullptr) const;

 protected:
  static constexpr uint32_t kMaxParams = 17;
  static constexpr uint32_t kMaxTechniques = 4;

  AntiAliasEffectParams(o3dDevice* device, o3dxEffectSystem* effects, QuadRenderer* quads, const char* effectName,
                        const char* const* paramNames, uint32_t paramCount, const char* const* techniqueNames,
                        uint32_t techniqueCount);

 private:
  o3dDevice* device_;
  o3dxEffectSystem* effects_;
  QuadRenderer* quads_;
  o3dxEffect* effect_ = nullptr;
  const o3dxEffectParam* params_[kMaxParams] = {};
  int32_t techniques_[kMaxTechniques] = {-1, -1, -1, -1};
};

class FXAAEffectParams final : public AntiAliasEffectParams {
 public:
  static constexpr const char* kEffectName = "oFragmentFXAA";
  enum ParamId : uint32_t { kColourTexture, kTextureWidth, kTextureHeight, kReadMask, kParams };
  static constexpr const char* kParamNames[kParams] = {"c_colourTexture", "c_textureWidth", "c_textureHeight",
                                                       "c_readMask"};
  enum TechniqueId : uint32_t { kFxaa, kFxaaStencilledOut, kTechniques };
  static constexpr const char* kTechniqueNames[kTechniques] = {"FXAA", "FXAA_StencilledOut"};
  // The stencil mask the effect tests.
  static constexpr int32_t kReadMaskValue = 4;

  explicit FXAAEffectParams(oFragmentRenderManager* manager);
  FXAAEffectParams(o3dDevice* device, o3dxEffectSystem* effects, QuadRenderer* quads);
};

class MLAAEffectParams final : public AntiAliasEffectParams {
 public:
  static constexpr const char* kEffectName = "oFragmentMLAA";
  enum ParamId : uint32_t { kColourTexture, kEdgeTexture, kTexelSize, kEdgeThreshold, kStepSize, kParams };
  static constexpr const char* kParamNames[kParams] = {"c_colourTexture", "c_edgeTexture", "c_texelSize",
                                                       "c_edgeThreshold", "c_stepSize"};
  enum TechniqueId : uint32_t { kEdgeDetect, kPropagate, kPropagateAndMlaa, kMlaa, kTechniques };
  static constexpr const char* kTechniqueNames[kTechniques] = {"EdgeDetect", "Propagate", "PropagateAndMLAA", "MLAA"};

  explicit MLAAEffectParams(oFragmentRenderManager* manager);
  MLAAEffectParams(o3dDevice* device, o3dxEffectSystem* effects, QuadRenderer* quads);
};

class SMAAEffectParams final : public AntiAliasEffectParams {
 public:
  static constexpr const char* kEffectName = "oFragmentSMAA";
  enum ParamId : uint32_t {
    kColourTexture,
    kEdgeTexture,
    kBlendingWeightTexture,
    kAreaTexture,
    kSearchTexture,
    kRtMetrics,
    kBlendingOffset,
    kSearchStep,
    kDiagonalStep0,
    kDiagonalStep1,
    kDiagonalStep2,
    kDiagonalStep3,
    kEdgeThreshold,
    kContrastAdaptionFactor,
    kCornerRounding,
    kGammaEmulation,
    kApplyDespeckleFilter,
    kParams
  };
  static constexpr const char* kParamNames[kParams] = {"c_colourTexture",         "c_edgeTexture",
                                                       "c_blendingWeightTexture", "c_areaTexture",
                                                       "c_searchTexture",         "c_rtMetrics",
                                                       "c_blendingOffset",        "c_searchStep",
                                                       "c_diagonalStep0",         "c_diagonalStep1",
                                                       "c_diagonalStep2",         "c_diagonalStep3",
                                                       "c_edgeThreshold",         "c_contrastAdaptionFactor",
                                                       "c_cornerRounding",        "c_gammaEmulation",
                                                       "c_applyDespeckleFilter"};
  enum TechniqueId : uint32_t {
    kLumaEdgeDetection,
    kColourEdgeDetection,
    kBlendingWeight,
    kNeighborhoodBlending,
    kTechniques
  };
  static constexpr const char* kTechniqueNames[kTechniques] = {"LumaEdgeDetection", "ColourEdgeDetection",
                                                               "BlendingWeight", "NeighborhoodBlending"};

  explicit SMAAEffectParams(oFragmentRenderManager* manager);
  SMAAEffectParams(o3dDevice* device, o3dxEffectSystem* effects, QuadRenderer* quads);
  ~SMAAEffectParams();

  // The area table (160 x 560 R8G8) and the search table (64 x 16 R8),
  // filled when the binding is built; null without a device.
  o3dTexture* AreaTexture() const { return area_; }
  o3dTexture* SearchTexture() const { return search_; }

  // Copies `rows` rows of `rowBytes` from `bytes` into level 0 of `texture`
  // through a lock; false (the texture left as it was) when the lock gives
  // no pointer.
  static bool FillTexture(o3dTexture* texture, const uint8_t* bytes, uint32_t rowBytes, uint32_t rows);

 private:
  o3dTexture* MakeTable(uint32_t format, uint32_t width, uint32_t height, const uint8_t* bytes, uint32_t rowBytes,
                        const char* name);

  o3dTexture* area_ = nullptr;
  o3dTexture* search_ = nullptr;
};

class FXAAEffectNode : public RenderNode {
 public:
  static constexpr uint32_t kSourceInput = 2;

  // The binding from the pipeline's render manager.
  explicit FXAAEffectNode(RenderPipeline* owner);
  FXAAEffectNode(RenderPipeline* owner, o3dDevice* device, o3dxEffectSystem* effects, QuadRenderer* quads);
  ~FXAAEffectNode() override;

  // Begins the node's pass and smooths the source into its output.
  void Render(oFragmentPipelineThreadManager* threads) override;
  // The passes from `source` into `output` (the node's work once its pass
  // has begun): "FXAA_StencilledOut", then "FXAA", into the same output.
  void RenderFxaa(o3dTexture* source, o3dSurface* output);

  const FXAAEffectParams* Binding() const { return binding_; }

 private:
  FXAAEffectParams* binding_;
};

class MLAAEffectNode : public RenderNode {
 public:
  static constexpr uint32_t kSourceInput = 2;
  static constexpr float kDefaultEdgeThreshold = 0.15f;
  static constexpr int32_t kDefaultStepCount = 2;
  // The edge targets' clear colour: 127/255 in every channel.
  static constexpr float kEdgeClear = 127.0f / 255.0f;

  // `binding` is the pipeline's, shared by the views' nodes (not owned).
  MLAAEffectNode(RenderPipeline* owner, MLAAEffectParams* binding, uint32_t width, uint32_t height);
  ~MLAAEffectNode() override;

  // The base's sizing; the edge targets are made again only for a new size.
  void SetTargetSize(uint32_t width, uint32_t height, uint32_t format, uint32_t sampleCount) override;
  void Render(oFragmentPipelineThreadManager* threads) override;
  // The passes from `source` into `output`, with `depth` the node's own
  // depth-stencil.
  void RenderMlaa(o3dTexture* source, o3dSurface* output, o3dSurface* depth);

  const MLAAEffectParams* Binding() const { return binding_; }
  // Edge target A (drawn next) and B (drawn last).
  o3dTexture* EdgeTextureA() const { return edgeTextureA_; }
  o3dTexture* EdgeTextureB() const { return edgeTextureB_; }

  float edgeThreshold = kDefaultEdgeThreshold;
  int32_t stepCount = kDefaultStepCount;

 private:
  void MakeEdgeTargets(uint32_t width, uint32_t height);
  void ReleaseEdgeTargets();
  void Exchange();

  MLAAEffectParams* binding_;
  o3dTexture* edgeTextureA_ = nullptr;
  o3dSurface* edgeSurfaceA_ = nullptr;
  o3dTexture* edgeTextureB_ = nullptr;
  o3dSurface* edgeSurfaceB_ = nullptr;
  uint32_t edgeWidth_ = 0;
  uint32_t edgeHeight_ = 0;
};

class SMAAEffectNode : public RenderNode {
 public:
  static constexpr uint32_t kSourceInput = 2;

  // `binding` is the pipeline's, shared by the views' nodes (not owned).
  SMAAEffectNode(RenderPipeline* owner, SMAAEffectParams* binding, uint32_t width, uint32_t height);
  ~SMAAEffectNode() override;

  // The base's sizing; the edge and weight targets are made again only for
  // a new size, and none for a zero width or height.
  void SetTargetSize(uint32_t width, uint32_t height, uint32_t format, uint32_t sampleCount) override;
  void Render(oFragmentPipelineThreadManager* threads) override;
  // The stages of the mode from `source` into `output`, with `depth` the
  // depth-stencil bound for the draws.
  void RenderSmaa(o3dTexture* source, o3dSurface* output, o3dSurface* depth);

  const SMAAEffectParams* Binding() const { return binding_; }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  o3dTexture* EdgeTexture() const { return edgeTexture_; }
  o3dTexture* WeightTexture() const { return weightTexture_; }

  // Threshold 0.1, contrast adaptation 2, corner rounding 0.25, no gamma
  // emulation or despeckle; mode 0 normal, 1 no edges (the output is the
  // source), 2 show the edges, 3 show the blending weights.
  HighDynamicRange::SmaaSettings settings;

 private:
  void MakeInternalTargets(uint32_t width, uint32_t height);
  void ReleaseInternalTargets();

  SMAAEffectParams* binding_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  o3dTexture* edgeTexture_ = nullptr;
  o3dSurface* edgeSurface_ = nullptr;
  o3dTexture* weightTexture_ = nullptr;
  o3dSurface* weightSurface_ = nullptr;
};
