// IShipMessages: a ship's message hub, through which its components post
// localisation tokens to the cockpit panels and others who listen. Game
// thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

// One who hears a ship's messages (a cockpit panel and the like).
class IShipMessageListener {
 public:
  virtual void OnShipMessage(int32_t channel, const oStringA& message) = 0;
  // A module malfunction of a kind (1-14) at the named hardpoint.
  virtual void OnShipMalfunction(int32_t type, const char* hardpointName) {
    (void)type;
    (void)hardpointName;
  }
  virtual void OnShipNotification(uint32_t a, uint32_t b) {
    (void)a;
    (void)b;
  }
  // A text key with an item's name (a module malfunction starts).
  virtual void OnShipNotice(const oStringA& key, const oStringA& itemName) {
    (void)key;
    (void)itemName;
  }

 protected:
  ~IShipMessageListener() = default;
};

// The ship's message hub: localisation tokens posted on a channel reach
// every listener in the order they were added, unless the hub is muted.
class IShipMessages {
 public:
  static constexpr const char* kInterfaceName = "IShipMessages";

  // Posts the message here.
  virtual void Broadcast(int32_t channel, const oStringA& message) = 0;
  // A listener added twice hears everything twice; removing takes the
  // first entry.
  virtual void AddListener(IShipMessageListener* listener) { (void)listener; }
  virtual void RemoveListener(IShipMessageListener* listener) { (void)listener; }
  // Posts the message on the machine with authority over the ship.
  virtual void PostRouted(int32_t channel, const oStringA& message) { Broadcast(channel, message); }
  // Reaches every listener, muted or not.
  virtual void NotifyListeners(uint32_t a, uint32_t b) {
    (void)a;
    (void)b;
  }
  virtual void SetMuted(bool muted) { (void)muted; }
  // Hands a text key and an item's name to every listener's notice.
  virtual void Notify(const oStringA& key, const oStringA& itemName) {
    (void)key;
    (void)itemName;
  }

 protected:
  ~IShipMessages() = default;
};
