// The remote method arguments of the cargo objects beyond the replication
// layer's own: object handles (their stream form) and doses of damage (the
// six amounts' bits, the first flag byte and the source).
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

// A dose as a remote method argument: the six amounts' bits, the first
// flag byte and the source.
template <>
struct RemoteArgument<DamageInfo> {
  static void Write(oBitStream& s, const DamageInfo& v) {
    for (float amount : v.amounts) s.WriteFloat(amount);
    s.SetPendingWidth(8).WriteUInt32(v.flags[0]);
    WriteObjectHandle(s, v.source);
  }
  static bool Read(oBitStream& s, DamageInfo& v) {
    for (float& amount : v.amounts) amount = s.ReadFloat();
    v.flags[0] = static_cast<uint8_t>(s.SetPendingWidth(8).ReadUInt32());
    ReadObjectHandle(s, v.source);
    return true;
  }
};
