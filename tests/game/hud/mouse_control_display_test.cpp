// The mouse control display's two markers: where they sit for the ship's
// transform and the deflection, when they are hidden, and what is sent
// while they show.
#include "game/hud/mouse_control_display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/input/input_control_table.h"
#include "engine/ui/ui_value.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/cockpit_ui.h"
#include "game/interfaces/indicator_panel.h"
#include "src/core/text/symbol.h"
#include "tests/game/frontend/frontend_fixture.h"

namespace mouse_control_display_test {

// Records what the display sends. The log mixes placements and descriptions so that a test can
// check their order, while places keeps the exact positions.
class Markers final : public IIndicatorPanel {
 public:
  void AddIndicators(int32_t kind, int32_t* ids, uint32_t count) override {
    // The id is 100 plus the kind, so ids 112 and 113 prove that kinds 12 and 13 were asked for.
    for (uint32_t i = 0; i < count; ++i) ids[i] = 100 + kind;
  }
  void PlaceIndicator(int32_t id, const oVector3d& p, bool visible) override {
    places.push_back({id, p, visible});
    log.push_back("place " + std::to_string(id) + (visible ? " shown" : " hidden"));
  }
  // Keeps the text and not the value itself; a stored reference would still count as live when
  // TearDown checks the pool.
  void UpdateIndicator(const UIValueRef& marker) override { log.push_back(frontend_test::DescribeValue(marker)); }
  void RemoveIndicator(int32_t) override {}
  void ReleaseIndicators(const int32_t* ids, uint32_t count) override {
    std::string line = "release";
    for (uint32_t i = 0; i < count; ++i) line += " " + std::to_string(ids[i]);
    log.push_back(line);
  }
  void UpdateIndicatorsList(const UIValueRef&) override {}
  // Hands over the log and starts a new one. It clears the positions too, so read places before
  // calling this.
  std::vector<std::string> Take() {
    places.clear();
    return std::exchange(log, {});
  }
  struct Place {
    int32_t id;
    oVector3d at;
    bool visible;
  };
  std::vector<Place> places;
  std::vector<std::string> log;
};

// Only the display mode matters to these tests. Modes 1 and 2 let the markers show and 3 hides
// them.
class Cockpit final : public ICockpitUI {
 public:
  bool IsPowered() const override { return true; }
  UIMovieProxy* GetExternalDataPanel() override { return nullptr; }
  UIMovieProxy* GetInternalDataPanel() override { return nullptr; }
  UIMovieProxy* GetInfoPanel() override { return nullptr; }
  UIMovieProxy* GetFuelScoopGauge() override { return nullptr; }
  UIMovieProxy* GetGaugePanel() override { return nullptr; }
  UIMovieProxy* GetHUDRing() override { return nullptr; }
  UIMovieProxy* GetServicesPanel() override { return nullptr; }
  int32_t GetDisplayMode() const override { return mode; }
  bool HasSelection() const override { return false; }
  bool IsPopupOpen() const override { return false; }
  void PowerOn() override {}
  void PowerOff() override {}
  bool ArePanelsPowered() const override { return true; }
  void ShowGalaxyMap() override {}
  void ShowSystemMap() override {}
  CockpitPanel* FindPanel(const oSymbol&) const override { return nullptr; }
  void RegisterPanel(CockpitPanel*) override {}
  void UnregisterPanel(CockpitPanel*) override {}
  void RegisterShieldDisplay(ShieldDisplay*) override {}
  void TriggerScreenEffect(bool, int32_t) override {}
  void SyncScreenMaterials() override {}
  const char* GetStateName() const override { return ""; }
  void RequestState(const char*) override {}
  void TakeOverFrom(const GameObjectHandle&) override {}
  void SetMirrorTarget(const GameObjectHandle&) override {}
  void SetScreensEnabled(bool) override {}
  int32_t mode = 1;
};

// Stands still at the origin, unrotated, until a test writes to its transform.
class Ship final : public ILocation {
 public:
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  BodyFrameLocation GetLocation() const override { return BodyFrameLocation(); }
  oMatrix44 transform = oMatrix44::Identity();
};

// Binds the display to fakes and to three real input controls, whose values the tests set
// directly. The display is declared last, so it is destroyed before the objects it was bound to.
class MouseControlDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(UIValuePool::Create(64));
    show = controls.GetControl("ShowMouseGUI");
    x = controls.GetControl("MouseControlDisplayX");
    y = controls.GetControl("MouseControlDisplayY");
    MouseControlDisplay::Sources sources;
    sources.markers = &markers;
    sources.cockpit = &cockpit;
    sources.own = &ship;
    sources.show = show;
    sources.x = x;
    sources.y = y;
    display.Bind(std::move(sources));
  }
  void TearDown() override {
    // Unbinding and dropping the control references come first, so that the count below covers
    // only values someone failed to let go. The count has to be taken before the pool is
    // destroyed.
    display.Unbind();
    show = x = y = InputControlRef();
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    oSymbolTable::ReleaseGlobal();
  }

  InputControlTable controls;
  InputControlRef show, x, y;
  Markers markers;
  Cockpit cockpit;
  Ship ship;
  MouseControlDisplay display;
};

TEST_F(MouseControlDisplayTest, TheMarkersAreRegisteredUnderTheirKindsAndGivenBackTogether) {
  EXPECT_EQ(display.CentreMarkerId(), 112);
  EXPECT_EQ(display.PointerMarkerId(), 113);
  // TearDown unbinds again after this, so a second Unbind must do no harm and must not release the
  // ids twice.
  display.Unbind();
  EXPECT_EQ(markers.Take(), (std::vector<std::string>{"release 112 113"}));
  EXPECT_EQ(display.CentreMarkerId(), -1);
}

TEST_F(MouseControlDisplayTest, AFullDeflectionPutsThePointerASixthOfTheDistanceOffTheCentre) {
  // The ship at (100, 0, 0) looking along +x, its x row along -z and its
  // y row along +y (rows of any length).
  ship.transform.rows[0] = oVector4(0.0f, 0.0f, -3.0f, 0.0f);
  ship.transform.rows[1] = oVector4(0.0f, 2.0f, 0.0f, 0.0f);
  // The length of 5 must not matter: normalised, the row is (1, 0, 0), and the centre lies 2000
  // along it from x = 100, at 2100.
  ship.transform.rows[2] = oVector4(5.0f, 0.0f, 0.0f, 0.0f);
  ship.transform.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  show->value = 1.0f;
  x->value = 1.0f;
  y->value = 1.0f;
  display.Tick();
  ASSERT_EQ(markers.places.size(), 2u);
  const oVector3d centre = markers.places[0].at;
  const oVector3d pointer = markers.places[1].at;
  EXPECT_EQ(markers.places[0].id, 112);
  EXPECT_NEAR(centre.x, 2100.0, 1e-3);
  EXPECT_NEAR(centre.y, 0.0, 1e-3);
  EXPECT_NEAR(centre.z, 0.0, 1e-3);
  // About 333.3 m along +row 0 and, y being negated, along -row 1.
  EXPECT_NEAR(pointer.x - centre.x, 0.0, 1e-3);
  // The offset is 2000 / 6 = 333.33 on each axis. An x of 1 goes along row 0, which normalises to
  // -z, and a y of 1 is negated and so goes against row 1, towards -y.
  EXPECT_NEAR(pointer.z - centre.z, -333.3333, 1e-2);
  EXPECT_NEAR(pointer.y - centre.y, -333.3333, 1e-2);
  // Both markers are placed before either is described, and the descriptions carry the negated y
  // as well.
  EXPECT_EQ(markers.Take(),
            (std::vector<std::string>{"place 112 shown", "place 113 shown", "{uid: 112u, xPos: 1, yPos: -1}",
                                      "{uid: 113u, xPos: 1, yPos: -1}"}));
}

// A zero row has no direction and a NaN would spread into the position, so both fall back to (0,
// 0, 1), which puts the centre at z = 2000 from the origin.
TEST_F(MouseControlDisplayTest, ARowThatCannotBeNormalisedCountsAsForward) {
  ship.transform.rows[2] = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  oVector3d centre, pointer;
  MouseControlDisplay::Places(ship.transform, 0.0f, 0.0f, &centre, &pointer);
  EXPECT_NEAR(centre.z, 2000.0, 1e-3);
  ship.transform.rows[2] = oVector4(NAN, 0.0f, 1.0f, 0.0f);
  MouseControlDisplay::Places(ship.transform, 0.0f, 0.0f, &centre, &pointer);
  EXPECT_NEAR(centre.z, 2000.0, 1e-3);
  EXPECT_FALSE(std::isnan(centre.x));
}

TEST_F(MouseControlDisplayTest, HidingSendsOneHiddenPairAndNothingUntilShownAgain) {
  const std::vector<std::string> hidden = {"place 112 hidden", "place 113 hidden"};
  // Never shown: nothing to hide.
  display.Tick();
  EXPECT_TRUE(markers.Take().empty());
  show->value = 1.0f;
  display.Tick();
  display.Tick();
  // Every frame, changed or not: two places and two descriptions each.
  EXPECT_EQ(markers.Take().size(), 8u);

  struct Case {
    const char* what;
    float show;
    int32_t mode;
  };
  // Each case breaks one condition and keeps the other: the flag goes while the mode still allows
  // showing, then the mode changes while the flag stays set.
  const Case hides[] = {{"the flag cleared", 0.0f, 1}, {"departing through the drive", 1.0f, 3}};
  for (const Case& c : hides) {
    SCOPED_TRACE(c.what);
    show->value = c.show;
    cockpit.mode = c.mode;
    display.Tick();
    EXPECT_EQ(markers.Take(), hidden);
    EXPECT_FALSE(display.Shown());
    // The hidden pair has already gone out, so a second hidden tick must send nothing.
    display.Tick();
    EXPECT_TRUE(markers.Take().empty());
    // Shows the markers again, so that the next case has something to hide. It also proves that
    // mode 2 allows showing and that hiding is not final.
    show->value = 1.0f;
    cockpit.mode = 2;
    display.Tick();
    EXPECT_EQ(markers.Take().size(), 4u);
    EXPECT_TRUE(display.Shown());
  }
}

}  // namespace mouse_control_display_test
