// RefineryManager: a ship's refinery registry. Every refinery module
// registers its object when it goes live (on every machine) and
// unregisters at shutdown; the last one registered is the current
// refinery. Listeners hear of refinery changes; the registry does not own
// them. Readiness phase 4 waits while any entry or listener remains.
//
// RefineryPanelSubscription is the holder's side of a listener
// subscription: start subscribes (the new entry before the old one goes),
// stop and destruction release it once.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/refinery.h"
#include "src/core/containers/array.h"

class RefineryManager final : public ComponentBase, public IRefineryRegistry {
 public:
  static constexpr const char* kClassName = "RefineryManager";
  static constexpr uint32_t kClassKey = 0x8450B8C4u;

  RefineryManager(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  void Register(const GameObjectHandle& refinery) override;
  void Unregister(const GameObjectHandle& refinery) override;
  void NotifyChanged(uint32_t flag) override;
  IRefinery* GetCurrentRefinery() const override;
  IModuleState* GetCurrentModuleState() const override;
  void AddListener(IRefineryListener* listener) override { listeners_.push_back(listener); }
  void RemoveListener(IRefineryListener* listener) override;

  uint32_t EntryCount() const { return entries_.Count(); }
  const std::vector<IRefineryListener*>& Listeners() const { return listeners_; }

 private:
  struct Entry {
    GameObjectHandle identity;
    GameObjectHandle stateHandle;
    GameObjectHandle refineryHandle;
  };
  oArray<Entry> entries_;
  std::vector<IRefineryListener*> listeners_;
};

// A holder's subscription of its listener to a registry.
class RefineryPanelSubscription {
 public:
  explicit RefineryPanelSubscription(IRefineryListener* listener) : listener_(listener) {}
  ~RefineryPanelSubscription() { Stop(); }
  RefineryPanelSubscription(const RefineryPanelSubscription&) = delete;
  RefineryPanelSubscription& operator=(const RefineryPanelSubscription&) = delete;

  void Start(IRefineryRegistry* registry);
  void Stop();
  bool Engaged() const { return member_.engaged; }

 private:
  IRefineryListener* listener_;
  RefineryListenerSubscription member_;
};
