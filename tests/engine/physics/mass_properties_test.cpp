#include "engine/physics/mass_properties.h"

#include <gtest/gtest.h>

#include "tests/engine/physics/physics_test_support.h"

using oPhysics::MassProperties;
using physics_test::ExpectNearVector;

namespace {

oMatrix44 QuarterTurnedAt(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.rows[0] = oVector4(0, 1, 0, 0);
  m.rows[1] = oVector4(-1, 0, 0, 0);
  m.translation = oVector4(x, y, z, 1);
  return m;
}

void ExpectDiagonal(const MassProperties& p, oVector4 d) {
  ExpectNearVector(p.inertia[0], oVector4(d.x(), 0, 0), 1e-5f);
  ExpectNearVector(p.inertia[1], oVector4(0, d.y(), 0), 1e-5f);
  ExpectNearVector(p.inertia[2], oVector4(0, 0, d.z()), 1e-5f);
}

}  // namespace

TEST(MassPropertiesTest, BoxAndRadiusBuilders) {
  MassProperties p;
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
  MassProperties::FromRadius(&p, 2.0f, turned, 1.0f);
  ExpectDiagonal(p, oVector4(1, 1, 1));
  ExpectNearVector(p.centreOfMass, oVector4(4, 5, 6), 0.0f);

  MassProperties::FromBox(&p, 0.0f, turned, oVector4(2, 4, 6));
  ExpectDiagonal(p, oVector4(0, 0, 0));
}
