// The condition context's data items: the reports and what the questions
// then answer, subscription and the once-a-frame notification, the
// in-station settling, the interdiction clock and the shot and kill records
// of ships that are gone.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_condition_context.h"
#include "game/audio/audio_module.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

using object_test::ObjectWorld;

// The fixture owns one context that sits on no game object, and nearly every test steps it by
// calling Update with a chosen number of seconds. Reports go in through the setters, answers come
// straight back from the getters, and the dirty flag of a ConditionDataBinding shows whether
// Update has passed a change on. A binding has to go through the subscription pass first, because
// that pass marks it once by itself. The last test instead places a context on a live object and
// lets the frame hub run it.
class ConditionDataTest : public ObjectWorld {
 protected:
  // The object world and the audio module are set up before the context is attached. A failed
  // ASSERT here makes gtest skip the test body, so no test runs on a context that did not get
  // ready.
  void SetUp() override {
    ObjectWorld::SetUp();
    RegisterAudioModule();
    context_.OnAttached();
    ReadinessReporter reporter;
    ASSERT_TRUE(context_.ReadinessPhase2(reporter));
  }
  // Phase 4 runs while the world and the module still exist. One test has already called it by
  // this point, so the context has to accept the call twice. The context is a member and is
  // destroyed only after this method.
  void TearDown() override {
    ReadinessReporter reporter;
    context_.ReadinessPhase4(reporter);
    ObjectWorld::TearDown();
    UnregisterAudioModule();
  }
  // A handle of an object that has gone live, or of one still waiting.
  GameObjectHandle Object(bool live) {
    GameObjectHandle handle = Create(Prototype(live ? "Live" : "Waiting", {}));
    if (live) {
      GameObject::FromHandle(handle)->GoLive();
      // Going live may take several passes, so the world is stepped until the handle reports it.
      // The check after it catches a wait that ended without success.
      PassUntil([&] { return handle.IsLive(); });
      EXPECT_TRUE(handle.IsLive());
    }
    return handle;
  }
  // A binding on the item, dirty flag cleared after the subscription pass.
  void Watch(ConditionDataBinding* binding, const char* item) {
    // The binding is filled in before it is subscribed. The zero step then delivers the first mark
    // without moving any of the context's timers.
    binding->manager = &context_;
    binding->item = item;
    context_.SubscribeDataItem(binding, item);
    context_.Update(0.0f);
    ASSERT_EQ(binding->dirty, 1) << item << ": a new subscriber is marked once";
    // With the flag cleared, a later 1 can only come from a change reported after this point.
    binding->dirty = 0;
  }

  AudioConditionContext context_{nullptr, nullptr};
};

// All rows run on the same context and its values carry over, so their order matters: the row that
// sets a ship of kind 3 has to come before the row that removes it.
TEST_F(ConditionDataTest, ReportsReachTheirItemsAndMarkThemChanged) {
  struct Case {
    // The key to subscribe with. It must match the context's own spelling letter for letter,
    // because the lookup is exact.
    const char* item;
    std::function<void(AudioConditionContext&)> report;
    // Asked before Update runs, so it shows that getters see a report at once while subscribers
    // wait for the next pass.
    std::function<bool(AudioConditionContext&)> answer;
  };
  const Case cases[] = {
      {"AtMainMenu", [](auto& c) { c.SetAtMenu(1, true); }, [](auto& c) { return c.IsAtMenu(1) && c.IsAtAnyMenu(); }},
      {"AtDeathMenu", [](auto& c) { c.SetAtMenu(4, true); }, [](auto& c) { return c.IsAtMenu(4); }},
      {"AtGalaxyMap", [](auto& c) { c.SetAtGalaxyMap(true); }, [](auto& c) { return c.IsAtGalaxyMap(); }},
      {"CurrentStationFaction", [](auto& c) { c.SetCurrentStationFaction(2); },
       [](auto& c) { return c.CurrentStationFaction() == 2; }},
      {"CurrentTransitionState", [](auto& c) { c.SetTransitionState(1); },
       [](auto& c) { return c.IsInSuperCruise() && !c.IsInNormalFlight(); }},
      {"PreviousTransitionState",
       [](auto& c) {
         // Two writes make the previous state 2 whatever state the row above left behind: 2
         // becomes current, then 0 pushes it to previous.
         c.SetTransitionState(2);
         c.SetTransitionState(0);
       },
       [](auto& c) { return c.PreviousTransitionState() == 2 && c.IsInNormalFlight(); }},
      {"SoundInSpace", [](auto& c) { c.SetSoundInSpace(false); }, [](auto& c) { return !c.IsSoundInSpaceOn(); }},
      {"VistedSystems",
       [](auto& c) {
         // The current system and the visited one need the same id, or the question would answer
         // no.
         c.SetCurrentSystem(77);
         c.AddVisitedSystem(77);
       },
       [](auto& c) { return c.HasVisitedCurrentSystemBefore(); }},
      {"CanonpyCrackStepsThreshold", [](auto& c) { c.SetCanopyCrackStepsThreshold(0.5f); },
       [](auto& c) { return c.CanopyCrackStepsThreshold() == 0.5f; }},
      {"CaptialShipObjectiveCount", [](auto& c) { c.AddCapitalShipObjectives(2); },
       [](auto& c) { return c.CapitalShipObjectiveCount() == 2 && c.AreCapitalShipObjectivesActive(); }},
      {"PlayerFuelScoopActive", [](auto& c) { c.SetFuelScoopActive(true); },
       [](auto& c) { return c.IsFuelScoopActive(); }},
      {"ShipData", [](auto& c) { c.SetShipKind(GameObjectHandle(), 3); },
       [](auto& c) { return c.IsCapitalShipNearby(); }},
      {"ShipData", [](auto& c) { c.RemoveShip(GameObjectHandle()); }, [](auto& c) { return !c.IsCapitalShipNearby(); }},
      {"ForceFieldData", [](auto& c) { c.RemoveForceField(GameObjectHandle()); },
       [](auto& c) { return c.ForceFields().empty(); }},  // a removal of nothing still changes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ConditionDataBinding binding;
    Watch(&binding, c.item);
    c.report(context_);
    EXPECT_TRUE(c.answer(context_));
    EXPECT_EQ(binding.dirty, 0) << "marked only by the notification pass";
    context_.Update(0.0f);
    EXPECT_EQ(binding.dirty, 1);
    // The binding lives on this iteration's stack and Update writes to its flag, so it has to
    // leave the list before the scope ends.
    context_.UnsubscribeDataItem(&binding, c.item);
  }
}

// Two setters with different rules: a menu report counts as a change even when the value stays the
// same, while a scan report counts only when the value differs.
TEST_F(ConditionDataTest, EveryReportNotifiesOnceAndAnUnchangedScanDoesNot) {
  ConditionDataBinding menu, scanned;
  Watch(&menu, "AtIdentMenu");
  Watch(&scanned, "PlayerBeingScanned");
  // The first pass turns the menu flag from false to true and the second repeats true. Both must
  // mark the menu binding, and the repeated false for the scan must mark nothing.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    context_.SetAtMenu(0, true);  // the same value again: still a change
    context_.SetPlayerBeingScanned(false);
    context_.Update(0.0f);
    EXPECT_EQ(menu.dirty, 1);
    EXPECT_EQ(scanned.dirty, 0);
    menu.dirty = 0;
    // No report came in since the last pass, so a flag that rises here would mean the change was
    // not cleared once delivered.
    context_.Update(0.0f);
    EXPECT_EQ(menu.dirty, 0) << "once per change";
  }
  context_.SetPlayerBeingScanned(true);
  context_.Update(0.0f);
  EXPECT_EQ(scanned.dirty, 1);
  EXPECT_TRUE(context_.IsPlayerBeingScanned());
}

// Kinds 0 to 4 are valid, so 5 and -1 are the nearest values outside on either side. The getter is
// asked the same two and has to answer false for them as well.
TEST_F(ConditionDataTest, MenusOutsideTheFiveKindsAreIgnored) {
  context_.SetAtMenu(5, true);
  context_.SetAtMenu(-1, true);
  EXPECT_FALSE(context_.IsAtAnyMenu()) << "\"AtTransitionMenu\" has no writer";
  for (int kind = -1; kind <= 5; ++kind) EXPECT_FALSE(context_.IsAtMenu(kind));
}

// Adding raises two counts together. Finishing an objective lowers only the first and removing
// lowers the second, and objectives stay active while either is above 0.
TEST_F(ConditionDataTest, CapitalShipObjectivesCountDownAndAreRemoved) {
  context_.AddCapitalShipObjectives(3);
  // From 3 the calls return 2, 1 and 0. The fourth finds 0 and stays there, where an unsigned
  // count that was simply lowered would wrap to a huge number.
  for (uint32_t left : {2u, 1u, 0u, 0u}) EXPECT_EQ(context_.CapitalShipObjectiveDone(), left);
  EXPECT_EQ(context_.CapitalShipObjectiveCount(), 0);
  EXPECT_EQ(context_.CapitalShipObjectiveSecondCount(), 3);
  EXPECT_TRUE(context_.AreCapitalShipObjectivesActive()) << "the second count still holds";
  context_.RemoveCapitalShipObjectives(5);  // stops at 0
  EXPECT_EQ(context_.CapitalShipObjectiveSecondCount(), 0);
  EXPECT_FALSE(context_.AreCapitalShipObjectivesActive());
}

TEST_F(ConditionDataTest, TheInterdictionClockStartsAtTheFirstReport) {
  context_.Update(5.0f);
  // This is the largest finite float. It stands for no interdiction yet, so a condition asking
  // whether enough time has passed holds from the start, and the 5 seconds before it are not
  // counted.
  EXPECT_EQ(context_.TimeSinceLastInterdiction(), 3.4028235e38f) << "none recorded yet";
  context_.SetInterdictionHappening(false);  // either value records one
  context_.ResetTimeSinceInterdiction();
  context_.Update(1.5f);
  // A negative step is ignored: the clock stays at 1.5 and does not drop to 0.5.
  context_.Update(-1.0f);  // no time passes backwards
  EXPECT_FLOAT_EQ(context_.TimeSinceLastInterdiction(), 1.5f);
  EXPECT_FALSE(context_.IsInterdictionHappening());
}

// The docking bay follows the fallback on the next Update, while the station follows only once the
// timer has passed 0.1 s. The same delay applies in both directions.
TEST_F(ConditionDataTest, TheStationFallbackSettlesIntoTheStationAfterATenthOfASecond) {
  ConditionDataBinding station;
  Watch(&station, "PlayerPreviouslyInStation");
  context_.SetStationFallback(true);
  context_.Update(0.0f);
  EXPECT_TRUE(context_.IsPlayerInDockingBay()) << "the docking bay follows at once";
  EXPECT_TRUE(context_.IsPlayerInAtmosphere()) << "a docking bay holds air";
  EXPECT_FALSE(context_.IsPlayerInStation());
  context_.Update(0.1f);
  EXPECT_FALSE(context_.IsPlayerInStation()) << "0.1 s is not more than 0.1 s";
  station.dirty = 0;
  // The timer reaches 0.11 s and the station settles, but this frame's notification pass is
  // already over. The getter therefore answers yes one Update before the subscriber is marked.
  context_.Update(0.01f);
  EXPECT_EQ(station.dirty, 0) << "the frame looks before it adds its time";
  EXPECT_TRUE(context_.IsPlayerInStation());
  context_.Update(0.0f);
  EXPECT_EQ(station.dirty, 1);
  // Leaving resets the timer: the station stays until it settles again.
  context_.SetStationFallback(false);
  context_.Update(0.05f);
  EXPECT_FALSE(context_.IsPlayerInDockingBay());
  EXPECT_TRUE(context_.IsPlayerInStation());
  // The timer started again from 0 on leaving: 0.05 s was too little, and 0.05 + 0.06 = 0.11 s is
  // enough. The air goes with the station, since the docking bay had already been left.
  context_.Update(0.06f);
  EXPECT_FALSE(context_.IsPlayerInStation());
  EXPECT_FALSE(context_.IsPlayerInAtmosphere());
}

// A record holds two times: its age since the last report, and how long its ship has not been
// live. Only the second decides when the record is dropped.
TEST_F(ConditionDataTest, RecordsOfGoneShipsAreDroppedAfterTheRetention) {
  const GameObjectHandle live = Object(true);
  const GameObjectHandle gone = Object(false);
  context_.RecordPlayerKilledShip(live);
  context_.RecordPlayerKilledShip(gone);
  context_.RecordPlayerShotShip(gone);
  context_.Update(30.0f);
  // This shot resets the age but not the gone time. The record therefore goes at 60.5 s together
  // with the kill record, although its age is then only 30.5 s.
  context_.RecordPlayerShotShip(gone);  // a new shot: age 0, gone time kept
  EXPECT_FLOAT_EQ(context_.PlayerShotShips().at(gone).age, 0.0f);
  EXPECT_FLOAT_EQ(context_.PlayerShotShips().at(gone).goneTime, 30.0f);
  context_.Update(30.0f);
  EXPECT_EQ(context_.PlayerKilledShips().size(), 2u) << "60 s is not more than 60 s";
  context_.Update(0.5f);
  EXPECT_EQ(context_.PlayerKilledShips().count(gone), 0u);
  EXPECT_EQ(context_.PlayerShotShips().count(gone), 0u);
  // Fatal on purpose, because the at() calls below throw when the record is missing.
  ASSERT_EQ(context_.PlayerKilledShips().count(live), 1u) << "a live ship's record stays however old";
  EXPECT_FLOAT_EQ(context_.PlayerKilledShips().at(live).age, 60.5f);
  EXPECT_FLOAT_EQ(context_.PlayerKilledShips().at(live).goneTime, 0.0f);
}

// Removing by handle drops the earliest entry of that object and keeps the order of the rest:
// First, Other, Second becomes Other, Second.
TEST_F(ConditionDataTest, EmitterListsKeepDuplicatesAndRemoveTheFirst) {
  const GameObjectHandle a = Object(false);
  const GameObjectHandle b = Object(false);
  context_.AddCommsTower(a, oStringA("First"));
  context_.AddCommsTower(b, oStringA("Other"));
  context_.AddCommsTower(a, oStringA("Second"));
  context_.RemoveCommsTower(a);
  ASSERT_EQ(context_.CommsTowers().size(), 2u);
  EXPECT_STREQ(context_.CommsTowers()[0].emitter.Text(), "Other");
  EXPECT_STREQ(context_.CommsTowers()[1].emitter.Text(), "Second");
  // Nav beacons follow the other rule: adding the same object twice leaves one entry.
  context_.AddNavBeacon(a);
  context_.AddNavBeacon(a);
  EXPECT_EQ(context_.NavBeacons().size(), 1u);
}

// A report about an unknown ship creates its record with default values and then changes one
// field. Setting the kind starts the record afresh, so the shield is back online and the breach is
// gone although both were reported earlier.
TEST_F(ConditionDataTest, ShipKindResetsTheRecordAndOtherReportsCreateOne) {
  const GameObjectHandle ship = Object(false);
  context_.SetShipShieldDown(ship);
  context_.SetShipCockpitBreached(ship, true);
  EXPECT_FALSE(context_.Ships().at(ship).shieldOnline);
  context_.SetShipKind(ship, 3);
  const ConditionShipRecord& record = context_.Ships().at(ship);
  EXPECT_EQ(record.kind, 3);
  EXPECT_TRUE(record.shieldOnline);
  EXPECT_FALSE(record.cockpitBreached);
}

TEST_F(ConditionDataTest, StationNearbyNeedsALiveStationAndShutdownEmptiesTheTable) {
  // The handle is stored, but the answer also depends on the object being live, so a station still
  // waiting does not count.
  context_.SetNearbyStation(Object(false));
  EXPECT_FALSE(context_.IsStationNearby());
  context_.SetNearbyStation(Object(true));
  EXPECT_TRUE(context_.IsStationNearby());
  EXPECT_NE(context_.FindDataItem("VistedSystems"), nullptr);
  EXPECT_EQ(context_.FindDataItem("VisitedSystems"), nullptr) << "names match exactly";
  ReadinessReporter reporter;
  // Shutdown empties the table of names, so lookups by name return null, while the values behind
  // the getters stay as they were.
  context_.ReadinessPhase4(reporter);
  EXPECT_EQ(context_.FindDataItem("StationNearby"), nullptr);
  EXPECT_TRUE(context_.IsStationNearby()) << "the items keep their values";
}

TEST_F(ConditionDataTest, TargetConditionsFollowTheTargetAndItsShield) {
  // Both conditions are held until the Release calls at the end of the test.
  AudioCondition* has = context_.GetCondition("PlayerHasTarget");
  AudioCondition* shield = context_.GetCondition("TargetShieldOnline");
  const GameObjectHandle first = Object(true);
  const GameObjectHandle second = Object(true);
  context_.SetCurrentTarget(first);
  EXPECT_TRUE(has->Evaluate()) << "live: no notification needed";
  context_.Update(0.0f);
  EXPECT_TRUE(shield->Evaluate()) << "a target without a record has its shield";
  context_.SetShipShieldDown(first);
  // The second target gets a record of its own, with the shield online by default. Switching to it
  // has to turn the answer back to true, although the first ship's shield is still down.
  context_.SetShipKind(second, 1);
  context_.Update(0.0f);
  EXPECT_FALSE(shield->Evaluate());
  context_.SetCurrentTarget(second);
  context_.Update(0.0f);
  EXPECT_TRUE(shield->Evaluate());
  context_.SetCurrentTarget(Object(false));
  EXPECT_FALSE(has->Evaluate()) << "a target that is not live is none";
  has->Release();
  shield->Release();
}

TEST_F(ConditionDataTest, TheOwnersContextNotifiesEveryFrameWhileActive) {
  // The fixture's list owns the prototype, so it outlives this test's local variables and stays
  // valid for the object made from it.
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Conditions"));
  ASSERT_TRUE(prototypes_.back()->AddComponentByKey(AudioConditionContext::kClassKey));
  const GameObjectHandle handle = Create(*prototypes_.back());
  GameObject* object = GameObject::FromHandle(handle);
  ASSERT_NE(object, nullptr);
  object->GoLive();
  PassUntil([&] { return object->IsActive(); });
  // Subscriptions and questions go through one interface and reports through the other. Both are
  // queried from the same object, so a report made on one must show up on the other.
  auto* manager =
      static_cast<IAudioConditionManager*>(object->QueryInterface(InterfaceIdFor<IAudioConditionManager>()));
  auto* data = static_cast<IAudioConditionData*>(object->QueryInterface(InterfaceIdFor<IAudioConditionData>()));
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(manager->IsReady());
  ConditionDataBinding binding{manager, "AtSystemMap", 0};
  manager->SubscribeDataItem(&binding, "AtSystemMap");
  float dt = 0.016f;
  // The hub passes the frame time by pointer, and nothing here calls Update directly. The mark
  // therefore proves that the active component is on the hub's list.
  gFrameUpdateHub.Run(&dt);
  EXPECT_EQ(binding.dirty, 1);
  binding.dirty = 0;
  data->SetAtSystemMap(true);
  gFrameUpdateHub.Run(&dt);
  EXPECT_EQ(binding.dirty, 1);
  EXPECT_TRUE(manager->IsAtSystemMap());
  manager->UnsubscribeDataItem(&binding, "AtSystemMap");
}

}  // namespace
