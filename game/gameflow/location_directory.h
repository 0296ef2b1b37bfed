// ILocationDirectory: the directory of active locations as the locations
// reach it: they register when they go live and leave when they stop,
// report their moves (the overlap update), hand back their islands and
// publish their session changes to the directory's subscribers.
//
// Game thread.
#pragma once

#include "game/gameflow/server_admin_register.h"
#include "game/interfaces/hosted_location.h"

class Location;

class ILocationDirectory {
 public:
  static constexpr const char* kInterfaceName = "ILocationDirectory";

  virtual void Register(Location& location) = 0;
  virtual void Unregister(Location& location) = 0;
  virtual void UpdateOverlaps(Location& location) = 0;
  virtual void ReleaseIsland(const std::shared_ptr<IslandClaim>& island) = 0;
  // Subscribers raise change.pending while they still have objects to move.
  virtual void PublishSessionChange(Location& location, SessionChange& change) = 0;

 protected:
  ~ILocationDirectory() = default;
};
