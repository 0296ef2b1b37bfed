// The replicated values of the body locations: "UniversalAddress" (a
// BodyFrameLocation, 448 bits on the wire: the 64-bit body address, the
// position as three doubles, the rotation vector of the rotation rows as
// three doubles) and "fVector3" (three floats, 96 bits). Both are value
// types of the object's MessageDispatcher; the location component
// registers its location, velocity and angular velocity with them.
//
// The same location form is the generic value kind "UniversalAddress"
// (BodyFrameLocationValue), which documents cannot carry (a document node
// gives the default value) and streams carry in the form above.
//
// Remote methods carry a location (RemoteArgument<BodyFrameLocation>) and a
// vector (RemoteArgument<oVector4>, its fourth lane 0 on arrival) in the
// same two forms.
//
// Bad input: a received location that is unset or not finite is refused:
// the member keeps its value and the refusal is logged once per member.
// Reads past a stream's end leave the stream's position past its size,
// which the caller detects. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/message_dispatcher.h"
#include "engine/objects/param_value.h"
#include "engine/replication/remote_method.h"
#include "galaxy/systems/body_frame_location.h"
#include "src/core/maths/vector.h"

class oBitStream;

// The bit-stream form of a location.
void WriteTransformD(oBitStream& stream, const BodyFrameLocation& location);
// Reads the three items and rebuilds the rotation rows from the rotation
// vector through the double quaternion.
void ReadTransformD(oBitStream& stream, BodyFrameLocation* location);

// Remote arguments in the forms above. The readers take what arrives: the
// method checks it (a location that is unset or not finite reads as such).
template <>
struct RemoteArgument<BodyFrameLocation> {
  static constexpr uint32_t kMinimumBits = 448;
  static void Write(oBitStream& s, const BodyFrameLocation& v) { WriteTransformD(s, v); }
  static bool Read(oBitStream& s, BodyFrameLocation& v) {
    ReadTransformD(s, &v);
    return true;
  }
};
template <>
struct RemoteArgument<oVector4> {
  static constexpr uint32_t kMinimumBits = 96;
  static void Write(oBitStream& s, const oVector4& v);
  static bool Read(oBitStream& s, oVector4& v);
};

// A replicated location member: the value and whether a refusal of it has
// been logged.
struct ReplicatedLocation {
  BodyFrameLocation value;
  bool refusalLogged = false;
  // Named in the refusal's log line.
  const char* ownerName = "";
};

// A replicated three-float vector member (the fourth float rides along).
struct ReplicatedVector {
  oVector4 value = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
};

class UniversalAddressType final : public ReplicatedValueType {
 public:
  static constexpr uint32_t kBits = 448;
  uint32_t SizeInBits() const override { return kBits; }
  void Write(oBitStream& stream, const void* member) const override;
  bool Read(oBitStream& stream, void* member) const override;
  ReplicatedSnapshot* MakeSnapshot(oBitStream& stream, void* member, uint32_t index) const override;
  const char* TypeName() const override { return "UniversalAddress"; }
  static const UniversalAddressType& Get();
};

class FVector3Type final : public ReplicatedValueType {
 public:
  static constexpr uint32_t kBits = 96;
  uint32_t SizeInBits() const override { return kBits; }
  void Write(oBitStream& stream, const void* member) const override;
  bool Read(oBitStream& stream, void* member) const override;
  ReplicatedSnapshot* MakeSnapshot(oBitStream& stream, void* member, uint32_t index) const override;
  const char* TypeName() const override { return "fVector3"; }
  static const FVector3Type& Get();
};

// True when a received location may be applied; otherwise logs the refusal
// once for the member ("UniversalAddress '<owner>': <reason>").
bool AcceptReceivedLocation(ReplicatedLocation& member, const BodyFrameLocation& received);

// The generic value of a location ("UniversalAddress").
class BodyFrameLocationValue final : public ParamValue {
 public:
  BodyFrameLocationValue() = default;
  explicit BodyFrameLocationValue(const BodyFrameLocation& value) : value_(value) {}

  const ParamKind& GetKind() const override { return TypeDescriptor(); }
  ParamValue* Clone() const override;
  void AssignFrom(const ParamValue& other) override;
  bool Equals(const ParamValue& other) const override;

  static const ParamKind& TypeDescriptor();
  const BodyFrameLocation& Value() const { return value_; }
  BodyFrameLocation& Value() { return value_; }

 private:
  BodyFrameLocation value_;
};

// A new counted string "UniversalAddress".
oStringA MakeUniversalAddressKey();

// An array of locations ("oArray< UniversalAddress, 0, oAllocator >"): on a
// stream the element count (32 bits), then each location in the form
// above; a count the rest of the stream cannot hold is refused before
// anything is allocated. Documents carry no locations: the kind reads the
// empty array from them.
struct ParamUniversalAddressArray {
  using Type = std::vector<BodyFrameLocation>;
  static const ParamKind& Kind();
};
bool ParamPayloadEqual(const std::vector<BodyFrameLocation>& a, const std::vector<BodyFrameLocation>& b);
