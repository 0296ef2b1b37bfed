// EnvmapInstancesComponent: the location's local environment map volumes
// (an EnvmapInstanceTable, m_envmapInstances) behind IEnvmapInstances, on the
// location's root object. Going live it takes the location's root lighting
// node (ILocationLighting, in its own object or the parents) for the table
// and joins its update pass, which rebuilds the volume list (highest
// priority first) whenever the table changed; a removal rebuilds it at
// once. Before it is live the table does not exist: adding answers
// kNoIndex and a point's node is null.
//
// Shutdown: not ready while the pass is joined (no text); then, while
// volumes are still registered, the container wait naming
// "m_envmapInstances".
//
// Threads: the kernel thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/objects/component_base.h"
#include "game/lighting/envmap_instances.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/array.h"

class ILocationLighting;

class IEnvmapInstances {
 public:
  static constexpr const char* kInterfaceName = "IEnvmapInstances";
  static constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

  virtual uint32_t AddInstance(const float size[3], const float offset[3], const float transform[4][4],
                               LightingRecord* record, uint32_t priority, uint32_t shape) = 0;
  virtual void RemoveInstance(uint32_t index) = 0;
  virtual void SetInstanceTransform(uint32_t index, const float transform[4][4]) = 0;
  virtual void SetInstanceEnvmap(uint32_t index, LightingRecord* record) = 0;
  virtual LightingNode* FindInstanceAt(const float point[3]) const = 0;

 protected:
  ~IEnvmapInstances() = default;
};

class EnvmapInstancesComponent final : public ComponentBase, public IEnvmapInstances {
 public:
  static constexpr const char* kClassName = "EnvmapInstancesComponent";
  static constexpr uint32_t kClassKey = 0x39F22340u;
  static constexpr uint32_t kPoolElements = 20;

  EnvmapInstancesComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~EnvmapInstancesComponent() override;

  // The location's lighting otherwise looked up (tests).
  void UseLighting(ILocationLighting* lighting);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  uint32_t AddInstance(const float size[3], const float offset[3], const float transform[4][4], LightingRecord* record,
                       uint32_t priority, uint32_t shape) override;
  void RemoveInstance(uint32_t index) override;
  void SetInstanceTransform(uint32_t index, const float transform[4][4]) override;
  void SetInstanceEnvmap(uint32_t index, LightingRecord* record) override;
  LightingNode* FindInstanceAt(const float point[3]) const override;

  // The pass: the volume list rebuilt when the table changed.
  bool Update(float dt);

  const EnvmapInstanceTable* Table() const { return table_.get(); }
  // The volume list as last rebuilt, highest priority first.
  const oArray<EnvmapVolumeDescription>& Volumes() const { return volumes_; }
  uint32_t Rebuilds() const { return rebuilds_; }

 private:
  static const UpdatePassInvoker& PassKey();
  void Rebuild();
  void Leave();

  ILocationLighting* lighting_ = nullptr;
  bool lookedUp_ = false;
  std::unique_ptr<EnvmapInstanceTable> table_;
  oArray<EnvmapVolumeDescription> volumes_;
  uint32_t rebuilds_ = 0;
  bool subscribed_ = false;
  UpdateSlot updateSlot_;
};
