// The remote method arguments of the cargo objects beyond the replication
// layer's own: object handles (their stream form); doses of damage travel
// in their own wire form (peer_dose.h).
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "engine/replication/remote_method.h"
#include "game/interfaces/peer_dose.h"

// Handles as remote method arguments: the handle's stream form.
template <>
struct RemoteArgument<GameObjectHandle> {
  static void Write(oBitStream& s, const GameObjectHandle& v) { WriteObjectHandle(s, v); }
  static bool Read(oBitStream& s, GameObjectHandle& v) {
    ReadObjectHandle(s, v);
    return true;
  }
};
