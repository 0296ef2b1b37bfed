#include "engine/physics/joint_projection.h"

#include <climits>
#include <cmath>

#include "engine/physics/body.h"
#include "engine/physics/broad_phase.h"
#include "engine/physics/contact_maths.h"
#include "engine/physics/joint_constraint.h"
#include "engine/physics/rotation_step.h"
#include "engine/physics/world.h"

namespace oPhysics {

namespace {

constexpr float kQuaternionEpsilon = 1.1920929e-07f;

float Dot4f(oVector4 a, oVector4 b) { return a.x() * b.x() + a.y() * b.y() + a.z() * b.z() + a.w() * b.w(); }

void Told(Body* body, bool rotationOnly) {
  if (World* world = body->GetWorld()) {
    if (!rotationOnly || (body->boundsOptions & 1u) == 0) world->GetBroadPhase()->NotifyChanged(body, false);
  }
  if (body->MotionType() == 1 || body->MotionType() == 2) body->flags |= kBodyMoved;
}

void MoveBy(Body* body, oVector4 delta) {
  if (body == nullptr) return;
  const oVector4 p = body->transform.translation;
  const oVector4 q = SetW(p + ClearW(delta), 1.0f);
  if (q.x() == p.x() && q.y() == p.y() && q.z() == p.z()) return;
  body->transform.translation = q;
  Told(body, false);
}

void TurnTo(Body* body, oQuaternion q) {
  const oMatrix44 rows = oMatrix44::FromQuaternionTranslation({q, oVector4::Zero()});
  bool same = true;
  for (int i = 0; i < 3; ++i) {
    const oVector4 a = body->transform.rows[i], b = rows.rows[i];
    same = same && a.x() == b.x() && a.y() == b.y() && a.z() == b.z();
  }
  if (same) return;
  for (int i = 0; i < 3; ++i) body->transform.rows[i] = rows.rows[i];
  Told(body, true);
}

oQuaternion Blend(oQuaternion from, oQuaternion target, float f) {
  const float s = Dot4f(target, from) < 0.0f ? -1.0f : 1.0f;
  const oVector4 mix = from * (1.0f - f) + target * (s * f);
  const oVector4 q = Normalise4(mix);
  if (!std::isfinite(q.x()) || !std::isfinite(q.y()) || !std::isfinite(q.z()) || !std::isfinite(q.w())) {
    return oQuaternion::Identity();
  }
  return q;
}

bool MovesBody(const JointConstraint* other, const Body* body) {
  switch (other->solverOption) {
    case 1:
      return other->bodyB == body;
    case 2:
      return other->bodyA == body;
    case 3:
      return true;
    default:
      return false;
  }
}

}  // namespace

void ProjectJointAnchors(JointConstraint* joint) {
  Body* a = joint->bodyA;
  Body* b = joint->bodyB;
  const oVector4 wa = ClearW(a->transform.TransformPoint(joint->anchorA));
  const oVector4 wb = b != nullptr ? ClearW(b->transform.TransformPoint(joint->anchorB)) : ClearW(joint->anchorB);
  const oVector4 d = wb - wa;
  if (!(Dot3f(d, d) > joint->distanceTolerance)) return;
  switch (joint->solverOption) {
    case 1:
      MoveBy(b, wa - wb);
      break;
    case 2:
      MoveBy(a, wb - wa);
      break;
    case 3: {
      const oVector4 m = (wa + wb) * 0.5f;
      MoveBy(a, m - wa);
      MoveBy(b, m - wb);
      break;
    }
    default:
      break;
  }
  for (float& impulse : joint->pointImpulses) impulse = 0.0f;
}

void ProjectDistanceJoint(DistanceConstraint* joint) {
  Body* a = joint->bodyA;
  Body* b = joint->bodyB;
  const oVector4 wa = ClearW(a->transform.TransformPoint(joint->anchorA));
  const oVector4 wb = b != nullptr ? ClearW(b->transform.TransformPoint(joint->anchorB)) : ClearW(joint->anchorB);
  const float d = Length3f(wb - wa);
  const float e = d - joint->restDistance;
  const bool oneSided = (joint->options & DistanceConstraint::kOneSided) != 0;
  const bool due = e * e > joint->distanceTolerance && (e < 0.0f || (e > 0.0f && !oneSided));
  if (!due) return;
  oVector4 v = (wb - wa) * (joint->restDistance / d);
  if (!std::isfinite(v.x()) || !std::isfinite(v.y()) || !std::isfinite(v.z())) v = oVector4::Zero();
  switch (joint->solverOption) {
    case 1:
      MoveBy(b, wa + v - wb);
      break;
    case 2:
      MoveBy(a, wb - v - wa);
      break;
    case 3: {
      const oVector4 m = (wa + wb) * 0.5f;
      MoveBy(a, m - v * 0.5f - wa);
      MoveBy(b, m + v * 0.5f - wb);
      break;
    }
    default:
      break;
  }
  joint->impulses[0] = joint->impulses[1] = 0.0f;
}

void ProjectFixedJoint(FixedConstraint* joint) {
  Body* a = joint->bodyA;
  Body* b = joint->bodyB;
  const oVector4 pa = ClearW(a->transform.translation);
  const oVector4 pb = b != nullptr ? ClearW(b->transform.translation) : ClearW(joint->worldAnchor);
  const oMatrix44 rb = b != nullptr ? b->transform : oMatrix44::Identity();
  const oVector4 bFromA = pa + ClearW(a->transform.TransformVector(joint->offsetBInA));
  const oVector4 aFromB = pb + ClearW(rb.TransformVector(joint->offsetAInB));
  const oVector4 e = pb - bFromA;
  if (Dot3f(e, e) > joint->distanceTolerance) {
    switch (joint->solverOption) {
      case 1:
        MoveBy(b, bFromA - pb);
        break;
      case 2:
        MoveBy(a, aFromB - pa);
        break;
      case 3:
        MoveBy(a, (pa + aFromB) * 0.5f - pa);
        MoveBy(b, (pb + bFromA) * 0.5f - pb);
        break;
      default:
        break;
    }
    for (int i = 0; i < 3; ++i) joint->impulses[i] = joint->impulses[6 + i] = 0.0f;
  }
  if (ProjectRelativeOrientation(joint->angleTolerance, joint->restOrientation, a, b, joint->solverOption)) {
    for (int i = 3; i < 6; ++i) joint->impulses[i] = joint->impulses[6 + i] = 0.0f;
  }
}

void ProjectSliderJoint(SliderConstraint* joint) {
  if (ProjectRelativeOrientation(joint->angleTolerance, joint->referenceRotation, joint->bodyA, joint->bodyB,
                                 joint->solverOption)) {
    for (float& impulse : joint->impulses) impulse = 0.0f;
  }
}

bool ProjectRelativeOrientation(float tolerance, oQuaternion rest, Body* a, Body* b, uint32_t option) {
  const oQuaternion qa = oQuaternion::FromMatrix(a->transform);
  const oQuaternion qb = b != nullptr ? oQuaternion::FromMatrix(b->transform) : oQuaternion::Identity();
  const float angle = ACosScalar(Dot4f(qa, qb));
  if (!(tolerance < angle)) return false;
  const float f = std::fabs(angle - tolerance) / angle;
  const float restLength2 = Dot4f(rest, rest);
  const oQuaternion restInverse = restLength2 > kQuaternionEpsilon
                                      ? oQuaternion(-rest.x() / restLength2, -rest.y() / restLength2,
                                                    -rest.z() / restLength2, rest.w() / restLength2)
                                      : oQuaternion(0.0f, 0.0f, 0.0f, 0.0f);
  const bool turnB = (option == 1 || option == 3) && b != nullptr && b->IsRigid();
  const bool turnA = (option == 2 || option == 3) && a->IsRigid();
  // Under option 3 each body goes half the way.
  const float share = option == 3 ? f * 0.5f : f;
  if (turnB) TurnTo(b, Blend(qb, Hamilton(qa, rest), share));
  if (turnA) TurnTo(a, Blend(qa, Hamilton(qb, restInverse), share));
  return true;
}

JointConstraint* FindChainedJoint(const JointConstraint* joint) {
  Body* reference = joint->solverOption == 1 ? joint->bodyA : (joint->solverOption == 2 ? joint->bodyB : nullptr);
  if (reference == nullptr || !reference->IsRigid()) return nullptr;
  for (Constraint* c : reference->Constraints()) {
    if (c == joint || (c->flags & Constraint::kJoint) == 0 || c->islandIndex == INT_MAX) continue;
    auto* other = static_cast<JointConstraint*>(c);
    if (MovesBody(other, reference)) return other;
  }
  return nullptr;
}

void ProjectJoint(JointConstraint* joint) {
  if (joint->solverOption == 0 || (joint->flags & Constraint::kBroken) != 0) return;
  switch (joint->Type()) {
    case 1:
    case 2:
    case 3:
      ProjectJointAnchors(joint);
      break;
    case 4:
      ProjectSliderJoint(static_cast<SliderConstraint*>(joint));
      break;
    case 5:
      ProjectFixedJoint(static_cast<FixedConstraint*>(joint));
      break;
    case 6:
      ProjectDistanceJoint(static_cast<DistanceConstraint*>(joint));
      break;
    default:
      break;
  }
}

void ProjectIslandJoints(Constraint** list, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) list[i]->islandIndex = static_cast<int32_t>(i);
  for (uint32_t j = 0; j < count; ++j) {
    if ((list[j]->flags & Constraint::kJoint) == 0) {
      list[j]->islandIndex = INT_MAX;
      continue;
    }
    // A chain that leads back to itself is followed at most once around.
    for (uint32_t guard = 0; guard < count; ++guard) {
      auto* joint = static_cast<JointConstraint*>(list[j]);
      if (!joint->solverFlag) break;
      JointConstraint* first = FindChainedJoint(joint);
      if (first == nullptr) break;
      const auto k = static_cast<uint32_t>(first->islandIndex);
      if (k >= count || list[k] != first || k == j) break;
      list[k] = joint;
      list[j] = first;
      joint->islandIndex = static_cast<int32_t>(k);
      first->islandIndex = static_cast<int32_t>(j);
    }
    auto* joint = static_cast<JointConstraint*>(list[j]);
    const bool wanted = joint->solverOption != 0 && (joint->flags & Constraint::kBroken) == 0;
    if (wanted) ProjectJoint(joint);
    joint->islandIndex = INT_MAX;
  }
}

}  // namespace oPhysics
