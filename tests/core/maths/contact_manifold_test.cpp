/*
 * Checks the stages that turn two overlapping shapes into contact points, then the whole tests for
 * pairs of boxes, capsules and triangles. The early tests take a stage alone: the support feature
 * facing a direction, projection intervals, the choice of the axis with least overlap, and
 * clipping one feature against another. The later ones check shape pairs, first on hand-computed
 * cases and then on random shapes. In the pair results the normal points from the first shape to
 * the second, the points lie on the first shape's surface within a tolerance, and a feature code
 * of 0 means one point, 1 two points.
 */
#include "src/core/maths/contact_manifold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "src/core/maths/closest_points.h"
#include "tests/core/maths/contact_test_support.h"

namespace contact_manifold_test {

class ContactManifoldTest : public EngineMathsTest {};

// Every expected point appears among the first count points.
void ExpectPointSet(const oVector4* points, int count, const std::vector<oVector4>& expected, float tolerance = 1e-5f) {
  ASSERT_EQ(count, static_cast<int>(expected.size()));
  for (const oVector4& e : expected) {
    bool found = false;
    for (int i = 0; i < count && !found; ++i) found = Length3f(points[i] - e) <= tolerance;
    EXPECT_TRUE(found) << "missing point (" << e.x() << ", " << e.y() << ", " << e.z() << ")";
  }
}

oBox AxisBox(oVector4 centre, oVector4 half) {
  return oBox{centre, {oVector4(1, 0, 0), oVector4(0, 1, 0), oVector4(0, 0, 1)}, half};
}

// The plane is stored as (n, w) with w = -n·v0, so n·p + w is zero on the plane and positive on
// the side the normal points to. The vertices run counter-clockwise seen from that side: for the
// floor below, (10, 0, 0) × (5, 10, 0) = (0, 0, 100), which gives a normal of +Z and w = 0. The
// vertices must not be collinear, since the cross product would then be zero and have no
// direction.
oTriangle MakeTriangle(oVector4 v0, oVector4 v1, oVector4 v2) {
  oTriangle t{{v0, v1, v2}, oVector4::Zero()};
  const oVector4 n = Normalise3(Cross3(v1 - v0, v2 - v0));
  t.plane = SetW(n, -Dot3f(n, v0));
  return t;
}

// A horizontal triangle in z = 0, front face up.
const oTriangle& Floor() {
  static const oTriangle floor = MakeTriangle(oVector4(-5, -5, 0), oVector4(5, -5, 0), oVector4(0, 5, 0));
  return floor;
}

// ---------------------------------------------------------------------------
// Support features.

TEST_F(ContactManifoldTest, BoxSupportFeature) {
  const oBox box = AxisBox(oVector4(0, 0, 0), oVector4(1, 2, 3));
  const float side = std::sqrt(1.0f - 0.9995f * 0.9995f);
  struct Case {
    const char* name;
    oVector4 direction;
    int code;
    std::vector<int> corners;
  };
  // A face gives code 4 and four corners, an edge code 1 and two, a corner code 0 and one. The
  // order within a face matters, since the clipper depends on its winding: 4, 5, 7, 6 runs
  // clockwise seen from outside +X. A component near zero, such as 0.0005, counts as
  // perpendicular, which is what turns a corner into an edge.
  const Case cases[] = {
      {"0.9995 along +X: the +X face", {0.9995f, side, 0}, 4, {4, 5, 7, 6}},
      {"-X face", {-1, 0, 0}, 4, {0, 2, 3, 1}},
      {"-Y face", {0, -1, 0}, 4, {0, 1, 5, 4}},
      {"-Z face", {0, 0, -1}, 4, {0, 4, 6, 2}},
      {"+Y face", {0, 1, 0}, 4, {3, 2, 6, 7}},
      {"+Z face", {0, 0, 1}, 4, {1, 3, 7, 5}},
      {"(0.0005, 0.7, 0.7): an X edge", {0.0005f, 0.7f, 0.7f}, 1, {3, 7}},
      {"X edge at +Y -Z", {0, 0.8f, -0.6f}, 1, {2, 6}},
      {"Y edge at +X -Z", {0.6f, -0.0005f, -0.8f}, 1, {4, 6}},
      {"Z edge at -X +Y", {-0.6f, 0.8f, 0}, 1, {2, 3}},
      {"corner +X -Y +Z", {0.5f, -0.5f, 0.7f}, 0, {5}},
      {"corner -X -Y -Z", {-0.5f, -0.5f, -0.7f}, 0, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int corners[4] = {-1, -1, -1, -1};
    ASSERT_EQ(BoxSupportFeature(box, c.direction, corners), c.code);
    for (size_t i = 0; i < c.corners.size(); ++i) EXPECT_EQ(corners[i], c.corners[i]) << i;
  }
  // Corner numbering: bit 4 is +X, 2 is +Y, 1 is +Z.
  const oBox turned{oVector4(1, 2, 3), {oVector4(0, 1, 0), oVector4(-1, 0, 0), oVector4(0, 0, 1)}, oVector4(1, 2, 3)};
  oVector4 points[4];
  // What counts is the direction in the box's own axes: its dot products with them are 0.5, -0.5
  // and 0.7, so the signs pick corner 5 although the world y component is positive. The position
  // is centre + 1·(0, 1, 0) - 2·(-1, 0, 0) + 3·(0, 0, 1) = (3, 3, 6).
  ASSERT_EQ(BoxSupportPoints(turned, oVector4(0.5f, 0.5f, 0.7f), points), 0);  // +X', −Y', +Z' = corner 5
  ExpectVector(points[0], oVector4(1 + 2, 2 + 1, 3 + 3));
  ExpectVector(BoxCorner(turned, 5), oVector4(3, 3, 6));
  ExpectVector(BoxCorner(turned, 2), oVector4(1 - 2, 2 - 1, 0));
}

TEST_F(ContactManifoldTest, CapsuleSupportPoints) {
  const oCapsule capsule{oVector4(0, 0, 0), oVector4(0, 0, 2), 0.5f};
  // The two angles bracket the limit at which a capsule's side stops counting as an edge: sin 10°
  // is about 0.174 and sin 11° about 0.191. Moving the limit past either one breaks a case here.
  const float d10 = 10.0f * 3.14159265f / 180.0f;
  const float d11 = 11.0f * 3.14159265f / 180.0f;
  struct Case {
    const char* name;
    oVector4 direction;
    int code;
    std::vector<oVector4> points;
  };
  const Case cases[] = {
      {"perpendicular: both ends", {1, 0, 0}, 1, {{0.5f, 0, 0}, {0.5f, 0, 2}}},
      {"10 degrees off perpendicular: both ends",
       {std::cos(d10), 0, std::sin(d10)},
       1,
       {{0.5f * std::cos(d10), 0, 0.5f * std::sin(d10)}, {0.5f * std::cos(d10), 0, 2 + 0.5f * std::sin(d10)}}},
      {"11 degrees off perpendicular: the upper end",
       {std::cos(d11), 0, std::sin(d11)},
       0,
       {{0.5f * std::cos(d11), 0, 2 + 0.5f * std::sin(d11)}}},
      {"down the axis: the lower end", {0, 0, -1}, 0, {{0, 0, -0.5f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    oVector4 points[2];
    ASSERT_EQ(CapsuleSupportPoints(capsule, capsule.radius, c.direction, points), c.code);
    for (size_t i = 0; i < c.points.size(); ++i) ExpectVector(points[i], c.points[i]);
  }
}

TEST_F(ContactManifoldTest, TriangleSupportFeature) {
  const oTriangle t = MakeTriangle(oVector4(0, 0, 0), oVector4(4, 0, 0), oVector4(0, 4, 0));
  struct Case {
    const char* name;
    oVector4 direction;
    int code;
    std::vector<int> vertices;
  };
  // Edge i runs from vertex i to vertex (i + 1) mod 3, so edge 2 is {2, 0}. A face is returned so
  // that its winding normal opposes the direction: {0, 1, 2} winds around +Z and answers -Z, while
  // +Z gets {0, 2, 1}. Box faces follow the same rule, so the clipper can treat both alike.
  const Case cases[] = {
      {"against the normal: the face", {0, 0, -1}, 3, {0, 1, 2}},
      {"along the normal: the reversed face", {0, 0, 1}, 3, {0, 2, 1}},
      {"edge 0", {0, -1, 0}, 1, {0, 1}},
      {"edge 1", {std::sqrt(0.5f), std::sqrt(0.5f), 0}, 1, {1, 2}},
      {"edge 2", {-1, 0, 0}, 1, {2, 0}},
      {"vertex 1", Normalise3(oVector4(1, 0.2f, 0.1f)), 0, {1}},
      {"vertex 0", Normalise3(oVector4(-1, -1, 0.2f)), 0, {0}},
      {"vertex 2", Normalise3(oVector4(-0.2f, 1, 0.1f)), 0, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int vertices[3] = {-1, -1, -1};
    ASSERT_EQ(TriangleSupportFeature(t, c.direction, vertices), c.code);
    for (size_t i = 0; i < c.vertices.size(); ++i) EXPECT_EQ(vertices[i], c.vertices[i]) << i;
  }
}

// ---------------------------------------------------------------------------
// Intervals and axis selection.

TEST_F(ContactManifoldTest, Intervals) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  const oVector4 a0 = Normalise3(oVector4(u(rng), u(rng), u(rng)));
  const oVector4 a1 = Normalise3(Cross3(a0, oVector4(u(rng), u(rng), u(rng))));
  const oBox box{oVector4(1, -2, 0.5f), {a0, a1, Cross3(a0, a1)}, oVector4(0.5f, 1, 2)};
  // On an axis perpendicular to box axis j the negative face of j spans the
  // whole box.
  for (int j = 0; j < 3; ++j) {
    // Moving along box axis j changes nothing in the projection onto a perpendicular axis, so the
    // two faces across j cast the same interval and four corners stand for all eight.
    const oVector4 axis = Normalise3(Cross3(box.axes[j], oVector4(0.3f, 0.9f, -0.2f)));
    const ProjectionInterval face = BoxFaceInterval(box, j, axis);
    const ProjectionInterval all = BoxCornersInterval(box, axis);
    EXPECT_NEAR(face.min, all.min, 1e-5f);
    EXPECT_NEAR(face.max, all.max, 1e-5f);
  }
  const ProjectionInterval capsule = CapsuleInterval({oVector4(0, 0, 3), oVector4(0, 0, -1), 0.5f}, oVector4(0, 0, 1));
  EXPECT_FLOAT_EQ(capsule.min, -1.5f);
  EXPECT_FLOAT_EQ(capsule.max, 3.5f);
  const ProjectionInterval tri =
      TriangleInterval(MakeTriangle(oVector4(0, 0, 0), oVector4(4, 0, 0), oVector4(0, 4, 0)), oVector4(1, 0, 0));
  EXPECT_FLOAT_EQ(tri.min, 0.0f);
  EXPECT_FLOAT_EQ(tri.max, 4.0f);

  EXPECT_TRUE(IntervalsOverlap({0, 1}, {1, 2}));  // touching counts
  EXPECT_TRUE(IntervalsOverlap({0, 5}, {1, 2}));
  EXPECT_FALSE(IntervalsOverlap({0, 1}, {1.001f, 2}));
  EXPECT_FALSE(IntervalsOverlap({3, 4}, {1, 2}));
}

TEST_F(ContactManifoldTest, SelectMinimumOverlapAxis) {
  const oVector4 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  struct Case {
    const char* name;
    std::vector<AxisRecord> records;
    int index;
    float overlap;
  };
  // Each record holds an axis and the intervals of the first and second shape. There are two ways
  // to part them: first.max - second.min, reported as positive, and second.max - first.min,
  // reported as negative; the smaller wins. For {0, 2} and {-1, 0.5} these are 3 and 0.5, hence
  // -0.5. Records are then ranked by magnitude, so -0.25 beats 0.5. On a tie the positive way and
  // the earlier record win.
  const Case cases[] = {
      {"no records", {}, 0, 0.0f},
      {"equal records: the first", {{x, {-1, 1}, {0.5f, 2.5f}}, {y, {-1, 1}, {0.5f, 2.5f}}}, 0, 0.5f},
      {"a smaller later record", {{x, {-1, 1}, {0.5f, 2.5f}}, {y, {-1, 1}, {0.75f, 2.5f}}}, 1, 0.25f},
      {"second shape below: negative", {{x, {0, 2}, {-1, 0.5f}}}, 0, -0.5f},
      {"both ways equal: positive", {{z, {0, 2}, {1, 1}}}, 0, 1.0f},
      {"negative beats a larger positive", {{x, {-1, 1}, {0.5f, 2.5f}}, {z, {0, 2}, {-1, 0.25f}}}, 1, -0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float overlap = 123;
    EXPECT_EQ(SelectMinimumOverlapAxis(c.records.data(), static_cast<int>(c.records.size()), &overlap), c.index);
    EXPECT_FLOAT_EQ(overlap, c.overlap);
  }
}

// ---------------------------------------------------------------------------
// Clipping. Polygons seen along m = +Z run clockwise (their winding normal is
// −m), as the support features of a shape facing −m come out.

TEST_F(ContactManifoldTest, ClipFaceToFace) {
  // Clipping one square by another leaves at most eight corners, and a closing copy of the first
  // follows them, so the output needs room for nine points.
  const oVector4 m(0, 0, 1);
  const oVector4 square[4] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
  {
    SCOPED_TRACE("overlapping squares");
    const oVector4 shifted[4] = {{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}};
    oVector4 out[9];
    const int count = ClipFaceToFace(m, square, 4, shifted, 4, out);
    ExpectPointSet(out, count, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
    ExpectVector(out[count], out[0], 0);  // closed with a copy of the first point
  }
  {
    SCOPED_TRACE("a square clipped by a diamond: eight points");
    const oVector4 diamond[4] = {{1.2f, 0, 0}, {0, -1.2f, 0}, {-1.2f, 0, 0}, {0, 1.2f, 0}};
    oVector4 out[9];
    // The diamond is |x| + |y| <= 1.2, so it crosses the side x = 1 at y = ±0.2 and cuts off each
    // corner of the square, leaving two points on each of the four sides.
    const int count = ClipFaceToFace(m, square, 4, diamond, 4, out);
    ExpectPointSet(out, count,
                   {{1, 0.2f, 0},
                    {1, -0.2f, 0},
                    {-1, 0.2f, 0},
                    {-1, -0.2f, 0},
                    {0.2f, 1, 0},
                    {-0.2f, 1, 0},
                    {0.2f, -1, 0},
                    {-0.2f, -1, 0}});
    ExpectVector(out[8], out[0], 0);
  }
  {
    SCOPED_TRACE("the square held above a triangle keeps its height");
    const oVector4 raised[4] = {{-1, -1, 0.5f}, {-1, 1, 0.5f}, {1, 1, 0.5f}, {1, -1, 0.5f}};
    const oVector4 triangle[3] = {{-5, -5, 0}, {0, 5, 0}, {5, -5, 0}};
    oVector4 out[9];
    // The clipping works along m, so the height gap between the polygons plays no part and each
    // kept point stays at z = 0.5. At y = 1 the triangle is still 4 wide, enough to hold the whole
    // square.
    const int count = ClipFaceToFace(m, raised, 4, triangle, 3, out);
    ExpectPointSet(out, count, {{-1, -1, 0.5f}, {-1, 1, 0.5f}, {1, 1, 0.5f}, {1, -1, 0.5f}});
  }
  {
    SCOPED_TRACE("disjoint");
    const oVector4 far[4] = {{3, 3, 0}, {3, 4, 0}, {4, 4, 0}, {4, 3, 0}};
    oVector4 out[9];
    // An empty result is -1 and not 0, since 0 as a feature code already stands for one point.
    EXPECT_EQ(ClipFaceToFace(m, square, 4, far, 4, out), -1);
  }
}

TEST_F(ContactManifoldTest, ClipSegmentToFace) {
  const oVector4 m(0, 0, 1);
  const oVector4 square[4] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
  oVector4 out[9];
  // The return value is a feature code, not a count: 1 means two points. The segment is cut at x =
  // -1 and x = 1 and keeps its own height; depth has no effect here, where part of the segment
  // lies over the face.
  ASSERT_EQ(ClipSegmentToFace(m, 0.25f, oVector4(-2, 0, 0.5f), oVector4(2, 0, 0.5f), square, 4, out), 1);
  ExpectVector(out[0], oVector4(-1, 0, 0.5f));
  ExpectVector(out[1], oVector4(1, 0, 0.5f));
  ASSERT_EQ(ClipSegmentToFace(m, 0.25f, oVector4(0.5f, -0.5f, 0.5f), oVector4(0.5f, 0.5f, 0.5f), square, 4, out), 1);
  ExpectVector(out[0], oVector4(0.5f, -0.5f, 0.5f));
  ExpectVector(out[1], oVector4(0.5f, 0.5f, 0.5f));
  // Wholly beside the face: the nearest point of its edges, moved by −depth·m.
  ASSERT_EQ(ClipSegmentToFace(m, 0.25f, oVector4(3, -0.5f, 0.5f), oVector4(3, 0.5f, 0.5f), square, 4, out), 0);
  // The segment runs beside the edge x = 1 for y from -0.5 to 0.5, so the middle, y = 0, is taken;
  // the depth of 0.25 then lowers the face's z = 0 to -0.25.
  ExpectVector(out[0], oVector4(1, 0, -0.25f));
}

TEST_F(ContactManifoldTest, ContactPointsFromFeatures) {
  const oVector4 n(0, 0, 1);
  oVector4 out[9];
  {
    SCOPED_TRACE("a vertex of A");
    const oVector4 a[1] = {{1, 2, 3}};
    const oVector4 b[2] = {{0, 0, 0}, {1, 0, 0}};
    ASSERT_EQ(ContactPointsFromFeatures(n, 0.5f, a, 0, b, 1, out), 0);
    ExpectVector(out[0], oVector4(1, 2, 3));
  }
  {
    SCOPED_TRACE("a vertex of B, moved to A's surface");
    const oVector4 a[2] = {{0, 0, 0}, {1, 0, 0}};
    const oVector4 b[1] = {{1, 2, 3}};
    // B reaches into A by the depth, and n points from A to B, so adding depth·n brings B's vertex
    // back out to A's surface: 3 + 0.5 = 3.5. A vertex of A, as in the block above, is used
    // unchanged.
    ASSERT_EQ(ContactPointsFromFeatures(n, 0.5f, a, 1, b, 0, out), 0);
    ExpectVector(out[0], oVector4(1, 2, 3.5f));
  }
  {
    SCOPED_TRACE("parallel overlapping edges");
    const oVector4 a[2] = {{0, 0, 0}, {2, 0, 0}};
    const oVector4 b[2] = {{3, 0, -0.1f}, {1, 0, -0.1f}};
    // B runs the other way along x, from 3 to 1. The shared stretch is 1 to 2, and lifting B's z =
    // -0.1 by the depth of 0.1 puts both points on A's edge at z = 0.
    ASSERT_EQ(ContactPointsFromFeatures(n, 0.1f, a, 1, b, 1, out), 1);
    ExpectPointSet(out, 2, {{1, 0, 0}, {2, 0, 0}});
  }
  {
    SCOPED_TRACE("parallel edges end to end");
    const oVector4 a[2] = {{0, 0, 0}, {1, 0, 0}};
    const oVector4 b[2] = {{2, 0, -0.1f}, {3, 0, -0.1f}};
    ASSERT_EQ(ContactPointsFromFeatures(n, 0.1f, a, 1, b, 1, out), 0);
    ExpectVector(out[0], oVector4(1, 0, 0));
  }
  {
    SCOPED_TRACE("crossing edges");
    const oVector4 a[2] = {{-1, 0, 0}, {1, 0, 0}};
    const oVector4 b[2] = {{0.5f, -1, -0.1f}, {0.5f, 1, -0.1f}};
    ASSERT_EQ(ContactPointsFromFeatures(n, 0.1f, a, 1, b, 1, out), 0);
    ExpectVector(out[0], oVector4(0.5f, 0, 0));
  }
  {
    SCOPED_TRACE("a face of A against an edge of B");
    // A's top face (seen along n it runs clockwise) and B's edge 0.1 below it.
    const oVector4 a[4] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
    const oVector4 b[2] = {{-3, 0.5f, -0.1f}, {3, 0.5f, -0.1f}};
    ASSERT_EQ(ContactPointsFromFeatures(n, 0.1f, a, 4, b, 1, out), 1);
    ExpectPointSet(out, 2, {{-1, 0.5f, 0}, {1, 0.5f, 0}});
  }
}

// ---------------------------------------------------------------------------
// Box against box.

TEST_F(ContactManifoldTest, BoxBoxFaceToFace) {
  const oBox a = AxisBox(oVector4(0, 0, 0), oVector4(1, 1, 1));
  const oBox b = AxisBox(oVector4(1.5f, 0, 0), oVector4(1, 1, 1));
  ResultWithPoints r;
  ASSERT_TRUE(BoxBoxOverlap(a, b, &r.result));
  EXPECT_TRUE(BoxBoxOverlap(a, b, nullptr));
  ExpectVector(r.result.normal, oVector4(1, 0, 0), 0);
  EXPECT_FLOAT_EQ(r.result.depth, 0.5f);
  EXPECT_EQ(r.result.code, 4);
  ExpectPointSet(r.storage, 4, {{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}});

  // Without a points array only the normal and depth are given.
  ContactResult bare{oVector4::Zero(), 0, -7, nullptr};
  ASSERT_TRUE(BoxBoxOverlap(a, b, &bare));
  ExpectVector(bare.normal, oVector4(1, 0, 0), 0);
  EXPECT_FLOAT_EQ(bare.depth, 0.5f);
}

TEST_F(ContactManifoldTest, BoxBoxEdgeOnFace) {
  // B turned 45° about Y: its lowest edge runs along Y, 0.1 into A's top.
  const float s = std::sqrt(0.5f);
  const oBox a = AxisBox(oVector4(0, 0, 0), oVector4(1, 1, 1));
  // Half-extents of 0.5 turned by 45° reach 0.5·s + 0.5·s = s below the centre, so a centre at 0.9
  // + s puts the lowest edge at z = 0.9. The contact points are expected at z = 1, after that edge
  // has been lifted by the depth onto A's top.
  const oBox b{oVector4(0, 0, 1.0f - 0.1f + s),
               {oVector4(s, 0, -s), oVector4(0, 1, 0), oVector4(s, 0, s)},
               oVector4(0.5f, 0.5f, 0.5f)};
  ResultWithPoints r;
  ASSERT_TRUE(BoxBoxOverlap(a, b, &r.result));
  ExpectVector(r.result.normal, oVector4(0, 0, 1));
  EXPECT_NEAR(r.result.depth, 0.1f, 1e-5f);
  EXPECT_EQ(r.result.code, 1);
  ExpectPointSet(r.storage, 2, {{0, -0.5f, 1}, {0, 0.5f, 1}}, 1e-5f);
}

TEST_F(ContactManifoldTest, BoxBoxSeparated) {
  const oBox a = AxisBox(oVector4(0, 0, 0), oVector4(1, 1, 1));
  ResultWithPoints r;
  // Centres further apart than the half-extent lengths (2·√3).
  EXPECT_FALSE(BoxBoxOverlap(a, AxisBox(oVector4(3.5f, 0, 0), oVector4(1, 1, 1)), &r.result));
  // Within that distance but apart along X.
  EXPECT_FALSE(BoxBoxOverlap(a, AxisBox(oVector4(2.01f, 0, 0), oVector4(1, 1, 1)), nullptr));
  // Touching faces overlap on every axis but are too shallow for a contact.
  EXPECT_TRUE(BoxBoxOverlap(a, AxisBox(oVector4(2, 0, 0), oVector4(1, 1, 1)), nullptr));
  // The same pair gives a different answer once points are asked for, so a caller must not take a
  // true from the call without a result as a promise that a contact will follow.
  EXPECT_FALSE(BoxBoxOverlap(a, AxisBox(oVector4(2, 0, 0), oVector4(1, 1, 1)), &r.result));
}

// ---------------------------------------------------------------------------
// Capsule against capsule.

TEST_F(ContactManifoldTest, CapsuleCapsule) {
  struct Case {
    const char* name;
    oCapsule a, b;
    bool overlap;
    oVector4 normal;
    float depth;
    int code;
    std::vector<oVector4> points;
  };
  // When the axes are apart, the normal joins their closest points and the depth is the sum of the
  // radii less the distance: 1 - 0.8 = 0.2. When they meet there is no such direction. Crossed
  // axes then use the cross product of the two directions, x × y = z, and coincident ones a
  // perpendicular of B, whose sign follows B's direction: +Z gives +Y and -Z gives -Y. The depth
  // is then the full sum of the radii, as in 0.5 + 0.25 = 0.75.
  const Case cases[] = {
      {"crossed, axes intersecting: across both directions",
       {oVector4(-1, 0, 0), oVector4(1, 0, 0), 0.5f},
       {oVector4(0, -1, 0), oVector4(0, 1, 0), 0.5f},
       true,
       {0, 0, 1},
       1.0f,
       0,
       {{0, 0, 0.5f}}},
      {"coincident, B longer: B's perpendicular",
       {oVector4(0, 0, 0), oVector4(0, 0, 2), 0.5f},
       {oVector4(0, 0, 0), oVector4(0, 0, 3), 0.25f},
       true,
       {0, 1, 0},
       0.75f,
       1,
       {{0, 0.5f, 0}, {0, 0.5f, 2}}},
      {"coincident, equal lengths: B's perpendicular",
       {oVector4(0, 0, 0), oVector4(0, 0, 2), 0.5f},
       {oVector4(0, 0, 2), oVector4(0, 0, 0), 0.5f},
       true,
       {0, -1, 0},
       1.0f,
       1,
       {{0, -0.5f, 0}, {0, -0.5f, 2}}},
      {"side by side",
       {oVector4(0, 0, 0), oVector4(0, 0, 2), 0.5f},
       {oVector4(0.8f, 0, 1), oVector4(0.8f, 0, 3), 0.5f},
       true,
       {1, 0, 0},
       0.2f,
       1,
       {{0.5f, 0, 1}, {0.5f, 0, 2}}},
      {"end to end",
       {oVector4(0, 0, 0), oVector4(0, 0, 2), 0.5f},
       {oVector4(0, 0, 2.8f), oVector4(0, 0, 4), 0.5f},
       true,
       {0, 0, 1},
       0.2f,
       0,
       {{0, 0, 2.5f}}},
      {"apart",
       {oVector4(0, 0, 0), oVector4(0, 0, 2), 0.5f},
       {oVector4(1.01f, 0, 0), oVector4(1.01f, 0, 2), 0.5f},
       false,
       {},
       0,
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResultWithPoints r;
    ASSERT_EQ(CapsuleCapsuleOverlap(c.a, c.b, &r.result), c.overlap);
    EXPECT_EQ(CapsuleCapsuleOverlap(c.a, c.b, nullptr), c.overlap);
    if (!c.overlap) continue;
    ExpectVector(r.result.normal, c.normal);
    EXPECT_NEAR(r.result.depth, c.depth, 1e-5f);
    EXPECT_EQ(r.result.code, c.code);
    ExpectPointSet(r.storage, ContactResult::PointCount(r.result.code), c.points);
  }
}

TEST_F(ContactManifoldTest, TouchingCapsulesNeedPointsToBeRejected) {
  const oCapsule a{oVector4(0, 0, 0), oVector4(0, 0, 2), 0.5f};
  const oCapsule b{oVector4(1, 0, 0), oVector4(1, 0, 2), 0.5f};
  // Depth starts at -1, so the zero expected for exact contact must have been written by the call.
  // The axes are 1 apart, equal to the sum of the radii, and without a points array this still
  // counts as overlap.
  ContactResult bare{oVector4::Zero(), -1, 0, nullptr};
  EXPECT_TRUE(CapsuleCapsuleOverlap(a, b, &bare));
  EXPECT_FLOAT_EQ(bare.depth, 0.0f);
  ResultWithPoints r;
  EXPECT_FALSE(CapsuleCapsuleOverlap(a, b, &r.result));
}

// ---------------------------------------------------------------------------
// Capsule against triangle.

TEST_F(ContactManifoldTest, CapsuleLyingOnATriangle) {
  const oCapsule capsule{oVector4(-1, 0, 0.4f), oVector4(1, 0, 0.4f), 0.5f};
  ResultWithPoints r;
  TriangleFeature feature{9, 9, 9};
  // The axis lies 0.4 above the floor and the radius is 0.5, so the capsule dips 0.1 below it. The
  // points are on the capsule's underside at z = -0.1, not on the triangle, and the normal points
  // down from the capsule to the floor.
  ASSERT_TRUE(CapsuleTriangleOverlap(capsule, Floor(), &r.result, false, &feature));
  ExpectVector(r.result.normal, oVector4(0, 0, -1));
  EXPECT_NEAR(r.result.depth, 0.1f, 1e-5f);
  EXPECT_EQ(r.result.code, 1);
  ExpectPointSet(r.storage, 2, {{-1, 0, -0.1f}, {1, 0, -0.1f}});
  EXPECT_EQ(feature.kind, kTriangleFace);
  EXPECT_TRUE(CapsuleTriangleOverlap(capsule, Floor(), nullptr, true, nullptr));
}

TEST_F(ContactManifoldTest, CapsuleBehindAOneSidedTriangle) {
  // Its midpoint lies 0.3 behind the plane, its upper end above it.
  const oCapsule capsule{oVector4(-1, 0, -0.3f), oVector4(1, 0, -0.3f), 0.5f};
  ResultWithPoints r;
  // In one-sided mode a capsule with its middle behind the plane is rejected, even though its
  // surface reaches up through the plane to z = -0.3 + 0.5 = 0.2. With the mode off, that 0.2
  // becomes the depth and the normal points up, from the capsule to the triangle.
  EXPECT_FALSE(CapsuleTriangleOverlap(capsule, Floor(), &r.result, true, nullptr));
  EXPECT_FALSE(CapsuleTriangleOverlap(capsule, Floor(), nullptr, true, nullptr));
  ASSERT_TRUE(CapsuleTriangleOverlap(capsule, Floor(), &r.result, false, nullptr));
  ExpectVector(r.result.normal, oVector4(0, 0, 1));
  EXPECT_NEAR(r.result.depth, 0.2f, 1e-5f);
}

TEST_F(ContactManifoldTest, CapsuleBesideATriangleEdge) {
  const oTriangle t = MakeTriangle(oVector4(0, 0, 0), oVector4(4, 0, 0), oVector4(0, 4, 0));
  const oCapsule capsule{oVector4(2, -0.3f, -1), oVector4(2, -0.3f, 1), 0.5f};
  ResultWithPoints r;
  // The nines differ from the edge number expected below, so a match on edge 0 shows that the call
  // filled the struct in.
  TriangleFeature feature{9, 9, 9};
  ASSERT_TRUE(CapsuleTriangleOverlap(capsule, t, &r.result, false, &feature));
  ExpectVector(r.result.normal, oVector4(0, 1, 0));
  EXPECT_NEAR(r.result.depth, 0.2f, 1e-5f);
  EXPECT_EQ(r.result.code, 0);
  // The axis passes 0.3 from edge 0, which leaves 0.5 - 0.3 = 0.2 of depth. The contact is the
  // capsule's surface point at y = -0.3 + 0.5 = 0.2, inside the triangle's outline.
  ExpectVector(r.storage[0], oVector4(2, 0.2f, 0));
  EXPECT_EQ(feature.kind, kTriangleEdge);
  EXPECT_EQ(feature.edge, 0);
  // The feature alone, without a result.
  TriangleFeature only{9, 9, 9};
  ASSERT_TRUE(CapsuleTriangleOverlap(capsule, t, nullptr, false, &only));
  EXPECT_EQ(only.kind, kTriangleEdge);
  EXPECT_EQ(only.edge, 0);

  const oCapsule apart{oVector4(2, -0.6f, -1), oVector4(2, -0.6f, 1), 0.5f};
  EXPECT_FALSE(CapsuleTriangleOverlap(apart, t, &r.result, false, &feature));
  EXPECT_FALSE(CapsuleTriangleOverlap(apart, t, nullptr, false, nullptr));
}

TEST_F(ContactManifoldTest, PointLikeCapsuleIsASphere) {
  const oTriangle t = MakeTriangle(oVector4(0, 0, 0), oVector4(4, 0, 0), oVector4(0, 4, 0));
  // Equal ends leave the axis without a direction, so the result must not depend on normalising
  // it. The centre is 0.5 above the plane and the radius is 1, giving a depth of 0.5 and a lowest
  // point at z = -0.5.
  const oCapsule capsule{oVector4(1, 1, 0.5f), oVector4(1, 1, 0.5f), 1.0f};
  ResultWithPoints r;
  TriangleFeature feature{9, 9, 9};
  ASSERT_TRUE(CapsuleTriangleOverlap(capsule, t, &r.result, false, &feature));
  ExpectVector(r.result.normal, oVector4(0, 0, -1));
  EXPECT_NEAR(r.result.depth, 0.5f, 1e-6f);
  EXPECT_EQ(r.result.code, 0);
  ExpectVector(r.storage[0], oVector4(1, 1, -0.5f));
  EXPECT_EQ(feature.kind, kTriangleFace);
}

// ---------------------------------------------------------------------------
// Box against triangle.

TEST_F(ContactManifoldTest, BoxSinkingIntoATriangle) {
  const oBox box = AxisBox(oVector4(0, 0, 0.9f), oVector4(1, 1, 1));
  ResultWithPoints r;
  TriangleFeature feature{9, 9, 9};
  ASSERT_TRUE(BoxTriangleOverlap(box, Floor(), &r.result, false, &feature));
  // The box's own Z axis wins the tie with the triangle normal.
  ExpectVector(r.result.normal, oVector4(0, 0, -1), 0);
  EXPECT_NEAR(r.result.depth, 0.1f, 1e-6f);
  EXPECT_EQ(r.result.code, 4);
  ExpectPointSet(r.storage, 4, {{-1, -1, -0.1f}, {1, -1, -0.1f}, {1, 1, -0.1f}, {-1, 1, -0.1f}}, 1e-6f);
  // All three vertices project equally: vertex 1 counts as lowest, the edge
  // opposite it is edge 2.
  EXPECT_EQ(feature.kind, kTriangleEdge);
  EXPECT_EQ(feature.edge, 2);
}

TEST_F(ContactManifoldTest, BoxOverATriangleEdge) {
  // Mostly beyond edge 0 (y = −5), reaching 0.1 over it.
  const oBox box = AxisBox(oVector4(0, -5.9f, 0), oVector4(1, 1, 1));
  ResultWithPoints r;
  TriangleFeature feature{9, 9, 9};
  // The box spans y from -6.9 to -4.9, so it overlaps the triangle by 0.1 along Y against 1 along
  // Z, which makes Y the normal. The triangle's edge is cut to the box's width, x from -1 to 1,
  // and moved onto the box's face at y = -4.9.
  ASSERT_TRUE(BoxTriangleOverlap(box, Floor(), &r.result, false, &feature));
  ExpectVector(r.result.normal, oVector4(0, 1, 0), 0);
  EXPECT_NEAR(r.result.depth, 0.1f, 1e-5f);
  EXPECT_EQ(r.result.code, 1);
  ExpectPointSet(r.storage, 2, {{-1, -4.9f, 0}, {1, -4.9f, 0}}, 1e-5f);
  // The box's Y axis, turned towards the box (−Y), finds vertex 2 lowest:
  // the edge opposite it, edge 0.
  EXPECT_EQ(feature.kind, kTriangleEdge);
  EXPECT_EQ(feature.edge, 0);
}

TEST_F(ContactManifoldTest, ShallowBoxOnATriangleHasNoContact) {
  const oBox box = AxisBox(oVector4(0, 0, 0.9995f), oVector4(1, 1, 1));
  ResultWithPoints r;
  // The box sinks in by 1 - 0.9995 = 0.0005. That is enough for a plain overlap answer, but too
  // shallow for this pair to report contact points.
  EXPECT_FALSE(BoxTriangleOverlap(box, Floor(), &r.result, false, nullptr));
  EXPECT_TRUE(BoxTriangleOverlap(box, Floor(), nullptr, false, nullptr));
  // The same depth against a box is a contact.
  const oBox ground = AxisBox(oVector4(0, 0, -1), oVector4(10, 10, 1));
  ResultWithPoints g;
  ASSERT_TRUE(BoxBoxOverlap(box, ground, &g.result));
  EXPECT_NEAR(g.result.depth, 0.0005f, 1e-5f);
  ExpectVector(g.result.normal, oVector4(0, 0, -1), 0);
}

// ---------------------------------------------------------------------------
// Properties over random shapes.

// The shared random shapes, with boxes of half-extents up to 1.2, capsules
// and triangles.
class RandomManifoldShapes : public RandomShapes {
 public:
  using RandomShapes::RandomShapes;
  oBox Box(float spread) { return RandomShapes::Box(spread, 1.2f); }
  oCapsule Capsule(float spread) {
    const oVector4 c = Point(spread);
    const oVector4 half = Direction() * Uniform(0.1f, 1.2f);
    return {c - half, c + half, Uniform(0.1f, 0.8f)};
  }
  oTriangle Triangle(float spread) { return MakeTriangle(Point(spread), Point(spread), Point(spread)); }
};

oBox Moved(oBox b, oVector4 by) {
  b.centre += by;
  return b;
}
oCapsule Moved(oCapsule c, oVector4 by) {
  c.p0 += by;
  c.p1 += by;
  return c;
}

// Local coordinates of p in the box.
oVector4 BoxLocal(const oBox& b, oVector4 p) {
  // The axes are unit vectors at right angles, so three dot products undo the rotation and the
  // result compares directly with halfExtents.
  const oVector4 r = p - b.centre;
  return oVector4(Dot3f(r, b.axes[0]), Dot3f(r, b.axes[1]), Dot3f(r, b.axes[2]));
}

TEST_F(ContactManifoldTest, RandomBoxPairs) {
  RandomManifoldShapes random(777);
  int contacts = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    SCOPED_TRACE(trial);
    const oBox a = random.Box(1.0f);
    const oBox b = random.Box(1.0f);
    ResultWithPoints r;
    if (!BoxBoxOverlap(a, b, &r.result)) continue;
    ++contacts;
    const oVector4 n = r.result.normal;
    const float depth = r.result.depth;
    // From A towards B.
    EXPECT_GE(Dot3f(n, b.centre - a.centre), -1e-4f);
    // Backing A off along the normal by the depth separates the boxes.
    EXPECT_FALSE(BoxBoxOverlap(Moved(a, n * -(depth + 1e-3f)), b, nullptr));
    // Backing off by slightly less than the depth must leave the boxes overlapping; with the check
    // above, this bounds the depth from both sides. Depths up to 0.002 are left out, as the
    // shortened move would come close to zero or even turn into a push towards B.
    if (depth > 2e-3f) {
      EXPECT_TRUE(BoxBoxOverlap(Moved(a, n * -(depth - 1e-3f)), b, nullptr));
    }
    // The points lie on A's surface. Faces and edges count as support
    // features within about 2.6° of the normal, and points that are placed
    // along the normal (B's edge moved onto A's face) stray from A's face by
    // that tilt over A's extent.
    const float tolerance = 1e-3f + 0.09f * Length3f(a.halfExtents);
    const int count = ContactResult::PointCount(r.result.code);
    ASSERT_GE(count, 1);
    ASSERT_LE(count, 8);
    for (int i = 0; i < count; ++i) {
      const oVector4 l = BoxLocal(a, r.storage[i]);
      const float h[3] = {a.halfExtents.x(), a.halfExtents.y(), a.halfExtents.z()};
      const float c[3] = {l.x(), l.y(), l.z()};
      // Slack ends as the smallest room left between a coordinate and its half-extent, negative
      // when the point is outside. The first check keeps each coordinate from going far outside;
      // the second requires at least one to be near its limit, so a point deep inside the box
      // fails.
      float slack = 1e30f;
      for (int k = 0; k < 3; ++k) {
        EXPECT_LE(std::fabs(c[k]), h[k] + tolerance);
        slack = std::fmin(slack, h[k] - std::fabs(c[k]));
      }
      EXPECT_LT(slack, tolerance);
    }
    // Swapping the boxes flips the normal.
    ResultWithPoints s;
    ASSERT_TRUE(BoxBoxOverlap(b, a, &s.result));
    EXPECT_NEAR(s.result.depth, depth, 1e-4f);
    EXPECT_LT(Dot3f(s.result.normal, n), -0.999f);
  }
  EXPECT_GT(contacts, 300);
}

TEST_F(ContactManifoldTest, RandomSeparatedPairsDoNotOverlap) {
  RandomManifoldShapes random(31337);
  for (int trial = 0; trial < 2000; ++trial) {
    SCOPED_TRACE(trial);
    const oVector4 u = random.Direction();
    const float gap = random.Uniform(0.01f, 0.3f);

    // Boxes: B pushed beyond A's extent along u.
    const oBox a = random.Box(0.5f);
    const oBox b = random.Box(0.5f);
    // After the move B begins at A's far end plus the gap. With A ending at 1, B beginning at -0.5
    // and a gap of 0.1, push is 1.6 and B begins at 1.1. The pair is thus known to be separate,
    // even when u is not an axis the overlap test tries.
    const float push = BoxCornersInterval(a, u).max - BoxCornersInterval(b, u).min + gap;
    EXPECT_FALSE(BoxBoxOverlap(a, Moved(b, u * push), nullptr));

    // Capsules.
    const oCapsule ca = random.Capsule(0.5f);
    const oCapsule cb = random.Capsule(0.5f);
    const float cpush = CapsuleInterval(ca, u).max - CapsuleInterval(cb, u).min + gap;
    EXPECT_FALSE(CapsuleCapsuleOverlap(ca, Moved(cb, u * cpush), nullptr));

    // Triangles against a capsule and a box moved beyond them.
    const oTriangle t = random.Triangle(1.0f);
    const float tpush = TriangleInterval(t, u).max - CapsuleInterval(ca, u).min + gap;
    EXPECT_FALSE(CapsuleTriangleOverlap(Moved(ca, u * tpush), t, nullptr, false, nullptr));
    const float bpush = TriangleInterval(t, u).max - BoxCornersInterval(a, u).min + gap;
    EXPECT_FALSE(BoxTriangleOverlap(Moved(a, u * bpush), t, nullptr, false, nullptr));
  }
}

TEST_F(ContactManifoldTest, RandomCapsuleAndTriangleContacts) {
  RandomManifoldShapes random(2718);
  int capsuleContacts = 0, triangleContacts = 0, boxContacts = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    SCOPED_TRACE(trial);
    const oCapsule a = random.Capsule(0.7f);
    const oCapsule b = random.Capsule(0.7f);
    ResultWithPoints r;
    if (CapsuleCapsuleOverlap(a, b, &r.result)) {
      ++capsuleContacts;
      const oVector4 n = r.result.normal;
      EXPECT_NEAR(Length3f(n), 1.0f, 1e-4f);
      EXPECT_FALSE(CapsuleCapsuleOverlap(Moved(a, n * -(r.result.depth + 1e-3f)), b, nullptr));
      for (int i = 0; i < ContactResult::PointCount(r.result.code); ++i) {
        oVector4 q;
        ClosestPointOnSegment(a.p0, a.p1, r.storage[i], &q);
        EXPECT_LE(Length3f(r.storage[i] - q), a.radius + 1e-3f);
      }
      ResultWithPoints s;
      ASSERT_TRUE(CapsuleCapsuleOverlap(b, a, &s.result));
      EXPECT_NEAR(s.result.depth, r.result.depth, 1e-4f);
      // A depth close to the sum of the radii means that the axes meet or nearly meet. The normal
      // may then come from a fallback direction, which for coincident axes depends on the second
      // capsule, so swapping need not reverse it. With both radii at 0.5 the check applies to
      // depths below 0.999.
      if (r.result.depth < a.radius + b.radius - 1e-3f) {
        EXPECT_LT(Dot3f(s.result.normal, n), -0.999f);
      }
    }

    const oTriangle t = random.Triangle(1.0f);
    ResultWithPoints tr;
    // One-sided mode is off, since a random triangle may show its back to the capsule and such
    // pairs would otherwise be dropped.
    if (CapsuleTriangleOverlap(a, t, &tr.result, false, nullptr)) {
      ++triangleContacts;
      EXPECT_NEAR(Length3f(tr.result.normal), 1.0f, 1e-4f);
      for (int i = 0; i < ContactResult::PointCount(tr.result.code); ++i) {
        oVector4 q;
        ClosestPointOnSegment(a.p0, a.p1, tr.storage[i], &q);
        EXPECT_LE(Length3f(tr.storage[i] - q), a.radius + 1e-3f);
      }
    }

    const oBox box = random.Box(0.7f);
    ResultWithPoints br;
    if (BoxTriangleOverlap(box, t, &br.result, false, nullptr)) {
      ++boxContacts;
      const oVector4 n = br.result.normal;
      EXPECT_FALSE(BoxTriangleOverlap(Moved(box, n * -(br.result.depth + 1e-3f)), t, nullptr, false, nullptr));
      // Within the box, up to the tilt allowed to support features (as for
      // box pairs).
      const float tolerance = 1e-3f + 0.09f * Length3f(box.halfExtents);
      for (int i = 0; i < ContactResult::PointCount(br.result.code); ++i) {
        const oVector4 l = BoxLocal(box, br.storage[i]);
        EXPECT_LE(std::fabs(l.x()), box.halfExtents.x() + tolerance);
        EXPECT_LE(std::fabs(l.y()), box.halfExtents.y() + tolerance);
        EXPECT_LE(std::fabs(l.z()), box.halfExtents.z() + tolerance);
      }
    }
  }
  // If one of the overlap tests began to answer false too often, its block would be skipped in
  // silence and the checks inside would pass unseen. These minimum counts catch that.
  EXPECT_GT(capsuleContacts, 200);
  EXPECT_GT(triangleContacts, 200);
  EXPECT_GT(boxContacts, 200);
}

// Non-finite input never reports an overlap.
TEST_F(ContactManifoldTest, NonFiniteInputDoesNotOverlap) {
  // Ordered comparisons with NaN are false, so a test of the form "separate if a.max < b.min"
  // would let a NaN shape through as overlapping. One bad coordinate in a centre or an axis end
  // must be enough for a negative answer.
  const float nan = std::nanf("");
  const oBox a = AxisBox(oVector4(0, 0, 0), oVector4(1, 1, 1));
  const oBox bad = AxisBox(oVector4(nan, 0, 0), oVector4(1, 1, 1));
  ResultWithPoints r;
  EXPECT_FALSE(BoxBoxOverlap(a, bad, &r.result));
  EXPECT_FALSE(BoxBoxOverlap(a, bad, nullptr));
  const oCapsule capsule{oVector4(0, 0, 0), oVector4(0, 0, 1), 0.5f};
  const oCapsule badCapsule{oVector4(0, nan, 0), oVector4(0, 0, 1), 0.5f};
  EXPECT_FALSE(CapsuleCapsuleOverlap(capsule, badCapsule, &r.result));
  EXPECT_FALSE(CapsuleTriangleOverlap(badCapsule, Floor(), &r.result, false, nullptr));
  EXPECT_FALSE(BoxTriangleOverlap(bad, Floor(), &r.result, false, nullptr));
}

}  // namespace contact_manifold_test
