// The shared noise arithmetic: the lattice hash and its values, the lattice
// hash vector, simplex noise, feature points, the texel-to-sphere mapping,
// spherical coordinates and the falloff selection.
#include "galaxy/bodytextures/noise_maths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using noise::Float3;

TEST(NoiseHash, WorkedValuesAndWrapping) {
  EXPECT_EQ(noise::Hash(1, 0, 0, 0, 0), 1619u);
  EXPECT_EQ(noise::Hash(0, 1, 2, 0, 0), 45279u);
  // The simplex corner (1, 1, 1) with seed 0: Q = 1·1.
  EXPECT_EQ(noise::HashAt(Float3{1.0f, 1.0f, 1.0f}, 0), 71264u);
  // Sums beyond 32 bits keep their low 32 bits.
  EXPECT_EQ(noise::Hash(0x7fffffff, 0x7fffffff, 0, 0, 0),
            static_cast<uint32_t>(1619ull * 0x7fffffffull + 31337ull * 0x7fffffffull));
  // Points truncate toward zero; NaN and out-of-range values take -2^31.
  EXPECT_EQ(noise::HashAt(-1.7f, 0.2f, 0.9f, 0), noise::Hash(-1, 0, 0, 0, 0));
  EXPECT_EQ(noise::TruncToInt(NAN), INT32_MIN);
  EXPECT_EQ(noise::TruncToInt(3.0e9f), INT32_MIN);
}

TEST(NoiseHash, ValueAndDerivedNumbers) {
  EXPECT_EQ(noise::Value(0), 0u);
  EXPECT_EQ(noise::R11(0), 1.0f);
  EXPECT_EQ(noise::R01(0), 1.0f);
  EXPECT_EQ(noise::R1(0), 1.0f);
  for (uint32_t h : {1u, 1619u, 45279u, 0xffffffffu, 0x80000000u}) {
    const uint32_t v = noise::Value(h);
    EXPECT_LT(v, 0x80000000u);
    EXPECT_GT(noise::R11(h), -1.0f);
    EXPECT_LE(noise::R11(h), 1.0f);
    EXPECT_GT(noise::R1(h), 0.0f);
    EXPECT_LT(noise::GradientIndex(h), 12u);
  }
}

TEST(LatticeHashVector, WorkedValues) {
  struct Case {
    int32_t x, y, z, seed;
    float expected[3];
  };
  const Case cases[] = {{0, 0, 0, 0, {1.0f, 0.7205f, -0.4101f}},
                        {0, 1, 2, 0, {-0.4122f, 0.2444f, -0.0657f}},
                        {0, 1, 2, 1, {0.2444f, -0.0657f, -0.3050f}}};
  for (const Case& c : cases) {
    float v[4];
    noise::LatticeHashVector(c.x, c.y, c.z, c.seed, v);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(v[k], c.expected[k], 0.0001f) << c.x << c.y << c.z << c.seed << k;
    EXPECT_EQ(v[3], 1.0f);
  }
  // Component 0 of (0, 0, 0, 0) hashes to 0 exactly.
  float v[4];
  noise::LatticeHashVector(0, 0, 0, 0, v);
  EXPECT_EQ(v[0], 1.0f);
  // Seed s + 1 shifts the components by one, at any lattice point.
  float a[4], b[4];
  noise::LatticeHashVector(-7, 123, 45, 99, a);
  noise::LatticeHashVector(-7, 123, 45, 100, b);
  EXPECT_EQ(a[1], b[0]);
  EXPECT_EQ(a[2], b[1]);
}

TEST(Simplex, Bounded) {
  float lo = 0.0f, hi = 0.0f;
  for (int i = 0; i < 4000; ++i) {
    const Float3 p{i * 0.0371f - 20.0f, i * 0.0173f, 3.0f - i * 0.0029f};
    const float v = 32.0f * noise::Simplex(p, 7);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_LT(lo, -0.5f);
  EXPECT_GT(hi, 0.5f);
  EXPECT_GE(lo, -1.0f);
  EXPECT_LE(hi, 1.0f);
}

TEST(Simplex, GradientMatchesFiniteDifferences) {
  const float h = 1.0f / 1024.0f;
  for (const Float3 p : {Float3{0.3f, 0.7f, -1.2f}, Float3{5.25f, -2.5f, 0.125f}, Float3{-9.1f, 3.3f, 2.2f}}) {
    const Float3 g = noise::SimplexGradient(p, 3);
    const float dx =
        (noise::Simplex(Float3{p.x + h, p.y, p.z}, 3) - noise::Simplex(Float3{p.x - h, p.y, p.z}, 3)) / (2 * h);
    const float dy =
        (noise::Simplex(Float3{p.x, p.y + h, p.z}, 3) - noise::Simplex(Float3{p.x, p.y - h, p.z}, 3)) / (2 * h);
    const float dz =
        (noise::Simplex(Float3{p.x, p.y, p.z + h}, 3) - noise::Simplex(Float3{p.x, p.y, p.z - h}, 3)) / (2 * h);
    EXPECT_NEAR(g.x, dx, 2e-3f);
    EXPECT_NEAR(g.y, dy, 2e-3f);
    EXPECT_NEAR(g.z, dz, 2e-3f);
  }
}

TEST(FeaturePoints, InsideTheirCellAndNearestIsFound) {
  const Float3 cell{3.0f, -2.0f, 7.0f};
  const Float3 f = noise::FeaturePoint(cell, 11);
  EXPECT_GT(f.x, cell.x);
  EXPECT_LE(f.x, cell.x + 1.0f);
  EXPECT_GT(f.y, cell.y);
  EXPECT_LE(f.z, cell.z + 1.0f);
  // At a feature point the nearest search finds it at distance 0.
  const noise::FeatureSearch s = noise::NearestFeatures(f, 11);
  EXPECT_EQ(s.nearestDistance2, 0.0f);
  EXPECT_EQ(s.nearest.x, f.x);
  EXPECT_GT(s.secondDistance2, 0.0f);
  EXPECT_GT(noise::NeighbourFeatureDistance2(f, 11), 0.0f);
}

TEST(SpherePoint, CentreAndHorizon) {
  const float cam[4] = {0.6f, 0.0f, 0.8f, 1.0f};
  const Float3 centre = noise::SpherePoint(0.5f, 0.5f, cam);
  EXPECT_NEAR(centre.x, 0.6f, 1e-6f);
  EXPECT_NEAR(centre.y, 0.0f, 1e-6f);
  EXPECT_NEAR(centre.z, 0.8f, 1e-6f);
  const Float3 edge = noise::SpherePoint(1.0f, 0.5f, cam);
  EXPECT_NEAR(edge.x, -0.3928f, 1e-4f);
  EXPECT_NEAR(edge.y, 0.0f, 1e-6f);
  EXPECT_NEAR(edge.z, 0.9196f, 1e-4f);
  // Inside the disc the point is on the unit sphere; past the rim it keeps
  // the horizon's depth with the unclamped offset (|P| > 1).
  EXPECT_NEAR(noise::Length(noise::SpherePoint(0.7f, 0.3f, cam)), 1.0f, 1e-5f);
  EXPECT_GT(noise::Length(noise::SpherePoint(1.0f, 1.0f, cam)), 1.0f);
  // The top row (v = 1) is +y of the image plane.
  EXPECT_GT(noise::SpherePoint(0.5f, 0.9f, cam).y, 0.0f);
}

// The surface's way back to the generated image: every texel inside the
// outline's circle comes back from its sphere point, for views near, far and
// tilted out of the equator's plane.
TEST(SphereTexel, UndoesSpherePointInsideTheOutline) {
  const float cams[][4] = {{0.6f, 0.0f, 0.8f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.05f}, {0.48f, 0.6f, 0.64f, 4.0f}};
  const float texels[][2] = {{0.5f, 0.5f}, {0.9f, 0.5f}, {0.2f, 0.7f}, {0.6f, 0.1f}, {0.75f, 0.8f}};
  for (const auto& cam : cams) {
    for (const auto& t : texels) {
      float u = -1.0f, v = -1.0f;
      ASSERT_TRUE(noise::SphereTexel(noise::SpherePoint(t[0], t[1], cam), cam, &u, &v));
      EXPECT_NEAR(u, t[0], 2e-4f) << "e " << cam[3] << " texel " << t[0] << ", " << t[1];
      EXPECT_NEAR(v, t[1], 2e-4f) << "e " << cam[3] << " texel " << t[0] << ", " << t[1];
    }
  }
  // The horizon lands on the circle; a point of the far side on the
  // image, where the eye's ray through it first meets the near side.
  const float cam[4] = {0.6f, 0.0f, 0.8f, 1.0f};
  float u = 0.0f, v = 0.0f;
  ASSERT_TRUE(noise::SphereTexel(Float3{-0.3928f, 0.0f, 0.9196f}, cam, &u, &v));
  EXPECT_NEAR(u, 1.0f, 1e-3f);
  const Float3 eye = Float3{cam[0], cam[1], cam[2]} * 2.0f;
  const Float3 near = noise::SpherePoint(0.7f, 0.4f, cam);
  const Float3 ray = near - eye;
  const Float3 far = eye + ray * ((noise::Dot(eye, eye) - 1.0f) / noise::Dot(ray, ray));
  ASSERT_NEAR(noise::Length(far), 1.0f, 1e-4f);
  ASSERT_TRUE(noise::SphereTexel(far, cam, &u, &v));
  EXPECT_NEAR(u, 0.7f, 2e-4f);
  EXPECT_NEAR(v, 0.4f, 2e-4f);
}

TEST(SphereTexel, NoImageGivesTheCentre) {
  const float onTheSurface[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  const float notFinite[4] = {0.0f, 0.0f, 1.0f, NAN};
  for (const float* cam : {onTheSurface, notFinite}) {
    float u = -1.0f, v = -1.0f;
    EXPECT_FALSE(noise::SphereTexel(Float3{0.0f, 0.0f, 1.0f}, cam, &u, &v));
    EXPECT_EQ(u, 0.5f);
    EXPECT_EQ(v, 0.5f);
  }
  const float cam[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  float u = -1.0f, v = -1.0f;
  EXPECT_FALSE(noise::SphereTexel(Float3{0.0f, 0.0f, 0.0f}, cam, &u, &v));
  EXPECT_EQ(u, 0.5f);
}

TEST(CartesianToSpherical, Table) {
  const float kPi = 3.14159265f;
  struct Case {
    float v[3];
    float expected[3];
  };
  const Case cases[] = {{{0.0f, 0.0f, 0.0f}, {0.0f, kPi / 2, kPi / 2}},
                        {{0.0f, 2.0f, 0.0f}, {2.0f, 0.0f, 0.0f}},
                        {{1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, kPi / 2}},
                        {{0.0f, -3.0f, 0.0f}, {3.0f, 0.0f, kPi}}};
  for (const Case& c : cases) {
    float out[3];
    noise::CartesianToSpherical(c.v, out);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-6f) << i;
  }
  EXPECT_EQ(noise::EquatorValue(0.0f), 0.0f);
  EXPECT_NEAR(noise::EquatorValue(kPi / 2), 1.0f, 1e-6f);
}

TEST(SelectWithFalloff, Table) {
  struct Case {
    float c, lo, hi, f, expected;
  };
  const float a = 2.0f, b = 10.0f;
  const Case cases[] = {
      {0.5f, 0.0f, 1.0f, 0.0f, b},    {1.0f, 0.0f, 1.0f, 0.0f, a},
      {-0.1f, 0.0f, 1.0f, 0.0f, a},   {0.0f, 0.0f, 1.0f, 0.1f, 6.0f},  // the midpoint
      {0.0f, 0.0f, 1.0f, 0.0f, b},                                     // falloff 0 at the lower bound: no division
      {1.0f, 0.0f, 1.0f, 0.1f, 6.0f}, {2.0f, 0.0f, 1.0f, 0.1f, a},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(noise::SelectWithFalloff(a, b, c.c, c.lo, c.hi, c.f), c.expected) << c.c << " " << c.f;
  }
}

TEST(LoopCaps, CountsAreCappedAndNoted) {
  noise::TakeLoopCaps();
  EXPECT_EQ(noise::CappedOctaves(6), 6);
  EXPECT_EQ(noise::TakeLoopCaps(), 0u);
  EXPECT_EQ(noise::CappedOctaves(1 << 30), 32);
  EXPECT_EQ(noise::CappedIterations(100000), 64);
  EXPECT_EQ(noise::CappedCount(1e9f), 4096u);
  EXPECT_EQ(noise::CappedCount(NAN), 0u);
  EXPECT_EQ(noise::CappedCount(-5.0f), 0u);
  EXPECT_EQ(noise::CappedCount(3.9f), 3u);
  EXPECT_EQ(noise::TakeLoopCaps(), noise::kCapOctaves | noise::kCapIterations | noise::kCapCandidates);
  EXPECT_EQ(noise::TakeLoopCaps(), 0u);
}

}  // namespace
