// Affector force functions over single particles.
#include "engine/particles/particle_affector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct FieldCase {
  const char* name;
  AffectorKind kind;
  float strength, inner, outer, limit;
  float position[3];
  float velocity[3];
  float accel[3];  // expected output
};

Particle At(const float position[3], const float velocity[3]) {
  Particle p{};
  for (int i = 0; i < 3; ++i) {
    p.position[i] = position[i];
    p.velocity[i] = velocity[i];
  }
  p.remainingLife = 1.0f;
  return p;
}

AffectorRecord Field(AffectorKind kind, float strength, float inner, float outer, float limit) {
  AffectorRecord a;
  a.kind = static_cast<int32_t>(kind);
  a.force = AffectorForceOf(a.kind);
  a.strength = strength;
  a.innerRadius = inner;
  a.outerRadius = outer;
  a.limit = limit;
  return a;  // centre at the origin, axis (0, 1, 0)
}

TEST(ParticleAffector, ForceFieldsPushInsideTheirShellOnly) {
  const FieldCase cases[] = {
      // Strength -2 pulls a particle at distance 1 inward by 2...
      {"point pulls", AffectorKind::kPointField, -2, 0.2f, 100, 100, {1, 0, 0}, {0, 0, 0}, {-2, 0, 0}},
      // ...but not one inside the inner radius, nor at the centre.
      {"point inner", AffectorKind::kPointField, -2, 0.2f, 100, 100, {0.1f, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {"point centre", AffectorKind::kPointField, -2, 0, 100, 100, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {"point limit", AffectorKind::kPointField, 50, 0.2f, 100, 3, {0, 2, 0}, {0, 0, 0}, {0, 3, 0}},
      {"point outside", AffectorKind::kPointField, 5, 0.2f, 1, 100, {0, 0, 2}, {0, 0, 0}, {0, 0, 0}},
      // Axis field: distance from the Y axis line, not from the centre.
      {"axis", AffectorKind::kAxisField, 4, 0.5f, 10, 100, {2, 7, 0}, {0, 0, 0}, {2, 0, 0}},
      {"axis on line", AffectorKind::kAxisField, 4, 0, 10, 100, {0, 3, 0}, {0, 0, 0}, {0, 0, 0}},
      // Swirl: axis x normalised velocity, zero at rest.
      {"swirl", AffectorKind::kSwirlField, 2, 0.2f, 10, 100, {1, 0, 0}, {0, 0, 5}, {2, 0, 0}},
      {"swirl at rest", AffectorKind::kSwirlField, 2, 0.2f, 10, 100, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {"direction", AffectorKind::kDirectionField, -7, 0.2f, 10, 5, {1, 0, 0}, {0, 0, 0}, {0, -5, 0}},
      {"velocity", AffectorKind::kVelocityField, 3, 0.2f, 10, 100, {1, 0, 0}, {0, 4, 0}, {0, 3, 0}},
      {"velocity at rest", AffectorKind::kVelocityField, 3, 0.2f, 10, 100, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    const AffectorRecord a = Field(c.kind, c.strength, c.inner, c.outer, c.limit);
    Particle p = At(c.position, c.velocity);
    float out[4] = {9, 9, 9, 9};
    a.Apply(p, out);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.accel[i], 1e-5f) << i;
  }
}

TEST(ParticleAffector, AKindAboveEightLeavesParticlesAlone) {
  AffectorRecord a = Field(static_cast<AffectorKind>(9), 5, 0, 100, 100);
  EXPECT_EQ(a.force, nullptr);
  const float position[3] = {1, 2, 3}, velocity[3] = {4, 5, 6};
  Particle p = At(position, velocity);
  float out[4] = {9, 9, 9, 9};
  a.Apply(p, out);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(p.position[2], 3.0f);
  EXPECT_EQ(p.velocity[0], 4.0f);
}

TEST(ParticleAffector, AKillZoneKillsOnlyWithinItsInnerRadius) {
  const AffectorRecord a = Field(AffectorKind::kKillZone, 0, 1.0f, 50.0f, 100);
  const float velocity[3] = {0, 0, 0};
  struct {
    float x;
    float life;
  } cases[] = {{0.5f, -1.0f}, {1.0f, -1.0f}, {1.5f, 1.0f}, {60.0f, 1.0f}};
  for (const auto& c : cases) {
    const float position[3] = {c.x, 0, 0};
    Particle p = At(position, velocity);
    float out[4];
    a.Apply(p, out);
    EXPECT_EQ(p.remainingLife, c.life) << c.x;
  }
}

TEST(ParticleAffector, AnOrbitFieldTurnsParticlesAboutItsAxisAndNeverSlowsThem) {
  const AffectorRecord a = Field(AffectorKind::kOrbitField, 6, 0.2f, 100, 100);
  struct {
    float position[3];
    float velocity[3];
    float expected[3];
  } cases[] = {
      // r = 2: the floor is 6 / 2 = 3; normalise(d) x axis = (1,0,0) x (0,1,0) = (0,0,1).
      {{2, 0, 0}, {1, 0, 0}, {0, 0, 3}},
      // A faster particle keeps its speed.
      {{2, 0, 0}, {0, 5, 0}, {0, 0, 5}},
      // On the axis line: its own direction, the floor still applies.
      {{0, 3, 0}, {0, 0, -1}, {0, 0, -2}},
      // On the axis line at rest: stays at rest.
      {{0, 3, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    Particle p = At(c.position, c.velocity);
    float out[4];
    a.Apply(p, out);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p.velocity[i], c.expected[i], 1e-5f) << i;
    EXPECT_EQ(out[0] + out[1] + out[2], 0.0f);
  }
}

TEST(ParticleAffector, WrapVolumesFoldPositionsIntoTheirCube) {
  struct {
    AffectorKind kind;
    float outer;
    float position[3];
    float expected[3];
  } cases[] = {
      {AffectorKind::kWrapBox, 5, {6, 0, 0}, {-4, 0, 0}},
      {AffectorKind::kWrapBox, 5, {-6, 16, 4}, {4, -4, 4}},
      // The slab leaves the local Y component alone.
      {AffectorKind::kWrapSlab, 5, {6, 16, -26}, {-4, 16, 4}},
      // No cube (outer radius 0): left where it is rather than NaN.
      {AffectorKind::kWrapBox, 0, {6, 1, 2}, {6, 1, 2}},
  };
  for (const auto& c : cases) {
    const AffectorRecord a = Field(c.kind, 0, 0, c.outer, 100);
    const float velocity[3] = {0, 0, 0};
    Particle p = At(c.position, velocity);
    float out[4];
    a.Apply(p, out);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p.position[i], c.expected[i], 1e-5f) << i;
  }
  // Turned a quarter about Z, the box wraps along its own axes.
  AffectorRecord turned = Field(AffectorKind::kWrapSlab, 5, 0, 5, 100);
  turned.orientation[2] = std::sin(0.7853982f);
  turned.orientation[3] = std::cos(0.7853982f);
  turned.position[0] = 1;
  const float position[3] = {1, 6, 0}, velocity[3] = {0, 0, 0};
  Particle p = At(position, velocity);
  float out[4];
  turned.Apply(p, out);
  EXPECT_NEAR(p.position[0], 1.0f, 1e-5f);
  EXPECT_NEAR(p.position[1], -4.0f, 1e-5f);
}

TEST(ParticleAffector, BindingTakesTheDescriptionsShape) {
  AffectorDesc desc{};
  desc.kind = 3;
  desc.innerRadius = 1.5f;
  desc.outerRadius = 9.0f;
  desc.limit = 4.0f;
  AffectorRecord a;
  EXPECT_EQ(a.strength, -2.0f);
  EXPECT_EQ(a.axis[1], 1.0f);
  a.Bind(&desc);
  EXPECT_EQ(a.force, AffectorForceOf(3));
  EXPECT_EQ(a.innerRadius, 1.5f);
  EXPECT_EQ(a.outerRadius, 9.0f);
  EXPECT_EQ(a.limit, 4.0f);
  EXPECT_GE(a.randomFactor, 0.0f);
  EXPECT_LT(a.randomFactor, 1.0f);
}

}  // namespace
