// IPlottedRoute: the route the player plotted on the galaxy map, kept on
// the player character: the star systems from the next one to the
// destination, in order (a system may stand in it more than once). The
// HUD, the station and location code and the map read it. Game thread.
#pragma once

#include <list>

#include "galaxy/model/system_address.h"

class IPlottedRoute {
 public:
  static constexpr const char* kInterfaceName = "IPlottedRoute";

  virtual void Clear() = 0;
  // Drops systems from the front until the front is `system` (which stays)
  // or the route is empty.
  virtual void DropUntil(SystemAddress system) = 0;
  virtual void Assign(const std::list<SystemAddress>& route) = 0;
  // Front to back.
  virtual const std::list<SystemAddress>& GetRoute() const = 0;
  // The last system; 0 for an empty route.
  virtual SystemAddress GetDestination() const = 0;
  // The system after the first occurrence of `system`; 0 when it is absent
  // or the destination.
  virtual SystemAddress GetNextAfter(SystemAddress system) const = 0;
  virtual bool Contains(SystemAddress system) const = 0;

 protected:
  ~IPlottedRoute() = default;
};
