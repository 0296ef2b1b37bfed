// IDamageEventService: the vessel's record of who took part in damaging it
// and of its objective modules' destruction (for its mission and reward
// logic). Declared minimal for the vessel's owner to implement. Game
// thread.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "src/core/containers/array.h"

class IDamageEventService {
 public:
  static constexpr const char* kInterfaceName = "IDamageEventService";

  // The objects a dose names as involved in it.
  virtual void ReportInvolved(const oArray<GameObjectHandle>& involved) = 0;
  // An objective module of the vessel was destroyed.
  virtual void ReportObjectiveDestroyed(const GameObjectHandle& module) = 0;

 protected:
  ~IDamageEventService() = default;
};
