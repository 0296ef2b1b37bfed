// The contact list's cycle: two sources merged, the hostile sub-lists, held
// contacts, stale removal and the node limit.
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <utility>
#include <vector>

#include "game/radar/sensor_contact_maps.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

// Answers the contact list's questions from lists and values the tests fill in, so a case can
// change what the world says between two cycles without moving or killing real objects.
class ContactWorld final : public IContactWorld {
 public:
  // An unset handle is invalid as well as one listed in `gone`. The real object behind a handle in
  // `gone` stays alive.
  bool IsValid(const GameObjectHandle& handle) const override { return handle.IsSet() && !Gone(handle); }
  float DistanceTo(const GameObjectHandle&) const override { return 1234.0f; }
  bool RelationOf(const GameObjectHandle& handle, float* relation) const override {
    // For an invalid object the output is left untouched, so the caller has to look at the result
    // first.
    if (!IsValid(handle)) return false;
    *relation = ruleRelation;
    return true;
  }
  bool Gone(const GameObjectHandle& handle) const {
    for (const GameObjectHandle& g : gone) {
      if (g == handle) return true;
    }
    return false;
  }
  bool WeaponTargetOf(const GameObjectHandle& handle, GameObjectHandle* target) const override {
    // The first entry for a weapon wins, so a test that changes a target has to clear the list
    // before adding the new one.
    for (const auto& [weapon, aim] : targets) {
      if (weapon == handle) {
        *target = aim;
        return true;
      }
    }
    return false;
  }
  GameObjectHandle ParentOf(const GameObjectHandle& handle) const override {
    for (const auto& [child, parent] : parents) {
      if (child == handle) return parent;
    }
    return GameObjectHandle();
  }
  bool LocationOf(const GameObjectHandle& handle, oVector4* position, oVector4* velocity) const override {
    for (const auto& [object, at] : positions) {
      if (object == handle) {
        *position = at;
        *velocity = oVector4(1.0f, 2.0f, 3.0f);
        // The velocity is fixed and differs in each component, so a test can tell that it was
        // handed through and not left at its start value.
        return true;
      }
    }
    return false;
  }
  // Returns a set value in place of chance, which lets the tests work out jitter and decoys
  // exactly.
  float Uniform01() const override { return uniform; }
  bool MissileTargetOf(const GameObjectHandle& handle, GameObjectHandle* target) const override {
    for (const GameObjectHandle& m : missiles) {
      // Two conditions have to hold: the object is listed in `missiles`, and it has an entry in
      // `targets`. A contact of kind missile that is missing from `missiles` offers no target
      // here, although WeaponTargetOf still finds one.
      if (m == handle) return WeaponTargetOf(handle, target);
    }
    return false;
  }
  // Records the call and leaves the target as it is, so repeated cases start from the same state.
  // The list is mutable because the interface's method is const.
  void BreakLock(const GameObjectHandle& handle) const override { brokenLocks.push_back(handle); }
  std::vector<GameObjectHandle> missiles;
  mutable std::vector<GameObjectHandle> brokenLocks;
  std::vector<std::pair<GameObjectHandle, oVector4>> positions;
  float uniform = 0.0f;
  std::vector<GameObjectHandle> gone;
  std::vector<std::pair<GameObjectHandle, GameObjectHandle>> targets;
  std::vector<std::pair<GameObjectHandle, GameObjectHandle>> parents;
  // Lies below the hostile bound of -80 and differs from the relations the sensors report in these
  // tests, so a relation taken from the rule can be recognised.
  float ruleRelation = -85.0f;
};

// The generation is not set here; the merge stamps it with the number of the running cycle.
RadarContact Contact(float signal, float distance, float relation, ContactKind kind = ContactKind::kShip) {
  RadarContact c;
  c.signal = signal;
  c.distance = distance;
  c.relation = relation;
  c.kind = kind;
  return c;
}

class ContactCycle : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    const ObjectPrototype& prototype = Prototype("Thing", {object_test::MakeProbe("t")});
    for (int i = 0; i < 5; ++i) things_.push_back(Create(prototype));
  }
  void TearDown() override {
    for (GameObjectHandle& h : things_) h.KillObject(0);
    // Killing is not immediate. The wait ends once the system holds no objects, or at the limit of
    // 50, and the handles are dropped after that.
    PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
    things_.clear();
    ObjectWorld::TearDown();
  }
  // One cycle over the sources, in order.
  void Cycle(SensorContactMaps& maps, const std::vector<const RadarContactMap*>& sources, float holdTime = 0.0f,
             float elapsed = 0.0f, const GameObjectHandle& target = GameObjectHandle(), float targetHold = 0.0f) {
    // The order carries the rules. Held contacts are added before the stale ones go, so one that
    // no source reports survives. The target is looked at after the removal, so an unreported
    // target is already gone and its hold ends. The sub-maps come last because they copy the
    // master's final values.
    maps.BeginCycle();
    for (const RadarContactMap* source : sources) maps.MergeSource(*source);
    maps.HoldContacts(holdTime, elapsed, world_);
    maps.RemoveStale();
    maps.HoldTarget(target, targetHold, elapsed, world_);
    maps.SyncSubMaps();
  }
  static void Put(RadarContactMap& map, const GameObjectHandle& h, const RadarContact& c) {
    // Inserts or overwrites, so a second Put for the same handle replaces the whole contact.
    map.FindOrInsert(h)->value = c;
  }

  std::vector<GameObjectHandle> things_;
  ContactWorld world_;
};

TEST_F(ContactCycle, TwoSourcesKeepTheHigherSignalAndLowerRelationWithTheFirstDistanceAndKind) {
  SensorContactMaps maps;
  RadarContactMap first, second;
  Put(first, things_[0], Contact(0.4f, 900.0f, 10.0f));
  Put(second, things_[0], Contact(0.9f, 100.0f, -90.0f, ContactKind::kMissile));
  Put(second, things_[1], Contact(0.5f, 50.0f, 0.0f));
  // Worked through: the signal is the greater of 0.4 and 0.9, the relation the lower of 10 and
  // -90, while distance 900 and the kind stay those of the first source. The second source's
  // missile kind therefore does not turn the ship into a weapon.
  Cycle(maps, {&first, &second});
  const RadarContact& merged = maps.contactMap.Find(things_[0])->value;
  EXPECT_EQ(merged.signal, 0.9f);
  EXPECT_EQ(merged.relation, -90.0f);
  EXPECT_EQ(merged.distance, 900.0f);
  EXPECT_EQ(merged.kind, ContactKind::kShip);
  EXPECT_EQ(merged.generation, maps.Generation());
  ASSERT_NE(maps.contactMap.Find(things_[1]), nullptr);
  // The merged relation made the ship hostile.
  EXPECT_NE(maps.hostileShips.Find(things_[0]), nullptr);
  EXPECT_EQ(maps.shipContacts.Count(), 2u);

  // Next cycle only the second source reports it: overwritten whole.
  RadarContactMap none;
  RadarContactMap later;
  Put(later, things_[0], Contact(0.2f, 300.0f, -95.0f));
  // The signal falls from 0.9 to 0.2: the greater value is kept between the sources of one cycle,
  // not from one cycle to the next.
  Cycle(maps, {&none, &later});
  const RadarContact& again = maps.contactMap.Find(things_[0])->value;
  EXPECT_EQ(again.signal, 0.2f);
  EXPECT_EQ(again.distance, 300.0f);
  EXPECT_EQ(maps.contactMap.Find(things_[1]), nullptr);  // not reported: stale
  EXPECT_EQ(maps.shipContacts.Find(things_[1]), nullptr);
  EXPECT_EQ(maps.hostileShips.Find(things_[0])->value.signal, 0.2f);  // sub-maps take the master's value
}

TEST_F(ContactCycle, ARelationTurningHostileEntersTheHostileListAndStaysWhileListed) {
  SensorContactMaps maps;
  struct Step {
    float relation;
    bool reported;
    bool hostileListed;
  };
  // The steps share one contact list, so their order matters. -80 itself counts as hostile. At the
  // third step the relation is back to 0 and the ship stays listed; at the fourth nothing reports
  // it, and it leaves the hostile list together with the master.
  const Step steps[] = {{0.0f, true, false}, {-80.0f, true, true}, {0.0f, true, true}, {0.0f, false, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.relation);
    RadarContactMap source;
    if (step.reported) Put(source, things_[0], Contact(1.0f, 10.0f, step.relation));
    Cycle(maps, {&source});
    EXPECT_EQ(maps.hostileShips.Find(things_[0]) != nullptr, step.hostileListed);
    EXPECT_EQ(maps.contactMap.Find(things_[0]) != nullptr, step.reported);
  }
  // ClearHostileShips empties the hostile list at once.
  RadarContactMap source;
  Put(source, things_[0], Contact(1.0f, 10.0f, -100.0f));
  Cycle(maps, {&source});
  ASSERT_EQ(maps.hostileShips.Count(), 1u);
  maps.ClearHostileShips();
  EXPECT_EQ(maps.hostileShips.Count(), 0u);
  // Clearing leaves the master list alone: the ship is still a contact.
  EXPECT_EQ(maps.contactMap.Count(), 1u);
}

TEST_F(ContactCycle, WeaponsJoinTheHostileWeaponsOnlyWhenHostileAndOtherKindsNoSubList) {
  SensorContactMaps maps;
  RadarContactMap source;
  Put(source, things_[0], Contact(1.0f, 10.0f, -100.0f, ContactKind::kMissile));
  Put(source, things_[1], Contact(1.0f, 10.0f, 0.0f, ContactKind::kDrone));
  Put(source, things_[2], Contact(1.0f, 10.0f, -100.0f, ContactKind::kOther));
  Put(source, things_[3], Contact(1.0f, 10.0f, -100.0f, ContactKind::kDrone));
  // Of the four, the hostile missile and the hostile drone qualify. The drone at relation 0 fails
  // on its relation and the third contact on its kind, though both stay in the master list.
  Cycle(maps, {&source});
  EXPECT_EQ(maps.contactMap.Count(), 4u);
  EXPECT_EQ(maps.hostileWeapons.Count(), 2u);
  EXPECT_NE(maps.hostileWeapons.Find(things_[0]), nullptr);
  EXPECT_NE(maps.hostileWeapons.Find(things_[3]), nullptr);
  EXPECT_EQ(maps.shipContacts.Count(), 0u);
  EXPECT_EQ(maps.hostileShips.Count(), 0u);
}

TEST_F(ContactCycle, AHeldContactIsListedAsForcedHostileUntilItsTimerPassesTheHoldTime) {
  SensorContactMaps maps;
  maps.HoldContact(things_[0]);
  RadarContactMap none;
  // Hold time 4 s; the cycle's elapsed time is added after the test, so the
  // timer runs 0 -> 3 -> 6 and the third cycle drops it.
  Cycle(maps, {&none}, 4.0f, 3.0f);
  const RadarContactMap::Node* held = maps.contactMap.Find(things_[0]);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->value.signal, 1.0f);
  EXPECT_EQ(held->value.kind, ContactKind::kShip);
  // The forced relation is -100 and not the -85 the world's rule would give, so the rule is not
  // what fills in an unseen held contact. The distance does come from the world.
  EXPECT_EQ(held->value.relation, -100.0f);
  EXPECT_EQ(held->value.distance, 1234.0f);
  EXPECT_EQ(maps.HeldContacts().Find(things_[0])->value, 3.0f);
  EXPECT_EQ(maps.hostileShips.Count(), 0u);  // held contacts are not changes
  Cycle(maps, {&none}, 4.0f, 3.0f);
  EXPECT_NE(maps.contactMap.Find(things_[0]), nullptr);
  Cycle(maps, {&none}, 4.0f, 3.0f);
  EXPECT_EQ(maps.contactMap.Find(things_[0]), nullptr);
  EXPECT_EQ(maps.HeldContacts().Count(), 0u);

  // A held contact a sensor sees keeps its relation and takes signal 1; an
  // invalid one is dropped; with no hold time nothing is held.
  maps.HoldContact(things_[1]);
  maps.HoldContact(things_[2]);
  world_.gone.push_back(things_[2]);
  RadarContactMap seen;
  Put(seen, things_[1], Contact(0.3f, 10.0f, 40.0f));
  // Contact 1 is reported at 0.3 and raised to 1, with its relation of 40 untouched. Contact 2 is
  // invalid and leaves both the held list and the contacts.
  Cycle(maps, {&seen}, 4.0f, 1.0f);
  EXPECT_EQ(maps.contactMap.Find(things_[1])->value.signal, 1.0f);
  EXPECT_EQ(maps.contactMap.Find(things_[1])->value.relation, 40.0f);
  EXPECT_EQ(maps.contactMap.Find(things_[2]), nullptr);
  EXPECT_EQ(maps.HeldContacts().Find(things_[2]), nullptr);
  Cycle(maps, {&none}, 0.0f, 1.0f);
  EXPECT_EQ(maps.contactMap.Find(things_[1]), nullptr);
  EXPECT_NE(maps.HeldContacts().Find(things_[1]), nullptr);  // kept, not aged
}

TEST_F(ContactCycle, AFadingWeaponsTargetStaysAtSignalOneForTheTargetHoldTime) {
  SensorContactMaps maps;
  const GameObjectHandle& target = things_[0];
  struct Step {
    const char* what;
    float reported;  // the source's signal; 0: not reported
    float elapsed;
    float listedSignal;  // 0: not listed
    bool held;
  };
  // Target hold 8 s.
  const Step steps[] = {
      {"resolved: held from now", 1.0f, 1.0f, 1.0f, true},
      {"faded, 3 s", 0.5f, 3.0f, 1.0f, true},
      {"faded, 6 s", 0.5f, 3.0f, 1.0f, true},
      {"faded, 9 s: past the hold", 0.5f, 3.0f, 0.5f, false},
      {"faded again: not the held target", 0.5f, 1.0f, 0.5f, false},
      {"resolved again", 1.0f, 1.0f, 1.0f, true},
      {"not reported: dropped", 0.0f, 1.0f, 0.0f, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    RadarContactMap source;
    if (step.reported > 0.0f) Put(source, target, Contact(step.reported, 10.0f, 5.0f));
    // The hold time for held contacts is 0 here, so the signal of 1 can come from the target's
    // hold alone.
    Cycle(maps, {&source}, 0.0f, step.elapsed, target, 8.0f);
    const RadarContactMap::Node* entry = maps.contactMap.Find(target);
    // Compares presence on both sides, so a missing entry passes where the step expects none; the
    // checks on the entry are then skipped.
    ASSERT_EQ(entry != nullptr, step.listedSignal > 0.0f);
    if (entry != nullptr) {
      EXPECT_EQ(entry->value.signal, step.listedSignal);
    }
    // Without a report the hold ends at once, even though the target was resolved one cycle before
    // and its 8 s had not run out.
    EXPECT_EQ(maps.HeldTarget() == target, step.held);
  }
  // While held the rule's relation replaces the sensor's.
  RadarContactMap source;
  Put(source, target, Contact(1.0f, 10.0f, 5.0f));
  // The last step left no held target, so this resolved cycle has to start the hold again before
  // the faded one can use it.
  Cycle(maps, {&source}, 0.0f, 1.0f, target, 8.0f);
  Put(source, target, Contact(0.5f, 10.0f, 5.0f));
  Cycle(maps, {&source}, 0.0f, 1.0f, target, 8.0f);
  EXPECT_EQ(maps.contactMap.Find(target)->value.signal, 1.0f);
  // The source says 5 and the world's rule -85. The raised signal and the replaced relation come
  // together.
  EXPECT_EQ(maps.contactMap.Find(target)->value.relation, -85.0f);
}

TEST_F(ContactCycle, AHostileMissileOnTheShipOrOneOfItsModulesIsIncoming) {
  const GameObjectHandle& own = things_[0];
  const GameObjectHandle& module = things_[1];
  const GameObjectHandle& missile = things_[2];
  const GameObjectHandle& other = things_[3];
  // The module's parent is the ship itself. A missile aimed at the module counts as incoming
  // through this entry, while `other` has no parent and does not.
  world_.parents.push_back({module, own});
  struct Case {
    const char* what;
    float relation;
    bool offersTarget;
    GameObjectHandle target;
    bool missileGone;
    bool incoming;
  };
  // Each row but the first two spoils one condition. -79 lies just above the hostile bound of -80.
  // In the last row the missile is still in the contact list, but the world calls it invalid.
  const Case cases[] = {
      {"on the ship", -100.0f, true, own, false, true},
      {"on one of its modules", -100.0f, true, module, false, true},
      {"on another object", -100.0f, true, other, false, false},
      {"not hostile", -79.0f, true, own, false, false},
      {"offering no target", -100.0f, false, own, false, false},
      {"gone", -100.0f, true, own, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new list per case: a missile that was hostile once could otherwise stay in the hostile
    // weapons while it is reported.
    SensorContactMaps maps;
    world_.targets.clear();
    world_.gone.clear();
    if (c.offersTarget) world_.targets.push_back({missile, c.target});
    if (c.missileGone) world_.gone.push_back(missile);
    RadarContactMap source;
    Put(source, missile, Contact(1.0f, 10.0f, c.relation, ContactKind::kMissile));
    // The cycle has to run before the question, since the missile is looked up among the listed
    // contacts.
    Cycle(maps, {&source});
    EXPECT_EQ(maps.IsWeaponIncoming(own, world_), c.incoming);
  }
}

class FakeSource final : public ISensorSource {
 public:
  // The body runs after the settings' default values are in place, so it changes the hold time and
  // leaves the rest.
  explicit FakeSource(float contactHold = 0.0f) { settings.contactHoldTime = contactHold; }
  const RadarContactMap& GetContacts() const override { return contacts; }
  float GetRange() const override { return settings.range; }
  // Reading the flag clears it, so one set flag starts one cycle at most.
  bool TakeNewData() override {
    const bool had = newData;
    newData = false;
    return had;
  }
  const RadarSettings* GetSettings() const override { return &settings; }
  bool IsActive() const override { return true; }
  void PingNow() override { newData = true; }

  RadarContactMap contacts;
  RadarSettings settings{4000.0f, 1.0f, {3000.0f, 2000.0f, 1500.0f}, 2.0f, 0.0f, 0.2f, 0.0f, 0.0f};
  bool newData = false;
};

TEST_F(ContactCycle, ACycleRunsOnlyOnNewDataAndTakesEverySourcesFlag) {
  SensorContactMaps maps;
  FakeSource first;
  FakeSource second(4.0f);  // the largest hold time of the sources counts
  // The null in the middle stands for an empty place and is skipped; the source behind it still
  // counts.
  ISensorSource* sources[] = {&first, nullptr, &second};
  Put(first.contacts, things_[1], Contact(1.0f, 10.0f, -100.0f));
  maps.HoldContact(things_[0]);
  // Starts as true, so the later check for false shows that the cycle wrote it.
  bool incoming = true;
  // Without new data a call just adds its time: two calls of 0.5 s give 1.0 s, and neither the
  // contact nor the held one is listed yet.
  EXPECT_FALSE(maps.RunCycle(sources, 3, 0.5f, things_[3], GameObjectHandle(), world_, &incoming));
  EXPECT_FALSE(maps.RunCycle(sources, 3, 0.5f, things_[3], GameObjectHandle(), world_, &incoming));
  EXPECT_EQ(maps.Elapsed(), 1.0f);
  EXPECT_EQ(maps.contactMap.Count(), 0u);
  first.newData = true;
  second.newData = true;
  // This call's 0.5 s is added before the cycle runs, which makes 1.5 s, and the sum is set back
  // to 0 afterwards.
  ASSERT_TRUE(maps.RunCycle(sources, 3, 0.5f, things_[3], GameObjectHandle(), world_, &incoming));
  EXPECT_FALSE(second.newData);  // taken although the first source had data
  EXPECT_FALSE(incoming);
  EXPECT_EQ(maps.Elapsed(), 0.0f);
  EXPECT_NE(maps.hostileShips.Find(things_[1]), nullptr);
  // The held contact aged by the whole 1.5 s since the last cycle.
  EXPECT_EQ(maps.HeldContacts().Find(things_[0])->value, 1.5f);
  // The first source has a hold time of 0, which would list no held contact. It is listed because
  // the 4 s of the second source are used.
  EXPECT_NE(maps.contactMap.Find(things_[0]), nullptr);
  // Without a first source the further ones still report.
  ISensorSource* later[] = {nullptr, &first};
  first.newData = true;
  ASSERT_TRUE(maps.RunCycle(later, 2, 0.0f, things_[3], GameObjectHandle(), world_, &incoming));
  EXPECT_NE(maps.contactMap.Find(things_[1]), nullptr);
}

TEST_F(ContactCycle, TheNearestHostileShipIsChosenAndNonFinitePositionsNever) {
  SensorContactMaps maps;
  RadarContactMap source;
  for (int i = 0; i < 4; ++i) Put(source, things_[i], Contact(1.0f, 10.0f, -100.0f));
  // Replaces the hostile contact the loop put in. This ship is the nearest at distance 1, so
  // choosing it would show that the relation was ignored.
  Put(source, things_[3], Contact(1.0f, 10.0f, 0.0f));  // not hostile
  Cycle(maps, {&source});
  const float inf = std::numeric_limits<float>::infinity();
  world_.positions = {{things_[0], oVector4(300.0f, 0.0f, 0.0f)},
                      {things_[1], oVector4(0.0f, 200.0f, 0.0f)},
                      {things_[2], oVector4(inf, 0.0f, 0.0f)},
                      {things_[3], oVector4(1.0f, 0.0f, 0.0f)}};
  const oVector4 own(0.0f, 0.0f, 0.0f);
  oVector4 position;
  oVector4 velocity;
  GameObjectHandle chosen;
  // The best distance goes in as well as out, and it is squared: 200 gives 40000 and 300 gives
  // 90000. Starting from the greatest float lets any finite candidate in the test win.
  float best = FLT_MAX;
  ASSERT_TRUE(maps.FindNearestHostile(own, false, world_, &position, &velocity, &chosen, &best));
  EXPECT_EQ(chosen, things_[1]);
  EXPECT_EQ(best, 40000.0f);
  EXPECT_EQ(position.y(), 200.0f);
  EXPECT_EQ(velocity.z(), 3.0f);
  // A better one already known (the visual sensor's, say) is kept.
  float nearer = 100.0f;
  GameObjectHandle kept = things_[3];
  EXPECT_FALSE(maps.FindNearestHostile(own, false, world_, &position, &velocity, &kept, &nearer));
  EXPECT_EQ(kept, things_[3]);
  // With jitter each ship gains u^2 (u = 0.5 x 500 = 250).
  best = FLT_MAX;
  world_.uniform = 0.5f;
  // The same value is drawn for each ship, so the order does not change: 102500 for the second
  // ship against 152500 for the first.
  ASSERT_TRUE(maps.FindNearestHostile(own, true, world_, &position, &velocity, &chosen, &best));
  EXPECT_EQ(best, 40000.0f + 62500.0f);
  // Only the non-finite one left: nothing is chosen.
  world_.positions = {{things_[2], oVector4(inf, 0.0f, 0.0f)}};
  best = FLT_MAX;
  EXPECT_FALSE(maps.FindNearestHostile(own, false, world_, &position, &velocity, &chosen, &best));
}

TEST_F(ContactCycle, DecoysBreakTheLocksOfMissilesOnTheShipByChance) {
  const GameObjectHandle& own = things_[0];
  SensorContactMaps maps;
  RadarContactMap source;
  for (int i = 1; i < 4; ++i) Put(source, things_[i], Contact(1.0f, 10.0f, -100.0f, ContactKind::kMissile));
  Cycle(maps, {&source});
  world_.missiles = {things_[1], things_[2]};  // things_[3] offers no IMissile
  // One of the three meets both conditions. things_[1] is a missile aimed at the ship, things_[2]
  // aims elsewhere, and things_[3] aims at the ship without being in `missiles`.
  world_.targets = {{things_[1], own}, {things_[2], things_[3]}, {things_[3], own}};
  struct Case {
    float uniform;
    float probability;
    uint32_t decoyed;
  };
  // The lock breaks when the drawn value is strictly below the probability: 0.3 < 0.5 does, 0.5 <
  // 0.5 does not. That keeps a probability of 0 from decoying even when 0 is drawn, and 0.99 still
  // passes at 1.
  const Case cases[] = {{0.3f, 0.5f, 1}, {0.5f, 0.5f, 0}, {0.0f, 0.0f, 0}, {0.99f, 1.0f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uniform);
    world_.uniform = c.uniform;
    world_.brokenLocks.clear();
    EXPECT_EQ(maps.DecoyIncomingMissiles(own, c.probability, world_), c.decoyed);
    // Stops the case when the counts differ, so the access to the first entry below cannot run
    // past an empty list.
    ASSERT_EQ(world_.brokenLocks.size(), c.decoyed);
    if (c.decoyed != 0) {
      EXPECT_EQ(world_.brokenLocks[0], things_[1]);
    }
  }
}

TEST(PrimarySource, TheGreatestRangeWinsAndTheFirstOnTies) {
  FakeSource a;
  FakeSource b;
  FakeSource c;
  a.settings.range = 3000.0f;
  b.settings.range = 5000.0f;
  c.settings.range = 5000.0f;
  ISensorSource* sources[] = {nullptr, &a, &b, &c};
  // b and c both reach 5000, and b stands first. The shorter counts below cut the list after a,
  // then after the null entry, which leaves no source and gives null.
  EXPECT_EQ(PrimarySourceSettings(sources, 4), &b.settings);
  EXPECT_EQ(PrimarySourceSettings(sources, 2), &a.settings);
  EXPECT_EQ(PrimarySourceSettings(sources, 1), nullptr);
}

TEST_F(ContactCycle, PastTheNodeLimitAContactIsNotListedAndReportedOnce) {
  object_test::LogLines log;
  SensorContactMaps maps(3, 3);
  RadarContactMap source;
  Put(source, things_[0], Contact(1.0f, 10.0f, 0.0f));
  Put(source, things_[1], Contact(1.0f, 10.0f, 0.0f));
  Put(source, things_[2], Contact(1.0f, 10.0f, 0.0f, ContactKind::kOther));
  // Two ships and one other contact need 3 nodes in the master list and 2 more for the ships'
  // sub-list, 5 against a limit of 3. The master is filled first, so the sub-list goes short.
  Cycle(maps, {&source});
  // The three contacts fill the limit: the ships' sub-list entries are left
  // out.
  EXPECT_EQ(maps.NodesInUse(), 3u);
  EXPECT_EQ(maps.contactMap.Count(), 3u);
  EXPECT_EQ(maps.shipContacts.Count(), 0u);
  EXPECT_TRUE(maps.LimitReported());
  // Runs into the same limit again, yet the log still holds one line afterwards: the report is
  // made once per list, not once per cycle.
  Cycle(maps, {&source});
  EXPECT_EQ(log.CountContaining("further contacts are not listed"), 1u);
}

TEST_F(ContactCycle, TheListsPoolGrowsPastItsFirstBlockAndTakesBackTheNodesOfContactsThatLeave) {
  // The first block has 2 nodes and the limit is 4, so the third contact needs the pool to grow.
  SensorContactMaps maps(2, 4);
  RadarContactMap rocks;
  for (int i = 0; i < 3; ++i) Put(rocks, things_[i], Contact(1.0f, 10.0f, 0.0f, ContactKind::kOther));
  Cycle(maps, {&rocks});
  EXPECT_EQ(maps.contactMap.Count(), 3u);
  EXPECT_EQ(maps.Pool().InUse(), 3u);
  EXPECT_FALSE(maps.LimitReported());

  // The rocks go stale; a hostile ship takes three nodes (list, ships,
  // hostile ships).
  RadarContactMap ship;
  Put(ship, things_[3], Contact(1.0f, 10.0f, -90.0f));
  // The ship is merged before the rocks are removed, so for a moment 4 nodes are in use, exactly
  // the limit. The removal frees 3, and the two sub-lists then take 2, which gives the 3 counted
  // below.
  Cycle(maps, {&ship});
  EXPECT_EQ(maps.contactMap.Count(), 1u);
  EXPECT_EQ(maps.hostileShips.Count(), 1u);
  EXPECT_EQ(maps.Pool().InUse(), 3u);
  maps.ClearHostileShips();
  // Clearing gives back the hostile list's node at once, without waiting for the next cycle; the
  // master's and the ships' nodes remain.
  EXPECT_EQ(maps.Pool().InUse(), 2u);
  RadarContactMap none;
  Cycle(maps, {&none});
  // An empty cycle makes the ship stale in the master and in the ships' list, so both nodes return
  // to the pool.
  EXPECT_EQ(maps.Pool().InUse(), 0u);

  // Five contacts: four are listed.
  RadarContactMap many;
  for (int i = 0; i < 5; ++i) Put(many, things_[i], Contact(1.0f, 10.0f, 0.0f, ContactKind::kOther));
  // The pool is empty again before this cycle, so its 4 nodes all go to the new contacts and the
  // fifth is left out and reported.
  Cycle(maps, {&many});
  EXPECT_EQ(maps.contactMap.Count(), 4u);
  EXPECT_TRUE(maps.LimitReported());
}

}  // namespace
