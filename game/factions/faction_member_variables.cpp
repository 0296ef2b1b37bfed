/*
 * Connects three plain members, a 64-bit id, a list of ids and a set of handles, to replication by
 * wrapping a pointer to each in a ReplicatedVariable. The list and set variables pass their
 * encoding to the free Write and Read functions further down, so a direct read, a pending read and
 * a remote method argument share one stream form. Those readers build a local value and move it
 * into place once the count has passed its checks. Snapshots copy the list or set for later
 * comparison, while pending reads keep the decoded value together with the member's address.
 */
#include "game/factions/faction_member_variables.h"

#include <algorithm>
#include <utility>

namespace {

// The fewest bits one handle takes in its stream form.
constexpr uint32_t kFactionHandleMinimumBits = 1;

// Without an error sink on the stream the report is dropped, and the reader's false result is the
// only sign of failure. BitsLeft is asked after the count was consumed, so the message shows what
// remained for the entries.
void ReportFactionCount(oBitStream& stream, const char* type, uint32_t count) {
  if (auto* sink = static_cast<IStreamErrorSink*>(stream.FindInterface(InterfaceIdOf<IStreamErrorSink>()))) {
    sink->ReportError(oStringA::FromFormat("An %s of %u entries does not fit in the %u bits left (at most %u)", type,
                                           count, stream.BitsLeft(), kFactionMemberMaxEntries));
  }
}

// Width 0 and the compact flag must match what both writers set before their count; a mismatch
// would misread the count and shift everything after it.
uint32_t ReadFactionCount(oBitStream& stream) {
  stream.SetPendingWidth(0).ApplyFlag(oBitStream::kCompact);
  return stream.ReadUInt32();
}

class FactionIdVariable final : public ReplicatedVariable {
 public:
  explicit FactionIdVariable(uint64_t* member) : ReplicatedVariable(64, member), member_(member) {}
  void Write(oBitStream& stream) const override {
    ClearPendingOf(stream);
    stream.WriteUInt64(*member_);
  }
  void Read(oBitStream& stream) override {
    ClearPendingOf(stream);
    *member_ = stream.ReadUInt64();
  }
  // Takes the value off the stream now but leaves the member as it is; the new id waits in the
  // SwapPending.
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    ClearPendingOf(stream);
    return ReplRef<PendingValue>(new SwapPending<uint64_t>(member_, stream.ReadUInt64()));
  }
  const char* TypeName() const override { return "FactionID"; }
  uint32_t RawBits() const override { return 64; }

 private:
  uint64_t* member_;
};

class FactionIdArraySnapshot final : public ValueSnapshot {
 public:
  explicit FactionIdArraySnapshot(std::vector<uint64_t> value) : value_(std::move(value)) {}
  bool Equals(const ValueSnapshot& other) const override {
    const auto* same = dynamic_cast<const FactionIdArraySnapshot*>(&other);
    return same != nullptr && same->value_ == value_;
  }

 private:
  std::vector<uint64_t> value_;
};

class FactionIdArrayVariable final : public ReplicatedVariable {
 public:
  // Passes 0 where the single id passes 64, because the encoded size depends on the number of
  // entries.
  explicit FactionIdArrayVariable(std::vector<uint64_t>* member) : ReplicatedVariable(0, member), member_(member) {}
  void Write(oBitStream& stream) const override { WriteFactionIdArray(stream, *member_); }
  void Read(oBitStream& stream) override {
    std::vector<uint64_t> value;
    if (ReadFactionIdArray(stream, value)) *member_ = std::move(value);
  }
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    std::vector<uint64_t> value;
    // A refused count gives an empty reference, so the caller has to test the result before using
    // it.
    if (!ReadFactionIdArray(stream, value)) return ReplRef<PendingValue>();
    return ReplRef<PendingValue>(new SwapPending<std::vector<uint64_t>>(member_, std::move(value)));
  }
  const char* TypeName() const override { return "oArray<FactionID>"; }
  ReplRef<ValueSnapshot> Snapshot() const override {
    return ReplRef<ValueSnapshot>(new FactionIdArraySnapshot(*member_));
  }

 private:
  std::vector<uint64_t>* member_;
};

class FactionHandleSetSnapshot final : public ValueSnapshot {
 public:
  // Copies the whole set, so later inserts and erases on the member do not alter the snapshot.
  explicit FactionHandleSetSnapshot(const FactionHandleSet& value) : value_(value) {}
  bool Equals(const ValueSnapshot& other) const override {
    const auto* same = dynamic_cast<const FactionHandleSetSnapshot*>(&other);
    return same != nullptr && same->value_.SameAs(value_);
  }

 private:
  FactionHandleSet value_;
};

class FactionHandleSetVariable final : public ReplicatedVariable {
 public:
  explicit FactionHandleSetVariable(FactionHandleSet* member) : ReplicatedVariable(0, member), member_(member) {}
  void Write(oBitStream& stream) const override { WriteFactionHandleSet(stream, *member_); }
  void Read(oBitStream& stream) override {
    FactionHandleSet value;
    if (ReadFactionHandleSet(stream, value)) *member_ = std::move(value);
  }
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    FactionHandleSet value;
    if (!ReadFactionHandleSet(stream, value)) return ReplRef<PendingValue>();
    return ReplRef<PendingValue>(new SwapPending<FactionHandleSet>(member_, std::move(value)));
  }
  const char* TypeName() const override { return "oHashSet<GameObjectHandle>"; }
  ReplRef<ValueSnapshot> Snapshot() const override {
    return ReplRef<ValueSnapshot>(new FactionHandleSetSnapshot(*member_));
  }

 private:
  FactionHandleSet* member_;
};

}  // namespace

bool FactionHandleSet::Contains(const GameObjectHandle& handle) const {
  return std::find(handles.begin(), handles.end(), handle) != handles.end();
}

// Every insert scans the list first, which keeps it free of repeats. Filling a set with 1024
// different handles costs 0 + 1 + ... + 1023 = 523,776 comparisons, so the entry cap also bounds
// this work.
bool FactionHandleSet::Insert(const GameObjectHandle& handle) {
  if (Contains(handle)) return false;
  handles.push_back(handle);
  return true;
}

bool FactionHandleSet::Erase(const GameObjectHandle& handle) {
  const auto it = std::find(handles.begin(), handles.end(), handle);
  if (it == handles.end()) return false;
  handles.erase(it);
  return true;
}

// Checking one direction is enough because the sizes match and neither list has repeats. With
// repeats it would fail: A, A against A, B has equal sizes and finds every handle. The handles
// vector is public, so code that appends to it directly must keep that rule.
bool FactionHandleSet::SameAs(const FactionHandleSet& other) const {
  if (other.handles.size() != handles.size()) return false;
  return std::all_of(handles.begin(), handles.end(), [&](const GameObjectHandle& h) { return other.Contains(h); });
}

// The variable made here, like those of the next two functions, keeps the raw pointer and does not
// own the member, so the member must outlive it and stay at the same address.
ReplRef<ReplicatedVariable> MakeFactionIdVariable(uint64_t* member) {
  return ReplRef<ReplicatedVariable>(new FactionIdVariable(member));
}
ReplRef<ReplicatedVariable> MakeFactionIdArrayVariable(std::vector<uint64_t>* member) {
  return ReplRef<ReplicatedVariable>(new FactionIdArrayVariable(member));
}
ReplRef<ReplicatedVariable> MakeFactionHandleSetVariable(FactionHandleSet* member) {
  return ReplRef<ReplicatedVariable>(new FactionHandleSetVariable(member));
}

void WriteFactionIdArray(oBitStream& stream, const std::vector<uint64_t>& ids) {
  stream.SetPendingWidth(0).ApplyFlag(oBitStream::kCompact);
  // The size is written as it stands; callers keep the list within kFactionMemberMaxEntries, since
  // the reader refuses a longer one as a whole.
  stream.WriteUInt32(static_cast<uint32_t>(ids.size()));
  for (uint64_t id : ids) {
    stream.SetPendingWidth(0).ApplyFlag(oBitStreamFlag{0, 0});
    stream.WriteUInt64(id);
  }
}

bool ReadFactionIdArray(oBitStream& stream, std::vector<uint64_t>& ids) {
  const uint32_t count = ReadFactionCount(stream);
  // Tested before anything is allocated or read. Three ids need 192 bits: with 191 left, 191 / 64
  // gives 2 and the count of 3 is refused.
  if (count > kFactionMemberMaxEntries || count > stream.BitsLeft() / 64) {
    ReportFactionCount(stream, "oArray<FactionID>", count);
    return false;
  }
  // The checks above limit this allocation to 1024 x 8 = 8192 bytes, whatever count the stream
  // held.
  std::vector<uint64_t> read(count, 0xFFFFFFFFFFFFFFFEull);
  for (uint64_t& id : read) {
    stream.SetPendingWidth(0).ApplyFlag(oBitStreamFlag{0, 0});
    id = stream.ReadUInt64();
  }
  ids = std::move(read);
  return true;
}

void WriteFactionHandleSet(oBitStream& stream, const FactionHandleSet& set) {
  stream.SetPendingWidth(0).ApplyFlag(oBitStream::kCompact);
  stream.WriteUInt32(static_cast<uint32_t>(set.handles.size()));
  for (const GameObjectHandle& handle : set.handles) {
    stream.SetPendingWidth(0).ApplyFlag(oBitStreamFlag{0, 0});
    WriteObjectHandle(stream, handle);
  }
}

bool ReadFactionHandleSet(oBitStream& stream, FactionHandleSet& set) {
  const uint32_t count = ReadFactionCount(stream);
  // Handles vary in size, so this is only a lower bound: 100 handles are refused with 99 bits
  // left, while 100 bits pass although the handles may take more.
  if (count > kFactionMemberMaxEntries || count > stream.BitsLeft() / kFactionHandleMinimumBits) {
    ReportFactionCount(stream, "oHashSet<GameObjectHandle>", count);
    return false;
  }
  FactionHandleSet read;
  for (uint32_t i = 0; i < count; ++i) {
    stream.SetPendingWidth(0).ApplyFlag(oBitStreamFlag{0, 0});
    GameObjectHandle handle;
    ReadObjectHandle(stream, handle);
    // A repeated handle is read but not stored, so a count of 3 followed by A, B, A leaves two
    // entries. The loop still consumes all three, which keeps the stream in step for whatever
    // follows.
    read.Insert(handle);
  }
  set = std::move(read);
  return true;
}
