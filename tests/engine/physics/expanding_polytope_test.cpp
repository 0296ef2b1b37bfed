#include "engine/physics/expanding_polytope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/engine/physics/physics_test_support.h"

using oPhysics::ExpandingPolytope;
using oPhysics::SimplexVertex;

namespace {

SimplexVertex Vert(float x, float y, float z) { return {oVector4(x, y, z), oVector4(0, 0, 1), oVector4(x, y, z)}; }

// A regular tetrahedron around the origin with D behind (A, B, C).
struct Tetrahedron {
  SimplexVertex a = Vert(1, 1, 1), b = Vert(-1, 1, -1), c = Vert(-1, -1, 1), d = Vert(1, -1, -1);
};

}  // namespace

TEST(ExpandingPolytopeTest, RegularTetrahedronHasFourInteriorFacesAndTheLastMadeIsNearest) {
  auto poly = std::make_unique<ExpandingPolytope>();
  poly->Reset();
  Tetrahedron t;
  // D behind (A, B, C): the seed's normals point outward.
  const oVector4 n = Cross3(t.b.w - t.a.w, t.c.w - t.a.w);
  ASSERT_LT(Dot3f(n, t.d.w - t.a.w), 0.0f);
  poly->InitTetrahedron(t.a, t.b, t.c, t.d);
  EXPECT_EQ(poly->InteriorCount(), 4);
  EXPECT_EQ(poly->ExteriorCount(), 0);
  ExpandingPolytope::Face* best = poly->GetClosestFace();
  ASSERT_NE(best, nullptr);
  // All four faces are equally near; the last one made, (A, C, D), wins.
  physics_test::ExpectNearVector(best->v[0].w, t.a.w, 0.0f);
  physics_test::ExpectNearVector(best->v[1].w, t.c.w, 0.0f);
  physics_test::ExpectNearVector(best->v[2].w, t.d.w, 0.0f);
  for (int i = 0; i < 4; ++i) {
    const ExpandingPolytope::Face* f = poly->InteriorAt(i);
    EXPECT_GT(f->plane.w(), 0.0f);  // outward: the origin is behind every face
    EXPECT_NEAR(f->DistanceSq(), 1.0f / 3.0f, 1e-5f);
    for (int k = 0; k < 3; ++k) {
      ASSERT_NE(f->neighbours[k], nullptr);
      EXPECT_EQ(f->neighbours[k]->neighbours[f->neighbourEdges[k]], f);
    }
  }
}

TEST(ExpandingPolytopeTest, FacesThroughTheOriginAndDegenerateFaces) {
  auto poly = std::make_unique<ExpandingPolytope>();
  poly->Reset();
  ExpandingPolytope::Face* f = poly->AddFace(Vert(-1, -1, 0), Vert(2, -1, 0), Vert(-1, 2, 0));
  ASSERT_NE(f, nullptr);
  EXPECT_NEAR(f->DistanceSq(), 0.0f, 1e-10f);
  EXPECT_EQ(poly->InteriorCount(), 1);
  // Two coincident corners: refused, but the face is taken and listed.
  EXPECT_EQ(poly->AddFaceChecked(Vert(1, 0, 1), Vert(1, 0, 1), Vert(0, 1, 1)), nullptr);
  EXPECT_EQ(poly->FreeCount(), 126);
  EXPECT_EQ(poly->InteriorCount() + poly->ExteriorCount(), 2);
}

TEST(ExpandingPolytopeTest, NearestExteriorFaceWhenNoInteriorFaceExists) {
  auto poly = std::make_unique<ExpandingPolytope>();
  poly->Reset();
  // Two triangles well to the side of the origin's projection.
  poly->AddFace(Vert(5, 0, 3), Vert(6, 0, 3), Vert(5, 1, 3));
  poly->AddFace(Vert(2, 0, 1), Vert(3, 0, 1), Vert(2, 1, 1));
  EXPECT_EQ(poly->InteriorCount(), 0);
  ASSERT_EQ(poly->ExteriorCount(), 2);
  ExpandingPolytope::Face* best = poly->GetClosestFace();
  ASSERT_NE(best, nullptr);
  EXPECT_FLOAT_EQ(best->DistanceSq(), 5.0f);
}

TEST(ExpandingPolytopeTest, ExpansionReplacesSeenFacesAndFailsWhenThePoolRunsOut) {
  auto poly = std::make_unique<ExpandingPolytope>();
  poly->Reset();
  Tetrahedron t;
  poly->InitTetrahedron(t.a, t.b, t.c, t.d);
  ExpandingPolytope::Face* best = poly->GetClosestFace();
  // A point far outside the best face only: 3 new faces replace it.
  const oVector4 n = ClearW(best->plane);
  ASSERT_TRUE(poly->Expand({n * 3.0f, n, n * 3.0f}, best));
  EXPECT_EQ(poly->InteriorCount() + poly->ExteriorCount(), 6);
  EXPECT_EQ(poly->FreeCount(), 122);

  // Use up the pool but for two faces: a point that sees one face needs three.
  best = poly->GetClosestFace();
  const oVector4 up = ClearW(best->plane);
  while (poly->FreeCount() > 2) poly->AddFace(Vert(5, 0, 3), Vert(6, 0, 3), Vert(5, 1, 3));
  EXPECT_FALSE(poly->Expand({up * 5.0f, up, up * 5.0f}, best));
  EXPECT_EQ(poly->FreeCount(), 0);
}
