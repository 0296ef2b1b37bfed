/*
 * Loads effects compiled into the program, draws single full-screen passes with them and lets them
 * go again. Loading resolves parameter handles and technique indices once; the caller keeps them,
 * passes an index to each draw and hands the same handles back on release. A draw binds its
 * target, applies the technique between the effect system's begin and end of use, and unbinds the
 * target before it returns.
 */
#include "engine/renderer/builtin_effect.h"

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_builtin_images.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_param.h"
#include "src/core/o3dx/o3dx_effect_system.h"

o3dxEffect* LoadBuiltinEffect(o3dxEffectSystem* effects, const char* name, const char* const* paramNames,
                              uint32_t paramCount, const o3dxEffectParam** params, const char* const* techniqueNames,
                              uint32_t techniqueCount, int32_t* techniques) {
  // Both output arrays get their missing values before anything can fail, so the early return
  // leaves no entry undefined.
  for (uint32_t i = 0; i < paramCount; ++i) params[i] = nullptr;
  for (uint32_t i = 0; techniques != nullptr && i < techniqueCount; ++i) techniques[i] = -1;
  const o3dxBuiltinImage* image = o3dxFindBuiltinImage(name);
  o3dxEffect* effect = effects != nullptr && image != nullptr ? effects->GetEffect(image->bytes, image->size) : nullptr;
  if (effect == nullptr) return nullptr;
  for (uint32_t i = 0; i < paramCount; ++i) params[i] = effect->FindParameter(paramNames[i], false);
  for (uint32_t i = 0; techniques != nullptr && i < techniqueCount; ++i) {
    techniques[i] = effect->FindTechnique(techniqueNames[i]);
  }
  return effect;
}

void ReleaseBuiltinEffect(o3dxEffect* effect, const o3dxEffectParam* const* params, uint32_t paramCount) {
  if (effect == nullptr) return;
  for (uint32_t i = 0; i < paramCount; ++i) {
    const o3dxEffectParam* p = params[i];
    // This has to come before the Release below, after which the effect may no longer exist.
    if (p != nullptr && p->Kind() == kO3dxKindTexture) effect->SetTexture(p, static_cast<o3dTexture*>(nullptr));
  }
  effect->Release();
}

bool DrawBuiltinPass(o3dxEffectSystem* effects, o3dxEffect* effect, int32_t technique, QuadRenderer* quads,
                     o3dSurface* target, const BuiltinPassDepth* depth) {
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (context == nullptr || effects == nullptr || effect == nullptr || target == nullptr || quads == nullptr) {
    return false;
  }
  context->SetRenderTarget(0, target);
  if (depth != nullptr) {
    context->SetDepthStencil(depth->surface);
    // The clear comes before the technique is tried, so a pass that returns false may still have
    // cleared its target.
    if (depth->clearColour != nullptr) context->ClearTargets(1, depth->clearColour, 1.0f, 0);
  }
  effects->BeginUse();
  effect->SetTechnique(technique);
  const bool applied = effect->Apply();
  if (applied) quads->DrawFullScreenTriangle(false, false);
  // Runs even when Apply failed, to pair with BeginUse.
  effects->EndUse();
  if (depth != nullptr) context->SetDepthStencil(nullptr);
  context->SetRenderTarget(0, nullptr);
  return applied;
}

PipelineDrawTools DrawToolsOf(const RenderPipeline* pipeline) {
  // A null pipeline becomes a null manager pointer, which the other overload turns into three null
  // tools.
  return DrawToolsOf(pipeline != nullptr ? pipeline->Manager() : nullptr);
}

PipelineDrawTools DrawToolsOf(const oFragmentRenderManager* manager) {
  if (manager == nullptr) return {};
  return {manager->Device(), manager->effectSystem, manager->quads};
}
