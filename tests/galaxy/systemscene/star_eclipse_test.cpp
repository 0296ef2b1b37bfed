// The share of the star's disc the planets of a linked system leave
// uncovered, seen from points along the line through the star and Q.
#include <gtest/gtest.h>

#include <cmath>

#include "galaxy/bodyrender/star_visual.h"
#include "scene_fixture.h"

namespace scene_test {
namespace {

oVector3d PositionOf(const SystemBody* body) {
  const oMatrix44d frame = body->GetFrame();
  return {frame.rows[3][0], frame.rows[3][1], frame.rows[3][2]};
}

TEST_F(SceneWorld, PlanetsInFrontOfTheStarCoverItAndOthersDoNot) {
  MakeSystem();
  const oVector3d star = PositionOf(bodies_.star);
  const oVector3d p = PositionOf(bodies_.p);
  const oVector3d q = PositionOf(bodies_.q);
  const double dq =
      std::sqrt((q.x - star.x) * (q.x - star.x) + (q.y - star.y) * (q.y - star.y) + (q.z - star.z) * (q.z - star.z));
  ASSERT_GT(dq, 1e9);
  // The unit direction from the star to Q; P lies on it too.
  const oVector3d u = {(q.x - star.x) / dq, (q.y - star.y) / dq, (q.z - star.z) / dq};
  const double dp = (p.x - star.x) * u.x + (p.y - star.y) * u.y + (p.z - star.z) * u.z;
  ASSERT_NEAR(dp, 1e9, 1.0);
  auto at = [&](double t) { return oVector3d{star.x + u.x * t, star.y + u.y * t, star.z + u.z * t}; };
  const double starRadius = bodies_.star->radius;
  auto inside = [](double a, double b) { return 1.0 - (b / a) * (b / a); };

  const struct {
    const char* what;
    double t;  // the viewer's distance from the star along the line
    double expected;
  } cases[] = {
      // Both planets in front, centred on the disc.
      {"beyond Q", 3e9,
       inside(starRadius / 3e9, bodies_.q->radius / (3e9 - dq)) *
           inside(starRadius / 3e9, bodies_.p->radius / (3e9 - dp))},
      // Q behind the viewer, P in front.
      {"between P and Q", 1.5e9, inside(starRadius / 1.5e9, bodies_.p->radius / (1.5e9 - dp))},
      // Both beyond the star.
      {"the far side", -1e9, 1.0},
      // Very far away the star's disc still counts 0.05 across.
      {"very far", 1e13, inside(0.05, bodies_.q->radius / (1e13 - dq)) * inside(0.05, bodies_.p->radius / (1e13 - dp))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(StarVisibleFraction(*bodies_.star, at(c.t)), c.expected, 1e-9);
  }
  EXPECT_LT(StarVisibleFraction(*bodies_.star, at(3e9)), 0.94);  // Q's disc is visible in the result
}

}  // namespace
}  // namespace scene_test
