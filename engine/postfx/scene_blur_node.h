// SceneBlurNode: a small, softly blurred copy of a view's picture (input
// 2), published to every shader as the global "gBlurSceneTexture" with
// "gBlurSceneTextureAvailable" saying whether it is valid. The picture is
// drawn through "blur" down a chain of levels to the minimum height
// (SceneBlurChain), then blurred horizontally into target A and vertically
// into target B, blur iterations times; B is the result. The node's globals
// binder is the callback the pipeline registers with the views whose
// effects read the blurred scene: its Bind publishes B (unless the node is
// disabled), its Unbind the default texture and "not available".
//
// Threads: the thread that runs the pipeline. Bad input: without a device
// or effect the node makes no targets and draws nothing; without the
// global parameters the binder writes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/postfx/scene_blur.h"
#include "engine/renderer/post_target.h"
#include "engine/renderer/render_node.h"

class o3dDevice;
class o3dSurface;
class o3dTexture;
class o3dxEffect;
struct o3dxEffectParam;
class o3dxEffectSystem;
class QuadRenderer;
class SceneBlurNode;

class SceneBlurGlobalsBinder final : public NodeCallback {
 public:
  explicit SceneBlurGlobalsBinder(SceneBlurNode* node) : node_(node) {}
  void Bind();
  void Unbind();
  void Before(RenderNode*, oFragmentPipelineThreadManager*) override { Bind(); }
  void After(RenderNode*, oFragmentPipelineThreadManager*) override { Unbind(); }

 private:
  SceneBlurNode* node_;
};

class SceneBlurNode : public RenderNode {
 public:
  static constexpr const char* kEffectName = "blur";
  static constexpr uint32_t kSourceInput = 2;
  static constexpr const char* kBlurSceneTexture = "gBlurSceneTexture";
  static constexpr const char* kBlurSceneTextureAvailable = "gBlurSceneTextureAvailable";
  enum Param : uint32_t { kParamSourceTexture, kParamRtTexelSize, kParamBlurTexelStep, kParamUpperBound, kParams };
  static constexpr const char* kParamNames[kParams] = {"c_sourceTexture", "c_rtTexelSize", "c_blurTexelStep",
                                                       "c_upperBound"};
  enum Technique : int32_t {
    kDownsampleFirstPass = 0,
    kDownsamplePassThrough = 1,
    kPerformBlur5 = 2,
    kPerformBlur7 = 3,
  };

  // The pipeline's device, effect system, quad renderer, global parameters
  // and default texture.
  explicit SceneBlurNode(RenderPipeline* owner);
  // The same given each: the globals are looked up in `globals`, and
  // `defaultTexture` is published when there is no blurred scene.
  SceneBlurNode(RenderPipeline* owner, o3dDevice* device, o3dxEffectSystem* effects, QuadRenderer* quads,
                o3dxEffect* globals, o3dTexture* defaultTexture);
  ~SceneBlurNode() override;

  // Rebuilds the chain and the blur targets for the view size.
  void SetTargetSize(uint32_t width, uint32_t height, uint32_t format, uint32_t sampleCount) override;
  // Begins the node's pass and draws the chain and the blur.
  void Render(oFragmentPipelineThreadManager* threads) override;
  // The passes from `source` (the node's work once its pass has begun).
  void RenderBlur(o3dTexture* source);
  void SetDisabled(bool flag) { disabled_ = flag; }
  bool Disabled() const { return disabled_; }

  SceneBlurGlobalsBinder* GlobalsBinder() { return &binder_; }
  o3dxEffect* Effect() const { return effect_; }
  uint32_t LevelCount() const { return static_cast<uint32_t>(levels_.size()); }
  o3dTexture* Level(uint32_t i) const { return i < levels_.size() ? levels_[i]->Texture() : nullptr; }
  o3dTexture* BlurTargetA() const { return blurA_.Texture(); }
  o3dTexture* BlurTargetB() const { return blurB_.Texture(); }
  o3dTexture* DefaultTexture() const { return defaultTexture_; }
  // The chain's values: minimum height, blur step, blur iterations, seven
  // taps, upper bound and its scale.
  HighDynamicRange::SceneBlurChain settings;

 private:
  friend class SceneBlurGlobalsBinder;
  void ReleaseTargets();
  bool Draw(PostTarget& target, int32_t technique);
  void SetConstants(const HighDynamicRange::BlurConstants& k);

  SceneBlurGlobalsBinder binder_;
  o3dDevice* device_ = nullptr;
  o3dxEffectSystem* effects_ = nullptr;
  QuadRenderer* quads_ = nullptr;
  o3dxEffect* effect_ = nullptr;
  o3dxEffect* globals_ = nullptr;
  o3dTexture* defaultTexture_ = nullptr;
  std::vector<std::unique_ptr<PostTarget>> levels_;
  PostTarget blurA_;
  PostTarget blurB_;
  bool disabled_ = false;
  const o3dxEffectParam* params_[kParams] = {};
  const o3dxEffectParam* blurSceneTexture_ = nullptr;
  const o3dxEffectParam* blurSceneAvailable_ = nullptr;
};
