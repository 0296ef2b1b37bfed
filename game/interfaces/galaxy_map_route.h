// IGalaxyMapRoute: the galaxy map's route plotter as the map's view reaches
// it: whether its search from the route origin reached a system, the route
// there and its cost. Game thread.
#pragma once

#include <list>

#include "galaxy/model/system_address.h"

class IGalaxyMapRoute {
 public:
  static constexpr const char* kInterfaceName = "IGalaxyMapRoute";

  virtual bool IsReached(SystemAddress destination) const = 0;
  // The search's origin first, `destination` last; empty when not reached.
  virtual void RouteTo(SystemAddress destination, std::list<SystemAddress>* out) const = 0;
  // The sum of the jumps' costs to `destination` without the penalty; -1
  // when the search never reached it.
  virtual float CostOf(SystemAddress destination) const { return (void)destination, -1.0f; }

 protected:
  ~IGalaxyMapRoute() = default;
};
