// ILocationState: the location state machine's interface as a location
// object offers it once its state machine runs, minimal for the location
// subsystem to extend. The front end only asks whether a location offers it
// (a location without it is not yet running its states). Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "src/core/text/string.h"

class ILocationState {
 public:
  static constexpr const char* kInterfaceName = "ILocationState";

  // The object the ship leaves hyperspace by (empty: none).
  virtual GameObjectHandle GetExitObject() const { return GameObjectHandle(); }
  // The current system's allegiance as the location names it, its
  // controlling faction's name (both empty when unknown) and the measure
  // the audio compares with its threshold for an independent system.
  virtual oStringA GetAllegianceName() const { return oStringA(); }
  virtual oStringA GetControllingFactionName() const { return oStringA(); }
  virtual float GetAllegianceMeasure() const { return 0.0f; }

 protected:
  ~ILocationState() = default;
};
