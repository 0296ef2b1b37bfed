// The gunsight markers: merging on screen (same kind and mixed kinds, in
// entry order), the boresight takeover near the convergence point, the
// marker ids (asked for, given back, asked again when none was free), the
// updates sent only on a change (state 12 every frame), the lead points of
// the leading and trailing modes and of guided munitions, and the nose
// cone of the lock-free charge.
#include "game/hud/gunsight_markers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/ui/ui_value.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/indicator_panel.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/text/symbol.h"
#include "tests/game/frontend/frontend_fixture.h"

namespace gunsight_markers_test {

// A pinhole view: x/z and y/z for points ahead.
struct View final : IHudView {
  // Points level with the eye or behind it are refused, which also keeps the division from meeting
  // zero. At z = 1000, 20 m sideways is 0.02 screen units, the scale the merging tests rely on.
  bool Project(oVector4 p, float* x, float* y) const override {
    if (p.z() <= 0.0f) return false;
    *x = p.x() / p.z();
    *y = p.y() / p.z();
    return true;
  }
};

// Records the panel calls as text lines, so a test can check both their content and their order.
class Markers final : public IIndicatorPanel {
 public:
  void AddIndicators(int32_t kind, int32_t* ids, uint32_t count) override {
    for (uint32_t i = 0; i < count; ++i) {
      // The count drops on each ask and the comparison sees the value before the drop. With
      // full[15] = 1 the first ask gets -1, the second sees 0 and is given an id, and later asks
      // see negative values and succeed as well.
      if (full.count(kind) != 0 && full[kind]-- > 0) {
        ids[i] = -1;
        continue;
      }
      // Ids rise from 1 and are not reused after a release, so a marker that comes back is
      // recognisable by its new number. A refused ask uses up no number.
      ids[i] = next++;
      log.push_back("add " + std::to_string(kind) + " " + std::to_string(ids[i]));
    }
  }
  // Logs the batch, then lets the base class split it into AddIndicators calls, which is why a
  // "list" line comes before its "add" lines.
  void AddIndicatorList(const IndicatorRequest* requests, uint32_t count) override {
    log.push_back("list " + std::to_string(count));
    IIndicatorPanel::AddIndicatorList(requests, count);
  }
  // Coordinates are rounded to whole units, so small float errors do not change the expected text.
  void PlaceIndicator(int32_t id, const oVector3d& p, bool visible) override {
    log.push_back("place " + std::to_string(id) + " " + std::to_string(std::lround(p.x)) + "," +
                  std::to_string(std::lround(p.y)) + "," + std::to_string(std::lround(p.z)) +
                  (visible ? " shown" : " hidden"));
  }
  void UpdateIndicator(const UIValueRef&) override {}
  void RemoveIndicator(int32_t) override {}
  void ReleaseIndicators(const int32_t* ids, uint32_t count) override {
    for (uint32_t i = 0; i < count; ++i) log.push_back("release " + std::to_string(ids[i]));
  }
  void UpdateIndicatorsList(const UIValueRef& list) override { log.push_back(frontend_test::DescribeValue(list)); }
  // Empties the log while returning it, so each caller sees just the calls made since the last
  // Take.
  std::vector<std::string> Take() { return std::exchange(log, {}); }
  std::vector<std::string> log;
  std::map<int32_t, int> full;  // kinds with no free id for that many asks
  int32_t next = 1;
};

using Log = std::vector<std::string>;

bool Has(const Log& log, const std::string& line) {
  for (const std::string& l : log) {
    if (l == line) return true;
  }
  return false;
}

// Sets the range point alone; the lead and target points keep their defaults, which count as
// absent.
Gunsight::LeadPoints RangeAt(float x, float y, float z) {
  Gunsight::LeadPoints p;
  p.range = oVector4(x, y, z);
  return p;
}

class GunsightMarkersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(oSymbolTable::Acquire() != nullptr);
    ASSERT_TRUE(UIValuePool::Create(256));
    // Binding uses up ids 1, 2 and 3 for the boresight markers of kinds 8, 0 and 1. The first
    // marker an entry obtains in these tests is therefore 4, and the Take that follows drops the
    // binding calls from the log.
    gunsight.Bind(&markers);
    markers.Take();
  }
  void TearDown() override {
    // The entries are a fixture member and would outlive the pool, so they are emptied before the
    // live values are counted and the pool is destroyed.
    entries.Clear();
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    oSymbolTable::ReleaseGlobal();
  }
  // The default state 3 is the lowest at which a lead marker is shown, so tests that do not care
  // about states get visible markers.
  void Add(int32_t kind, bool targetMarker = false, int32_t state = 3) {
    WeaponEntry e;
    e.gunsightKind = kind;
    e.hasTargetMarker = targetMarker;
    e.current.state = state;
    entries.Append(e);
  }
  // One frame: the eye 2 m up and 5 m back in a ship at the origin facing
  // +z, no weapons target; each entry placed from its points.
  Log Frame(const std::vector<Gunsight::LeadPoints>& points, float percent = 0.0f) {
    gunsight.BeginFrame(oVector4(0.0f, 2.0f, 5.0f), oMatrix44::Identity(), false, oVector4(0.0f, 0.0f, 0.0f));
    std::vector<bool> flags(entries.Count(), true);
    // Eight slots bound the number of entries a test may add.
    bool updated[8] = {};
    for (uint32_t i = 0; i < entries.Count(); ++i) {
      const int32_t state = entries[i].current.state;
      // Last frame's values move to previous before Place writes the new ones into current, so
      // Finish has both at hand.
      entries[i].previous = entries[i].current;
      entries[i].current.state = state;
      gunsight.Place(&entries[i], points[i], percent, false, &view);
      updated[i] = true;
    }
    gunsight.Finish(&entries, updated);
    return markers.Take();
  }

  Markers markers;
  View view;
  GunsightMarkers gunsight;
  oArray<WeaponEntry> entries;
};

TEST_F(GunsightMarkersTest, BindingObtainsTheThreeBoresightMarkersInOneList) {
  GunsightMarkers other;
  other.Bind(&markers);
  // The ids start at 4 because the fixture's own gunsight already holds 1 to 3.
  EXPECT_EQ(markers.Take(), (Log{"list 3", "add 8 4", "add 0 5", "add 1 6"}));
  EXPECT_EQ(other.Boresight8().id, 4);
  EXPECT_EQ(other.Boresight0().id, 5);
  EXPECT_EQ(other.Boresight1().id, 6);
}

TEST_F(GunsightMarkersTest, RangeMarkersOfOneKindMergeInEntryOrderAtTheirWeightedMean) {
  // 0.02 screen units apart, then 0.03 from the first pair's mean.
  Add(0);
  Add(0);
  Add(0);
  // The first two meet at x = 10 with weight 2, which is 0.01 on screen. The third, at 0.04, is
  // 0.03 away and still joins: (10 * 2 + 40) / 3 = 20. A plain mean of the last step would give
  // 25, so the result shows that weights are counted.
  const Log log = Frame({RangeAt(0, 100, 1000), RangeAt(20, 100, 1000), RangeAt(40, 100, 1000)});
  EXPECT_TRUE(entries[0].current.range.visible);
  EXPECT_FALSE(entries[1].current.range.visible);
  EXPECT_FALSE(entries[2].current.range.visible);
  EXPECT_FLOAT_EQ(entries[0].current.range.world.x(), 20.0f);
  EXPECT_FLOAT_EQ(entries[0].current.range.weight, 3.0f);
  // A range marker of weapon kind 0 is asked for as panel kind 9. The entries merged into the
  // first one ask for nothing and keep -1.
  EXPECT_TRUE(Has(log, "add 9 4")) << ::testing::PrintToString(log);
  EXPECT_TRUE(Has(log, "place 4 20,100,1000 shown"));
  EXPECT_EQ(entries[1].rangeMarkerId, -1);
}

TEST_F(GunsightMarkersTest, RangeMarkersOfDifferentKindsStayAndMeet) {
  Add(0);
  Add(2);
  // Kinds 0 and 2 are 0.01 apart, so both move to the mean x = 5, but each stays visible under its
  // own id because their symbols differ.
  const Log log = Frame({RangeAt(0, 100, 1000), RangeAt(10, 100, 1000)});
  EXPECT_TRUE(entries[0].current.range.visible);
  EXPECT_TRUE(entries[1].current.range.visible);
  EXPECT_FLOAT_EQ(entries[0].current.range.world.x(), 5.0f);
  EXPECT_FLOAT_EQ(entries[1].current.range.world.x(), 5.0f);
  EXPECT_TRUE(Has(log, "place 4 5,100,1000 shown")) << ::testing::PrintToString(log);
  EXPECT_TRUE(Has(log, "place 5 5,100,1000 shown"));
  // Markers apart from each other stay apart.
  entries.Clear();
  Add(0);
  Add(0);
  // At 0.04 screen units the pair is too far apart to merge, whereas 0.03 was still close enough
  // in the test above.
  Frame({RangeAt(0, 100, 1000), RangeAt(40, 100, 1000)});
  EXPECT_TRUE(entries[1].current.range.visible);
  EXPECT_FLOAT_EQ(entries[0].current.range.world.x(), 0.0f);
}

TEST_F(GunsightMarkersTest, ARangeMarkerNearTheConvergencePointHandsOverToItsKindsBoresight) {
  // The convergence point is 500 m ahead at eye height: (0, 2, 500).
  Add(0);
  Add(2);
  // Half a metre above the convergence point is about 0.06 degrees off the line from the eye, well
  // inside the cone.
  const Log log = Frame({RangeAt(0, 2.5f, 500), RangeAt(0, 2.5f, 500)}, 0.25f);
  EXPECT_FALSE(entries[0].current.range.visible);
  EXPECT_TRUE(entries[1].current.range.visible);  // kind 2 keeps its own
  EXPECT_TRUE(gunsight.Boresight0().current.active);
  EXPECT_EQ(gunsight.Boresight0().current.state, 3);
  EXPECT_FLOAT_EQ(gunsight.Boresight0().current.percent, 0.25f);
  EXPECT_FALSE(gunsight.Boresight1().current.active);
  // All three boresight markers are placed at the convergence point, the inactive ones hidden, so
  // the place lines differ only in id and visibility.
  EXPECT_TRUE(Has(log, "place 2 0,2,500 shown")) << ::testing::PrintToString(log);
  EXPECT_TRUE(Has(log, "place 3 0,2,500 hidden"));
  EXPECT_TRUE(Has(log, "place 1 0,2,500 hidden"));
  // Both updates travel in one list, the entry's marker before the boresight. Id 4 belongs to the
  // second entry, since the first handed over its marker and asked for none.
  EXPECT_TRUE(Has(log,
                  "[{uid: 4u, state: 3, percent: 0.25, hit: false}, {uid: 2u, state: 3, percent: 0.25, hit: "
                  "false}]"));
  // Outside the cone (cosine 0.999, about 2.56 degrees) it stays a range
  // marker; the boresight goes dark.
  const Log later = Frame({RangeAt(0, 30, 500), RangeAt(0, 30, 500)}, 0.25f);
  EXPECT_TRUE(entries[0].current.range.visible);
  EXPECT_FALSE(gunsight.Boresight0().current.active);
  EXPECT_TRUE(Has(later, "place 2 0,2,500 hidden"));
}

TEST_F(GunsightMarkersTest, IdsComeAndGoWithTheMarkersAndOnlyChangesAreSent) {
  Add(0, false, 12);
  Gunsight::LeadPoints lead;
  lead.lead = oVector4(0.0f, 100.0f, 1000.0f);
  // Panel kind 15 is what a lead marker of weapon kind 0 is asked for as.
  markers.full[15] = 1;  // no free lead marker the first time
  Log log = Frame({lead});
  // A refused ask leaves -1 in the entry, and that is what makes the next frame ask again.
  EXPECT_EQ(entries[0].leadMarkerId, -1);
  log = Frame({lead});
  EXPECT_EQ(entries[0].leadMarkerId, 4);
  EXPECT_TRUE(Has(log, "add 15 4"));
  // Working (12): sent every frame even when nothing changed.
  log = Frame({lead});
  EXPECT_TRUE(Has(log, "[{uid: 4u, state: 12, percent: 0, hit: false}]")) << ::testing::PrintToString(log);
  EXPECT_FALSE(Has(log, "place 4 0,100,1000 shown"));  // not moved
  // The first frame after the state change may still send an update, so its log is dropped; the
  // second must not mention id 4 at all.
  entries[0].current.state = 3;
  Frame({lead});
  log = Frame({lead});
  for (const std::string& line : log) EXPECT_EQ(line.find("uid: 4u"), std::string::npos) << line;
  // No lead point: the marker is hidden and its id given back, before any
  // request.
  log = Frame({Gunsight::LeadPoints()});
  EXPECT_EQ(entries[0].leadMarkerId, -1);
  EXPECT_TRUE(Has(log, "release 4"));
  // A lead marker below state 3 is not shown.
  entries[0].current.state = 2;
  Frame({lead});
  EXPECT_FALSE(entries[0].current.lead.visible);
  // Rebuilding the entries gives every id back.
  entries[0].current.state = 3;
  // The marker gets id 5: 4 was given back and the hidden frame in between asked for none. Frame
  // has already taken its own log, so the release is the one line left for the check below.
  Frame({lead});
  gunsight.ReleaseEntries(&entries);
  EXPECT_EQ(markers.Take(), (Log{"release 5"}));
}

TEST_F(GunsightMarkersTest, LeadAndTargetMarkersTogetherReadAsFullyLinedUp) {
  Add(0, true);
  Gunsight::LeadPoints p;
  p.lead = oVector4(0.0f, 100.0f, 1000.0f);
  p.target = oVector4(10.0f, 100.0f, 1000.0f);
  // Lead and target are 0.01 screen units apart, close enough for the percentage to be raised from
  // the 0.3 passed in to 1. At x = 100 they are 0.1 apart and the 0.3 stands.
  Frame({p}, 0.3f);
  EXPECT_TRUE(entries[0].current.target.visible);
  EXPECT_FLOAT_EQ(entries[0].current.percent, 1.0f);
  p.target = oVector4(100.0f, 100.0f, 1000.0f);
  Frame({p}, 0.3f);
  EXPECT_FLOAT_EQ(entries[0].current.percent, 0.3f);
}

TEST(GunsightLead, TheModesPlaceLeadTargetAndRangeMarkers) {
  // The aim target 1 km ahead crossing at 100 m/s; shots at 1 km/s.
  Gunsight::LeadInputs base;
  base.eye = oVector4(0.0f, 2.0f, 0.0f);
  base.aimHasLocation = true;
  base.aimPosition = oVector4(0.0f, 0.0f, 1000.0f);
  base.aimVelocity = oVector4(100.0f, 0.0f, 0.0f);
  base.hasProjectile = true;
  base.shotSpeed = 1000.0f;
  // The shot meets the target after t seconds, where 1000² + (100t)² = (1000t)². That gives t =
  // 1000 / sqrt(1000² - 100²), about 1.005 s, and a sideways travel of about 100.5 m.
  const float lead = 100.0f * 1000.0f / std::sqrt(1000.0f * 1000.0f - 100.0f * 100.0f);
  // NaN in an expected point means that the mode gives no such marker.
  const float n = NAN;
  struct Case {
    const char* name;
    void (*change)(Gunsight::LeadInputs*);
    float leadAt[3], targetAt[3], rangeAt[3];
  } cases[] = {
      {"leading", [](Gunsight::LeadInputs*) {}, {n, n, n}, {n, n, n}, {-lead, 0, 1000}},
      {"trailing", [](Gunsight::LeadInputs* in) { in->trailing = true; }, {n, n, n}, {lead, 0, 1000}, {0, 0, 1000}},
      {"beam",
       [](Gunsight::LeadInputs* in) {
         in->hasProjectile = false;
         in->shotSpeed = 0.0f;
       },
       {0, 0, 1000},
       {n, n, n},
       {0, 0, 1000}},
      {"guided, half charged",
       [](Gunsight::LeadInputs* in) {
         in->guided = true;
         // At half charge the lead point lies midway between eye height (y = 2) and the target (y
         // = 0), hence y = 1.
         in->charge = 0.05f;
       },
       {0, 1, 1000},
       {n, n, n},
       {n, n, n}},
      {"trailing without an aim target",
       [](Gunsight::LeadInputs* in) {
         in->trailing = true;
         // The aim position is still filled in, but the flag decides: the range marker falls back
         // to 500 m straight ahead.
         in->aimHasLocation = false;
       },
       {n, n, n},
       {n, n, n},
       {0, 0, 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case changes a fresh copy, so no setting carries over to the next.
    Gunsight::LeadInputs in = base;
    c.change(&in);
    const Gunsight::LeadPoints p = Gunsight::Lead(in);
    const oVector4 got[3] = {p.lead, p.target, p.range};
    const float* want[3] = {c.leadAt, c.targetAt, c.rangeAt};
    for (int k = 0; k < 3; ++k) {
      const float xyz[3] = {got[k].x(), got[k].y(), got[k].z()};
      for (int a = 0; a < 3; ++a) {
        // NaN is not near anything, itself included, so absent points need a check of their own.
        if (std::isnan(want[k][a])) {
          EXPECT_TRUE(std::isnan(xyz[a])) << k << " " << a;
        } else {
          EXPECT_NEAR(xyz[a], want[k][a], 0.05f) << k << " " << a;
        }
      }
    }
  }
}

TEST(GunsightCone, TheWeaponsTargetWithinOneRadianOfTheNose) {
  const oMatrix44 own = oMatrix44::Identity();
  struct Case {
    bool placed;
    float angle;  // about the up axis, radians
    float distance;
    bool inside;
  } cases[] = {
      {true, 0.0f, 800.0f, true},   {true, 0.9f, 800.0f, true}, {true, 1.1f, 800.0f, false},
      {true, 3.0f, 800.0f, false},  {true, 0.0f, 0.0f, true},  // at the ship itself: the nose
      {false, 0.0f, 800.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    // Sine goes to x and cosine to z, so angle 0 lies on the +z nose and the target stays level
    // with the ship.
    const oVector4 target(std::sin(c.angle) * c.distance, 0.0f, std::cos(c.angle) * c.distance);
    EXPECT_EQ(Gunsight::TargetInCone(own, c.placed, target), c.inside);
  }
}

struct Views final : IViewHeadTransform {
  void SetHeadTransform(const char*, const oMatrix44&) override {}
  // Answers for the ship's stack alone and passes the world x and y through, so a test can tell
  // that the point arrived unchanged.
  bool ProjectToScreen(const char* stack, oVector4 world, float* x, float* y) const override {
    if (std::string(stack) != "ShipView") return false;
    *x = world.x();
    *y = world.y();
    return true;
  }
};

// The default stack name is the one answer that varies here; the lookups find nothing and
// registering is refused.
struct Stacks final : ICameraStackService {
  ICameraStack* FindStack(const oStringA&) const override { return nullptr; }
  ICameraStack* FindStack(const char*) const override { return nullptr; }
  const oMatrix44* CameraTransform(const oStringA&) const override { return nullptr; }
  const oMatrix44* CameraTransform(const char*) const override { return nullptr; }
  bool RegisterStack(ICameraStack*) override { return false; }
  void UnregisterStack(ICameraStack*) override {}
  const oStringA& DefaultStackName() const override { return name; }
  void SetCameraTransformRecord(const oMatrix44&) override {}
  oStringA name;
};

TEST(GunsightView, TheCockpitViewProjectsThroughTheDefaultStack) {
  ASSERT_TRUE(oSymbolTable::Acquire() != nullptr);
  Views views;
  Stacks stacks;
  float x = 0.0f, y = 0.0f;
  stacks.name = oStringA("ShipView");
  EXPECT_TRUE(HudPanelView(&views, &stacks).Project(oVector4(0.25f, 0.75f, 9.0f), &x, &y));
  EXPECT_FLOAT_EQ(x, 0.25f);
  EXPECT_FLOAT_EQ(y, 0.75f);
  // The view asks for a projection by the default stack's name, so switching the name is enough to
  // make it fail.
  stacks.name = oStringA("MapView");  // another stack's camera is active
  EXPECT_FALSE(HudPanelView(&views, &stacks).Project(oVector4(0.25f, 0.75f, 9.0f), &x, &y));
  // With either service missing, Project reports false instead of using the null pointer.
  EXPECT_FALSE(HudPanelView(nullptr, &stacks).Project(oVector4(0.25f, 0.75f, 9.0f), &x, &y));
  EXPECT_FALSE(HudPanelView(&views, nullptr).Project(oVector4(0.25f, 0.75f, 9.0f), &x, &y));
  oSymbolTable::ReleaseGlobal();
}

}  // namespace gunsight_markers_test
