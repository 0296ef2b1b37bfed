/*
 * Checks the pure geometry and sizing functions behind the body drawing, without a device. The
 * billboard tests feed a size law and a fade with hand-computed inputs and compare the numbers.
 * The mesh tests build each shape and verify its counts, index patterns and selected vertices,
 * because these fix the vertex layout that the index lists rely on; a changed grid size or vertex
 * order shows up in several checks at once.
 */
#include "galaxy/bodyrender/stellar_body_meshes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using stellar_body::BillboardLaw;

float Length(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// With these limits and the default exponents the law simply returns v clamped to 0..1: 0.5 gives
// 0.5 and 3 gives 1.
BillboardLaw UnitLaw() {
  BillboardLaw law;
  law.sizeNear = 0.0f;
  law.sizeFar = 1.0f;
  law.sizeCap = 1.0f;
  law.fadeStart = 0.0f;
  law.lawNear = 0.0f;
  law.lawFar = 1.0f;
  return law;
}

TEST(StellarBodyBillboardTest, TheLawGivesItsSizeAsAFractionOfTheFieldOfView) {
  const oMatrix44 camera = oMatrix44::Identity();
  const oVector4 body(0.0f, 0.0f, 100.0f, 1.0f);
  struct Case {
    const char* what;
    BillboardLaw law;
    float v;
    float w;  // the law's value before the arctangent
  };
  BillboardLaw capped = UnitLaw();
  // Doubling the cap lifts the half-way value from 0.5 to 1.0.
  capped.sizeCap = 2.0f;  // r = 1: the cap fades out as v nears law-far
  BillboardLaw squared = UnitLaw();
  // 0.5 squared is 0.25, and the outer exponent takes the root, back to 0.5. Applying just one of
  // the two exponents would give 0.25 or 0.707.
  squared.lawExponent = 2.0f;
  squared.outerExponent = 0.5f;
  const Case cases[] = {
      {"h 1, base 1, r 0, u 1", UnitLaw(), 1.0f, 1.0f},
      {"half-way", UnitLaw(), 0.5f, 0.5f},
      {"beyond law-far", UnitLaw(), 3.0f, 1.0f},
      {"the cap's share at half-way", capped, 0.5f, 1.0f},
      {"exponents", squared, 0.5f, std::sqrt(0.25f)},
      {"at law-near: the direction to the body", UnitLaw(), 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const oVector4 size = stellar_body::ComputeBillboardSize(c.law, camera, 60.0f, body, c.v);
    // 1.0471975 is 60 degrees in radians. A law value of 0 gives an angle of 0, while the lanes
    // checked below stay at 2 whatever v is.
    EXPECT_NEAR(size.Lane(0), 2.0f * std::atan(c.w / 10.0f) / 1.0471975f, 1e-6f) << c.what;
    EXPECT_EQ(size.Lane(1), 2.0f) << c.what;
    EXPECT_EQ(size.Lane(3), 2.0f) << c.what;
  }
  // The worked value of the first case.
  EXPECT_NEAR(stellar_body::ComputeBillboardSize(UnitLaw(), camera, 60.0f, body, 1.0f).Lane(0), 0.19035f, 1e-5f);
}

TEST(StellarBodyBillboardTest, TheSphereFadesInBetween87AndAHalfAnd100PercentOfTheScaledBillboard) {
  struct Case {
    bool billboard;
    float size, projected;
    float alpha;
  };
  // The star binder's scale 0.01 and band 0.125: b0 = 0.2 x 0.01 = 0.002.
  const Case cases[] = {
      {true, 0.2f, 0.002f, 1.0f},       // 100 %
      {true, 0.2f, 0.00175f, 0.0f},     // 87.5 %
      {true, 0.2f, 0.001f, 0.0f},       // below
      {true, 0.2f, 0.001875f, 0.875f},  // half the band: 1 - 0.5^3
      {true, 0.2f, 0.01f, 1.0f},        // far above
      {false, 0.2f, 0.0f, 1.0f},        // not in billboard mode
      {true, 0.0f, 0.0f, 1.0f},         // no billboard size
  };
  for (const Case& c : cases) {
    // The projected size is taken relative to b0. For 0.001875 the ratio is 0.9375, half-way
    // between 0.875 and 1. A billboard size of 0 makes b0 zero, and the sphere must then come out
    // opaque instead of the result of 0 / 0. The curve is steepest at the lower edge, so rounding
    // there needs the tolerance.
    EXPECT_NEAR(stellar_body::SphereAlpha(c.billboard, c.size, c.projected, 0.01f, 0.125f), c.alpha, 1e-5f)
        << c.billboard << " " << c.projected;
  }
}

TEST(StellarBodyMeshTest, TheBillboardQuadHasItsFourCornersAndTwoTriangles) {
  const StellarBodyMesh quad = stellar_body::BuildBillboardQuad();
  ASSERT_EQ(quad.vertices.size(), 4u);
  const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(quad.vertices[i].corner[0], corners[i][0]);
    EXPECT_EQ(quad.vertices[i].corner[1], corners[i][1]);
    EXPECT_EQ(quad.vertices[i].normal[1], 1.0f);
    EXPECT_EQ(quad.vertices[i].tangent[0], 1.0f);
    // The corners, not the positions, tell the four vertices apart.
    EXPECT_EQ(quad.vertices[i].position[0], 0.0f);
  }
  // Both triangles share the diagonal 0-2 and turn clockwise in corner space; reversing one list
  // alone would make half the quad face the other way.
  EXPECT_EQ(quad.indices, (std::vector<uint32_t>{2, 0, 1, 0, 2, 3}));
}

TEST(StellarBodyMeshTest, TheCubeSphereHasItsCountsItsRadiusAndOneWinding) {
  const StellarBodyMesh sphere = stellar_body::BuildCubeSphere(1.0f);
  // Each face keeps its own 22 x 22 grid, so vertices on cube edges are not shared: 6 x 484 =
  // 2,904. This is also why face 2 begins at 2 x 484 = 968.
  ASSERT_EQ(sphere.vertices.size(), 2904u);
  ASSERT_EQ(sphere.indices.size(), 15876u);
  for (const StellarBodyVertex& v : sphere.vertices) {
    ASSERT_NEAR(Length(v.position), 1.0f, 1e-6f);
    ASSERT_NEAR(Length(v.tangent), 1.0f, 1e-5f);
  }
  // Every triangle turns the same way seen from outside.
  int outward = 0, inward = 0;
  // The cross product of two edges is compared with the position of the first corner, which points
  // outward from the centre. Either direction is accepted, but a mixture is not.
  for (size_t t = 0; t < sphere.indices.size(); t += 3) {
    const float* p0 = sphere.vertices[sphere.indices[t]].position;
    const float* p1 = sphere.vertices[sphere.indices[t + 1]].position;
    const float* p2 = sphere.vertices[sphere.indices[t + 2]].position;
    const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    (n[0] * p0[0] + n[1] * p0[1] + n[2] * p0[2] > 0.0f ? outward : inward) += 1;
  }
  EXPECT_TRUE(outward == 0 || inward == 0) << outward << " out, " << inward << " in";
  // Quad (0, 0) lies in one half: cut along A-D; quad (0, 15) is not: B-C.
  EXPECT_EQ(std::vector<uint32_t>(sphere.indices.begin(), sphere.indices.begin() + 6),
            (std::vector<uint32_t>{0, 23, 22, 0, 1, 23}));
  // Quads are stored along the row with six indices each, so quad 15 begins at index 90; the next
  // grid row lies 22 vertices further on.
  const size_t q = 15 * 6;
  EXPECT_EQ(std::vector<uint32_t>(sphere.indices.begin() + q, sphere.indices.begin() + q + 6),
            (std::vector<uint32_t>{15, 16, 37, 37, 16, 38}));
  // Face 2 (x = +0.5) starts at vertex 968 at the cube point (0.5, -0.5, 0.5).
  const float* first = sphere.vertices[968].position;
  // The cube point has length sqrt(0.75), and dividing by it puts the vertex on the unit sphere at
  // 0.57735 per axis.
  const float k = 1.0f / std::sqrt(0.75f);
  EXPECT_NEAR(first[0], 0.5f * k, 1e-6f);
  EXPECT_NEAR(first[1], -0.5f * k, 1e-6f);
  EXPECT_NEAR(first[2], 0.5f * k, 1e-6f);
  // The radius scales the positions, not the normals.
  const StellarBodyMesh big = stellar_body::BuildCubeSphere(3.0f);
  EXPECT_NEAR(Length(big.vertices[100].position), 3.0f, 1e-5f);
  EXPECT_NEAR(Length(big.vertices[100].normal), 1.0f, 1e-6f);
}

TEST(StellarBodyMeshTest, TheRingStripPairClosesTheCircleWithRaisedInnerPoints) {
  const stellar_body::RingStripPair pair = stellar_body::BuildRingStripPair(2.0f, 4.0f, 5.0f);
  EXPECT_EQ(pair.boundingRadius, 5.0f);
  const float pi = 3.14159265f;
  // Strip 0 sweeps 270 degrees, from 135 to 405, and strip 1 the remaining 90, from 45 to 135.
  // They therefore meet at 45 and 135 degrees and leave no gap.
  const float starts[2] = {3.0f * pi / 4.0f, pi / 4.0f}, ends[2] = {9.0f * pi / 4.0f, 3.0f * pi / 4.0f};
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    const StellarBodyMesh& strip = pair.strips[s];
    // 128 spokes of 8 points give 1,024 vertices, and 127 x 7 quads of six indices give 5,334.
    ASSERT_EQ(strip.vertices.size(), 1024u);
    ASSERT_EQ(strip.indices.size(), 5334u);
    // Spoke 0's outer point and the last spoke's outer point.
    const StellarBodyVertex& first = strip.vertices[7];
    const StellarBodyVertex& last = strip.vertices[127 * 8 + 7];
    EXPECT_NEAR(first.position[0], 4.0f * std::cos(starts[s]), 1e-4f);
    EXPECT_NEAR(first.position[2], 4.0f * std::sin(starts[s]), 1e-4f);
    EXPECT_NEAR(last.position[0], 4.0f * std::cos(ends[s]), 1e-4f);
    EXPECT_NEAR(last.position[2], 4.0f * std::sin(ends[s]), 1e-4f);
    EXPECT_EQ(strip.vertices[0].position[1], 0.0f) << "the inner edge lies flat";
    EXPECT_EQ(first.position[1], 0.0f) << "the outer edge lies flat";
    EXPECT_NEAR(strip.vertices[3].position[1], 2.0f * 0.0001f, 1e-9f);
    EXPECT_NEAR(strip.vertices[3].corner[1], 3.0f / 7.0f, 1e-6f);
    EXPECT_NEAR(Length(strip.vertices[3].tangent), 1.0f, 1e-6f);
    EXPECT_EQ(std::vector<uint32_t>(strip.indices.begin(), strip.indices.begin() + 6),
              (std::vector<uint32_t>{0, 8, 1, 8, 9, 1}));
  }
  // A quad needs two points across and two spokes; with one of either the result is an empty mesh.
  EXPECT_TRUE(stellar_body::BuildTubeStrip(oVector4(0, 0, 0, 1), 1, 2, 0, 1, 128, 1.0f).vertices.empty());
  EXPECT_TRUE(stellar_body::BuildTubeStrip(oVector4(0, 0, 0, 1), 1, 2, 0, 8, 1, 1.0f).indices.empty());
}

TEST(StellarBodyMeshTest, TheEdgeRingHasThreeRowsPerColumnAndTwelveIndicesASegment) {
  const StellarBodyMesh ring = stellar_body::BuildEdgeRing(stellar_body::kEdgeRingSegments);
  // 51 columns of three make 153, although 600 / 12 is only 50 segments. The extra column repeats
  // the first position with texture coordinate 10; sharing column 0 would run the texture
  // backwards across the last segment.
  ASSERT_EQ(ring.vertices.size(), 153u);
  ASSERT_EQ(ring.indices.size(), 600u);
  // The last column closes the ring where the first began, ten texture
  // repeats along it; the three rows share their point.
  const StellarBodyVertex& first = ring.vertices[0];
  const StellarBodyVertex& last = ring.vertices[150];
  EXPECT_NEAR(last.position[0], first.position[0], 1e-5f);
  EXPECT_NEAR(last.position[2], first.position[2], 1e-5f);
  EXPECT_FLOAT_EQ(last.corner[0], 10.0f);
  // Column 25 of 50 is half-way round, so 5 of the 10 repeats, and its second row is the middle
  // one.
  EXPECT_FLOAT_EQ(ring.vertices[3 * 25 + 1].corner[0], 5.0f);
  EXPECT_FLOAT_EQ(ring.vertices[3 * 25 + 1].corner[1], 0.5f);
  EXPECT_EQ(ring.vertices[3 * 25 + 2].position[0], ring.vertices[3 * 25].position[0]);
  // Segment 1's triangles.
  const std::vector<uint32_t> second(ring.indices.begin() + 12, ring.indices.begin() + 24);
  EXPECT_EQ(second, (std::vector<uint32_t>{3, 6, 4, 4, 6, 7, 4, 7, 5, 5, 7, 8}));
  for (uint32_t i : ring.indices) EXPECT_LT(i, 153u);
  // Zero segments must give an empty mesh, as there is no step angle to divide the circle by.
  EXPECT_TRUE(stellar_body::BuildEdgeRing(0).vertices.empty());
}

}  // namespace
