/*
 * Ties plain members to their stream coding and recycles change states. A factory wraps a member's
 * address in a counted variable, so the member must outlive it. A direct read stores into the
 * member, while a pending read decodes into a separate record and leaves the member alone until
 * that record is applied. Arrays and strings also give snapshots that can be compared later.
 * Change states come from a list kept per thread: acquiring pops one, and losing the last
 * reference resets it and pushes it back.
 */
#include "engine/replication/replicated_variable.h"

#include <cstring>
#include <vector>

#include "engine/replication/change_state_spares.h"
#include "src/core/serialisation/type_id.h"

// A stream without an error sink drops the message, so callers must still signal the failure
// themselves, as the array read does by returning false.
void ReplicatedVariable::ReportRead(oBitStream& stream, const oStringA& message) {
  if (auto* sink = static_cast<IStreamErrorSink*>(stream.FindInterface(InterfaceIdOf<IStreamErrorSink>()))) {
    sink->ReportError(message);
  }
}

namespace {

// "uint32": the stream's unsigned form as the pending settings stand.
class UInt32Variable final : public ReplicatedVariable {
 public:
  explicit UInt32Variable(uint32_t* member) : ReplicatedVariable(32, member), member_(member) {}
  void Write(oBitStream& stream) const override { stream.WriteUInt32(*member_); }
  void Read(oBitStream& stream) override { *member_ = stream.ReadUInt32(); }
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    return ReplRef<PendingValue>(new SwapPending<uint32_t>(member_, stream.ReadUInt32()));
  }
  const char* TypeName() const override { return "uint32"; }
  uint32_t RawBits() const override { return 32; }

 private:
  uint32_t* member_;
};

// "float" and "double": the value's raw bits, 32 or 64 of them.
template <class Value, class Bits>
class RawBitsVariable final : public ReplicatedVariable {
  static_assert(sizeof(Value) == sizeof(Bits));

 public:
  RawBitsVariable(Value* member, const char* typeName)
      : ReplicatedVariable(kBits, member), member_(member), typeName_(typeName) {}
  void Write(oBitStream& stream) const override {
    Bits bits;
    // Copies the bit pattern without a numeric conversion, so negative zero and NaN payloads reach
    // the stream unchanged.
    std::memcpy(&bits, member_, sizeof(bits));
    ClearPendingOf(stream);
    WriteBits(stream, bits);
  }
  void Read(oBitStream& stream) override {
    ClearPendingOf(stream);
    const Bits bits = ReadBits(stream);
    std::memcpy(member_, &bits, sizeof(bits));
  }
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    ClearPendingOf(stream);
    const Bits bits = ReadBits(stream);
    Value value;
    std::memcpy(&value, &bits, sizeof(value));
    return ReplRef<PendingValue>(new SwapPending<Value>(member_, value));
  }
  const char* TypeName() const override { return typeName_; }
  uint32_t RawBits() const override { return kBits; }

 private:
  static constexpr uint32_t kBits = sizeof(Bits) * 8;
  static void WriteBits(oBitStream& stream, Bits bits) {
    if constexpr (sizeof(Bits) == 4) {
      stream.WriteUInt32(bits);
    } else {
      stream.WriteUInt64(bits);
    }
  }
  static Bits ReadBits(oBitStream& stream) {
    if constexpr (sizeof(Bits) == 4) {
      return stream.ReadUInt32();
    } else {
      return stream.ReadUInt64();
    }
  }

  Value* member_;
  const char* typeName_;
};

class UInt32ArraySnapshot final : public ValueSnapshot {
 public:
  explicit UInt32ArraySnapshot(const oArray<uint32_t>& value) : value_(value) {}
  // A snapshot of another kind fails the cast and counts as different. The counts are compared
  // before the elements, which keeps the indexing below within both arrays.
  bool Equals(const ValueSnapshot& other) const override {
    const auto* same = dynamic_cast<const UInt32ArraySnapshot*>(&other);
    if (same == nullptr || same->value_.Count() != value_.Count()) return false;
    for (uint32_t i = 0; i < value_.Count(); ++i) {
      if (same->value_[i] != value_[i]) return false;
    }
    return true;
  }

 private:
  oArray<uint32_t> value_;
};

class UInt32ArrayPending final : public PendingValue {
 public:
  UInt32ArrayPending(oArray<uint32_t>* member, oArray<uint32_t>&& value) : member_(member), value_(std::move(value)) {}
  // Exchanges the two values instead of overwriting: with {1, 2} in the member and {3} pending,
  // the member becomes {3} and the record keeps {1, 2}. Applying again would put the former value
  // back.
  void Apply() override {
    oArray<uint32_t> old(std::move(*member_));
    *member_ = std::move(value_);
    value_ = std::move(old);
  }

 private:
  oArray<uint32_t>* member_;
  oArray<uint32_t> value_;
};

// "oArray<uint32>": a compact count, then raw 32-bit elements.
class UInt32ArrayVariable final : public ReplicatedVariable {
 public:
  // Passes 0 to the base where the fixed-size kinds pass 32 or 64, since the length here depends
  // on the value.
  explicit UInt32ArrayVariable(oArray<uint32_t>* member) : ReplicatedVariable(0, member), member_(member) {}
  void Write(oBitStream& stream) const override {
    // ReadArray repeats these settings in the same order; changing one side alone would misplace
    // every later read from the stream.
    stream.SetPendingWidth(0).ApplyFlag(oBitStream::kCompact);
    stream.WriteUInt32(member_->Count());
    for (uint32_t value : *member_) stream.SetPendingWidth(32).WriteUInt32(value);
  }
  void Read(oBitStream& stream) override {
    oArray<uint32_t> value;
    // Decoded into a local first, so a rejected array leaves the member as it was.
    if (ReadArray(stream, value)) *member_ = std::move(value);
  }
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    oArray<uint32_t> value;
    // A failed read gives an empty reference, which the caller must test before applying it.
    if (!ReadArray(stream, value)) return ReplRef<PendingValue>();
    return ReplRef<PendingValue>(new UInt32ArrayPending(member_, std::move(value)));
  }
  const char* TypeName() const override { return "oArray<uint32>"; }
  ReplRef<ValueSnapshot> Snapshot() const override { return ReplRef<ValueSnapshot>(new UInt32ArraySnapshot(*member_)); }

 private:
  static bool ReadArray(oBitStream& stream, oArray<uint32_t>& value) {
    stream.SetPendingWidth(0).ApplyFlag(oBitStream::kCompact);
    const uint32_t count = stream.ReadUInt32();
    // Checked before reserving, so a bad count cannot cause a huge allocation. With 100 bits left,
    // 100 / 32 allows 3 elements and a count of 4 is refused. Dividing also avoids overflow:
    // 0x08000000 * 32 would wrap to 0 in 32 bits and pass. On refusal the count has already been
    // consumed from the stream.
    if (count > stream.BitsLeft() / 32) {
      ReportRead(stream, oStringA::FromFormat("An oArray<uint32> of %u elements cannot fit in the %u bits left", count,
                                              stream.BitsLeft()));
      return false;
    }
    if (!value.Reserve(count)) return false;
    for (uint32_t i = 0; i < count; ++i) value.Append(stream.SetPendingWidth(32).ReadUInt32());
    return true;
  }

  oArray<uint32_t>* member_;
};

class StringSnapshot final : public ValueSnapshot {
 public:
  explicit StringSnapshot(const oStringA& value) : value_(value) {}
  bool Equals(const ValueSnapshot& other) const override {
    const auto* same = dynamic_cast<const StringSnapshot*>(&other);
    return same != nullptr && oStringA::Equals(same->value_, value_);
  }

 private:
  oStringA value_;
};

// "oStringA": a 32-bit length and 8-bit characters.
class StringVariable final : public ReplicatedVariable {
 public:
  explicit StringVariable(oStringA* member) : ReplicatedVariable(0, member), member_(member) {}
  void Write(oBitStream& stream) const override {
    stream.SetPendingWidth(0);
    stream.WriteString(*member_);
  }
  void Read(oBitStream& stream) override {
    stream.SetPendingWidth(0);
    stream.ReadString(*member_);
  }
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    oStringA value;
    // Same width setting as in Write, but the text goes into a local so that the member keeps its
    // value for now.
    stream.SetPendingWidth(0);
    stream.ReadString(value);
    return ReplRef<PendingValue>(new SwapPending<oStringA>(member_, value));
  }
  const char* TypeName() const override { return "oStringA"; }
  ReplRef<ValueSnapshot> Snapshot() const override { return ReplRef<ValueSnapshot>(new StringSnapshot(*member_)); }

 private:
  oStringA* member_;
};

}  // namespace

// A new record starts with a count of 0; the reference returned here raises it to 1 and owns it,
// and the same holds for the other factories.
ReplRef<ReplicatedVariable> MakeReplicatedVariable(uint32_t* member) {
  return ReplRef<ReplicatedVariable>(new UInt32Variable(member));
}
ReplRef<ReplicatedVariable> MakeReplicatedVariable(float* member) {
  return ReplRef<ReplicatedVariable>(new RawBitsVariable<float, uint32_t>(member, "float"));
}
ReplRef<ReplicatedVariable> MakeReplicatedVariable(double* member) {
  return ReplRef<ReplicatedVariable>(new RawBitsVariable<double, uint64_t>(member, "double"));
}
ReplRef<ReplicatedVariable> MakeReplicatedVariable(oArray<uint32_t>* member) {
  return ReplRef<ReplicatedVariable>(new UInt32ArrayVariable(member));
}
ReplRef<ReplicatedVariable> MakeReplicatedVariable(oStringA* member) {
  return ReplRef<ReplicatedVariable>(new StringVariable(member));
}

namespace {

// Spare states of this thread, reused before new ones are made. Once the
// thread's list is gone (thread exit), states are made and deleted plainly.
thread_local bool gSpareStatesClosed = false;
struct SpareStates {
  std::vector<ChangeState*> states;
  ~SpareStates() {
    // Set before the deletes, so a state finished from here on is deleted plainly and never pushed
    // onto the list being walked or already destroyed.
    gSpareStatesClosed = true;
    for (ChangeState* state : states) delete state;
    states.clear();
  }
};
thread_local SpareStates gSpareStates;
// Bounds the memory each thread keeps after a burst: once 4096 states are spare, further finished
// ones are deleted.
constexpr size_t kMaxSpareStates = 4096;

}  // namespace

// The state comes back with a count of 0, so the caller must take the first reference. A reused
// one was reset when it finished, but its mask may still have its former size, with all bits zero.
ChangeState* ChangeState::Acquire() {
  if (gSpareStatesClosed) return new ChangeState();
  std::vector<ChangeState*>& spare = gSpareStates.states;
  if (spare.empty()) return new ChangeState();
  ChangeState* state = spare.back();
  spare.pop_back();
  return state;
}

// Frees only the calling thread's spares. States still referenced are not in the list and can
// refill it when they finish.
void ReleaseSpareChangeStates() {
  if (gSpareStatesClosed) return;
  for (ChangeState* state : gSpareStates.states) delete state;
  gSpareStates.states.clear();
}

// Runs when the last reference goes, so a state enters the list unreferenced and ready for the
// next Acquire.
void ChangeState::Finished() {
  if (gSpareStatesClosed) {
    delete this;
    return;
  }
  std::vector<ChangeState*>& spare = gSpareStates.states;
  if (spare.size() >= kMaxSpareStates) {
    delete this;
    return;
  }
  sequence = 0;
  // Zeroes the words but keeps the mask's size, which lets CopyBits skip the resize when the next
  // source has the same bit count.
  if (mask.WordCount() != 0) std::memset(mask.Words(), 0, mask.WordCount() * sizeof(uint32_t));
  // Emptied now rather than at the next Acquire, so an idle spare does not hold on to old values.
  snapshots.clear();
  pending = false;
  createdMs = 0;
  spare.push_back(this);
}

void ChangeState::CopyBits(oBitField& destination, const oBitField& source) {
  // Resizes only when the bit counts differ. If the resize fails, nothing is copied and the caller
  // is not told. Past this line both fields have the same bit count, so the source's word count
  // fits the destination.
  if (destination.Count() != source.Count() && !destination.Resize(source.Count())) return;
  if (source.WordCount() != 0) {
    std::memcpy(destination.Words(), source.Words(), source.WordCount() * sizeof(uint32_t));
  }
}
