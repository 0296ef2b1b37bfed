// The joints solved in islands: point (type 1, the anchors meet), hinge
// (type 2, also the axes stay aligned, with an angle band) and axis (type
// 3, the two axes within a cone, with twist limits the owner writes).
// Anchors and axes are given in world space at construction and kept in
// each body's frame (the world's frame when B is null). A joint's bodies
// never collide with each other while it is attached (NoCollide).
//
// The slider (type 4), fixed joint (type 5), distance (type 6) and pulley
// (type 7) are records without a builder of their own: their owner fills
// the fields in the frames each field names.
//
// Built and changed by its owner outside a step; read by the solver.
#pragma once

#include <cfloat>
#include <cstdint>

#include "engine/physics/constraint.h"
#include "src/core/maths/matrix.h"

namespace oPhysics {

// A joint's extension record (owned by the joint once set): up to six
// extra rows, one per axis block whose bit is set, each asked for by the
// joint's row builder by its row kind.
struct JointExtension {
  struct AxisBlock {
    uint32_t frame = 0;  // 0 world, 1 body A, 2 body B
    uint32_t kind = 0;   // the row kind that asks for it (18-24)
    float axis[3] = {0.0f, 0.0f, 0.0f};
    uint32_t angular = 0;  // 1: an angular row, else linear
    float target = 0.0f;
    float limit = 0.0f;
  };
  virtual ~JointExtension() = default;
  uint32_t bitCount = 6;
  uint32_t bits = 0;  // bit i: block i is in use
  AxisBlock blocks[6];
  bool enabled = true;
};

class JointConstraint : public Constraint {
 public:
  ~JointConstraint() override;

  void SetEnabled(bool on) override;
  virtual void SetExtension(JointExtension* record);
  void SetSolverOption(uint32_t option, bool flag) {
    solverOption = option;
    solverFlag = flag;
  }
  void SetToleranceSquared(float distance) { distanceTolerance = distance * distance; }
  void SetLimitFlags(bool on, uint32_t bits) { limitFlags = on ? (limitFlags | bits) : (limitFlags & ~bits); }

  // The unit perpendicular the hinge and axis joints use as their
  // reference for an axis; (0, 0, 1) when there is none.
  static oVector4 Perpendicular(oVector4 axis);

  uint32_t solverOption = 0;
  bool solverFlag = false;
  float distanceTolerance = 0.04f;
  float angleTolerance = 0.1745329f;
  JointExtension* extension = nullptr;
  oVector4 anchorA;
  oVector4 anchorB;
  float breakLimit = FLT_MAX;
  // Bit 0: the point rows may break the joint; bit 1: they start from the
  // impulses of the last solve.
  uint32_t limitFlags = 2;
  // The point rows' last impulses: three velocity, then three correction.
  float pointImpulses[6] = {};

 protected:
  JointConstraint(uint32_t type, oVector4 anchor, Body* a, Body* b);
  // A record joint: the owner fills the anchors.
  JointConstraint(uint32_t type, Body* a, Body* b);
  // Into A's frame, or B's (the world's when B is null).
  oVector4 DirectionInA(oVector4 v) const;
  oVector4 DirectionInB(oVector4 v) const;
};

class PointConstraint : public JointConstraint {
 public:
  PointConstraint(oVector4 anchor, Body* a, Body* b);
};

class HingeConstraint : public JointConstraint {
 public:
  HingeConstraint(oVector4 anchor, oVector4 axis, Body* a, Body* b);

  oVector4 axisA;
  oVector4 axisB;
  oVector4 referenceA;
  oVector4 referenceB;
  float lowerLimit = -FLT_MAX;
  float upperLimit = FLT_MAX;
  // Angular break limit, then the impulse bounds of the lower and upper
  // angle limit rows.
  float extra[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
  bool angularBreakable = false;
  // Velocity and correction impulse of angular rows 1 and 2, of the lower
  // and of the upper limit row.
  float impulses[8] = {};
};

class AxisConstraint : public JointConstraint {
 public:
  AxisConstraint(oVector4 anchor, oVector4 axis1, oVector4 axis2, Body* a, Body* b, float coneLimit);
  AxisConstraint(oVector4 anchor, oVector4 axis1, oVector4 axis2, Body* a, Body* b, float coneLimit, oVector4 reference,
                 float value2, float value3);

  oVector4 axisA;
  oVector4 axisB;
  oVector4 reference;
  oVector4 perpendicularA;
  oVector4 perpendicularB;
  float cone;
  float twistMagnitude = FLT_MAX;  // the lower twist bound is its negative
  float twistUpper = FLT_MAX;
  float extra[2] = {FLT_MAX, FLT_MAX};
  // Velocity and correction impulse of the cone row and of the twist row.
  float impulses[4] = {};
};

// Body A slides along an axis of B's frame without turning against it.
class SliderConstraint : public JointConstraint {
 public:
  SliderConstraint(Body* a, Body* b);

  // B's rotation relative to A's at rest (qA* qB).
  oQuaternion referenceRotation = oQuaternion::Identity();
  // Stands for B's frame (identity rotation) when B has no frame.
  oVector4 framePosition = oVector4::Zero();
  // A's lever point in A's frame (anchorA, anchorB: A's anchor in A's
  // frame, B's in B's).
  oVector4 leverA = oVector4::Zero();
  oVector4 slideAxis = oVector4(1.0f, 0.0f, 0.0f, 0.0f);   // B's frame
  oVector4 secondAxis = oVector4(0.0f, 1.0f, 0.0f, 0.0f);  // B's frame
  float lowerTravel = -FLT_MAX;
  float upperTravel = FLT_MAX;
  // Velocity impulses of the five locking rows, their correction
  // impulses, then the travel limit row's velocity and correction impulse.
  float impulses[12] = {};
};

// Body A keeps its position and orientation in B's frame.
class FixedConstraint : public JointConstraint {
 public:
  FixedConstraint(Body* a, Body* b);

  // B's position when B has no frame (anchorA: A's anchor in A's frame).
  oVector4 worldAnchor = oVector4::Zero();
  oVector4 leverA = oVector4::Zero();  // A's frame
  // The relative orientation the projection restores (qA* qB at rest).
  oQuaternion restOrientation = oQuaternion::Identity();
  oVector4 offsetAInB = oVector4::Zero();  // A's position in B's frame
  oVector4 offsetBInA = oVector4::Zero();  // B's position in A's frame
  oVector4 axesA[2] = {oVector4(1.0f, 0.0f, 0.0f, 0.0f), oVector4(0.0f, 1.0f, 0.0f, 0.0f)};
  oVector4 axesB[2] = {oVector4(1.0f, 0.0f, 0.0f, 0.0f), oVector4(0.0f, 1.0f, 0.0f, 0.0f)};
  // The velocity impulses of the three point and three angular rows, then
  // their correction impulses.
  float impulses[12] = {};
};

// The anchors keep a rest distance (one-sided: at least the rest distance).
class DistanceConstraint : public JointConstraint {
 public:
  static constexpr uint32_t kOneSided = 1;
  DistanceConstraint(Body* a, Body* b);

  float restDistance = 0.0f;
  uint32_t options = 0;
  float impulseLimit = FLT_MAX;
  float impulses[2] = {};  // velocity, correction
};

// A rope from A's anchor over pulley point A and pulley point B to B's
// anchor, of a fixed length; it pulls and never pushes.
class PulleyConstraint : public JointConstraint {
 public:
  PulleyConstraint(Body* a, Body* b);

  oVector4 pulleyA = oVector4::Zero();  // world
  oVector4 pulleyB = oVector4::Zero();  // world
  float ropeLength = 0.0f;
  float forceLimit = FLT_MAX;
  // Velocity and correction impulse of the rope row, of A's and of B's
  // end-stop row.
  float impulses[6] = {};
  // The end-stop rows of the last build (bit 0 A's, bit 1 B's): the
  // read-back tells them apart by it.
  uint32_t stopRows = 0;
};

}  // namespace oPhysics
