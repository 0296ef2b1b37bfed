// The ship's text communication and chatter as the AI pilot uses them: a
// message of a kind to one ship or to everyone, the listeners that hear
// every message delivered to the ship, and a chatter event said by the
// ship's chatter table (a line picked by chance) to one ship or to
// everyone. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"

// One who hears the messages delivered to a ship: the sending ship, the
// message kind and its text (null for none).
class IShipCommsListener {
 public:
  virtual void OnCommsMessage(const GameObjectHandle& sender, int32_t kind, const char* text) = 0;

 protected:
  ~IShipCommsListener() = default;
};

class IShipComms {
 public:
  static constexpr const char* kInterfaceName = "IShipComms";

  virtual void SendToShip(const GameObjectHandle& target, int32_t kind, const char* text,
                          const GameObjectHandle& about) = 0;
  virtual void Broadcast(int32_t kind, const char* text, const GameObjectHandle& about) = 0;
  // A listener hears every message delivered to the ship until removed.
  virtual void AddListener(IShipCommsListener* listener) { (void)listener; }
  virtual void RemoveListener(IShipCommsListener* listener) { (void)listener; }

 protected:
  ~IShipComms() = default;
};

class IChatterSpeaker {
 public:
  static constexpr const char* kInterfaceName = "IChatterSpeaker";

  // recipient empty: said to everyone.
  virtual void Say(const char* event, const GameObjectHandle& recipient) = 0;

 protected:
  ~IChatterSpeaker() = default;
};
