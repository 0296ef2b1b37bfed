// IGalaxyMapRoute: the galaxy map's route plotter as the map's view reaches
// it: whether its search from the route origin reached a system, and the
// route there. Game thread.
#pragma once

#include <list>

#include "galaxy/model/system_address.h"

class IGalaxyMapRoute {
 public:
  static constexpr const char* kInterfaceName = "IGalaxyMapRoute";

  virtual bool IsReached(SystemAddress destination) const = 0;
  // The search's origin first, `destination` last; empty when not reached.
  virtual void RouteTo(SystemAddress destination, std::list<SystemAddress>* out) const = 0;

 protected:
  ~IGalaxyMapRoute() = default;
};
