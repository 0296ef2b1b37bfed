// The argument records that the server admin object's remote methods carry,
// each with its wire coding (RemoteArgument<T>), and the finiteness check of
// double transforms.
//
// Every integer is written raw (the pending width and flags cleared before
// it), floats as their 32 bits, strings without a maximum, machines as
// machine handles and arrays as a compact count and the elements. Readers
// check every count against the bits left before they reserve anything
// (see RemoteArgument<std::vector<T>>); a read past the end reports to the
// stream's error sink.
//
// Plain values; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/net/machine_handle.h"
#include "engine/replication/remote_method.h"
#include "src/core/text/string.h"

// True when the x, y and z of the three rotation rows and of the position
// row are finite (the fourth values are not used).
bool IsFiniteTransformD(const DoubleTransform& transform);

// One island entry's claim data. Wire order: a, b, c, f, g, i, d, h, j, e.
struct IslandClaimInfo {
  float a = 0.0f;
  float b = 0.0f;
  float c = 0.0f;
  float d = 0.0f;
  uint64_t e = 0;
  uint64_t f = 0;
  uint64_t g = 0;
  uint64_t h = 0;
  bool i = false;
  bool j = false;
};

// An object named in a claim: an optional reference (written only when not
// 0), then the object's fields.
struct IslandClaimObject {
  uint64_t ref = 0;
  uint32_t refSlot = 0;
  uint64_t id = 0;
  oStringA name;
  uint32_t p = 0;
  uint32_t q = 0;
  bool flag = false;
  uint64_t r = 0;
  uint64_t s = 0;
};

// One slot of a resource allocation: an optional reference, the group, a
// name, two values, two machines and a flag.
struct AllocationSlotRecord {
  uint64_t ref = 0;
  uint32_t refSlot = 0;
  uint64_t group = 0;
  oStringA name;
  uint32_t p = 0;
  uint32_t q = 0;
  oNet2::MachineHandle first;
  oNet2::MachineHandle second;
  bool flag = false;
};

// A server resource pre-allocation. One made without values has every bit
// of the group id set, an empty name and data, requested and granted 0 and
// the flag clear.
struct PreallocationRecord {
  PreallocationRecord() = default;
  PreallocationRecord(uint64_t groupId, const oStringA& subgroup, const std::vector<uint8_t>& bytes,
                      uint32_t requestedCount, uint32_t grantedCount, bool withMachine);

  // Group id not 0, a name, some data, something requested and at least as
  // much granted.
  bool IsComplete() const;

  uint64_t groupId = ~0ull;
  oStringA name;
  std::vector<uint8_t> data;
  uint32_t requested = 0;
  uint32_t granted = 0;
  bool withMachine = false;
};

// The mission records as they pass through the admin object: the mission
// item record (two byte arrays, a name, a value) and item record A.
struct MissionItemRecord {
  std::vector<uint8_t> first;
  std::vector<uint8_t> second;
  oStringA name;
  uint32_t value = 0;
};

struct ItemRecordA {
  int32_t a = 0;
  oStringA text;
  uint64_t b = 0;
  int64_t c[3] = {0, 0, 0};
  uint16_t d[3] = {0, 0, 0};
};

// The item record of the mission answers' item lists (two byte arrays, a
// name, a value, a 16-bit kind, a text and a bit field), and the lists
// themselves: a named list (its name, then its items) and a list under an
// id (64 bits, then its items).
struct ListedItemRecord {
  std::vector<uint8_t> first;
  std::vector<uint8_t> second;
  oStringA name;
  uint32_t value = 0;
  uint16_t kind = 0;
  oStringA text;
  oBitField bits;
};

struct NamedItemList {
  oStringA name;
  std::vector<ListedItemRecord> items;
};

// A list of items under a 64-bit id (the mission object query answers).
struct IdItemList {
  uint64_t id = 0;
  std::vector<ListedItemRecord> items;
};

template <>
struct RemoteArgument<IslandClaimInfo> {
  static constexpr uint32_t kMinimumBits = 4 * 32 + 4 * 64 + 2;
  static void Write(oBitStream& s, const IslandClaimInfo& v);
  static bool Read(oBitStream& s, IslandClaimInfo& v);
};
template <>
struct RemoteArgument<IslandClaimObject> {
  static constexpr uint32_t kMinimumBits = 1 + 64 + 32 + 32 + 32 + 1 + 64 + 64;
  static void Write(oBitStream& s, const IslandClaimObject& v);
  static bool Read(oBitStream& s, IslandClaimObject& v);
};
template <>
struct RemoteArgument<AllocationSlotRecord> {
  static constexpr uint32_t kMinimumBits = 1 + 64 + 32 + 32 + 32 + 1 + 1 + 1;
  static void Write(oBitStream& s, const AllocationSlotRecord& v);
  static bool Read(oBitStream& s, AllocationSlotRecord& v);
};
template <>
struct RemoteArgument<PreallocationRecord> {
  static constexpr uint32_t kMinimumBits = 64 + 32 + 1 + 32 + 32 + 1;
  static void Write(oBitStream& s, const PreallocationRecord& v);
  static bool Read(oBitStream& s, PreallocationRecord& v);
};
template <>
struct RemoteArgument<MissionItemRecord> {
  static constexpr uint32_t kMinimumBits = 1 + 1 + 32 + 32;
  static void Write(oBitStream& s, const MissionItemRecord& v);
  static bool Read(oBitStream& s, MissionItemRecord& v);
};
template <>
struct RemoteArgument<ListedItemRecord> {
  static constexpr uint32_t kMinimumBits = 1 + 1 + 32 + 32 + 16 + 32 + 1;
  static void Write(oBitStream& s, const ListedItemRecord& v);
  static bool Read(oBitStream& s, ListedItemRecord& v);
};
template <>
struct RemoteArgument<NamedItemList> {
  static constexpr uint32_t kMinimumBits = 32 + 1;
  static void Write(oBitStream& s, const NamedItemList& v);
  static bool Read(oBitStream& s, NamedItemList& v);
};
template <>
struct RemoteArgument<IdItemList> {
  static constexpr uint32_t kMinimumBits = 64 + 1;
  static void Write(oBitStream& s, const IdItemList& v);
  static bool Read(oBitStream& s, IdItemList& v);
};
template <>
struct RemoteArgument<ItemRecordA> {
  static constexpr uint32_t kMinimumBits = 32 + 32 + 64 + 3 * 64 + 3 * 16;
  static void Write(oBitStream& s, const ItemRecordA& v);
  static bool Read(oBitStream& s, ItemRecordA& v);
};
