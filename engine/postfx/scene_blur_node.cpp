/*
 * Draws a blurred, reduced copy of the scene and offers it to other shaders through the global
 * effect. SetTargetSize builds the level targets and the two blur targets from settings; Render
 * passes the source input to RenderBlur, which draws down the levels and then blurs between blurA_
 * and blurB_. The binder publishes blurB_, the final image, in the globals and later puts the
 * default texture back. Targets have to exist before anything is drawn, so SetTargetSize comes
 * before Render.
 */
#include "engine/postfx/scene_blur_node.h"

#include "engine/renderer/builtin_effect.h"
#include "engine/renderer/effect_values.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/shader_globals.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_system.h"

namespace {

using HighDynamicRange::BlurConstants;
using HighDynamicRange::BlurSize;

constexpr uint32_t kBlurInputs = 3;

// Null at either link gives null, and the node then still blurs but publishes nothing.
ShaderGlobals* GlobalsOf(RenderPipeline* owner) {
  oFragmentRenderManager* m = owner != nullptr ? owner->Manager() : nullptr;
  return m != nullptr ? m->shaderGlobals : nullptr;
}

}  // namespace

// The texture and its availability flag are written as a pair, so shaders testing the flag find
// the matching texture. A disabled node leaves the globals as they are.
void SceneBlurGlobalsBinder::Bind() {
  SceneBlurNode* n = node_;
  if (n->disabled_ || n->globals_ == nullptr) return;
  effect_values::WriteTexture(n->globals_, n->blurSceneTexture_, n->blurB_.Texture());
  effect_values::WriteInt(n->globals_, n->blurSceneAvailable_, 1);
}

// Does not test disabled_, so a node disabled after Bind can still withdraw its texture.
void SceneBlurGlobalsBinder::Unbind() {
  SceneBlurNode* n = node_;
  if (n->globals_ == nullptr) return;
  effect_values::WriteTexture(n->globals_, n->blurSceneTexture_, n->defaultTexture_);
  effect_values::WriteInt(n->globals_, n->blurSceneAvailable_, 0);
}

SceneBlurNode::SceneBlurNode(RenderPipeline* owner)
    : SceneBlurNode(owner, DrawToolsOf(owner).device, DrawToolsOf(owner).effects, DrawToolsOf(owner).quads,
                    GlobalsOf(owner) != nullptr ? GlobalsOf(owner)->globalEffect : nullptr,
                    GlobalsOf(owner) != nullptr ? GlobalsOf(owner)->blackTexture : nullptr) {}

SceneBlurNode::SceneBlurNode(RenderPipeline* owner, o3dDevice* device, o3dxEffectSystem* effects, QuadRenderer* quads,
                             o3dxEffect* globals, o3dTexture* defaultTexture)
    : RenderNode(owner),
      binder_(this),
      device_(device),
      effects_(effects),
      quads_(quads),
      globals_(globals),
      defaultTexture_(defaultTexture) {
  while (inputPorts.Count() < kBlurInputs) AddInputPort();
  // The passes' kernels with the effect that names them (again: the same).
  HighDynamicRange::RegisterBlurKernels();
  effect_ = LoadBuiltinEffect(effects, kEffectName, kParamNames, kParams, params_);
  if (globals_ != nullptr) {
    blurSceneTexture_ = globals_->FindParameter(kBlurSceneTexture);
    blurSceneAvailable_ = globals_->FindParameter(kBlurSceneTextureAvailable);
  }
  // Starts the globals on the default texture with the flag at 0. It has to follow the parameter
  // lookups above, whose handles it writes through.
  binder_.Unbind();
}

SceneBlurNode::~SceneBlurNode() {
  // The globals let go of the blurred scene before it goes.
  binder_.Unbind();
  ReleaseTargets();
  if (effect_ != nullptr) effect_->Release();
}

void SceneBlurNode::ReleaseTargets() {
  levels_.clear();
  blurA_.Release();
  blurB_.Release();
}

void SceneBlurNode::SetTargetSize(uint32_t width, uint32_t height, uint32_t format, uint32_t sampleCount) {
  ReleaseTargets();
  // The base class is given format 0; the caller's format goes to the node's own targets below.
  RenderNode::SetTargetSize(width, height, 0, sampleCount);
  // Settings are resized even without a device or effect. A changed minimumHeight takes effect
  // only here, while blurStep, sevenTaps and blurIterations are read again at each RenderBlur.
  settings.SetTargetSize(width, height);
  if (device_ == nullptr || effect_ == nullptr) return;
  for (const BlurSize& size : settings.Levels()) {
    levels_.push_back(std::make_unique<PostTarget>());
    levels_.back()->Create(device_, format, size.width, size.height, 1, false);
  }
  const BlurSize blur = settings.BlurTarget();
  // A view with a zero side ends here with no targets, and RenderBlur then draws nothing.
  if (blur.width == 0 || blur.height == 0) return;
  blurA_.Create(device_, format, blur.width, blur.height, 1, false);
  blurB_.Create(device_, format, blur.width, blur.height, 1, false);
}

void SceneBlurNode::Render(oFragmentPipelineThreadManager*) {
  RenderPass* runner = pipeline != nullptr ? pipeline->Runner() : nullptr;
  if (runner == nullptr) return;
  o3dSurface* depth = nullptr;
  runner->BeginAndGetTarget(this, &depth);
  // The blur draws only into the node's own targets; of the input ports, just kSourceInput is read
  // here.
  RenderBlur(InputTexture(kSourceInput));
}

void SceneBlurNode::SetConstants(const BlurConstants& k) {
  auto set = [&](Param p, const void* bytes, uint32_t count) {
    // A parameter the effect does not have is skipped, so the remaining values are still set.
    if (params_[p] != nullptr) effect_->SetBytes(params_[p], bytes, count);
  };
  set(kParamRtTexelSize, k.rtTexelSize, sizeof(k.rtTexelSize));
  set(kParamBlurTexelStep, k.blurTexelStep, sizeof(k.blurTexelStep));
  if (params_[kParamUpperBound] != nullptr) effect_->SetFloat(params_[kParamUpperBound], k.upperBound);
}

bool SceneBlurNode::Draw(PostTarget& target, int32_t technique) {
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (!target.Bind(context, 0)) return false;
  const bool applied = DrawBuiltinPass(effects_, effect_, technique, quads_, target.Surface());
  // The target is unbound straight after the pass because the next pass samples it, and Direct3D
  // does not allow a texture to be render target and shader input at once.
  target.Unbind(context, 0);
  return applied;
}

void SceneBlurNode::RenderBlur(o3dTexture* source) {
  if (disabled_ || effect_ == nullptr || source == nullptr || !blurA_.Exists() || !blurB_.Exists()) return;
  for (const std::unique_ptr<PostTarget>& level : levels_) {
    // All levels are checked before any state changes, so the chain is either drawn from the start
    // or left alone.
    if (!level->Exists()) return;
  }
  o3dDeviceContext* context = o3dDeviceContext::Current();
  // The scene's depth buffer has the view's size, not that of these smaller targets, and Direct3D
  // wants the two to match.
  if (context != nullptr) context->SetDepthStencil(nullptr);
  // Every pass replaces its target. Under the blend the scene's last draw
  // left (a label's, say) the levels would add up frame after frame, and
  // the blur would run away to infinity.
  if (context != nullptr && device_ != nullptr) {
    context->SetBlendState(device_->GetDefaultBlendState());
    context->SetDepthStencilState(device_->GetDefaultDepthStencilState());
    context->SetRasterizerState(device_->GetDefaultRasterizerState());
  }
  auto setSource = [&](o3dTexture* texture) {
    if (params_[kParamSourceTexture] != nullptr) effect_->SetTexture(params_[kParamSourceTexture], texture);
  };
  o3dTexture* from = source;
  for (uint32_t i = 0; i < levels_.size(); ++i) {
    setSource(from);
    // Index i means the same level in settings and in levels_, as SetTargetSize fills both in the
    // same order.
    SetConstants(settings.DownsampleConstants(i));
    // Only the first step, from the full-size source, takes four samples; later ones take a single
    // sample each.
    Draw(*levels_[i], i == 0 ? kDownsampleFirstPass : kDownsamplePassThrough);
    from = levels_[i]->Texture();
  }
  const int32_t technique = static_cast<int32_t>(settings.BlurTechnique());
  // Each round goes from `from` into blurA_ and from there into blurB_, so no pass reads the
  // target it writes. A second round starts from blurB_, and the result always ends there;
  // blurIterations has to be at least 1 for blurB_ to be written. At 1920 x 1080 with default
  // settings that makes two downsamples and two blur passes.
  for (int32_t round = 0; round < settings.blurIterations; ++round) {
    setSource(from);
    SetConstants(settings.BlurConstantsOf(false));
    Draw(blurA_, technique);
    setSource(blurA_.Texture());
    SetConstants(settings.BlurConstantsOf(true));
    Draw(blurB_, technique);
    from = blurB_.Texture();
  }
}
