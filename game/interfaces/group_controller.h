// IGroupController: an AI group as others read it (minimal; the AI
// subsystem extends it): the set of its members' handles. Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/sensor_contacts.h"
#include "src/core/containers/hash_map.h"

using GroupMemberSet = oHashSet<GameObjectHandle, ContactHandleTraits>;

class IGroupController {
 public:
  static constexpr const char* kInterfaceName = "IGroupController";

  virtual const GroupMemberSet& GetMembers() const = 0;

 protected:
  ~IGroupController() = default;
};
