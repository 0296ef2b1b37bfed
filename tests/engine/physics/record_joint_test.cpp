// The joints their owners fill by hand (slider, fixed, distance, pulley)
// and the contact that carries its own record: the rows each builds, what
// the read-back keeps of them, that one solve drives each back toward its
// rest, and the projection of the slider, fixed and distance joints.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/contact_constraint.h"
#include "engine/physics/contact_operations.h"
#include "engine/physics/island_solver.h"
#include "engine/physics/joint_constraint.h"
#include "engine/physics/joint_projection.h"
#include "engine/physics/mass_properties.h"
#include "engine/physics/solver_rows.h"
#include "tests/engine/physics/physics_test_support.h"

using namespace oPhysics;
using physics_test::At;
using physics_test::UnitMass;

namespace {

// The bench and the solve test both step by this. The bench hands its inverse to the row builders
// as the 1/h that turns a position error into a velocity target.
constexpr float kJointStep = 1.0f / 60.0f;
// Build sets the same 0.2 and 1/kJointStep in the row context, so the three must change together.
// The product is 12: a joint 0.5 out of place is expected to ask for a velocity of 6.
constexpr float kGain = 0.2f * 60.0f;  // error factor x 1/h

// Turned about x (axis 0) or z (axis 2) by angle.
oMatrix44 TurnedAt(int axis, float angle, oVector4 at = oVector4(0, 0, 0)) {
  // At supplies the translation and only the two rows in the plane of the turn are replaced. Each
  // row is the image of a local axis, so a positive turn about x sends y to (0, c, s). Any axis
  // other than 0 turns about z.
  oMatrix44 m = At(at.x(), at.y(), at.z());
  const float c = std::cos(angle), s = std::sin(angle);
  if (axis == 0) {
    m.rows[1] = oVector4(0, c, s, 0);
    m.rows[2] = oVector4(0, -s, c, 0);
  } else {
    m.rows[0] = oVector4(c, s, 0, 0);
    m.rows[1] = oVector4(-s, c, 0, 0);
  }
  return m;
}

// Row 0 is the image of the x axis, (cos, sin, 0) after a pure turn about z, so the angle comes
// back signed and within pi either way. With a tilt about x or y mixed in, the result would no
// longer be the whole turn.
float ZTurn(const oMatrix44& m) { return std::atan2(m.rows[0].y(), m.rows[0].x()); }

// Body A in an island of its own, the constraint tied to the world.
struct JointRowBench {
  // The record points at the bench's own body, so a copied bench would still refer to the first
  // one. The world inverse inertia is taken once here; turning the body afterwards would leave the
  // record behind.
  explicit JointRowBench(const oMatrix44& at) : body(at, UnitMass()) {
    record.body = &body;
    record.inverseInertia = body.WorldInverseInertia();
  }
  // Writes over the rows of the previous call and returns how many the constraint produced. Rows
  // past that count are not part of the result, which is why the tests check the count before they
  // read a row.
  uint32_t Build(Constraint* c) {
    RowContext ctx;
    ctx.constraint = c;
    ctx.recordA = &record;
    ctx.indexA = 0;
    ctx.inverseStep = 1.0f / kJointStep;
    ctx.errorFactor = 0.2f;
    return BuildConstraintRows(rows, ctx);
  }
  RigidBody body;
  BodyRecord record{};
  ConstraintRow rows[8];
};

// Compares x, y and z only. The fourth component is left out, since rows may hold other values
// there.
void ExpectVector(oVector4 v, float x, float y, float z) {
  EXPECT_NEAR(v.x(), x, 1e-5f);
  EXPECT_NEAR(v.y(), y, 1e-5f);
  EXPECT_NEAR(v.z(), z, 1e-5f);
}

TEST(RecordJointRows, SliderLocksTurnAndOffsetAndStopsAtItsTravel) {
  struct Case {
    const char* name;
    float x;  // B's frame along the slide axis
    uint32_t rows;
    // Position target of the limit row. At x = -1.5 the frame is 0.5 past the lower end at -1, so
    // -0.5 * 0.25 * 60 = -7.5 is expected. At 0.99 the end is not yet passed and the target stays
    // 0, though the row already exists.
    float limitTarget;
    // The limit row pushes one way only: at the upper end its impulse may run from 0 to 100, at
    // the lower end from -100 to 0, with breakLimit as the far bound in both.
    float upper;
    float lower;
  };
  // Travel [-1, 1]; 0.99 lies in the 0.02 band below the upper end.
  const Case cases[] = {{"mid travel", 0.0f, 5, 0, 0, 0},
                        {"inside the upper band", 0.99f, 6, 0.0f, 100.0f, 0.0f},
                        {"past the lower end", -1.5f, 6, -0.5f * 0.25f * 60.0f, 0.0f, -100.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JointRowBench bench(TurnedAt(2, 0.2f));
    SliderConstraint slider(&bench.body, nullptr);
    slider.framePosition = oVector4(c.x, 0.3f, 0.4f);
    slider.lowerTravel = -1.0f;
    slider.upperTravel = 1.0f;
    slider.breakLimit = 100.0f;
    // A different value in every slot shows which one each row starts from. Slots 0 to 4 are the
    // velocity impulses of the five lock rows, 5 to 9 their correction impulses, and 10 and 11
    // belong to the limit row.
    for (int i = 0; i < 12; ++i) slider.impulses[i] = static_cast<float>(i + 1);
    ASSERT_EQ(bench.Build(&slider), c.rows);
    for (uint32_t i = 0; i < 5; ++i) {
      EXPECT_EQ(bench.rows[i].kind, static_cast<uint32_t>(kRowSlider));
      EXPECT_EQ(bench.rows[i].UpperVelocity(), 100.0f);
      EXPECT_EQ(bench.rows[i].Impulse(), static_cast<float>(i + 1));
      EXPECT_EQ(bench.rows[i].PseudoImpulse(), static_cast<float>(i + 6));
    }
    // A turned +0.2 about z: the z row turns it back (half-angle sine).
    EXPECT_NEAR(bench.rows[0].VelocityTarget(), 0.0f, 1e-6f);
    // For the turn of 0.2 the error is sin(0.1), about 0.0998, and times 12 this gives -1.198. The
    // negative sign turns A back.
    EXPECT_NEAR(bench.rows[2].VelocityTarget(), -std::sin(0.1f) * kGain, 1e-4f);
    ExpectVector(bench.rows[2].v[1], 0, 0, 1);
    // Across the axis: along y (0.3) and along normalise(y x x) = -z (-0.4).
    ExpectVector(bench.rows[3].v[0], 0, 1, 0);
    // The offset 0.3 gives 3.6 here, and -0.4 gives -4.8 in the next row. Although A is turned by
    // 0.2, both directions lie along world axes.
    EXPECT_NEAR(bench.rows[3].VelocityTarget(), 0.3f * kGain, 1e-4f);
    ExpectVector(bench.rows[4].v[0], 0, 0, -1);
    EXPECT_NEAR(bench.rows[4].VelocityTarget(), -0.4f * kGain, 1e-4f);
    // In mid travel no limit row is built, so rows[5] holds nothing that could be checked.
    if (c.rows == 5) continue;
    const ConstraintRow& limit = bench.rows[5];
    EXPECT_EQ(limit.kind, static_cast<uint32_t>(kRowSliderLimit));
    // The travel error goes into the position target and the velocity target stays 0, unlike the
    // lock rows above, which carry their error as a velocity.
    EXPECT_NEAR(limit.PositionTarget(), c.limitTarget, 1e-4f);
    EXPECT_EQ(limit.VelocityTarget(), 0.0f);
    EXPECT_EQ(limit.UpperVelocity(), c.upper);
    EXPECT_EQ(limit.LowerVelocity(), c.lower);
    EXPECT_EQ(limit.Impulse(), 0.0f);  // only the correction impulse carries over
    EXPECT_EQ(limit.PseudoImpulse(), 12.0f);
  }
}

TEST(RecordJointRows, FixedJointHoldsPositionAndTurn) {
  // A turned +0.1 about x, B's position given by the world anchor.
  JointRowBench bench(TurnedAt(0, 0.1f));
  FixedConstraint fixed(&bench.body, nullptr);
  fixed.worldAnchor = oVector4(0.5f, 0, 0);
  // The lever shows up in the angular part of the point rows but not in their targets: the targets
  // below come from the 0.5 gap to the world anchor alone, 0.5 * 12 = 6 along x and 0 along y.
  fixed.leverA = oVector4(0, 1, 0);
  fixed.breakLimit = 50.0f;
  ASSERT_EQ(bench.Build(&fixed), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(bench.rows[i].kind, static_cast<uint32_t>(kRowFixed));
  EXPECT_NEAR(bench.rows[0].VelocityTarget(), 0.5f * kGain, 1e-4f);
  EXPECT_NEAR(bench.rows[1].VelocityTarget(), 0.0f, 1e-6f);
  // The lever (0, 1, 0) turned with A, crossed with x.
  const float c = std::cos(0.1f), s = std::sin(0.1f);
  // Turned by 0.1 about x the lever becomes (0, c, s), and its cross product with (1, 0, 0) is (0,
  // s, -c), about (0, 0.0998, -0.995).
  ExpectVector(bench.rows[0].v[1], 0, s, -c);
  // The x axes agree, so the y pair gives the error: A turns back about x.
  EXPECT_NEAR(bench.rows[3].VelocityTarget(), -s * kGain, 1e-4f);
  EXPECT_NEAR(bench.rows[4].VelocityTarget(), 0.0f, 1e-5f);
  EXPECT_NEAR(bench.rows[5].VelocityTarget(), 0.0f, 1e-5f);
  EXPECT_EQ(bench.rows[3].LowerVelocity(), -50.0f);
}

TEST(RecordJointRows, DistanceLimitsFollowTheOneSidedBitAndTheImpulseLimit) {
  struct Case {
    uint32_t options;
    float limit;
    // The one-sided bit raises both lower bounds to 0, so the row can push but not pull. A limit
    // of 0 closes all four bounds, and the position bounds close with it although they are
    // otherwise unbounded.
    float upperVelocity, lowerVelocity, upperPosition, lowerPosition;
  };
  const Case cases[] = {{0, 5.0f, 5.0f, -5.0f, FLT_MAX, -FLT_MAX},
                        {DistanceConstraint::kOneSided, 5.0f, 5.0f, 0.0f, FLT_MAX, 0.0f},
                        {0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options * 10 + c.limit);
    JointRowBench bench(At(0, 0, 0));
    DistanceConstraint distance(&bench.body, nullptr);
    distance.anchorB = oVector4(1, 0, 0);  // a world point one unit away
    distance.restDistance = 2.0f;
    distance.options = c.options;
    distance.impulseLimit = c.limit;
    distance.impulses[0] = 3.0f;
    ASSERT_EQ(bench.Build(&distance), 1u);
    const ConstraintRow& row = bench.rows[0];
    EXPECT_EQ(row.kind, static_cast<uint32_t>(kRowDistance));
    ExpectVector(row.v[0], -1, 0, 0);  // -e, not normalised
    // The rest length 2 less the distance 1 leaves an error of 1, hence a target of 12. Positive
    // along (-1, 0, 0), it drives A away from the anchor and so lengthens the joint.
    EXPECT_NEAR(row.VelocityTarget(), 1.0f * kGain, 1e-4f);
    EXPECT_EQ(row.UpperVelocity(), c.upperVelocity);
    EXPECT_EQ(row.LowerVelocity(), c.lowerVelocity);
    EXPECT_EQ(row.UpperPosition(), c.upperPosition);
    EXPECT_EQ(row.LowerPosition(), c.lowerPosition);
    EXPECT_EQ(row.Impulse(), 3.0f);
  }
}

TEST(RecordJointRows, PulleyRopeAndEndStops) {
  struct Case {
    const char* name;
    float anchorAy;  // A's anchor below its pulley at height 3
    float anchorBy;  // B's (a world point) below its pulley
    uint32_t rows;
    // Bit 1 stands for A's end and bit 2 for B's. Build stores this mask in the pulley, and the
    // read-back needs it later because both stop rows have the same kind.
    uint32_t stops;
    float directionAy;  // of A's rope direction: down from the pulley, or none
  };
  const Case cases[] = {{"rope only", 0.0f, 0.0f, 1, 0, -1.0f},
                        {"A at its pulley", 2.99f, 0.0f, 2, 1, -1.0f},
                        {"B at its pulley", 0.0f, 2.99f, 2, 2, -1.0f},
                        {"both", 2.99f, 2.99f, 3, 3, -1.0f},
                        {"A exactly on its pulley: no direction", 3.0f, 0.0f, 2, 1, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JointRowBench bench(At(0, c.anchorAy, 0));
    PulleyConstraint pulley(&bench.body, nullptr);
    pulley.pulleyA = oVector4(0, 3, 0);
    pulley.pulleyB = oVector4(5, 3, 0);
    pulley.anchorB = oVector4(5, c.anchorBy, 0);
    pulley.ropeLength = 5.0f;
    pulley.forceLimit = 40.0f;
    ASSERT_EQ(bench.Build(&pulley), c.rows);
    EXPECT_EQ(pulley.stopRows, c.stops);
    const ConstraintRow& rope = bench.rows[0];
    EXPECT_EQ(rope.kind, static_cast<uint32_t>(kRowPulley));
    const float length = (3.0f - c.anchorAy) + (3.0f - c.anchorBy);
    // With both anchors 3 below their pulleys the rope measures 6 against a length of 5, so the
    // target is -12. With A at 2.99 it measures 3.01 and the target is +23.88, which the upper
    // bound of 0 keeps from pushing.
    EXPECT_NEAR(rope.VelocityTarget(), (5.0f - length) * kGain, 1e-4f);
    EXPECT_EQ(rope.UpperVelocity(), 0.0f);
    EXPECT_EQ(rope.LowerVelocity(), -40.0f);
    // When the anchor lies exactly on its pulley there is no direction to normalise. The vector is
    // then zero rather than an invalid number, and the stop row is still built.
    ExpectVector(rope.v[0], 0, c.directionAy, 0);  // from the pulley toward the anchor
    // Stop rows push an anchor away from its pulley and do not pull. They have no upper bound: the
    // forceLimit of 40 applies to the rope row alone.
    for (uint32_t i = 1; i < c.rows; ++i) {
      EXPECT_EQ(bench.rows[i].kind, static_cast<uint32_t>(kRowPulleyStop));
      EXPECT_EQ(bench.rows[i].LowerVelocity(), 0.0f);
      EXPECT_EQ(bench.rows[i].UpperVelocity(), FLT_MAX);
    }
    // A's stop row is on A alone; B's has no A part.
    if (c.stops & 1) ExpectVector(bench.rows[1].v[0], 0, c.directionAy, 0);
    if (c.stops == 2) ExpectVector(bench.rows[1].v[0], 0, 0, 0);
  }
}

TEST(RecordJointRows, ContactPointBuildsFromItsOwnRecord) {
  JointRowBench bench(At(0, 1, 0));
  ContactPointConstraint k(&bench.body, nullptr);
  InitContact(&k.contact, oVector4(0, 0.5f, 0), oVector4(0, 1, 0), 0.1f, 0, &bench.body, nullptr, nullptr, nullptr,
              bench.body.transform, oMatrix44::Identity());
  EXPECT_EQ(k.Type(), 8u);
  EXPECT_EQ(k.contactSlot, &k.contact);
  ASSERT_EQ(bench.Build(&k), 3u);
  EXPECT_EQ(bench.rows[0].kind, static_cast<uint32_t>(kRowNormal));
  // The 0.1 given to InitContact times 0.2 and 60 makes 1.2. A contact carries this as a position
  // target, so it is not found in the velocity target as with the joints.
  EXPECT_NEAR(bench.rows[0].PositionTarget(), 1.2f, 1e-4f);
  // rowCount decides how much of the contact is built: one leaves the normal row and drops the two
  // friction rows.
  k.rowCount = 1;
  EXPECT_EQ(bench.Build(&k), 1u);
}

// ---------------------------------------------------------------------------
// Read-back.

ConstraintRow Row(uint32_t kind, float impulse, float pseudo) {
  ConstraintRow row{};
  row.kind = kind;
  // Scalars 6 and 7 are the impulse and the correction impulse that ReadBackImpulses takes from a
  // solved row. All else is zero, so only the kind and these two can affect the outcome.
  row.SetScalar(6, impulse);
  row.SetScalar(7, pseudo);
  return row;
}

TEST(RecordJointReadBack, SliderAndFixedKeepTheirImpulsesAndBreakAtTheLimit) {
  struct Case {
    float breakLimit;
    bool broken;
  };
  // The largest velocity impulse is 6 (the slider's limit row, the fixed
  // joint's sixth row).
  for (const Case& c : {Case{6.0f, true}, Case{6.01f, false}}) {
    SCOPED_TRACE(c.breakLimit);
    RigidBody body(At(0, 0, 0), UnitMass());
    SliderConstraint slider(&body, nullptr);
    slider.breakLimit = c.breakLimit;
    slider.SetLimitFlags(true, 1);
    std::vector<ConstraintRow> rows;
    // The correction impulses, 10 to 16, all exceed the break limit. The 6.01 case would therefore
    // break if they were counted along with the velocity impulses.
    for (int i = 0; i < 5; ++i) rows.push_back(Row(kRowSlider, static_cast<float>(i + 1), 10.0f + i));
    rows.push_back(Row(kRowSliderLimit, 6.0f, 16.0f));
    ReadBackImpulses(&slider, rows.data(), 6);
    // The slider groups its slots: five velocity impulses, five correction impulses, then the
    // limit row's pair. This must match the order in which the row builder picks them up again.
    const float sliderWant[12] = {1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 6, 16};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(slider.impulses[i], sliderWant[i]) << i;
    EXPECT_EQ((slider.flags & Constraint::kBroken) != 0, c.broken);

    FixedConstraint fixed(&body, nullptr);
    fixed.breakLimit = c.breakLimit;
    fixed.SetLimitFlags(true, 1);
    rows.clear();
    // Negative impulses show that the magnitude is compared: -6 breaks a joint with limit 6. The
    // fixed joint stores six velocity impulses in slots 0 to 5 and six correction impulses in 6 to
    // 11.
    for (int i = 0; i < 6; ++i) rows.push_back(Row(kRowFixed, -static_cast<float>(i + 1), 20.0f + i));
    ReadBackImpulses(&fixed, rows.data(), 6);
    EXPECT_EQ(fixed.impulses[5], -6.0f);
    EXPECT_EQ(fixed.impulses[6], 20.0f);
    EXPECT_EQ(fixed.impulses[11], 25.0f);
    EXPECT_EQ((fixed.flags & Constraint::kBroken) != 0, c.broken);
  }
  // Without the breakable bit nothing breaks.
  RigidBody body(At(0, 0, 0), UnitMass());
  FixedConstraint fixed(&body, nullptr);
  fixed.breakLimit = 1.0f;
  ConstraintRow rows[6];
  for (auto& r : rows) r = Row(kRowFixed, 9.0f, 0.0f);
  ReadBackImpulses(&fixed, rows, 6);
  EXPECT_EQ(fixed.flags & Constraint::kBroken, 0u);
}

TEST(RecordJointReadBack, SliderWithoutItsLimitRowClearsTheLimitPair) {
  RigidBody body(At(0, 0, 0), UnitMass());
  SliderConstraint slider(&body, nullptr);
  // Left over from a step in which the slider was at an end. If five rows did not clear them, the
  // stale correction impulse would feed the next limit row that is built.
  slider.impulses[10] = slider.impulses[11] = 5.0f;
  ConstraintRow rows[5];
  for (auto& r : rows) r = Row(kRowSlider, 1.0f, 1.0f);
  ReadBackImpulses(&slider, rows, 5);
  EXPECT_EQ(slider.impulses[10], 0.0f);
  EXPECT_EQ(slider.impulses[11], 0.0f);
}

TEST(RecordJointReadBack, PulleyStopsGoToTheEndThatBuiltThem) {
  struct Case {
    uint32_t stops;
    float a[2], b[2];
  };
  // The rows after the rope carry 7/8 then 9/10.
  const Case cases[] = {{1, {7, 8}, {0, 0}}, {2, {0, 0}, {7, 8}}, {3, {7, 8}, {9, 10}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stops);
    RigidBody body(At(0, 0, 0), UnitMass());
    PulleyConstraint pulley(&body, nullptr);
    // A value no row carries, so a slot the read-back leaves untouched cannot pass for one it set
    // to 0.
    for (float& f : pulley.impulses) f = -1.0f;
    pulley.stopRows = c.stops;
    const ConstraintRow rows[3] = {Row(kRowPulley, -3, -4), Row(kRowPulleyStop, 7, 8), Row(kRowPulleyStop, 9, 10)};
    // With a single stop only two rows are passed, and the third in the array must not reach the
    // result.
    ReadBackImpulses(&pulley, rows, c.stops == 3 ? 3 : 2);
    EXPECT_EQ(pulley.impulses[0], -3.0f);
    EXPECT_EQ(pulley.impulses[1], -4.0f);
    EXPECT_EQ(pulley.impulses[2], c.a[0]);
    EXPECT_EQ(pulley.impulses[3], c.a[1]);
    EXPECT_EQ(pulley.impulses[4], c.b[0]);
    EXPECT_EQ(pulley.impulses[5], c.b[1]);
  }
}

TEST(RecordJointReadBack, DistanceAndContactPoint) {
  RigidBody body(At(0, 0, 0), UnitMass());
  DistanceConstraint distance(&body, nullptr);
  const ConstraintRow one = Row(kRowDistance, 2.5f, 0.5f);
  ReadBackImpulses(&distance, &one, 1);
  EXPECT_EQ(distance.impulses[0], 2.5f);
  EXPECT_EQ(distance.impulses[1], 0.5f);

  ContactPointConstraint k(&body, nullptr);
  const ConstraintRow rows[3] = {Row(kRowNormal, 1, 2), Row(kRowFriction, 3, 4), Row(kRowFriction, 5, 6)};
  ReadBackImpulses(&k, rows, 3);
  float f[6];
  // Contacts store row by row, each impulse followed by its correction impulse, unlike the slider
  // and fixed joints, which group the two kinds. The bytes are copied out so they can be read as
  // floats.
  std::memcpy(f, k.solverState, sizeof(f));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f[i], static_cast<float>(i + 1));
}

// ---------------------------------------------------------------------------
// One solve moves each joint's body back toward its rest.

TEST(RecordJointSolve, OneSolveDrivesEachJointBack) {
  struct Case {
    const char* name;
    // Index into picked below. The first four entries are null and must not be chosen.
    int type;
    // How far off the joint is after the solve, as a share of before.
    float (*error)(const RigidBody& body);
  };
  // A sits at the origin (turned 0.2 about z for the slider); every joint
  // is tied to the world.
  const Case cases[] = {
      {"slider turned", 4, [](const RigidBody& b) { return std::fabs(ZTurn(b.transform)); }},
      {"fixed apart", 5, [](const RigidBody& b) { return std::fabs(0.5f - b.transform.translation.x()); }},
      {"distance too short", 6,
       [](const RigidBody& b) { return std::fabs(2.0f - (1.0f - b.transform.translation.x())); }},
      {"pulley rope too long", 7,
       [](const RigidBody& b) { return std::fabs(2.0f - (3.0f - b.transform.translation.y())); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RigidBody body(c.type == 4 ? TurnedAt(2, 0.2f) : At(0, 0, 0), UnitMass());
    // The body is the first and only entry of the island's body array, so its index has to be 0.
    body.islandIndex = 0;
    SliderConstraint slider(&body, nullptr);
    FixedConstraint fixed(&body, nullptr);
    fixed.worldAnchor = oVector4(0.5f, 0, 0);
    DistanceConstraint distance(&body, nullptr);
    distance.anchorB = oVector4(1, 0, 0);
    distance.restDistance = 2.0f;
    PulleyConstraint pulley(&body, nullptr);
    pulley.pulleyA = oVector4(0, 3, 0);
    pulley.pulleyB = oVector4(5, 3, 0);
    pulley.anchorB = oVector4(5, 3, 0);  // B's end sits at its pulley
    // A hangs 3 below its pulley and B's end adds nothing, so the rope is 1 too long and the solve
    // has to lift A.
    pulley.ropeLength = 2.0f;
    Constraint* picked[] = {nullptr, nullptr, nullptr, nullptr, &slider, &fixed, &distance, &pulley};
    Constraint* list[] = {picked[c.type]};
    Body* bodies[] = {&body};
    const float before = c.error(body);
    // Space is reserved for one body, six rows and one constraint. Six is what the fixed joint
    // builds; a joint with more rows would need a larger figure here and perhaps a larger scratch
    // buffer.
    IslandRecord island{1, 1, 0, bodies, list, IslandBytes(1, 6, 1)};
    alignas(16) uint8_t scratch[4096];
    ASSERT_LE(island.bytes, sizeof(scratch));
    IslandSolver solver(island, kJointStep, 0.2f, scratch);
    solver.Solve();
    // One step corrects only part of the error, so the test asks for the direction and at least
    // one percent. The fixed joint, starting 0.5 apart, must end below 0.495.
    EXPECT_LT(c.error(body), before * 0.99f);
  }
}

// ---------------------------------------------------------------------------
// Projection.

TEST(RecordJointProjection, DistanceJointReturnsToItsRestLength) {
  struct Case {
    const char* name;
    float bx;  // B at (bx, 0, 0), rest length 2
    uint32_t options;
    // Chooses who moves: 1 moves B, 2 moves A, 3 shares the correction. At distance 1 with rest
    // length 2 the missing 1 is split, which takes A to -0.5 and B to 1.5.
    uint32_t option;
    float wantAx, wantBx;
  };
  const Case cases[] = {
      {"one-sided, stretched: left alone", 2.5f, DistanceConstraint::kOneSided, 1, 0.0f, 2.5f},
      {"stretched: B pulled back", 2.5f, 0, 1, 0.0f, 2.0f},
      {"one-sided, compressed: B pushed out", 1.5f, DistanceConstraint::kOneSided, 1, 0.0f, 2.0f},
      {"inside the tolerance", 1.9f, 0, 1, 0.0f, 1.9f},
      {"A moves", 1.5f, 0, 2, -0.5f, 1.5f},
      {"both move half way", 1.0f, 0, 3, -0.5f, 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RigidBody a(At(0, 0, 0), UnitMass());
    RigidBody b(At(c.bx, 0, 0), UnitMass());
    DistanceConstraint joint(&a, &b);
    joint.restDistance = 2.0f;
    joint.options = c.options;
    joint.SetSolverOption(c.option, false);
    joint.impulses[0] = joint.impulses[1] = 4.0f;
    ProjectJoint(&joint);
    EXPECT_NEAR(a.transform.translation.x(), c.wantAx, 1e-5f);
    EXPECT_NEAR(b.transform.translation.x(), c.wantBx, 1e-5f);
    // The stored impulses belong to the old pose, so they are cleared when a body was moved. A
    // joint left alone keeps its 4.
    const bool moved = c.wantAx != 0.0f || c.wantBx != c.bx;
    EXPECT_EQ(joint.impulses[0], moved ? 0.0f : 4.0f);
  }
}

TEST(RecordJointProjection, FixedJointRestoresOffsetThenOrientation) {
  struct Case {
    uint32_t option;
    float wantAx, wantBx;
  };
  // B rests one unit along A's x; it sits at 1.5.
  for (const Case& c : {Case{1, 0.0f, 1.0f}, Case{2, 0.5f, 1.5f}, Case{3, 0.25f, 1.25f}}) {
    SCOPED_TRACE(c.option);
    RigidBody a(At(0, 0, 0), UnitMass());
    RigidBody b(At(1.5f, 0, 0), UnitMass());
    FixedConstraint joint(&a, &b);
    joint.offsetBInA = oVector4(1, 0, 0);
    // The same rest pose seen from B. The two offsets must agree, and with equal orientations one
    // is the negative of the other.
    joint.offsetAInB = oVector4(-1, 0, 0);
    joint.SetSolverOption(c.option, false);
    for (float& f : joint.impulses) f = 1.0f;
    ProjectJoint(&joint);
    EXPECT_NEAR(a.transform.translation.x(), c.wantAx, 1e-5f);
    EXPECT_NEAR(b.transform.translation.x(), c.wantBx, 1e-5f);
    // Position corrected: point rows restart; orientation within: angular
    // rows keep theirs.
    EXPECT_EQ(joint.impulses[0], 0.0f);
    // Slots 6 to 8 are the correction impulses of the point rows, and 3 to 5 and 9 to 11 belong to
    // the angular rows. Each group restarts only when its own error was corrected.
    EXPECT_EQ(joint.impulses[8], 0.0f);
    EXPECT_EQ(joint.impulses[3], 1.0f);
    EXPECT_EQ(joint.impulses[9], 1.0f);
  }
  // Turned 0.5 against A (tolerance 0.1745): B turns back, the angular
  // rows restart, the position is already right.
  RigidBody a(At(0, 0, 0), UnitMass());
  RigidBody b(TurnedAt(2, 0.5f, oVector4(1, 0, 0)), UnitMass());
  FixedConstraint joint(&a, &b);
  joint.offsetBInA = oVector4(1, 0, 0);
  joint.SetSolverOption(1, false);
  for (float& f : joint.impulses) f = 1.0f;
  ProjectJoint(&joint);
  EXPECT_LT(std::fabs(ZTurn(b.transform)), 0.5f);
  EXPECT_NEAR(b.transform.translation.x(), 1.0f, 1e-6f);
  EXPECT_EQ(joint.impulses[0], 1.0f);
  EXPECT_EQ(joint.impulses[3], 0.0f);
  EXPECT_EQ(joint.impulses[11], 0.0f);
}

TEST(RecordJointProjection, SliderProjectsOrientationOnly) {
  for (float turn : {0.1f, 0.5f}) {
    SCOPED_TRACE(turn);
    RigidBody a(At(0, 0, 0), UnitMass());
    // B also sits 1 off the slide axis, an error the lock rows would act on but which projection
    // has to leave in place.
    RigidBody b(TurnedAt(2, turn, oVector4(3, 1, 0)), UnitMass());
    SliderConstraint joint(&a, &b);
    joint.SetSolverOption(1, false);
    for (float& f : joint.impulses) f = 2.0f;
    ProjectJoint(&joint);
    const bool due = turn > joint.angleTolerance;
    // The small margin keeps rounding in atan2 from counting as a turn back when the angle lies
    // within the tolerance.
    EXPECT_EQ(std::fabs(ZTurn(b.transform)) < turn - 1e-4f, due);
    ExpectVector(b.transform.translation, 3, 1, 0);  // never along or across the axis
    // All twelve impulses restart together, even those of the offset rows, where the fixed joint
    // clears only the affected group.
    for (float f : joint.impulses) EXPECT_EQ(f, due ? 0.0f : 2.0f);
  }
}

TEST(RecordJointProjection, BrokenOrOptionZeroIsNeverProjected) {
  for (bool broken : {true, false}) {
    RigidBody a(At(0, 0, 0), UnitMass());
    RigidBody b(At(5, 0, 0), UnitMass());
    DistanceConstraint joint(&a, &b);
    joint.restDistance = 2.0f;
    // The broken case uses option 1, which would otherwise move B, so the broken bit alone has to
    // stop it. B is 3 beyond the rest length, far outside the tolerance in both passes.
    joint.SetSolverOption(broken ? 1 : 0, false);
    if (broken) joint.flags |= Constraint::kBroken;
    ProjectJoint(&joint);
    EXPECT_EQ(b.transform.translation.x(), 5.0f);
  }
}

}  // namespace
