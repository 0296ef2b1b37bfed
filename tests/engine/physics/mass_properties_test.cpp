/*
 * Checks mass, centre of mass and inertia against closed-form values worked out by hand, first for
 * the builders that take a mass directly, then for solids given a density, then for compounds.
 * Inertia is taken about the body's own centre of mass but along the axes of the outer frame, so
 * moving a shape leaves it alone while turning it can swap terms. Two helpers carry the checks:
 * one makes a turned and moved frame, the other compares a whole inertia matrix with a diagonal.
 */
#include "engine/physics/mass_properties.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/compound_shape.h"
#include "engine/physics/primitive_shapes.h"
#include "tests/engine/physics/physics_test_support.h"

using oPhysics::MassProperties;
using physics_test::ExpectNearVector;

namespace {

// A quarter turn about z: local x maps to y and local y to -x, so a diagonal inertia stays
// diagonal with its x and y terms swapped.
oMatrix44 QuarterTurnedAt(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.rows[0] = oVector4(0, 1, 0, 0);
  m.rows[1] = oVector4(-1, 0, 0, 0);
  m.translation = oVector4(x, y, z, 1);
  return m;
}

// Compares whole rows, so a stray off-diagonal term fails as well as a wrong diagonal one.
void ExpectDiagonal(const MassProperties& p, oVector4 d) {
  ExpectNearVector(p.inertia[0], oVector4(d.x(), 0, 0), 1e-5f);
  ExpectNearVector(p.inertia[1], oVector4(0, d.y(), 0), 1e-5f);
  ExpectNearVector(p.inertia[2], oVector4(0, 0, d.z()), 1e-5f);
}

}  // namespace

TEST(MassPropertiesTest, BoxAndRadiusBuilders) {
  MassProperties p;
  // The vector holds full edge lengths: x is 12 / 12 * (4^2 + 6^2) = 52, y is 2^2 + 6^2 = 40, z is
  // 2^2 + 4^2 = 20.
  MassProperties::FromBox(&p, 12.0f, oMatrix44::Identity(), oVector4(2, 4, 6));
  ExpectDiagonal(p, oVector4(52, 40, 20));
  ExpectNearVector(p.centreOfMass, oVector4(0, 0, 0), 0.0f);
  EXPECT_EQ(p.mass, 12.0f);

  MassProperties::FromBox(&p, 12.0f, QuarterTurnedAt(1, 2, 3), oVector4(2, 4, 6));
  ExpectDiagonal(p, oVector4(40, 52, 20));
  ExpectNearVector(p.centreOfMass, oVector4(1, 2, 3), 0.0f);

  // A cube is the same in every frame, as is the radius form.
  oMatrix44 turned = oMatrix44::Identity();
  turned.RotateAboutAxis(Normalise3(oVector4(1, 2, 3)), 0.7f);
  turned.translation = oVector4(4, 5, 6, 1);
  MassProperties::FromBox(&p, 3.0f, turned, oVector4(2, 2, 2));
  ExpectDiagonal(p, oVector4(2, 2, 2));
  // Mass 2 and radius 1 give 1 on each axis, not the 0.8 of a solid ball (0.4 m r^2).
  MassProperties::FromRadius(&p, 2.0f, turned, 1.0f);
  ExpectDiagonal(p, oVector4(1, 1, 1));
  ExpectNearVector(p.centreOfMass, oVector4(4, 5, 6), 0.0f);

  // p still holds the radius result, so zeros here mean that a zero mass overwrites the old
  // inertia.
  MassProperties::FromBox(&p, 0.0f, turned, oVector4(2, 4, 6));
  ExpectDiagonal(p, oVector4(0, 0, 0));
}

TEST(MassPropertiesTest, SolidShapesOfADensity) {
  constexpr float kPi = 3.14159265358979f;
  oPhysics::SphereShape sphere(2.0f);
  oPhysics::BoxShape box(oVector4(2, 4, 6));
  oPhysics::CapsuleShape capsule(1.0f, 2.0f);
  oPhysics::CylinderShape cylinder(1.0f, 3.0f);
  oPhysics::EllipsoidShape ellipsoid(oVector4(1, 2, 3));
  oPhysics::RoundedBoxShape rounded(oVector4(2, 4, 6), 0.5f);
  // Capsule: a cylinder of 2 pi plus a ball of 4/3 pi.
  const float core = 2.0f * kPi, ends = 4.0f / 3.0f * kPi;
  struct Case {
    const char* what;
    const oPhysics::Shape* shape;
    float mass;
    oVector4 diagonal;
  };
  const float sphereMass = 4.0f / 3.0f * kPi * 8.0f;
  const float cylinderMass = 3.0f * kPi;
  const float ellipsoidMass = 4.0f / 3.0f * kPi * 6.0f;
  // The capsule's axis is z. Across it, each half ball's centroid lies 3/8 beyond its end of the
  // core, so the ends get 0.4 + 1^2 + 2 * 1 * 3/8 = 2.15 per unit mass. The ellipsoid takes
  // semi-axes: x is 0.2 m (2^2 + 3^2).
  const Case cases[] = {
      {"sphere", &sphere, sphereMass, oVector4::Splat(0.4f * sphereMass * 4.0f)},
      {"box", &box, 48.0f, oVector4(48.0f * 52.0f / 12.0f, 48.0f * 40.0f / 12.0f, 48.0f * 20.0f / 12.0f)},
      {"capsule", &capsule, core + ends,
       oVector4(core * (4.0f / 12.0f + 0.25f) + ends * (0.4f + 1.0f + 0.75f),
                core * (4.0f / 12.0f + 0.25f) + ends * (0.4f + 1.0f + 0.75f), core * 0.5f + ends * 0.4f)},
      {"cylinder", &cylinder, cylinderMass,
       oVector4(cylinderMass * 12.0f / 12.0f, cylinderMass * 12.0f / 12.0f, cylinderMass * 0.5f)},
      {"ellipsoid", &ellipsoid, ellipsoidMass,
       oVector4(0.2f * ellipsoidMass * 13.0f, 0.2f * ellipsoidMass * 10.0f, 0.2f * ellipsoidMass * 5.0f)},
      {"rounded box as its outer box", &rounded, 48.0f,
       oVector4(48.0f * 52.0f / 12.0f, 48.0f * 40.0f / 12.0f, 48.0f * 20.0f / 12.0f)},
  };
  for (const Case& c : cases) {
    MassProperties p;
    ASSERT_TRUE(MassProperties::FromShape(&p, *c.shape, oMatrix44::Identity(), 1.0f)) << c.what;
    EXPECT_NEAR(p.mass, c.mass, 1e-3f) << c.what;
    ExpectDiagonal(p, c.diagonal);
    // Density scales the mass; the frame places the centre.
    ASSERT_TRUE(MassProperties::FromShape(&p, *c.shape, QuarterTurnedAt(1, 2, 3), 0.5f)) << c.what;
    EXPECT_NEAR(p.mass, 0.5f * c.mass, 1e-3f) << c.what;
    // Inertia is not compared here, as c.diagonal holds for the unturned frame only.
    ExpectNearVector(p.centreOfMass, oVector4(1, 2, 3), 1e-6f);
  }
  // No solid: a refused density, an empty compound.
  MassProperties untouched;
  // A marker value: a refused call must leave the caller's mass as it was.
  untouched.mass = 7.0f;
  oPhysics::CompoundShape empty(true);
  // NAN fails every ordered comparison and INFINITY passes a test for above zero, so a plain
  // density <= 0 check would accept both.
  for (float density : {0.0f, -1.0f, NAN, INFINITY}) {
    EXPECT_FALSE(MassProperties::FromShape(&untouched, box, oMatrix44::Identity(), density)) << density;
  }
  EXPECT_FALSE(MassProperties::FromShape(&untouched, empty, oMatrix44::Identity(), 1.0f));
  EXPECT_EQ(untouched.mass, 7.0f);
}

TEST(MassPropertiesTest, ACompoundIsItsChildrenAboutTheirJointCentre) {
  // Two unit cubes 4 apart on x: mass 2, centre between them, the y and z
  // inertia grown by the parallel axes (2 x 1 x 2^2).
  auto* cube = new oPhysics::BoxShape(oVector4(1, 1, 1));
  oPhysics::CompoundShape pair(true);
  oMatrix44 left = oMatrix44::Identity(), right = oMatrix44::Identity();
  left.translation = oVector4(-1, 0, 0, 1);
  right.translation = oVector4(3, 0, 0, 1);
  pair.AddChildDefaultFilter(cube, left);
  pair.AddChildDefaultFilter(cube, right);
  // Drops the test's own reference; pair is still used below and has to keep the cube alive for
  // both children.
  cube->Release();
  MassProperties p;
  ASSERT_TRUE(MassProperties::FromShape(&p, pair, oMatrix44::Identity(), 1.0f));
  EXPECT_NEAR(p.mass, 2.0f, 1e-6f);
  ExpectNearVector(p.centreOfMass, oVector4(1, 0, 0), 1e-6f);
  // Each cube has (1 + 1) / 12 = 1/6 about its own centre. The offset runs along x, so the x term
  // gains nothing from it.
  const float own = 2.0f / 6.0f;
  ExpectDiagonal(p, oVector4(own, own + 8.0f, own + 8.0f));
  // Massless parts add nothing.
  MassProperties parts[2];
  // parts[1] stays as constructed and has to count as mass 0.
  MassProperties::FromBox(&parts[0], 3.0f, left, oVector4(1, 1, 1));
  const MassProperties sum = MassProperties::Combine(parts, 2);
  EXPECT_EQ(sum.mass, 3.0f);
  ExpectNearVector(sum.centreOfMass, oVector4(-1, 0, 0), 1e-6f);
  ExpectDiagonal(sum, oVector4::Splat(0.5f));
}
