// The remote method arguments of the cargo objects beyond the replication
// layer's own: object handles (their stream form) and doses of damage (the
// dose's wire form).
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "engine/replication/remote_method.h"
#include "game/interfaces/damage_info.h"

// Handles as remote method arguments: the handle's stream form.
template <>
struct RemoteArgument<GameObjectHandle> {
  static void Write(oBitStream& s, const GameObjectHandle& v) { WriteObjectHandle(s, v); }
  static bool Read(oBitStream& s, GameObjectHandle& v) {
    ReadObjectHandle(s, v);
    return true;
  }
};

// A dose as a remote method argument: its own wire form; a peer's dose
// with a fault (a list longer than the message, a value not finite, a
// negative amount) refuses the call.
template <>
struct RemoteArgument<DamageInfo> {
  static void Write(oBitStream& s, const DamageInfo& v) { v.Write(s); }
  static bool Read(oBitStream& s, DamageInfo& v) { return v.Read(s) == DoseFault::kNone; }
};
