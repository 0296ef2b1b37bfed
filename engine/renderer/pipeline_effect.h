// PipelineEffect: the runner's full-screen passes over the built-in
// "oFragmentPipeline" effect (its eight parameters found by name at
// construction; missing ones are skipped) and the manager's screen-quad
// drawer. Owns one reference to the effect.
//
// Threads: the thread that drives the pipeline.
#pragma once

#include "engine/renderer/render_pass.h"

class QuadRenderer;
class o3dxEffect;
class o3dxEffectSystem;
struct o3dxEffectParam;

class PipelineEffect final : public PipelineEffectBinder {
 public:
  static const char* const kParameterNames[8];

  PipelineEffect(o3dxEffectSystem* system, o3dxEffect* effect, QuadRenderer* quads);
  ~PipelineEffect() override;
  PipelineEffect(const PipelineEffect&) = delete;
  PipelineEffect& operator=(const PipelineEffect&) = delete;

  void SetTexture(Parameter parameter, o3dTexture* texture) override;
  void SetVector(Parameter parameter, float x, float y, float z, float w) override;
  void SetInt(Parameter parameter, int32_t value) override;
  bool Apply(uint32_t pass) override;
  void DrawFullScreenTriangle() override;

  o3dxEffect* Effect() const { return effect_; }

 private:
  o3dxEffectSystem* system_;
  o3dxEffect* effect_;
  QuadRenderer* quads_;
  const o3dxEffectParam* params_[8] = {};
};
