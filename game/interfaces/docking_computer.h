// IDockingComputer: what the pilot's docking computer tells of the
// docking: its status code, 0 nothing to say, 1 in progress, 2 under
// attack, 3 approach the entrance, 4 slow down, 5 flight assist off, 6
// waiting in the queue; and how the ship's code hands the local player's
// ship to it. Implemented by the ship's docking computer component. Game
// thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"

class IDockingComputer {
 public:
  static constexpr const char* kInterfaceName = "IDockingComputer";

  virtual int32_t GetStatus() const = 0;
  // The local player's ship is to be docked at the station once it holds
  // still on the approach; Disengage gives control back and forgets it.
  virtual void Engage(const GameObjectHandle& station) { (void)station; }
  virtual void Disengage() {}
  virtual bool IsEngaged() const { return false; }
  virtual bool HasModule() const { return false; }
  virtual void SetVariant(int32_t value) { (void)value; }
  // The ship's docking was granted by the station, and it touched down.
  virtual void OnDockingGranted(const GameObjectHandle& station) { (void)station; }
  virtual void OnDocked() {}

 protected:
  ~IDockingComputer() = default;
};
