/*
 * Turns single cargo units and whole lists of them into bits and back, and wraps both forms as
 * replicated variables that point at their owner's member. No field tags are written, so the
 * writer and the reader must keep the same fields, order and stream settings, or everything after
 * the first difference is misread. A list is decoded into a local array and reaches the member
 * only after a successful read. Snapshots hold copies, which lets a later state be compared with
 * an earlier one field by field.
 */
#include "game/cargo/cargo_contents.h"

#include <cstring>
#include <utility>

#include "src/core/serialisation/type_id.h"

namespace {

// The sink is optional: without one the message is dropped, and the caller signals the failure by
// its own return value.
void Report(oBitStream& stream, const oStringA& message) {
  if (auto* sink = static_cast<IStreamErrorSink*>(stream.FindInterface(InterfaceIdOf<IStreamErrorSink>()))) {
    sink->ReportError(message);
  }
}

bool SameLine(const CommodityLine& a, const CommodityLine& b) {
  return a.unitId == b.unitId && a.ownerId == b.ownerId && a.secondaryId == b.secondaryId &&
         oStringA::Equals(a.commodityName, b.commodityName) && oStringA::Equals(a.itemName, b.itemName) &&
         a.value == b.value && std::memcmp(&a.factor, &b.factor, sizeof(float)) == 0 && a.missionId == b.missionId;
}

class ContentsSnapshot final : public ValueSnapshot {
 public:
  explicit ContentsSnapshot(const oArray<CargoEntry>& value) : value_(value) {}
  bool Equals(const ValueSnapshot& other) const override {
    const auto* same = dynamic_cast<const ContentsSnapshot*>(&other);
    // A different snapshot type or count ends the comparison here, so the loop below can index
    // both arrays with one counter. Order matters: the same units in another order are unequal.
    if (same == nullptr || same->value_.Count() != value_.Count()) return false;
    for (uint32_t i = 0; i < value_.Count(); ++i) {
      const CargoEntry& a = value_[i];
      const CargoEntry& b = same->value_[i];
      if (!SameLine(a.line, b.line) || a.ownerObject != b.ownerObject || a.droneFlag != b.droneFlag) return false;
    }
    return true;
  }

 private:
  oArray<CargoEntry> value_;
};

class ContentsVariable final : public ReplicatedVariable {
 public:
  // The member is pointed to, not owned, so the array has to outlive this variable.
  explicit ContentsVariable(oArray<CargoEntry>* member) : ReplicatedVariable(0, member), member_(member) {}
  void Write(oBitStream& stream) const override { WriteCargoContents(stream, *member_); }
  void Read(oBitStream& stream) override {
    oArray<CargoEntry> value;
    // A refused list leaves the member as it was, because only the local array was touched.
    if (ReadCargoContents(stream, value)) *member_ = std::move(value);
  }
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    oArray<CargoEntry> value;
    // An empty reference stands for a refused read, so there is no pending value to apply.
    if (!ReadCargoContents(stream, value)) return ReplRef<PendingValue>();
    return ReplRef<PendingValue>(new SwapPending<oArray<CargoEntry>>(member_, std::move(value)));
  }
  const char* TypeName() const override { return "T_CargoContents"; }
  ReplRef<ValueSnapshot> Snapshot() const override { return ReplRef<ValueSnapshot>(new ContentsSnapshot(*member_)); }

 private:
  oArray<CargoEntry>* member_;
};

class UnitSnapshot final : public ValueSnapshot {
 public:
  explicit UnitSnapshot(const CargoEntry& value) : value_(value) {}
  bool Equals(const ValueSnapshot& other) const override {
    const auto* same = dynamic_cast<const UnitSnapshot*>(&other);
    return same != nullptr && SameLine(same->value_.line, value_.line) &&
           same->value_.ownerObject == value_.ownerObject && same->value_.droneFlag == value_.droneFlag;
  }

 private:
  CargoEntry value_;
};

class UnitVariable final : public ReplicatedVariable {
 public:
  explicit UnitVariable(CargoEntry* member) : ReplicatedVariable(0, member), member_(member) {}
  void Write(oBitStream& stream) const override { WriteCargoUnit(stream, *member_); }
  // Reads straight into the member, since a single unit has no count that could be refused.
  void Read(oBitStream& stream) override { ReadCargoUnit(stream, *member_); }
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    CargoEntry value;
    ReadCargoUnit(stream, value);
    return ReplRef<PendingValue>(new SwapPending<CargoEntry>(member_, std::move(value)));
  }
  const char* TypeName() const override { return "CargoUnit"; }
  ReplRef<ValueSnapshot> Snapshot() const override { return ReplRef<ValueSnapshot>(new UnitSnapshot(*member_)); }

 private:
  CargoEntry* member_;
};

}  // namespace

void WriteCargoUnit(oBitStream& stream, const CargoEntry& unit) {
  const CommodityLine& line = unit.line;
  stream.WriteUInt64(line.unitId);
  // Only zero or non-zero travels: a flag of 2 is written as true and arrives as 1.
  stream.WriteBool(unit.droneFlag != 0);
  WriteObjectHandle(stream, unit.ownerObject);
  stream.WriteUInt64(line.ownerId);
  stream.WriteUInt64(line.secondaryId);
  stream.WriteString(line.commodityName);
  stream.WriteString(line.itemName);
  stream.SetPendingWidth(0).ApplyFlag(oBitStreamFlag{0, 0});
  uint32_t factorBits;
  // The float goes through an integer of the same size, so its exact bit pattern arrives, without
  // conversion or rounding.
  std::memcpy(&factorBits, &line.factor, sizeof(factorBits));
  stream.WriteUInt32(factorBits);
  stream.WriteInt32(line.value);
  stream.WriteUInt64(line.missionId);
}

void ReadCargoUnit(oBitStream& stream, CargoEntry& unit) {
  CommodityLine& line = unit.line;
  line.unitId = stream.ReadUInt64();
  unit.droneFlag = stream.ReadBool() ? 1 : 0;
  ReadObjectHandle(stream, unit.ownerObject);
  line.ownerId = stream.ReadUInt64();
  line.secondaryId = stream.ReadUInt64();
  stream.ReadString(line.commodityName);
  stream.ReadString(line.itemName);
  stream.SetPendingWidth(0).ApplyFlag(oBitStreamFlag{0, 0});
  const uint32_t factorBits = stream.ReadUInt32();
  std::memcpy(&line.factor, &factorBits, sizeof(factorBits));
  line.value = stream.ReadInt32();
  line.missionId = stream.ReadUInt64();
}

void WriteCargoContents(oBitStream& stream, const oArray<CargoEntry>& contents) {
  // The reader applies the same width and flag before it takes the count; change both together.
  stream.SetPendingWidth(32).ApplyFlag(oBitStream::kCompact);
  stream.WriteUInt32(contents.Count());
  for (const CargoEntry& unit : contents) WriteCargoUnit(stream, unit);
}

bool ReadCargoContents(oBitStream& stream, oArray<CargoEntry>& out) {
  out.Clear();
  stream.SetPendingWidth(32).ApplyFlag(oBitStream::kCompact);
  const uint32_t count = stream.ReadUInt32();
  // Dividing the bits left avoids the overflow that count * kMinUnitBits could have in 32 bits.
  // With 1000 bits left the limit is 1000 / 400 = 2, so a count of 3 is refused before memory is
  // requested for it.
  if (count > stream.BitsLeft() / kMinUnitBits) {
    Report(stream, oStringA::FromFormat("T_CargoContents of %u units cannot fit in the %u bits left", count,
                                        stream.BitsLeft()));
    return false;
  }
  if (!out.Resize(count, CargoEntry())) return false;
  for (CargoEntry& unit : out) ReadCargoUnit(stream, unit);
  return true;
}

ReplRef<ReplicatedVariable> MakeReplicatedVariable(oArray<CargoEntry>* contents) {
  return ReplRef<ReplicatedVariable>(new ContentsVariable(contents));
}

ReplRef<ReplicatedVariable> MakeReplicatedVariable(CargoEntry* unit) {
  return ReplRef<ReplicatedVariable>(new UnitVariable(unit));
}
