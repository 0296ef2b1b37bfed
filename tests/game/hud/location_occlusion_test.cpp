/*
 * Checks IsLocationOccluded on small hand-built scenes: first a table in which each row changes
 * one thing about a ship, a location and a body between them, then a single scene seen from two
 * ship positions. Both tests build bodies with the same helper and leave the query fields they
 * don't name at their defaults.
 */
#include "game/hud/location_occlusion.h"

#include <gtest/gtest.h>

#include <vector>

namespace location_occlusion_test {

// Takes z before x and leaves y alone, so a scene reads as distance ahead, then sideways offset.
OcclusionBody Body(uint64_t address, int32_t kind, double z, double x, double radius) {
  OcclusionBody b;
  b.bodyAddress = address;
  b.kind = kind;
  b.position[0] = x;
  b.position[2] = z;
  b.radius = radius;
  return b;
}

TEST(LocationOcclusionTest, BodiesAheadOnTheSightLineHideTheLocation) {
  // The ship at the origin looks down +z at a location on body 9.
  const OcclusionBody own = Body(9, 2, 1.0e9, 0.0, 1.0e6);
  struct Case {
    const char* name;
    bool ready;
    int32_t locationKind;
    std::vector<OcclusionBody> bodies;
    bool occluded;
  };
  // The location is at z = 1.0e9. With a radius of 1.0e6, an offset of 9.0e5 keeps the line inside
  // the body, while 1.1e6 lets it pass outside.
  const Case cases[] = {
      {"a planet ahead on the line", true, 0, {own, Body(2, 2, 5.0e8, 0.0, 1.0e6)}, true},
      {"a star ahead, the line inside its radius", true, 0, {own, Body(1, 1, 5.0e8, 9.0e5, 1.0e6)}, true},
      {"the line passes beside it", true, 0, {own, Body(2, 2, 5.0e8, 1.1e6, 1.0e6)}, false},
      {"the body is behind the ship", true, 0, {own, Body(2, 2, -5.0e8, 0.0, 1.0e6)}, false},
      {"other body kinds never hide", true, 0, {own, Body(3, 3, 5.0e8, 0.0, 1.0e6)}, false},
      {"the location's own body", true, 0, {own, Body(9, 2, 5.0e8, 0.0, 1.0e6)}, false},
      {"kind 1 locations", true, 1, {own, Body(2, 2, 5.0e8, 0.0, 1.0e6)}, false},
      {"a system not ready", false, 0, {own, Body(2, 2, 5.0e8, 0.0, 1.0e6)}, false},
      {"fewer than two bodies", true, 0, {Body(2, 2, 5.0e8, 0.0, 1.0e6)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OcclusionQuery q;
    q.systemReady = c.ready;
    q.locationKind = c.locationKind;
    q.locationBody = 9;
    EXPECT_EQ(IsLocationOccluded(q, c.bodies), c.occluded);
  }
}

TEST(LocationOcclusionTest, TheShipsOwnPositionIsTheStartOfTheLine) {
  // The same planet hides the location from one side of it, not from the
  // far side where the ship has passed it.
  const std::vector<OcclusionBody> bodies = {Body(9, 2, 1.0e9, 0.0, 1.0e6), Body(2, 2, 5.0e8, 0.0, 1.0e6)};
  // locationKind keeps its default, so the first expectation also needs that default to be a kind
  // that can be hidden.
  OcclusionQuery q;
  q.systemReady = true;
  q.locationBody = 9;
  q.ship[2] = 4.0e8;
  EXPECT_TRUE(IsLocationOccluded(q, bodies));
  q.ship[2] = 6.0e8;
  EXPECT_FALSE(IsLocationOccluded(q, bodies));
}

}  // namespace location_occlusion_test
