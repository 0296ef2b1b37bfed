/*
 * Codes the admin records field by field into a bit stream and back, with no names or tags between
 * the fields, so each Write fixes an order that its Read must follow exactly. Put and Get pass a
 * field to the coding of its own type, which is how a list of items comes back to the item
 * record's Write and Read here. Floats and optional references have their own helpers. Reads fill
 * the caller's record in place, so one that returns false can leave it partly filled.
 */
#include "engine/replication/server_admin_records.h"

#include <cmath>
#include <cstring>

namespace {

// Copies the bit pattern without a numeric conversion, so negative zero and the infinities arrive
// unchanged: 1.0f travels as 0x3F800000.
void WriteFloatBits(oBitStream& s, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  s.SetPendingWidth(32).WriteUInt32(bits);
}

float ReadFloatBits(oBitStream& s) {
  const uint32_t bits = s.SetPendingWidth(32).ReadUInt32();
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

template <class T>
void Put(oBitStream& s, const T& v) {
  RemoteArgument<T>::Write(s, v);
}

template <class T>
bool Get(oBitStream& s, T& v) {
  return RemoteArgument<T>::Read(s, v);
}

// The optional reference of claim objects and allocation slots: a bit, then
// the reference and its slot when set. A clear bit reads as 0 and 0.
void WriteRef(oBitStream& s, uint64_t ref, uint32_t slot) {
  // A slot without a reference is dropped: ref 0 with slot 7 costs one bit, while a set reference
  // costs 1 + 64 + 32 = 97 bits.
  s.WriteBool(ref != 0);
  if (ref == 0) return;
  Put(s, ref);
  Put(s, slot);
}

bool ReadRef(oBitStream& s, uint64_t& ref, uint32_t& slot) {
  // Cleared before the bit is read, so a record that is read into twice does not keep the
  // reference of the first time.
  ref = 0;
  slot = 0;
  if (!s.ReadBool()) return true;
  return Get(s, ref) && Get(s, slot);
}

}  // namespace

bool IsFiniteTransformD(const DoubleTransform& transform) {
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 3; ++column) {
      // NaN is turned away as well as both infinities, and the first bad one of the twelve values
      // ends the search.
      if (!std::isfinite(transform.matrix.rows[row][column])) return false;
    }
  }
  return true;
}

PreallocationRecord::PreallocationRecord(uint64_t groupIdValue, const oStringA& subgroup,
                                         const std::vector<uint8_t>& bytes, uint32_t requestedCount,
                                         uint32_t grantedCount, bool withMachineFlag)
    : groupId(groupIdValue),
      name(subgroup),
      data(bytes.begin(), bytes.end()),
      requested(requestedCount),
      granted(grantedCount),
      withMachine(withMachineFlag) {}

bool PreallocationRecord::IsComplete() const {
  // A record made without values fails by its empty name, though its group id is not 0. Requested
  // 4 with granted 4 passes, with granted 3 it fails.
  return groupId != 0 && !name.IsEmpty() && !data.empty() && requested != 0 && granted >= requested;
}

void RemoteArgument<IslandClaimInfo>::Write(oBitStream& s, const IslandClaimInfo& v) {
  WriteFloatBits(s, v.a);
  WriteFloatBits(s, v.b);
  WriteFloatBits(s, v.c);
  Put(s, v.f);
  Put(s, v.g);
  s.WriteBool(v.i);
  WriteFloatBits(s, v.d);
  Put(s, v.h);
  s.WriteBool(v.j);
  Put(s, v.e);
}

bool RemoteArgument<IslandClaimInfo>::Read(oBitStream& s, IslandClaimInfo& v) {
  v.a = ReadFloatBits(s);
  v.b = ReadFloatBits(s);
  v.c = ReadFloatBits(s);
  // The results of the middle reads are not tested; the returned value speaks for e alone.
  Get(s, v.f);
  Get(s, v.g);
  v.i = s.ReadBool();
  v.d = ReadFloatBits(s);
  Get(s, v.h);
  v.j = s.ReadBool();
  return Get(s, v.e);
}

void RemoteArgument<IslandClaimObject>::Write(oBitStream& s, const IslandClaimObject& v) {
  WriteRef(s, v.ref, v.refSlot);
  Put(s, v.id);
  Put(s, v.name);
  Put(s, v.p);
  Put(s, v.q);
  s.WriteBool(v.flag);
  Put(s, v.r);
  Put(s, v.s);
}

bool RemoteArgument<IslandClaimObject>::Read(oBitStream& s, IslandClaimObject& v) {
  if (!ReadRef(s, v.ref, v.refSlot)) return false;
  Get(s, v.id);
  Get(s, v.name);
  Get(s, v.p);
  Get(s, v.q);
  v.flag = s.ReadBool();
  Get(s, v.r);
  return Get(s, v.s);
}

void RemoteArgument<AllocationSlotRecord>::Write(oBitStream& s, const AllocationSlotRecord& v) {
  WriteRef(s, v.ref, v.refSlot);
  Put(s, v.group);
  Put(s, v.name);
  Put(s, v.p);
  Put(s, v.q);
  Put(s, v.first);
  Put(s, v.second);
  s.WriteBool(v.flag);
}

bool RemoteArgument<AllocationSlotRecord>::Read(oBitStream& s, AllocationSlotRecord& v) {
  if (!ReadRef(s, v.ref, v.refSlot)) return false;
  Get(s, v.group);
  Get(s, v.name);
  Get(s, v.p);
  Get(s, v.q);
  Get(s, v.first);
  Get(s, v.second);
  v.flag = s.ReadBool();
  return true;
}

void RemoteArgument<PreallocationRecord>::Write(oBitStream& s, const PreallocationRecord& v) {
  Put(s, v.groupId);
  Put(s, v.name);
  Put(s, v.data);
  Put(s, v.requested);
  Put(s, v.granted);
  s.WriteBool(v.withMachine);
}

bool RemoteArgument<PreallocationRecord>::Read(oBitStream& s, PreallocationRecord& v) {
  Get(s, v.groupId);
  Get(s, v.name);
  // The data has a length of its own, so when it cannot be read the place of the fields after it
  // is unknown and reading stops.
  if (!Get(s, v.data)) return false;
  Get(s, v.requested);
  Get(s, v.granted);
  v.withMachine = s.ReadBool();
  return true;
}

void RemoteArgument<MissionItemRecord>::Write(oBitStream& s, const MissionItemRecord& v) {
  Put(s, v.first);
  Put(s, v.second);
  Put(s, v.name);
  Put(s, v.value);
}

bool RemoteArgument<MissionItemRecord>::Read(oBitStream& s, MissionItemRecord& v) {
  // The second array starts where the first one ends, so it is read only once the first has
  // succeeded.
  if (!Get(s, v.first) || !Get(s, v.second)) return false;
  Get(s, v.name);
  return Get(s, v.value);
}

void RemoteArgument<ListedItemRecord>::Write(oBitStream& s, const ListedItemRecord& v) {
  Put(s, v.first);
  Put(s, v.second);
  Put(s, v.name);
  Put(s, v.value);
  Put(s, v.kind);
  Put(s, v.text);
  Put(s, v.bits);
}

bool RemoteArgument<ListedItemRecord>::Read(oBitStream& s, ListedItemRecord& v) {
  if (!Get(s, v.first) || !Get(s, v.second)) return false;
  Get(s, v.name);
  Get(s, v.value);
  Get(s, v.kind);
  Get(s, v.text);
  return Get(s, v.bits);
}

void RemoteArgument<NamedItemList>::Write(oBitStream& s, const NamedItemList& v) {
  Put(s, v.name);
  Put(s, v.items);
}

bool RemoteArgument<NamedItemList>::Read(oBitStream& s, NamedItemList& v) {
  Get(s, v.name);
  return Get(s, v.items);
}

void RemoteArgument<IdItemList>::Write(oBitStream& s, const IdItemList& v) {
  Put(s, v.id);
  Put(s, v.items);
}

bool RemoteArgument<IdItemList>::Read(oBitStream& s, IdItemList& v) {
  Get(s, v.id);
  return Get(s, v.items);
}

void RemoteArgument<ItemRecordA>::Write(oBitStream& s, const ItemRecordA& v) {
  Put(s, v.a);
  Put(s, v.text);
  Put(s, v.b);
  // No count is sent for these arrays: their length of three is part of the format, 3 * 64 + 3 *
  // 16 = 240 bits, so resizing them changes the wire.
  for (int64_t value : v.c) Put(s, value);
  for (uint16_t value : v.d) Put(s, value);
}

bool RemoteArgument<ItemRecordA>::Read(oBitStream& s, ItemRecordA& v) {
  Get(s, v.a);
  Get(s, v.text);
  Get(s, v.b);
  for (int64_t& value : v.c) Get(s, value);
  for (uint16_t& value : v.d) Get(s, value);
  return true;
}
