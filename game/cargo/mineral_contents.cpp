/*
 * Carries a chunk's mineral list through replication. One pair of functions writes and reads the
 * wire form, and MineralVariable wraps them around a list owned by someone else, adding snapshots
 * that tell whether the list has changed. Reads go into a temporary list first, so a bad stream
 * leaves the live one as it was.
 */
#include "game/cargo/mineral_contents.h"

#include <cstring>
#include <utility>

#include "src/core/serialisation/type_id.h"

namespace {

uint32_t BitsOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// Holds its own list, so later edits to the live one show up as a difference. Order matters: the
// same minerals in another order are unequal.
class MineralSnapshot final : public ValueSnapshot {
 public:
  explicit MineralSnapshot(const oArray<FragmentShare>& value) : value_(value) {}
  bool Equals(const ValueSnapshot& other) const override {
    const auto* same = dynamic_cast<const MineralSnapshot*>(&other);
    if (same == nullptr || same->value_.Count() != value_.Count()) return false;
    for (uint32_t i = 0; i < value_.Count(); ++i) {
      if (same->value_[i].material.Entry() != value_[i].material.Entry() ||
          BitsOf(same->value_[i].fraction) != BitsOf(value_[i].fraction)) {
        return false;
      }
    }
    return true;
  }

 private:
  oArray<FragmentShare> value_;
};

// Keeps a bare pointer to the list, which must outlive the variable.
class MineralVariable final : public ReplicatedVariable {
 public:
  explicit MineralVariable(oArray<FragmentShare>* member) : ReplicatedVariable(0, member), member_(member) {}
  void Write(oBitStream& stream) const override { WriteMineralContents(stream, *member_); }
  void Read(oBitStream& stream) override {
    oArray<FragmentShare> value;
    if (ReadMineralContents(stream, value)) *member_ = std::move(value);
  }
  // Leaves the live list alone: the new value is kept in the returned object together with the
  // target, and a failed read returns an empty reference.
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    oArray<FragmentShare> value;
    if (!ReadMineralContents(stream, value)) return ReplRef<PendingValue>();
    return ReplRef<PendingValue>(new SwapPending<oArray<FragmentShare>>(member_, std::move(value)));
  }
  const char* TypeName() const override { return "T_MineralContents"; }
  ReplRef<ValueSnapshot> Snapshot() const override { return ReplRef<ValueSnapshot>(new MineralSnapshot(*member_)); }

 private:
  oArray<FragmentShare>* member_;
};

}  // namespace

// Field order and widths must stay in step with ReadMineralContents.
void WriteMineralContents(oBitStream& stream, const oArray<FragmentShare>& contents) {
  stream.SetPendingWidth(32).ApplyFlag(oBitStream::kCompact);
  stream.WriteUInt32(contents.Count());
  for (const FragmentShare& share : contents) {
    share.material.WriteKey(stream);
    stream.SetPendingWidth(32).WriteUInt32(BitsOf(share.fraction));
  }
}

bool ReadMineralContents(oBitStream& stream, oArray<FragmentShare>& out) {
  out.Clear();
  stream.SetPendingWidth(32).ApplyFlag(oBitStream::kCompact);
  const uint32_t count = stream.ReadUInt32();
  // Dividing the bits left avoids an overflow: 67108864 minerals times 64 would wrap to 0 in 32
  // bits and pass. With 640 bits left, 10 minerals are accepted and 11 refused, before any memory
  // is reserved. Since out was cleared above, a refusal leaves it empty.
  if (count > stream.BitsLeft() / kMineralBits) {
    if (auto* sink = static_cast<IStreamErrorSink*>(stream.FindInterface(InterfaceIdOf<IStreamErrorSink>()))) {
      sink->ReportError(oStringA::FromFormat("T_MineralContents of %u minerals cannot fit in the %u bits left", count,
                                             stream.BitsLeft()));
    }
    return false;
  }
  if (!out.Reserve(count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    FragmentShare share;
    ItemHandle::ReadKey(stream, &share.material);
    const uint32_t bits = stream.SetPendingWidth(32).ReadUInt32();
    std::memcpy(&share.fraction, &bits, sizeof(bits));
    out.Append(share);
  }
  return true;
}

ReplRef<ReplicatedVariable> MakeReplicatedVariable(oArray<FragmentShare>* contents) {
  return ReplRef<ReplicatedVariable>(new MineralVariable(contents));
}
