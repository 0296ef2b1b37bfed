// ShipCommsComponent ("ShipComms"): a computer-flown ship's comms as its
// pilot and behaviours use them (IShipComms, IChatterSpeaker), over the
// ship's text chat (ITextChat) and radio chatter (IChatter):
//   SendToShip  the chat's SendTo: the message kind, the text (empty for
//               none) and the handle it is about as the extra
//   Broadcast   the chat's SendToParticipants
//   listeners   hear every text the ship's chat delivers: the sender, the
//               kind and the text (null for an empty one), in the order
//               they were added, each held once; one removed while the
//               others hear a message is not told it
//   Say         the chatter's Say of the event's category to the
//               recipient (empty: everyone)
// The chat and chatter are found on the ship when the component is
// attached; without a chat nothing is sent or heard, without a chatter
// nothing is said. Its chat listener is held while it is active.
// No record. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/ship_comms.h"
#include "game/interfaces/text_chat.h"
#include "src/core/app/factory_registry.h"

class IChatter;

class ShipCommsComponent final : public ComponentBase,
                                 public IShipComms,
                                 public IChatterSpeaker,
                                 private ITextChatListener {
 public:
  static constexpr const char* kClassName = "ShipComms";
  static constexpr uint32_t kClassKey = ClassKeyOf(kClassName);
  static constexpr uint32_t kPoolElements = 20;

  ShipCommsComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~ShipCommsComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  // IShipComms.
  void SendToShip(const GameObjectHandle& target, int32_t kind, const char* text,
                  const GameObjectHandle& about) override;
  void Broadcast(int32_t kind, const char* text, const GameObjectHandle& about) override;
  void AddListener(IShipCommsListener* listener) override;
  void RemoveListener(IShipCommsListener* listener) override;

  // IChatterSpeaker.
  void Say(const char* event, const GameObjectHandle& recipient) override;

  size_t ListenerCount() const { return listeners_.size(); }

 private:
  void OnTextChat(const GameObjectHandle& from, int32_t kind, const oStringA& text,
                  const GameObjectHandle& extra) override;
  void Unhook();

  ITextChat* chat_ = nullptr;
  IChatter* chatter_ = nullptr;
  bool hooked_ = false;
  std::vector<IShipCommsListener*> listeners_;
};
