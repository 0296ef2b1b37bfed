// Emission kernels: where and in which direction each shape starts its
// particles.
#include "engine/particles/emission_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "src/core/maths/scalar_functions.h"
#include "tests/engine/particles/particle_fixture.h"

namespace {

// Calls the kernel that EmissionKernelFor returns for a shape number directly and checks the
// positions and directions it writes. The fixture is needed to load and fix up an effect for
// polygons with an outline; most other cases use a zeroed descriptor on the stack. The kernel
// takes the current position before the previous one, but the previous parameters before the
// current ones, so swapping either pair reverses an interpolation. Random picks are checked by
// bounds, length or symmetry, not by exact value.
constexpr float kIdentity[4] = {0, 0, 0, 1};
constexpr float kUnitScale[3] = {1, 1, 1};

float Norm(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

class EmissionShapesTest : public ParticleEffectFixture {
 protected:
  void SetUp() override {
    ParticleEffectFixture::SetUp();
    // A fixed seed repeats the same random samples on each run, so a failure can be reproduced.
    SimdRandom::SetSeed(12345);
  }

  // One polygon emitter over a unit square outline (two triangles, four
  // edges), fixed up so the outline slots are live.
  const EmitterDesc* PolygonDesc(int32_t positionMode, int32_t directionMode, bool withOutline = true) {
    ParticleEffectSource s;
    ParticleEmitterSource e;
    e.desc.shape = withOutline ? 12 : 4;
    e.desc.positionMode = positionMode;
    e.desc.directionMode = directionMode;
    e.keys = {EmitterKey{}};
    s.emitters.push_back(e);
    ParticleOutlineSource o;
    o.vertices = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    o.triangles = {{{0, 1, 2}, 0}, {{0, 2, 3}, 0}};
    o.edges = {{{0, 1}, {0, 0}}, {{1, 2}, {0, 0}}, {{2, 3}, {0, 0}}, {{3, 0}, {0, 0}}};
    s.outlines.push_back(o);
    // Tests call this once per mode pair, so the effect of the previous call is released first.
    // The returned pointer leads into the loaded effect and should not be kept across calls.
    Release();
    Load(s);
    // EXPECT, because gtest's ASSERT macros only work in functions that return void.
    EXPECT_TRUE(FixUp()) << message_.Text();
    return header_->emitters.Get();
  }
};

TEST_F(EmissionShapesTest, EveryShapeAndModePairGivesFiniteSamplesAlongThePath) {
  // Sizes: p0 0.5 rad, p3 2, p4 3, p5 1, cells 0.5; the emitter moved from
  // the origin to x = 4. No offset reaches beyond 3.2 of its base.
  const float params[8] = {0.5f, 0.3f, 0.2f, 2, 3, 1, 0.5f, 0.5f};
  const float prev[3] = {0, 0, 0}, now[3] = {4, 0, 0};
  for (int32_t shape = 0; shape <= 13; ++shape) {
    for (int32_t pm = 0; pm <= 2; ++pm) {
      for (int32_t dm = 0; dm <= 3; ++dm) {
        for (uint32_t n : {1u, 4u}) {
          SCOPED_TRACE("shape " + std::to_string(shape) + " modes " + std::to_string(pm) + "/" + std::to_string(dm) +
                       " n " + std::to_string(n));
          const EmitterDesc* desc = PolygonDesc(pm, dm, shape == 12);
          EmitterDesc copy = *desc;
          copy.shape = shape;
          SpawnSample out[4];
          EmissionKernelFor(shape)(now, prev, kIdentity, out, n, shape == 12 ? *desc : copy, params, params,
                                   kUnitScale);
          for (uint32_t i = 0; i < n; ++i) {
            // t never reaches 1: for n = 4 it is 0, 0.25, 0.5 and 0.75, so the base x runs 0, 1,
            // 2, 3, or 4, 3, 2, 1 for the polygon.
            const float t = static_cast<float>(i) / static_cast<float>(n);
            // The polygon's base runs the other way.
            const float baseX = shape == 12 ? 4 - 4 * t : 4 * t;
            const float offset[3] = {out[i].position[0] - baseX, out[i].position[1], out[i].position[2]};
            for (float v : out[i].position) ASSERT_TRUE(std::isfinite(v));
            EXPECT_LE(Norm(offset), 3.2f) << i;
            EXPECT_NEAR(Norm(out[i].direction), 1.0f, 1e-4f) << i;
          }
        }
      }
    }
  }
}

// One row of the table below. The same params and base position serve as previous and current
// step, so interpolation cannot make the four samples differ. Sizes left out of a row are zero.
struct FixedCase {
  const char* name;
  int32_t shape, positionMode, directionMode;
  float params[8];
  float scale[3];
  float position[3];   // every sample's
  float direction[3];  // every sample's
};

TEST_F(EmissionShapesTest, DegenerateSizesAndCentredModesGiveFixedSamples) {
  // A quarter turn is 1.5707964 rad: as pitch in params[2] it takes the cone's +Y to +Z, and as
  // yaw in params[1] it brings the rectangle's normal to +X.
  const FixedCase cases[] = {
      {"sphere centre radial: any unit direction", 4, 2, 0, {0, 0, 0, 2}, {1, 1, 1}, {1, 2, 3}, {NAN, NAN, NAN}},
      {"rectangle of no size, along the edge", 2, 0, 1, {}, {1, 1, 1}, {1, 2, 3}, {0, 1, 0}},
      {"rectangle of no size, radial", 2, 0, 2, {}, {1, 1, 1}, {1, 2, 3}, {0, 1, 0}},
      {"planar rectangle centre inward", 11, 2, 2, {0, 0, 0, 0, 3, 2}, {1, 1, 1}, {1, 2, 3}, {0, 0, -1}},
      {"cone of no opening", 1, 0, 0, {}, {1, 1, 1}, {1, 2, 3}, {0, 1, 0}},
      {"cone pitched a quarter", 1, 0, 0, {0, 0, 1.5707964f}, {1, 1, 1}, {1, 2, 3}, {0, 0, 1}},
      {"rectangle normal yawed", 2, 2, 0, {0, 1.5707964f}, {1, 1, 1}, {1, 2, 3}, {1, 0, 0}},
      {"line centre perpendicular", 9, 2, 0, {0, 0, 0, 2}, {1, 1, 1}, {1, 2, 3}, {0, -1, 0}},
      {"polygon without outline", 12, 0, 0, {0, 0, 0, 0, 1, 1}, {1, 1, 1}, {1, 2, 3}, {0, 0, 1}},
  };
  const float base[3] = {1, 2, 3};
  for (const FixedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Zeroed, so the polygon row has no outline; its samples fall back to the base and +Z despite
    // a size of 1 x 1.
    EmitterDesc desc{};
    desc.shape = c.shape;
    desc.positionMode = c.positionMode;
    desc.directionMode = c.directionMode;
    SpawnSample out[4];
    EmissionKernelFor(c.shape)(base, base, kIdentity, out, 4, desc, c.params, c.params, c.scale);
    for (const SpawnSample& s : out) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(s.position[k], c.position[k], 1e-5f);
        // NaN marks a component that may take any value; compared, it would fail every time. The
        // length is still checked below.
        if (!std::isnan(c.direction[k])) {
          EXPECT_NEAR(s.direction[k], c.direction[k], 1e-5f);
        }
      }
      EXPECT_NEAR(Norm(s.direction), 1.0f, 1e-5f);
    }
  }
}

TEST_F(EmissionShapesTest, PolygonModesUseTheArraysTheyNeed) {
  const float params[8] = {0, 0, 0, 0, 3, 1};  // the square stretched to 3 x 1
  const float at[3] = {0, 0, 0};
  struct {
    int32_t pm, dm;
  } pairs[] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(std::to_string(pair.pm) + "/" + std::to_string(pair.dm));
    const EmitterDesc* desc = PolygonDesc(pair.pm, pair.dm);
    SpawnSample out[32];
    // With the base at the origin in both steps, a sample's position is its offset, so it can be
    // compared with the rectangle directly.
    EmissionKernelFor(12)(at, at, kIdentity, out, 32, *desc, params, params, kUnitScale);
    for (const SpawnSample& s : out) {
      const float x = s.position[0], y = s.position[1];
      EXPECT_GE(x, -1e-5f);
      EXPECT_LE(x, 3 + 1e-5f);
      EXPECT_GE(y, -1e-5f);
      EXPECT_LE(y, 1 + 1e-5f);
      EXPECT_EQ(s.position[2], 0.0f);
      if (pair.pm == 1) {
        // Outline points lie on an edge of the rectangle.
        const bool onEdge =
            std::fabs(x) < 1e-5f || std::fabs(x - 3) < 1e-5f || std::fabs(y) < 1e-5f || std::fabs(y - 1) < 1e-5f;
        EXPECT_TRUE(onEdge) << x << "," << y;
      }
      if (pair.pm == 2) {
        // No row for the pair: the base with the frame's Z axis.
        EXPECT_EQ(x, 0.0f);
        EXPECT_EQ(s.direction[2], 1.0f);
      }
      // For the first triangle V2-V0 = (1, 1) and V1-V0 = (1, 0), whose cross product has z = 1 *
      // 0 - 1 * 1 = -1; the second gives -1 too.
      if (pair.pm == 0 && pair.dm == 0) {
        EXPECT_EQ(s.direction[2], -1.0f);  // clockwise in (V2-V0)x(V1-V0)
      }
      // Direction mode 1 stays in the outline's plane, whether the point came from a triangle or
      // an edge.
      if ((pair.pm == 0 && pair.dm == 1) || (pair.pm == 1 && pair.dm == 1)) {
        EXPECT_EQ(s.direction[2], 0.0f);
      }
      EXPECT_NEAR(Norm(s.direction), 1.0f, 1e-5f);
    }
  }
}

TEST_F(EmissionShapesTest, TheFrameAndParametersAreInterpolatedOverTheStep) {
  // A cone pitched from a quarter turn (previous step) to none (this step):
  // sample 0 uses this step's frame, sample 1 (t = 1/2) half way.
  const float cur[8] = {0, 0, 0};
  const float prevParams[8] = {0, 0, 1.5707964f};
  const float at[3] = {0, 0, 0};
  // The shape field stays 0 throughout: the argument of EmissionKernelFor picks the kernel.
  EmitterDesc desc{};
  SpawnSample out[2];
  EmissionKernelFor(1)(at, at, kIdentity, out, 2, desc, prevParams, cur, kUnitScale);
  EXPECT_NEAR(out[0].direction[1], 1.0f, 1e-5f);
  // Half way the pitch is 0.7853982 rad, whose cosine and sine are both 0.70710677.
  EXPECT_NEAR(out[1].direction[1], 0.70710677f, 1e-5f);
  EXPECT_NEAR(out[1].direction[2], 0.70710677f, 1e-5f);

  // A sphere growing from radius 1 to 3 on its surface: |offset| = v(t).
  const float small[8] = {0, 0, 0, 1}, large[8] = {0, 0, 0, 3};
  desc.positionMode = 1;
  SpawnSample ring[4];
  EmissionKernelFor(4)(at, at, kIdentity, ring, 4, desc, small, large, kUnitScale);
  // t = i / 4 leads back from the current radius to the previous one: 3 - 2t gives 3, 2.5, 2 and
  // 1.5.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(Norm(ring[i].position), 3.0f - 0.5f * static_cast<float>(i), 1e-4f) << i;
}

TEST_F(EmissionShapesTest, GridSamplesSitOnCellCentresAndTinyCellsAreClamped) {
  const float at[3] = {0, 0, 0};
  const float scale[3] = {2, 2, 1};
  struct {
    float cellParam;
    float cell;  // after the scale
  } cases[] = {{0.5f, 1.0f}, {0.0f, 0.02f}, {-3.0f, 0.02f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cellParam);
    const float params[8] = {0, 0, 0, 0, 4, 4, c.cellParam, c.cellParam};
    EmitterDesc desc{};
    SpawnSample out[16];
    EmissionKernelFor(6)(at, at, kIdentity, out, 16, desc, params, params, scale);
    for (const SpawnSample& s : out) {
      for (int k = 0; k < 2; ++k) {
        // A centre lies a whole number of cells plus a half from the origin: 1.5 / 1.0 - 0.5 = 1,
        // and 0.03 / 0.02 - 0.5 = 1. The tolerance is therefore in cells, not in units of length.
        const float cells = std::fabs(s.position[k]) / c.cell - 0.5f;
        EXPECT_NEAR(cells, std::round(cells), 1e-3f) << s.position[k];
      }
      EXPECT_EQ(s.direction[2], 1.0f);
    }
  }
}

TEST_F(EmissionShapesTest, BoxDirectionsFollowTheirMode) {
  const float params[8] = {0, 0, 0, 2, 2, 2};
  const float at[3] = {0, 0, 0};
  EmitterDesc desc{};
  SpawnSample out[32];
  // Face normals from points inside the box.
  EmissionKernelFor(3)(at, at, kIdentity, out, 32, desc, params, params, kUnitScale);
  for (const SpawnSample& s : out) {
    float ones = 0;
    for (int k = 0; k < 3; ++k) {
      EXPECT_LE(std::fabs(s.position[k]), 1.0f);
      // A unit normal along an axis sums to exactly 1, while a slanted unit vector sums to more:
      // (0.6, 0.8, 0) gives 1.4.
      ones += std::fabs(s.direction[k]);
    }
    EXPECT_EQ(ones, 1.0f);
  }
  // From the centre, the radial direction falls back to a random one.
  desc.positionMode = 2;
  desc.directionMode = 2;
  EmissionKernelFor(3)(at, at, kIdentity, out, 32, desc, params, params, kUnitScale);
  // At the centre the offset is zero and has no direction to normalise. Two samples that differ
  // show that the fallback is drawn per sample and is not one constant.
  EXPECT_NE(out[0].direction[0], out[1].direction[0]);
  for (const SpawnSample& s : out) EXPECT_NEAR(Norm(s.direction), 1.0f, 1e-5f);
}

}  // namespace
