// Replicated variables: registered members of an object's components whose
// values travel from the machine with authority to the others. Each value
// type is one ReplicatedVariable class that writes the member to a bit
// stream, reads it back straight into the member or into a PendingValue
// (applied once a whole letter read cleanly), and, for variable-size types,
// takes a ValueSnapshot of it. ChangeState is one step of an object's
// replicated state: its fixed-size data block, its change mask and its
// snapshots.
//
// The five types of this layer: "uint32", "float", "double",
// "oArray<uint32>" and "oStringA"; other layers add their own by deriving.
// Game thread only. Readers of outside data check counts against the bits
// left before they allocate; a failed read is reported to the stream's
// error sink and leaves the member untouched.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/replication/repl_ref.h"
#include "src/core/containers/array.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/text/string.h"

// A value read from a letter, not yet applied: Apply exchanges it with the
// member, so the record then holds the member's former value.
class PendingValue : public ReplRefCounted {
 public:
  virtual void Apply() = 0;
};

// A pending value of a type whose exchange is a swap.
template <class T>
class SwapPending final : public PendingValue {
 public:
  SwapPending(T* member, T value) : member_(member), value_(std::move(value)) {}
  void Apply() override {
    using std::swap;
    swap(*member_, value_);
  }
  const T& Value() const { return value_; }

 private:
  T* member_;
  T value_;
};

// A copy of a variable-size member's value.
class ValueSnapshot : public ReplRefCounted {
 public:
  // Same type, equal value.
  virtual bool Equals(const ValueSnapshot& other) const = 0;
};

class ReplicatedVariable : public ReplRefCounted {
 public:
  ReplicatedVariable(uint32_t fixedBits, void* address) : fixedBits_(fixedBits), address_(address) {}

  virtual void Write(oBitStream& stream) const = 0;
  virtual void Read(oBitStream& stream) = 0;
  // Null when the stream holds no whole value (reported to its sink).
  virtual ReplRef<PendingValue> ReadPending(oBitStream& stream) = 0;
  virtual const char* TypeName() const = 0;
  // Null for fixed-size types.
  virtual ReplRef<ValueSnapshot> Snapshot() const { return ReplRef<ValueSnapshot>(); }
  // 32 or 64 when the value is the member's raw bits in the block (as the
  // built-in "uint32", "float" and "double" are); 0 otherwise. The object
  // copies such values without a call.
  virtual uint32_t RawBits() const { return 0; }

  uint32_t FixedBits() const { return fixedBits_; }
  bool IsFixedSize() const { return fixedBits_ != 0; }
  uint32_t Slot() const { return slot_; }
  void SetSlot(uint32_t slot) { slot_ = slot; }
  uint32_t Index() const { return index_; }
  void SetIndex(uint32_t index) { index_ = index; }
  void* Address() const { return address_; }

 protected:
  // Reports a read problem to the stream's error sink.
  static void ReportRead(oBitStream& stream, const oStringA& message);
  // Clears the stream's pending width and flags.
  static void ClearPendingOf(oBitStream& stream) { stream.SetPendingWidth(0).ApplyFlag(oBitStreamFlag{0, 0}); }

 private:
  uint32_t fixedBits_;
  uint32_t slot_ = 0;
  uint32_t index_ = 0;
  void* address_;
};

// The five value types.
ReplRef<ReplicatedVariable> MakeReplicatedVariable(uint32_t* member);
ReplRef<ReplicatedVariable> MakeReplicatedVariable(float* member);
ReplRef<ReplicatedVariable> MakeReplicatedVariable(double* member);
ReplRef<ReplicatedVariable> MakeReplicatedVariable(oArray<uint32_t>* member);
ReplRef<ReplicatedVariable> MakeReplicatedVariable(oStringA* member);

// A stream whose position can be set (writers and readers at a slot). A
// reader of a letter's stored bits answers interface lookups as the letter
// does (SetLookup).
class PositionedBitStream final : public oBitStream {
 public:
  PositionedBitStream(uint32_t* words, uint32_t sizeInBits) : oBitStream(words, sizeInBits) {}
  PositionedBitStream(oBitField& field, uint32_t startBit) : oBitStream(field, startBit) {}
  void SetPosition(uint32_t position) { position_ = position; }
  void SetLookup(oBitStream* stream) { lookup_ = stream; }
  void* FindInterface(InterfaceId id) override {
    return lookup_ != nullptr ? lookup_->FindInterface(id) : oBitStream::FindInterface(id);
  }

 private:
  oBitStream* lookup_ = nullptr;
};

// One step of an object's replicated state. States are kept for reuse on
// the thread that made them when their last reference goes.
class ChangeState final : public ReplRefCounted {
 public:
  // A cleared state (sequence 0, mask bits clear, no snapshots; the bit
  // fields keep their sizes) from the thread's spare ones, or a new one.
  static ChangeState* Acquire();
  // Makes the bits equal to the source's (same count, same words).
  static void CopyBits(oBitField& destination, const oBitField& source);

  uint32_t sequence = 0;                          // 1..1023; 0 for the base state
  oBitField fixed;                                // F bits
  oBitField mask;                                 // one bit per variable (by index)
  std::vector<ReplRef<ValueSnapshot>> snapshots;  // by slot
  bool pending = false;
  int64_t createdMs = 0;

 protected:
  void Finished() override;
};

// The next sequence after s: 1022, 1023, 1, 2 ...
constexpr uint32_t NextChangeSequence(uint32_t s) { return s >= 1023 ? 1 : s + 1; }
// a - b as a signed 10-bit difference.
constexpr int32_t SequenceDifference10(uint32_t a, uint32_t b) {
  const int32_t d = static_cast<int32_t>((a - b) & 1023u);
  return d >= 512 ? d - 1024 : d;
}
// floor(log2(n)) + 1 for the n = F + V + 1 positions of a variable space.
constexpr uint32_t BitsForVariableOffset(uint32_t positions) {
  uint32_t bits = 0;
  while (positions != 0) {
    ++bits;
    positions >>= 1;
  }
  return bits;
}
