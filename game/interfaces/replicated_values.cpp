/*
 * Wraps pointers to plain game values in ReplicatedVariable objects that write the value to a bit
 * stream and read it back. The factories hide the concrete classes, and each variable works on the
 * caller's member through a raw pointer, so that member must outlive the variable. Data takes
 * three paths: Write goes from member to stream, Read from stream into the member, and ReadPending
 * from stream into a SwapPending that holds the value and the member pointer while the member
 * itself stays untouched. Both sides must use the same order, widths and stream flags, because
 * nothing written here describes the layout.
 */
#include "game/interfaces/replicated_values.h"

#include <cmath>
#include <utility>

#include "engine/replication/remote_method.h"

namespace {

// A fixed-size type whose value is written and read by two stream calls.
template <class T, uint32_t kBits, void (*kWrite)(oBitStream&, T), T (*kRead)(oBitStream&)>
class SmallVariable final : public ReplicatedVariable {
 public:
  // The bit count handed to the base must match what the kWrite and kRead pair moves. The name
  // pointer is kept, not copied, so it has to stay valid as long as the variable; the factories
  // pass string literals.
  SmallVariable(T* member, const char* typeName)
      : ReplicatedVariable(kBits, member), member_(member), name_(typeName) {}
  void Write(oBitStream& stream) const override {
    ClearPendingOf(stream);
    kWrite(stream, *member_);
  }
  void Read(oBitStream& stream) override {
    ClearPendingOf(stream);
    *member_ = kRead(stream);
  }
  // The stream is consumed here exactly as Read would consume it, so whatever follows in the
  // stream is found at the same place on either path.
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    ClearPendingOf(stream);
    return ReplRef<PendingValue>(new SwapPending<T>(member_, kRead(stream)));
  }
  const char* TypeName() const override { return name_; }

 private:
  T* member_;
  const char* name_;
};

void WriteBoolValue(oBitStream& stream, bool value) { stream.WriteBool(value); }
void WriteUInt64Value(oBitStream& stream, uint64_t value) { stream.WriteUInt64(value); }
uint64_t ReadUInt64Value(oBitStream& stream) { return stream.ReadUInt64(); }
bool ReadBoolValue(oBitStream& stream) { return stream.ReadBool(); }
void WriteByteValue(oBitStream& stream, uint8_t value) { stream.WriteUInt8(value); }
uint8_t ReadByteValue(oBitStream& stream) { return stream.ReadUInt8(); }
// Raw lane bits travel, not a converted number: (1.5, 2, 3, 4) is sent as the word 0x3FC00000 and
// arrives as (1.5, 0, 0, 0).
void WriteLane0(oBitStream& stream, oVector4 value) { stream.WriteUInt32(value.LaneBits(0)); }
oVector4 ReadLane0(oBitStream& stream) { return oVector4::FromBits(stream.ReadUInt32(), 0, 0, 0); }

void WriteFrameValue(oBitStream& stream, DoubleTransform value) {
  RemoteArgument<DoubleTransform>::Write(stream, value);
}
DoubleTransform ReadFrameValue(oBitStream& stream) {
  DoubleTransform value;
  RemoteArgument<DoubleTransform>::Read(stream, value);
  return value;
}

// Holds its own copy of the handle, so a later change of the member shows up as a difference
// between two snapshots.
class HandleSnapshot final : public ValueSnapshot {
 public:
  explicit HandleSnapshot(const GameObjectHandle& value) : value_(value) {}
  bool Equals(const ValueSnapshot& other) const override {
    const auto* same = dynamic_cast<const HandleSnapshot*>(&other);
    // A snapshot of another type makes the cast give null and counts as unequal.
    return same != nullptr && same->value_ == value_;
  }

 private:
  GameObjectHandle value_;
};

class HandleVariable final : public ReplicatedVariable {
 public:
  // The 0 stands in place of a bit count, since a handle's coding varies in length.
  explicit HandleVariable(GameObjectHandle* member) : ReplicatedVariable(0, member), member_(member) {}
  void Write(oBitStream& stream) const override {
    ClearPendingOf(stream);
    WriteObjectHandle(stream, *member_);
  }
  void Read(oBitStream& stream) override {
    ClearPendingOf(stream);
    ReadObjectHandle(stream, *member_);
  }
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    ClearPendingOf(stream);
    GameObjectHandle value;
    ReadObjectHandle(stream, value);
    return ReplRef<PendingValue>(new SwapPending<GameObjectHandle>(member_, std::move(value)));
  }
  const char* TypeName() const override { return "GameObjectHandle"; }
  ReplRef<ValueSnapshot> Snapshot() const override { return ReplRef<ValueSnapshot>(new HandleSnapshot(*member_)); }

 private:
  GameObjectHandle* member_;
};

void WriteInt32Value(oBitStream& stream, int32_t value) { stream.WriteInt32(value); }
int32_t ReadInt32Value(oBitStream& stream) { return stream.ReadInt32(); }
void WriteInt64Value(oBitStream& stream, int64_t value) { stream.WriteInt64(value); }
int64_t ReadInt64Value(oBitStream& stream) { return stream.ReadInt64(); }

using HandleArray = oArray<GameObjectHandle>;

// A compact count, then the handles; false (the value untouched) when the
// count cannot fit in the bits left (every handle takes at least one bit).
bool ReadHandles(oBitStream& stream, HandleArray* out, void (*report)(oBitStream&, const oStringA&)) {
  // Selects the compact form for the count; HandlesVariable::Write makes the same call before
  // writing it.
  stream.SetPendingWidth(0).ApplyFlag(oBitStream::kCompact);
  const uint32_t count = stream.ReadUInt32();
  // Tested before Reserve, so a corrupt count such as 0xFFFFFFFF cannot ask for a huge allocation.
  // With 40 bits left, a count of 40 passes and 41 is refused.
  if (count > stream.BitsLeft()) {
    report(stream, oStringA::FromFormat("An oArray<GameObjectHandle> of %u handles cannot fit in the %u bits left",
                                        count, stream.BitsLeft()));
    return false;
  }
  HandleArray value;
  // A failed reservation also returns false, but without a report.
  if (!value.Reserve(count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    // Replaces the compact flag set for the count, and is repeated before every handle just as the
    // writer does. Changing it on one side alone would make the two disagree on the coding.
    stream.SetPendingWidth(0).ApplyFlag(oBitStreamFlag{0, 0});
    GameObjectHandle handle;
    ReadObjectHandle(stream, handle);
    value.Append(handle);
  }
  *out = std::move(value);
  return true;
}

class HandlesSnapshot final : public ValueSnapshot {
 public:
  explicit HandlesSnapshot(const HandleArray& value) : value_(value) {}
  bool Equals(const ValueSnapshot& other) const override {
    const auto* same = dynamic_cast<const HandlesSnapshot*>(&other);
    // Order matters: the same handles in a different sequence compare unequal. Testing the counts
    // first keeps the index below within both arrays.
    if (same == nullptr || same->value_.Count() != value_.Count()) return false;
    for (uint32_t i = 0; i < value_.Count(); ++i) {
      if (!(same->value_[i] == value_[i])) return false;
    }
    return true;
  }

 private:
  HandleArray value_;
};

class HandlesVariable final : public ReplicatedVariable {
 public:
  explicit HandlesVariable(HandleArray* member) : ReplicatedVariable(0, member), member_(member) {}
  void Write(oBitStream& stream) const override {
    stream.SetPendingWidth(0).ApplyFlag(oBitStream::kCompact);
    stream.WriteUInt32(member_->Count());
    for (uint32_t i = 0; i < member_->Count(); ++i) {
      stream.SetPendingWidth(0).ApplyFlag(oBitStreamFlag{0, 0});
      WriteObjectHandle(stream, (*member_)[i]);
    }
  }
  // The result can be dropped because ReadHandles builds a local array and moves it into the
  // member only after the last handle.
  void Read(oBitStream& stream) override { ReadHandles(stream, member_, &ReportRead); }
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    HandleArray value;
    // A refused array gives an empty reference, which the caller must tell apart from a pending
    // value holding an empty array.
    if (!ReadHandles(stream, &value, &ReportRead)) return ReplRef<PendingValue>();
    return ReplRef<PendingValue>(new SwapPending<HandleArray>(member_, std::move(value)));
  }
  const char* TypeName() const override { return "oArray<GameObjectHandle>"; }
  ReplRef<ValueSnapshot> Snapshot() const override { return ReplRef<ValueSnapshot>(new HandlesSnapshot(*member_)); }

 private:
  HandleArray* member_;
};

}  // namespace

ReplRef<ReplicatedVariable> MakeReplicatedVariable(int32_t* member) {
  return ReplRef<ReplicatedVariable>(new SmallVariable<int32_t, 32, WriteInt32Value, ReadInt32Value>(member, "int32"));
}
ReplRef<ReplicatedVariable> MakeReplicatedVariable(int64_t* member) {
  return ReplRef<ReplicatedVariable>(new SmallVariable<int64_t, 64, WriteInt64Value, ReadInt64Value>(member, "int64"));
}
ReplRef<ReplicatedVariable> MakeReplicatedVariable(uint64_t* member) {
  return ReplRef<ReplicatedVariable>(
      new SmallVariable<uint64_t, 64, WriteUInt64Value, ReadUInt64Value>(member, "uint64"));
}
ReplRef<ReplicatedVariable> MakeReplicatedVariable(HandleArray* member) {
  return ReplRef<ReplicatedVariable>(new HandlesVariable(member));
}

ReplRef<ReplicatedVariable> MakeReplicatedVariable(DoubleTransform* member) {
  return ReplRef<ReplicatedVariable>(
      new SmallVariable<DoubleTransform, 448, WriteFrameValue, ReadFrameValue>(member, "DoubleTransform"));
}

ReplRef<ReplicatedVariable> MakeReplicatedVariable(bool* member) {
  return ReplRef<ReplicatedVariable>(new SmallVariable<bool, 1, WriteBoolValue, ReadBoolValue>(member, "bool"));
}
ReplRef<ReplicatedVariable> MakeReplicatedVariable(uint8_t* member) {
  return ReplRef<ReplicatedVariable>(new SmallVariable<uint8_t, 8, WriteByteValue, ReadByteValue>(member, "uint8"));
}
ReplRef<ReplicatedVariable> MakeReplicatedVariable(GameObjectHandle* member) {
  return ReplRef<ReplicatedVariable>(new HandleVariable(member));
}
// Has its own name because the overloads above choose by pointer type, and an oVector4 has two
// stream forms: one lane here, three in MakeVector3Variable.
ReplRef<ReplicatedVariable> MakeVector1Variable(oVector4* member) {
  return ReplRef<ReplicatedVariable>(new SmallVariable<oVector4, 32, WriteLane0, ReadLane0>(member, "oVector1"));
}

namespace {

// Separate from SmallVariable because its read can fail: a value is checked before it reaches the
// member or a pending value.
class Vector3Variable final : public ReplicatedVariable {
 public:
  explicit Vector3Variable(oVector4* member) : ReplicatedVariable(96, member), member_(member) {}
  void Write(oBitStream& stream) const override {
    ClearPendingOf(stream);
    for (int lane = 0; lane < 3; ++lane) stream.WriteUInt32(member_->LaneBits(lane));
  }
  void Read(oBitStream& stream) override {
    oVector4 value;
    if (ReadValue(stream, &value)) *member_ = value;
  }
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    oVector4 value;
    if (!ReadValue(stream, &value)) return ReplRef<PendingValue>();
    return ReplRef<PendingValue>(new SwapPending<oVector4>(member_, value));
  }
  const char* TypeName() const override { return "oVector3Data"; }

 private:
  static bool ReadValue(oBitStream& stream, oVector4* value) {
    ClearPendingOf(stream);
    uint32_t bits[3];
    // All three words are taken before any check, so a refused vector still uses up its 96 bits
    // and later reads stay aligned.
    for (uint32_t& word : bits) word = stream.ReadUInt32();
    *value = oVector4::FromBits(bits[0], bits[1], bits[2], 0);
    // Infinities and NaNs are refused: a word of 0x7FC00000 in any of the three lanes is a NaN and
    // rejects the whole vector. The fourth lane needs no test, being set to 0 above.
    if (std::isfinite(value->x()) && std::isfinite(value->y()) && std::isfinite(value->z())) return true;
    ReportRead(stream, oStringA("oVector3Data: a lane is not a finite number"));
    return false;
  }

  oVector4* member_;
};

}  // namespace

ReplRef<ReplicatedVariable> MakeVector3Variable(oVector4* member) {
  return ReplRef<ReplicatedVariable>(new Vector3Variable(member));
}
