// IGalaxyMapRoute: the galaxy map's route plotter as the map's view and
// renderer reach it: whether its search from the route origin reached a
// system, the route there and its cost, and this frame's route lines.
// Game thread.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "galaxy/model/system_address.h"

// One line the map draws between two systems (positions in light years).
struct RouteSegment {
  enum Kind : int32_t { kSearchWithinFuel = 0, kSearchBeyondFuel = 1, kRouteWithinFuel = 2, kRouteBeyondFuel = 3 };
  static constexpr int32_t kKinds = 4;
  float from[3];
  float to[3];
  int32_t kind;
};

class IGalaxyMapRoute {
 public:
  static constexpr const char* kInterfaceName = "IGalaxyMapRoute";

  virtual bool IsReached(SystemAddress destination) const = 0;
  // The search's origin first, `destination` last; empty when not reached.
  virtual void RouteTo(SystemAddress destination, std::list<SystemAddress>* out) const = 0;
  // The sum of the jumps' costs to `destination` without the penalty; -1
  // when the search never reached it.
  virtual float CostOf(SystemAddress destination) const { return (void)destination, -1.0f; }
  // This frame's lines: the plotted route's legs and the settled search
  // tree; null when the plotter draws none.
  virtual const std::vector<RouteSegment>* DrawnSegments() const { return nullptr; }

 protected:
  ~IGalaxyMapRoute() = default;
};
