// IRootObjectProvider: what the application offers the game objects below
// it: the root game object, the replication context and the node of the
// application's core resources. The client registers it globally and in the
// root's overrides.
//
// Game thread. GetRootObject answers an empty handle while there is no root.
#pragma once

#include "engine/replication/game_object_handle.h"

class oNetObjectContext;
class ResourceOverlayNode;

class IRootObjectProvider {
 public:
  static constexpr const char* kInterfaceName = "IRootObjectProvider";
  virtual GameObjectHandle GetRootObject() const = 0;
  virtual oNetObjectContext* GetNetContext() const = 0;
  virtual ResourceOverlayNode* GetCoreResourceNode() const = 0;

 protected:
  ~IRootObjectProvider() = default;
};
