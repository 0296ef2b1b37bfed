// The services a ship in supercruise works with (declared here with the
// operations supercruise uses; the subsystems that own them extend them):
// the fuel service that asks its consumers for fuel, a module's working
// state, the interdiction state, a frame shift cloud and the wake it leads
// to, the supercruise random events, and what leaving supercruise works
// with: the ship's transition, an object's placement, the hull's
// integrity, modules exempt from damage, damage reports and the flight
// transition's sounds. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/body_frame_location.h"
#include "src/core/text/string.h"

// One who draws fuel: given an amount and the fuel available, answers the
// fuel it takes (0 when it takes none).
class IFuelConsumer {
 public:
  virtual float CheckFuel(float amount, float available) = 0;

 protected:
  ~IFuelConsumer() = default;
};

class IFuelService {
 public:
  static constexpr const char* kInterfaceName = "IFuelService";

  virtual void AddConsumer(IFuelConsumer* consumer) = 0;
  virtual void RemoveConsumer(IFuelConsumer* consumer) = 0;

 protected:
  ~IFuelService() = default;
};

// A ship module's state.
class IModuleStatus {
 public:
  static constexpr const char* kInterfaceName = "IModuleStatus";

  virtual bool IsWorking() const = 0;

 protected:
  ~IModuleStatus() = default;
};

// A ship's part in an interdiction.
class IInterdiction {
 public:
  static constexpr const char* kInterfaceName = "IInterdiction";

  virtual bool IsInterdictionActive() const = 0;
  // This ship is the one pulling the other out.
  virtual bool IsInterdictor() const { return false; }

 protected:
  ~IInterdiction() = default;
};

// The wake a frame shift cloud leads to: where it goes and what it holds.
class IHyperspaceWake {
 public:
  static constexpr const char* kInterfaceName = "IHyperspaceWake";

  // The destination's id (0: none).
  virtual uint64_t GetId() const = 0;
  virtual BodyFrameLocation GetLocation() const = 0;
  // The ship value the wake holds (two words; false when it holds none).
  virtual bool GetShipValue(uint32_t out[2]) const {
    (void)out;
    return false;
  }
  // What a computer-controlled ship's wake is given as it leaves: the ship's
  // record (item name) and role, its value, where it went and the two
  // interdiction flags.
  virtual void SetShipRecord(const oStringA& shipItem, const oStringA& role) {
    (void)shipItem;
    (void)role;
  }
  virtual void SetShipValue(uint64_t value) { (void)value; }
  virtual void SetLocation(const BodyFrameLocation& location) { (void)location; }
  virtual void SetSecondFlag(bool value) { (void)value; }
  virtual void SetFirstFlag(bool value) { (void)value; }

 protected:
  ~IHyperspaceWake() = default;
};

// A frame shift cloud: a ship arriving or leaving.
class IHyperspaceCloud {
 public:
  static constexpr const char* kInterfaceName = "IHyperspaceCloud";

  virtual bool IsHidden() const = 0;
  // The wake of the linked object (null when none).
  virtual IHyperspaceWake* GetWake() const { return nullptr; }
  virtual GameObjectHandle GetLinkedHandle() const { return GameObjectHandle(); }
  virtual void SetLinkedHandle(const GameObjectHandle& handle) { (void)handle; }

 protected:
  ~IHyperspaceCloud() = default;
};

// The ship's supercruise random events.
class ISupercruiseEvents {
 public:
  static constexpr const char* kInterfaceName = "ISupercruiseEvents";

  // The ship dropped at the location record of that id.
  virtual void OnDropAtLocation(uint32_t id) = 0;

 protected:
  ~ISupercruiseEvents() = default;
};

// The ship's transition out of supercruise: the object that carries it
// through, a transition asked for and not yet begun, and the exit's start.
class IShipTransition {
 public:
  static constexpr const char* kInterfaceName = "IShipTransition";
  virtual void CancelPending() = 0;
  virtual GameObjectHandle GetTransitionObject() const = 0;
  virtual void StartExit() = 0;

 protected:
  ~IShipTransition() = default;
};

// Where an object is placed: a body address and a frame.
class ILocationPlacement {
 public:
  static constexpr const char* kInterfaceName = "ILocationPlacement";
  virtual void SetPlacement(const BodyFrameLocation& location) = 0;

 protected:
  ~ILocationPlacement() = default;
};

// The hull's integrity, 1 whole to 0 gone.
class IHullIntegrity {
 public:
  static constexpr const char* kInterfaceName = "IHullIntegrity";
  virtual float GetIntegrity() const = 0;

 protected:
  ~IHullIntegrity() = default;
};

// A module that answers this takes no damage from an emergency drop.
class IModuleExemption {
 public:
  static constexpr const char* kInterfaceName = "IModuleExemption";
  virtual bool IsExempt() const { return true; }

 protected:
  ~IModuleExemption() = default;
};

// Damage done to a ship, for those who keep its record.
class IDamageEvents {
 public:
  static constexpr const char* kInterfaceName = "IDamageEvents";
  virtual void Report(const GameObjectHandle& ship, float amount, const char* reason) = 0;

 protected:
  ~IDamageEvents() = default;
};

// The sounds of the flight transitions: the emergency stop and the
// transition under way (0: none).
class IFlightTransitionAudio {
 public:
  static constexpr const char* kInterfaceName = "IFlightTransitionAudio";
  virtual void EmergencyStop() = 0;
  virtual void SetTransition(int32_t transition) = 0;

 protected:
  ~IFlightTransitionAudio() = default;
};
