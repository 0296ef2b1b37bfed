// A panel's extent corners as its shader values.
#include "game/galaxymap/map_panel_parameters.h"

#include <gtest/gtest.h>

namespace map_panel_parameters_test {
namespace {

// Stores two corners through StoreExtentPair and checks that each reads back as x, 0, y, y: the 9s
// passed as z and w must not show up in a lane, and dirty stays false.
TEST(MapPanelParameters, EachCornerKeepsItsXAndRepeatsItsYWithZeroBetween) {
  MapPanelParameters panel;
  panel.StoreExtentPair(oVector4(-0.25f, 0.5f, 9, 9), oVector4(0.75f, -1.5f, 9, 9));
  const float low[4] = {-0.25f, 0.0f, 0.5f, 0.5f}, high[4] = {0.75f, 0.0f, -1.5f, -1.5f};
  for (int lane = 0; lane < 4; ++lane) {
    EXPECT_EQ(panel.extentLow.Lane(lane), low[lane]) << lane;
    EXPECT_EQ(panel.extentHigh.Lane(lane), high[lane]) << lane;
  }
  EXPECT_FALSE(panel.dirty) << "the owner decides when to mark it";
}

}  // namespace
}  // namespace map_panel_parameters_test
