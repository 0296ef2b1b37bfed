// The orbit display's rules: the fade of a selected body, the speed
// proportion, an orbit's alpha by distance, the orbit ellipse (none for an
// orbit that is not one) and the halving marker rings.
#include "game/travel/supercruise/orbit_display_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/system_body.h"

namespace {

using namespace supercruise;

// One astronomical unit in metres. The distances below are multiples of it, so a row reads as the
// number of units at which the alpha changes.
const double kOrbitAU = 149598000000.0;

// The steps are binary fractions, so repeated additions are exact and a state change falls on a
// definite call. Four 0.25 steps after the arriving one make the second.
TEST(OrbitDisplayRulesTest, ASelectedBodyFadesInAtOnceStaysASecondAndFadesOutInAQuarter) {
  OrbitFade fade;
  AdvanceOrbitFade(&fade, false, 0.25f);
  EXPECT_EQ(fade.state, OrbitFade::kHidden);
  AdvanceOrbitFade(&fade, true, 0.25f);
  EXPECT_EQ(fade.state, OrbitFade::kArriving);
  EXPECT_EQ(fade.fade, 1.0f) << "at once";
  for (int i = 0; i < 3; ++i) {
    AdvanceOrbitFade(&fade, true, 0.25f);
    EXPECT_EQ(fade.state, OrbitFade::kArriving) << i;
  }
  AdvanceOrbitFade(&fade, true, 0.25f);
  EXPECT_EQ(fade.state, OrbitFade::kShown) << "after 1 s";
  // The step that starts the fade-out leaves the fade at 1. Only the three after it lower it, each
  // by 0.0625 / 0.25 = 0.25, which gives the 0.25 expected below.
  AdvanceOrbitFade(&fade, false, 0.0625f);
  EXPECT_EQ(fade.state, OrbitFade::kFadingOut);
  for (int i = 0; i < 3; ++i) AdvanceOrbitFade(&fade, false, 0.0625f);
  EXPECT_EQ(fade.state, OrbitFade::kFadingOut);
  EXPECT_FLOAT_EQ(fade.fade, 0.25f);
  // Turning back resumes from the fade reached. This step changes only the state, then three steps
  // climb from 0.25 to 1.
  AdvanceOrbitFade(&fade, true, 0.0625f);
  EXPECT_EQ(fade.state, OrbitFade::kFadingIn) << "selected again while fading";
  for (int i = 0; i < 3; ++i) AdvanceOrbitFade(&fade, true, 0.0625f);
  EXPECT_EQ(fade.state, OrbitFade::kShown);
  EXPECT_FLOAT_EQ(fade.fade, 1.0f);
  // A zero-length step changes the state without spending time, so the four steps after it are
  // exactly the 0.25 s of the fade-out.
  AdvanceOrbitFade(&fade, false, 0.0f);
  for (int i = 0; i < 4; ++i) AdvanceOrbitFade(&fade, false, 0.0625f);
  EXPECT_EQ(fade.state, OrbitFade::kHidden) << "gone 0.25 s after deselection";
  // Deselected while arriving: hidden again.
  OrbitFade brief;
  AdvanceOrbitFade(&brief, true, 0.1f);
  // An arriving body skips the fade-out: one step hides it, although its fade was already 1.
  AdvanceOrbitFade(&brief, false, 0.1f);
  EXPECT_EQ(brief.state, OrbitFade::kHidden);
}

// With no top speed the proportion climbs from 0 at 0.05 c to 1 at 0.1 c, so 0.075 c gives 0.5. A
// top speed of 4/3 c moves the upper end to c: (0.5 - 0.05) / (1 - 0.05). A NaN top speed must not
// leak into the result.
TEST(OrbitDisplayRulesTest, OrbitsComeInWithSpeedAndGoWithDistance) {
  const double c = kSpeedOfLight;
  const struct {
    double speed, top;
    float f;
  } speeds[] = {{0.0, 0.0, 0.0f},
                {0.05 * c, 0.0, 0.0f},
                {0.075 * c, 0.0, 0.5f},
                {0.1 * c, 0.0, 1.0f},
                {0.5 * c, 4.0 * c / 3.0, 0.45f / 0.95f},
                {0.2 * c, NAN, 1.0f}};
  for (const auto& s : speeds) {
    SCOPED_TRACE(s.speed / c);
    EXPECT_NEAR(OrbitSpeedProportion(s.speed, s.top), s.f, 1e-6);
  }
  // The distance part is 0.3 f up to 1 AU and reaches 0 at 15 AU, falling with a square root: 8 AU
  // is (8 - 1) / 14 = 0.5 of the way, hence 1 - sqrt(0.5). The rows with a full fade set f to 0,
  // so the 0.8, or 1.0 when selected, comes from the fade alone.
  const struct {
    double distance;
    float f, fade;
    bool selected;
    float alpha;
  } cases[] = {
      {0.5 * kOrbitAU, 1.0f, 0.0f, false, 0.3f},
      {1.0 * kOrbitAU, 0.5f, 0.0f, false, 0.15f},
      {15.0 * kOrbitAU, 1.0f, 0.0f, false, 0.0f},
      {8.0 * kOrbitAU, 1.0f, 0.0f, false, 0.3f * (1.0f - std::sqrt(0.5f))},
      {20.0 * kOrbitAU, 0.0f, 1.0f, false, 0.8f},
      {20.0 * kOrbitAU, 0.0f, 1.0f, true, 1.0f},
      {0.0, 0.0f, 0.0f, false, 0.0f},
  };
  for (const auto& c2 : cases) {
    SCOPED_TRACE(c2.distance / kOrbitAU);
    EXPECT_NEAR(OrbitAlpha(c2.distance, c2.f, c2.fade, c2.selected), c2.alpha, 1e-6);
  }
}

// Rows are the images of the axes and row 3 is the translation. For a = 2 and e = 0.5 the half
// minor axis is 2 sqrt(1 - 0.25) = 1.732, and the centre sits at -2 * 0.5 = -1, which leaves the
// focus at the origin.
TEST(OrbitDisplayRulesTest, TheEllipseLiesInTheOrbitalPlaneAndOnlyEllipsesAreDrawn) {
  oMatrix44d m;
  ASSERT_TRUE(OrbitEllipse(2.0, 0.5, &m));
  EXPECT_EQ(m.rows[0][0], 2.0);
  EXPECT_NEAR(m.rows[1][2], 2.0 * std::sqrt(0.75), 1e-12) << "the minor axis turned onto Z";
  EXPECT_EQ(m.rows[1][1], 0.0);
  EXPECT_EQ(m.rows[3][0], -1.0) << "centred -a e along the major axis";
  ASSERT_TRUE(OrbitEllipse(1.0, 0.0, &m));
  EXPECT_EQ(m.rows[1][2], 1.0);
  const double nan = std::nan("");
  const struct {
    double a, e;
  } refused[] = {{1.0, 1.0}, {1.0, 1.5}, {0.0, 0.1}, {-1.0, 0.1}, {1.0, -0.1}, {nan, 0.1}, {1.0, nan}};
  for (const auto& [a, e] : refused) {
    SCOPED_TRACE(testing::Message() << a << " " << e);
    EXPECT_FALSE(OrbitEllipse(a, e, &m));
    // The oriented form has to refuse the same input, even with an orientation that changes
    // nothing.
    EXPECT_FALSE(OrientedOrbitEllipse(a, e, oMatrix44d::Identity(), &m));
  }
}

// Without the distance the alpha is the one OrbitAlpha gives at every
// distance, and only where no a0 can pass the fade (0.3 f <= F).
TEST(OrbitDisplayRulesTest, TheAlphaSkipsTheDistanceOnlyWhereTheFadeCoversIt) {
  // The rows sit on both sides of the limit: with f = 1 a fade of 0.3 is enough and 0.29 is not. A
  // NaN f fails the comparison and so takes the full path.
  const struct {
    float f, fade;
    bool selected, skipped;
  } cases[] = {
      {1.0f, 1.0f, false, true}, {1.0f, 1.0f, true, true},   {1.0f, 0.3f, false, true}, {1.0f, 0.29f, false, false},
      {0.5f, 0.15f, true, true}, {0.5f, 0.1f, false, false}, {0.0f, 0.0f, false, true}, {NAN, 1.0f, false, false},
  };
  const double distances[] = {0.0, 0.5 * kOrbitAU, kOrbitAU, 3.0 * kOrbitAU, 15.0 * kOrbitAU, 1.0e3 * kOrbitAU};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f << " " << c.fade << " " << c.selected);
    // No alpha is negative, so a value left unwritten shows up in the comparisons below.
    float alpha = -1.0f;
    ASSERT_EQ(OrbitAlphaWithoutDistance(c.f, c.fade, c.selected, &alpha), c.skipped);
    if (!c.skipped) continue;
    // Exact equality is meant: taking the shortcut must not change the drawn value by even a
    // rounding step.
    for (const double d : distances) EXPECT_EQ(alpha, OrbitAlpha(d, c.f, c.fade, c.selected)) << d;
  }
}

// The oriented ellipse is the ellipse times the orbit's orientation, for
// turned and moved orientations alike.
TEST(OrbitDisplayRulesTest, TheOrientedEllipseIsTheEllipseTimesTheOrientation) {
  const struct {
    double a, e, inclination, node, periapsis;
  } orbits[] = {{1.0, 0.0, 0.0, 0.0, 0.0}, {2.0e11, 0.2, 0.3, 1.1, 2.5}, {5.0e8, 0.95, 3.0, -0.7, 0.1}};
  for (const auto& o : orbits) {
    SCOPED_TRACE(testing::Message() << o.a << " " << o.e);
    // The constructor takes the angles before the axis and the eccentricity, unlike the order of
    // the table.
    const Orbit orbit(o.inclination, o.node, o.periapsis, o.a, 1.0e7, o.e, 0, 0, 0);
    // A copy, so that moving the origin leaves the orbit itself alone.
    oMatrix44d orientation = orbit.orientation;
    orientation.rows[3][0] = 3.0e9;  // a moved frame carries its origin too
    orientation.rows[3][2] = -1.0e9;
    oMatrix44d ellipse, oriented;
    ASSERT_TRUE(OrbitEllipse(o.a, o.e, &ellipse));
    ASSERT_TRUE(OrientedOrbitEllipse(o.a, o.e, orientation, &oriented));
    // With row vectors the left factor applies first: the ellipse is shaped in its own plane, then
    // turned and moved.
    const oMatrix44d product = frame_maths::Multiply(ellipse, orientation);
    for (int r = 0; r < 4; ++r) {
      // The tolerance grows with the axis and the 3.0e9 offset, since rounding in doubles is
      // relative to the size of the terms.
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(oriented.rows[r][c], product.rows[r][c], 1e-12 * (o.a + 3.0e9)) << r << c;
    }
  }
}

// Starting at 1000, halving gives 500 and 250, both above the outer 200, then 125, 62.5 and 31.25.
// The next, 15.625, is below the inner 30 and ends the series. The alpha rises from 0 at the outer
// size to 1 at the inner: 125 gives 1 - 95 / 170 = 0.44.
TEST(OrbitDisplayRulesTest, MarkerRingsHalveFromTheOuterSizeDownToTheInner) {
  // D 1000: inner 30, outer 200, smallest 1.
  const std::vector<MarkerRing> rings = MarkerRings(1000.0, 1000.0, 0.2);
  // Fatal on a mismatch, because the loop indexes the three expected sizes by ring number.
  ASSERT_EQ(rings.size(), 3u);
  const double sizes[] = {125.0, 62.5, 31.25};
  for (size_t i = 0; i < rings.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rings[i].size, sizes[i]);
    EXPECT_NEAR(rings[i].alpha, 1.0 - (sizes[i] - 30.0) / 170.0, 1e-6);
  }
  EXPECT_TRUE(MarkerRings(10.0, 1000.0, 0.2).empty()) << "a start size already inside the inner ring";
  EXPECT_TRUE(MarkerRings(1000.0, 1000.0, 0.0005).empty()) << "outer below the smallest ring";
  EXPECT_TRUE(MarkerRings(1000.0, 1000.0, 0.02).empty()) << "outer inside inner";
  // Halving a NaN never brings it into range, so it must end with no rings.
  EXPECT_TRUE(MarkerRings(NAN, 1000.0, 0.2).empty());
  EXPECT_EQ(MarkerRings(150.0, 1000.0, 0.2).front().size, 150.0) << "a start size below outer is kept";
}

}  // namespace
