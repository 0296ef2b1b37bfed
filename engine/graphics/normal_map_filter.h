// NormalMapFilter: the pipeline node that turns the star texture into the
// burn texture of the star surface. While it is enabled (the star texture
// generator has a star this frame) it reads the texture at its input 2 and
// draws its normal map into a target of its own with the program's
// "StarTextureCapture" effect (technique StarTextureCapture_Spherize): red
// the source's red as height, green and blue the surface normal's two
// horizontal components, alpha 1. The output is made by the first enabled
// draw at the input's format and size, and made anew when the input's size
// or format changes (the star texture resized by the rendering service).
// GetTexture(0) gives the output: null before the first enabled draw; while
// disabled or without an input the last output stays.
//
// Threads: the RunLoop thread (the device thread), while the pipeline draws;
// the enable flag is written in the frame's update phase, before the pass
// is recorded. Bad input: no input, no effect or no device draws nothing;
// an output the device cannot make leaves none.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/graphics/render_target_holder.h"
#include "engine/renderer/render_node.h"

class QuadRenderer;
class o3dDevice;
class o3dTexture;
class o3dxEffect;
struct o3dxEffectParam;

class NormalMapFilter : public RenderNode {
 public:
  static constexpr const char* kEffectName = "StarTextureCapture";
  static constexpr uint32_t kSourceInput = 2;
  static constexpr float kNormalStrength = 0.002f;

  // Loads the effect from the program through the pipeline manager's
  // effect system and looks its four parameters up.
  explicit NormalMapFilter(RenderPipeline* pipeline);
  ~NormalMapFilter() override;

  // Draws the normal map when enabled and an input is there, then begins
  // the node's own pass.
  void Render(oFragmentPipelineThreadManager* threads) override;

  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_; }
  // The output texture (index 0); null before the first enabled draw and
  // for any other index.
  o3dTexture* GetTexture(uint32_t index) const;
  o3dTexture* GetOutputTexture() override { return GetTexture(0); }
  const RenderTargetHolder* Output() const { return output_.get(); }
  bool HasEffect() const { return effect_ != nullptr; }
  const o3dxEffect* Effect() const { return effect_; }
  // Draws made so far (tests, the log).
  uint32_t Draws() const { return draws_; }

 private:
  o3dTexture* SourceTexture() const;
  bool EnsureOutput(uint32_t format, uint32_t width, uint32_t height);

  o3dDevice* device_ = nullptr;
  QuadRenderer* quads_ = nullptr;
  o3dxEffect* effect_ = nullptr;
  const o3dxEffectParam* source_ = nullptr;
  const o3dxEffectParam* widthRcp_ = nullptr;
  const o3dxEffectParam* heightRcp_ = nullptr;
  const o3dxEffectParam* normalStrength_ = nullptr;
  o3dTexture* boundSource_ = nullptr;
  std::unique_ptr<RenderTargetHolder> output_;
  bool enabled_ = false;
  uint32_t draws_ = 0;
};
