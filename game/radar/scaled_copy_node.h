// ScaledCopyNode: a render pipeline node that draws the texture of its
// input port 2 into its own target with the built-in effect "scaling"
// (its "c_srcTexture"): as one full-screen triangle while the pipeline's
// full-screen-triangle switch is set, else as a quad that covers the
// whole target (stretch switch 1) or keeps the source's own pixel size
// (S / T), scaled by `scale` and moved by `pixelOffset` pixels:
//   from -E × scale + 2 × pixelOffset / T to E × scale + 2 × pixelOffset / T
// in clip space, texture coordinates (0, 0) to (1, 1). After every change
// of the source or target size (or when forced) the target is cleared to
// opaque black in three consecutive frames.
//
// Threads: the RunLoop thread, while the pipeline plays back. Bad input:
// without a source, effect or quad renderer nothing is drawn; a zero
// target size keeps the quad at the stretched extent.
#pragma once

#include <cstdint>

#include "engine/renderer/render_node.h"

class o3dxEffect;
struct o3dxEffectParam;

// The quad of one draw: clip-space corners (x, y) of its two opposite
// ends.
struct ScaledCopyQuad {
  float min[2];
  float max[2];
};
ScaledCopyQuad ScaledCopyExtent(int32_t stretch, const float sourceSize[2], const float targetSize[2],
                                const float scale[4], const float pixelOffset[4]);

class ScaledCopyNode final : public RenderNode {
 public:
  static constexpr const char* kEffectName = "scaling";
  static constexpr const char* kSourceParam = "c_srcTexture";
  static constexpr uint32_t kSourcePort = 2;
  static constexpr int32_t kClearFrames = 3;

  explicit ScaledCopyNode(RenderPipeline* pipeline);
  ~ScaledCopyNode() override;

  void Render(oFragmentPipelineThreadManager* threads) override;

  // The pipeline's settings: a change of the switch forces the clears.
  void SetFullScreenTriangle(bool on);
  bool FullScreenTriangle() const { return fullScreenTriangle_; }
  void SetStretch(int32_t stretch) { stretch_ = stretch; }
  void SetScale(const float scale[4]);
  void SetPixelOffset(const float offset[4]);

  // Steps 3 and 4 of a draw: the sizes compared and stored, the countdown
  // restarted on a change; true when this frame clears.
  bool StepClears(const float sourceSize[2], const float targetSize[2]);
  int32_t ClearCountdown() const { return clearCountdown_; }

 private:
  o3dxEffect* effect_ = nullptr;
  const o3dxEffectParam* source_ = nullptr;
  bool fullScreenTriangle_ = false;
  float scale_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float pixelOffset_[4] = {};
  int32_t stretch_ = 1;
  int32_t clearCountdown_ = 0;
  bool force_ = false;
  float lastSource_[4] = {};
  float lastTarget_[4] = {};
};
