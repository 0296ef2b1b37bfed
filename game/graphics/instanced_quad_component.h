// InstancedQuadComponent: the instanced-quad service of its game object
// (IInstancedQuads). Its first readiness phase waits for the graphics
// manager's render device, then makes the shared unit quad and the
// instanced-quad layout; its items are drawn by the manager's generic
// item renderer. Deactivation releases the GPU objects (items already made
// keep their own references).
//
// Threads: the game thread. Bad input: none (no data block).
#pragma once

#include "engine/graphics/instanced_quads.h"
#include "engine/objects/component_base.h"

class IGraphicsManager;

class InstancedQuadComponent final : public ComponentBase, public IInstancedQuads {
 public:
  static constexpr const char* kClassName = "InstancedQuadComponent";

  InstancedQuadComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnDeactivated() override { quads_.Shutdown(); }

  // The set-up with a graphics manager; false while it has no device.
  bool Initialise(IGraphicsManager* graphics);

  InstancedQuadHandle CreateQuadItem(const FragmentMaterialHandle& material, uint32_t count) override {
    return quads_.CreateQuadItem(material, count);
  }
  void GetBounds(oVector4* low, oVector4* high) const override { quads_.GetBounds(low, high); }

  const InstancedQuads& Quads() const { return quads_; }

 private:
  InstancedQuads quads_;
  bool initialised_ = false;
};
