#include "engine/physics/joint_constraint.h"

#include <cmath>

#include "engine/physics/body.h"

namespace oPhysics {

namespace {

oVector4 IntoFrame(const oMatrix44& m, oVector4 v) {
  return oVector4(Dot3f(v, m.rows[0]), Dot3f(v, m.rows[1]), Dot3f(v, m.rows[2]), 0.0f);
}

}  // namespace

JointConstraint::JointConstraint(uint32_t type, oVector4 anchor, Body* a, Body* b)
    : Constraint(type, a, b, kIsland | kJoint | kNoCollide) {
  anchorA = IntoFrame(a->transform, anchor - a->transform.translation);
  anchorB = b != nullptr ? IntoFrame(b->transform, anchor - b->transform.translation) : ClearW(anchor);
}

JointConstraint::JointConstraint(uint32_t type, Body* a, Body* b)
    : Constraint(type, a, b, kIsland | kJoint | kNoCollide), anchorA(oVector4::Zero()), anchorB(oVector4::Zero()) {}

JointConstraint::~JointConstraint() { delete extension; }

oVector4 JointConstraint::DirectionInA(oVector4 v) const { return IntoFrame(bodyA->transform, v); }
oVector4 JointConstraint::DirectionInB(oVector4 v) const {
  return bodyB != nullptr ? IntoFrame(bodyB->transform, v) : ClearW(v);
}

void JointConstraint::SetEnabled(bool on) {
  Constraint::SetEnabled(on);
  if (extension != nullptr) extension->enabled = on;
}

void JointConstraint::SetExtension(JointExtension* record) {
  if (record == extension) return;
  delete extension;
  extension = record;
}

oVector4 JointConstraint::Perpendicular(oVector4 a) {
  const float x = a.x(), y = a.y(), z = a.z();
  oVector4 p;
  if (std::fabs(y) > std::fabs(x) && std::fabs(y) >= std::fabs(z)) {
    p = oVector4(y, -x, 0.0f, 0.0f);
  } else if (std::fabs(x) >= std::fabs(y) && std::fabs(x) >= std::fabs(z)) {
    p = oVector4(-z, 0.0f, x, 0.0f);
  } else {
    p = oVector4(0.0f, z, -y, 0.0f);
  }
  const float length = Length3f(p);
  const oVector4 unit = p * (1.0f / length);
  if (!std::isfinite(unit.x()) || !std::isfinite(unit.y()) || !std::isfinite(unit.z())) {
    return oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  }
  return unit;
}

PointConstraint::PointConstraint(oVector4 anchor, Body* a, Body* b) : JointConstraint(1, anchor, a, b) {}

HingeConstraint::HingeConstraint(oVector4 anchor, oVector4 axis, Body* a, Body* b) : JointConstraint(2, anchor, a, b) {
  axisA = DirectionInA(axis);
  axisB = DirectionInB(axis);
  const oVector4 p = Perpendicular(axis);
  referenceA = DirectionInA(p);
  referenceB = DirectionInB(p);
}

AxisConstraint::AxisConstraint(oVector4 anchor, oVector4 axis1, oVector4 axis2, Body* a, Body* b, float coneLimit)
    : JointConstraint(3, anchor, a, b), reference(0.0f, 1.0f, 0.0f, 0.0f), cone(coneLimit) {
  axisA = DirectionInA(axis1);
  axisB = DirectionInB(axis2);
  const oVector4 p = Perpendicular(axis1);
  perpendicularA = DirectionInA(p);
  perpendicularB = DirectionInB(p);
}

AxisConstraint::AxisConstraint(oVector4 anchor, oVector4 axis1, oVector4 axis2, Body* a, Body* b, float coneLimit,
                               oVector4 referenceVector, float value2, float value3)
    : AxisConstraint(anchor, axis1, axis2, a, b, coneLimit) {
  reference = DirectionInA(referenceVector);
  extra[0] = value2;
  extra[1] = value3;
}

SliderConstraint::SliderConstraint(Body* a, Body* b) : JointConstraint(4, a, b) {}
FixedConstraint::FixedConstraint(Body* a, Body* b) : JointConstraint(5, a, b) {}
DistanceConstraint::DistanceConstraint(Body* a, Body* b) : JointConstraint(6, a, b) {}
PulleyConstraint::PulleyConstraint(Body* a, Body* b) : JointConstraint(7, a, b) {}

}  // namespace oPhysics
