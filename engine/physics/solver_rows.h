// The rows of the island solver: scalar velocity equations J . v = target
// with impulses clamped to limits and accumulated over the passes. The row
// builders turn one constraint into its rows by type (point, hinge, axis,
// slider, fixed, distance, pulley, contact); the island solver completes,
// iterates and hands them back for the impulse read-back, which finds them
// again by their kinds.
//
// Called inside a solver job: each builder reads its constraint and the two
// bodies' island records and writes only its own rows (the pulley also
// notes which end-stop rows it wrote). A constraint type
// without a builder writes no rows; directions that cannot be normalised
// fall back to (0, 0, 1) and arccosine arguments are clamped.
#pragma once

#include <climits>
#include <cstdint>

#include "src/core/maths/matrix.h"

namespace oPhysics {

class Body;
class Constraint;
class JointConstraint;
class RigidBody;
struct Contact;
struct JointExtension;

// A body's partner that is not in the island.
constexpr uint32_t kFixedPartner = INT_MAX;

// Row kinds.
enum RowKind : uint32_t {
  kRowFixed = 1,
  kRowPoint = 2,
  kRowDistance = 3,
  kRowPulley = 4,
  kRowHinge1 = 5,
  kRowHinge2 = 6,
  kRowSlider = 7,
  kRowFriction = 8,
  kRowNormal = 9,
  kRowCone = 10,
  kRowTwist = 11,
  kRowHingeLower = 12,
  kRowHingeUpper = 13,
  kRowSliderLimit = 14,
  kRowPulleyStop = 15,
  kRowExtensionFirst = 18,
  kRowExtensionLast = 24,
};

// One island body as the solver sees it.
struct alignas(16) BodyRecord {
  RigidBody* body;
  oMatrix33 inverseInertia;  // world space
  oVector4 linearTerm;       // v/h (+ force / mass when enabled)
  oVector4 angularTerm;      // w/h (+ I^-1 torque when enabled)
  oVector4 deltaLinear;
  oVector4 deltaAngular;
  oVector4 pseudoLinear;
  oVector4 pseudoAngular;
};

// One solver row: the four Jacobians (times the effective mass once
// finished) and the four impulse responses; the scalars ride in the w
// lanes, in order: velocity target, position target, upper and lower
// velocity limit, upper and lower position limit, impulse, pseudo-impulse.
struct alignas(16) ConstraintRow {
  oVector4 v[8];
  uint32_t bodyA;
  uint32_t bodyB;  // kFixedPartner: no record
  uint32_t kind;

  float VelocityTarget() const { return v[0].w(); }
  float PositionTarget() const { return v[1].w(); }
  float UpperVelocity() const { return v[2].w(); }
  float LowerVelocity() const { return v[3].w(); }
  float UpperPosition() const { return v[4].w(); }
  float LowerPosition() const { return v[5].w(); }
  float Impulse() const { return v[6].w(); }
  float PseudoImpulse() const { return v[7].w(); }
  void SetScalar(int lane, float value) { v[lane] = SetW(v[lane], value); }
};

// The staging form of one row.
struct RowDescription {
  uint32_t kind = 0;
  uint32_t bodyA = 0;
  uint32_t bodyB = kFixedPartner;
  oVector4 linearA = oVector4::Zero();
  oVector4 angularA = oVector4::Zero();
  oVector4 linearB = oVector4::Zero();
  oVector4 angularB = oVector4::Zero();
  float velocityTarget = 0.0f;
  float positionTarget = 0.0f;
  float upperVelocity = 0.0f;
  float lowerVelocity = 0.0f;
  float upperPosition = 0.0f;
  float lowerPosition = 0.0f;
  float impulse = 0.0f;
  float pseudoImpulse = 0.0f;
};

// Copies a description into a row (B's Jacobians only with a B record).
void SetRow(ConstraintRow* row, const RowDescription& d);

// What a row builder sees of one constraint in its island.
struct RowContext {
  Constraint* constraint = nullptr;
  BodyRecord* recordA = nullptr;
  BodyRecord* recordB = nullptr;
  uint32_t indexA = kFixedPartner;
  uint32_t indexB = kFixedPartner;
  const oMatrix44* partner = nullptr;  // B's frame without a B record
  float inverseStep = 60.0f;
  float errorFactor = 0.2f;
};

// Rows a constraint may write (the solver reserves this many).
uint32_t CountConstraintRows(const Constraint& constraint);
// Builds the constraint's rows from `first` on; how many were written.
uint32_t BuildConstraintRows(ConstraintRow* first, const RowContext& context);

uint32_t BuildPointRows(ConstraintRow* first, const RowContext& context, const JointConstraint& joint);
uint32_t BuildHingeRows(ConstraintRow* first, const RowContext& context);
uint32_t BuildAxisRows(ConstraintRow* first, const RowContext& context);
uint32_t BuildSliderRows(ConstraintRow* first, const RowContext& context);
uint32_t BuildFixedRows(ConstraintRow* first, const RowContext& context);
uint32_t BuildDistanceRows(ConstraintRow* first, const RowContext& context);
// Also notes in the pulley which end-stop rows it wrote.
uint32_t BuildPulleyRows(ConstraintRow* first, const RowContext& context);
// Types 8 and 9.
uint32_t BuildContactConstraintRows(ConstraintRow* first, const RowContext& context);
// One row of an extension record for the asked kind: 0 or 1.
uint32_t BuildExtensionRow(const JointExtension& extension, ConstraintRow* row, const RowContext& context,
                           uint32_t kind);

// The contact's world midpoint, world normal (from B toward A) and
// separation (positive while the shapes overlap).
void ContactWorldFrame(const Contact& contact, const oMatrix44& transformA, const oMatrix44& transformB,
                       oVector4* midpoint, oVector4* normal, float* separation);

}  // namespace oPhysics
