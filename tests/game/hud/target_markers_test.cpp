/*
 * Checks where the tracked, picked and target markers are placed and when they are hidden, using a
 * panel that writes each call as a line of text. Objects supplies the positions; a step runs
 * Update and then Tick, and takes the lines logged since the last take. The target marker also
 * needs SelectedTarget, whose own update makes it active; Tick then places it, or hides it and
 * makes it inactive. Markers keep their state from step to step, so a hidden one is not hidden
 * twice.
 */
#include "game/hud/target_markers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/ui/ui_value.h"
#include "game/hud/selected_target.h"
#include "game/interfaces/indicator_panel.h"
#include "src/core/text/symbol.h"
#include "tests/game/frontend/frontend_fixture.h"

namespace target_markers_test {

class Objects final : public ITargetMarkerSource {
 public:
  oVector3d OwnPosition() const override { return own; }
  bool TrackedObject(int32_t* relationship, oVector3d* position) const override {
    *relationship = trackedRelation;
    *position = trackedAt;
    return tracked;
  }
  // Picking the target itself counts as no picked object, and that is what hides the marker.
  bool PickedObject(int32_t* relationship, oVector3d* position) const override {
    *relationship = 2;
    *position = pickedAt;
    return picked && !pickedIsTarget;
  }
  bool TargetSphere(oVector3d* centre, double* r) const override {
    *centre = targetAt;
    *r = radius;
    return hasSphere;
  }
  oVector3d own{0.0, 0.0, 0.0};
  bool tracked = false;
  int32_t trackedRelation = 1;
  oVector3d trackedAt{0.0, 0.0, 50.0};
  bool picked = false;
  bool pickedIsTarget = false;
  oVector3d pickedAt{0.0, 10.0, 0.0};
  bool hasSphere = true;
  oVector3d targetAt{0.0, 0.0, 1000.0};
  double radius = 100.0;
};

class Markers final : public IIndicatorPanel {
 public:
  // Gives every marker its kind as its id, so the number in a log line tells which marker it is: 5
  // for the tracked object, 14 for the picked one.
  void AddIndicators(int32_t kind, int32_t* ids, uint32_t count) override {
    for (uint32_t i = 0; i < count; ++i) ids[i] = kind;
  }
  // Logs y and z cut to whole numbers and leaves x out, so positions in these tests differ in y or
  // z.
  void PlaceIndicator(int32_t id, const oVector3d& p, bool visible) override {
    log.push_back("place " + std::to_string(id) + " " + std::to_string(static_cast<int>(p.y)) + "," +
                  std::to_string(static_cast<int>(p.z)) + (visible ? " shown" : " hidden"));
  }
  void UpdateIndicator(const UIValueRef& marker) override { log.push_back(frontend_test::DescribeValue(marker)); }
  void RemoveIndicator(int32_t) override {}
  void ReleaseIndicators(const int32_t*, uint32_t) override {}
  void UpdateIndicatorsList(const UIValueRef&) override {}
  // Empties the log as it hands it over, so each check sees only the calls made since the one
  // before.
  std::vector<std::string> Take() { return std::exchange(log, {}); }
  std::vector<std::string> log;
};

using Log = std::vector<std::string>;

class TargetMarkersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(oSymbolTable::Acquire() != nullptr);
    ASSERT_TRUE(UIValuePool::Create(64));
    marked.Bind(&markers);
  }
  void TearDown() override {
    // The target has to let go of its UI values before the pool is checked for leftovers and
    // destroyed. Its destructor would be too late, as members are destroyed after TearDown.
    target.Reset();
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    oSymbolTable::ReleaseGlobal();
  }
  // The target gets no update in the tests that use this, so its marker is never active and adds
  // no lines to the log.
  Log Step() {
    marked.Update(objects);
    marked.Tick(objects, &target, 4);
    return markers.Take();
  }
  Objects objects;
  Markers markers;
  TargetMarkers marked;
  SelectedTarget target;
};

TEST_F(TargetMarkersTest, TheTrackedMarkerIsMadeOnceFollowsAndIsHiddenOnceItsObjectGoes) {
  EXPECT_EQ(Step(), Log{});
  objects.tracked = true;
  EXPECT_EQ(Step(), (Log{"{uid: 5u, relationship: 1}", "place 5 0,50 shown"}));
  EXPECT_EQ(Step(), (Log{"place 5 0,50 shown"}));
  objects.trackedRelation = 2;
  // The relationship is sent when the marker is made and when it changes, while the position goes
  // in every step.
  EXPECT_EQ(Step(), (Log{"{uid: 5u, relationship: 2}", "place 5 0,50 shown"}));
  objects.tracked = false;
  EXPECT_EQ(Step(), (Log{"place 5 0,0 hidden"}));
  EXPECT_EQ(Step(), Log{});
}

TEST_F(TargetMarkersTest, ThePickedMarkerShowsOnlyWhileThePickedObjectIsNotTheTarget) {
  objects.picked = true;
  objects.pickedIsTarget = true;
  EXPECT_EQ(Step(), Log{});
  objects.pickedIsTarget = false;
  EXPECT_EQ(Step(), (Log{"{uid: 14u, relationship: 2}", "place 14 10,0 shown"}));
  // The target itself is picked: hidden by the next tick.
  objects.pickedIsTarget = true;
  // Tick without Update is enough to hide the marker, so it asks for the picked object itself.
  marked.Tick(objects, &target, 4);
  EXPECT_EQ(markers.Take(), (Log{"place 14 0,0 hidden"}));
}

TEST_F(TargetMarkersTest, TheTargetMarkerSitsOnTheSphereUntilTheShipFliesIntoIt) {
  // The selected-target step activates the marker.
  class OneShip final : public ISelectedTargetSource {
   public:
    uint64_t Target() const override { return 3; }
    bool IsLocalWakeInSupercruise() const override { return false; }
    bool HardpointsDeployed() const override { return false; }
    float ScanProgress() const override { return 0.0f; }
    int32_t ScanLevel() const override { return 3; }
    // Distance is the only fact filled in, so changing it is how this test makes the target data
    // differ.
    void Gather(TargetFacts* out) const override { out->distance = distance; }
    void CruiseData(LocationInfo*, CruiseRecord*) const override {}
    void TellAudioTarget(uint64_t) override {}
    float distance = 900.0f;
  } ship;
  target.SetMarkerId(4);
  target.Update(0.0f, 0, false, ship, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(target.MarkerActive());
  struct Case {
    const char* name;
    double shipZ;
    Log log;
  };
  // The centre is at z = 1000 with radius 100, so from z = 0 the nearest point is 1000 - 100 =
  // 900. At 900 the ship is exactly 100 from the centre, which still counts as outside; at 950 it
  // is 50 away and inside. Hiding also makes the marker inactive, so flying back to 0 logs
  // nothing.
  const Case cases[] = {
      {"outside: the nearest point of the sphere", 0.0, {"place 4 0,900 shown"}},
      {"on the sphere", 900.0, {"place 4 0,900 shown"}},
      {"inside: hidden", 950.0, {"place 4 0,0 hidden"}},
      {"for good", 0.0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    objects.own.z = c.shipZ;
    marked.Tick(objects, &target, 4);
    EXPECT_EQ(markers.Take(), c.log);
  }
  // Changed target data activates it again.
  ship.distance = 800.0f;
  // The distance went from 900 to 800, which counts as changed data. The ship is back at z = 0
  // after the last case, so the marker returns to 900.
  target.Update(0.0f, 0, false, ship, nullptr, nullptr, nullptr, nullptr, nullptr);
  marked.Tick(objects, &target, 4);
  EXPECT_EQ(markers.Take(), (Log{"place 4 0,900 shown"}));
  // A target without a place or size hides it.
  objects.hasSphere = false;
  marked.Tick(objects, &target, 4);
  EXPECT_EQ(markers.Take(), (Log{"place 4 0,0 hidden"}));
  EXPECT_FALSE(target.MarkerActive());
}

}  // namespace target_markers_test
