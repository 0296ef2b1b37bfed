// SceneColourCopyNode: a render node that keeps a copy of the scene colour
// arriving at its input 2 in a texture of its own and offers that texture
// through a small texture-source interface. The copy target is made by the
// first draw (at the input's format and size) and given up whenever the
// node's target size changes, so that the next draw makes it anew. The
// graphics manager's auxiliary output is such a node; nodes that derive
// from it may replace the draw step.
//
// Threads: the RunLoop thread, while the pipeline plays back (draws) or is
// being set up (sizes). Bad input: no input, or an input without a target,
// copies nothing; a copy texture the device cannot make leaves none (the
// texture query answers null).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/graphics/render_target_holder.h"
#include "engine/renderer/render_node.h"

class o3dDevice;
class o3dTexture;
class QuadRenderer;

// A texture other code samples (a scene copy). `IsAvailable` says whether
// the source answers at all; `GetCopyTexture` is null while there is none.
class ISceneTextureSource {
 public:
  virtual bool IsAvailable() const = 0;
  virtual o3dTexture* GetCopyTexture() const = 0;

 protected:
  ~ISceneTextureSource() = default;
};

class SceneColourCopyNode : public RenderNode, public ISceneTextureSource {
 public:
  static constexpr uint32_t kSceneInput = 2;
  static constexpr uint16_t kCopyUsage = 2;

  // The texture device and quad renderer are those of the pipeline's render
  // manager (none without one: then nothing is copied).
  explicit SceneColourCopyNode(RenderPipeline* pipeline);
  ~SceneColourCopyNode() override;

  // Sizes the node's own targets, then gives up the copy target.
  void SetTargetSize(uint32_t width, uint32_t height, uint32_t format, uint32_t sampleCount) override;
  // Copies the input into the copy target (made first when missing), then
  // begins the node's own pass.
  void Render(oFragmentPipelineThreadManager* threads) override;

  // --- ISceneTextureSource ---
  bool IsAvailable() const override { return true; }
  o3dTexture* GetCopyTexture() const override { return copy_ != nullptr ? copy_->Texture() : nullptr; }

  const RenderTargetHolder* CopyTarget() const { return copy_.get(); }

 protected:
  // The texture behind input 2 (its resolve texture when it has one).
  o3dTexture* SceneInput() const;
  // The copy step of the draw.
  void CopyScene();

 private:
  void ReleaseCopy();

  o3dDevice* device_ = nullptr;
  QuadRenderer* quads_ = nullptr;
  std::unique_ptr<RenderTargetHolder> copy_;
};
