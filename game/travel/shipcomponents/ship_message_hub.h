// ShipMessageHubComponent (key 0x531FA1BF): the ship's message hub
// IShipMessages. Posts reach the listeners in the order they were added
// unless the hub is muted; PostRouted sends the post as a remote method
// (channel byte, text) that runs on the machine with authority over the
// ship (and here too when this machine is among the call's targets);
// NotifyListeners and Notify reach every listener, muted or not. Every readiness
// phase passes; there is no per-frame update.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/remote_method.h"
#include "game/interfaces/ship_messages.h"

class ShipMessageHubComponent final : public ComponentBase, public IShipMessages {
 public:
  static constexpr const char* kClassName = "ShipMessageHubComponent";
  static constexpr uint32_t kClassKey = 0x531FA1BFu;
  // Run on the authority.
  static constexpr uint32_t kPostRoute = 8;

  ShipMessageHubComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;

  // IShipMessages (Broadcast is the hub's post).
  void Broadcast(int32_t channel, const oStringA& message) override;
  void AddListener(IShipMessageListener* listener) override;
  void RemoveListener(IShipMessageListener* listener) override;
  void PostRouted(int32_t channel, const oStringA& message) override;
  void NotifyListeners(uint32_t a, uint32_t b) override;
  void Notify(const oStringA& key, const oStringA& itemName) override;
  void SetMuted(bool muted) override { muted_ = muted; }

  bool IsMuted() const { return muted_; }
  size_t ListenerCount() const { return listeners_.size(); }

 private:
  TypedRemoteMethod<uint8_t, oStringA>* post_ = nullptr;
  std::vector<IShipMessageListener*> listeners_;
  bool muted_ = false;
};
