/*
 * Draws a view's bloom by running the source image through a chain of shrinking render targets and
 * adding several of them, weighted, into the node's output. SetTargetSize and SetMethod rebuild
 * the targets from the sizes BloomChain works out, and pass the output level's size on to the base
 * class. Render begins the pass and hands over to RenderBloom, which copies the public settings
 * into the chain, draws the levels in order, each reading the one before, and ends with the
 * composite. The levels must exist before drawing, or RenderBloom returns without touching any
 * state.
 */
#include "engine/postfx/bloom_effect_node.h"

#include "engine/renderer/builtin_effect.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_system.h"

namespace {

using HighDynamicRange::BloomConstants;
using HighDynamicRange::BloomSize;
using HighDynamicRange::kBloomLevels;

// The source is read from input index 2, so at least three ports must exist.
constexpr uint32_t kBloomInputs = 3;

}  // namespace

BloomEffectNode::BloomEffectNode(RenderPipeline* owner)
    : BloomEffectNode(owner, DrawToolsOf(owner).device, DrawToolsOf(owner).effects, DrawToolsOf(owner).quads) {}

// The device, effect system and quad renderer are borrowed and the destructor leaves them alone;
// the effect is the node's own reference, released there. The effect may be null, and then no
// levels are made and nothing is drawn.
BloomEffectNode::BloomEffectNode(RenderPipeline* owner, o3dDevice* device, o3dxEffectSystem* effects,
                                 QuadRenderer* quads)
    : RenderNode(owner), device_(device), effects_(effects), quads_(quads) {
  while (inputPorts.Count() < kBloomInputs) AddInputPort();
  // The passes' kernels with the effect that names them (again: the same).
  HighDynamicRange::RegisterBloomKernels();
  effect_ = LoadBuiltinEffect(effects, kEffectName, kParamNames, kParams, params_);
}

BloomEffectNode::~BloomEffectNode() {
  ReleaseLevels();
  if (effect_ != nullptr) effect_->Release();
}

void BloomEffectNode::ReleaseLevels() {
  for (PostTarget& level : levels_) level.Release();
}

void BloomEffectNode::MakeLevels() {
  // Releases all seven targets, not just the current method's, so going from seven levels to four
  // leaves no stale ones behind.
  ReleaseLevels();
  chain_.SetTargetSize(width_, height_);
  if (device_ == nullptr || effect_ == nullptr) return;
  for (uint32_t i = 0; i < chain_.LevelCount(); ++i) {
    const BloomSize size = chain_.Level(i);
    // A skipped level does not exist, which SetTargetSize turns into a 0 x 0 output.
    if (size.width == 0 || size.height == 0) continue;
    levels_[i].Create(device_, format_, size.width, size.height, 1, false);
  }
}

void BloomEffectNode::SetMethod(int32_t method) {
  if (method == chain_.Method()) return;
  // The chain must change first, because SetTargetSize takes the level count and output level from
  // it.
  chain_.SetMethod(method);
  SetTargetSize(width_, height_, format_, sampleCount_);
}

void BloomEffectNode::SetTargetSize(uint32_t width, uint32_t height, uint32_t format, uint32_t sampleCount) {
  // The members keep the full view size, while the base receives the output size. For 1920 x 1080
  // that is 240 x 135 with method 0 and 480 x 270 with method 1. Keeping the view size lets
  // SetMethod rebuild later without shrinking twice.
  width_ = width;
  height_ = height;
  format_ = format;
  sampleCount_ = sampleCount;
  MakeLevels();
  // The output is the size of the method's output level, 0 x 0 when that
  // level or any level was not made.
  BloomSize out = chain_.Output();
  // Must name the same level as BloomChain::Output, since the existence test and the size refer to
  // one target.
  const int32_t outputLevel = chain_.Method() == kHighPassCount ? 1 : 0;
  // False from the start when the method has no levels, so "Off" also ends at 0 x 0.
  bool complete = chain_.LevelCount() > 0;
  for (uint32_t i = 0; i < chain_.LevelCount(); ++i) complete = complete && levels_[i].Exists();
  if (!complete || !levels_[outputLevel].Exists()) out = {};
  RenderNode::SetTargetSize(out.width, out.height, format, sampleCount);
}

void BloomEffectNode::Render(oFragmentPipelineThreadManager*) {
  RenderPass* runner = pipeline != nullptr ? pipeline->Runner() : nullptr;
  if (runner == nullptr) return;
  o3dSurface* depth = nullptr;
  // The pass begins before the disabled test, so a disabled node still begins its pass and only
  // skips the drawing.
  o3dSurface* target = runner->BeginAndGetTarget(this, &depth);
  if (disabled) return;
  RenderBloom(InputTexture(kSourceInput), target);
}

void BloomEffectNode::SetConstants(const BloomConstants& k) {
  auto set = [&](Param p, const void* bytes, uint32_t count) {
    // A parameter missing from the effect is skipped, and the others are still set.
    if (params_[p] != nullptr) effect_->SetBytes(params_[p], bytes, count);
  };
  set(kParamRamp, k.ramp, sizeof(k.ramp));
  set(kParamUvOffsets, k.uvOffsets, sizeof(k.uvOffsets));
  set(kParamWeights0, k.weights0, sizeof(k.weights0));
  set(kParamWeights1, k.weights1, sizeof(k.weights1));
  if (params_[kParamLumBasedThresholds] != nullptr) {
    effect_->SetInt(params_[kParamLumBasedThresholds], k.lumBasedThresholds);
  }
}

bool BloomEffectNode::Draw(o3dSurface* target, int32_t technique) {
  return DrawBuiltinPass(effects_, effect_, technique, quads_, target);
}

bool BloomEffectNode::DrawLevel(uint32_t level, int32_t technique) {
  o3dDeviceContext* context = o3dDeviceContext::Current();
  PostTarget& target = levels_[level];
  if (!target.Bind(context, 0)) return false;
  const bool applied = Draw(target.Surface(), technique);
  // Unbinds even after a failed draw, because the next pass reads this level as a texture and
  // Direct3D 11 does not allow a resource to be target and shader input at once.
  target.Unbind(context, 0);
  return applied;
}

void BloomEffectNode::RenderBloom(o3dTexture* source, o3dSurface* output) {
  if (disabled || effect_ == nullptr || source == nullptr) return;
  const int32_t method = chain_.Method();
  const uint32_t count = chain_.LevelCount();
  if (count == 0) return;
  for (uint32_t i = 0; i < count; ++i) {
    if (!levels_[i].Exists()) return;
  }
  // Copied on each render, so changed settings take effect on the next one without rebuilding the
  // levels.
  chain_.minThreshold = MinThreshold;
  chain_.maxThreshold = MaxThreshold;
  const float weights[5] = {GlareWeight0, GlareWeight1, GlareWeight2, GlareWeight3, GlareWeight4};
  for (int i = 0; i < 5; ++i) chain_.glareWeights[i] = weights[i];
  chain_.glareScale = GlareScale;
  chain_.lumBasedThreshold = LumBasedThreshold;
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (context != nullptr) context->SetDepthStencil(nullptr);
  // Every pass replaces its target. Under the blend the scene's last draw
  // left (a label's, say) the levels would add up frame after frame, and
  // the bloom would run away to infinity.
  if (context != nullptr && device_ != nullptr) {
    context->SetBlendState(device_->GetDefaultBlendState());
    context->SetDepthStencilState(device_->GetDefaultDepthStencilState());
    context->SetRasterizerState(device_->GetDefaultRasterizerState());
  }

  o3dTexture* from = source;
  for (uint32_t i = 0; i < count; ++i) {
    // Method 1 reduces its later levels over the eight neighbours.
    const bool nine = method == kLowPassCount && i > 0;
    // The offsets depend on the texture being read, so the constants are set again for each level.
    // With method 1 and a 1920 x 1080 view, level 1 reads the 480 x 270 level 0 and steps by 1/480
    // and 1/270.
    SetConstants(chain_.PassConstants(from->Width(), from->Height(), nine));
    if (params_[kParamSrcTexture0] != nullptr) effect_->SetTexture(params_[kParamSrcTexture0], from);
    DrawLevel(i, i == 0 ? kDownsampleRange : (nine ? kDownsample8x8 : kDownsample));
    from = levels_[i].Texture();
  }
  // Method 0 combines levels 2 to 6 and method 1 levels 1 to 3. Larger levels contribute only
  // through the smaller ones drawn from them.
  const uint32_t first = method == kHighPassCount ? 2 : 1, textures = method == kHighPassCount ? 5 : 3;
  for (uint32_t t = 0; t < textures; ++t) {
    // Slot 0 belongs to the downsampling source, so the composite's textures start at slot 1,
    // matching the views Composite samples.
    const o3dxEffectParam* slot = params_[kParamSrcTexture0 + 1 + t];
    if (slot != nullptr) effect_->SetTexture(slot, levels_[first + t].Texture());
  }
  const BloomSize out = chain_.Output();
  // The composite kernels read only the weights from this block, not the offsets or the ramp.
  SetConstants(chain_.PassConstants(out.width, out.height, false));
  Draw(output, method == kHighPassCount ? kGlareComposite : kGlareComposite3Textures);
}
