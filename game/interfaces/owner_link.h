// IOwnerLink: which object is responsible for this one (asked when kills,
// crimes and rewards are credited); IOwnerSource: an object that names the
// owner of the objects below it when no ship above them does (declared
// here, minimal, for its owners to implement). Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"

class IOwnerLink {
 public:
  static constexpr const char* kInterfaceName = "IOwnerLink";

  // Empty when nobody is responsible.
  virtual void GetOwner(GameObjectHandle* out) const = 0;

 protected:
  ~IOwnerLink() = default;
};

class IOwnerSource {
 public:
  static constexpr const char* kInterfaceName = "IOwnerSource";

  virtual GameObjectHandle GetOwner() const = 0;

 protected:
  ~IOwnerSource() = default;
};
