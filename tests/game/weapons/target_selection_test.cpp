/*
 * Checks target selection on small hand-built contact lists, where the right answer can be read
 * off the positions, ids and flags. The pickers return an index into the list they are given, or
 * -1 when nothing fits, so an expected number there is a place and not an id. The aim point and
 * the contact levels are checked from tables in the same way. IdentificationMap carries state from
 * call to call, so its test feeds it frame by frame.
 */
#include "game/weapons/target_selection.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace target_selection_test {

using namespace TargetSelection;

TargetContact At(uint64_t id, float x, float y, float z) {
  TargetContact c;
  c.id = id;
  c.position = oVector4(x, y, z, 1.0f);
  c.signal = 1.0f;
  return c;
}

const oVector4 kEye(0.0f, 0.0f, 0.0f, 1.0f);
const oVector4 kForward(0.0f, 0.0f, 1.0f, 0.0f);

TEST(TargetSelection, TheContactNearestTheAxisBelowASixthIsAhead) {
  // Ratio = distance from the axis ÷ distance from the eye.
  const float onAxis = AheadRatio(kEye, kForward, oVector4(0.0f, 0.0f, 500.0f, 1.0f));
  EXPECT_EQ(onAxis, 0.0f);
  const float sixth = std::sin(std::asin(1.0f / 6.0f));
  // With sixth as the sine, z is the matching cosine, so the point lies exactly 100 m away and
  // 16.67 m off the axis: 16.67 / 100 = 1/6.
  const float z = std::sqrt(1.0f - sixth * sixth);
  EXPECT_NEAR(AheadRatio(kEye, kForward, oVector4(sixth * 100.0f, 0.0f, z * 100.0f, 1.0f)), 1.0f / 6.0f, 1e-6f);

  struct Case {
    const char* name;
    std::vector<TargetContact> contacts;
    uint64_t exclude;
    int32_t ahead;
  };
  TargetContact faint = At(4, 0.0f, 0.0f, 100.0f);
  faint.signal = 0.9f;
  TargetContact around = At(5, 0.0f, 50.0f, 10.0f);  // far off axis, but its rig holds the eye
  // The contact is about 51 m from the eye, inside these 100 m, so its ratio counts as 0 instead
  // of 50 / 51 = 0.98 and beats the other contact's 0.01.
  around.rigRadius = 100.0f;
  // In the first row 10 / 100.5 = 0.0995 loses to 0, though the winner is nine times as far away.
  // 20 / 102 = 0.196 is too wide, while 16 / 101.3 = 0.158 just fits. A contact straight behind is
  // also 0 m from the axis line, so that distance alone would not rule it out. An exclude of 0
  // matches no contact here.
  const Case cases[] = {
      {"on the axis wins", {At(1, 10.0f, 0.0f, 100.0f), At(2, 0.0f, 0.0f, 900.0f)}, 0, 1},
      {"at a sixth or more never", {At(1, 20.0f, 0.0f, 100.0f), At(2, 0.0f, 50.0f, 50.0f)}, 0, -1},
      {"just inside a sixth", {At(1, 16.0f, 0.0f, 100.0f)}, 0, 0},
      {"the target ship is skipped", {At(1, 0.0f, 0.0f, 100.0f), At(2, 5.0f, 0.0f, 100.0f)}, 1, 1},
      {"a faint contact is skipped", {faint}, 0, -1},
      {"straight behind never", {At(1, 0.0f, 0.0f, -100.0f)}, 0, -1},
      {"inside the rig radius: ratio 0", {At(1, 1.0f, 0.0f, 100.0f), around}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PickAhead(c.contacts, kEye, kForward, c.exclude), c.ahead);
  }
}

TEST(TargetSelection, CyclingGoesByObjectIdAndWraps) {
  // The ids are out of list order and the contacts share one position, so the id alone can decide
  // the sequence.
  std::vector<TargetContact> contacts = {At(30, 0, 0, 1), At(10, 0, 0, 1), At(20, 0, 0, 1)};
  contacts[0].standing = -80.0f;   // hostile, exactly at the bound
  contacts[2].standing = -79.9f;   // not hostile
  contacts[1].standing = -100.0f;  // hostile
  struct Case {
    uint64_t current;
    bool next;
    bool hostile;
    uint64_t selected;
  };
  // With hostile set, ids 10 and 30 remain: next from 10 jumps over 20 to 30, and from 30 both
  // directions lead to 10.
  const Case cases[] = {
      {0, true, false, 10},                                                  // no target ship: the lowest
      {0, false, false, 30},                                                 // no target ship: the highest
      {10, true, false, 20},  {20, true, false, 30}, {30, true, false, 10},  // wraps
      {10, false, false, 30},                                                // wraps back
      {20, false, false, 10}, {10, true, true, 30},                          // -80 taken, -79.9 skipped
      {30, true, true, 10},   {30, false, true, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.current) + (c.next ? " next" : " previous") + (c.hostile ? " hostile" : ""));
    const int32_t index = Cycle(contacts, c.current, c.next, c.hostile);
    ASSERT_GE(index, 0);
    EXPECT_EQ(contacts[index].id, c.selected);
  }
  contacts[1].signal = 0.5f;
  // contacts[1] is id 10, the lowest until now; as a faint contact it gives way to 20.
  EXPECT_EQ(contacts[Cycle(contacts, 0, true, false)].id, 20u);  // faint contacts are skipped
  EXPECT_EQ(Cycle({}, 0, true, false), -1);
}

TEST(TargetSelection, TheNearestHostilePrefersTheHostileSetThenThreatThenDeployment) {
  std::vector<TargetContact> contacts = {At(1, 0, 0, 100), At(2, 0, 0, 900), At(3, 0, 0, 500), At(4, 0, 0, 50)};
  for (TargetContact& c : contacts) c.hasControl = true;
  contacts[3].hasControl = false;  // nearest, but no control state
  const oVector4 ship = kEye;
  struct Case {
    const char* name;
    // Indices into contacts, not ids: {1, 2} means the contacts at 900 m and 500 m, so the nearer
    // one, index 2, is expected. Read as ids, they would give index 0 at 100 m.
    std::vector<uint32_t> hostiles;
    float threat[4];
    bool deployed[4];
    int32_t nearest;
  };
  // Index 0 is only 100 m away, yet a threat at 900 m or deployed hardpoints at 500 m win over it.
  // Index 3 at 50 m is passed over even in the last row, as it has no control state.
  const Case cases[] = {
      {"the hostile set", {1, 2}, {0, 0, 0, 0}, {false, false, false, false}, 2},
      {"a distant threat over a near contact", {}, {0, 1, 0, 0}, {false, false, false, false}, 1},
      {"deployed hardpoints next", {}, {0, 0, 0, 0}, {false, false, true, false}, 2},
      {"else the nearest with a control state", {}, {0, 0, 0, 0}, {false, false, false, false}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share the contacts, so both fields are written for all four each time; a threat
    // left from one row would decide the next.
    for (int i = 0; i < 4; ++i) {
      contacts[i].threat = c.threat[i];
      contacts[i].deployed = c.deployed[i];
    }
    EXPECT_EQ(NearestHostile(contacts, c.hostiles, ship), c.nearest);
  }
  // No contact with a control state: none.
  for (TargetContact& c : contacts) c.hasControl = false;
  EXPECT_EQ(NearestHostile(contacts, {}, ship), -1);
}

TEST(TargetSelection, SubsystemsCycleAndWrap) {
  const std::vector<uint64_t> list = {7, 8, 9};
  struct Case {
    uint64_t current;
    bool next;
    int32_t index;
  };
  const Case cases[] = {{9, true, 0},  {7, true, 1},  {0, true, 0},    // absent: the first
                        {7, false, 2}, {9, false, 1}, {0, false, 2}};  // absent: the last
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.current) + (c.next ? " next" : " previous"));
    EXPECT_EQ(CycleSubsystem(list, c.current, c.next), c.index);
  }
  // An empty list has no first or last entry to fall back on. In the repeated list below, 7 counts
  // as index 2, so next wraps to 0; counted from its first place it would give 1.
  EXPECT_EQ(CycleSubsystem({}, 7, true), -1);
  // The last place of a repeated entry counts.
  EXPECT_EQ(CycleSubsystem({7, 8, 7}, 7, true), 0);
}

// The aim point is turned towards the view's forward axis by the group's
// aim angle; a target behind the view gives none.
TEST(TargetSelection, TheFireGroupAimPointTurnsTowardsTheForwardAxis) {
  oMatrix44 view = oMatrix44::Identity();
  // The view stands off the origin, so an aim point worked out from the world origin would miss
  // the expected bearings.
  view.translation = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
  struct Case {
    float bearing;  // of the target from the forward axis, radians
    float angle;
    float aimed;  // the aim point's bearing
  };
  // The turn goes towards 0 from either side: 0.3 - 0.1 = 0.2 and -0.5 + 0.2 = -0.3. A target on
  // the axis stays there and is not turned past it to -0.1.
  const Case cases[] = {{0.3f, 0.1f, 0.2f}, {-0.5f, 0.2f, -0.3f}, {0.0f, 0.1f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bearing);
    const oVector4 target = view.translation + oVector4(std::sin(c.bearing), 0.0f, std::cos(c.bearing), 0.0f) * 200.0f;
    oVector4 aim;
    ASSERT_TRUE(FireGroupAimPoint(view, target, c.angle, &aim));
    const oVector4 d = aim - view.translation;
    EXPECT_NEAR(std::atan2(d.x(), d.z()), c.aimed, 1e-4f);
    EXPECT_NEAR(Length3f(ClearW(d)), 200.0f, 1e-2f);
    EXPECT_NEAR(d.y(), 0.0f, 1e-4f);
  }
  oVector4 aim;
  EXPECT_FALSE(FireGroupAimPoint(view, oVector4(10.0f, 0.0f, -50.0f, 1.0f), 0.1f, &aim));
  // This target is 50 m to the side and 0 m forward; being level with the view is refused just
  // like being behind it.
  EXPECT_FALSE(FireGroupAimPoint(view, oVector4(60.0f, 0.0f, 0.0f, 1.0f), 0.1f, &aim));  // square across
}

TEST(TargetSelection, ContactsStartAtTheirClassifiedLevel) {
  struct Case {
    const char* name;
    ContactFacts facts;
    int32_t level;
  };
  // Applies one setter to default facts, so a row differs from the plain ship only in what it
  // names.
  auto facts = [](auto set) {
    ContactFacts f;
    set(f);
    return f;
  };
  // 80 itself is not enough. FLT_MAX marks a signal that is not resolved, so it gives 0 despite
  // being above 80. A strength counts only if the radar knows the contact: 90 without that stays
  // at 0.
  const Case cases[] = {
      {"plain ship", ContactFacts(), 0},
      {"control flag", facts([](ContactFacts& f) { f.controlFirstFlag = true; }), 3},
      {"both identify flags", facts([](ContactFacts& f) { f.bothIdentifyFlags = true; }), 3},
      {"signal 80", facts([](ContactFacts& f) { f.radarKnows = true, f.signalStrength = 80.0f; }), 0},
      {"signal 80.5", facts([](ContactFacts& f) { f.radarKnows = true, f.signalStrength = 80.5f; }), 3},
      {"signal unresolved", facts([](ContactFacts& f) { f.radarKnows = true, f.signalStrength = FLT_MAX; }), 0},
      {"unknown to the radar", facts([](ContactFacts& f) { f.signalStrength = 90.0f; }), 0},
      {"police", facts([](ContactFacts& f) { f.police = true; }), 1},
      {"comms contact", facts([](ContactFacts& f) { f.commsContact = true; }), 1},
      {"listed pilot", facts([](ContactFacts& f) { f.listedPilot = true; }), 1},
      {"not a ship", facts([](ContactFacts& f) { f.isShip = false; }), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClassifyContact(c.facts), c.level);
  }
}

// Held in the sights, a contact reports 1, 2 and 3 in turn; the notice goes
// out once, when 3 is first stored; a non-ship keeps -1.
TEST(IdentificationMap, SightTimeRaisesTheLevelAndNoticesOnce) {
  IdentificationMap map;
  const float times[3] = {1.0f, 2.0f, 3.0f};
  // The false means that no notice is due, not that the call failed.
  ASSERT_FALSE(map.Report(5, 0));
  std::vector<int32_t> levels;
  int notices = 0;
  for (int frame = 0; frame < 40; ++frame) {
    const int32_t level = map.AddSightTime(5, 0.1f, times);
    if (level > 0 && map.Report(5, level)) ++notices;
    levels.push_back(map.Find(5)->level);
  }
  // Frame i ends after (i + 1) x 0.1 s, so frame 8 is at 0.9 s and frame 10 at 1.1 s. Frames 9, 19
  // and 29 land on the thresholds, where rounding of the summed time decides, and are not checked.
  EXPECT_EQ(levels[8], 0);
  EXPECT_EQ(levels[10], 1);
  EXPECT_EQ(levels[20], 2);
  EXPECT_EQ(levels[30], 3);
  EXPECT_EQ(notices, 1);
  EXPECT_FALSE(map.Report(5, 2));  // levels only rise
  EXPECT_EQ(map.Find(5)->level, 3);

  map.MarkNotShip(6);
  // A non-ship is outside the rule that levels rise: even a report of 3 leaves it at -1.
  EXPECT_FALSE(map.Report(6, 3));
  EXPECT_EQ(map.Find(6)->level, -1);
  EXPECT_EQ(map.Find(7), nullptr);

  // The predicate picks the entries to remove, not those to keep.
  map.Prune([](uint64_t id, const IdentificationMap::Entry&) { return id == 6; });
  EXPECT_FALSE(map.Contains(6));
  EXPECT_TRUE(map.Contains(5));
}

}  // namespace target_selection_test
