/*
 * Implements the three-float parameter kind: creation, stream reading and writing, and equality.
 * One constant kind object, visible only here, serves the whole program and is reached through the
 * parameter type's accessor. Reader and writer must keep the same component order and width, or
 * values arrive scrambled.
 */
#include "game/ai_pilots/vector3_param.h"

#include <cstring>
#include <new>

#include "src/core/serialisation/bit_stream.h"

// Float comparison, not bit comparison: -0 equals 0 although their stream words differ.
bool ParamPayloadEqual(const Vector3Data& a, const Vector3Data& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

namespace vector3_param {

// Copying the bytes keeps the exact bit pattern, so -0 and NaN survive a round trip without an
// aliasing cast.
uint32_t BitsOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float FloatOf(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

class Vector3Kind final : public ParamKind {
 public:
  using Value = TypedParamValue<ParamVector3>;
  Vector3Kind() : ParamKind("oVector3Data") {}
  ParamValue* CreateDefault() const override { return new (std::nothrow) Value(); }
  ParamValue* CreateFromXml(const XmlElement&, const ParamSchema*) const override { return CreateDefault(); }
  ParamValue* CreateFromStream(oBitStream& stream) const override {
    // Checked before the first read, so a short stream loses no bits.
    if (stream.BitsLeft() < 96) return nullptr;
    Vector3Data v;
    float* const lanes[] = {&v.x, &v.y, &v.z};
    for (float* lane : lanes) {
      stream.ClearPendingSettings();
      *lane = FloatOf(stream.ReadUInt32());
    }
    return new (std::nothrow) Value(v);
  }
  void WriteXml(XmlElement&, const ParamValue&, const ParamSchema*) const override {}
  void WriteStream(oBitStream& stream, const ParamValue& value) const override {
    const Vector3Data& v = static_cast<const Value&>(value).value;
    for (float lane : {v.x, v.y, v.z}) {
      stream.ClearPendingSettings();
      stream.WriteUInt32(BitsOf(lane));
    }
  }
};

// Built while the program starts, so streams find the kind by its type id
// from the first frame on.
const Vector3Kind gVector3Kind;

}  // namespace vector3_param

const ParamKind& ParamVector3::Kind() { return vector3_param::gVector3Kind; }
