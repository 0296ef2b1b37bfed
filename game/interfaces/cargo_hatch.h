// ICargoHatch: the cargo hatch module through which units leave a ship (a
// minimal declaration for the ship modules to extend). Game thread.
#pragma once

#include <cstdint>

#include "game/interfaces/cargo_container.h"

class ICargoHatch {
 public:
  static constexpr const char* kInterfaceName = "ICargoHatch";

  // Queues a unit to be launched (the hatch removes it from the hold when
  // it goes).
  virtual void EjectUnit(const CargoEntry& unit, uint8_t flag) = 0;
  virtual bool IsOperational() const = 0;
  // The module's condition test at a level.
  virtual bool TestCondition(float level) const = 0;
  // A count of units held ready for the eject activity; -1 when none.
  virtual int32_t GetPendingEjectCount() const = 0;
  virtual void SetPendingEjectCount(int32_t count) = 0;
  virtual void RequestState(int32_t state) = 0;
  virtual void ClearStateRequest() = 0;
  virtual bool AreDoorsOpen() const = 0;
  // Queues one unit with its launch parameters (the cone in radians).
  virtual void QueueEject(float cone, uint32_t launchA, uint32_t launchB, const CargoEntry& unit, uint8_t flag,
                          uint32_t launchC) = 0;

 protected:
  ~ICargoHatch() = default;
};
