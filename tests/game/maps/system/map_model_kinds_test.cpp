/*
 * Checks three free functions that take a model kind to its resource name, its scale and, for the
 * models of the scene as a whole, its placement. Station miniatures depend on what exists, so
 * their test passes in a predicate in place of real resources. No map tree is built and nothing is
 * loaded.
 */
#include "game/maps/system/map_model_kinds.h"

#include <gtest/gtest.h>

#include <string>

namespace system_map {
namespace {

TEST(MapModelKindsTest, EachKindsResourceAndScale) {
  struct Case {
    MapModelKind kind;
    const char* name;
    float scale;
  };
  const Case cases[] = {
      {MapModelKind::kAsteroidMiniature, "Asteroid_Miniature", 0.6f},
      {MapModelKind::kUnknownPlanet, "SystemMapUnknownPlanet", 0.5f},  // twice a radius of 0.25
      {MapModelKind::kMissionIcon, "MissionIcon", 0.09f},
      {MapModelKind::kStoredShipIcon, "StoredShipIcon", 0.09f},
      {MapModelKind::kBackground, "SystemMapBackground", 12.0f},
      {MapModelKind::kGrid, "SystemMapGrid", 1.0f},
      {MapModelKind::kCursor, "CursorCircle", 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(MapModelName(c.kind), c.name);
    EXPECT_FLOAT_EQ(MapModelScale(c.kind, 0.25f), c.scale) << c.name;
  }
}

TEST(MapModelKindsTest, AStationWithoutItsMiniatureShowsTheCommonOne) {
  // Builds a predicate under which exactly one resource exists. It compares text, and the captured
  // pointer is a literal that outlives the call.
  const auto only = [](const char* present) {
    return [present](const oStringA& name) { return std::string(name.Text()) == present; };
  };
  struct Case {
    const char* model;
    const char* present;
    const char* expected;
  };
  const Case cases[] = {
      {"Heron", "Heron_Miniature", "Heron_Miniature"},
      {"Heron", "Egret_Miniature", "Tessaron_Miniature"},
      {"", "_Miniature", "Tessaron_Miniature"},
  };
  // An empty model name falls back even though the bare suffix "_Miniature" exists, so the suffix
  // alone never counts as a match.
  for (const Case& c : cases) {
    EXPECT_STREQ(StationMiniatureName(oStringA(c.model), only(c.present)).Text(), c.expected) << c.model;
  }
  // A null predicate must not be called; it leads to the common name too.
  EXPECT_STREQ(StationMiniatureName(oStringA("Heron"), nullptr).Text(), "Tessaron_Miniature");
  EXPECT_FLOAT_EQ(MapModelScale(MapModelKind::kStationMiniature, 9.0f), 0.15f);
}

TEST(MapModelKindsTest, TheScenesModelsStandBelowThePlaneAndAtTheFocus) {
  // The focus has w 0, yet the cursor's translation must have w 1.
  const oVector4 focus(1.5f, 0.25f, -3.0f, 0.0f);
  const oMatrix44 background = SceneModelTransform(MapModelKind::kBackground, focus);
  const oMatrix44 grid = SceneModelTransform(MapModelKind::kGrid, focus);
  const oMatrix44 cursor = SceneModelTransform(MapModelKind::kCursor, focus);
  EXPECT_FLOAT_EQ(background.translation.y(), -2.0f);
  EXPECT_FLOAT_EQ(grid.translation.y(), -1.0f);
  EXPECT_FLOAT_EQ(cursor.translation.x(), 1.5f);
  EXPECT_FLOAT_EQ(cursor.translation.z(), -3.0f);
  EXPECT_FLOAT_EQ(cursor.translation.w(), 1.0f);
  // Unit axes: the background's scale of 12 is not part of this matrix.
  EXPECT_FLOAT_EQ(background.rows[1].y(), 1.0f);  // up
  EXPECT_FLOAT_EQ(background.rows[2].z(), 1.0f);  // forward
}

}  // namespace
}  // namespace system_map
