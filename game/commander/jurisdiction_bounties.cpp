/*
 * Writes the bounty map to a bit stream, reads it back under limits, and wraps a map as a
 * replicated variable built on those two functions. Direct reads, pending reads and snapshots work
 * on copies, so a refused count leaves the replicated map as it was.
 */
#include "game/commander/jurisdiction_bounties.h"

#include <utility>

#include "src/core/serialisation/type_id.h"
#include "src/core/text/string.h"

namespace {

constexpr uint64_t kNoBountyFaction = ~0ull;

// A stream without an error sink drops the message; the caller still learns of the failure from
// its own false result.
void Report(oBitStream& stream, const oStringA& message) {
  if (auto* sink = static_cast<IStreamErrorSink*>(stream.FindInterface(InterfaceIdOf<IStreamErrorSink>()))) {
    sink->ReportError(message);
  }
}

// Holds its own copy of the map, so later changes to the live map show up as a difference. A
// snapshot of another type compares unequal.
class BountiesSnapshot final : public ValueSnapshot {
 public:
  explicit BountiesSnapshot(const JurisdictionBounties& value) : value_(value) {}
  bool Equals(const ValueSnapshot& other) const override {
    const auto* same = dynamic_cast<const BountiesSnapshot*>(&other);
    return same != nullptr && same->value_ == value_;
  }

 private:
  JurisdictionBounties value_;
};

class BountiesVariable final : public ReplicatedVariable {
 public:
  explicit BountiesVariable(JurisdictionBounties* member) : ReplicatedVariable(0, member), member_(member) {}
  void Write(oBitStream& stream) const override { WriteJurisdictionBounties(stream, *member_); }
  void Read(oBitStream& stream) override {
    JurisdictionBounties value;
    if (ReadJurisdictionBounties(stream, value)) *member_ = std::move(value);
  }
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    JurisdictionBounties value;
    if (!ReadJurisdictionBounties(stream, value)) return ReplRef<PendingValue>();
    return ReplRef<PendingValue>(new SwapPending<JurisdictionBounties>(member_, std::move(value)));
  }
  const char* TypeName() const override { return "T_JurisdictionBounties"; }
  ReplRef<ValueSnapshot> Snapshot() const override { return ReplRef<ValueSnapshot>(new BountiesSnapshot(*member_)); }

 private:
  // Not owned: the map must outlive this variable.
  JurisdictionBounties* member_;
};

}  // namespace

void WriteJurisdictionBounties(oBitStream& stream, const JurisdictionBounties& bounties) {
  uint32_t count = 0;
  // The count must match what the second loop writes, or the reader would run into the bits that
  // follow. With {5: 100, no faction: 7} it is 1, followed by 5 and 100.
  for (const auto& entry : bounties) count += entry.first != kNoBountyFaction ? 1 : 0;
  stream.ApplyFlag(oBitStream::kCompact).WriteUInt32(count);
  for (const auto& [faction, bounty] : bounties) {
    if (faction == kNoBountyFaction) continue;
    stream.ApplyFlag(oBitStream::kCompact).WriteUInt64(faction);
    stream.ApplyFlag(oBitStream::kCompact).WriteUInt32(bounty != ~0u ? bounty : ~0u - 1);
  }
}

bool ReadJurisdictionBounties(oBitStream& stream, JurisdictionBounties& out) {
  out.clear();
  const uint32_t count = stream.ApplyFlag(oBitStream::kCompact).ReadUInt32();
  if (count > kMaxBountyEntries) {
    Report(stream, oStringA::FromFormat("T_JurisdictionBounties of %u entries is above the %u allowed", count,
                                        kMaxBountyEntries));
    return false;
  }
  // The division rounds down: with 100 bits left, 9 entries pass and 10 are refused.
  if (count > stream.BitsLeft() / kMinBountyEntryBits) {
    Report(stream, oStringA::FromFormat("T_JurisdictionBounties of %u entries cannot fit in the %u bits left", count,
                                        stream.BitsLeft()));
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    // The id needs its own statement: in C++17 the right side of an assignment is evaluated before
    // the subscript, which would swap the two reads. A repeated id keeps its last bounty.
    const uint64_t faction = stream.ApplyFlag(oBitStream::kCompact).ReadUInt64();
    out[faction] = stream.ApplyFlag(oBitStream::kCompact).ReadUInt32();
  }
  return true;
}

ReplRef<ReplicatedVariable> MakeReplicatedVariable(JurisdictionBounties* bounties) {
  return ReplRef<ReplicatedVariable>(new BountiesVariable(bounties));
}
