#include "game/interfaces/replicated_values.h"

#include <utility>

namespace {

template <class T>
class SwapPending final : public PendingValue {
 public:
  SwapPending(T* member, T value) : member_(member), value_(std::move(value)) {}
  void Apply() override {
    using std::swap;
    swap(*member_, value_);
  }

 private:
  T* member_;
  T value_;
};

// A fixed-size type whose value is written and read by two stream calls.
template <class T, uint32_t kBits, void (*kWrite)(oBitStream&, T), T (*kRead)(oBitStream&)>
class SmallVariable final : public ReplicatedVariable {
 public:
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
bool ReadBoolValue(oBitStream& stream) { return stream.ReadBool(); }
void WriteByteValue(oBitStream& stream, uint8_t value) { stream.WriteUInt8(value); }
uint8_t ReadByteValue(oBitStream& stream) { return stream.ReadUInt8(); }
void WriteLane0(oBitStream& stream, oVector4 value) { stream.WriteUInt32(value.LaneBits(0)); }
oVector4 ReadLane0(oBitStream& stream) { return oVector4::FromBits(stream.ReadUInt32(), 0, 0, 0); }

class HandleSnapshot final : public ValueSnapshot {
 public:
  explicit HandleSnapshot(const GameObjectHandle& value) : value_(value) {}
  bool Equals(const ValueSnapshot& other) const override {
    const auto* same = dynamic_cast<const HandleSnapshot*>(&other);
    return same != nullptr && same->value_ == value_;
  }

 private:
  GameObjectHandle value_;
};

class HandleVariable final : public ReplicatedVariable {
 public:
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

}  // namespace

ReplRef<ReplicatedVariable> MakeReplicatedVariable(bool* member) {
  return ReplRef<ReplicatedVariable>(new SmallVariable<bool, 1, WriteBoolValue, ReadBoolValue>(member, "bool"));
}
ReplRef<ReplicatedVariable> MakeReplicatedVariable(uint8_t* member) {
  return ReplRef<ReplicatedVariable>(new SmallVariable<uint8_t, 8, WriteByteValue, ReadByteValue>(member, "uint8"));
}
ReplRef<ReplicatedVariable> MakeReplicatedVariable(GameObjectHandle* member) {
  return ReplRef<ReplicatedVariable>(new HandleVariable(member));
}
ReplRef<ReplicatedVariable> MakeVector1Variable(oVector4* member) {
  return ReplRef<ReplicatedVariable>(new SmallVariable<oVector4, 32, WriteLane0, ReadLane0>(member, "oVector1"));
}
