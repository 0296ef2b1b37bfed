// Screen-space ambient occlusion of one view: SSAOEffectNode estimates an
// occlusion term from the view's depth at full, half or quarter
// resolution, blurs, dilates and blends it over up to four earlier frames,
// then writes it into the alpha of the view's target (or composites it over
// the colour); its SSAOGlobalsBinder hands the term to the lighting view
// through the global shader parameters. The views' nodes share one
// SSGIEffectParams: the effect "oFragmentSSGI" with every parameter and
// technique of the chain looked up once, the jitter and channel-select
// textures and the unit box the occluder splats use.
//
// Threads: built and sized on the RunLoop thread, drawn on the thread that
// records the pipeline's passes (the binder runs on the lighting view's).
// Bad input: without an effect system or built-in effect the binding has
// no effect and the node draws nothing; a zero size makes no targets; a
// requested resolution above 2 counts as 2 and a history cap outside 0..4
// is clamped.
#pragma once

#include <array>
#include <cstdint>

#include "engine/postfx/ssao_settings.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_node.h"

class o3dBlendState;
class o3dDevice;
class o3dSurface;
class o3dTexture;
class o3dxEffect;
struct o3dxEffectParam;
class o3dxEffectSystem;
class oFragmentRenderManager;
class QuadRenderer;

namespace ssao {

// "c_validFramesMask" for a history count (above 4 counts as 4).
std::array<float, 4> ValidFramesMask(uint32_t historyCount);
// "c_distanceFadeScaleOffset": 1 at `start`, 0 at `end`, linear between.
std::array<float, 2> DistanceFadeScaleOffset(float start, float end);
// "c_aoOffsets": four rows of four, the regular or the scattered table.
const float (&AoOffsets(bool regularSamples))[4][4];

// The bilateral blur's weights from the two softness values.
struct BilateralWeights {
  float distance[4];  // "c_bilateralDistanceWeights"
  float data[2];      // "c_bilateralData"
  float extra[2];     // "c_extraBilateralDistanceWeights"
};
BilateralWeights BilateralBlurWeights(float xySoftness, float depthSoftness);

// The 32 x 32 rotation and channel-select textures' texels (four signed
// bytes each, row by row), shuffled through `randomInt` (a value 0..n for
// n = 31, as RandomInt gives).
constexpr uint32_t kPatternSize = 32;
using PatternTexels = std::array<std::array<int8_t, 4>, kPatternSize * kPatternSize>;
PatternTexels JitterTexels(int32_t (*randomInt)(int32_t));
PatternTexels SelectTexels(int32_t (*randomInt)(int32_t));

// The unit box the box splats draw: x, z in {-1, 1}, y in {0, 1}.
extern const float kUnitBoxVertices[8][3];
extern const uint16_t kUnitBoxIndices[36];

}  // namespace ssao

// The shared binding of the SSAO chain.
class SSGIEffectParams {
 public:
  static constexpr const char* kEffectName = "oFragmentSSGI";
  enum ParamId : uint32_t {
    kDepthTexture,
    kPrevDepthTexture,
    kDoubleResDepthTexture,
    kColourTexture,
    kWriteOnlyAlphaMask,
    kSsaoTexture,
    kPrevSsaoTexture,
    kSplatTexture,
    kJitterTexture,
    kSelectTexture,
    kAoOffsets,
    kProjection,
    kInvProjection,
    kLightingToClip,
    kClipToLighting,
    kCurrToPrevView,
    kPrevProjection,
    kJitterScaleOffset,
    kSelectScaleOffset,
    kClipToTexCoordScaleOffset,
    kSsaoColour,
    kValidFramesMask,
    kBilateralDistanceWeights,
    kExtraBilateralDistanceWeights,
    kPixelSize,
    kUnitPlaneSize,
    kMinMaxWorldFilterSize,
    kMinMaxFilterSize,
    kFilterScales,
    kFilterAspect,
    kDistanceFadeScaleOffset,
    kTexelSize,
    kScaleOffset,
    kLumLerpScaleOffset,
    kBackProjectSsaoLerp,
    kBilateralData,
    kDepthThreshold,
    kBackProjectDepthThreshold,
    kNearPlaneDist,
    kFarPlaneDist,
    kCurve,
    kBackProjectSsaoThreshold,
    kAttenuationAdjust,
    kVignetteScale,
    kAlchemyIntensity,
    kAlchemyBias,
    kJitter,
    kExtraSamples,
    kExtraBilateralBlurSamples,
    kJitterDepthSamples,
    kAveragePositions,
    kUseAlchemyAo,
    kHasDoubleResDepth,
    kParams
  };
  static constexpr const char* kParamNames[kParams] = {
      "c_depthTexture",
      "c_prevDepthTexture",
      "c_doubleResDepthTexture",
      "c_colourTexture",
      "c_writeOnlyAlphaMask",
      "c_ssaoTexture",
      "c_prevSSAOTexture",
      "c_splatTexture",
      "c_jitterTexture",
      "c_selectTexture",
      "c_aoOffsets",
      "c_projection",
      "c_invProjection",
      "c_lightingToClip",
      "c_clipToLighting",
      "c_currToPrevView",
      "c_prevProjection",
      "c_jitterScaleOffset",
      "c_selectScaleOffset",
      "c_clipToTexCoordScaleOffset",
      "c_ssaoColour",
      "c_validFramesMask",
      "c_bilateralDistanceWeights",
      "c_extraBilateralDistanceWeights",
      "c_pixelSize",
      "c_unitPlaneSize",
      "c_minMaxWorldFilterSize",
      "c_minMaxFilterSize",
      "c_filterScales",
      "c_filterAspect",
      "c_distanceFadeScaleOffset",
      "c_texelSize",
      "c_scaleOffset",
      "c_lumLerpScaleOffset",
      "c_backProjectSSAOLerp",
      "c_bilateralData",
      "c_depthThreshold",
      "c_backProjectDepthThreshold",
      "c_nearPlaneDist",
      "c_farPlaneDist",
      "c_curve",
      "c_backProjectSSAOThreshold",
      "c_attenuationAdjust",
      "c_vignetteScale",
      "c_alchemyIntensity",
      "c_alchemyBias",
      "c_jitter",
      "c_extraSamples",
      "c_extraBilateralBlurSamples",
      "c_jitterDepthSamples",
      "c_averagePositions",
      "c_useAlchemyAO",
      "c_hasDoubleResDepth",
  };
  enum TechniqueId : uint32_t {
    kCopyDepth,
    kHalfDownsampleDepth,
    kQuarterDownsampleDepth,
    kSsgi,
    kSplatSsao,
    kTextureSplatSsao,
    kBlurSsao,
    kHGaussBlurSsao,
    kVGaussBlurSsao,
    kHBilateralBlurSsao,
    kVBilateralBlurSsao,
    kDilateSsao,
    kBackProjectSsao,
    kCompositeSsao,
    kDisabled,
    kTechniques
  };
  static constexpr const char* kTechniqueNames[kTechniques] = {
      "CopyDepth",
      "HalfDownsampleDepth",
      "QuarterDownsampleDepth",
      "SSGI",
      "SplatSSAO",
      "TextureSplatSSAO",
      "BlurSSAO",
      "HGaussBlurSSAO",
      "VGaussBlurSSAO",
      "HBilateralBlurSSAO",
      "VBilateralBlurSSAO",
      "DilateSSAO",
      "BackProjectSSAO",
      "CompositeSSAO",
      "Disabled",
  };

  // The pipeline's render manager's tools and default texture.
  explicit SSGIEffectParams(oFragmentRenderManager* manager);
  SSGIEffectParams(o3dDevice* device, o3dxEffectSystem* effects, QuadRenderer* quads, o3dTexture* defaultTexture);
  SSGIEffectParams(const SSGIEffectParams&) = delete;
  SSGIEffectParams& operator=(const SSGIEffectParams&) = delete;
  ~SSGIEffectParams();

  o3dxEffect* Effect() const { return effect_; }
  o3dDevice* Device() const { return device_; }
  o3dTexture* JitterTexture() const { return jitter_; }
  o3dTexture* SelectTexture() const { return select_; }
  o3dTexture* DefaultTexture() const { return defaultTexture_; }
  const o3dxEffectParam* Param(uint32_t index) const { return index < kParams ? params_[index] : nullptr; }
  int32_t Technique(uint32_t index) const { return index < kTechniques ? techniques_[index] : -1; }

  void SetTexture(uint32_t param, o3dTexture* texture) const;
  void SetFloats(uint32_t param, const float* values, uint32_t count) const;
  void SetFloat(uint32_t param, float value) const { SetFloats(param, &value, 1); }
  void SetInt(uint32_t param, int32_t value) const;
  // One full-screen triangle of `technique` into `target` (none bound as
  // depth-stencil); `blend`, when given, is bound for the draw.
  bool Draw(uint32_t technique, o3dSurface* target, o3dBlendState* blend = nullptr) const;

  // Computed each frame from the current camera.
  float unitPlaneWidth = 0.0f;
  float unitPlaneHeight = 0.0f;

 private:
  o3dTexture* MakePattern(const ssao::PatternTexels& texels, const char* name);

  o3dDevice* device_;
  o3dxEffectSystem* effects_;
  QuadRenderer* quads_;
  o3dTexture* defaultTexture_;
  o3dxEffect* effect_ = nullptr;
  o3dTexture* jitter_ = nullptr;
  o3dTexture* select_ = nullptr;
  const o3dxEffectParam* params_[kParams] = {};
  int32_t techniques_[kTechniques] = {};
};

class SSAOEffectNode;

// Hands the node's term to the lighting view's shaders around its drawing.
class SSAOGlobalsBinder final : public NodeCallback {
 public:
  static constexpr const char* kTexture = "gSSAOTexture";
  static constexpr const char* kColour = "gSSAOColour";
  static constexpr const char* kLumLerp = "gSSAOLumLerp";
  static constexpr const char* kAffectDiffuseSpecular = "gSSAOAffectDiffuseSpecular";

  SSAOGlobalsBinder(SSAOEffectNode* node, o3dxEffect* globals) : node_(node), globals_(globals) {}
  // The first call only looks the four parameters up.
  void Bind();
  void Unbind();
  void Before(RenderNode*, oFragmentPipelineThreadManager*) override { Bind(); }
  void After(RenderNode*, oFragmentPipelineThreadManager*) override { Unbind(); }

 private:
  void Find();

  SSAOEffectNode* node_;
  o3dxEffect* globals_;
  bool found_ = false;
  const o3dxEffectParam* texture_ = nullptr;
  const o3dxEffectParam* colour_ = nullptr;
  const o3dxEffectParam* lumLerp_ = nullptr;
  const o3dxEffectParam* affect_ = nullptr;
};

class SSAOEffectNode : public RenderNode {
 public:
  static constexpr uint32_t kColourInput = 2;
  static constexpr uint32_t kDepthInput = 3;
  static constexpr uint32_t kHalfDepthInput = 4;
  static constexpr uint32_t kMaxHistory = 4;
  // Full, half and quarter resolution.
  static constexpr uint32_t kDefaultResolution = 2;

  // `parameters` is the pipeline's, shared by the views' nodes (not owned);
  // `globals` is the effect holding the lighting's global parameters.
  SSAOEffectNode(RenderPipeline* owner, SSGIEffectParams* parameters, o3dxEffect* globals, uint32_t width,
                 uint32_t height, bool composite);
  ~SSAOEffectNode() override;

  // A new size releases the targets, makes them again and restarts the
  // history; the node's output ("B8G8R8A8un_sRGB_In8") takes the size.
  void Resize(uint32_t width, uint32_t height);
  // The view's camera for the next frame (the last one given becomes the
  // previous frame's).
  void SetCamera(const RenderCamera& camera);
  void Render(oFragmentPipelineThreadManager* threads) override;
  // One frame of the chain from the inputs into `output` (the node's work
  // once its pass has begun); `halfDepth` may be null.
  void RenderSsao(o3dTexture* colour, o3dTexture* depth, o3dTexture* halfDepth, o3dSurface* output);

  void SetRequestedResolution(uint32_t resolution) { requestedResolution_ = resolution < 2 ? resolution : 2; }
  uint32_t RequestedResolution() const { return requestedResolution_; }
  uint32_t BuiltResolution() const { return builtResolution_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Enabled() const { return enabled_; }
  uint32_t HistoryCount() const { return historyCount_; }
  // Bytes of all targets, and whether they were made again since the mark
  // was cleared.
  uint64_t TargetMemory() const { return targetMemory_; }
  bool TargetsRebuilt() const { return targetsRebuilt_; }
  void ClearRebuiltMark() { targetsRebuilt_ = false; }

  SSAOGlobalsBinder* GlobalsBinder() { return &binder_; }
  const SSGIEffectParams* Parameters() const { return parameters_; }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  // This frame's set (after a frame: its result) and the previous frame's.
  o3dTexture* CurrentDepth() const { return sets_[current_].depth; }
  o3dTexture* CurrentOcclusion() const { return sets_[current_].occlusion; }
  o3dTexture* PreviousOcclusion() const { return sets_[current_ ^ 1].occlusion; }
  o3dTexture* SpareOcclusion() const { return spare_.texture; }
  o3dTexture* HalfDepth() const { return halfDepth_.texture; }

  SSAOSettings settings;

 private:
  struct Target {
    o3dTexture* texture = nullptr;
    o3dSurface* surface = nullptr;
  };
  struct TargetSet {
    o3dTexture* depth = nullptr;
    o3dSurface* depthSurface = nullptr;
    o3dTexture* occlusion = nullptr;
    o3dSurface* occlusionSurface = nullptr;
  };

  void BuildTargets();
  void ReleaseTargets();
  Target MakeTarget(uint32_t format, uint32_t width, uint32_t height, const char* name);
  // The spare occlusion target and set C's exchange places.
  void ExchangeSpare();
  void SetFrameParameters();
  // A pass over the current occlusion into the spare, then the exchange.
  void OcclusionPass(uint32_t technique);
  void RenderDisabled(o3dTexture* colour, o3dSurface* output);

  RenderCamera cameras_[2];
  uint32_t currentCamera_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t historyCount_ = 0;
  uint32_t requestedResolution_ = kDefaultResolution;
  uint32_t builtResolution_ = kDefaultResolution;
  bool enabled_ = true;
  uint64_t targetMemory_ = 0;
  bool targetsRebuilt_ = false;
  SSGIEffectParams* parameters_;
  TargetSet sets_[2];
  uint32_t current_ = 0;  // set C; the other is set P
  Target spare_;
  Target halfDepth_;
  SSAOGlobalsBinder binder_;
  o3dBlendState* alphaMin_ = nullptr;
  bool composite_;
};
