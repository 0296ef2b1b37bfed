// Replicated value types of the game's shared blocks (the ship control
// block, hit-point pools, cargo): "bool" (one bit), "uint8" (the byte
// through WriteUInt8/ReadUInt8), "oVector1" (the first 32-bit lane of a
// four-float vector; reading clears the other three) and "GameObjectHandle"
// (the handle's id in the stream's short-id coding; variable size); and
// the ship modules' "int32", "int64" (the stream's signed forms) and
// "oArray<GameObjectHandle>" (a compact count, then each handle; a count
// that cannot fit in the bits left is refused and leaves the member as it
// was; the default is the empty array).
//
// Game thread, like every replicated variable. A read that runs past the
// stream leaves the member as the stream's own reads leave it (zero).
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "engine/replication/replicated_variable.h"
#include "src/core/containers/array.h"
#include "src/core/maths/vector.h"

struct DoubleTransform;

ReplRef<ReplicatedVariable> MakeReplicatedVariable(bool* member);
ReplRef<ReplicatedVariable> MakeReplicatedVariable(uint8_t* member);
ReplRef<ReplicatedVariable> MakeReplicatedVariable(GameObjectHandle* member);
ReplRef<ReplicatedVariable> MakeReplicatedVariable(int32_t* member);
ReplRef<ReplicatedVariable> MakeReplicatedVariable(int64_t* member);
// "uint64": the 64 bits as they are (the commander id).
ReplRef<ReplicatedVariable> MakeReplicatedVariable(uint64_t* member);
ReplRef<ReplicatedVariable> MakeReplicatedVariable(oArray<GameObjectHandle>* member);
// "DoubleTransform": the frame key, the position and the rotation vector,
// as a remote method's argument carries them.
ReplRef<ReplicatedVariable> MakeReplicatedVariable(DoubleTransform* member);
// "oVector1": only the first lane travels.
ReplRef<ReplicatedVariable> MakeVector1Variable(oVector4* member);
// "oVector3Data": the first three lanes as three 32-bit words in order
// (reading clears the fourth). A value with a lane that is not finite is
// refused: reported, the member left as it was, no pending value.
ReplRef<ReplicatedVariable> MakeVector3Variable(oVector4* member);
