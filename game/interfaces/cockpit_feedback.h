// The ship's cockpit feedback and its modules' impacts as the cockpit
// camera's shake reads them (levels 0 to 1); the binder that gives the
// hyperspace ship its real ship's feedback values; the ship's events and
// the listeners that hear them. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"

class ICockpitFeedback {
 public:
  static constexpr const char* kInterfaceName = "ICockpitFeedback";
  virtual float GetCockpitShakeLevel() const = 0;

 protected:
  ~ICockpitFeedback() = default;
};

class IModuleImpact {
 public:
  static constexpr const char* kInterfaceName = "IModuleImpact";
  virtual float GetImpactShakeLevel() const = 0;

 protected:
  ~IModuleImpact() = default;
};

// Copies the real ship's feedback parameters and heat onto the object the
// cockpit rides while the ship is in hyperspace.
class CockpitFeedbackBinder {
 public:
  static constexpr const char* kInterfaceName = "CockpitFeedbackBinder";
  virtual void BindShip(const GameObjectHandle& ship) = 0;

 protected:
  ~CockpitFeedbackBinder() = default;
};

// One event of a ship: the object it is about, two values and a second
// object.
struct ShipEvent {
  GameObjectHandle subject;
  uint32_t kind = 0;
  uint32_t value = 0;
  GameObjectHandle other;
};

class IShipEventListener {
 public:
  virtual void OnShipEvent(const ShipEvent& event) = 0;

 protected:
  ~IShipEventListener() = default;
};

// The ship's event hub: a notified event reaches every listener.
class IShipEventHub {
 public:
  static constexpr const char* kInterfaceName = "IShipEventHub";

  // Objects the hub is told to hold, let go of and drop; a hub that keeps
  // none ignores them.
  virtual void HoldObject(const GameObjectHandle& object) { (void)object; }
  virtual void ReleaseObject(const GameObjectHandle& object) { (void)object; }
  virtual void AddListener(IShipEventListener* listener) = 0;
  virtual void RemoveListener(IShipEventListener* listener) = 0;
  virtual void Notify(const ShipEvent& event) = 0;
  virtual void DropObject(const GameObjectHandle& object) { (void)object; }

 protected:
  ~IShipEventHub() = default;
};
