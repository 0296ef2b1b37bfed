// PreRenderCallbackNode: a pipeline node that lets render objects run work
// of their own at a fixed point of the frame, just before the node's pass
// begins. Objects register themselves (celestial body render objects when
// they are made) and unregister when they go; each render calls every
// registered object in registration order with the fragment render manager
// of the pipeline, then begins the node's pass.
//
// The same object may be registered more than once (it is then called as
// often); unregistering removes every occurrence. Registered objects are
// not told when the node goes.
//
// Threads: the thread that drives the pipeline; the list has no lock.
#pragma once

#include "engine/renderer/render_node.h"
#include "src/core/containers/array.h"

class oFragmentRenderManager;
class o3dSurface;

class IPreRenderCallback {
 public:
  virtual ~IPreRenderCallback() = default;
  virtual void PreRender(oFragmentRenderManager& manager) = 0;
};

class PreRenderCallbackNode final : public RenderNode {
 public:
  explicit PreRenderCallbackNode(RenderPipeline* owner) : RenderNode(owner) {}

  void Register(IPreRenderCallback* callback);
  void Unregister(IPreRenderCallback* callback);
  const oArray<IPreRenderCallback*>& Callbacks() const { return callbacks_; }

  // Calls the registered objects (when the pipeline has a manager), then
  // begins the pass.
  void Render(oFragmentPipelineThreadManager* threads) override;
  // The first target of the last begun pass.
  o3dSurface* LastTarget() const { return lastTarget_; }

 private:
  oArray<IPreRenderCallback*> callbacks_;
  o3dSurface* lastTarget_ = nullptr;
};
