// BloomEffectNode: the glare image of a view. The bright range of the HDR
// colour behind input 2 is drawn through "bloom" into a chain of ever
// smaller levels (BloomChain gives their sizes, the ramp and the weights),
// and several levels are combined with weights into the node's output,
// which the HDR node adds to its picture. Methods: 0 "HighPassCount"
// (seven levels, levels 2..6 composited at level 1's size), 1
// "LowPassCount" (four levels, 1..3 at level 0's size), 2 "Off" (no levels,
// a 0 x 0 output, nothing drawn).
//
// Threads: the thread that runs the pipeline. Bad input: without a device
// or effect the node makes no levels; a level that cannot be made gives a
// 0 x 0 output.
#pragma once

#include <cstdint>

#include "engine/postfx/bloom.h"
#include "engine/renderer/post_target.h"
#include "engine/renderer/render_node.h"

class o3dDevice;
class o3dSurface;
class o3dTexture;
class o3dxEffect;
struct o3dxEffectParam;
class o3dxEffectSystem;
class QuadRenderer;

class BloomEffectNode : public RenderNode {
 public:
  static constexpr const char* kEffectName = "bloom";
  static constexpr uint32_t kSourceInput = 2;
  enum Method : int32_t { kHighPassCount = 0, kLowPassCount = 1, kOff = 2 };
  static constexpr const char* kMethodNames[3] = {"HighPassCount", "LowPassCount", "Off"};
  enum Param : uint32_t {
    kParamRamp,
    kParamUvOffsets,
    kParamSrcTexture0,  // .. 5
    kParamWeights0 = kParamSrcTexture0 + 6,
    kParamWeights1,
    kParamLumBasedThresholds,
    kParamBlurTexelStep,
    kParams
  };
  static constexpr const char* kParamNames[kParams] = {
      "c_ramp",        "c_uvOffsets",   "c_srcTexture0", "c_srcTexture1", "c_srcTexture2",        "c_srcTexture3",
      "c_srcTexture4", "c_srcTexture5", "c_weights0",    "c_weights1",    "c_lumBasedThresholds", "c_blurTexelStep"};
  // Techniques by index.
  enum Technique : int32_t {
    kDownsample = 0,
    kDownsample8x8 = 1,
    kDownsampleRange = 2,
    kGlareComposite = 3,
    kGlareComposite3Textures = 4,
  };

  // The pipeline's device, effect system and quad renderer.
  explicit BloomEffectNode(RenderPipeline* owner);
  BloomEffectNode(RenderPipeline* owner, o3dDevice* device, o3dxEffectSystem* effects, QuadRenderer* quads);
  ~BloomEffectNode() override;

  // A different method is stored and the levels are made again for the
  // stored size; the current one does nothing.
  void SetMethod(int32_t method);
  int32_t Method() const { return chain_.Method(); }
  // Stores the size and format, makes the method's levels and gives the
  // base the output level's size (0 x 0 without it).
  void SetTargetSize(uint32_t width, uint32_t height, uint32_t format, uint32_t sampleCount) override;
  // Begins the node's pass and draws the glare into its output.
  void Render(oFragmentPipelineThreadManager* threads) override;
  // The passes from `source` into `output` (the node's work once its pass
  // has begun).
  void RenderBloom(o3dTexture* source, o3dSurface* output);

  o3dxEffect* Effect() const { return effect_; }
  o3dTexture* Level(uint32_t i) const { return i < HighDynamicRange::kBloomLevels ? levels_[i].Texture() : nullptr; }
  uint32_t LevelFormat() const { return format_; }

  const HighDynamicRange::BloomChain& Chain() const { return chain_; }

  // The values of the passes, read at each render.
  bool disabled = false;
  float MinThreshold = 0.0f;
  float MaxThreshold = 1.0f;
  float GlareWeight0 = 0.2f;
  float GlareWeight1 = 0.3f;
  float GlareWeight2 = 0.3f;
  float GlareWeight3 = 0.01f;
  float GlareWeight4 = 0.01f;
  float GlareScale = 1.0f;
  bool LumBasedThreshold = false;

 private:
  void MakeLevels();
  void ReleaseLevels();
  bool Draw(o3dSurface* target, int32_t technique);
  bool DrawLevel(uint32_t level, int32_t technique);
  void SetConstants(const HighDynamicRange::BloomConstants& k);

  HighDynamicRange::BloomChain chain_;
  o3dDevice* device_ = nullptr;
  o3dxEffectSystem* effects_ = nullptr;
  QuadRenderer* quads_ = nullptr;
  o3dxEffect* effect_ = nullptr;
  const o3dxEffectParam* params_[kParams] = {};
  PostTarget levels_[HighDynamicRange::kBloomLevels];
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t format_ = 0;
  uint32_t sampleCount_ = 0;
};
