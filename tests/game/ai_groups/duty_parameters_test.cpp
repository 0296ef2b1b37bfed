/*
 * Tests DutyParameters, which keeps one map per kind of duty from a group member to its record,
 * marks changed maps with bits and hands duties to a host. The recording host turns each hand-off
 * into a line of text, and its `state` decides whether a call is ignored, stored or stored and
 * handed over. Two paths are compared throughout: the direct hand-off from a Set call and the
 * later push of all records by Distribute. The same records also travel through bit streams, as
 * whole maps or single calls, where input that is refused has to leave the receiving map
 * untouched. Streams are written, rewound and then read in the same order.
 */
#include "game/ai_groups/duty_parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/replication/replication_stream.h"
#include "game/ai_groups/duty_map_variable.h"
#include "src/core/serialisation/bit_stream.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/context_stream.h"

namespace duty_parameters_test {

// Records every hand-off as a line: "<kind> <member> <values...>".
class RecordingHost final : public DutyParameterHost {
 public:
  // The tests use three values: 0 makes Set and Clear do nothing, 5 lets them store without a
  // hand-off, and 8 does both.
  int32_t OwnerState() const override { return state; }
  void MarkOwnerDirty() override { ++dirty; }
  // Docking and launch share this hand-off and differ in `kind`. The target is left out of the
  // line, so a test that cares about it must look at the record.
  void HandDocking(DutyKind kind, const GameObjectHandle& member, const ParametersForDutiesForGroup_Docking& v,
                   bool disabled) override {
    Line(kind == DutyKind::kLaunch ? "Launch" : "Docking", member,
         "w=" + F(v.weight) + " stage=" + std::to_string(v.stage) + D(disabled));
  }
  void HandFormation(const GameObjectHandle& member, const ParametersForDutiesForGroup_Formation& v,
                     bool disabled) override {
    Line("Formation", member, "w=" + F(v.weight) + D(disabled));
  }
  // The target is unnamed and not recorded; slot and weight are what tell the attack lines apart.
  void HandAttack(const GameObjectHandle& member, uint32_t slot, const GameObjectHandle&, float weight,
                  bool disabled) override {
    Line("Attack", member, "slot=" + std::to_string(slot) + " w=" + F(weight) + D(disabled));
  }
  void HandWingman(const GameObjectHandle& member, const ParametersForDutiesForGroup_Wingman& v,
                   bool disabled) override {
    Line("Wingman", member, "w=" + F(v.weight) + D(disabled));
  }
  void HandPatrol(const GameObjectHandle& member, const ParametersForDutiesForGroup_Patrol& v,
                  DutyOffer offer) override {
    Line("Patrol", member, "w=" + F(v.weight) + O(offer));
  }
  void HandFlee(const GameObjectHandle& member, const ParametersForDutiesForGroup_Flee& v, DutyOffer offer) override {
    Line("Flee", member, "w=" + F(v.weight) + O(offer));
  }
  // A null reaction means that no value is handed over, as the push does; a direct SetReact passes
  // one, which adds "value=" to the line.
  void HandReact(const GameObjectHandle& member, float weight, DutyOffer offer, const float* reaction) override {
    Line("React", member, "w=" + F(weight) + O(offer) + (reaction != nullptr ? " value=" + F(*reaction) : ""));
  }
  // `withValues` separates the direct call from the push in the same way. The first of the two
  // values is printed as the sign that they came along.
  void HandMining(const GameObjectHandle& member, const ParametersForDutiesForGroup_Mining& v, DutyOffer offer,
                  bool withValues) override {
    Line("Mining", member, "w=" + F(v.weight) + O(offer) + (withValues ? " values=" + F(v.miningValueA) : ""));
  }
  void HandCruise(const GameObjectHandle& member, const ParametersForDutiesForGroup_Cruise& v,
                  DutyOffer offer) override {
    Line("Cruise", member, "w=" + F(v.weight) + O(offer));
  }
  void HandPlayerControl(const GameObjectHandle& member, float weight, DutyOffer offer) override {
    Line("PlayerControl", member, "w=" + F(weight) + O(offer));
  }
  // The kind is written as its number, so erasing attack slot 2 of member 0 reads "Erase m0 3/2".
  void EraseDuty(DutyKind kind, const GameObjectHandle& member, uint32_t slot) override {
    Line("Erase", member, std::to_string(static_cast<uint32_t>(kind)) + "/" + std::to_string(slot));
  }

  // Empties the record as it returns it, so each call sees what came since the last one. Tests
  // also call it just to discard the lines of their preparation.
  std::vector<std::string> TakeLines() {
    std::vector<std::string> out;
    out.swap(lines);
    return out;
  }
  std::vector<GameObjectHandle> names;  // index = the name's number
  std::vector<std::string> lines;
  // Starts at 8, so tests get hand-offs unless they lower it.
  int32_t state = 8;
  int dirty = 0;

 private:
  static std::string F(float v) {
    char text[32];
    // %g drops trailing zeros: 2.0f becomes "2" and 0.5f becomes "0.5", which is how the expected
    // lines are written.
    std::snprintf(text, sizeof text, "%g", v);
    return text;
  }
  static std::string D(bool disabled) { return disabled ? " disabled" : ""; }
  static std::string O(DutyOffer offer) {
    // "leave" is the third answer: the duty is neither offered nor withdrawn.
    return offer == DutyOffer::kOffer ? " offer" : offer == DutyOffer::kWithdraw ? " withdraw" : " leave";
  }
  void Line(const char* kind, const GameObjectHandle& member, const std::string& rest) {
    // A handle that is not among `names` shows as "?", so a hand-off for the wrong member fails
    // the comparison instead of passing unnoticed.
    std::string name = "?";
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == member) name = "m" + std::to_string(i);
    }
    lines.push_back(std::string(kind) + " " + name + " " + rest);
  }
};

using HandleStream = test_support::ContextStream;

class DutyParametersTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    ObjectPrototype& prototype = Prototype("Member", {});
    for (int i = 0; i < 4; ++i) host_.names.push_back(factory_->CreateFromPrototype(prototype, false, {}));
  }
  void TearDown() override {
    // The handles are let go before the world that their objects belong to is torn down.
    host_.names.clear();
    ObjectWorld::TearDown();
  }
  const GameObjectHandle& M(int i) const { return host_.names[static_cast<size_t>(i)]; }

  RecordingHost host_;
};

using Lines = std::vector<std::string>;

// A weight of zero or less means different things with and without a record, so the same call is
// made in both situations.
TEST_F(DutyParametersTest, ANonPositiveWeightNeverMakesARecordButUpdatesOneThatExists) {
  DutyParameters p(&host_);
  // No record yet: the call must leave no trace, neither a change bit nor a dirty mark nor a
  // hand-off.
  p.SetDocking(DutyKind::kDocking, -1.0f, M(0), M(1), 0, false);
  EXPECT_EQ(p.RecordCount(DutyKind::kDocking), 0u);
  EXPECT_EQ(p.ChangedMaps(), 0u);
  EXPECT_TRUE(host_.TakeLines().empty());
  EXPECT_EQ(host_.dirty, 0);

  p.SetDocking(DutyKind::kDocking, 2.0f, M(0), M(1), 3, false);
  EXPECT_EQ(host_.TakeLines(), Lines({"Docking m0 w=2 stage=3"}));
  p.SetDocking(DutyKind::kDocking, -1.0f, M(0), M(1), 3, false);
  ASSERT_NE(p.Docking().Find(M(0)), nullptr);
  EXPECT_EQ(p.Docking().Find(M(0))->value.weight, -1.0f);
  // Flush returns the bits gathered so far and clears them, so the next check reads 0.
  EXPECT_EQ(p.Flush(), DutyChangeBit(DutyKind::kDocking));
  EXPECT_EQ(p.ChangedMaps(), 0u);
  // Drops the line of the direct hand-off, leaving the push alone to be compared.
  host_.TakeLines();
  p.Distribute();  // the push hands a negative weight over disabled
  EXPECT_EQ(host_.TakeLines(), Lines({"Docking m0 w=-1 stage=3 disabled"}));

  // Weight 0 for a member with a record stores the 0 and sets the bit.
  p.SetWingman(1.0f, M(2), M(0), false);
  p.SetWingman(0.0f, M(2), M(0), false);
  EXPECT_EQ(p.Wingman().Find(M(2))->value.weight, 0.0f);
  EXPECT_EQ(p.ChangedMaps(), DutyChangeBit(DutyKind::kWingman));
}

// Walks one object through the owner's states 0, 5 and 8, so that what was stored before
// activation is still there for the push.
TEST_F(DutyParametersTest, BeforeTheOwnerIsLiveSetsOnlyStoreAndThePushAtActivationMakesTheDuties) {
  DutyParameters p(&host_);
  host_.state = 0;  // not replicated yet: nothing at all
  p.SetAttack(1.0f, M(0), M(1), 0, false);
  p.SetPlayerControlWeight(1.0f, M(0));
  EXPECT_EQ(p.RecordCount(DutyKind::kAttack), 0u);
  EXPECT_FALSE(p.IsPlayerControlPending());

  host_.state = 5;  // going live: records only
  const float away[3] = {1, 2, 3};
  p.SetFlee(0.5f, away, M(0), false);
  p.SetAttack(1.0f, M(0), M(1), 0, false);
  // This is stored because the line before made the record for M(0); on its own a weight of 0
  // would be ignored, as the SetReact call after it shows.
  p.SetAttack(0.0f, M(0), M(2), 1, false);  // weight 0: gets a duty at the push
  p.SetReact(0.0f, 0.9f, M(1), false);      // the record exists already? no: 0 makes none
  p.SetReact(0.3f, 0.9f, M(1), false);
  p.SetMining(0.2f, 7.0f, 8.0f, M(2), false);
  p.SetPlayerControlWeight(1.0f, M(1));
  // There is one pending request for all members together: M(1) with weight 1 is lost and the push
  // names M(3) with weight 2.
  p.SetPlayerControlWeight(2.0f, M(3));  // replaces the first request
  EXPECT_TRUE(host_.TakeLines().empty());
  // The pending player control has no bit of its own here; the four bits are those of the maps
  // that were written.
  EXPECT_EQ(p.ChangedMaps(), DutyChangeBit(DutyKind::kFlee) | DutyChangeBit(DutyKind::kAttack) |
                                 DutyChangeBit(DutyKind::kReact) | DutyChangeBit(DutyKind::kMining));

  host_.state = 8;
  p.Distribute();
  // Map order: Attack, Flee, React, Mining, then the pending request. The
  // reaction value and the mining values are not handed over.
  EXPECT_EQ(host_.TakeLines(), Lines({"Attack m0 slot=0 w=1", "Attack m0 slot=1 w=0", "Flee m0 w=0.5 offer",
                                      "React m1 w=0.3 offer", "Mining m2 w=0.2 offer", "PlayerControl m3 w=2 offer"}));
  EXPECT_FALSE(p.IsPlayerControlPending());
  p.Distribute();  // harmless again; the request was used up
  // Five, not six: the records are pushed again, the player control request is not.
  EXPECT_EQ(host_.TakeLines().size(), 5u);
}

// Each case makes its calls while the owner is live, compares the last direct line and then the
// whole push. The direct line depends on the disabled flag of the call; the flag is not
// remembered, so the push decides from the stored weight.
TEST_F(DutyParametersTest, TheDirectHandOffFollowsTheCallsFlagAndThePushItsOwnRule) {
  struct Case {
    const char* what;
    void (*set)(DutyParameters&, const GameObjectHandle&, float, bool);
    float weight;
    bool disabled;
    const char* direct;
    const char* pushed;
  };
  // For patrol and mining a disabled call is left by the direct path but offered by the push,
  // since a weight of 1 is all that remains. Flee and cruise are withdrawn on both paths once the
  // weight is no longer positive.
  const Case cases[] = {
      {"patrol offered",
       [](DutyParameters& p, const GameObjectHandle& m, float w, bool d) {
         ParametersForDutiesForGroup_Patrol v;
         v.weight = w;
         p.SetPatrol(m, v, d);
       },
       1.0f, false, "Patrol m0 w=1 offer", "Patrol m0 w=1 offer"},
      {"patrol disabled is left, the push offers",
       [](DutyParameters& p, const GameObjectHandle& m, float w, bool d) {
         ParametersForDutiesForGroup_Patrol v;
         v.weight = w;
         p.SetPatrol(m, v, d);
       },
       1.0f, true, "Patrol m0 w=1 leave", "Patrol m0 w=1 offer"},
      {"cruise at 0 is withdrawn",
       [](DutyParameters& p, const GameObjectHandle& m, float w, bool d) {
         ParametersForDutiesForGroup_Cruise v;
         v.weight = 1.0f;
         // Makes the record first. A weight of 0 for a member without one would store nothing, and
         // there would be no line to compare.
         p.SetCruise(m, v, d);
         v.weight = w;
         p.SetCruise(m, v, d);
       },
       0.0f, false, "Cruise m0 w=0 withdraw", "Cruise m0 w=0 withdraw"},
      {"flee below 0 is withdrawn",
       [](DutyParameters& p, const GameObjectHandle& m, float w, bool d) {
         const float away[3] = {0, 0, 0};
         // The first call with weight 1 is needed for the record, as a negative weight alone would
         // be ignored.
         p.SetFlee(1.0f, away, m, d);
         p.SetFlee(w, away, m, d);
       },
       -1.0f, false, "Flee m0 w=-1 withdraw", "Flee m0 w=-1 withdraw"},
      {"react at 0 is offered with its value, the push leaves the value",
       [](DutyParameters& p, const GameObjectHandle& m, float w, bool d) {
         p.SetReact(1.0f, 0.5f, m, d);
         // A direct react is offered whatever its weight and carries the new value 0.25. The push
         // offers weight 0 as well but leaves the value out, and below 0 it leaves the duty alone.
         p.SetReact(w, 0.25f, m, d);
       },
       0.0f, false, "React m0 w=0 offer value=0.25", "React m0 w=0 offer"},
      {"react below 0 is offered directly but left by the push",
       [](DutyParameters& p, const GameObjectHandle& m, float w, bool d) {
         p.SetReact(1.0f, 0.5f, m, d);
         p.SetReact(w, 0.5f, m, d);
       },
       -1.0f, false, "React m0 w=-1 offer value=0.5", "React m0 w=-1 leave"},
      {"mining disabled is left",
       [](DutyParameters& p, const GameObjectHandle& m, float w, bool d) { p.SetMining(w, 3.0f, 4.0f, m, d); }, 1.0f,
       true, "Mining m0 w=1 leave values=3", "Mining m0 w=1 offer"},
      {"formation takes the call's flag, the push its weight's",
       [](DutyParameters& p, const GameObjectHandle& m, float w, bool d) {
         ParametersForDutiesForGroup_Formation v;
         v.weight = w;
         // The call says disabled and so does its line; the push sees a weight of 1 and hands the
         // formation over enabled.
         p.SetFormation(m, v, d);
       },
       1.0f, true, "Formation m0 w=1 disabled", "Formation m0 w=1"},
      {"a negative attack slot is handed directly, not by the push",
       [](DutyParameters& p, const GameObjectHandle& m, float w, bool d) {
         // Slot 1 makes the record and keeps it alive in the push. Slot 0 is handed over directly
         // with -1, but the push passes over slots below 0, so its single line is for slot 1.
         p.SetAttack(1.0f, m, m, 1, d);
         p.SetAttack(w, m, m, 0, d);
       },
       -1.0f, false, "Attack m0 slot=0 w=-1", "Attack m0 slot=1 w=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DutyParameters p(&host_);
    c.set(p, M(0), c.weight, c.disabled);
    const Lines direct = host_.TakeLines();
    ASSERT_FALSE(direct.empty());
    // Cases that prepare a record first leave two lines; the last one belongs to the call under
    // test.
    EXPECT_EQ(direct.back(), c.direct);
    p.Distribute();
    EXPECT_EQ(host_.TakeLines(), Lines({c.pushed}));
  }
}

// A record and its slots are separate matters: a record can exist with no slot in use, and
// clearing a slot erases the record when no positive weight is left.
TEST_F(DutyParametersTest, AttackSlotThreeMakesAnEmptyRecordAndClearingTheLastPositiveSlotErasesIt) {
  DutyParameters p(&host_);
  // The weight is positive, so the record is made, but slot 3 lies outside 0-2 and nothing is
  // written into it. The slots keep their starting values: no target and weight -1.
  p.SetAttack(1.0f, M(0), M(1), 3, false);
  ASSERT_NE(p.Attack().Find(M(0)), nullptr);
  for (const auto& slot : p.Attack().Find(M(0))->value.slots) {
    EXPECT_FALSE(slot.target.IsSet());
    EXPECT_EQ(slot.weight, -1.0f);
  }
  EXPECT_EQ(p.ChangedMaps(), DutyChangeBit(DutyKind::kAttack));
  EXPECT_FALSE(p.IsAttacking(M(0)));
  EXPECT_TRUE(host_.TakeLines().empty());  // no slot, no duty

  p.SetAttack(1.0f, M(0), M(1), 0, false);
  p.SetAttack(2.0f, M(0), M(2), 2, false);
  EXPECT_TRUE(p.IsAttacking(M(0)));
  host_.TakeLines();
  p.ClearAttackSlot(M(0), 0);  // slot 2 is still positive
  ASSERT_NE(p.Attack().Find(M(0)), nullptr);
  EXPECT_EQ(p.Attack().Find(M(0))->value.slots[0].weight, -1.0f);
  // Removal is remembered per slot: slot 0 counts as removed while slot 2, still at weight 2, does
  // not.
  EXPECT_TRUE(p.WasRemoved(DutyKind::kAttack, M(0), 0));
  EXPECT_FALSE(p.WasRemoved(DutyKind::kAttack, M(0), 2));
  p.ClearAttackSlot(M(0), 2);
  EXPECT_EQ(p.Attack().Find(M(0)), nullptr);
  // One erase for each slot cleared; the record going with the second adds no line of its own.
  EXPECT_EQ(host_.TakeLines(), Lines({"Erase m0 3/0", "Erase m0 3/2"}));
  // A slot outside 0-2 changes no slot; the record still goes when none is
  // positive.
  p.SetAttack(0.5f, M(1), M(2), 1, false);
  // Sets the existing slot to -1, leaving a record without a positive slot. The clear with slot 7
  // then touches no slot, yet still finds the record spent and erases it.
  p.SetAttack(-1.0f, M(1), M(2), 1, false);
  p.ClearAttackSlot(M(1), 7);
  EXPECT_EQ(p.Attack().Find(M(1)), nullptr);
}

// Clear must act on a member that has a record and do nothing otherwise, including the change bit,
// which would mark the map as changed for no reason.
TEST_F(DutyParametersTest, ClearErasesTheRecordAndTheDutyOnceAndOnlyForAKnownMember) {
  DutyParameters p(&host_);
  p.Clear(DutyKind::kPatrol, M(0));  // empty map: nothing
  EXPECT_EQ(p.ChangedMaps(), 0u);
  ParametersForDutiesForGroup_Patrol patrol;
  patrol.weight = 1.0f;
  p.SetPatrol(M(0), patrol, false);
  // Empties the change bits left by SetPatrol, so the next checks see what Clear alone sets.
  p.Flush();
  host_.TakeLines();
  p.Clear(DutyKind::kPatrol, M(1));  // no record of that member
  EXPECT_EQ(p.ChangedMaps(), 0u);
  p.Clear(DutyKind::kPatrol, M(0));
  EXPECT_EQ(p.RecordCount(DutyKind::kPatrol), 0u);
  EXPECT_EQ(p.ChangedMaps(), DutyChangeBit(DutyKind::kPatrol));
  EXPECT_TRUE(p.WasRemoved(DutyKind::kPatrol, M(0)));
  EXPECT_EQ(host_.TakeLines(), Lines({"Erase m0 5/0"}));
  p.SetPatrol(M(0), patrol, false);  // a new record: no longer removed
  EXPECT_FALSE(p.WasRemoved(DutyKind::kPatrol, M(0)));
  // With the owner at 0 the clear is ignored as a set would be, so the record made just above
  // remains.
  host_.state = 0;
  p.Clear(DutyKind::kPatrol, M(0));
  EXPECT_EQ(p.RecordCount(DutyKind::kPatrol), 1u);
}

// One record of each kind is stored, so the loop over the kinds can expect a count of 1 from all
// of them.
TEST_F(DutyParametersTest, EveryMapTravelsAndComparesEqualAfterTheTrip) {
  DutyParameters from(&host_);
  from.SetDocking(DutyKind::kDocking, 2.0f, M(0), M(1), 9, false);
  // A launch state has to be 0 or lie in 257-271 to be accepted on reading; 260 is inside, as 9 is
  // for a docking stage.
  from.SetDocking(DutyKind::kLaunch, 1.0f, M(1), M(0), 260, false);
  ParametersForDutiesForGroup_Formation formation;
  formation.referenceObject = M(2);
  formation.offset.RotateY(oVector4::Splat(0.5f));
  formation.offset.translation = oVector4(10.0f, 0.0f, -20.0f, 0.0f);
  formation.weight = 1.5f;
  formation.referenceDistance = 300.0f;
  formation.holdDistance = true;
  formation.speed = 120.0f;
  from.SetFormation(M(0), formation, false);
  from.SetAttack(1.0f, M(0), M(3), 1, false);
  from.SetWingman(0.5f, M(3), M(0), false);
  ParametersForDutiesForGroup_Patrol patrol;
  patrol.weight = 1.0f;
  patrol.patrolRadii[0] = 500.0f;
  patrol.patrolVector[2] = 1.0f;
  patrol.patrolRate = 0.1f;
  patrol.patrolPhaseDivisor = 3.0f;
  PatrolPoint point;
  point.position = oVector4(1.0f, 2.0f, 3.0f, 0.0f);
  point.values[0] = 7;
  // All 32 bits set, to show that the value is not cut to fewer bits on the way.
  point.values[1] = 0xFFFFFFFFu;
  patrol.points.Append(point);
  from.SetPatrol(M(1), patrol, false);
  const float away[3] = {0.0f, 1.0f, 0.0f};
  from.SetFlee(2.0f, away, M(2), false);
  from.SetReact(0.7f, 0.35f, M(2), false);
  from.SetMining(0.4f, 5.0f, 6.0f, M(3), false);
  ParametersForDutiesForGroup_Cruise cruise;
  cruise.weight = 1.0f;
  cruise.cruiseDistance = 1.5e9;
  // Only the frame key is given; the transform stays at its default, which counts as having no
  // point.
  cruise.destination.frameKey = 0x1234567890ull;
  cruise.target = M(1);
  cruise.cruiseFlag = true;
  from.SetCruise(M(0), cruise, false);

  DutyParameters to(&host_);
  for (uint32_t k = 0; k < kDutyKindCount; ++k) {
    const DutyKind kind = static_cast<DutyKind>(k);
    SCOPED_TRACE(DutyMapTypeName(kind));
    // Each kind gets a stream of its own, so an error in one map's layout cannot shift the reading
    // of the next.
    oBitField field;
    HandleStream stream(field, context_.get());
    from.WriteMap(kind, stream);
    stream.Rewind();
    ASSERT_TRUE(to.ReadMap(kind, stream));
    EXPECT_EQ(to.RecordCount(kind), 1u);
    EXPECT_TRUE(to.MapEquals(kind, from));
  }
  // The divisor does not travel; the destination stays without a point.
  EXPECT_EQ(to.Patrol().Find(M(1))->value.patrolPhaseDivisor, 0.0f);
  EXPECT_FALSE(to.Cruise().Find(M(0))->value.destination.HasPoint());
  EXPECT_EQ(to.Patrol().Find(M(1))->value.points[0].values[1], 0xFFFFFFFFu);
  // The rotation is sent as a rotation vector and rebuilt by the reader, so rounding has to be
  // allowed for.
  EXPECT_NEAR(to.Formation().Find(M(0))->value.offset.rows[2].Lane(0), formation.offset.rows[2].Lane(0), 1e-6f);
}

// The first half reads by hand what WriteMap wrote and thereby fixes the order: a compact count,
// then for each record key, target, stage and weight. The second half writes a map by hand in the
// same layout.
TEST_F(DutyParametersTest, ADockingRecordTravelsAsTargetStageWeightAndARepeatedKeyKeepsTheFirst) {
  DutyParameters p(&host_);
  p.SetDocking(DutyKind::kDocking, 2.5f, M(0), M(1), 11, false);
  oBitField field;
  HandleStream stream(field, context_.get());
  p.WriteMap(DutyKind::kDocking, stream);
  stream.Rewind();
  EXPECT_EQ(stream.ApplyFlag(oBitStream::kCompact).ReadUInt32(), 1u);
  GameObjectHandle key, target;
  ReadObjectHandle(stream, key);
  ReadObjectHandle(stream, target);
  EXPECT_EQ(key, M(0));
  EXPECT_EQ(target, M(1));
  // Drops any settings still pending on the stream so that the stage is read as a plain integer.
  // The hand-written maps do the same before they write it.
  stream.ClearPendingSettings();
  EXPECT_EQ(stream.ReadUInt32(), 11u);
  EXPECT_EQ(stream.ReadFloat(), 2.5f);

  oBitField twice;
  HandleStream out(twice, context_.get());
  out.ApplyFlag(oBitStream::kCompact).WriteUInt32(2);
  // Two records with the same key M(2) and weights 1 and 9. The reader has to take both off the
  // stream but keep the first, so the weight found is 1.
  for (float weight : {1.0f, 9.0f}) {
    WriteObjectHandle(out, M(2));
    WriteObjectHandle(out, M(3));
    out.ClearPendingSettings();
    out.WriteUInt32(4);
    out.WriteFloat(weight);
  }
  out.Rewind();
  ASSERT_TRUE(p.ReadMap(DutyKind::kDocking, out));
  // The count is 1 although the map held M(0) before: reading replaces the content and does not
  // add to it.
  ASSERT_EQ(p.RecordCount(DutyKind::kDocking), 1u);
  EXPECT_EQ(p.Docking().Find(M(2))->value.weight, 1.0f);
}

TEST_F(DutyParametersTest, AMapReadOverTheMembersItHoldsTakesTheNewRecordsAndDropsTheMembersNotSent) {
  struct Entry {
    int member;
    float weight;
  };
  // In the second and third case the number of entries sent equals the number held, so comparing
  // counts would not reveal that a member is new or repeated. With {0, 0} sent over {0, 1}, member
  // 0 gets weight 7 and member 1 is gone.
  struct Case {
    const char* what;
    std::vector<Entry> held;
    std::vector<Entry> sent;
    std::vector<Entry> expected;
  } cases[] = {
      {"the same members, new weights", {{0, 1.0f}, {1, 2.0f}}, {{1, 5.0f}, {0, 6.0f}}, {{0, 6.0f}, {1, 5.0f}}},
      {"as many members, one of them new", {{0, 1.0f}, {1, 2.0f}}, {{0, 3.0f}, {2, 4.0f}}, {{0, 3.0f}, {2, 4.0f}}},
      {"as many entries, one member twice", {{0, 1.0f}, {1, 2.0f}}, {{0, 7.0f}, {0, 8.0f}}, {{0, 7.0f}}},
      {"fewer members", {{0, 1.0f}, {1, 2.0f}}, {{1, 9.0f}}, {{1, 9.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DutyParameters p(&host_);
    // Target and stage match what is sent below, which leaves the weight as the one value that can
    // differ.
    for (const Entry& e : c.held) p.SetDocking(DutyKind::kDocking, e.weight, M(e.member), M(3), 4, false);
    oBitField field;
    HandleStream out(field, context_.get());
    out.ApplyFlag(oBitStream::kCompact).WriteUInt32(static_cast<uint32_t>(c.sent.size()));
    for (const Entry& e : c.sent) {
      WriteObjectHandle(out, M(e.member));
      WriteObjectHandle(out, M(3));
      out.ClearPendingSettings();
      out.WriteUInt32(4);
      out.WriteFloat(e.weight);
    }
    out.Rewind();
    ASSERT_TRUE(p.ReadMap(DutyKind::kDocking, out));
    EXPECT_EQ(p.RecordCount(DutyKind::kDocking), c.expected.size());
    for (const Entry& e : c.expected) {
      const auto* node = p.Docking().Find(M(e.member));
      ASSERT_NE(node, nullptr) << e.member;
      EXPECT_EQ(node->value.weight, e.weight) << e.member;
    }
  }
}

// A map of more members, each with a target of its own, than the reader
// keeps ids for: read over the members it holds it changes in place, and a
// member sent twice among them still keeps only its first record.
TEST_F(DutyParametersTest, AMapOfMoreIdsThanTheReaderKeepsTravelsWholeAndARepeatAmongThemKeepsTheFirst) {
  // Every member has a target of its own, so the map carries 400 different ids.
  constexpr uint32_t kMembers = 200;
  std::vector<GameObjectHandle> members, targets;
  for (uint32_t i = 0; i < kMembers; ++i) {
    // The upper half of the id, 2 for members and 3 for targets, keeps the two ranges from
    // overlapping.
    members.push_back(context_->FindOrCreateRecord((2ull << 32) + i, false));
    targets.push_back(context_->FindOrCreateRecord((3ull << 32) + i, false));
  }
  struct Case {
    const char* what;
    int32_t twice;  // the member sent in place of the next one; -1: none
    uint32_t expected;
  } cases[] = {
      {"the same members, new weights", -1, kMembers},
      {"a member near the end sent twice", 180, kMembers - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DutyParameters p(&host_);
    for (uint32_t i = 0; i < kMembers; ++i) p.SetDocking(DutyKind::kDocking, 1.0f, members[i], targets[i], 4, false);
    // The address of a node is remembered to tell a record changed in place from one erased and
    // made anew.
    const void* heldNode = p.Docking().Find(members[0]);
    oBitField field;
    HandleStream out(field, context_.get());
    out.ApplyFlag(oBitStream::kCompact).WriteUInt32(kMembers);
    for (uint32_t i = 0; i < kMembers; ++i) {
      // For a repeat at 180 the entry at i = 181 sends member 180 again. Member 181 is then
      // missing from the map, which is why that case expects 199 records.
      const uint32_t sent = c.twice >= 0 && i == static_cast<uint32_t>(c.twice) + 1 ? i - 1 : i;
      WriteObjectHandle(out, members[sent]);
      // The target follows the position, not the member: the repeat carries target 181 and weight
      // 183, the first record target 180 and weight 182. Either value shows which of the two was
      // kept.
      WriteObjectHandle(out, targets[i]);
      out.ClearPendingSettings();
      out.WriteUInt32(5);
      out.WriteFloat(2.0f + static_cast<float>(i));
    }
    out.Rewind();
    ASSERT_TRUE(p.ReadMap(DutyKind::kDocking, out));
    ASSERT_EQ(p.RecordCount(DutyKind::kDocking), c.expected);
    for (uint32_t i = 0; i < kMembers; ++i) {
      const auto* node = p.Docking().Find(members[i]);
      if (c.twice >= 0 && i == static_cast<uint32_t>(c.twice) + 1) {
        EXPECT_EQ(node, nullptr);
        continue;
      }
      ASSERT_NE(node, nullptr) << i;
      EXPECT_EQ(node->value.weight, 2.0f + static_cast<float>(i)) << i;
      EXPECT_EQ(node->value.target, targets[i]) << i;
      EXPECT_EQ(node->value.stage, 5u) << i;
    }
    // The node has to stay the same where the members sent are exactly those held; with a repeat,
    // its address is not checked.
    if (c.twice < 0) {
      EXPECT_EQ(static_cast<const void*>(p.Docking().Find(members[0])), heldNode);
    }
  }
}

// Maps read one after another through one stream share its ids: each map
// still knows its own repeats, so a map of the members held changes in
// place after another map named them, and a member sent twice in the next
// map keeps its first record.
TEST_F(DutyParametersTest, MapsReadThroughOneStreamEachKnowTheirOwnRepeats) {
  // `to` holds the same members as `from` with other targets, stages and weights, so each read has
  // something to change without having to add or drop a record.
  DutyParameters from(&host_), to(&host_);
  for (int i : {0, 1}) {
    from.SetDocking(DutyKind::kDocking, 2.0f + static_cast<float>(i), M(i), M(2), 6, false);
    from.SetDocking(DutyKind::kLaunch, 4.0f + static_cast<float>(i), M(i), M(2), 261, false);
    to.SetDocking(DutyKind::kDocking, 1.0f, M(i), M(3), 1, false);
    to.SetDocking(DutyKind::kLaunch, 1.0f, M(i), M(3), 0, false);
  }
  const void* dockingNode = to.Docking().Find(M(0));
  const void* launchNode = to.Launch().Find(M(1));
  oBitField field;
  HandleStream stream(field, context_.get());
  from.WriteMap(DutyKind::kDocking, stream);
  // The stream carries docking, launch and then a second docking map written by hand. Nothing in
  // it separates the maps, so the reads below must follow this order.
  from.WriteMap(DutyKind::kLaunch, stream);
  stream.ApplyFlag(oBitStream::kCompact).WriteUInt32(2);
  // Member 1 twice: it was named by both earlier maps too, so the reader must not take its first
  // appearance here for a repeat, yet must recognise the second.
  for (float weight : {7.0f, 9.0f}) {
    WriteObjectHandle(stream, M(1));
    WriteObjectHandle(stream, M(2));
    stream.ClearPendingSettings();
    stream.WriteUInt32(3);
    stream.WriteFloat(weight);
  }
  stream.Rewind();
  ASSERT_TRUE(to.ReadMap(DutyKind::kDocking, stream));
  ASSERT_TRUE(to.ReadMap(DutyKind::kLaunch, stream));
  EXPECT_TRUE(to.MapEquals(DutyKind::kDocking, from));
  EXPECT_TRUE(to.MapEquals(DutyKind::kLaunch, from));
  // Unchanged addresses show that both reads worked in place, including the launch map, whose
  // members the docking map had already named.
  EXPECT_EQ(static_cast<const void*>(to.Docking().Find(M(0))), dockingNode);
  EXPECT_EQ(static_cast<const void*>(to.Launch().Find(M(1))), launchNode);

  ASSERT_TRUE(to.ReadMap(DutyKind::kDocking, stream));
  // Member 0 is not in the third map and is dropped; member 1 keeps weight 7 from its first
  // record.
  ASSERT_EQ(to.RecordCount(DutyKind::kDocking), 1u);
  EXPECT_EQ(to.Docking().Find(M(1))->value.weight, 7.0f);
  EXPECT_EQ(to.Docking().Find(M(1))->value.target, M(2));
}

// Comparison passes over values that do not count for the receiver: the divisor is not sent with
// the map, and the fourth lanes of the rows are ignored as well.
TEST_F(DutyParametersTest, MapsThatDifferOnlyInTheDivisorOrTheMatricesFourthLanesCompareEqual) {
  DutyParameters a(&host_), b(&host_);
  ParametersForDutiesForGroup_Patrol patrol;
  patrol.weight = 1.0f;
  patrol.patrolPhaseDivisor = 2.0f;
  a.SetPatrol(M(0), patrol, false);
  patrol.patrolPhaseDivisor = 5.0f;
  // The first three lanes of the row are those of an identity matrix, so the 9 in the fourth is
  // the difference under test, like the 4 in the translation below.
  patrol.offset.rows[0] = oVector4(1.0f, 0.0f, 0.0f, 9.0f);
  patrol.offset.translation = oVector4(0.0f, 0.0f, 0.0f, 4.0f);
  b.SetPatrol(M(0), patrol, false);
  EXPECT_TRUE(a.MapEquals(DutyKind::kPatrol, b));
  // The counter-check: the rate does count, so one changed value has to make the maps unequal.
  patrol.patrolRate = 0.5f;
  b.SetPatrol(M(0), patrol, false);
  EXPECT_FALSE(a.MapEquals(DutyKind::kPatrol, b));
}

TEST_F(DutyParametersTest, CallsTravelInTheirArgumentOrderAndRunTheirHandlers) {
  DutyCall react;
  react.method = DutyMethod::kSetReact;
  react.member = M(0);
  react.weight = 0.5f;
  react.disabled = true;
  react.reaction = 0.35f;
  oBitField field;
  HandleStream stream(field, context_.get());
  DutyParameters::WriteCall(react, stream);
  stream.Rewind();
  GameObjectHandle member;
  // The member comes first; the method is not in the stream, which is why ReadCall is told it by
  // its caller.
  ReadObjectHandle(stream, member);
  EXPECT_EQ(member, M(0));
  EXPECT_EQ(stream.ReadFloat(), 0.5f);
  EXPECT_TRUE(stream.ReadBool());
  EXPECT_EQ(stream.ReadFloat(), 0.35f);  // the reaction value last

  DutyCall clear;
  clear.method = DutyMethod::kClearAttackSlot;
  clear.member = M(1);
  clear.stageOrSlot = 2;
  oBitField clearField;
  HandleStream clearStream(clearField, context_.get());
  DutyParameters::WriteCall(clear, clearStream);
  clearStream.Rewind();
  ReadObjectHandle(clearStream, member);
  clearStream.ClearPendingSettings();
  EXPECT_EQ(clearStream.ReadUInt32(), 2u);  // raw 32 bits
  // Nothing follows the slot: a clear call carries the member and the slot number and no more.
  EXPECT_EQ(clearStream.BitsLeft(), 0u);

  // Every Set method round trips through its reader into its handler.
  DutyParameters p(&host_);
  for (DutyMethod method :
       {DutyMethod::kSetLaunch, DutyMethod::kSetDocking, DutyMethod::kSetFormation, DutyMethod::kSetAttack,
        DutyMethod::kSetWingman, DutyMethod::kSetPatrol, DutyMethod::kSetFlee, DutyMethod::kSetReact,
        DutyMethod::kSetMining, DutyMethod::kSetCruise}) {
    SCOPED_TRACE(static_cast<uint32_t>(method));
    DutyCall call;
    call.method = method;
    call.member = M(2);
    call.target = M(3);
    // The weight lives in a different place depending on the method, so all of them are set. At 0
    // the handler would make no record and the count below would fail.
    call.weight = call.formation.weight = call.patrol.weight = call.cruise.weight = 1.0f;
    // 257 is the lowest launch state above 0 that is accepted; 1 is valid both as a docking stage
    // and as an attack slot, and the other methods have no use for it.
    call.stageOrSlot = method == DutyMethod::kSetLaunch ? 257 : 1;
    oBitField f;
    HandleStream s(f, context_.get());
    DutyParameters::WriteCall(call, s);
    s.Rewind();
    DutyCall read;
    // Null means accepted; otherwise the reader returns the reason as text. No bits may be left,
    // so writer and reader agree on the length of each call.
    ASSERT_EQ(DutyParameters::ReadCall(method, s, &read), nullptr);
    EXPECT_EQ(s.BitsLeft(), 0u);
    p.RunCall(read);
    EXPECT_EQ(p.RecordCount(DutyKindOfMethod(method)), 1u);
  }
}

// Goes from single calls to whole maps. A refused call is reported by its reason alone, while a
// refused map must also leave the records as they were and write no more than one line to the log
// for the object.
TEST_F(DutyParametersTest, BadPeerInputIsDroppedLeavingTheMapAndLoggedOnce) {
  object_test::LogLines log;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    DutyMethod method;
    float weight;
    uint32_t stageOrSlot;
    const char* reason;
  };
  // The integers sit just past their limits: stage 13 after 12, slot 3 after 2, and states 256 and
  // 272 on either side of 257-271. Clearing a slot is held to the same range as setting one.
  const Case cases[] = {
      {"docking stage 13", DutyMethod::kSetDocking, 1.0f, 13, "a docking stage outside 0-12"},
      {"launch state 256", DutyMethod::kSetLaunch, 1.0f, 256, "a launch state outside 0 and 257-271"},
      {"launch state 272", DutyMethod::kSetLaunch, 1.0f, 272, "a launch state outside 0 and 257-271"},
      {"attack slot 3", DutyMethod::kSetAttack, 1.0f, 3, "an attack slot outside 0-2"},
      {"clearing slot 3", DutyMethod::kClearAttackSlot, 1.0f, 3, "an attack slot outside 0-2"},
      {"a weight not a number", DutyMethod::kSetWingman, nan, 0, "a weight is not finite"},
      {"an endless flee weight", DutyMethod::kSetFlee, std::numeric_limits<float>::infinity(), 0,
       "a value is not finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DutyCall call;
    call.method = c.method;
    call.member = M(0);
    call.weight = c.weight;
    call.stageOrSlot = c.stageOrSlot;
    oBitField f;
    HandleStream s(f, context_.get());
    // Writing does not check anything, so a bad value can be put on the stream with the normal
    // writer.
    DutyParameters::WriteCall(call, s);
    s.Rewind();
    DutyCall read;
    const char* reason = DutyParameters::ReadCall(c.method, s, &read);
    ASSERT_NE(reason, nullptr);
    EXPECT_STREQ(reason, c.reason);
  }
  // Accepted edges: stage 12, launch 0 and 271.
  for (auto [method, stage] : {std::pair{DutyMethod::kSetDocking, 12u}, std::pair{DutyMethod::kSetLaunch, 0u},
                               std::pair{DutyMethod::kSetLaunch, 271u}}) {
    // The member is left unset here, and the call is accepted all the same: the ranges are what
    // this loop tests.
    DutyCall call;
    call.method = method;
    call.weight = 1.0f;
    call.stageOrSlot = stage;
    oBitField f;
    HandleStream s(f, context_.get());
    DutyParameters::WriteCall(call, s);
    s.Rewind();
    DutyCall read;
    EXPECT_EQ(DutyParameters::ReadCall(method, s, &read), nullptr) << stage;
  }

  // Maps: a bad record leaves the map as it was; the unit logs once.
  DutyParameters p(&host_);
  p.SetDocking(DutyKind::kDocking, 1.0f, M(0), M(1), 2, false);
  DutyParameters bad(&host_);
  bad.SetDocking(DutyKind::kDocking, 1.0f, M(2), M(1), 99, false);  // a local caller may store anything
  struct MapCase {
    const char* what;
    void (*write)(oBitStream&, DutyParameters&);
  };
  // Three ways to be refused: a bad value in a record, a count of 257, and a count that the
  // remaining bits cannot hold. In the last one 64 bits follow, while stage and weight of three
  // records alone take 3 * 64 = 192.
  const MapCase maps[] = {
      {"a stage out of range", [](oBitStream& s, DutyParameters& b) { b.WriteMap(DutyKind::kDocking, s); }},
      {"257 members", [](oBitStream& s, DutyParameters&) { s.ApplyFlag(oBitStream::kCompact).WriteUInt32(257); }},
      {"more members than bits",
       [](oBitStream& s, DutyParameters&) {
         s.ApplyFlag(oBitStream::kCompact).WriteUInt32(3);
         s.WriteUInt64(0);
       }},
  };
  for (const MapCase& c : maps) {
    SCOPED_TRACE(c.what);
    oBitField f;
    HandleStream s(f, context_.get());
    c.write(s, bad);
    s.Rewind();
    EXPECT_FALSE(p.ReadMap(DutyKind::kDocking, s));
    // One record with the old key: the refused map neither emptied the map nor added M(2) from the
    // bad one.
    ASSERT_EQ(p.RecordCount(DutyKind::kDocking), 1u);
    EXPECT_NE(p.Docking().Find(M(0)), nullptr);
  }
  // Over the members held, a map refused at its last record leaves every
  // record whole, the targets read before the bad one included; read whole
  // it changes them in place. Neither takes nor leaves a count of a target.
  DutyParameters held(&host_), before(&host_);
  for (int i : {0, 1}) held.SetDocking(DutyKind::kDocking, 1.0f, M(i), M(2), 2, false);
  // A copy to compare with afterwards, as `held` is the map being read into.
  before.CopyMap(DutyKind::kDocking, held);
  // The number of handles on the target is taken after both maps hold theirs, so a read that leaks
  // or loses one shows as a difference.
  const uint32_t targetCount = M(2).GetHandleCount();
  // The refused map has to come first: it must match `before`, while the accepted one changes the
  // stage to 3 and 4 and the weight to 5.
  for (const uint32_t lastStage : {99u, 4u}) {
    SCOPED_TRACE(lastStage);
    {
      oBitField f;
      HandleStream s(f, context_.get());
      s.ApplyFlag(oBitStream::kCompact).WriteUInt32(2);
      for (int i : {0, 1}) {
        WriteObjectHandle(s, M(i));
        WriteObjectHandle(s, M(2));
        s.ClearPendingSettings();
        // The first record is valid in both rounds; the bad stage comes second, when the reader
        // has already seen a good record it might have stored.
        s.WriteUInt32(i == 0 ? 3u : lastStage);
        s.WriteFloat(5.0f);
      }
      s.Rewind();
      // Returns null when the map was taken and the reason otherwise. It adds no line to the log,
      // which the count of one at the end relies on.
      EXPECT_EQ(held.ReadMapQuietly(DutyKind::kDocking, s) == nullptr, lastStage != 99u);
    }
    EXPECT_EQ(held.MapEquals(DutyKind::kDocking, before), lastStage == 99u);
    ASSERT_EQ(held.RecordCount(DutyKind::kDocking), 2u);
    EXPECT_EQ(held.Docking().Find(M(0))->value.target, M(2));
    EXPECT_EQ(held.Docking().Find(M(1))->value.target, M(2));
    EXPECT_EQ(M(2).GetHandleCount(), targetCount);
  }
  EXPECT_EQ(held.Docking().Find(M(1))->value.stage, 4u);

  EXPECT_TRUE(p.ReportedDropped());
  // Three maps were refused for `p`, but the line names the first reason alone; the later ones are
  // not logged again.
  EXPECT_EQ(log.CountContaining("TacticSets: oHashMap<GameObjectHandle,ParametersForDutiesForGroup_Docking> "
                                "dropped: a docking stage outside 0-12"),
            1u);
  EXPECT_EQ(log.CountContaining("dropped"), 1u);
}

// Covers values that are well formed on the stream but unusable: too many points, numbers that are
// not finite, and a destination given in part.
TEST_F(DutyParametersTest, PatrolPointsAreCappedAndCheckedAndACruiseWithoutAPointTravelsAsNone) {
  DutyParameters p(&host_);
  ParametersForDutiesForGroup_Patrol patrol;
  patrol.weight = 1.0f;
  PatrolPoint point;
  // Stored without complaint by a local call; the limit on the number of points is applied when
  // the map is read.
  for (int i = 0; i < 257; ++i) patrol.points.Append(point);
  DutyParameters many(&host_);
  many.SetPatrol(M(0), patrol, false);
  patrol.points.Clear();
  // One lane out of four is enough to have the whole map refused.
  point.position = oVector4(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0.0f);
  patrol.points.Append(point);
  DutyParameters nanPoint(&host_);
  nanPoint.SetPatrol(M(0), patrol, false);
  for (DutyParameters* source : {&many, &nanPoint}) {
    oBitField f;
    HandleStream s(f, context_.get());
    source->WriteMap(DutyKind::kPatrol, s);
    s.Rewind();
    EXPECT_FALSE(p.ReadMap(DutyKind::kPatrol, s));
    EXPECT_EQ(p.RecordCount(DutyKind::kPatrol), 0u);
  }
  // A rotation vector whose length overflows gives rows that are not
  // finite: refused, where a plain rebuild would store them.
  oBitField longField;
  HandleStream longVector(longField, context_.get());
  longVector.ApplyFlag(oBitStream::kCompact).WriteUInt32(1);
  WriteObjectHandle(longVector, M(0));
  WriteObjectHandle(longVector, M(1));
  // Each value is finite, but the squared length is not: 3e30 squared is 9e60 and the largest
  // float is about 3.4e38. A check of the incoming numbers alone would let this through.
  for (float v : {3e30f, 3e30f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) longVector.WriteFloat(v);
  longVector.WriteBool(false);
  longVector.WriteBool(false);
  longVector.WriteFloat(1.0f);
  longVector.Rewind();
  EXPECT_FALSE(p.ReadMap(DutyKind::kFormation, longVector));
  EXPECT_EQ(p.RecordCount(DutyKind::kFormation), 0u);

  // A destination with a point that is partly not a number is refused.
  ParametersForDutiesForGroup_Cruise cruise;
  cruise.weight = 1.0f;
  // One element becomes a number while the rest of the transform keeps its default, so the
  // destination is neither without a point nor complete.
  cruise.destination.transform.rows[3][1] = 5.0;
  DutyParameters partly(&host_);
  partly.SetCruise(M(0), cruise, false);
  oBitField f;
  HandleStream s(f, context_.get());
  partly.WriteMap(DutyKind::kCruise, s);
  s.Rewind();
  EXPECT_FALSE(p.ReadMap(DutyKind::kCruise, s));
}

TEST(DutyParameterNamesTest, TheMapsHaveTheirReplicatedTypeNamesAndBitsInOrder) {
  EXPECT_STREQ(DutyMapTypeName(DutyKind::kDocking), "oHashMap<GameObjectHandle,ParametersForDutiesForGroup_Docking>");
  EXPECT_STREQ(DutyMapTypeName(DutyKind::kCruise), "oHashMap<GameObjectHandle,ParametersForDutiesForGroup_Cruise>");
  // Each bit is 1 shifted by the number of the kind: docking is 0 and gives 0x001, attack is 3 and
  // gives 0x008, cruise is 9 and gives 0x200.
  EXPECT_EQ(DutyChangeBit(DutyKind::kDocking), 0x001u);
  EXPECT_EQ(DutyChangeBit(DutyKind::kAttack), 0x008u);
  EXPECT_EQ(DutyChangeBit(DutyKind::kCruise), 0x200u);
  EXPECT_EQ(DutyKindOfMethod(DutyMethod::kSetLaunch), DutyKind::kLaunch);
  // Several methods lead to the same kind; clearing one attack slot belongs to the attack map just
  // as setting one does.
  EXPECT_EQ(DutyKindOfMethod(DutyMethod::kClearAttackSlot), DutyKind::kAttack);
  EXPECT_EQ(DutyKindOfMethod(DutyMethod::kClearCruise), DutyKind::kCruise);
}

}  // namespace duty_parameters_test

namespace duty_parameters_test {

// The variable is a view of one map inside a DutyParameters object: writing, reading and comparing
// through it must give the same results as the map itself.
TEST_F(DutyParametersTest, AMapVariableWritesReadsPendingAndSnapshotsAsTheMapDoes) {
  DutyParameters from(&host_);
  from.SetWingman(1.0f, M(0), M(1), false);
  from.SetWingman(2.0f, M(2), M(1), false);
  const ReplRef<ReplicatedVariable> source = MakeDutyMapVariable(&from, DutyKind::kWingman);
  EXPECT_STREQ(source->TypeName(), "oHashMap<GameObjectHandle,ParametersForDutiesForGroup_Wingman>");
  EXPECT_FALSE(source->IsFixedSize());
  // A snapshot keeps the content of this moment. It serves twice below: as the expected result of
  // the trip and as the old state once `from` has changed.
  const ReplRef<ValueSnapshot> before = source->Snapshot();

  DutyParameters to(&host_);
  // A member that the source does not have, so that applying the value must also remove a record.
  to.SetWingman(5.0f, M(3), M(1), false);
  const ReplRef<ReplicatedVariable> sink = MakeDutyMapVariable(&to, DutyKind::kWingman);
  oBitField field;
  HandleStream stream(field, context_.get());
  source->Write(stream);
  stream.Rewind();
  // Reading and applying are separate steps: the stream is consumed here, but `to` keeps its
  // single record until Apply, where the source's two take its place.
  const ReplRef<PendingValue> pending = sink->ReadPending(stream);
  ASSERT_TRUE(pending);
  EXPECT_EQ(to.RecordCount(DutyKind::kWingman), 1u);  // not applied yet
  pending->Apply();
  EXPECT_TRUE(to.MapEquals(DutyKind::kWingman, from));
  // The snapshots come from variables on two different objects; equality goes by content.
  EXPECT_TRUE(sink->Snapshot()->Equals(*before));

  // Changed through the object and not through the variable, which has to see the new weight
  // because it refers to the map and holds no copy.
  from.SetWingman(3.0f, M(0), M(1), false);
  EXPECT_FALSE(source->Snapshot()->Equals(*before));
  // A snapshot of another map kind is never equal.
  EXPECT_FALSE(MakeDutyMapVariable(&from, DutyKind::kFlee)->Snapshot()->Equals(*before));
}

}  // namespace duty_parameters_test
