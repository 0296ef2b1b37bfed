/*
 * Keeps an ordered list of systems and answers questions about it by linear search from the front.
 */
#include "game/maps/player/plotted_route_component.h"

#include <algorithm>

// A system that is not on the route empties the whole list.
void PlottedRouteComponent::DropUntil(SystemAddress system) {
  while (!route_.empty() && route_.front() != system) route_.pop_front();
}

void PlottedRouteComponent::Assign(const std::list<SystemAddress>& route) {
  // A copy first: the route given may be this one.
  std::list<SystemAddress> copy(route);
  route_.swap(copy);
}

SystemAddress PlottedRouteComponent::GetNextAfter(SystemAddress system) const {
  const auto found = std::find(route_.begin(), route_.end(), system);
  // An unknown system and the last stop both give a default address.
  if (found == route_.end()) return SystemAddress();
  const auto next = std::next(found);
  return next != route_.end() ? *next : SystemAddress();
}

bool PlottedRouteComponent::Contains(SystemAddress system) const {
  return std::find(route_.begin(), route_.end(), system) != route_.end();
}
