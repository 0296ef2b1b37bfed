// LoadBuiltinEffect: a renderer's built-in effect (compiled into the
// program) from the effect system, with the handles of its own parameters
// and the indices of its techniques looked up once by name.
//
// Threads: the caller's (the effect system's lookups).
#pragma once

#include <cstdint>

class QuadRenderer;
class RenderPipeline;
class oFragmentRenderManager;
class o3dDevice;
class o3dSurface;
class o3dxEffect;
class o3dxEffectSystem;
struct o3dxEffectParam;

// The effect `name` with one reference for the caller, or null without the
// effect system or the built-in image. `params` gets the handle of each of
// the `paramCount` local parameters named (null where missing, all null
// without the effect); `techniques`, when given, the index of each named
// technique (-1 where missing, all -1 without the effect).
o3dxEffect* LoadBuiltinEffect(o3dxEffectSystem* effects, const char* name, const char* const* paramNames,
                              uint32_t paramCount, const o3dxEffectParam** params,
                              const char* const* techniqueNames = nullptr, uint32_t techniqueCount = 0,
                              int32_t* techniques = nullptr);

// Unbinds every texture parameter among `params` (the effect keeps a
// reference to what it last had bound) and releases the caller's reference
// to `effect`; nothing without an effect.
void ReleaseBuiltinEffect(o3dxEffect* effect, const o3dxEffectParam* const* params, uint32_t paramCount);

// The depth-stencil side of a full-screen pass: the surface bound for the
// draw (null: none), and an optional clear of render target 0 first.
struct BuiltinPassDepth {
  o3dSurface* surface = nullptr;
  const float* clearColour = nullptr;  // four values; null: no clear
};

// One full-screen triangle of `technique` of `effect` into `target` (render
// target 0) on the current device context, inside the effect system's use;
// the target (and the depth-stencil, when `depth` is given) is unbound
// after. Without `depth` the context's depth-stencil is left as it is.
// False without a context, target or quad renderer, or when the technique
// does not apply.
bool DrawBuiltinPass(o3dxEffectSystem* effects, o3dxEffect* effect, int32_t technique, QuadRenderer* quads,
                     o3dSurface* target, const BuiltinPassDepth* depth = nullptr);

// The device, effect system and quad renderer a pipeline's nodes draw with
// (its render manager's; all null without a pipeline or manager).
struct PipelineDrawTools {
  o3dDevice* device = nullptr;
  o3dxEffectSystem* effects = nullptr;
  QuadRenderer* quads = nullptr;
};
PipelineDrawTools DrawToolsOf(const RenderPipeline* pipeline);
PipelineDrawTools DrawToolsOf(const oFragmentRenderManager* manager);
