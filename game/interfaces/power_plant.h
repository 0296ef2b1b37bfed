// IPowerPlant and IPowerDistributor: a ship's power plant and the
// distributor that shares its output among the channels ("Engines" and the
// others), as the ship's components ask of them (declared minimal here for
// the ship modules' power plant to extend). Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"

class IPowerDistributor {
 public:
  static constexpr const char* kInterfaceName = "IPowerDistributor";

  // Whether the channel can pay the energy cost now.
  virtual bool CanPay(int32_t channel, float cost) const = 0;
  // The channel's share of the distributor's output (0..1).
  virtual float GetShare(int32_t channel) const = 0;

 protected:
  ~IPowerDistributor() = default;
};

// A module's power state: whether it works and whether it is switched on
// (a ship's drive module answers for its engines).
class IModulePower {
 public:
  static constexpr const char* kInterfaceName = "IModulePower";

  virtual bool IsFunctional() const = 0;
  // Switched on.
  virtual bool IsEnabled() const = 0;

 protected:
  ~IModulePower() = default;
};

class IPowerPlant {
 public:
  static constexpr const char* kInterfaceName = "IPowerPlant";
  static constexpr const char* kEnginesChannel = "Engines";

  // The ship's distributor; null while it has none.
  virtual IPowerDistributor* GetDistributor() = 0;
  // The channel's id by name; -1 for a name the plant does not know.
  virtual int32_t GetChannelId(const char* name) const = 0;
  // Moves the module's power priority one step towards last served
  // (Increment) or first served (Decrement), wrapping at the ends.
  virtual void IncrementPriority(const GameObjectHandle& module) { (void)module; }
  virtual void DecrementPriority(const GameObjectHandle& module) { (void)module; }

 protected:
  ~IPowerPlant() = default;
};

// The switch and power state of a module that can be switched on and off.
// The setters act only on the module's authority.
class IModulePowerState {
 public:
  static constexpr const char* kInterfaceName = "IModulePowerState";
  enum State : int32_t {
    kDestroyed = 0,
    kHeld = 1,
    kOff = 2,
    kHeatShutdown = 3,
    kUnpowered = 4,
    kBooting = 5,
    kOn = 6,
  };

  virtual int32_t State() const = 0;
  // Leaves Held, then sets the pilot's switch.
  virtual void SetSwitch(bool on) = 0;
  // Freezes the state at Held with the switch off.
  virtual void Hold() = 0;

 protected:
  ~IModulePowerState() = default;
};

// Offered by a module that produces power; the pilot's toggle leaves a
// live one switched as it is.
class IPowerSource {
 public:
  static constexpr const char* kInterfaceName = "IPowerSource";

 protected:
  ~IPowerSource() = default;
};
