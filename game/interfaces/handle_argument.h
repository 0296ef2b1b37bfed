// Object handles as remote method arguments: the handle's stream form.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "engine/replication/remote_method.h"

template <>
struct RemoteArgument<GameObjectHandle> {
  static void Write(oBitStream& s, const GameObjectHandle& v) { WriteObjectHandle(s, v); }
  static bool Read(oBitStream& s, GameObjectHandle& v) {
    ReadObjectHandle(s, v);
    return true;
  }
};
