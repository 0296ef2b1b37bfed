// Where the flight's objects are, for the flight's watch lines. Game thread.
#pragma once

#include <cmath>

#include "engine/objects/game_object.h"
#include "galaxy/systems/location_interface.h"

namespace flighttest {

// How far two live objects are apart (m); negative when either is not live
// or has no place.
inline double ObjectsApart(const GameObjectHandle& a, const GameObjectHandle& b) {
  const ILocation* one = a.IsLive() ? a.GetInterfacePlain<ILocation>() : nullptr;
  const ILocation* other = b.IsLive() ? b.GetInterfacePlain<ILocation>() : nullptr;
  if (one == nullptr || other == nullptr) return -1.0;
  oMatrix44 x, y;
  one->GetTransform(&x);
  other->GetTransform(&y);
  const oVector4 d = x.translation - y.translation;
  return std::sqrt(static_cast<double>(d.x() * d.x() + d.y() * d.y() + d.z() * d.z()));
}

}  // namespace flighttest
