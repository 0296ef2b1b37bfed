// The replicated value types of the faction member and its remote method
// argument:
//   "FactionID": one raw 64-bit value;
//   "oArray<FactionID>": a compact 32-bit count, then each id as a raw
//     64-bit value (an entry starts at all ones but bit 0 before it is
//     read);
//   "oHashSet<GameObjectHandle>": a compact 32-bit count, then each handle
//     in the object-handle form (the set is emptied and refilled).
// Counts are checked against the bits left and capped at 1024 entries; a
// count that fails leaves the member untouched and is reported to the
// stream's error sink. Arrays are equal with the same ids in the same
// order; sets with the same count and every handle of one in the other.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "engine/replication/remote_method.h"
#include "engine/replication/replicated_variable.h"

inline constexpr uint32_t kFactionMemberMaxEntries = 1024;

// A set of handles kept as a list without repeats.
struct FactionHandleSet {
  std::vector<GameObjectHandle> handles;

  bool Contains(const GameObjectHandle& handle) const;
  // True when the handle was new.
  bool Insert(const GameObjectHandle& handle);
  bool Erase(const GameObjectHandle& handle);
  bool SameAs(const FactionHandleSet& other) const;
};

ReplRef<ReplicatedVariable> MakeFactionIdVariable(uint64_t* member);
ReplRef<ReplicatedVariable> MakeFactionIdArrayVariable(std::vector<uint64_t>* member);
ReplRef<ReplicatedVariable> MakeFactionHandleSetVariable(FactionHandleSet* member);

// Reads a handle set (count checked, capped); false, with the set
// untouched, when it does not fit.
bool ReadFactionHandleSet(oBitStream& stream, FactionHandleSet& set);
void WriteFactionHandleSet(oBitStream& stream, const FactionHandleSet& set);
bool ReadFactionIdArray(oBitStream& stream, std::vector<uint64_t>& ids);
void WriteFactionIdArray(oBitStream& stream, const std::vector<uint64_t>& ids);

template <>
struct RemoteArgument<FactionHandleSet> {
  static constexpr uint32_t kMinimumBits = 1;
  static void Write(oBitStream& s, const FactionHandleSet& v) { WriteFactionHandleSet(s, v); }
  static bool Read(oBitStream& s, FactionHandleSet& v) { return ReadFactionHandleSet(s, v); }
};
