#include "engine/physics/solver_rows.h"

#include <cfloat>
#include <cmath>

#include "engine/physics/body.h"
#include "engine/physics/contact.h"
#include "engine/physics/contact_constraint.h"
#include "engine/physics/contact_maths.h"
#include "engine/physics/joint_constraint.h"

namespace oPhysics {

namespace {

constexpr float kLimitBand = 0.02f;
constexpr float kConeTolerance = 0.017f;
constexpr float kLimitCorrection = 0.25f;
constexpr float kContactSlop = 0.02f;

bool FiniteXyz(oVector4 v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

// v over its length, or the fallback when that is not a number (a zero or
// non-finite v); the test is on the quotient itself, so a zero pulley
// direction stays zero rather than taking Normalise3's own (0, 0, 1).
oVector4 UnitOr(oVector4 v, oVector4 fallback) {
  const oVector4 n = v * Reciprocal4(Length3(v));
  return FiniteXyz(n) ? ClearW(n) : fallback;
}

const oVector4 kZAxis(0.0f, 0.0f, 1.0f, 0.0f);

float WordAsFloat(uint32_t w) {
  float f;
  static_assert(sizeof(f) == sizeof(w));
  __builtin_memcpy(&f, &w, sizeof(f));
  return f;
}

// One side's frame and motion as the builders read it.
struct Side {
  oMatrix44 transform = oMatrix44::Identity();
  oVector4 centre = oVector4::Zero();  // centre of mass in body space
  oVector4 linear = oVector4::Zero();
  oVector4 angular = oVector4::Zero();
  bool hasRecord = false;
  bool hasFrame = false;  // a record or a partner transform

  oVector4 Point(oVector4 q) const { return hasFrame ? ClearW(transform.TransformPoint(q)) : ClearW(q); }
  oVector4 Direction(oVector4 q) const { return hasFrame ? ClearW(transform.TransformVector(q)) : ClearW(q); }
  oVector4 Lever(oVector4 q) const {
    return hasRecord ? ClearW(transform.TransformVector(q - centre)) : oVector4::Zero();
  }
  oVector4 WorldCentre() const { return ClearW(transform.TransformPoint(centre)); }
};

Side FromRecord(const BodyRecord* record, const Body* body, const oMatrix44* partner) {
  Side s;
  if (record != nullptr && record->body != nullptr) {
    const RigidBody* rigid = record->body;
    s.transform = rigid->transform;
    s.centre = rigid->centreOfMass;
    s.linear = rigid->linearVelocity;
    s.angular = rigid->angularVelocity;
    s.hasRecord = s.hasFrame = true;
  } else if (partner != nullptr) {
    s.transform = *partner;
    s.hasFrame = true;
  } else if (body != nullptr) {
    s.transform = body->transform;
    s.hasFrame = true;
  }
  return s;
}

Side SideA(const RowContext& c) { return FromRecord(c.recordA, c.constraint->bodyA, nullptr); }
Side SideB(const RowContext& c) { return FromRecord(c.recordB, nullptr, c.partner); }

RowDescription Begin(const RowContext& c, uint32_t kind) {
  RowDescription d;
  d.kind = kind;
  d.bodyA = c.indexA;
  d.bodyB = c.recordB != nullptr ? c.indexB : kFixedPartner;
  return d;
}

void ErrorTargets(RowDescription* d, float error, const RowContext& c) {
  d->velocityTarget = d->positionTarget = error * c.errorFactor * c.inverseStep;
}

oVector4 Axis(int i) { return oVector4(i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f, 0.0f); }

oQuaternion Conjugate(oQuaternion q) { return oQuaternion(-q.x(), -q.y(), -q.z(), q.w()); }

oQuaternion Product(oQuaternion a, oQuaternion b) {
  const float ax = a.x(), ay = a.y(), az = a.z(), aw = a.w();
  const float bx = b.x(), by = b.y(), bz = b.z(), bw = b.w();
  return oQuaternion(aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
                     aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz);
}

// The rows of a joint that hold A rigidly to B: velocity target 0 unless
// an error is given, limits +-break limit, unbounded correction.
RowDescription LockingRow(const RowContext& c, uint32_t kind, float error, float breakLimit, float impulse,
                          float pseudo) {
  RowDescription d = Begin(c, kind);
  ErrorTargets(&d, error, c);
  d.upperVelocity = breakLimit;
  d.lowerVelocity = -breakLimit;
  d.upperPosition = FLT_MAX;
  d.lowerPosition = -FLT_MAX;
  d.impulse = impulse;
  d.pseudoImpulse = pseudo;
  return d;
}

}  // namespace

void SetRow(ConstraintRow* row, const RowDescription& d) {
  const bool withB = d.bodyB != kFixedPartner;
  row->v[0] = SetW(d.linearA, d.velocityTarget);
  row->v[1] = SetW(d.angularA, d.positionTarget);
  row->v[2] = SetW(withB ? d.linearB : oVector4::Zero(), d.upperVelocity);
  row->v[3] = SetW(withB ? d.angularB : oVector4::Zero(), d.lowerVelocity);
  row->v[4] = SetW(oVector4::Zero(), d.upperPosition);
  row->v[5] = SetW(oVector4::Zero(), d.lowerPosition);
  row->v[6] = SetW(oVector4::Zero(), d.impulse);
  row->v[7] = SetW(oVector4::Zero(), d.pseudoImpulse);
  row->bodyA = d.bodyA;
  row->bodyB = d.bodyB;
  row->kind = d.kind;
}

uint32_t CountConstraintRows(const Constraint& c) {
  static constexpr uint32_t kRows[10] = {0, 3, 6, 5, 6, 6, 1, 3, 3, 3};
  uint32_t n = c.Type() < 10 ? kRows[c.Type()] : 0;
  if ((c.flags & Constraint::kJoint) != 0 && c.Type() >= 1 && c.Type() <= 3) {
    const auto& joint = static_cast<const JointConstraint&>(c);
    if (joint.extension != nullptr && joint.extension->enabled) n += 6;
  }
  return n;
}

uint32_t BuildExtensionRow(const JointExtension& e, ConstraintRow* row, const RowContext& c, uint32_t kind) {
  const Constraint& k = *c.constraint;
  const Body* a = k.bodyA;
  const Body* b = k.bodyB;
  const uint32_t moving = kBodyRigid | kBodyEnabled;
  const bool respondsA = a != nullptr && (a->flags & moving) == moving && (k.flags & Constraint::kIgnoreA) == 0;
  const bool respondsB = b != nullptr && (b->flags & moving) == moving && (k.flags & Constraint::kIgnoreB) == 0;
  if (!e.enabled || (!respondsA && !respondsB)) return 0;
  const JointExtension::AxisBlock* block = nullptr;
  for (uint32_t i = 0; i < 6; ++i) {
    if ((e.bits & (1u << i)) != 0 && e.blocks[i].kind == kind) {
      block = &e.blocks[i];
      break;
    }
  }
  if (block == nullptr) return 0;
  const oVector4 raw(block->axis[0], block->axis[1], block->axis[2], 0.0f);
  oVector4 axis = oVector4::Zero();
  if (block->frame == 0) {
    axis = raw;
  } else if (block->frame == 1) {
    axis = SideA(c).Direction(raw);
  } else if (block->frame == 2) {
    // B's frame needs B's record: without one the axis has no value.
    if (c.recordB == nullptr) return 0;
    axis = SideB(c).Direction(raw);
  }
  RowDescription d = Begin(c, kind);
  const oVector4 forA = respondsA ? axis : oVector4::Zero();
  const oVector4 forB = respondsB ? oVector4::Zero() - axis : oVector4::Zero();
  if (block->angular == 1) {
    d.angularA = forA;
    d.angularB = forB;
  } else {
    d.linearA = forA;
    d.linearB = forB;
  }
  d.velocityTarget = d.positionTarget = block->target;
  d.upperVelocity = d.upperPosition = block->limit;
  d.lowerVelocity = d.lowerPosition = -block->limit;
  SetRow(row, d);
  return 1;
}

uint32_t BuildPointRows(ConstraintRow* first, const RowContext& c, const JointConstraint& joint) {
  const Side sa = SideA(c);
  const Side sb = SideB(c);
  const oVector4 a = sa.Point(joint.anchorA);
  const oVector4 ra = sa.Lever(joint.anchorA);
  const oVector4 b = sb.Point(joint.anchorB);
  const oVector4 rb = sb.Lever(joint.anchorB);
  uint32_t n = 0;
  if (joint.extension != nullptr) {
    for (uint32_t kind = 18; kind <= 20; ++kind) n += BuildExtensionRow(*joint.extension, first + n, c, kind);
  }
  const bool warm = (joint.limitFlags & 2u) != 0;
  for (int i = 0; i < 3; ++i) {
    const oVector4 u(i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f, 0.0f);
    RowDescription d = Begin(c, kRowPoint);
    d.linearA = u;
    d.angularA = ClearW(Cross3(ra, u));
    d.linearB = oVector4::Zero() - u;
    d.angularB = oVector4::Zero() - ClearW(Cross3(rb, u));
    ErrorTargets(&d, Dot3f(b - a, u), c);
    d.upperVelocity = joint.breakLimit;
    d.lowerVelocity = -joint.breakLimit;
    d.upperPosition = FLT_MAX;
    d.lowerPosition = -FLT_MAX;
    d.impulse = warm ? joint.pointImpulses[i] : 0.0f;
    d.pseudoImpulse = warm ? joint.pointImpulses[3 + i] : 0.0f;
    SetRow(first + n, d);
    ++n;
  }
  return n;
}

uint32_t BuildHingeRows(ConstraintRow* first, const RowContext& c) {
  const auto& hinge = static_cast<const HingeConstraint&>(*c.constraint);
  const Side sa = SideA(c);
  const Side sb = SideB(c);
  const oVector4 a = sa.Direction(hinge.axisA);
  const oVector4 b = sb.Direction(hinge.axisB);
  const oVector4 pA = sa.Direction(hinge.referenceA);
  const oVector4 pB = sb.Direction(hinge.referenceB);
  const oVector4 t1 = JointConstraint::Perpendicular(a);
  const oVector4 t2 = ClearW(Cross3(t1, a));
  float angle = ACosScalar(Dot3f(pB, pA));
  if (Dot3f(Cross3(a, pA), pB) > 0.0f) angle = -angle;
  const float lo = hinge.lowerLimit;
  const float hi = hinge.upperLimit;
  int limit = 0;  // 1 lower, 2 upper
  RowDescription limitRow = Begin(c, 0);
  if (angle >= std::fmax(hi - kLimitBand, lo)) {
    limit = 2;
    limitRow.kind = kRowHingeUpper;
    const float error = std::fmax(0.0f, angle - hi);
    limitRow.positionTarget = error * -kLimitCorrection * c.inverseStep;
    limitRow.upperVelocity = limitRow.upperPosition = 0.0f;
    limitRow.lowerVelocity = limitRow.lowerPosition = -hinge.extra[2];
    limitRow.impulse = hinge.impulses[6];
    limitRow.pseudoImpulse = hinge.impulses[7];
  } else if (angle < std::fmin(lo + kLimitBand, hi)) {
    limit = 1;
    limitRow.kind = kRowHingeLower;
    const float error = std::fmin(0.0f, angle - lo);
    limitRow.positionTarget = error * -kLimitCorrection * c.inverseStep;
    limitRow.upperVelocity = limitRow.upperPosition = hinge.extra[1];
    limitRow.lowerVelocity = limitRow.lowerPosition = 0.0f;
    limitRow.impulse = hinge.impulses[4];
    limitRow.pseudoImpulse = hinge.impulses[5];
  }
  uint32_t n = 0;
  if (limit == 0 && hinge.extension != nullptr) n += BuildExtensionRow(*hinge.extension, first + n, c, 24);
  n += BuildPointRows(first + n, c, hinge);
  const oVector4 error = ClearW(Cross3(a, b));
  const oVector4 axes[2] = {t1, t2};
  for (int i = 0; i < 2; ++i) {
    RowDescription d = Begin(c, i == 0 ? kRowHinge1 : kRowHinge2);
    d.angularA = axes[i];
    d.angularB = oVector4::Zero() - axes[i];
    ErrorTargets(&d, Dot3f(error, axes[i]), c);
    d.upperVelocity = hinge.extra[0];
    d.lowerVelocity = -hinge.extra[0];
    d.upperPosition = FLT_MAX;
    d.lowerPosition = -FLT_MAX;
    d.impulse = hinge.impulses[2 * i];
    d.pseudoImpulse = hinge.impulses[2 * i + 1];
    SetRow(first + n, d);
    ++n;
  }
  if (limit != 0) {
    limitRow.angularA = a;
    limitRow.angularB = oVector4::Zero() - a;
    limitRow.velocityTarget = 0.0f;
    SetRow(first + n, limitRow);
    ++n;
  }
  return n;
}

uint32_t BuildAxisRows(ConstraintRow* first, const RowContext& c) {
  const auto& joint = static_cast<const AxisConstraint&>(*c.constraint);
  const Side sa = SideA(c);
  const Side sb = SideB(c);
  const oVector4 a = sa.Direction(joint.axisA);
  const oVector4 b = sb.Direction(joint.axisB);
  const oVector4 n = UnitOr(Cross3(a, b), kZAxis);
  const oVector4 m = UnitOr(a + (b - a) * 0.5f, kZAxis);
  const float cone = ACosScalar(Dot3f(a, b));
  const bool coneRow = cone - joint.cone > 0.0f;
  const oVector4 pA = sa.Direction(joint.perpendicularA);
  const oVector4 pB = sb.Direction(joint.perpendicularB);
  const oVector4 uA = UnitOr(pA - m * Dot3f(pA, m), kZAxis);
  const oVector4 uB = UnitOr(pB - m * Dot3f(pB, m), kZAxis);
  float twist = ACosScalar(Dot3f(uA, uB));
  if (Dot3f(Cross3(uA, uB), m) < 0.0f) twist = -twist;
  bool twistRow = false;
  float twistError = 0.0f;
  float twistLower = 0.0f;
  float twistUpper = 0.0f;
  if (twist + joint.twistMagnitude < 0.0f) {
    twistRow = true;
    twistError = twist + joint.twistMagnitude;
    twistLower = -FLT_MAX;
  } else if (twist - joint.twistUpper > 0.0f) {
    twistRow = true;
    twistError = twist - joint.twistUpper;
    twistUpper = FLT_MAX;
  }
  uint32_t count = 0;
  if (joint.extension != nullptr) {
    if (!coneRow) {
      count += BuildExtensionRow(*joint.extension, first + count, c, 21);
      count += BuildExtensionRow(*joint.extension, first + count, c, 22);
    }
    if (!twistRow) count += BuildExtensionRow(*joint.extension, first + count, c, 23);
  }
  count += BuildPointRows(first + count, c, joint);
  if (coneRow) {
    RowDescription d = Begin(c, kRowCone);
    d.angularA = n;
    d.angularB = oVector4::Zero() - n;
    d.positionTarget = std::fmax(cone - joint.cone - kConeTolerance, 0.0f) * kLimitCorrection * c.inverseStep;
    d.upperVelocity = d.upperPosition = FLT_MAX;
    d.impulse = joint.impulses[0];
    d.pseudoImpulse = joint.impulses[1];
    SetRow(first + count, d);
    ++count;
  }
  if (twistRow) {
    RowDescription d = Begin(c, kRowTwist);
    d.angularA = m;
    d.angularB = oVector4::Zero() - m;
    d.positionTarget = twistError * kLimitCorrection * c.inverseStep;
    d.upperVelocity = d.upperPosition = twistUpper;
    d.lowerVelocity = d.lowerPosition = twistLower;
    d.impulse = joint.impulses[2];
    d.pseudoImpulse = joint.impulses[3];
    SetRow(first + count, d);
    ++count;
  }
  return count;
}

void ContactWorldFrame(const Contact& contact, const oMatrix44& transformA, const oMatrix44& transformB,
                       oVector4* midpoint, oVector4* normal, float* separation) {
  const oVector4 wa = ClearW(transformA.TransformPoint(contact.pointA));
  const oVector4 wb = ClearW(transformB.TransformPoint(contact.pointB));
  *midpoint = (wa + wb) * 0.5f;
  *normal = ClearW(transformB.TransformVector(contact.normal));
  *separation = Dot3f(wb - wa, *normal);
}

uint32_t BuildContactConstraintRows(ConstraintRow* first, const RowContext& c) {
  const auto& k = static_cast<const ContactConstraint&>(*c.constraint);
  if (k.contactSlot == nullptr) return 0;
  const Side sa = SideA(c);
  const Side sb = SideB(c);
  oVector4 x, n;
  float s;
  ContactWorldFrame(*k.contactSlot, sa.transform, sb.transform, &x, &n, &s);
  const oVector4 ra = x - sa.WorldCentre();
  const oVector4 rb = x - sb.WorldCentre();
  float vn = Dot3f(sa.linear + Cross3(sa.angular, ra), n);
  if (sb.hasRecord) vn -= Dot3f(sb.linear + Cross3(sb.angular, rb), n);
  uint32_t count = 0;
  if ((k.rowCount & 1u) != 0) {
    RowDescription d = Begin(c, kRowNormal);
    d.linearA = n;
    d.angularA = ClearW(Cross3(ra, n));
    d.linearB = oVector4::Zero() - n;
    d.angularB = oVector4::Zero() - ClearW(Cross3(rb, n));
    const float correction = std::fmax(s - kContactSlop, 0.0f) * kLimitCorrection * c.inverseStep;
    if (vn <= 0.0f && -vn > k.bounceThreshold) {
      d.velocityTarget = -(k.restitution * vn);
      d.positionTarget = std::fmax(correction, d.velocityTarget);
    } else {
      d.velocityTarget = 0.0f;
      d.positionTarget = correction;
    }
    d.upperVelocity = d.upperPosition = k.upperImpulseLimit;
    d.lowerVelocity = d.lowerPosition = k.lowerImpulseLimit;
    d.impulse = WordAsFloat(k.solverState[0]);
    d.pseudoImpulse = WordAsFloat(k.solverState[1]);
    SetRow(first + count, d);
    ++count;
  }
  if ((k.rowCount & 2u) != 0) {
    const oVector4 t1 = JointConstraint::Perpendicular(n);
    const oVector4 t2 = UnitOr(Cross3(t1, n), kZAxis);
    oVector4 relative = sa.linear - (sb.hasRecord ? sb.linear : oVector4::Zero());
    relative = ClearW(relative - n * Dot3f(relative, n));
    const float mu = Dot3f(relative, relative) < 1.0f ? k.staticFriction : k.dynamicFriction;
    const oVector4 tangents[2] = {t1, t2};
    for (int i = 0; i < 2; ++i) {
      RowDescription d = Begin(c, kRowFriction);
      d.linearA = tangents[i];
      d.angularA = ClearW(Cross3(ra, tangents[i]));
      d.linearB = oVector4::Zero() - tangents[i];
      d.angularB = oVector4::Zero() - ClearW(Cross3(rb, tangents[i]));
      d.upperVelocity = d.upperPosition = mu;
      d.lowerVelocity = d.lowerPosition = -mu;
      d.impulse = WordAsFloat(k.solverState[2 + 2 * i]);
      d.pseudoImpulse = WordAsFloat(k.solverState[3 + 2 * i]);
      SetRow(first + count, d);
      ++count;
    }
  }
  return count;
}

uint32_t BuildSliderRows(ConstraintRow* first, const RowContext& c) {
  const auto& k = static_cast<const SliderConstraint&>(*c.constraint);
  const Side sa = SideA(c);
  Side sb = SideB(c);
  if (!sb.hasFrame) {
    sb.transform = oMatrix44::Identity();
    sb.transform.translation = SetW(k.framePosition, 1.0f);
    sb.hasFrame = true;
  }
  const oVector4 s = ClearW(sb.transform.TransformVector(k.slideAxis));
  const oVector4 o = ClearW(sb.transform.TransformVector(k.secondAxis));
  const oVector4 o2 = UnitOr(Cross3(o, s), kZAxis);
  const oVector4 d = ClearW(sb.transform.TransformPoint(k.anchorB)) - sa.Point(k.anchorA);
  const oVector4 r = c.recordB != nullptr ? sa.Direction(k.leverA) : oVector4::Zero();
  // The turn of B against A beyond the reference, in B's frame, then in
  // the world; the shorter way round.
  const oQuaternion qa = oQuaternion::FromMatrix(sa.transform);
  const oQuaternion qb = oQuaternion::FromMatrix(sb.transform);
  oQuaternion turn = Product(Conjugate(k.referenceRotation), Product(Conjugate(qa), qb));
  if (turn.w() < 0.0f) turn = oQuaternion(oVector4::Zero() - turn);
  const oVector4 rotationError = ClearW(sb.transform.TransformVector(ClearW(turn)));
  uint32_t n = 0;
  for (int i = 0; i < 3; ++i) {
    const oVector4 u = Axis(i);
    RowDescription row =
        LockingRow(c, kRowSlider, Dot3f(rotationError, u), k.breakLimit, k.impulses[i], k.impulses[5 + i]);
    row.angularA = u;
    row.angularB = oVector4::Zero() - u;
    SetRow(first + n++, row);
  }
  const oVector4 across[2] = {o, o2};
  for (int i = 0; i < 2; ++i) {
    RowDescription row =
        LockingRow(c, kRowSlider, Dot3f(d, across[i]), k.breakLimit, k.impulses[3 + i], k.impulses[8 + i]);
    row.linearA = across[i];
    row.linearB = oVector4::Zero() - across[i];
    row.angularA = row.angularB = ClearW(Cross3(r, across[i])) * 0.5f;
    SetRow(first + n++, row);
  }
  if (k.lowerTravel > -FLT_MAX || k.upperTravel < FLT_MAX) {
    const float x = Dot3f(d, s);
    RowDescription row = Begin(c, kRowSliderLimit);
    bool active = true;
    if (x > std::fmax(k.upperTravel - kLimitBand, k.lowerTravel)) {
      row.positionTarget = std::fmax(0.0f, x - k.upperTravel) * kLimitCorrection * c.inverseStep;
      row.upperVelocity = row.upperPosition = k.breakLimit;
    } else if (x < std::fmin(k.lowerTravel + kLimitBand, k.upperTravel)) {
      row.positionTarget = std::fmin(0.0f, x - k.lowerTravel) * kLimitCorrection * c.inverseStep;
      row.lowerVelocity = row.lowerPosition = -k.breakLimit;
    } else {
      active = false;
    }
    if (active) {
      row.linearA = s;
      row.linearB = oVector4::Zero() - s;
      row.angularA = row.angularB = ClearW(Cross3(r, s)) * 0.5f;
      row.pseudoImpulse = k.impulses[11];
      SetRow(first + n++, row);
    }
  }
  return n;
}

uint32_t BuildFixedRows(ConstraintRow* first, const RowContext& c) {
  const auto& k = static_cast<const FixedConstraint&>(*c.constraint);
  const Side sa = SideA(c);
  const Side sb = SideB(c);
  const oVector4 a = sa.Point(k.anchorA);
  const oVector4 b = sb.hasFrame ? ClearW(sb.transform.translation) : ClearW(k.worldAnchor);
  const oVector4 r = sa.Direction(k.leverA);
  uint32_t n = 0;
  for (int i = 0; i < 3; ++i) {
    const oVector4 u = Axis(i);
    RowDescription row = LockingRow(c, kRowFixed, Dot3f(b - a, u), k.breakLimit, k.impulses[i], k.impulses[6 + i]);
    row.linearA = u;
    row.angularA = ClearW(Cross3(r, u));
    row.linearB = oVector4::Zero() - u;
    SetRow(first + n++, row);
  }
  const oVector4 h = sa.Direction(k.axesA[0]);
  const oVector4 g = sa.Direction(k.axesA[1]);
  const oVector4 first2 = ClearW(Cross3(h, sb.Direction(k.axesB[0])));
  const oVector4 second2 = ClearW(Cross3(g, sb.Direction(k.axesB[1])));
  const oVector4 error = Dot3f(first2, first2) > Dot3f(second2, second2) ? first2 : second2;
  const oVector4 axes[3] = {h, g, ClearW(Cross3(g, h))};
  for (int i = 0; i < 3; ++i) {
    RowDescription row =
        LockingRow(c, kRowFixed, Dot3f(error, axes[i]), k.breakLimit, k.impulses[3 + i], k.impulses[9 + i]);
    row.angularA = axes[i];
    row.angularB = oVector4::Zero() - axes[i];
    SetRow(first + n++, row);
  }
  return n;
}

uint32_t BuildDistanceRows(ConstraintRow* first, const RowContext& c) {
  const auto& k = static_cast<const DistanceConstraint&>(*c.constraint);
  const Side sa = SideA(c);
  const Side sb = SideB(c);
  const oVector4 e = sb.Point(k.anchorB) - sa.Point(k.anchorA);
  const oVector4 ra = sa.Lever(k.anchorA);
  const oVector4 rb = sb.Lever(k.anchorB);
  RowDescription row = Begin(c, kRowDistance);
  row.linearA = oVector4::Zero() - e;
  row.angularA = oVector4::Zero() - ClearW(Cross3(ra, e));
  row.linearB = e;
  row.angularB = ClearW(Cross3(rb, e));
  ErrorTargets(&row, k.restDistance - Length3f(e), c);
  row.upperVelocity = k.impulseLimit;
  row.lowerVelocity = (k.options & DistanceConstraint::kOneSided) != 0 ? 0.0f : -k.impulseLimit;
  row.upperPosition = k.impulseLimit != 0.0f ? FLT_MAX : 0.0f;
  row.lowerPosition = row.lowerVelocity != 0.0f ? -FLT_MAX : 0.0f;
  row.impulse = k.impulses[0];
  row.pseudoImpulse = k.impulses[1];
  SetRow(first, row);
  return 1;
}

uint32_t BuildPulleyRows(ConstraintRow* first, const RowContext& c) {
  auto& k = static_cast<PulleyConstraint&>(*c.constraint);
  const Side sa = SideA(c);
  const Side sb = SideB(c);
  const oVector4 a = sa.Point(k.anchorA);
  const oVector4 b = sb.Point(k.anchorB);
  const oVector4 ra = sa.Lever(k.anchorA);
  const oVector4 rb = sb.Lever(k.anchorB);
  const float lengthA = Length3f(a - ClearW(k.pulleyA));
  const float lengthB = Length3f(b - ClearW(k.pulleyB));
  const oVector4 ua = UnitOr(a - ClearW(k.pulleyA), oVector4::Zero());
  const oVector4 ub = UnitOr(b - ClearW(k.pulleyB), oVector4::Zero());
  RowDescription rope = Begin(c, kRowPulley);
  rope.linearA = ua;
  rope.angularA = ClearW(Cross3(ra, ua));
  rope.linearB = ub;
  rope.angularB = ClearW(Cross3(rb, ub));
  ErrorTargets(&rope, k.ropeLength - (lengthA + lengthB), c);
  rope.upperVelocity = 0.0f;
  rope.lowerVelocity = -k.forceLimit;
  rope.upperPosition = 0.0f;
  rope.lowerPosition = -FLT_MAX;
  rope.impulse = k.impulses[0];
  rope.pseudoImpulse = k.impulses[1];
  SetRow(first, rope);
  uint32_t n = 1;
  k.stopRows = 0;
  for (int side = 0; side < 2; ++side) {
    if ((side == 0 ? lengthA : lengthB) >= kLimitBand) continue;
    RowDescription stop = Begin(c, kRowPulleyStop);
    if (side == 0) {
      stop.linearA = ua;
      stop.angularA = ClearW(Cross3(ra, ua));
    } else {
      stop.linearB = ub;
      stop.angularB = ClearW(Cross3(rb, ub));
    }
    stop.upperVelocity = stop.upperPosition = FLT_MAX;
    stop.impulse = k.impulses[2 + 2 * side];
    stop.pseudoImpulse = k.impulses[3 + 2 * side];
    SetRow(first + n++, stop);
    k.stopRows |= 1u << side;
  }
  return n;
}

uint32_t BuildConstraintRows(ConstraintRow* first, const RowContext& c) {
  switch (c.constraint->Type()) {
    case 1:
      return BuildPointRows(first, c, static_cast<const JointConstraint&>(*c.constraint));
    case 2:
      return BuildHingeRows(first, c);
    case 3:
      return BuildAxisRows(first, c);
    case 4:
      return BuildSliderRows(first, c);
    case 5:
      return BuildFixedRows(first, c);
    case 6:
      return BuildDistanceRows(first, c);
    case 7:
      return BuildPulleyRows(first, c);
    case 8:
    case 9:
      return BuildContactConstraintRows(first, c);
    default:
      return 0;
  }
}

}  // namespace oPhysics
