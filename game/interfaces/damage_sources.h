// IDamageSources: who last damaged an object (a module, the cockpit): its
// two damage sources, empty when none. Declared minimal for the modules'
// damage model to implement. Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"

class IDamageSources {
 public:
  static constexpr const char* kInterfaceName = "IDamageSources";
  virtual void GetDamageSources(GameObjectHandle* first, GameObjectHandle* second) const = 0;

 protected:
  ~IDamageSources() = default;
};
