#include "engine/physics/spring_constraint.h"

#include <cfloat>
#include <cmath>

#include "engine/physics/body.h"
#include "engine/physics/contact_maths.h"

namespace oPhysics {

namespace {

// Into the frame of m: (p - translation) times the transpose of the rotation.
oVector4 PointInFrame(const oMatrix44& m, oVector4 p) {
  const oVector4 d = p - m.translation;
  return oVector4(Dot3f(d, m.rows[0]), Dot3f(d, m.rows[1]), Dot3f(d, m.rows[2]), 0.0f);
}

oVector4 PointVelocity(const Body* body, oVector4 point) {
  if (body == nullptr || !body->IsRigid()) return oVector4::Zero();
  const auto* rigid = static_cast<const RigidBody*>(body);
  return rigid->linearVelocity + Cross3(rigid->angularVelocity, point - rigid->WorldCentreOfMass());
}

float ClampRange(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

SpringConstraint::SpringConstraint(Body* a, Body* b, oVector4 pointA, oVector4 pointB, const SpringParams& p,
                                   bool worldSpace)
    : Constraint(0, a, b, kForceElement), anchorA(ClearW(pointA)), anchorB(ClearW(pointB)), params(p) {
  if (worldSpace) {
    anchorA = PointInFrame(a->transform, pointA);
    if (b != nullptr) anchorB = PointInFrame(b->transform, pointB);
  }
}

bool SpringConstraint::Acts() const {
  constexpr uint32_t kNeeded = kAttached | kEnabled | kInListA | kInListB;
  return (flags & (kNeeded | kBroken)) == kNeeded;
}

oVector4 SpringConstraint::WorldAnchorA() const { return ClearW(bodyA->transform.TransformPoint(anchorA)); }

oVector4 SpringConstraint::WorldAnchorB() const {
  return bodyB != nullptr ? ClearW(bodyB->transform.TransformPoint(anchorB)) : anchorB;
}

oVector4 SpringConstraint::ApplyForces(float /*timeStep*/) {
  const oVector4 pA = WorldAnchorA();
  const oVector4 pB = WorldAnchorB();
  const oVector4 d = pB - pA;
  const float u = Length3f(d);
  const oVector4 v = u >= FLT_EPSILON ? d * (1.0f / u) : oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  const float s = u - ClampRange(u, params.restLength - params.tolerance, params.restLength + params.tolerance);
  oVector4 f = oVector4::Zero();
  if (((params.mode & SpringParams::kPush) != 0 && s < 0.0f) ||
      ((params.mode & SpringParams::kPull) != 0 && s > 0.0f)) {
    f = v * (-params.stiffness * s);
  }
  if (params.damping > 0.0f) {
    const float r = Dot3f(PointVelocity(bodyB, pB) - PointVelocity(bodyA, pA), v);
    f = f + v * (-params.damping * r);
  }
  const float f2 = Dot3f(f, f);
  if (f2 >= params.forceLimit * params.forceLimit) {
    if (params.breakable != 0) {
      flags |= kBroken;
      return oVector4::Zero();
    }
    f = f2 > 0.0f && std::isfinite(f2) ? f * (params.forceLimit / std::sqrt(f2)) : oVector4::Zero();
  }
  if (bodyA->IsRigid() && (bodyA->flags & kBodyEnabled) != 0 && (flags & kIgnoreA) == 0) {
    static_cast<RigidBody*>(bodyA)->AddForceAtPosition(-f, pA, false);
  }
  if (bodyB != nullptr && bodyB->IsRigid() && (bodyB->flags & kBodyEnabled) != 0 && (flags & kIgnoreB) == 0) {
    static_cast<RigidBody*>(bodyB)->AddForceAtPosition(f, pB, false);
  }
  return f;
}

void SpringConstraint::DebugDraw(oArray<SpringDebugLine>* lines) const {
  if (!Acts()) return;
  const oVector4 pA = WorldAnchorA();
  const oVector4 pB = bodyB != nullptr && (bodyB->flags & kBodyConstrainable) != 0
                          ? ClearW(bodyB->transform.TransformPoint(anchorB))
                          : anchorB;
  const float u = Length3f(pB - pA);
  const float rest = params.restLength;
  const float tol = params.tolerance;
  uint32_t colour = PackColourARGB(0.0f, 1.0f, 0.0f);
  const float k = u / std::fmax(0.01f, rest + tol);
  if (rest + tol + 0.01f < u) {
    const float t = ClampRange(k - 1.0f, 0.0f, 1.0f);
    colour = PackColourARGB(t, 1.0f - t, 0.0f);
  } else if (u < rest - tol - 0.01f) {
    const float t = ClampRange((k - 0.5f) * 2.0f, 0.0f, 1.0f);
    colour = PackColourARGB(0.0f, t, 1.0f - t);
  }
  lines->Append(SpringDebugLine{pA, pB, colour});
}

}  // namespace oPhysics
