// RoutNotifierComponent: decides when a capital ship is routed (RoutNotifier).
// Readiness phase 2 counts the ship's objective modules (slots whose
// category mask has bit 34, "CapShipObjective") and tells the music's mix
// conditions; the authority counts destroyed objectives (other machines
// send theirs there) and, once the count reaches the objectives and a
// listener is registered, sends the rout to every machine: the listeners
// run in registration order and the local player's cockpit raises the
// rout callout. The destroyed count is replicated ("uint32") and only
// grows; every further destroyed objective at or above the count routs
// again. Phase 4 tells the mix conditions that the objectives leave.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/remote_method.h"
#include "game/interfaces/rout_notifier.h"

class RoutNotifierComponent final : public ComponentBase, public RoutNotifier {
 public:
  static constexpr const char* kClassName = "RoutNotifierComponent";
  static constexpr uint32_t kClassKey = 0x5FA2E53Cu;
  static constexpr uint32_t kPoolElements = 1;
  // The category bit of objective modules.
  static constexpr uint64_t kObjectiveBit = uint64_t{1} << 34;

  RoutNotifierComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void GatherChangesAsAuthority() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  // RoutNotifier.
  void AddListener(IRoutListener* listener) override { listeners_.push_back(listener); }
  void RemoveListener(IRoutListener* listener) override;
  void ObjectiveDestroyed() override;
  void AddParticipants(const oArray<GameObjectHandle>& handles) override;
  bool IsParticipant(const GameObjectHandle& handle) const override;

  // The objective report's body on the authority.
  void OnObjectiveDestroyedRemote();
  // The rout's body on every machine.
  void Rout();

  uint32_t ObjectiveCount() const { return objectives_; }
  uint32_t DestroyedCount() const { return destroyed_; }

 private:
  IMixConditions* MixConditions() const { return LookupInterface<IMixConditions>(); }
  // Counts one destroyed objective here and routs at the threshold.
  void Count();
  void MarkDirty();

  TypedRemoteMethod<>* objective_ = nullptr;
  TypedRemoteMethod<>* rout_ = nullptr;
  std::vector<IRoutListener*> listeners_;
  uint32_t objectives_ = 0;
  uint32_t destroyed_ = 0;
  std::vector<GameObjectHandle> participants_;
};
