// DepthAnalysisNode: measures the nearest and farthest visible depth of a
// view on the device and reads the result back a few frames later. The
// depth behind input 2 is reduced through "oFragmentDepthAnalysisNode" to
// a chain of ever smaller (minimum, maximum) targets (DepthLevels), one
// level hole-filled on the way; the last level is copied into one of the
// read-back slots, and the slot written read-back count - 1 frames before
// is scanned (ScanDepthLevel). An event query per slot, where the device
// has them, keeps the lock from waiting: a slot whose query has not
// finished makes the node skip its frame.
//
// While a node exists, Current() returns it (the newest one made).
//
// Threads: the thread that runs the pipeline; the result is read there
// after the frame. Bad input: without a device or effect the node has no
// levels and never renders; a slot that cannot be locked leaves the result
// as it was.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/postfx/depth_analysis.h"
#include "engine/renderer/render_node.h"

class o3dDevice;
class o3dQuery;
class o3dSurface;
class o3dTexture;
class o3dxEffect;
struct o3dxEffectParam;
class o3dxEffectSystem;
class QuadRenderer;
class RenderCamera;

class DepthAnalysisNode : public RenderNode {
 public:
  static constexpr const char* kEffectName = "oFragmentDepthAnalysisNode";
  static constexpr uint32_t kDepthInput = 2;
  enum Param : uint32_t {
    kParamDepthTexture,
    kParamTextureOffset,
    kParamDepthScaler,
    kParamFarClipEnabled,
    kParamStencilEnabled,
    kParamStencilRef,
    kParams
  };
  static constexpr const char* kParamNames[kParams] = {"c_depthTexture",   "c_textureOffset",  "c_depthScaler",
                                                       "c_farClipEnabled", "c_stencilEnabled", "c_stencilRef"};
  enum Technique : uint32_t { kFirstPass, kDownSample, kHoleFill, kTechniques };
  static constexpr const char* kTechniqueNames[kTechniques] = {"AFD_DownSampleDepthFirstPass", "AFD_DownSampleDepth",
                                                               "AFD_HoleFill"};
  static constexpr float kClear[4] = {HighDynamicRange::kNoDepth, HighDynamicRange::kNoDepth,
                                      HighDynamicRange::kNoDepth, HighDynamicRange::kNoDepth};

  // The pipeline's device, effect system and quad renderer.
  DepthAnalysisNode(RenderPipeline* owner, uint32_t width, uint32_t height, int32_t readBackCount,
                    int32_t holeFillLevel);
  // The same over a device, an effect system and a quad renderer (no
  // pipeline: Render does nothing, RenderDepth does the work).
  DepthAnalysisNode(o3dDevice* device, o3dxEffectSystem* effects, QuadRenderer* quads, uint32_t width, uint32_t height,
                    int32_t readBackCount, int32_t holeFillLevel);
  ~DepthAnalysisNode() override;

  static DepthAnalysisNode* Current();

  // The last result and true when valid, else 0, 0 and false.
  bool GetDepthRange(float* nearest, float* farthest) const;

  // Frame reset: clears the rendered, read-back and hole-filled flags.
  void OnFrameBegin() override;
  // After the frame, when rendered: the scan and the copy into the write
  // slot.
  void OnFrameEnd() override;
  // Begins the node's pass and reduces the depth behind input 2.
  void Render(oFragmentPipelineThreadManager* threads) override;
  // The render operation on `depth` with `depthStencil` bound to level 0.
  void RenderDepth(o3dTexture* depth, o3dSurface* depthStencil);

  // The camera's far plane, which scales the depths: given directly or
  // taken from the view camera the pipeline hands the node each frame.
  void SetFarPlane(float farPlane) { farPlane_ = farPlane; }
  void SetCamera(const RenderCamera& camera);
  float FarPlane() const { return farPlane_; }

  o3dxEffect* Effect() const { return effect_; }
  const std::vector<HighDynamicRange::DepthLevel>& Levels() const { return levels_; }
  o3dTexture* LevelTexture(uint32_t level) const { return level < textures_.size() ? textures_[level] : nullptr; }
  o3dTexture* HoleFillTexture() const { return holeFill_; }
  o3dTexture* ReadBackTexture(uint32_t slot) const { return slot < slots_.size() ? slots_[slot] : nullptr; }
  bool HasQueries() const { return !queries_.empty(); }
  const HighDynamicRange::DepthReadback& Slots() const { return readback_; }
  bool Rendered() const { return rendered_; }
  bool ReadingBack() const { return readingBack_; }

  bool farClipEnabled = true;
  bool stencilEnabled = true;
  int32_t stencilRef = 64;

 private:
  void Init(o3dDevice* device, o3dxEffectSystem* effects, uint32_t width, uint32_t height);
  HighDynamicRange::DepthReadback::Query ReadQuery() const;
  bool Draw(o3dTexture* target, uint32_t technique, o3dSurface* depthStencil, bool clear);

  o3dxEffectSystem* effects_ = nullptr;
  QuadRenderer* quads_ = nullptr;
  o3dxEffect* effect_ = nullptr;
  bool rendered_ = false;
  bool readingBack_ = false;
  bool holeFilled_ = false;
  std::vector<HighDynamicRange::DepthLevel> levels_;
  std::vector<o3dTexture*> textures_;
  o3dTexture* holeFill_ = nullptr;
  int32_t holeFillLevel_;
  std::vector<o3dTexture*> slots_;
  std::vector<o3dQuery*> queries_;
  HighDynamicRange::DepthReadback readback_;
  const o3dxEffectParam* params_[kParams] = {};
  int32_t techniques_[kTechniques] = {-1, -1, -1};
  HighDynamicRange::DepthRange result_;
  float farPlane_ = 1.0f;
};
