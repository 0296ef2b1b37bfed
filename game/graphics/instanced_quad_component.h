// InstancedQuadComponent: the instanced-quad service of its game object
// (IInstancedQuads). Its first readiness phase waits for the graphics
// manager's render device, then makes the shared unit quad and the
// instanced-quad layout; its items are drawn by the manager's generic
// item renderer (asked for again while the manager has none: it is made
// with the pipeline, after the device); each item it makes takes the
// manager's first lighting environment (the quads are unlit). Headless (a ready rendering service without a device) it
// is ready at once and refuses every item. Deactivation releases the GPU objects (items already made
// keep their own references), and so does the closing of the device (the
// component is one of the render pipeline's device object holders while
// it is active).
//
// Threads: the game thread. Bad input: none (no data block).
#pragma once

#include "engine/graphics/instanced_quads.h"
#include "engine/graphics/render_pass_services.h"
#include "engine/objects/component_base.h"

class IGraphicsManager;

class InstancedQuadComponent final : public ComponentBase, public IInstancedQuads, public IDeviceObjectHolder {
 public:
  static constexpr const char* kClassName = "InstancedQuadComponent";

  InstancedQuadComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  // The device is closing: the shared quad and layout go first.
  void ReleaseDeviceObjects() override;

  // The set-up with a graphics manager; false while it has no device.
  bool Initialise(IGraphicsManager* graphics);

  InstancedQuadHandle CreateQuadItem(const FragmentMaterialHandle& material, uint32_t count) override;
  void GetBounds(oVector4* low, oVector4* high) const override { quads_.GetBounds(low, high); }

  const InstancedQuads& Quads() const { return quads_; }

 private:
  InstancedQuads quads_;
  IGraphicsManager* graphics_ = nullptr;
  IRenderPipelineService* pipeline_ = nullptr;  // while it holds this as a device object holder
  bool initialised_ = false;
};
