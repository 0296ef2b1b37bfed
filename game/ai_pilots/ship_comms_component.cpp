/*
 * Carries a pilot's messages out to the ship's chat and chatter, and hands each text that comes in
 * to the registered listeners. OnAttached looks the two services up, OnActivated hooks this object
 * to the chat, and Unhook releases it on deactivation or destruction, whichever comes first.
 * Listeners are plain pointers that are not owned, so one must be removed before it is destroyed.
 */
#include "game/ai_pilots/ship_comms_component.h"

#include <algorithm>

#include "galaxy/systems/game_services.h"

ShipCommsComponent::~ShipCommsComponent() { Unhook(); }

void ShipCommsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShipComms>(registry, this, clearing);
  RegisterInterface<IChatterSpeaker>(registry, this, clearing);
}

void ShipCommsComponent::OnAttached() {
  chat_ = LookupInterface<ITextChat>();
  chatter_ = LookupInterface<IChatter>();
}

void ShipCommsComponent::OnActivated() {
  if (chat_ == nullptr || hooked_) return;
  chat_->AddListener(this);
  hooked_ = true;
}

void ShipCommsComponent::OnDeactivated() { Unhook(); }

// The flag lets this run twice: after a deactivation the destructor calls it again and the chat is
// not touched.
void ShipCommsComponent::Unhook() {
  if (!hooked_) return;
  hooked_ = false;
  if (chat_ != nullptr) chat_->RemoveListener(this);
}

void ShipCommsComponent::SendToShip(const GameObjectHandle& target, int32_t kind, const char* text,
                                    const GameObjectHandle& about) {
  if (chat_ != nullptr) chat_->SendTo(target, kind, oStringA(text != nullptr ? text : ""), about);
}

void ShipCommsComponent::Broadcast(int32_t kind, const char* text, const GameObjectHandle& about) {
  if (chat_ != nullptr) chat_->SendToParticipants(kind, oStringA(text != nullptr ? text : ""), about);
}

void ShipCommsComponent::AddListener(IShipCommsListener* listener) {
  if (listener == nullptr || std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return;
  listeners_.push_back(listener);
}

void ShipCommsComponent::RemoveListener(IShipCommsListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void ShipCommsComponent::Say(const char* event, const GameObjectHandle& recipient) {
  if (chatter_ != nullptr && event != nullptr) chatter_->Say(event, recipient);
}

void ShipCommsComponent::OnTextChat(const GameObjectHandle& from, int32_t kind, const oStringA& text,
                                    const GameObjectHandle&) {
  // SendToShip and Broadcast send a null text as an empty string; here an empty one becomes null
  // again.
  const char* said = text.IsEmpty() ? nullptr : text.Text();
  // A listener may leave (or add another) while it hears the message.
  const std::vector<IShipCommsListener*> told = listeners_;
  // Walking the copy keeps the iterators valid when a call changes listeners_. A listener added
  // meanwhile first hears the next message.
  for (IShipCommsListener* listener : told) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) continue;
    listener->OnCommsMessage(from, kind, said);
  }
}
