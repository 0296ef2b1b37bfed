// IVisualSensor: the ship's visual sensor, which keeps tracking hostile
// ships in front of it while it sees them or their drives and thrusters:
//   FindNearerVisualContact  replaces the outputs with a tracked ship nearer
//                            than *bestSquared (its last seen position, its
//                            current velocity); with jitter each squared
//                            distance gains u^2, u uniform in [0, 500);
//   HasLineOfSight           whether the path to the object is clear;
//   IsPathClear              whether a ray from `from` to `to` reaches the
//                            object (or the ship its module is fitted to)
//                            before anything else.
// Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/vector.h"

class IVisualSensor {
 public:
  static constexpr const char* kInterfaceName = "IVisualSensor";

  virtual bool FindNearerVisualContact(oVector4* position, oVector4* velocity, GameObjectHandle* handle, bool jitter,
                                       float* bestSquared) const = 0;
  virtual bool HasLineOfSight(const GameObjectHandle& handle) const = 0;
  virtual bool IsPathClear(const oVector4& from, const oVector4& to, const GameObjectHandle& handle) const = 0;

 protected:
  ~IVisualSensor() = default;
};
