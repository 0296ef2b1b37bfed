/*
 * Looks up, before a node draws, the textures that other passes render into and writes them to
 * global effect parameters.
 */
#include "engine/graphics/scene_texture_binders.h"

#include "engine/renderer/deferred_lighting_nodes.h"
#include "engine/renderer/effect_values.h"
#include "engine/renderer/render_view.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace {

o3dTexture* TargetTexture(const RenderNode* node, uint32_t slot) {
  if (node == nullptr || slot >= RenderTargetDescription::kSlots) return nullptr;
  const RenderTargetRecord& record = node->targets[slot];
  // A resolve texture, when present, is sampled in place of the texture that was drawn into.
  return record.resolveTexture != nullptr ? record.resolveTexture : record.texture;
}

// The lighting set's target `slot` is the G-buffer target its lighting
// node reads at input slot + 2 (the G-buffer or its restore).
o3dTexture* SetTarget(const RenderNode* lighting, uint32_t slot) {
  // Slot 3, for example, is read from input 5, which must exist on the lighting node.
  const uint32_t port = slot + 2;
  if (lighting == nullptr || port >= lighting->inputPorts.Count()) return nullptr;
  const RenderNodeConnection c = lighting->GetSingleInput(port);
  // A negative key names no single colour target, so there is no slot to look up.
  if (c.node == nullptr || c.nodeKey < 0) return nullptr;
  return TargetTexture(c.node, static_cast<uint32_t>(c.nodeKey));
}

}  // namespace

SceneNormalsTextureBinder::SceneNormalsTextureBinder(DeferredLightingNodes* shading, o3dxEffect* globals)
    : shading_(shading), globals_(globals) {}

void SceneNormalsTextureBinder::AddPair(uint32_t slot, const char* parameter) {
  const o3dxEffectParam* found =
      globals_ != nullptr && parameter != nullptr ? globals_->FindParameter(parameter) : nullptr;
  // The pair is stored even when the parameter was not found, so pair indices follow the order of
  // the calls.
  pairs_.push_back({slot, found, nullptr});
}

void SceneNormalsTextureBinder::Bind() {
  const RenderNode* lighting = shading_ != nullptr ? shading_->LightingNode() : nullptr;
  for (Pair& pair : pairs_) {
    o3dTexture* texture = SetTarget(lighting, pair.slot);
    // Since bound starts null, a texture missing from the start causes no write, while one that
    // goes away later is replaced by null once.
    if (texture == pair.bound) continue;
    pair.bound = texture;
    effect_values::WriteTexture(globals_, pair.parameter, texture);
  }
}

ReducedSizeTextureBinder::ReducedSizeTextureBinder(RenderView* reducedSize, o3dxEffect* globals)
    : view_(reducedSize), globals_(globals) {
  if (globals_ != nullptr) parameter_ = globals_->FindParameter(kParameter);
}

void ReducedSizeTextureBinder::Bind() {
  // While disabled, the parameter and bound_ both keep their last values, so the comparison below
  // still holds after enabling.
  if (!enabled_) return;
  o3dTexture* texture = TargetTexture(view_, 0);
  if (texture == bound_) return;
  bound_ = texture;
  effect_values::WriteTexture(globals_, parameter_, texture);
}
