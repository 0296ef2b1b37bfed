/*
 * Fans ship messages, notifications and notices out to listeners held as plain pointers, which the
 * hub does not own. A routed post ends in the same Broadcast as a local one, so the mute flag that
 * counts is that of the delivering machine.
 */
#include "game/travel/shipcomponents/ship_message_hub.h"

#include <algorithm>
#include <functional>

#include "engine/objects/message_dispatcher.h"

void ShipMessageHubComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShipMessages>(registry, this, clearing);
}

void ShipMessageHubComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  post_ = dispatcher.AddRemoteHandler<uint8_t, oStringA>(
      1, kPostRoute,
      std::function<void(const uint8_t&, const oStringA&)>(
          [this](const uint8_t& channel, const oStringA& text) { Broadcast(channel, text); }));
}

void ShipMessageHubComponent::Broadcast(int32_t channel, const oStringA& message) {
  if (muted_) return;
  // A listener may leave while it hears: the list is walked as it was.
  const std::vector<IShipMessageListener*> listeners = listeners_;
  // A listener removed during the pass is still called from the copy, so it must live until the
  // pass ends; one added is first reached by the next pass.
  for (IShipMessageListener* listener : listeners) listener->OnShipMessage(channel, message);
}

void ShipMessageHubComponent::AddListener(IShipMessageListener* listener) {
  if (listener != nullptr) listeners_.push_back(listener);
}

void ShipMessageHubComponent::RemoveListener(IShipMessageListener* listener) {
  // Only the first match goes, so a listener added twice hears twice and needs two removals.
  const auto found = std::find(listeners_.begin(), listeners_.end(), listener);
  if (found != listeners_.end()) listeners_.erase(found);
}

void ShipMessageHubComponent::PostRouted(int32_t channel, const oStringA& message) {
  // Without a registered method this machine is the only one.
  const bool here = post_ == nullptr || post_->Call(static_cast<uint8_t>(channel), message);
  // The channel is cut to a byte here as on the remote path, so 300 arrives as 44 either way.
  if (here) Broadcast(static_cast<uint8_t>(channel), message);
}

void ShipMessageHubComponent::NotifyListeners(uint32_t a, uint32_t b) {
  const std::vector<IShipMessageListener*> listeners = listeners_;
  for (IShipMessageListener* listener : listeners) listener->OnShipNotification(a, b);
}

void ShipMessageHubComponent::Notify(const oStringA& key, const oStringA& itemName) {
  const std::vector<IShipMessageListener*> listeners = listeners_;
  for (IShipMessageListener* listener : listeners) listener->OnShipNotice(key, itemName);
}
