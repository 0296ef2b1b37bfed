// The ambient spawner of a ship as the group spawners and the spawner reach
// each other and the places around the ship:
//   IAmbientSpawner  told when a group spawner has started (a started
//                    group holds back the spawner's interdiction);
//   IAsteroidField   the asteroid field of a body or ring frame: whether
//                    any asteroid lies within a radius of a point.
// Game thread.
#pragma once

#include "src/core/maths/vector.h"

class IAmbientSpawner {
 public:
  static constexpr const char* kInterfaceName = "IAmbientSpawner";
  virtual void NotifyGroupStarted() = 0;

 protected:
  ~IAmbientSpawner() = default;
};

class IAsteroidField {
 public:
  static constexpr const char* kInterfaceName = "IAsteroidField";
  // Searches the field's index under its reader lock.
  virtual bool AnyAsteroidWithin(const oVector4& centre, float radius) const = 0;

 protected:
  ~IAsteroidField() = default;
};
