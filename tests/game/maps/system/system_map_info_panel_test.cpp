/*
 * Drives the info panel and the stereo panel switch against a fake controller that writes down
 * every call it receives. The info panel tests build a small system tree, hover or pick positions
 * on it, and compare the recorded calls, the panel's rows and the sounds the host was asked for.
 * The stereo tests need no tree: they feed viewer positions to the switch and check when it shows
 * or hides the panel. Since both objects remember what they last did, the steps within a test
 * depend on their order.
 */
#include "game/maps/system/system_map_info_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system_map_fixture.h"
#include "system_map_tree_fixture.h"

namespace system_map_test {
namespace {

// The panel controller's calls as lines.
class FakePanels final : public ISystemMapPanelController {
 public:
  // Calls pile up until a test clears them, whereas rows holds only what the latest
  // ConfigurePanels passed.
  std::vector<std::string> calls;
  std::vector<std::string> rows;

  void ClearPanels() override { calls.push_back("clear"); }
  void ShowSystemPopup(const oVector4& position, const oStringA& name, const oStringA& title,
                       const oStringA& subtitle) override {
    calls.push_back("popup " + std::string(name.Text()) + " at " + std::to_string(position.x()) + " [" + title.Text() +
                    "|" + subtitle.Text() + "]");
  }
  void HideSystemInfoPopup() override { calls.push_back("hide popup"); }
  void ConfigurePanels(const UIValueRef& selected, const UIValueRef& ships) override {
    // A null or a value that is not an array casts to null and is recorded as a count of 0.
    const auto* list = dynamic_cast<const UIValueArray*>(selected.Get());
    const auto* shipList = dynamic_cast<const UIValueArray*>(ships.Get());
    calls.push_back("configure " + std::to_string(list ? list->Count() : 0) + " ships " +
                    std::to_string(shipList ? shipList->Count() : 0));
    // The rows are turned into text during the call, so the fake keeps no reference to pool values
    // that would upset the live count at teardown.
    rows = list ? Lines(*list) : LineList{};
  }
  void ShowPanelMovie(bool shown) override { calls.push_back(shown ? "Show" : "Hide"); }
};

class SystemMapInfoPanelTest : public SystemMapNodesTest {
 protected:
  FakePanels panels_;
};

TEST_F(SystemMapInfoPanelTest, TheHoverShowsEachChangeOnce) {
  StarBody* star = Star(nullptr, 0.3f);
  star->name = "Sun";
  PlanetBody* planet = Planet(star, 0.1f, "Tarn");
  host_.surveys[planet] = SurveyLevels::Levels(1);  // level 0 only: no name, no class
  SystemMapNode& root = Build(star);
  SystemMapInfoPanel panel(panels_, host_);
  const oVector4 atPlanet = NodeOf(planet)->Position();

  panel.Hover(&root, atPlanet, false);
  // The row count is taken from the fake itself, so this pins the order of the three calls and the
  // popup's text, not how many rows there are.
  EXPECT_EQ(panels_.calls, (std::vector<std::string>{"clear", "popup $EXT_PANEL_location_not_scanned; at 0.700000 [|]",
                                                     "configure " + std::to_string(panels_.rows.size()) + " ships 0"}));
  ASSERT_FALSE(panels_.rows.empty());
  EXPECT_EQ(panels_.rows[0], "header $EXT_PANEL_location_not_scanned; (3)");
  EXPECT_EQ(host_.audio.calls.size(), 1u);

  // The same node on the next frames, or a camera holding its focus: nothing.
  panels_.calls.clear();
  panel.Hover(&root, atPlanet, false);
  // The position is over empty space, but the last argument says the camera holds its focus, so
  // the planet stays shown. The same position with false switches to the system below.
  panel.Hover(&root, oVector4(5.0f, 0.0f, 5.0f, 1.0f), true);
  EXPECT_TRUE(panels_.calls.empty());
  EXPECT_EQ(panel.LastShown(), NodeOf(planet));

  // Empty space shows the system once.
  panel.Hover(&root, oVector4(5.0f, 0.0f, 5.0f, 1.0f), false);
  ASSERT_EQ(panels_.calls.size(), 3u);
  EXPECT_EQ(panels_.calls[0], "clear");
  EXPECT_EQ(panels_.calls[1], "hide popup");
  // Searching backwards from position 0 makes this a prefix test, so any row count passes.
  EXPECT_EQ(panels_.calls[2].rfind("configure ", 0), 0u);
  panel.Hover(&root, oVector4(6.0f, 0.0f, 5.0f, 1.0f), false);
  EXPECT_EQ(panels_.calls.size(), 3u);
  EXPECT_EQ(panel.LastShown(), nullptr);
  // Still the one sound from the planet: going back to the system adds none.
  EXPECT_EQ(host_.audio.calls.size(), 1u);
}

TEST_F(SystemMapInfoPanelTest, AnEmptyStartShowsTheSystemAndAStationListsItsShips) {
  StarBody* star = Star(nullptr, 0.3f);
  StationBody* station = Station(star, "Outpost");
  host_.ships = {{2, 77, oStringA("Heron")}};
  host_.activeShip = 1;
  SystemMapNode& root = Build(star);
  SystemMapInfoPanel panel(panels_, host_);

  // The first fill happens even with no node (nothing was shown yet).
  panel.ShowNodeInfo(nullptr);
  // The last shown node is null from the start, so comparing nodes alone would skip this fill and
  // leave the panel blank.
  EXPECT_EQ(panels_.calls.size(), 3u);

  // A screen point on the station shows it; one beside everything shows
  // nothing and keeps the station.
  panels_.calls.clear();
  // The expected screen x is 100 plus 1000 per map unit. The pick is made 10 to the side of it and
  // must still find the station.
  const float sx = 100.0f + 1000.0f * NodeOf(station)->Position().x();
  EXPECT_EQ(panel.SelectAtScreenPoint(&root, sx + 10.0f, 100.0f), NodeOf(station));
  ASSERT_EQ(panels_.calls.size(), 3u);
  EXPECT_EQ(panels_.calls[2], "configure " + std::to_string(panels_.rows.size()) + " ships 1");
  EXPECT_EQ(panels_.rows[0], "header Dock (7)");
  panels_.calls.clear();
  EXPECT_EQ(panel.SelectAtScreenPoint(&root, 5000.0f, 5000.0f), nullptr);
  EXPECT_TRUE(panels_.calls.empty());
  EXPECT_EQ(panel.LastShown(), NodeOf(station));
  EXPECT_EQ(host_.audio.calls, (std::vector<std::string>{"station 0"}));
}

TEST(StereoPanelTest, RemainingDistanceAlongTheViewAxis) {
  // Each case is the distance already covered, the focus distance and the expected rest: 4 of 10
  // leaves 6. A viewer behind the camera counts as having covered nothing, and one past the focus
  // has 0 left, never a negative rest.
  const float cases[][3] = {
      {-1.0f, 10.0f, 10.0f}, {0.0f, 10.0f, 10.0f}, {4.0f, 10.0f, 6.0f}, {10.0f, 10.0f, 0.0f}, {12.0f, 10.0f, 0.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(RemainingDistance(c[0], c[1]), c[2]) << c[0];
}

// With the camera at z -10 and the focus 10 ahead, a viewer at -7 has covered 3 and has 7 left,
// while one at -3 has exactly 3 left and hides the panel. The steps share one switch, so each
// starts from the state the previous one left, and a call is expected only when that state
// changes.
TEST(StereoPanelTest, AHeadNearTheFocusHidesThePanelAndMovingBackShowsIt) {
  FakePanels panels;
  StereoPanelSwitch panel;
  oMatrix44 camera = oMatrix44::Identity();
  camera.translation = oVector4(0.0f, 0.0f, -10.0f, 1.0f);  // looking along z at a focus 10 away
  struct Step {
    bool stereo;
    bool hasViewer;
    float viewerZ;
    std::vector<std::string> calls;
    bool state;
  };
  const Step steps[] = {
      {false, true, 7.5f, {}, true},                                         // no stereo mode: always shown
      {true, true, -4.0f, {}, true},                                         // 4 units from the focus
      {true, true, -2.5f, {"Hide"}, false},                                  // 2.5 left
      {true, true, -2.0f, {}, false},       {true, false, 0.0f, {}, false},  // no camera under the view name: unchanged
      {true, true, -7.0f, {"Show"}, true},  {true, true, -7.0f, {}, true},
      {true, true, -3.0f, {"Hide"}, false},  // exactly 3 left: not above 3
      {false, true, -3.0f, {"Show"}, true},  // the stereo mode ends
  };
  for (const Step& step : steps) {
    panels.calls.clear();
    const oVector4 viewer(0.0f, 0.0f, step.viewerZ, 1.0f);
    // A null viewer stands for a missing camera and must leave the state as it was, here hidden.
    panel.Update(step.stereo, step.hasViewer ? &viewer : nullptr, camera, 10.0f, panels);
    EXPECT_EQ(panels.calls, step.calls) << step.viewerZ;
    EXPECT_EQ(panel.State(), step.state) << step.viewerZ;
  }
}

}  // namespace
}  // namespace system_map_test
