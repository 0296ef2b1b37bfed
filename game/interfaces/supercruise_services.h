// The services a ship in supercruise works with (declared here with the
// operations supercruise uses; the subsystems that own them extend them):
// the fuel service that asks its consumers for fuel, a module's working
// state, the interdiction state, a frame shift cloud and the wake it leads
// to, and the supercruise random events. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/body_frame_location.h"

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
