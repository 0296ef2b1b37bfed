// The post-processing objects that the render feature set owns and
// switches: per view an HDR node, bloom, scene blur, SSAO and
// anti-aliasing nodes, an output node and one extra node; once the
// camera-effects pass, the SSAO, MLAA and SMAA bindings, the presentation node (the
// switchable full-screen pass) and the stereo output. Here are the fields
// and switches that the graphics settings read and write; what each pass
// computes belongs to the lighting and post-processing passes, which make
// their objects through a PostProcessFactory of their own.
//
// The HDR node (HDREffectNode below), the bloom (BloomEffectNode), the scene
// blur (SceneBlurNode), the ambient occlusion (SSAOEffectNode), the
// anti-aliasing nodes (FXAAEffectNode, MLAAEffectNode, SMAAEffectNode) and
// view 0's depth analysis (DepthAnalysisNode) are the real passes. For the rest StandInPostProcessFactory makes nodes
// that pass their picture on: a node copies the texture behind its input port 2 into its first target (sizes and
// formats permitting, else a quad copy) and draws nothing without one; the passes are plain records.
//
// Threads: made, switched, sized and drawn on the RunLoop thread.
#pragma once

#include <cstdint>

#include "engine/graphics/feature_levels.h"
#include "engine/postfx/antialiasing_nodes.h"
#include "engine/postfx/bloom_effect_node.h"
#include "engine/postfx/depth_analysis_node.h"
#include "engine/postfx/effect_state.h"
#include "engine/postfx/hdr_stage.h"
#include "engine/postfx/scene_blur_node.h"
#include "engine/postfx/ssao_node.h"
#include "engine/postfx/tone_mapping.h"
#include "engine/renderer/render_node.h"
#include "engine/streaming/memory_charge.h"

class DebugDraw;
class RenderPipeline;

// The tone curve: seven floats in this order.
using HdrToneCurve = HighDynamicRange::FilmicToneMapParams;

// The tone-mapping values of an HDR block and an HDR node, in field order.
struct HdrValues {
  float keyValue = 0.0f;
  float whiteLevel = 0.0f;
  float displayLumScale = 0.0f;
  float histogramSampleWidth = 0.0f;
  float exposureThreshold = 0.0f;
  float manualExposure = 0.0f;
  float percentiles[3] = {0.0f, 0.0f, 0.0f};
  uint32_t exposureType = 0;
  uint32_t histogramMode = 0;
  HdrToneCurve toneCurve;
};

// A node of the post-processing chain.
class PostProcessNode : public RenderNode {
 public:
  static constexpr uint32_t kPictureInput = 2;

  explicit PostProcessNode(RenderPipeline* owner);
  // Sizes the node's target (one colour target, not multisampled).
  virtual void Resize(uint32_t width, uint32_t height, uint32_t format);
  // Passes the picture on (see the header's note).
  void Render(oFragmentPipelineThreadManager* threads) override;

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  uint32_t Format() const { return format_; }
  uint32_t ResizeCount() const { return resizes_; }
  uint32_t RenderCount() const { return renders_; }

 protected:
  void CountRender() { ++renders_; }

 private:
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t format_ = 0;
  uint32_t resizes_ = 0;
  uint32_t renders_ = 0;
};

// The HDR node of a view: measures, adapts and tone-maps its picture (input
// 2) with the bloom image (input 3) into its target through its HdrStage,
// whose processor each sizing makes anew from the render manager's device
// and effect system. The graphics configuration writes `values` (kept at
// the node's defaults until then), which reach the stage before its frame
// time and its render; the effect-state code and the debug actions write
// the stage's other settings. Without a processor (no render manager or no
// effect) the node passes its picture on.
class HDREffectNode : public PostProcessNode {
 public:
  static constexpr uint32_t kBloomInput = 3;

  // `debugText` (not owned, may be null) draws the debug text dump.
  explicit HDREffectNode(RenderPipeline* owner, DebugDraw* debugText = nullptr);

  void SetTargetSize(uint32_t width, uint32_t height, uint32_t format, uint32_t sampleCount) override;
  // Once a frame before rendering: the luminance ring (auto exposure on)
  // and the frame time.
  virtual void SetFrameTime(float seconds);
  void SetFilmicParams(const HighDynamicRange::FilmicToneMapParams& params);
  // A counted reference to the grading table, or none (null).
  void SetColourGrading(o3dTexture* texture, float amount) { stage_.SetColourGrading(texture, amount); }
  void Render(oFragmentPipelineThreadManager* threads) override;

  HighDynamicRange::HdrStage& Stage() { return stage_; }
  const HighDynamicRange::HdrStage& Stage() const { return stage_; }
  float FrameTimeDelta() const { return stage_.FrameTimeDelta(); }
  // Filled luminance images (0 without a processor).
  uint32_t RingFilled() const;
  // The configuration block into the stage's settings.
  void SyncSettings();
  // A blended effect state: its exposure as the manual exposure, its gamma
  // plus the view's own, its filmic curve (saturation, contrast and
  // brightness kept), its operator, and `gradingTable` (resolved by the
  // graphics manager from the grading index; null clears the grading) with
  // its amount.
  void ApplyEffectState(const HighDynamicRange::EffectState& blended, float viewGamma, o3dTexture* gradingTable);

  HdrValues values;
  uint8_t environment = 0;  // the environment-map flag
  // The four-word setting the graphics manager's SetHdrNodeSetting
  // overwrites: three floats and a word.
  float setting[3] = {1.0f, 2.2f, 1.0f};
  uint32_t settingWord = 0;
  uint32_t frameFlags = 0;  // given every frame by the feature set

 private:
  HighDynamicRange::HdrStage stage_;
};

// The kinds of anti-aliasing node a view keeps: FXAAEffectNode,
// MLAAEffectNode and SMAAEffectNode.
struct AntiAliasNode {
  enum Kind : uint32_t { kFxaa = 0, kMlaa = 1, kSmaa = 2 };
};

// The presentation node: a full-screen pass over a source texture with an
// optional switch; a change of the switch marks the pass for update.
class PresentationNode : public PostProcessNode {
 public:
  explicit PresentationNode(RenderPipeline* owner) : PostProcessNode(owner) {}
  void SetSwitch(bool on);
  bool Switch() const { return on_; }
  uint32_t UpdateMarks() const { return updateMarks_; }

 private:
  bool on_ = false;
  uint32_t updateMarks_ = 0;
};

// The stereo output: takes the layout value of the stereo mode.
class StereoOutputNode : public PostProcessNode {
 public:
  explicit StereoOutputNode(RenderPipeline* owner) : PostProcessNode(owner) {}
  virtual void SetLayout(int32_t layout) { layout_ = layout; }
  int32_t Layout() const { return layout_; }

 private:
  int32_t layout_ = 0;
};

// The passes made once per feature set.
class PostProcessPass {
 public:
  virtual ~PostProcessPass() = default;
};

class CameraEffectsPass : public PostProcessPass {
 public:
  bool colourRamp = false;
  bool saturation = false;
  bool tint = false;
  bool filmGrain = false;
  bool vignette = false;
  bool depthOfField = false;
  bool motionBlur = false;
};

// A cached per-key object of the device that the feature set keeps by name
// (its size charged to video memory).
class PostProcessCachedObject : public MemorySized {
 public:
  virtual ~PostProcessCachedObject() = default;
};

// Makes the post-processing objects (null when one cannot be made). The
// lighting and post-processing passes provide their own; the feature set
// uses the stand-in factory until one is installed.
class PostProcessFactory {
 public:
  virtual ~PostProcessFactory() = default;
  virtual HDREffectNode* CreateHdr(RenderPipeline* pipeline, uint32_t view) = 0;
  virtual BloomEffectNode* CreateBloom(RenderPipeline* pipeline, uint32_t view) = 0;
  virtual SceneBlurNode* CreateBlur(RenderPipeline* pipeline, uint32_t view) = 0;
  // A view's ambient occlusion at (width, height) over `parameters`, the
  // binding the views' nodes share.
  virtual SSAOEffectNode* CreateSsao(RenderPipeline* pipeline, uint32_t view, SSGIEffectParams* parameters,
                                     uint32_t width, uint32_t height) = 0;
  // The SSAO binding the pipeline's SSAO nodes share.
  virtual SSGIEffectParams* CreateSsgiBinding(RenderPipeline* pipeline) = 0;
  // A view's anti-aliasing node of `kind` at (width, height); the MLAA and
  // SMAA nodes share `mlaa` and `smaa`, the pipeline's bindings (none
  // without them).
  virtual RenderNode* CreateAntiAlias(RenderPipeline* pipeline, AntiAliasNode::Kind kind, uint32_t width,
                                      uint32_t height, MLAAEffectParams* mlaa, SMAAEffectParams* smaa) = 0;
  // The MLAA binding the pipeline's MLAA nodes share.
  virtual MLAAEffectParams* CreateMlaaBinding(RenderPipeline* pipeline) = 0;
  // The SMAA binding (with its area and search tables) the pipeline's SMAA
  // nodes share.
  virtual SMAAEffectParams* CreateSmaaBinding(RenderPipeline* pipeline) = 0;
  // The view's output node and the node at index view + 25.
  virtual PostProcessNode* CreateOutput(RenderPipeline* pipeline, uint32_t view) = 0;
  virtual PostProcessNode* CreateExtra(RenderPipeline* pipeline, uint32_t view) = 0;
  virtual PresentationNode* CreatePresentation(RenderPipeline* pipeline) = 0;
  // View 0's depth analysis at (width, height) with its read-back count
  // and hole-fill level.
  virtual DepthAnalysisNode* CreateDepthDownsample(RenderPipeline* pipeline, uint32_t width, uint32_t height,
                                                   int32_t readBackCount, int32_t holeFillLevel) = 0;
  virtual StereoOutputNode* CreateStereoOutput(RenderPipeline* pipeline) = 0;
  virtual CameraEffectsPass* CreateCameraEffects() = 0;
  // A cached per-key object of the device (its size is charged).
  virtual PostProcessCachedObject* CreateCached(const char* key) = 0;
};

class StandInPostProcessFactory final : public PostProcessFactory {
 public:
  HDREffectNode* CreateHdr(RenderPipeline* pipeline, uint32_t view) override;
  BloomEffectNode* CreateBloom(RenderPipeline* pipeline, uint32_t view) override;
  SceneBlurNode* CreateBlur(RenderPipeline* pipeline, uint32_t view) override;
  SSAOEffectNode* CreateSsao(RenderPipeline* pipeline, uint32_t view, SSGIEffectParams* parameters, uint32_t width,
                             uint32_t height) override;
  SSGIEffectParams* CreateSsgiBinding(RenderPipeline* pipeline) override;
  RenderNode* CreateAntiAlias(RenderPipeline* pipeline, AntiAliasNode::Kind kind, uint32_t width, uint32_t height,
                              MLAAEffectParams* mlaa, SMAAEffectParams* smaa) override;
  MLAAEffectParams* CreateMlaaBinding(RenderPipeline* pipeline) override;
  SMAAEffectParams* CreateSmaaBinding(RenderPipeline* pipeline) override;
  PostProcessNode* CreateOutput(RenderPipeline* pipeline, uint32_t view) override;
  PostProcessNode* CreateExtra(RenderPipeline* pipeline, uint32_t view) override;
  PresentationNode* CreatePresentation(RenderPipeline* pipeline) override;
  DepthAnalysisNode* CreateDepthDownsample(RenderPipeline* pipeline, uint32_t width, uint32_t height,
                                           int32_t readBackCount, int32_t holeFillLevel) override;
  StereoOutputNode* CreateStereoOutput(RenderPipeline* pipeline) override;
  CameraEffectsPass* CreateCameraEffects() override;
  PostProcessCachedObject* CreateCached(const char* key) override;
};

// The factory the feature sets use: the installed one, else the stand-in.
PostProcessFactory& GetPostProcessFactory();
// Installs a factory (null: back to the stand-in); made before the sets
// initialise, kept while any set lives.
void SetPostProcessFactory(PostProcessFactory* factory);
