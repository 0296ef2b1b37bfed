// SceneNormalsView: a render view with three input ports that publishes the
// scene's normals to other shaders while it draws: after the base view's
// begin, the surface on its input port 2 is bound to the shader global
// "gSceneNormalsTexture" with "gSceneNormalsTextureAvailable" 1 (or the
// white fallback with 0 when the port has none); after its end both are
// cleared.
//
// Threads: made and drawn on the thread that drives the pipeline. Bad
// input: a manager without the globals makes the hooks write nothing.
#pragma once

#include <cstdint>

#include "engine/renderer/render_view.h"

class SceneNormalsView final : public RenderView {
 public:
  static constexpr uint32_t kInputPorts = 3;
  SceneNormalsView(RenderPipeline* graph, PassKind* kindOfPass);
  ~SceneNormalsView() override;
  uint32_t InputPortCount() const { return kInputPorts; }
  bool IsInputPort(uint32_t port) const { return port < kInputPorts; }
  // The texture behind input port 2, or null.
  o3dTexture* NormalsInput() const;

 private:
  class Hook;
  Hook* hook_;
  const o3dxEffectParam* normalsTexture_ = nullptr;
  const o3dxEffectParam* normalsAvailable_ = nullptr;
};
