/*
 * Moves body-relative locations and three-component vectors between bit streams and the objects
 * that hold them, in two ways. Replicated members are written, read directly, or read into a
 * snapshot that is applied later; generic parameter values go through kind objects that create,
 * clone and compare them. Both ways share WriteTransformD and ReadTransformD, so a location has
 * one stream layout everywhere. Received member locations must also pass AcceptReceivedLocation
 * before they replace a value.
 */
#include "galaxy/systemscene/replicated_location_values.h"

#include <cmath>
#include <new>
#include <utility>

#include "engine/replication/object_log.h"
#include "src/core/serialisation/bit_stream.h"

// The layout is the 64-bit body address, the position, then the rotation as a vector of three
// doubles. ReadTransformD has to consume the same fields in the same order.
void WriteTransformD(oBitStream& stream, const BodyFrameLocation& location) {
  stream.ClearPendingSettings();
  stream.WriteUInt64(location.bodyAddress);
  stream.WriteVector3d(location.position);
  const oVector3d rotation = location.RotationVector();
  const double vector[3] = {rotation.x, rotation.y, rotation.z};
  stream.WriteVector3d(vector);
}

void ReadTransformD(oBitStream& stream, BodyFrameLocation* location) {
  stream.ClearPendingSettings();
  const uint64_t address = stream.ReadUInt64();
  double position[3];
  double rotation[3];
  stream.ReadVector3d(position);
  stream.ReadVector3d(rotation);
  // Init takes the address as two halves, low word first: 0x0000000500000002 is passed as 2 and
  // then 5.
  location->Init(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), position, rotation);
}

// Only judges the received location and leaves the member's value alone. The body test comes
// first, so a location that fails both tests is reported as naming no body.
bool AcceptReceivedLocation(ReplicatedLocation& member, const BodyFrameLocation& received) {
  const char* reason = nullptr;
  if (received.bodyAddress == 0) {
    reason = "the location names no body";
  } else if (!received.IsSet()) {
    reason = "the location is not finite";
  }
  if (reason == nullptr) return true;
  // The flag lives in the member, so repeated bad updates log one line for that member, not one
  // per update.
  if (!member.refusalLogged) {
    member.refusalLogged = true;
    ObjectLogFormat(1, "UniversalAddress '%s': %s; not applied", member.ownerName, reason);
  }
  return false;
}

namespace {

// Holds a location already read from the stream until Apply puts it into the member. member_ is a
// plain pointer, so the member must outlive the snapshot.
class LocationSnapshot final : public ReplicatedSnapshot {
 public:
  LocationSnapshot(ReplicatedLocation* member, uint32_t index) : member_(member), index_(index) {}
  void Apply() override {
    if (!valid_) return;
    // After the swap the snapshot holds the member's former value, so a second Apply would put
    // that back.
    std::swap(member_->value, value_);
  }
  BodyFrameLocation value_;
  bool valid_ = false;

 private:
  ReplicatedLocation* member_;
  uint32_t index_;
};

class VectorSnapshot final : public ReplicatedSnapshot {
 public:
  VectorSnapshot(ReplicatedVector* member, uint32_t index) : member_(member), index_(index) {}
  void Apply() override { std::swap(member_->value, value_); }
  oVector4 value_ = oVector4(0.0f, 0.0f, 0.0f, 0.0f);

 private:
  ReplicatedVector* member_;
  uint32_t index_;
};

// Separate statements fix the read order as x, y, z; calls placed directly in the constructor's
// argument list could be evaluated in any order. The stream has no w, so the caller supplies it.
oVector4 ReadVector3(oBitStream& stream, float w) {
  stream.ClearPendingSettings();
  const float x = stream.ReadFloat();
  const float y = stream.ReadFloat();
  const float z = stream.ReadFloat();
  return oVector4(x, y, z, w);
}

}  // namespace

void UniversalAddressType::Write(oBitStream& stream, const void* member) const {
  WriteTransformD(stream, static_cast<const ReplicatedLocation*>(member)->value);
}

bool UniversalAddressType::Read(oBitStream& stream, void* member) const {
  auto* location = static_cast<ReplicatedLocation*>(member);
  BodyFrameLocation received;
  ReadTransformD(stream, &received);
  // The whole location has been consumed by now, so a refusal leaves the stream at the next field
  // and the member with its old value.
  if (!AcceptReceivedLocation(*location, received)) return false;
  location->value = received;
  return true;
}

ReplicatedSnapshot* UniversalAddressType::MakeSnapshot(oBitStream& stream, void* member, uint32_t index) const {
  auto* location = static_cast<ReplicatedLocation*>(member);
  auto* snapshot = new (std::nothrow) LocationSnapshot(location, index);
  BodyFrameLocation received;
  // Reads even if the allocation failed, so that the stream still moves past this member.
  ReadTransformD(stream, &received);
  if (snapshot == nullptr) return nullptr;
  // A refused location still yields a snapshot, but one whose Apply does nothing; null means only
  // that memory ran out.
  snapshot->valid_ = AcceptReceivedLocation(*location, received);
  snapshot->value_ = received;
  return snapshot;
}

const UniversalAddressType& UniversalAddressType::Get() {
  static const UniversalAddressType type;
  return type;
}

void FVector3Type::Write(oBitStream& stream, const void* member) const {
  const oVector4 v = static_cast<const ReplicatedVector*>(member)->value;
  stream.ClearPendingSettings();
  stream.WriteFloat(v.x());
  stream.WriteFloat(v.y());
  stream.WriteFloat(v.z());
}

bool FVector3Type::Read(oBitStream& stream, void* member) const {
  auto* vector = static_cast<ReplicatedVector*>(member);
  // The member keeps its own w: (1, 2, 3, 7) receiving 4, 5, 6 becomes (4, 5, 6, 7).
  vector->value = ReadVector3(stream, vector->value.w());
  return true;
}

ReplicatedSnapshot* FVector3Type::MakeSnapshot(oBitStream& stream, void* member, uint32_t index) const {
  auto* vector = static_cast<ReplicatedVector*>(member);
  // w is taken from the member now, not at Apply, so Apply also restores the w of this moment.
  const oVector4 value = ReadVector3(stream, vector->value.w());
  auto* snapshot = new (std::nothrow) VectorSnapshot(vector, index);
  if (snapshot != nullptr) snapshot->value_ = value;
  return snapshot;
}

const FVector3Type& FVector3Type::Get() {
  static const FVector3Type type;
  return type;
}

void RemoteArgument<oVector4>::Write(oBitStream& s, const oVector4& v) {
  s.ClearPendingSettings();
  s.WriteFloat(v.x());
  s.WriteFloat(v.y());
  s.WriteFloat(v.z());
}

bool RemoteArgument<oVector4>::Read(oBitStream& s, oVector4& v) {
  // An argument has no earlier value to keep, so w becomes 0.
  v = ReadVector3(s, 0.0f);
  return true;
}

// --- The generic value kind -----------------------------------------------------------------

namespace {

class UniversalAddressKind final : public ParamKind {
 public:
  UniversalAddressKind() : ParamKind("UniversalAddress") {}
  ParamValue* CreateDefault() const override { return new (std::nothrow) BodyFrameLocationValue; }
  // Documents carry no location: the node's "Value" is read as the default.
  ParamValue* CreateFromXml(const XmlElement&, const ParamSchema*) const override { return CreateDefault(); }
  ParamValue* CreateFromStream(oBitStream& stream) const override {
    auto* value = new (std::nothrow) BodyFrameLocationValue;
    BodyFrameLocation read;
    // The stream is read before the allocation is tested, so it advances equally in both cases.
    ReadTransformD(stream, &read);
    if (value != nullptr) value->Value() = read;
    return value;
  }
  void WriteXml(XmlElement&, const ParamValue&, const ParamSchema*) const override {}
  void WriteStream(oBitStream& stream, const ParamValue& value) const override {
    WriteTransformD(stream, static_cast<const BodyFrameLocationValue&>(value).Value());
  }
};

// Built while the program starts, so the kind is found by its type id from
// the first frame on.
const UniversalAddressKind gUniversalAddressKind;

}  // namespace

const ParamKind& BodyFrameLocationValue::TypeDescriptor() { return gUniversalAddressKind; }

ParamValue* BodyFrameLocationValue::Clone() const { return new (std::nothrow) BodyFrameLocationValue(value_); }

void BodyFrameLocationValue::AssignFrom(const ParamValue& other) {
  // Kinds are compared by address, which relies on one instance per kind and makes the cast valid.
  // A value of another kind leaves this one unchanged.
  if (&other.GetKind() == &TypeDescriptor()) value_ = static_cast<const BodyFrameLocationValue&>(other).value_;
}

bool BodyFrameLocationValue::Equals(const ParamValue& other) const {
  return &other.GetKind() == &TypeDescriptor() &&
         value_.Equals(static_cast<const BodyFrameLocationValue&>(other).value_);
}

oStringA MakeUniversalAddressKey() { return oStringA("UniversalAddress"); }

// Order counts: the same locations in another sequence are unequal, while two empty arrays are
// equal.
bool ParamPayloadEqual(const std::vector<BodyFrameLocation>& a, const std::vector<BodyFrameLocation>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!a[i].Equals(b[i])) return false;
  }
  return true;
}

namespace {

class UniversalAddressArrayKind final : public ParamKind {
 public:
  using Value = TypedParamValue<ParamUniversalAddressArray>;
  explicit UniversalAddressArrayKind(const char* name) : ParamKind(name) {}
  ParamValue* CreateDefault() const override { return new (std::nothrow) Value; }
  ParamValue* CreateFromXml(const XmlElement&, const ParamSchema*) const override { return CreateDefault(); }
  ParamValue* CreateFromStream(oBitStream& stream) const override {
    stream.ClearPendingSettings();
    if (stream.BitsLeft() < 32) return nullptr;
    const uint32_t count = stream.ReadUInt32();
    // Checks the count before reserve, so a corrupt one cannot demand a huge allocation. Dividing
    // avoids the overflow that multiplying the count could cause. With room left for three
    // locations, 3 passes and 4 gives null; 0 gives an empty array.
    if (count > stream.BitsLeft() / UniversalAddressType::kBits) return nullptr;
    std::vector<BodyFrameLocation> locations;
    locations.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      BodyFrameLocation location;
      ReadTransformD(stream, &location);
      locations.push_back(location);
    }
    return new (std::nothrow) Value(locations);
  }
  void WriteXml(XmlElement&, const ParamValue&, const ParamSchema*) const override {}
  void WriteStream(oBitStream& stream, const ParamValue& value) const override {
    const std::vector<BodyFrameLocation>& locations = static_cast<const Value&>(value).value;
    stream.ClearPendingSettings();
    // The 32-bit count goes first because CreateFromStream checks it against the remaining bits.
    stream.WriteUInt32(static_cast<uint32_t>(locations.size()));
    for (const BodyFrameLocation& location : locations) WriteTransformD(stream, location);
  }
};

}  // namespace

// The static is built by the first call, whatever order the program's globals are initialised in;
// the reference below makes sure that a call happens during start-up.
const ParamKind& ParamUniversalAddressArray::Kind() {
  // ArrayTypeName("UniversalAddress"), written out: the kind is built while
  // the program starts, before strings can be made.
  static const UniversalAddressArrayKind kind("oArray< UniversalAddress, 0, oAllocator >");
  return kind;
}

namespace {
// Found by its type id from the first frame on.
[[maybe_unused]] const ParamKind& gUniversalAddressArrayKind = ParamUniversalAddressArray::Kind();
}  // namespace
