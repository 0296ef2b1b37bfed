// StereoFrameCombineNode: the final node of the stereo modes. It takes the
// two eye images (inputs 2 and 3) and has a combine operator draw each into
// its part of the presented image: the plain single-image operator places
// them by "c_positionOffsetScale" (side by side, or the layouts of modes 7
// and 8); modes 5 and 6 draw both eyes in one pass (techniques 1 and 2); a
// head-mounted display (mode 9) uses the operator its owner installs. All
// operators use the effect "Stereoscopic_FrameCombineNode".
//
// Threads: the RunLoop thread (pipeline playback). Bad input: a missing eye
// image draws nothing; a missing effect or quad renderer makes the operators
// draw nothing.
#pragma once

#include <cstdint>

#include "engine/graphics/post_process.h"
#include "src/core/maths/vector.h"

class QuadRenderer;
class o3dSurface;
class o3dTexture;
class o3dxEffect;
struct o3dxEffectParam;

// The frame-combine effect's shared parameters: the eye image, the second
// image and the placement vector.
struct CombineEffectParams {
  static constexpr const char* kSource0 = "c_srcTexture0";
  static constexpr const char* kSource1 = "c_srcTexture1";
  static constexpr const char* kPlacement = "c_positionOffsetScale";
};

class CombineOperator {
 public:
  virtual ~CombineOperator() = default;
  virtual void Begin(void* context, o3dSurface* output) = 0;
  virtual void SetSource(o3dTexture* eye, const oVector4& placement) = 0;
  virtual void Draw(o3dSurface* output, bool firstEye) = 0;
  virtual void End(void* context, o3dSurface* output) = 0;
};

// Draws one eye image at a time as a full-screen quad placed by the vector.
class SingleImageCombineOperator final : public CombineOperator {
 public:
  SingleImageCombineOperator(QuadRenderer* quads, o3dxEffect* effect);
  void Begin(void*, o3dSurface*) override {}
  void SetSource(o3dTexture* eye, const oVector4& placement) override;
  void Draw(o3dSurface* output, bool firstEye) override;
  void End(void*, o3dSurface*) override {}

 private:
  QuadRenderer* quads_;
  o3dxEffect* effect_;
  const o3dxEffectParam* source_ = nullptr;
  const o3dxEffectParam* placement_ = nullptr;
};

// The handles of the one-pass techniques.
struct DualImageCombineOperator {
  DualImageCombineOperator(o3dxEffect* effect);
  o3dxEffect* effect;
  const o3dxEffectParam* source0 = nullptr;
  const o3dxEffectParam* source1 = nullptr;
  const o3dxEffectParam* placement = nullptr;
};

class StereoFrameCombineNode : public StereoOutputNode {
 public:
  static constexpr int32_t kHmdMode = 9;
  static constexpr int32_t kDefaultMode = 3;
  static constexpr uint32_t kFirstEyeInput = 2;
  static constexpr uint32_t kSecondEyeInput = 3;

  // The placement vectors (x offset, y offset, x scale, y scale) of the two
  // eyes in a combine mode.
  static void Placements(int32_t mode, oVector4* first, oVector4* second);

  StereoFrameCombineNode(RenderPipeline* pipeline, QuadRenderer* quads, o3dxEffect* effect, bool forHmd);
  ~StereoFrameCombineNode() override;

  int32_t Mode() const { return Layout(); }
  void SetLayout(int32_t layout) override { StereoOutputNode::SetLayout(layout); }
  void Render(oFragmentPipelineThreadManager* threads) override;
  // Combines the two eye images into `output`.
  void Combine(o3dTexture* firstEye, o3dTexture* secondEye, o3dSurface* output);
  void RenderBothEyes(o3dTexture* firstEye, o3dTexture* secondEye, int32_t technique);
  // After the node rendered, while `eyePreview` is set: the two eye images
  // blitted (identity colour transform) side by side into the lower-left
  // corner, each 0.25 x 0.325 of clip space.
  void DrawEyePreview(o3dTexture* firstEye, o3dTexture* secondEye);
  static constexpr float kPreviewWidth = 0.25f;
  static constexpr float kPreviewHeight = 0.325f;
  bool eyePreview = false;
  // With none the default operator becomes current, not owned; an owned
  // current operator is destroyed first.
  void SetOperator(CombineOperator* op, bool owned);
  CombineOperator* CurrentOperator() const { return current_; }
  CombineOperator* DefaultOperator() { return &default_; }

 protected:
  // The texture behind an input (the linked node's target).
  virtual o3dTexture* EyeImage(uint32_t input) const;

 private:
  QuadRenderer* quads_;
  SingleImageCombineOperator default_;
  DualImageCombineOperator dual_;
  CombineOperator* current_;
  bool ownsCurrent_ = false;
};
