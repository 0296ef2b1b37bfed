// IStationSecurity: a station's response to ships that commit docking
// offences around it: a ship is marked as an offender when its offence
// turns minor, and cleared once its offences have drained. Declared
// minimal here for the station's security owner to extend. Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"

class IStationSecurity {
 public:
  static constexpr const char* kInterfaceName = "IStationSecurity";

  virtual void MarkOffender(const GameObjectHandle& ship) = 0;
  virtual void ClearOffender(const GameObjectHandle& ship) = 0;

 protected:
  ~IStationSecurity() = default;
};
