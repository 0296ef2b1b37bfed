/*
 * Works out world directions from one reading of the ship's and the target's frames, and builds a
 * wanted orientation out of two of them. Read takes the frames, Direction picks or crosses their
 * axes by kind, and GetDirection clears w and applies the negation. BuildOrientation passes a
 * primary and a hint direction to BuildBasis, then turns the result by the spec's offset.
 * Degenerate input, such as a zero cross product or a non-finite intercept, falls back to a frame
 * axis or to the straight line.
 */
#include "game/ai_pilots/direction_source.h"

#include <cmath>

#include "galaxy/systems/location_interface.h"
#include "game/interfaces/target_calculation.h"
#include "src/core/maths/intercept.h"

namespace {

bool IsExactlyZero(oVector4 v) { return v.x() == 0.0f && v.y() == 0.0f && v.z() == 0.0f; }

bool IsFinite3(oVector4 v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

// a x b, or the fallback when exactly zero.
oVector4 CrossOr(oVector4 a, oVector4 b, oVector4 fallback) {
  // Only an exact zero takes the fallback, as for (0, 2, 0) x (0, 1, 0); nearly parallel vectors
  // keep their very short product, since nothing is normalised here.
  const oVector4 c = ClearW(Cross3(a, b));
  return IsExactlyZero(c) ? fallback : c;
}

}  // namespace

oMatrix33 BuildBasis(uint8_t basis, oVector4 primary, oVector4 hint) {
  oMatrix33 m;
  switch (static_cast<BasisKind>(basis)) {
    case BasisKind::kXY:
      m.SetBasisXY(primary, hint);
      break;
    case BasisKind::kYZ:
      m.SetBasisYZ(primary, hint);
      break;
    case BasisKind::kYX:
      m.SetBasisYX(primary, hint);
      break;
    case BasisKind::kZY:
      m.SetBasisZY(primary, hint);
      break;
    case BasisKind::kZX:
      m.SetBasisZX(primary, hint);
      break;
    default:
      m.SetBasisXZ(primary, hint);
      break;
  }
  return m;
}

DirectionSource::Frames DirectionSource::Read() const {
  Frames f{oMatrix44::Identity(), oMatrix44::Identity(), oVector4::Zero(), oVector4::Zero()};
  // Without a bound target this frame stands as it is, so the target kinds still have rows and a
  // position to read.
  f.target.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  if (ship_ != nullptr) {
    ship_->GetTransform(&f.own);
    ship_->GetVelocity(&f.ownVelocity);
  }
  if (target_ != nullptr) {
    oMatrix44 local;
    if (!target_->GetTargetTransforms(&f.target, &local)) f.target = oMatrix44::Identity();
    target_->GetTargetVelocity(&f.targetVelocity);
  }
  return f;
}

oVector4 DirectionSource::Direction(const Frames& f, uint8_t kind) const {
  const oVector4 toTarget = ClearW(f.target.translation - f.own.translation);
  // A ship exactly at the target's position has no direction to it; world up stands in, so that
  // the crosses below start from a non-zero vector.
  const oVector4 toTargetOrUp = IsExactlyZero(toTarget) ? oVector4(0.0f, 1.0f, 0.0f, 0.0f) : toTarget;
  switch (static_cast<DirectionKind>(kind)) {
    case DirectionKind::kOwnUp:
      return f.own.rows[1];
    case DirectionKind::kOwnForward:
      return f.own.rows[2];
    case DirectionKind::kTargetRight:
      return f.target.rows[0];
    case DirectionKind::kTargetUp:
      return f.target.rows[1];
    case DirectionKind::kTargetForward:
      return f.target.rows[2];
    case DirectionKind::kToTarget:
      return toTargetOrUp;
    case DirectionKind::kAimAtTarget:
      return AimDirection();
    case DirectionKind::kToTargetCrossOwnRight:
      return CrossOr(toTargetOrUp, f.own.rows[0], f.own.rows[1]);
    case DirectionKind::kToTargetCrossOwnUp:
      return CrossOr(toTargetOrUp, f.own.rows[1], f.own.rows[2]);
    case DirectionKind::kToTargetCrossOwnForward:
      return CrossOr(toTargetOrUp, f.own.rows[2], f.own.rows[0]);
    case DirectionKind::kToTargetCrossTargetRight:
      return CrossOr(toTargetOrUp, f.target.rows[0], f.target.rows[1]);
    case DirectionKind::kToTargetCrossTargetUp:
      return CrossOr(toTargetOrUp, f.target.rows[1], f.target.rows[2]);
    case DirectionKind::kToTargetCrossTargetForward:
      return CrossOr(toTargetOrUp, f.target.rows[2], f.target.rows[0]);
    default:
      return f.own.rows[0];
  }
}

oVector4 DirectionSource::GetDirection(uint8_t kind, bool negate) const {
  const oVector4 d = ClearW(Direction(Read(), kind));
  return negate ? oVector4::Zero() - d : d;
}

oVector4 DirectionSource::AimDirection() const {
  const Frames f = Read();
  if (projectileSpeed_ > 0.0f) {
    oVector4 direction;
    SolveInterceptDirection(&direction, f.target.translation, f.targetVelocity, f.own.translation, f.ownVelocity,
                            projectileSpeed_);
    // A non-finite intercept is dropped and the straight line below takes over.
    if (IsFinite3(direction)) return ClearW(direction);
  }
  const oVector4 toTarget = ClearW(f.target.translation - f.own.translation);
  const float length = Length3f(toTarget);
  // With length 0 this multiplies 0 by infinity and gives NaN, which the test below turns into the
  // ship's nose.
  const oVector4 plain = toTarget * oVector4::Splat(1.0f / length);
  return IsFinite3(plain) && length > 0.0f ? plain : ClearW(f.own.rows[2]);
}

void DirectionSource::BuildOrientation(oMatrix33* out) const {
  if (spec_ == nullptr) {
    *out = oMatrix33::Identity();
    return;
  }
  const oVector4 primary = GetDirection(spec_->primaryKind, spec_->primaryNegate != 0);
  const oVector4 hint = GetDirection(spec_->hintKind, spec_->hintNegate != 0);
  *out = BuildBasis(spec_->basis, primary, hint);
  const oVector4 r(spec_->offset[0], spec_->offset[1], spec_->offset[2], 0.0f);
  const float angle = Length3f(r);
  // The negated comparison also returns on a NaN angle, leaving the plain basis, and it keeps an
  // angle of 0 out of the division below.
  if (!(angle > 1.1920929e-7f)) return;
  // Half-angle quaternion: the axis is r / angle, so r is scaled by sin(angle / 2) / angle. For an
  // offset of (0, 0, 0.2), s is about 0.499, which gives z about 0.0998 and w about 0.995.
  const float s = std::sin(angle * 0.5f) / angle;
  const oMatrix44 turn = oMatrix44::FromQuaternionTranslation(
      {oQuaternion(r.x() * s, r.y() * s, r.z() * s, std::cos(angle * 0.5f)), oVector4::Zero()});
  // The offset turns the frame about its own axes: matrix(q) x out.
  const oMatrix33 q{{turn.rows[0], turn.rows[1], turn.rows[2]}};
  *out = RowProduct(q, *out);
}
