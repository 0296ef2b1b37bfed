/*
 * Carries transforms and floats through bit streams and wraps both as replicated variables. Reads
 * decode into a local first and reach the member only once the numbers pass, so a refused value is
 * reported and leaves the member alone. ReadPending decodes the same way but hands back the value
 * as a pending object instead of assigning it.
 */
#include "game/weapons/munitions/munition_transform_value.h"

#include <cmath>

#include "src/core/text/string.h"

void WriteFTransform(oBitStream& stream, const oMatrix44& transform) {
  // Six floats of 32 bits make up the 192 bits declared in kBits; the w lanes are not sent. The
  // order must match ReadFTransform.
  const oVector4 r = static_cast<const oMatrix33&>(transform).ToRotationVector();
  stream.WriteFloat(r.x());
  stream.WriteFloat(r.Lane(1));
  stream.WriteFloat(r.Lane(2));
  stream.WriteFloat(transform.translation.x());
  stream.WriteFloat(transform.translation.Lane(1));
  stream.WriteFloat(transform.translation.Lane(2));
}

bool ReadFTransform(oBitStream& stream, oMatrix44* transform) {
  float v[6];
  // All six are read before any is checked, so a refused value still consumes its full width and
  // the next read starts in the right place.
  for (float& f : v) f = stream.ReadFloat();
  for (float f : v) {
    if (!std::isfinite(f)) return false;
  }
  oMatrix33 rotation = oMatrix33::Identity();
  const float angle = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // The lower bound keeps the division below away from zero. Finite components can still overflow
  // when squared (1e20 does), giving an infinite angle; the rotation then stays the identity and
  // the translation is still applied.
  if (angle > 1.0f / 8388608.0f && std::isfinite(angle)) {
    // Normalising the axis and scaling by the half-angle sine are one factor. For (0, 0, 1.5708),
    // s is 0.7071 / 1.5708 = 0.4502, giving the quaternion (0, 0, 0.7071, 0.7071).
    const float s = std::sin(0.5f * angle) / angle;
    oRotationTranslation rt;
    rt.rotation = oQuaternion(v[0] * s, v[1] * s, v[2] * s, std::cos(0.5f * angle));
    rt.translation = oVector4::Zero();
    rotation = oMatrix44::FromQuaternionTranslation(rt);
  }
  for (int r = 0; r < 3; ++r) {
    const float w = transform->rows[r].Lane(3);
    transform->rows[r] = oVector4(rotation.rows[r].x(), rotation.rows[r].Lane(1), rotation.rows[r].Lane(2), w);
  }
  transform->translation = oVector4(v[3], v[4], v[5], transform->translation.Lane(3));
  return true;
}

namespace {

class FTransformVariable final : public ReplicatedVariable {
 public:
  explicit FTransformVariable(MunitionEndTransform* member)
      : ReplicatedVariable(MunitionEndTransform::kBits, member), member_(member) {}
  void Write(oBitStream& stream) const override {
    ClearPendingOf(stream);
    WriteFTransform(stream, member_->matrix);
  }
  void Read(oBitStream& stream) override {
    // Starts from the current matrix so that the w lanes, which the stream lacks, survive the
    // assignment.
    oMatrix44 value = member_->matrix;
    if (ReadValue(stream, &value)) member_->matrix = value;
  }
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    MunitionEndTransform value = *member_;
    // A null reference tells the caller that the value was refused.
    if (!ReadValue(stream, &value.matrix)) return ReplRef<PendingValue>();
    return ReplRef<PendingValue>(new SwapPending<MunitionEndTransform>(member_, value));
  }
  const char* TypeName() const override { return "fTransform"; }

 private:
  static bool ReadValue(oBitStream& stream, oMatrix44* value) {
    ClearPendingOf(stream);
    if (ReadFTransform(stream, value)) return true;
    ReportRead(stream, oStringA("fTransform: a number is not finite"));
    return false;
  }

  // Not owned: the variable never frees it, so it must outlive the variable.
  MunitionEndTransform* member_;
};

class FiniteFloatVariable final : public ReplicatedVariable {
 public:
  FiniteFloatVariable(float* member, bool nonNegative)
      : ReplicatedVariable(32, member), member_(member), nonNegative_(nonNegative) {}
  void Write(oBitStream& stream) const override { stream.WriteFloat(*member_); }
  void Read(oBitStream& stream) override {
    float value = 0.0f;
    if (ReadValue(stream, &value)) *member_ = value;
  }
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    float value = 0.0f;
    if (!ReadValue(stream, &value)) return ReplRef<PendingValue>();
    return ReplRef<PendingValue>(new SwapPending<float>(member_, value));
  }
  const char* TypeName() const override { return "float"; }

 private:
  bool ReadValue(oBitStream& stream, float* value) const {
    *value = stream.ReadFloat();
    // The finite test also catches NaN, which the comparison alone would let through. Zero passes
    // with nonNegative set, and so does -0.0f, as it is not below 0.
    if (std::isfinite(*value) && !(nonNegative_ && *value < 0.0f)) return true;
    ReportRead(stream,
               oStringA(nonNegative_ ? "float: not a finite number of at least 0" : "float: not a finite number"));
    return false;
  }

  float* member_;
  bool nonNegative_;
};

}  // namespace

ReplRef<ReplicatedVariable> MakeFiniteFloatVariable(float* member, bool nonNegative) {
  return ReplRef<ReplicatedVariable>(new FiniteFloatVariable(member, nonNegative));
}

ReplRef<ReplicatedVariable> MakeFTransformVariable(MunitionEndTransform* member) {
  return ReplRef<ReplicatedVariable>(new FTransformVariable(member));
}
