// ILocationState: the location state machine's interface as a location
// object offers it once its state machine runs, minimal for the location
// subsystem to extend. The front end only asks whether a location offers it
// (a location without it is not yet running its states). Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"

class ILocationState {
 public:
  static constexpr const char* kInterfaceName = "ILocationState";

  // The object the ship leaves hyperspace by (empty: none).
  virtual GameObjectHandle GetExitObject() const { return GameObjectHandle(); }

 protected:
  ~ILocationState() = default;
};
