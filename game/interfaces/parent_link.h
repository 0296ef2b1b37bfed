// IParentLink: the object a station module or part hangs on (its parent
// module, or the station for a part and for the root module). Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"

class IParentLink {
 public:
  static constexpr const char* kInterfaceName = "IParentLink";

  // Empty while the object hangs on nothing.
  virtual GameObjectHandle GetParent() const = 0;

 protected:
  ~IParentLink() = default;
};
