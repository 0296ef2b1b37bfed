// The depth-of-field pass: directional blurs over a circle-of-confusion
// image along three directions (vertical and two diagonals 0.52 radians
// below the horizontal to either side), so the out-of-focus shape has six
// sides. DepthOfFieldParams holds the handles of the "DepthOfField"
// effect's parameters (one block per render feature set, the effect
// compiled into the program); DepthOfFieldNode runs the effect's passes
// into seven intermediate targets of its own (T0-T4 used) and writes the
// result into its output target.
//
// Passes: 0 copy, 1 circle of confusion, 2 one-direction blur, 4 and 8
// combine, 5 and 6 two-direction blurs, 7 the two-source blur. Mode word 0
// draws the copy pass only.
//
// RunLoop thread; the node draws in its pass of the pipeline. Without the
// effect (or a device) the passes draw nothing.
#pragma once

#include <cstdint>

#include "engine/renderer/render_node.h"
#include "engine/streaming/memory_charge.h"

class RenderPipeline;
class o3dTexture;
class o3dSurface;
class o3dxEffect;
struct o3dxEffectParam;

// The effect as the node drives it.
class DepthOfFieldEffectBinder {
 public:
  enum Parameter : uint32_t {
    kColourTexture = 0,
    kDepthTexture,
    kBlurSource0,
    kBlurSource1,
    kCombineSource0,
    kCombineSource1,
    kCombineSource2,
    kFocalPlaneDistance,
    kAperture,
    kBlurDirection0,
    kBlurDirection1,
    kZNear,
    kZFar,
    kLensFocalLength,
    kMode,
    kParameterCount,
  };
  static const char* const kParameterNames[kParameterCount];

  virtual void SetTexture(Parameter parameter, o3dTexture* texture) = 0;
  virtual void SetFloat(Parameter parameter, float value) = 0;
  virtual void SetVector(Parameter parameter, float x, float y) = 0;
  virtual void SetInt(Parameter parameter, int32_t value) = 0;
  // Selects the pass; false skips its draw.
  virtual bool Apply(uint32_t pass) = 0;
  virtual void DrawFullScreenTriangle() = 0;
  virtual ~DepthOfFieldEffectBinder() = default;
};

class DepthOfFieldParams final : public DepthOfFieldEffectBinder {
 public:
  // Loads the effect through the pipeline's renderer (none without one).
  explicit DepthOfFieldParams(RenderPipeline* pipeline);
  ~DepthOfFieldParams() override;
  DepthOfFieldParams(const DepthOfFieldParams&) = delete;
  DepthOfFieldParams& operator=(const DepthOfFieldParams&) = delete;

  void SetTexture(Parameter parameter, o3dTexture* texture) override;
  void SetFloat(Parameter parameter, float value) override;
  void SetVector(Parameter parameter, float x, float y) override;
  void SetInt(Parameter parameter, int32_t value) override;
  bool Apply(uint32_t pass) override;
  void DrawFullScreenTriangle() override;

  o3dxEffect* Effect() const { return effect_; }
  const o3dxEffectParam* Handle(Parameter parameter) const { return params_[parameter]; }

 private:
  RenderPipeline* pipeline_;
  o3dxEffect* effect_ = nullptr;
  const o3dxEffectParam* params_[kParameterCount] = {};
};

class DepthOfFieldNode final : public RenderNode {
 public:
  static constexpr uint32_t kTargets = 7;
  static constexpr uint32_t kColourInput = 2;
  static constexpr uint32_t kDepthInput = 3;
  static constexpr float kBlurAngle = 0.52f;
  static constexpr float kLensFilm = 0.24f;

  struct Camera {
    float nearPlane = 1.0f;
    float farPlane = 100000.0f;
    float fieldOfView = 1.5707963f;  // radians
  };
  struct Settings {
    float focalPlaneDistance = 50.0f;
    float aperture = 10.0f;
    float blurSize = 0.5f;
    uint32_t reserved[2] = {0, 0};
    uint32_t combineSelector = 1;  // copied from the mode word each frame
    int32_t effectMode = 0;        // "g_mode"
    uint32_t modeWord = 1;         // 0: depth of field off
  };

  // effect: the feature set's parameter block (not owned; may be null).
  DepthOfFieldNode(RenderPipeline* owner, DepthOfFieldEffectBinder* effect);
  ~DepthOfFieldNode() override;

  void Render(oFragmentPipelineThreadManager* threads) override;
  // The lens focal length of a field of view: 0.24 / (2 tan(fov / 2)).
  static float LensFocalLength(float fieldOfView);

  Settings settings;
  Camera camera;
  uint32_t RenderCount() const { return renders_; }
  // An intermediate target's texture (null when not made).
  o3dTexture* Target(uint32_t index) const { return index < kTargets ? slots_[index].texture : nullptr; }

 private:
  struct Slot {
    o3dTexture* texture = nullptr;
    o3dSurface* surface = nullptr;
    o3dSurface* depth = nullptr;
    bool inUse = false;
    uint32_t width = 0;
    uint32_t height = 0;
    MemoryCharge charge;
  };

  o3dTexture* Input(uint32_t port) const;
  void EnsureTargets(uint32_t width, uint32_t height);
  void ReleaseSlot(Slot& slot);
  // Binds the slots as render targets 0 and 1 (second may be none).
  void BindOutputs(int32_t first, int32_t second);
  void RunBlur(uint32_t pass, int32_t out0, int32_t out1, int32_t source0, int32_t source1, float d0x, float d0y,
               bool twoDirections, float d1x, float d1y);

  DepthOfFieldEffectBinder* effect_;
  Slot slots_[kTargets];
  uint32_t renders_ = 0;
};
