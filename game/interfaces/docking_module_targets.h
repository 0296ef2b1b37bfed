// DockingModuleTargets: a docking module's aim targets: the group object
// whose members the searchlights of its object may sweep over. Declared
// here, minimal, for the docking module to extend. Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"

class DockingModuleTargets {
 public:
  static constexpr const char* kInterfaceName = "DockingModuleTargets";

  // The group object (empty: none).
  virtual GameObjectHandle GetAimGroup() const = 0;

 protected:
  ~DockingModuleTargets() = default;
};
