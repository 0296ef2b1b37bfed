/*
 * Lends one input texture of a render view to the shared global effect for as long as that view
 * draws. The constructor tops up the input ports, looks up the two parameters once and appends a
 * hook it owns. The pipeline then drives the hook: Begin asks NormalsInput for the texture on each
 * pass and writes texture and flag together, and End resets both.
 */
#include "engine/renderer/scene_normals_view.h"

#include "engine/renderer/effect_values.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/shader_globals.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace {

o3dxEffect* NormalsGlobalEffect(RenderPipeline* pipeline) {
  oFragmentRenderManager* manager = pipeline != nullptr ? pipeline->Manager() : nullptr;
  return manager != nullptr && manager->shaderGlobals != nullptr ? manager->shaderGlobals->globalEffect : nullptr;
}

}  // namespace

// Binds and clears the globals around the view's drawing.
class SceneNormalsView::Hook final : public RenderViewHook {
 public:
  explicit Hook(SceneNormalsView* owner) : owner_(owner) {}
  void Begin(RenderView* view) override {
    o3dxEffect* global = NormalsGlobalEffect(owner_->pipeline);
    oFragmentRenderManager* manager = owner_->pipeline != nullptr ? owner_->pipeline->Manager() : nullptr;
    // NormalsInput is resolved at each Begin, so a port that is reconnected between draws takes
    // effect on the next one.
    o3dTexture* normals = view == owner_ ? owner_->NormalsInput() : nullptr;
    if (normals != nullptr) {
      effect_values::WriteTexture(global, owner_->normalsTexture_, normals);
      effect_values::WriteInt(global, owner_->normalsAvailable_, 1);
    } else {
      o3dTexture* fallback =
          manager != nullptr && manager->shaderGlobals != nullptr ? manager->shaderGlobals->whiteTexture : nullptr;
      effect_values::WriteTexture(global, owner_->normalsTexture_, fallback);
      effect_values::WriteInt(global, owner_->normalsAvailable_, 0);
    }
  }
  void End(RenderView* view) override {
    if (view != owner_) return;
    o3dxEffect* global = NormalsGlobalEffect(owner_->pipeline);
    effect_values::WriteTexture(global, owner_->normalsTexture_, nullptr);
    effect_values::WriteInt(global, owner_->normalsAvailable_, 0);
  }

 private:
  SceneNormalsView* owner_;
};

SceneNormalsView::SceneNormalsView(RenderPipeline* graph, PassKind* kindOfPass)
    : RenderView(graph, kindOfPass), hook_(new Hook(this)) {
  while (inputPorts.Count() < kInputPorts) AddInputPort();
  if (o3dxEffect* global = NormalsGlobalEffect(graph)) {
    normalsTexture_ = global->FindParameter("gSceneNormalsTexture");
    normalsAvailable_ = global->FindParameter("gSceneNormalsTextureAvailable");
  }
  // Straight into the hook list: this hook needs no depth pre-pass.
  hooks.Append(hook_);
}

SceneNormalsView::~SceneNormalsView() {
  // The hook leaves the list before it is deleted, so the base class never holds a dangling
  // pointer.
  hooks.Remove(hook_);
  delete hook_;
}

o3dTexture* SceneNormalsView::NormalsInput() const {
  const RenderNodeConnection c = GetSingleInput(2);
  if (c.node == nullptr) return nullptr;
  // The connection's key picks the render target of the source node; a key outside 0 to kSlots - 1
  // falls back to slot 0.
  const uint32_t slot = c.nodeKey >= 0 && c.nodeKey < static_cast<int32_t>(RenderTargetDescription::kSlots)
                            ? static_cast<uint32_t>(c.nodeKey)
                            : 0u;
  const RenderTargetRecord& record = c.node->targets[slot];
  // A resolve texture, where the target has one, takes precedence over the target's own texture.
  return record.resolveTexture != nullptr ? record.resolveTexture : record.texture;
}
