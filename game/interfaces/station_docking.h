// IStationDocking: a station's docking service as ship code uses it
// (minimal; the station's docking owner extends it). Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"

class IStationDocking {
 public:
  static constexpr const char* kInterfaceName = "IStationDocking";

  // The first live pad of the station whose object answers the hangar
  // interface, with that hangar claimed; an empty handle when none.
  virtual GameObjectHandle TakePadWithFreeHangar() = 0;

 protected:
  ~IStationDocking() = default;
};
