#include "game/ai_groups/group_containers.h"

#include <algorithm>
#include <memory>

bool GroupMemberRecord::operator==(const GroupMemberRecord& other) const {
  return object == other.object && shipName == other.shipName && role == other.role && entryIndex == other.entryIndex &&
         formationSlot == other.formationSlot && task == other.task && status == other.status &&
         optional == other.optional && placed == other.placed && fromPrototype == other.fromPrototype &&
         needsCustomising == other.needsCustomising;
}

namespace GroupContainers {

namespace {

// The fewest bits of a text (its length) and of a record (the handle's
// shortest form, two texts, 2 x 32 + 2 x 8 + 4 bits).
constexpr uint64_t kTextBits = 32;
constexpr uint64_t kRecordBits = 1 + 2 * kTextBits + 64 + 16 + 4;

void Count(oBitStream& s, uint32_t n) { s.ApplyFlag(oBitStream::kCompact).WriteUInt32(n); }
uint32_t ReadCount(oBitStream& s) { return s.ApplyFlag(oBitStream::kCompact).ReadUInt32(); }

void Text(oBitStream& s, const oStringA& text) {
  s.ClearPendingSettings();
  s.WriteString(text);
}

// The text's wire form read with its bounds checked before anything is
// allocated.
const char* ReadText(oBitStream& s, oStringA* text) {
  s.ClearPendingSettings();
  if (s.BitsLeft() < kTextBits) return "a text runs past the stream";
  const uint32_t length = s.ReadUInt32();
  if (length > kMaxTextBytes) return "a text is longer than 256 bytes";
  if (uint64_t{length} * 8 > s.BitsLeft()) return "a text runs past the stream";
  char buffer[kMaxTextBytes + 1];
  for (uint32_t i = 0; i < length; ++i) buffer[i] = static_cast<char>(s.ReadUInt8());
  buffer[length] = '\0';
  *text = length != 0 ? oStringA(buffer) : oStringA();
  return nullptr;
}

void Raw32(oBitStream& s, uint32_t value) {
  s.ClearPendingSettings();
  s.WriteUInt32(value);
}
uint32_t ReadRaw32(oBitStream& s) {
  s.ClearPendingSettings();
  return s.ReadUInt32();
}
void Byte(oBitStream& s, uint32_t value) {
  s.ClearPendingSettings();
  s.WriteUInt8(static_cast<uint8_t>(value));
}
uint32_t ReadByte(oBitStream& s) {
  s.ClearPendingSettings();
  return s.ReadUInt8();
}
void Bit(oBitStream& s, bool value) { s.SetPendingWidth(1).WriteUInt8(value ? 1 : 0); }
bool ReadBit(oBitStream& s) { return s.SetPendingWidth(1).ReadUInt8() != 0; }

uint32_t SmallestPrimeAtLeast(uint32_t n) {
  for (;; ++n) {
    bool prime = n >= 2;
    for (uint32_t d = 2; prime && d * d <= n; ++d) prime = n % d != 0;
    if (prime) return n;
  }
}

template <class Map>
void CopyMap(const Map& source, Map* destination) {
  destination->ClearReleasingKeys();
  destination->Assign(source);
  destination->Rehash(SmallestPrimeAtLeast(std::max<uint32_t>(17, source.Count() + 1)));
}

}  // namespace

void WriteMembers(oBitStream& s, const GroupMemberArray& members) {
  Count(s, members.Count());
  for (const GroupMemberRecord& r : members) {
    s.ClearPendingSettings();
    WriteObjectHandle(s, r.object);
    Text(s, r.shipName);
    Text(s, r.role);
    Raw32(s, static_cast<uint32_t>(r.entryIndex));
    Raw32(s, static_cast<uint32_t>(r.formationSlot));
    Byte(s, static_cast<uint32_t>(r.task));
    Byte(s, static_cast<uint32_t>(r.status));
    Bit(s, r.optional);
    Bit(s, r.placed);
    Bit(s, r.fromPrototype);
    Bit(s, r.needsCustomising);
  }
}

const char* ReadMembers(oBitStream& s, GroupMemberArray* members) {
  const uint32_t n = ReadCount(s);
  if (n > kMaxMembers) return "more than 256 members";
  if (uint64_t{n} * kRecordBits > s.BitsLeft()) return "more members than bits left";
  GroupMemberArray read;
  for (uint32_t i = 0; i < n; ++i) {
    GroupMemberRecord r;
    s.ClearPendingSettings();
    ReadObjectHandle(s, r.object);
    if (const char* reason = ReadText(s, &r.shipName)) return reason;
    if (const char* reason = ReadText(s, &r.role)) return reason;
    if (s.BitsLeft() < 64 + 16 + 4) return "a member runs past the stream";
    r.entryIndex = static_cast<int32_t>(ReadRaw32(s));
    r.formationSlot = static_cast<int32_t>(ReadRaw32(s));
    const uint32_t task = ReadByte(s);
    const uint32_t status = ReadByte(s);
    if (task > static_cast<uint32_t>(MemberTask::kAttack)) return "a member's task is out of range";
    if (status > static_cast<uint32_t>(MemberStatus::kJumpingRequested)) return "a member's status is out of range";
    r.task = static_cast<MemberTask>(task);
    r.status = static_cast<MemberStatus>(status);
    r.optional = ReadBit(s);
    r.placed = ReadBit(s);
    r.fromPrototype = ReadBit(s);
    r.needsCustomising = ReadBit(s);
    read.Append(r);
  }
  *members = static_cast<GroupMemberArray&&>(read);
  return nullptr;
}

void WriteRoleLists(oBitStream& s, const GroupRoleLists& lists) {
  Count(s, lists.Count());
  for (const auto* node = lists.First(); node != nullptr; node = lists.Next(node)) {
    Text(s, node->key);
    Count(s, node->value.Count());
    for (const oStringA& text : node->value) Text(s, text);
  }
}

const char* ReadRoleLists(oBitStream& s, GroupRoleLists* lists) {
  const uint32_t n = ReadCount(s);
  if (n > kMaxRoles) return "more than 64 roles";
  if (uint64_t{n} * (kTextBits + 1) > s.BitsLeft()) return "more roles than bits left";
  GroupRoleLists read;
  for (uint32_t i = 0; i < n; ++i) {
    oStringA role;
    if (const char* reason = ReadText(s, &role)) return reason;
    const uint32_t count = ReadCount(s);
    if (count > kMaxRoleTexts) return "a role lists more than 64 texts";
    if (uint64_t{count} * kTextBits > s.BitsLeft()) return "more role texts than bits left";
    oArray<oStringA> texts;
    for (uint32_t k = 0; k < count; ++k) {
      oStringA text;
      if (const char* reason = ReadText(s, &text)) return reason;
      texts.Append(text);
    }
    read.Insert(role, texts);
  }
  CopyMap(read, lists);
  return nullptr;
}

void WriteKeyedTexts(oBitStream& s, const GroupKeyedTexts& texts) {
  Count(s, texts.Count());
  for (const auto* node = texts.First(); node != nullptr; node = texts.Next(node)) {
    Raw32(s, node->key);
    Text(s, node->value);
  }
}

const char* ReadKeyedTexts(oBitStream& s, GroupKeyedTexts* texts) {
  const uint32_t n = ReadCount(s);
  if (n > kMaxKeyedTexts) return "more than 64 keyed texts";
  if (uint64_t{n} * (32 + kTextBits) > s.BitsLeft()) return "more keyed texts than bits left";
  GroupKeyedTexts read;
  for (uint32_t i = 0; i < n; ++i) {
    if (s.BitsLeft() < 32) return "a keyed text runs past the stream";
    const uint32_t key = ReadRaw32(s);
    oStringA text;
    if (const char* reason = ReadText(s, &text)) return reason;
    read.Insert(key, text);
  }
  CopyMap(read, texts);
  return nullptr;
}

bool MembersEqual(const GroupMemberArray& a, const GroupMemberArray& b) {
  if (a.Count() != b.Count()) return false;
  for (uint32_t i = 0; i < a.Count(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

bool RoleListsEqual(const GroupRoleLists& a, const GroupRoleLists& b) {
  if (a.Count() != b.Count()) return false;
  for (const auto* node = a.First(); node != nullptr; node = a.Next(node)) {
    const auto* other = b.Find(node->key);
    if (other == nullptr || other->value.Count() != node->value.Count()) return false;
    for (uint32_t i = 0; i < node->value.Count(); ++i) {
      if (!(node->value[i] == other->value[i])) return false;
    }
  }
  return true;
}

bool KeyedTextsEqual(const GroupKeyedTexts& a, const GroupKeyedTexts& b) {
  if (a.Count() != b.Count()) return false;
  for (const auto* node = a.First(); node != nullptr; node = a.Next(node)) {
    const auto* other = b.Find(node->key);
    if (other == nullptr || !(other->value == node->value)) return false;
  }
  return true;
}

void CopyRoleLists(const GroupRoleLists& source, GroupRoleLists* destination) { CopyMap(source, destination); }
void CopyKeyedTexts(const GroupKeyedTexts& source, GroupKeyedTexts* destination) { CopyMap(source, destination); }

}  // namespace GroupContainers

namespace group_containers_detail {

// One container kind's operations.
struct MembersKind {
  using Type = GroupMemberArray;
  static constexpr const char* kName = "oArray<GroupMemberRecord>";
  static void Write(oBitStream& s, const Type& v) { GroupContainers::WriteMembers(s, v); }
  static const char* Read(oBitStream& s, Type* v) { return GroupContainers::ReadMembers(s, v); }
  static bool Equal(const Type& a, const Type& b) { return GroupContainers::MembersEqual(a, b); }
  static void Copy(const Type& from, Type* to) { *to = from; }
  static void Swap(Type& a, Type& b) {
    Type t = static_cast<Type&&>(a);
    a = static_cast<Type&&>(b);
    b = static_cast<Type&&>(t);
  }
};
struct RoleListsKind {
  using Type = GroupRoleLists;
  static constexpr const char* kName = "oHashMap<oStringA, oArray<oStringA> >";
  static void Write(oBitStream& s, const Type& v) { GroupContainers::WriteRoleLists(s, v); }
  static const char* Read(oBitStream& s, Type* v) { return GroupContainers::ReadRoleLists(s, v); }
  static bool Equal(const Type& a, const Type& b) { return GroupContainers::RoleListsEqual(a, b); }
  static void Copy(const Type& from, Type* to) { GroupContainers::CopyRoleLists(from, to); }
  static void Swap(Type& a, Type& b) {
    Type t;
    Copy(a, &t);
    Copy(b, &a);
    Copy(t, &b);
  }
};
struct KeyedTextsKind {
  using Type = GroupKeyedTexts;
  static constexpr const char* kName = "oHashMap<uint32, oStringA>";
  static void Write(oBitStream& s, const Type& v) { GroupContainers::WriteKeyedTexts(s, v); }
  static const char* Read(oBitStream& s, Type* v) { return GroupContainers::ReadKeyedTexts(s, v); }
  static bool Equal(const Type& a, const Type& b) { return GroupContainers::KeyedTextsEqual(a, b); }
  static void Copy(const Type& from, Type* to) { GroupContainers::CopyKeyedTexts(from, to); }
  static void Swap(Type& a, Type& b) {
    Type t;
    Copy(a, &t);
    Copy(b, &a);
    Copy(t, &b);
  }
};

template <class Kind>
class ContainerSnapshot final : public ValueSnapshot {
 public:
  explicit ContainerSnapshot(const typename Kind::Type& from) { Kind::Copy(from, &copy_); }
  bool Equals(const ValueSnapshot& other) const override {
    const auto* o = dynamic_cast<const ContainerSnapshot*>(&other);
    return o != nullptr && Kind::Equal(copy_, o->copy_);
  }

 private:
  typename Kind::Type copy_;
};

template <class Kind>
class ContainerPending final : public PendingValue {
 public:
  ContainerPending(typename Kind::Type* member, std::unique_ptr<typename Kind::Type> value)
      : member_(member), value_(std::move(value)) {}
  void Apply() override { Kind::Swap(*member_, *value_); }

 private:
  typename Kind::Type* member_;
  std::unique_ptr<typename Kind::Type> value_;
};

template <class Kind>
class ContainerVariable final : public ReplicatedVariable {
 public:
  explicit ContainerVariable(typename Kind::Type* member) : ReplicatedVariable(0, member), member_(member) {}
  void Write(oBitStream& stream) const override { Kind::Write(stream, *member_); }
  void Read(oBitStream& stream) override {
    if (const char* reason = Kind::Read(stream, member_)) Refuse(stream, reason);
  }
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    auto value = std::make_unique<typename Kind::Type>();
    if (const char* reason = Kind::Read(stream, value.get())) {
      Refuse(stream, reason);
      return ReplRef<PendingValue>();
    }
    return ReplRef<PendingValue>(new ContainerPending<Kind>(member_, std::move(value)));
  }
  const char* TypeName() const override { return Kind::kName; }
  ReplRef<ValueSnapshot> Snapshot() const override {
    return ReplRef<ValueSnapshot>(new ContainerSnapshot<Kind>(*member_));
  }

 private:
  static void Refuse(oBitStream& stream, const char* reason) {
    ReportRead(stream, oStringA::FromFormat("%s: %s", Kind::kName, reason));
  }
  typename Kind::Type* member_;
};

}  // namespace group_containers_detail

ReplRef<ReplicatedVariable> MakeGroupMembersVariable(GroupMemberArray* members) {
  return ReplRef<ReplicatedVariable>(
      new group_containers_detail::ContainerVariable<group_containers_detail::MembersKind>(members));
}
ReplRef<ReplicatedVariable> MakeGroupRoleListsVariable(GroupRoleLists* lists) {
  return ReplRef<ReplicatedVariable>(
      new group_containers_detail::ContainerVariable<group_containers_detail::RoleListsKind>(lists));
}
ReplRef<ReplicatedVariable> MakeGroupKeyedTextsVariable(GroupKeyedTexts* texts) {
  return ReplRef<ReplicatedVariable>(
      new group_containers_detail::ContainerVariable<group_containers_detail::KeyedTextsKind>(texts));
}
