// IDroneTarget: an object a drone launcher can set its drones on, told
// which drone was just set on it (the launcher also gives the drone its
// target through IDrone). Objects that keep no record of the drones on them
// leave it unanswered. Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"

class IDroneTarget {
 public:
  static constexpr const char* kInterfaceName = "IDroneTarget";

  virtual void DroneSetOn(const GameObjectHandle& drone) { (void)drone; }

 protected:
  ~IDroneTarget() = default;
};
