// IModuleHitLayout: where a ship's modules lie for damage. Each module that
// registers is bound to the first free sphere of the ship's external and
// internal layouts named after its slot; a hit on the hull (a point) picks
// one of the modules whose external sphere holds the point, a hit that
// penetrates (a segment) one whose internal sphere it passes through,
// weighted towards spheres whose centre lies closer. Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/vector.h"

class IModuleHitLayout {
 public:
  static constexpr const char* kInterfaceName = "IModuleHitLayout";

  // Binds the module to layout entries; answers the centre (x, y, z, 0) of
  // its internal sphere, else of its external one, else zero. A module
  // registered before is unregistered first.
  virtual oVector4 RegisterModule(const GameObjectHandle& module) = 0;
  // Frees the module's entries and drops its spheres.
  virtual void UnregisterModule(const GameObjectHandle& module) = 0;
  // Empty when no sphere is hit.
  virtual GameObjectHandle PickModuleAtPoint(const oVector4& point) = 0;
  virtual GameObjectHandle PickModuleAlongSegment(const oVector4& start, const oVector4& end) = 0;
  // A uniform pick among the modules placed in the external layout.
  virtual GameObjectHandle PickRandomModule() = 0;

 protected:
  ~IModuleHitLayout() = default;
};
