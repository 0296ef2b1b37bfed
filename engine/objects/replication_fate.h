// IReplicationFate: what a component decides for its object in
// replication: the fate when the object's authority leaves its sessions
// (0 or 1 kill, 2 claim and join the sessions put in the list, 3 keep it on
// this machine alone), and the weight with which an object of another
// authority is announced to a machine joining a session (only above 0).
// A game object asks the component that registers this interface; without
// one it answers 1 and 0.0.
#pragma once

#include <cstdint>

#include "engine/replication/session.h"

class IReplicationFate {
 public:
  static constexpr const char* kInterfaceName = "IReplicationFate";
  virtual int32_t ChooseFate(int32_t reason, SessionList& sessions) = 0;
  virtual float GetAnnounceWeight() const = 0;

 protected:
  ~IReplicationFate() = default;
};
