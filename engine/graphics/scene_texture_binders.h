// The two node callbacks that hand a view's MainView the textures of other
// passes before it draws: `SceneNormalsTextureBinder` binds targets of the
// view's deferred lighting set (the G-buffer targets its lighting node
// reads, from the G-buffer or its restore) to global shader parameters (the view
// construction gives it target 3 as "gSceneNormalsTexture"), and
// `ReducedSizeTextureBinder` binds the view's half-size pass's target as
// "gReducedSizeRTTexture". Each writes a parameter only when its texture
// changed. A binder lives as long as its view's chain slot and is pointed
// at the new nodes when the chain is built again.
//
// Threads: the RunLoop thread, while the pipeline plays back. Bad input: a
// missing node, target or parameter binds nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/renderer/render_node.h"

class DeferredLightingNodes;
class RenderView;
class o3dTexture;
class o3dxEffect;
struct o3dxEffectParam;

class SceneNormalsTextureBinder final : public NodeCallback {
 public:
  static constexpr uint32_t kNormalsSlot = 3;
  static constexpr const char* kNormalsParameter = "gSceneNormalsTexture";

  SceneNormalsTextureBinder(DeferredLightingNodes* shading, o3dxEffect* globals);
  void SetShading(DeferredLightingNodes* shading) { shading_ = shading; }
  // Adds a {target slot, global parameter} pair.
  void AddPair(uint32_t slot, const char* parameter);
  void Bind();
  void Before(RenderNode*, oFragmentPipelineThreadManager*) override { Bind(); }
  void After(RenderNode*, oFragmentPipelineThreadManager*) override {}

  // The texture last bound for pair `index` (null when none).
  o3dTexture* Bound(uint32_t index) const { return index < pairs_.size() ? pairs_[index].bound : nullptr; }
  DeferredLightingNodes* Shading() const { return shading_; }

 private:
  struct Pair {
    uint32_t slot;
    const o3dxEffectParam* parameter;
    o3dTexture* bound;
  };
  DeferredLightingNodes* shading_;
  o3dxEffect* globals_;
  std::vector<Pair> pairs_;
};

class ReducedSizeTextureBinder final : public NodeCallback {
 public:
  static constexpr const char* kParameter = "gReducedSizeRTTexture";

  ReducedSizeTextureBinder(RenderView* reducedSize, o3dxEffect* globals);
  void SetView(RenderView* reducedSize) { view_ = reducedSize; }
  void SetEnabled(bool on) { enabled_ = on; }
  bool IsEnabled() const { return enabled_; }
  void Bind();
  void Before(RenderNode*, oFragmentPipelineThreadManager*) override { Bind(); }
  void After(RenderNode*, oFragmentPipelineThreadManager*) override {}

  o3dTexture* Bound() const { return bound_; }

 private:
  RenderView* view_;
  o3dxEffect* globals_;
  const o3dxEffectParam* parameter_ = nullptr;
  o3dTexture* bound_ = nullptr;
  bool enabled_ = true;
};
