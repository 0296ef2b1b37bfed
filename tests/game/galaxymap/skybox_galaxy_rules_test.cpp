// The in-flight sky renderer's rules: the star-appearance values, what the
// shaders are told of each sky record, a black hole's drawn size and a lit
// body's brightness.
#include "game/galaxymap/skybox_galaxy_rules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace skybox_galaxy_rules_test {

using namespace skybox_galaxy;

// Three fixed slots that any index can reach: an index of 3 or more falls on the last slot, so a
// write past the end shows up in records[2] instead of outside the array. SetCount is ignored and
// GetCount stays at 3.
class ThreeHoles final : public IBlackHoleList {
 public:
  BlackHoleRecord records[3];
  void SetRecord(uint32_t index, const BlackHoleRecord& record) override { records[index < 3 ? index : 2] = record; }
  const BlackHoleRecord& GetRecord(uint32_t index) const override { return records[index < 3 ? index : 2]; }
  void SetCount(uint32_t) override {}
  uint32_t GetCount() const override { return 3; }
};

void ExpectLanes(oVector4 v, float x, float y, float z, float w, const char* what) {
  EXPECT_FLOAT_EQ(v.x(), x) << what;
  EXPECT_FLOAT_EQ(v.y(), y) << what;
  EXPECT_FLOAT_EQ(v.z(), z) << what;
  EXPECT_FLOAT_EQ(v.w(), w) << what;
}

// Settings 1 to 8 go to values 1 to 8, setting 9 (109) goes to the last value, and settings 10 to
// 12 (110 to 112) move up into values 9 to 11. Apply also rewrites part of the rest: values[14]
// goes from 0.0548 to 0.0075.
TEST(SkyboxGalaxyRules, TheSettingsFillTheAppearanceValuesInTheirOrderAndTheTwelfthIsKept) {
  StarAppearance appearance;
  EXPECT_FLOAT_EQ(appearance.values[12], 3.0f);
  EXPECT_FLOAT_EQ(appearance.values[14], 0.0548f);
  EXPECT_FLOAT_EQ(appearance.values[19], 1.0f);
  // A marker that no setting carries, so finding it again after Apply proves the slot was left
  // alone.
  appearance.values[11] = 42.0f;
  std::array<float, 12> settings;
  // Each setting gets a different number, so two swapped slots cannot pass unnoticed.
  for (size_t i = 0; i < 12; ++i) settings[i] = 101.0f + static_cast<float>(i);
  appearance.Apply(settings);
  const float expected[20] = {101, 102, 103,  104,  105,     106,     107,     108,       110,  111,
                              112, 42,  3.0f, 0.0f, 0.0075f, 0.1014f, 0.2497f, 0.666667f, 0.0f, 109};
  for (size_t i = 0; i < 20; ++i) EXPECT_FLOAT_EQ(appearance.values[i], expected[i]) << "value " << i + 1;
  EXPECT_FLOAT_EQ(appearance.Twelfth(), 42.0f);
}

// Three slots exist for the shaders. Inside them an inactive or absent record reads as -1 in all
// lanes; index 3 reads as 0.
TEST(SkyboxGalaxyRules, RecordsPastTheThirdAreZeroAndInactiveOnesMinusOne) {
  ThreeHoles holes;
  holes.records[1].active = 1;
  holes.records[1].directionSize = oVector4(0.0f, 1.0f, 0.0f, 0.01f);
  // Only two star records, so index 2 is a valid slot with no record behind it and must read as
  // inactive, not as zero.
  std::vector<LocalStarRecord> stars(2);
  stars[0].active = 1;
  stars[0].directionSize = oVector4(1.0f, 0.0f, 0.0f, 0.5f);
  ExpectLanes(BlackHoleDirectionAndSize(holes, 0), -1, -1, -1, -1, "inactive hole");
  ExpectLanes(BlackHoleDirectionAndSize(holes, 1), 0, 1, 0, 0.01f, "active hole");
  ExpectLanes(BlackHoleDirectionAndSize(holes, 3), 0, 0, 0, 0, "hole 3");
  ExpectLanes(LocalStarDirectionAndSize(stars, 0), 1, 0, 0, 0.5f, "active star");
  ExpectLanes(LocalStarDirectionAndSize(stars, 1), -1, -1, -1, -1, "inactive star");
  ExpectLanes(LocalStarDirectionAndSize(stars, 2), -1, -1, -1, -1, "star past the records");
  ExpectLanes(LocalStarDirectionAndSize(stars, 3), 0, 0, 0, 0, "star 3");
}

// The size is k * 2 * atan2(radius, distance), with a floor for kinds 41 and 42 and the cap
// applied last. Kind 42 in the table gives 2 * 2 * 0.01 = 0.04. The first kind 45 row has its
// radius raised from 1.0e3 to 6.955e7 and gives about 0.00042, under the black holes' floor, which
// does not apply to it. The capped rows would otherwise reach about 5 * pi = 15.7.
TEST(SkyboxGalaxyRules, BlackHolesAreNeverSmallerThanTheMinimumAndNothingLargerThanTheCap) {
  EXPECT_NEAR(BlackHoleMinimumSize(), 0.0046492, 1e-7);
  const double lightYear = 9.4605284e15;
  struct Case {
    uint32_t kind;
    float k;
    double radius;
    double distance;
    double size;
  } cases[] = {
      // A black hole 100 LY away: its 30 km radius is far below the minimum.
      {41, 1.0f, 3.0e4, 100 * lightYear, BlackHoleMinimumSize()},
      {42, 2.0f, 1.0e10, 1.0e12, 2.0 * 2.0 * std::atan2(1.0e10, 1.0e12)},
      // Other kinds: at least the Sun's radius, times k, no minimum.
      {45, 3.0f, 1.0e3, 1.0e12, 3.0 * 2.0 * std::atan2(6.955e7, 1.0e12)},
      {45, 1.0f, 1.0e11, 1.0e10, 2.0 * std::atan2(1.0e11, 1.0e10)},
      // Seen from very close: capped at 6.1.
      {41, 5.0f, 1.0e9, 1.0e3, 6.1},
      {44, 5.0f, 1.0e9, 1.0e3, 6.1},
  };
  const oMatrix33 identity = oMatrix33::Identity();
  for (const Case& c : cases) {
    const oVector4 view = BlackHoleView(identity, oVector4(0, 0, 1, 0), c.distance, c.kind, c.k, c.radius);
    // The tolerance scales with the expected size, because the sizes run from about 0.0004 to 6.1.
    EXPECT_NEAR(view.w(), c.size, 1e-6 * c.size) << c.kind << " at " << c.distance;
  }
  // The direction is the relative position turned by the orientation.
  oMatrix33 turn;
  // With these rows (2, 0, 0) becomes 2 * row 0 = (0, 2, 0). Multiplying the other way round would
  // give y = -2, so the test fixes the order; the length of 2 shows that the position is not
  // normalised.
  turn.rows[0] = oVector4(0, 1, 0, 0);
  turn.rows[1] = oVector4(-1, 0, 0, 0);
  turn.rows[2] = oVector4(0, 0, 1, 0);
  const oVector4 turned = BlackHoleView(turn, oVector4(2, 0, 0, 0), 1.0e12, 41, 1.0f, 1.0e4);
  EXPECT_FLOAT_EQ(turned.x(), 0.0f);
  EXPECT_FLOAT_EQ(turned.y(), 2.0f);
}

class PlacedBodies final : public IShipRelativeBodies {
 public:
  // The address doubles as the x position and as the distance in units of 1.0e12, so a written
  // record tells which body it came from. For address 9 the outputs are left unset.
  bool Locate(uint64_t address, oVector4* relative, double* distance) override {
    if (address == 9) return false;  // not placed
    *relative = oVector4(static_cast<float>(address), 0, 0, 0);
    *distance = 1.0e12 * static_cast<double>(address);
    return true;
  }
};

TEST(SkyboxGalaxyRules, OnlyActiveSystemBlackHolesWithABodyArePlacedAndWrittenInTurn) {
  BlackHoleRecord records[3];
  // The middle row differs only in fromSystem, so it alone is skipped and the third row has to
  // close the gap.
  const struct {
    int32_t active, fromSystem;
    uint64_t address;
  } rows[3] = {{1, 1, 5}, {1, 0, 6}, {1, 1, 7}};
  for (int i = 0; i < 3; ++i) {
    records[i].active = rows[i].active;
    records[i].fromSystem = rows[i].fromSystem;
    records[i].bodyAddress = rows[i].address;
    records[i].kind = 41;
    records[i].density = 2.0f;
    records[i].radiusMetres = 1.0e10;
  }
  ThreeHoles list;
  PlacedBodies bodies;
  EXPECT_EQ(PlaceBlackHoles(records, oMatrix33::Identity(), bodies, list), 2u);
  // Record 2 is the list's second entry.
  EXPECT_FLOAT_EQ(list.records[0].directionSize.x(), 5.0f);
  EXPECT_FLOAT_EQ(list.records[1].directionSize.x(), 7.0f);
  // The record's density is the factor k here: 2 * 2 * atan2(1.0e10, 7.0e12) is about 0.0057, just
  // above the minimum size, so the floor does not hide a wrong factor.
  EXPECT_NEAR(list.records[1].directionSize.w(), 2.0 * 2.0 * std::atan2(1.0e10, 7.0e12), 1e-9);
  EXPECT_FLOAT_EQ(list.records[1].logDistance, static_cast<float>(std::log(7.0e12)));
  EXPECT_EQ(list.records[2].bodyAddress, 0u) << "nothing written third";
  EXPECT_FLOAT_EQ(records[1].directionSize.x(), -1.0f) << "not from the system: untouched";

  // Inactive, without a body, or not placed: not written.
  records[0].active = 0;
  // Each record now fails for a reason of its own: the first is inactive, the third has no body,
  // and the second is from the system but Locate refuses address 9.
  records[2].bodyAddress = 0;
  records[1].fromSystem = 1;
  records[1].bodyAddress = 9;
  ThreeHoles none;
  EXPECT_EQ(PlaceBlackHoles(records, oMatrix33::Identity(), bodies, none), 0u);
}

// Each term is minus the dot product of the star's direction with the unit vector from viewer to
// body, and it counts only if it exceeds the total so far. The order of the stars therefore
// matters.
TEST(SkyboxGalaxyRules, TheLitFractionAddsOnlyTermsAboveTheRunningTotal) {
  const oVector4 viewer(0, 0, 0, 0);
  const oVector4 body(0, 0, 10, 0);  // the viewer is along -z from the body
  const oVector4 behindViewer(0, 0, -1, 0);
  const oVector4 side(1, 0, 0, 0);
  const oVector4 beyond(0, 0, 1, 0);
  // A unit vector 60 degrees away from -z, so its term is 0.5. Followed by behindViewer, with a
  // term of 1, the result is still 1.0 and not 1.5.
  const oVector4 halfway(0, 0.8660254f, -0.5f, 0);
  struct Case {
    std::vector<oVector4> stars;
    float fraction;
  } cases[] = {
      {{}, 1.0f},
      {{behindViewer}, 1.0f},
      {{side}, 0.0f},
      {{beyond}, 0.0f},  // behind the body: never added
      {{halfway}, 0.5f},
      {{halfway, halfway}, 0.5f},  // 0.5 does not exceed 0.5
      {{halfway, behindViewer}, 1.0f},
      {{beyond, halfway}, 0.5f},
  };
  for (const Case& c : cases) EXPECT_NEAR(LitFraction(c.stars, viewer, body), c.fraction, 1e-6f) << c.stars.size();
  // A viewer at the body: the unit vector is taken as (0, 0, 1).
  EXPECT_NEAR(LitFraction({behindViewer}, body, body), 1.0f, 1e-6f);
}

// The expected values follow 5 - 2 * log10(q) + 5 * (1 - fraction), capped at 10. Ten times x
// gives 5 - 2 = 3; a thousandth of x gives 5 + 6 = 11, cut to 10.
TEST(SkyboxGalaxyRules, ALitBodyIsBrighterLitAndNeverAboveTen) {
  // X chosen so that q = 1: log10 q = 0.
  const double x = 1.0e12 * 1.0e9 / (7.18e24 * 3.942906710827222e-8);
  EXPECT_NEAR(LitBodyBrightness(x, 1.0e12, 1.0e9, 1.0f), 5.0, 1e-9);
  EXPECT_NEAR(LitBodyBrightness(x, 1.0e12, 1.0e9, 0.5f), 7.5, 1e-9);
  EXPECT_NEAR(LitBodyBrightness(10.0 * x, 1.0e12, 1.0e9, 1.0f), 3.0, 1e-9);
  EXPECT_DOUBLE_EQ(LitBodyBrightness(x, 1.0e12, 1.0e9, 0.0f), 10.0);
  EXPECT_DOUBLE_EQ(LitBodyBrightness(0.001 * x, 1.0e12, 1.0e9, 1.0f), 10.0);
}

// Type 1 is answered with the neutral pair 1.0 and 1.0. Type 3, a system that is not ready and a
// missing ship return false.
TEST(SkyboxGalaxyRules, OnlyTypeTwoBodiesOfAReadySystemAreWorkedOut) {
  LitBodyQuery query;
  query.systemReady = true;
  query.shipPresent = true;
  query.sizeValue = 1.0e12 * 1.0e9 / (7.18e24 * 3.942906710827222e-8);  // q = 1
  query.distanceToPrimary = 1.0e12;
  query.distanceToPlayer = 1.0e9;
  query.body = oVector4(0, 0, 10, 0);
  query.towardsStars = {oVector4(1, 0, 0, 0)};  // lit from the side: t = 0
  struct Case {
    bool ready, ship;
    uint32_t type;
    bool isStar;
    bool answered;
    double brightness;
    float fraction;
  } cases[] = {
      {false, true, 2, false, false, 1.0, 1.0f}, {true, false, 2, false, false, 1.0, 1.0f},
      {true, true, 1, false, true, 1.0, 1.0f},   {true, true, 3, false, false, 1.0, 1.0f},
      {true, true, 2, false, true, 10.0, 0.0f},  // 5 + 5 - 0
      {true, true, 2, true, true, 5.0, 1.0f},    // a star is wholly lit
  };
  for (const Case& c : cases) {
    query.systemReady = c.ready;
    query.shipPresent = c.ship;
    query.bodyType = c.type;
    query.bodyIsStar = c.isStar;
    // The outputs start at -1, so the comparisons also prove that LitBody writes 1.0 and 1.0 when
    // it returns false.
    double brightness = -1.0;
    float fraction = -1.0f;
    EXPECT_EQ(LitBody(query, &brightness, &fraction), c.answered) << c.type;
    EXPECT_NEAR(brightness, c.brightness, 1e-9) << c.type;
    EXPECT_FLOAT_EQ(fraction, c.fraction) << c.type;
  }
}

}  // namespace skybox_galaxy_rules_test
