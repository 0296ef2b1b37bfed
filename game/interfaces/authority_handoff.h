// The authority hand-off of an object that moves between locations:
//   IAuthorityHandoff  two flags other code sets directly: kill the object
//                      instead of moving it when its island migrates, and
//                      pin its authority where it is;
//   IAuthorityScore    how long a silent authority machine is kept (seconds)
//                      and how well a machine suits the object (0 to 1),
//                      declared with the game objects that keep it;
//   IShipCombat        the object a ship's combat component tracks and the
//                      pilot's selected target (declared here, minimal,
//                      for the ship components to extend).
// Game thread.
#pragma once

#include "engine/net/machine_handle.h"
#include "engine/objects/authority_score.h"
#include "engine/replication/game_object_handle.h"

class IAuthorityHandoff {
 public:
  static constexpr const char* kInterfaceName = "IAuthorityHandoff";

  bool killOnMigration = false;
  bool pinned = false;

 protected:
  ~IAuthorityHandoff() = default;
};

class IShipCombat {
 public:
  static constexpr const char* kInterfaceName = "IShipCombat";
  // The tracked object (empty when none).
  virtual GameObjectHandle GetTrackedObject() const = 0;
  // The target the pilot selected (a ship, or a part of one; empty when
  // none).
  virtual GameObjectHandle GetSelectedTarget() const { return GameObjectHandle(); }

 protected:
  ~IShipCombat() = default;
};
