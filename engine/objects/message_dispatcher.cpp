#include "engine/objects/message_dispatcher.h"

#include <mutex>
#include <new>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/replication/object_log.h"
#include "src/core/app/profile_browser.h"
#include "src/core/text/symbol.h"

namespace {

// A fixed-size value type of another layer as one of the object's
// variables: the member is written and read at the type's size; a value
// read for later is the type's snapshot.
class SnapshotPending final : public PendingValue {
 public:
  explicit SnapshotPending(ReplicatedSnapshot* snapshot) : snapshot_(snapshot) { snapshot_->AddRef(); }
  ~SnapshotPending() override { snapshot_->Release(); }
  void Apply() override { snapshot_->Apply(); }

 private:
  ReplicatedSnapshot* snapshot_;
};

class ValueTypeVariable final : public ReplicatedVariable {
 public:
  ValueTypeVariable(const ReplicatedValueType& type, void* member)
      : ReplicatedVariable(type.SizeInBits(), member), type_(type), member_(member) {}
  void Write(oBitStream& stream) const override {
    ClearPendingOf(stream);
    type_.Write(stream, member_);
  }
  void Read(oBitStream& stream) override {
    ClearPendingOf(stream);
    type_.Read(stream, member_);
  }
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    ClearPendingOf(stream);
    if (stream.BitsLeft() < type_.SizeInBits()) {
      ReportRead(stream, oStringA::FromFormat("A %s of %u bits cannot fit in the %u bits left", type_.TypeName(),
                                              type_.SizeInBits(), stream.BitsLeft()));
      return ReplRef<PendingValue>();
    }
    ReplicatedSnapshot* snapshot = type_.MakeSnapshot(stream, member_, Index());
    if (snapshot == nullptr) return ReplRef<PendingValue>();
    return ReplRef<PendingValue>(new SnapshotPending(snapshot));
  }
  const char* TypeName() const override { return type_.TypeName(); }

 private:
  const ReplicatedValueType& type_;
  void* member_;
};

// "T_StringContainer": a tag list (std::vector<oSymbol>) as a compact
// 32-bit count followed by each symbol's text.
using StringContainer = std::vector<oSymbol>;

bool ReadContainer(oBitStream& stream, StringContainer& value, void (*report)(oBitStream&, const oStringA&)) {
  stream.SetPendingWidth(0).ApplyFlag(oBitStream::kCompact);
  const uint32_t count = stream.ReadUInt32();
  // Each symbol is at least its 32-bit length.
  if (count > stream.BitsLeft() / 32) {
    report(stream, oStringA::FromFormat("A T_StringContainer of %u strings cannot fit in the %u bits left", count,
                                        stream.BitsLeft()));
    return false;
  }
  value.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    stream.SetPendingWidth(0).ApplyFlag(oBitStreamFlag{0, 0});
    stream.ReadSymbol(value[i]);
  }
  return true;
}

class ContainerPending final : public PendingValue {
 public:
  ContainerPending(StringContainer* member, StringContainer&& value) : member_(member), value_(std::move(value)) {}
  void Apply() override { member_->swap(value_); }

 private:
  StringContainer* member_;
  StringContainer value_;
};

class ContainerSnapshot final : public ValueSnapshot {
 public:
  explicit ContainerSnapshot(const StringContainer& value) : value_(value) {}
  bool Equals(const ValueSnapshot& other) const override {
    const auto* same = dynamic_cast<const ContainerSnapshot*>(&other);
    return same != nullptr && same->value_ == value_;
  }

 private:
  StringContainer value_;
};

class StringContainerVariable final : public ReplicatedVariable {
 public:
  explicit StringContainerVariable(void* member)
      : ReplicatedVariable(0, member), member_(static_cast<StringContainer*>(member)) {}
  void Write(oBitStream& stream) const override {
    stream.SetPendingWidth(0).ApplyFlag(oBitStream::kCompact);
    stream.WriteUInt32(static_cast<uint32_t>(member_->size()));
    for (const oSymbol& symbol : *member_) {
      stream.SetPendingWidth(0).ApplyFlag(oBitStreamFlag{0, 0});
      stream.WriteSymbol(symbol);
    }
  }
  void Read(oBitStream& stream) override {
    StringContainer value;
    if (ReadContainer(stream, value, &ReportRead)) member_->swap(value);
  }
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    StringContainer value;
    if (!ReadContainer(stream, value, &ReportRead)) return ReplRef<PendingValue>();
    return ReplRef<PendingValue>(new ContainerPending(member_, std::move(value)));
  }
  const char* TypeName() const override { return "T_StringContainer"; }
  ReplRef<ValueSnapshot> Snapshot() const override { return ReplRef<ValueSnapshot>(new ContainerSnapshot(*member_)); }

 private:
  StringContainer* member_;
};

// "ProfileNodeData": the name (32-bit length, 8-bit characters), the call
// count (compact) and the time in microseconds (32 bits).
// "oArray<ProfileNodeData>": a compact count, then each node.
constexpr uint32_t kProfileNodeMinimumBits = 32 + 1 + 32;

void WriteProfileNode(oBitStream& stream, const ProfileNodeData& node) {
  const auto length = static_cast<uint32_t>(node.name.Length());
  stream.SetPendingWidth(32).WriteUInt32(length);
  for (uint32_t i = 0; i < length; ++i) {
    stream.SetPendingWidth(8).WriteUInt8(static_cast<uint8_t>(node.name.Text()[i]));
  }
  stream.SetPendingWidth(0).ApplyFlag(oBitStream::kCompact);
  stream.WriteUInt32(node.calls);
  stream.SetPendingWidth(32).WriteUInt32(node.microseconds);
}

bool ReadProfileNode(oBitStream& stream, ProfileNodeData& node, void (*report)(oBitStream&, const oStringA&)) {
  if (stream.BitsLeft() < kProfileNodeMinimumBits) {
    report(stream, oStringA::FromFormat("A ProfileNodeData cannot fit in the %u bits left", stream.BitsLeft()));
    return false;
  }
  const uint32_t length = stream.SetPendingWidth(32).ReadUInt32();
  if (length > (stream.BitsLeft() - (kProfileNodeMinimumBits - 32)) / 8) {
    report(stream, oStringA::FromFormat("A ProfileNodeData name of %u characters cannot fit in the %u bits left",
                                        length, stream.BitsLeft()));
    return false;
  }
  oStringA name;
  if (length != 0 && !name.SetLength(length)) return false;
  for (uint32_t i = 0; i < length; ++i) name.Data()[i] = static_cast<char>(stream.SetPendingWidth(8).ReadUInt8());
  stream.SetPendingWidth(0).ApplyFlag(oBitStream::kCompact);
  const uint32_t calls = stream.ReadUInt32();
  if (stream.BitsLeft() < 32) {
    report(stream, oStringA::FromFormat("A ProfileNodeData time cannot fit in the %u bits left", stream.BitsLeft()));
    return false;
  }
  node.microseconds = stream.SetPendingWidth(32).ReadUInt32();
  node.calls = calls;
  node.name = name;
  return true;
}

bool ReadProfileNodes(oBitStream& stream, oArray<ProfileNodeData>& nodes,
                      void (*report)(oBitStream&, const oStringA&)) {
  stream.SetPendingWidth(0).ApplyFlag(oBitStream::kCompact);
  const uint32_t count = stream.ReadUInt32();
  if (count > stream.BitsLeft() / kProfileNodeMinimumBits) {
    report(stream, oStringA::FromFormat("An oArray<ProfileNodeData> of %u nodes cannot fit in the %u bits left", count,
                                        stream.BitsLeft()));
    return false;
  }
  if (!nodes.Reserve(count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    ProfileNodeData node;
    if (!ReadProfileNode(stream, node, report)) return false;
    nodes.Append(node);
  }
  return true;
}

// The two profile kinds: a value T read whole into a pending value, and a
// snapshot compared by value.
template <class T>
class ProfilePending final : public PendingValue {
 public:
  ProfilePending(T* member, T&& value) : member_(member), value_(std::move(value)) {}
  void Apply() override { std::swap(*member_, value_); }

 private:
  T* member_;
  T value_;
};

template <class T>
class ProfileSnapshot final : public ValueSnapshot {
 public:
  explicit ProfileSnapshot(const T& value) : value_(value) {}
  bool Equals(const ValueSnapshot& other) const override {
    const auto* same = dynamic_cast<const ProfileSnapshot*>(&other);
    return same != nullptr && Same(same->value_, value_);
  }

 private:
  static bool Same(const ProfileNodeData& a, const ProfileNodeData& b) { return a == b; }
  static bool Same(const oArray<ProfileNodeData>& a, const oArray<ProfileNodeData>& b) {
    if (a.Count() != b.Count()) return false;
    for (uint32_t i = 0; i < a.Count(); ++i) {
      if (!(a[i] == b[i])) return false;
    }
    return true;
  }
  T value_;
};

template <class T>
class ProfileVariable final : public ReplicatedVariable {
 public:
  explicit ProfileVariable(void* member) : ReplicatedVariable(0, member), member_(static_cast<T*>(member)) {}
  void Write(oBitStream& stream) const override { WriteValue(stream, *member_); }
  void Read(oBitStream& stream) override {
    T value;
    if (ReadValue(stream, value)) std::swap(*member_, value);
  }
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    T value;
    if (!ReadValue(stream, value)) return ReplRef<PendingValue>();
    return ReplRef<PendingValue>(new ProfilePending<T>(member_, std::move(value)));
  }
  const char* TypeName() const override {
    return std::is_same_v<T, ProfileNodeData> ? "ProfileNodeData" : "oArray<ProfileNodeData>";
  }
  ReplRef<ValueSnapshot> Snapshot() const override { return ReplRef<ValueSnapshot>(new ProfileSnapshot<T>(*member_)); }

 private:
  static void WriteValue(oBitStream& stream, const ProfileNodeData& node) { WriteProfileNode(stream, node); }
  static void WriteValue(oBitStream& stream, const oArray<ProfileNodeData>& nodes) {
    stream.SetPendingWidth(0).ApplyFlag(oBitStream::kCompact);
    stream.WriteUInt32(nodes.Count());
    for (const ProfileNodeData& node : nodes) WriteProfileNode(stream, node);
  }
  static bool ReadValue(oBitStream& stream, ProfileNodeData& node) {
    return ReadProfileNode(stream, node, &ReportRead);
  }
  static bool ReadValue(oBitStream& stream, oArray<ProfileNodeData>& nodes) {
    return ReadProfileNodes(stream, nodes, &ReportRead);
  }
  T* member_;
};

// The kinds this layer builds variables of, by name.
struct KindMaker {
  const char* kind;
  ReplRef<ReplicatedVariable> (*make)(void* address);
};
const KindMaker kKinds[] = {
    {"T_StringContainer",
     [](void* address) { return ReplRef<ReplicatedVariable>(new StringContainerVariable(address)); }},
    {"ProfileNodeData",
     [](void* address) { return ReplRef<ReplicatedVariable>(new ProfileVariable<ProfileNodeData>(address)); }},
    {"oArray<ProfileNodeData>",
     [](void* address) { return ReplRef<ReplicatedVariable>(new ProfileVariable<oArray<ProfileNodeData>>(address)); }},
};

// Logs once per process and kind that a kind has no variable here.
void ReportUnknownKind(const oStringA& kind) {
  static std::mutex lock;
  static std::set<std::string> reported;
  std::lock_guard<std::mutex> guard(lock);
  if (!reported.insert(std::string(kind.Text())).second) return;
  ObjectLogFormat(0, "MessageDispatcher: no replicated value type \"%s\"; the member is recorded only", kind.Text());
}

}  // namespace

uint32_t MessageDispatcher::Record(const oStringA& kind, const void* address, uint32_t bytes,
                                   const ReplicatedValueType* type) {
  const uint32_t index = static_cast<uint32_t>(records_.size());
  records_.push_back({kind, address, bytes, false, type});
  byAddress_.emplace(address, index);  // keeps an earlier registration
  return index;
}

uint32_t MessageDispatcher::Forward(const ReplRef<ReplicatedVariable>& variable, uint32_t bytes) {
  const uint32_t index = Record(oStringA(variable->TypeName()), variable->Address(), bytes, nullptr);
  if (object_ != nullptr) object_->AddVariable(variable);
  return index;
}

uint32_t MessageDispatcher::AddVariable(uint32_t* member) {
  return Forward(MakeReplicatedVariable(member), sizeof(*member));
}
uint32_t MessageDispatcher::AddVariable(float* member) {
  return Forward(MakeReplicatedVariable(member), sizeof(*member));
}
uint32_t MessageDispatcher::AddVariable(double* member) {
  return Forward(MakeReplicatedVariable(member), sizeof(*member));
}
uint32_t MessageDispatcher::AddVariable(oArray<uint32_t>* member) {
  return Forward(MakeReplicatedVariable(member), sizeof(*member));
}
uint32_t MessageDispatcher::AddVariable(oStringA* member) {
  return Forward(MakeReplicatedVariable(member), sizeof(*member));
}
uint32_t MessageDispatcher::AddVariable(const ReplRef<ReplicatedVariable>& variable) {
  return Forward(variable, (variable->FixedBits() + 7) / 8);
}

uint32_t MessageDispatcher::AddVariable(const ReplicatedValueType& type, void* address) {
  const uint32_t index = Record(oStringA(type.TypeName()), address, (type.SizeInBits() + 7) / 8, &type);
  if (object_ != nullptr) object_->AddVariable(ReplRef<ReplicatedVariable>(new ValueTypeVariable(type, address)));
  return index;
}

uint32_t MessageDispatcher::AddVariable(const oStringA& kind, void* address, uint32_t bytes) {
  auto found = byAddress_.find(address);
  if (found != byAddress_.end()) return found->second;
  const uint32_t index = Record(kind, address, bytes, nullptr);
  if (object_ == nullptr) return index;
  for (const KindMaker& maker : kKinds) {
    if (oStringA::Equals(kind, oStringA(maker.kind))) {
      object_->AddVariable(maker.make(address));
      return index;
    }
  }
  ReportUnknownKind(kind);
  return index;
}

int32_t MessageDispatcher::IndexOf(const void* address) const {
  auto found = byAddress_.find(address);
  return found != byAddress_.end() ? static_cast<int32_t>(found->second) : -1;
}

bool MessageDispatcher::MarkChanged(const void* address) {
  auto found = byAddress_.find(address);
  if (found != byAddress_.end()) records_[found->second].changed = true;
  if (object_ != nullptr) return object_->MarkChanged(address);
  return found != byAddress_.end();
}

std::vector<uint32_t> MessageDispatcher::TakeChanges() {
  std::vector<uint32_t> changed;
  for (uint32_t i = 0; i < records_.size(); ++i) {
    if (records_[i].changed) {
      changed.push_back(i);
      records_[i].changed = false;
    }
  }
  return changed;
}
