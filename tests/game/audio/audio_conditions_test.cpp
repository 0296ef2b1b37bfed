// The condition classes over a real condition context: cached answers that
// move only after a notification pass, arguments (counts, numbers, faction
// and transition names), the chance condition, leaving the data items on
// destruction, and condition sets.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/objects/random_service.h"
#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_condition_context.h"
#include "game/audio/audio_conditions.h"
#include "game/audio/music_engine_interface.h"

namespace {

// Each test gets a context that is attached and has passed its second readiness phase. Conditions
// are then taken from it by text, the world is changed through its setters, and Update carries
// those changes to the cached answers.
class AudioConditionsTest : public testing::Test {
 protected:
  void SetUp() override {
    context_.OnAttached();
    ReadinessReporter reporter;
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with a context
    // that never became ready.
    ASSERT_TRUE(context_.ReadinessPhase2(reporter));
    context_.UseRandomSource(&random_);
  }
  // A condition of the caller's own (the cache keeps one more reference).
  AudioCondition* Make(const char* text) {
    AudioCondition* condition = context_.GetCondition(text);
    // EXPECT, since gtest's fatal assertions return without a value and do not compile in a
    // function that returns one. The text must name a known condition, because the result is
    // dereferenced unchecked.
    EXPECT_EQ(condition->Owner(), static_cast<IAudioConditionManager*>(&context_));
    // The caller must Release this once. The condition then lives on in the cache until
    // ReadinessPhase4 empties it.
    return condition;
  }

  // Declared before context_ and so destroyed after it: the context holds a pointer to this source
  // for its whole life.
  RandomService random_{7};
  AudioConditionContext context_{nullptr, nullptr};
};

TEST_F(AudioConditionsTest, CachedConditionsAnswerAfterTheNextNotification) {
  struct Case {
    const char* text;
    // Takes the context as an argument because each case builds its own instead of using the
    // fixture's.
    std::function<void(AudioConditionContext&)> report;
    bool holds;
  };
  const Case cases[] = {
      {"AtMainMenu", [](auto& c) { c.SetAtMenu(1, true); }, true},
      {"AtIdent", [](auto& c) { c.SetAtMenu(1, true); }, false},
      {"AtPlayerDiedMenu", [](auto& c) { c.SetAtMenu(4, true); }, true},
      {"AtAnyMenu", [](auto& c) { c.SetAtMenu(3, true); }, true},
      {"AtSystemMap", [](auto& c) { c.SetAtSystemMap(true); }, true},
      {"PlayerIsInSuperCruise", [](auto& c) { c.SetTransitionState(1); }, true},
      {"PlayerIsInNormalFlight", [](auto& c) { c.SetTransitionState(2); }, false},
      {"SoundInSpaceIsOn", [](auto&) {}, true},
      {"CurrentStationFaction anarchy", [](auto& c) { c.SetCurrentStationFaction(2); }, true},
      {"CurrentStationFaction Nowhere", [](auto& c) { c.SetCurrentStationFaction(6); }, true},
      {"CurrentStationFaction", [](auto& c) { c.SetCurrentStationFaction(kFactionUndefined); }, false},
      {"CurrentSystemFaction Independent", [](auto& c) { c.SetCurrentSystemFaction(4); }, true},
      {"PreviousLocationType SuperCruise",
       [](auto& c) {
         // State 1 is the one PlayerIsInSuperCruise holds for. Moving on to 0 makes it the
         // previous location, which is what this condition compares, so a single call would not be
         // enough.
         c.SetTransitionState(1);
         c.SetTransitionState(0);
       },
       true},
      // No name compares with 4, which no state of the enumeration has.
      {"PreviousLocationType",
       [](auto& c) {
         c.SetTransitionState(3);
         c.SetTransitionState(0);
       },
       false},
      {"VistedSystemBefore",
       [](auto& c) {
         // System 9 is already among the visited ones when it becomes the current one, so the
         // condition finds a visit from before.
         c.AddVisitedSystem(9);
         c.SetCurrentSystem(9);
       },
       true},
      {"StationNearby", [](auto&) {}, false},
      {"PlayerIsNearOutpost", [](auto& c) { c.SetOutpostNearby(true); }, true},
      {"PlayerIsInDockingBay", [](auto& c) { c.SetStationFallback(true); }, true},
      {"PlayerIsInAtmosphere", [](auto& c) { c.SetStationFallback(true); }, true},
      {"InterdictionIsHappening", [](auto& c) { c.SetInterdictionHappening(true); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A context of its own for each case, so that a menu or transition state reported by one row
    // cannot make a later row hold.
    AudioConditionContext context(nullptr, nullptr);
    context.OnAttached();
    ReadinessReporter reporter;
    ASSERT_TRUE(context.ReadinessPhase2(reporter));
    // Taken before the report, so the condition is already subscribed when the change comes and
    // the next check shows that a report alone does not move its answer.
    AudioCondition* condition = context.GetCondition(c.text);
    c.report(context);
    EXPECT_FALSE(condition->Evaluate()) << "new: false until the first pass";
    // No time needs to pass for a notification, so a zero step is enough. The pass also reaches
    // new subscribers whose items never changed: SoundInSpaceIsOn reports nothing and still turns
    // from false to true here.
    context.Update(0.0f);
    EXPECT_EQ(condition->Evaluate(), c.holds);
    EXPECT_EQ(condition->Evaluate(), c.holds) << "the second asks nothing";
    // The test's own reference goes first, so that the cache holds the last one when
    // ReadinessPhase4 lets it go.
    condition->Release();
    context.ReadinessPhase4(reporter);
  }
}

TEST_F(AudioConditionsTest, ACachedAnswerMovesOnlyAfterItsItemNotified) {
  AudioCondition* map = Make("AtGalaxyMap");
  context_.SetAtGalaxyMap(true);
  context_.Update(0.0f);
  EXPECT_TRUE(map->Evaluate());
  context_.SetAtGalaxyMap(false);
  EXPECT_TRUE(map->Evaluate()) << "no pass yet";
  context_.SetAtSystemMap(true);
  // One pass delivers both pending changes. The galaxy map condition turns false although another
  // map is now open, so it follows its own item and not maps in general.
  context_.Update(0.0f);
  EXPECT_FALSE(map->Evaluate());
  map->Release();
}

TEST_F(AudioConditionsTest, FactionStationsNeedTheSettledStationAndTheirFaction) {
  AudioCondition* anarchy = Make("PlayerIsInAnarchyStation");
  AudioCondition* league = Make("PlayerIsInLeagueStation");
  AudioCondition* station = Make("PlayerIsInStation");
  context_.SetCurrentStationFaction(kFactionAnarchy);
  // The faction is already set, so what still keeps the anarchy condition false after the next
  // update is the station alone.
  context_.SetStationFallback(true);
  context_.Update(0.0f);
  EXPECT_FALSE(anarchy->Evaluate()) << "the station has not settled";
  // Settling takes time, which the zero step above did not give. After 0.2 s another zero step
  // runs one more notification pass before the answers are read.
  context_.Update(0.2f);
  context_.Update(0.0f);
  EXPECT_TRUE(anarchy->Evaluate());
  // The same settled station with the wrong faction: being in a station is not enough for the
  // faction conditions, while the plain station condition ignores the faction.
  EXPECT_FALSE(league->Evaluate());
  EXPECT_TRUE(station->Evaluate());
  for (AudioCondition* c : {anarchy, league, station}) c->Release();
}

TEST_F(AudioConditionsTest, InterdictedRecentlyIsTheTimeSinceTheLastWithinItsWindow) {
  AudioCondition* within30 = Make("InterdictedRecently 30 seconds");
  AudioCondition* within0 = Make("InterdictedRecently");
  context_.Update(1.0f);
  EXPECT_FALSE(within30->Evaluate()) << "none recorded: the largest float";
  context_.SetInterdictionHappening(true);
  // The age counts from this reset, not from the end of the interdiction: the flag stays true to
  // the end of the test and the 30 s window still runs out.
  context_.ResetTimeSinceInterdiction();
  context_.Update(0.0f);
  EXPECT_TRUE(within30->Evaluate());
  EXPECT_TRUE(within0->Evaluate()) << "0 is at most 0";
  // Age 30 against windows of 30 and 0: 30 <= 30 holds and 30 <= 0 does not. The half second below
  // makes it 30.5, past both. These values are exact in a float, so the edge can be tested without
  // a tolerance.
  context_.Update(30.0f);
  EXPECT_TRUE(within30->Evaluate()) << "30 s is within 30 s";
  EXPECT_FALSE(within0->Evaluate());
  context_.Update(0.5f);
  EXPECT_FALSE(within30->Evaluate());
  within30->Release();
  within0->Release();
}

TEST_F(AudioConditionsTest, RandomWeightedDrawsAtEveryEvaluation) {
  struct Case {
    const char* text;
    // Bounds on how many of the 200 evaluations may hold. Equal bounds mean the answer is certain,
    // as for weights of 0 or less and for 2.
    int minTrue;
    int maxTrue;
  };
  // A weight of 0.25 gives 50 hits in 200 on average with a standard deviation of about 6, so 30
  // to 70 leaves more than three deviations on either side. A missing weight behaves as 0.
  const Case cases[] = {
      {"RandomWeighted 0", 0, 0},     {"RandomWeighted", 0, 0},        {"RandomWeighted -1", 0, 0},
      {"RandomWeighted 2", 200, 200}, {"RandomWeighted 0.25", 30, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AudioCondition* condition = Make(c.text);
    int holds = 0;
    // No Update runs between the evaluations, so the draws cannot come from notifications. An
    // answer cached once would give 0 or 200 hits, and the 0.25 row would fail with either.
    for (int i = 0; i < 200; ++i) holds += condition->Evaluate() ? 1 : 0;
    EXPECT_GE(holds, c.minTrue);
    EXPECT_LE(holds, c.maxTrue);
    condition->Release();
  }
}

TEST_F(AudioConditionsTest, ConditionsLeaveTheirItemsWhenTheyGo) {
  // The items belong to the context and outlast the conditions. These pointers are used again
  // after both conditions are gone and the context has been through its phases a second time.
  ConditionDataItem* transition = context_.FindDataItem("AtTransitionMenu");
  ConditionDataItem* system = context_.FindDataItem("VistedSystems");
  ASSERT_NE(transition, nullptr);
  ASSERT_NE(system, nullptr);
  AudioCondition* menus = Make("AtAnyMenu");
  AudioCondition* visited = Make("VistedSystemBefore");
  // One binding for each menu item the condition watches, so index 5 is the last. Each binding
  // counts as one subscriber on its item.
  EXPECT_EQ(menus->BindingCount(), 6u);
  EXPECT_STREQ(menus->BindingAt(5).item, "AtTransitionMenu");
  EXPECT_EQ(transition->SubscriberCount(), 1u);
  EXPECT_EQ(system->SubscriberCount(), 1u);
  // This does not destroy the conditions yet, as the cache still refers to them. They go in
  // ReadinessPhase4 below, and only then can the subscriber counts drop to 0.
  menus->Release();
  visited->Release();
  ReadinessReporter reporter;
  context_.ReadinessPhase4(reporter);  // the cache lets the last references go
  ASSERT_TRUE(context_.ReadinessPhase2(reporter));
  EXPECT_EQ(transition->SubscriberCount(), 0u);
  EXPECT_EQ(system->SubscriberCount(), 0u);
  // Changes a menu item and runs a pass over it. A binding still subscribed would be written to
  // after its condition was freed.
  context_.SetAtMenu(0, true);
  context_.Update(0.0f);  // no binding left to mark
}

TEST_F(AudioConditionsTest, EncounterWindowsFollowTheAgeOfTheNewestRecord) {
  AudioCondition* within10 = Make("PlayerKilledShip 10");
  AudioCondition* any = Make("PlayerKilledShip");
  AudioCondition* shot = Make("PlayerShotHitShip 10");
  context_.Update(0.0f);
  EXPECT_FALSE(within10->Evaluate());
  EXPECT_FALSE(any->Evaluate());
  // An empty handle will do: the windows look at the age of the record, not at which ship it
  // names.
  context_.RecordPlayerKilledShip(GameObjectHandle());
  context_.Update(0.0f);
  EXPECT_TRUE(within10->Evaluate());
  EXPECT_FALSE(shot->Evaluate()) << "a kill is no shot";
  context_.Update(10.0f);
  EXPECT_TRUE(within10->Evaluate()) << "10 s old is within 10 s";
  // The record is now 10.5 s old, just past the window of 10, while the condition without a window
  // goes on holding.
  context_.Update(0.5f);
  EXPECT_FALSE(within10->Evaluate());
  EXPECT_TRUE(any->Evaluate()) << "no window: any record, however old";
  for (AudioCondition* c : {within10, any, shot}) c->Release();
}

TEST_F(AudioConditionsTest, AllObjectivesDestroyedHoldsWhileNoneAreActive) {
  AudioCondition* destroyed = Make("CaptialShipObjectivesAllDestroyed");
  AudioCondition* active = Make("CaptialShipObjectivesActive");
  // This and the bare form below ask the same thing, since a missing count reads as 0. In the
  // third form the word after the number is ignored.
  AudioCondition* none = Make("CapitalShipObjectiveCount 0");
  AudioCondition* bare = Make("CapitalShipObjectiveCount");
  AudioCondition* two = Make("CapitalShipObjectiveCount 2 left");
  EXPECT_TRUE(destroyed->Evaluate()) << "none active, even before the first pass";
  // Raises two numbers at once: the objectives left, which CapitalShipObjectiveDone lowers, and
  // those active, which only RemoveCapitalShipObjectives lowers here. The rest of the test moves
  // them apart.
  context_.AddCapitalShipObjectives(2);
  context_.Update(0.0f);
  EXPECT_FALSE(destroyed->Evaluate());
  EXPECT_TRUE(active->Evaluate());
  EXPECT_TRUE(two->Evaluate());
  EXPECT_FALSE(none->Evaluate());
  // One of two is done, so 1 is left: neither the count of 2 nor the count of 0 matches, and the
  // objectives are not all destroyed.
  context_.CapitalShipObjectiveDone();
  context_.Update(0.0f);
  EXPECT_FALSE(destroyed->Evaluate());
  EXPECT_FALSE(two->Evaluate());
  context_.CapitalShipObjectiveDone();
  context_.Update(0.0f);
  EXPECT_TRUE(destroyed->Evaluate()) << "the count reached 0";
  EXPECT_TRUE(none->Evaluate());
  EXPECT_TRUE(bare->Evaluate());
  EXPECT_TRUE(active->Evaluate()) << "the second count holds them active";
  // With none active the destroyed condition holds for its other reason, the one that made it true
  // before the first pass, whatever the count says.
  context_.RemoveCapitalShipObjectives(2);
  context_.Update(0.0f);
  EXPECT_FALSE(active->Evaluate());
  EXPECT_TRUE(destroyed->Evaluate());
  for (AudioCondition* c : {destroyed, active, none, bare, two}) c->Release();
}

TEST_F(AudioConditionsTest, AConditionHeldPastShutdownStillLeavesItsItem) {
  ConditionDataItem* item = context_.FindDataItem("AtMainMenu");
  AudioCondition* held = Make("AtMainMenu");
  ReadinessReporter reporter;
  // Drops the cache's reference while the test keeps its own, so the condition outlives the table
  // it was found in and must still be able to unsubscribe through its owner.
  context_.ReadinessPhase4(reporter);
  held->Release();  // the last reference, after the table was emptied
  ASSERT_TRUE(context_.ReadinessPhase2(reporter));
  EXPECT_EQ(item->SubscriberCount(), 0u);
  context_.SetAtMenu(1, true);
  context_.Update(0.0f);  // would mark the freed binding
}

// A music engine of the test's: one track, "Combat", with one section.
struct TestMusic final : IMusicEngine {
  void SetMusicContextFlags(const uint32_t*) override {}
  uint32_t TrackPlayCount(const oStringA& track) const override {
    // Compared with case, so a condition has to pass the track name on as it was written. Other
    // tracks have 0 plays.
    return std::string(track.Text()) == "Combat" ? plays : 0;
  }
  oVector4 SectionCurrentTime(const oStringA& track, const oStringA& section) const override {
    // Track and section must both match. Anything else answers -1, which is below even a threshold
    // of 0, so a condition that passed on the wrong names would fail.
    const bool known = std::string(track.Text()) == "Combat" && std::string(section.Text()) == "Intro";
    return oVector4::Splat(known ? sectionTime : -1.0f);
  }
  oStringA TrackPreviousSection(const oStringA&) const override { return previous; }
  bool TrackHasExitCallback(const oStringA&) const override { return exitRaised; }
  void ClearTrackExitCallback(const oStringA&) override { exitRaised = false; }
  bool TrackHasEntryCallback(const oStringA&) const override { return entryRaised; }
  void ClearTrackEntryCallback(const oStringA&) override { entryRaised = false; }
  uint32_t plays = 0;
  float sectionTime = 0.0f;
  oStringA previous;
  bool exitRaised = false;
  bool entryRaised = false;
};

TEST_F(AudioConditionsTest, MusicConditionsAskTheEngineAtEveryEvaluation) {
  TestMusic music;
  context_.UseMusicEngine(&music);
  AudioCondition* twice = Make("TrackPlayCount Combat 2");
  AudioCondition* bare = Make("TrackPlayCount Combat");
  AudioCondition* intro = Make("SectionCurrentTime Combat Intro 0");
  AudioCondition* previousIntro = Make("TrackPreviousSection Combat intro");
  AudioCondition* hasPrevious = Make("TrackHasPreviousSection Combat");
  // No Update runs in this loop or later in the test, so an answer can only change because the
  // engine is asked again. With a threshold of 2 the four play counts give false, false, true,
  // true.
  for (uint32_t plays : {0u, 1u, 2u, 3u}) {
    music.plays = plays;
    EXPECT_EQ(twice->Evaluate(), plays >= 2) << plays;
  }
  EXPECT_TRUE(bare->Evaluate()) << "a missing count reads 0";
  EXPECT_TRUE(intro->Evaluate()) << "0 s is at least 0 s";
  music.sectionTime = 12.0f;
  EXPECT_TRUE(intro->Evaluate());
  EXPECT_FALSE(previousIntro->Evaluate());
  EXPECT_FALSE(hasPrevious->Evaluate());
  music.previous = oStringA("Intro");
  EXPECT_TRUE(previousIntro->Evaluate()) << "names match without case";
  EXPECT_TRUE(hasPrevious->Evaluate());
  for (AudioCondition* c : {twice, bare, intro, previousIntro, hasPrevious}) c->Release();
}

TEST_F(AudioConditionsTest, ClearCallbackConsumesARaisedCallback) {
  struct Case {
    const char* text;
    // What a second evaluation gives: false where the first one cleared the callback, true where
    // it was left raised.
    bool secondAnswer;
  };
  // Only the word ClearCallback, in whatever case, clears. Another word or none leaves the
  // callback raised for the next evaluation.
  const Case cases[] = {
      {"TrackHasExitCallback Combat ClearCallback", false},
      {"TrackHasExitCallback Combat clearcallback", false},
      {"TrackHasExitCallback Combat Keep", true},
      {"TrackHasExitCallback Combat", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TestMusic music;
    music.exitRaised = true;
    // Raised as well, though no case asks for it, to show that clearing the exit callback leaves
    // the entry one alone.
    music.entryRaised = true;
    AudioConditionContext context(nullptr, nullptr);
    context.OnAttached();
    context.UseMusicEngine(&music);
    AudioCondition* condition = context.GetCondition(c.text);
    EXPECT_TRUE(condition->Evaluate());
    EXPECT_EQ(condition->Evaluate(), c.secondAnswer);
    EXPECT_TRUE(music.entryRaised) << "only its own callback";
    condition->Release();
  }
  // Made from the fixture's context, which was never given a music engine in this test, unlike the
  // contexts in the loop.
  AudioCondition* silent = Make("TrackHasUserCallback Combat ClearCallback");
  EXPECT_FALSE(silent->Evaluate()) << "no music engine: false";
  silent->Release();
}

// A condition of the test's that counts its evaluations.
struct Counted final : AudioCondition {
  // Starts without a reference taken by the test. The set that it is added to takes the first, and
  // so also deletes it.
  explicit Counted(bool value) : answer(value) {}
  bool Evaluate() override {
    ++evaluations;
    return answer;
  }
  bool answer;
  int evaluations = 0;
};

TEST_F(AudioConditionsTest, SetsStopAtTheDecidingAnswer) {
  struct Case {
    int32_t mode;
    bool first;
    bool second;
    bool holds;
    // 0 where the first answer already decides: false for a logical and, true for a logical or. In
    // a mode that is neither, no condition is asked and the set is false.
    int secondEvaluations;
  };
  const Case cases[] = {
      {AudioConditionSet::kLogicalAnd, true, true, true, 1},
      {AudioConditionSet::kLogicalAnd, false, true, false, 0},
      {AudioConditionSet::kLogicalOr, true, false, true, 0},
      {AudioConditionSet::kLogicalOr, false, false, false, 1},
      {2, true, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << c.first << c.second);
    auto* first = new Counted(c.first);
    auto* second = new Counted(c.second);
    {
      // The inner block ends the set's life, and with it that of both conditions, so their
      // evaluation counts have to be read before it closes.
      AudioConditionSet set(c.mode);
      set.Add(first);
      set.Add(second);
      EXPECT_EQ(set.Evaluate(), c.holds);
      EXPECT_EQ(first->evaluations, c.mode == 2 ? 0 : 1);
      EXPECT_EQ(second->evaluations, c.secondEvaluations);
    }  // the set's references were the last
  }
  // With no conditions the result is the neutral value of each mode: true for and, false for or.
  EXPECT_TRUE(AudioConditionSet(AudioConditionSet::kLogicalAnd).Evaluate());
  EXPECT_FALSE(AudioConditionSet(AudioConditionSet::kLogicalOr).Evaluate());
}

// A manager of the test's: data items of its own by name, one answer for
// every question it is asked, and a count of each question.
class CountingManager final : public IAudioConditionManager {
 public:
  bool IsReady() const override { return true; }
  // Conditions under this manager come from Make below, never by text, so there is nothing to look
  // up.
  AudioCondition* GetCondition(const char*) override { return nullptr; }
  // The item is created the first time its name is used. The map is keyed by the text, not the
  // pointer, so a name from a condition and the same name from a test reach the same item, and map
  // nodes stay in place while bindings refer to them.
  void SubscribeDataItem(ConditionDataBinding* binding, const char* item) override { items_[item].Subscribe(binding); }
  void UnsubscribeDataItem(ConditionDataBinding* binding, const char* item) override {
    items_[item].Unsubscribe(binding);
  }
  bool IsAtGalaxyMap() const override { return Asked("IsAtGalaxyMap"); }
  bool IsAtAnyMenu() const override { return Asked("IsAtAnyMenu"); }
  bool HasVisitedCurrentSystemBefore() const override { return Asked("HasVisitedCurrentSystemBefore"); }
  bool PlayerHasTarget() const override { return Asked("PlayerHasTarget"); }
  bool AreCapitalShipObjectivesActive() const override { return Asked("AreCapitalShipObjectivesActive"); }
  int32_t CapitalShipObjectiveCount() const override {
    ++asked["CapitalShipObjectiveCount"];
    return count;
  }

  // The notification pass over every item (the first one marks the new
  // subscribers), or one item changed and notified.
  void Pass() {
    for (auto& entry : items_) entry.second.Notify();
  }
  void Notify(const char* item) {
    // The order matters: Notify has something to deliver only once the item is marked. A
    // misspelled name raises no error, it just makes a new item without subscribers.
    items_[item].MarkChanged();
    items_[item].Notify();
  }
  // Of the condition class of that name, bound to this manager; the caller
  // holds the one reference.
  AudioCondition* Make(const char* name) {
    size_t n = 0;
    const AudioConditionFactoryEntry* factories = AudioConditionFactories(&n);
    for (size_t i = 0; i < n; ++i) {
      if (std::string(factories[i].name) != name) continue;
      AudioCondition* condition = factories[i].make();
      // The reference and the owner come before Bind, which subscribes through the owner to the
      // items above.
      condition->AddRef();
      condition->SetOwner(this);
      condition->Bind(oStringA());
      return condition;
    }
    // Reports the failure without leaving the test, so callers check the returned pointer before
    // using it.
    ADD_FAILURE() << name << " is no condition class";
    return nullptr;
  }

  bool answer = false;
  int32_t count = 0;
  mutable std::map<std::string, int> asked;

 private:
  bool Asked(const char* question) const {
    ++asked[question];
    return answer;
  }
  // Bindings unsubscribe here when their condition goes, so a test must release its conditions
  // before the manager leaves scope.
  std::map<std::string, ConditionDataItem> items_;
};

// A cached condition asks once after a notification of any one of its
// items and nothing while none has notified, however often it is
// evaluated; a live one asks at every evaluation, its item or not.
TEST_F(AudioConditionsTest, ACachedConditionAsksOnceAfterEachOfItsItemsNotifiesAndALiveOneAlways) {
  struct Case {
    const char* name;
    const char* question;
    std::vector<const char*> items;
    bool live;
  };
  const Case cases[] = {
      {"AtGalaxyMap", "IsAtGalaxyMap", {"AtGalaxyMap"}, false},
      {"AtAnyMenu",
       "IsAtAnyMenu",
       {"AtIdentMenu", "AtMainMenu", "AtVictoryMenu", "AtFailureMenu", "AtDeathMenu", "AtTransitionMenu"},
       false},
      {"VistedSystemBefore", "HasVisitedCurrentSystemBefore", {"CurrentSystem", "VistedSystems"}, false},
      {"PlayerHasTarget", "PlayerHasTarget", {"PlayersCurrentTarget"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingManager manager;
    AudioCondition* condition = manager.Make(c.name);
    ASSERT_NE(condition, nullptr);
    // Guards the list in the table: a condition bound to one more item than is listed would
    // otherwise go untested for that item.
    ASSERT_EQ(condition->BindingCount(), c.items.size());
    // Asks over three evaluations, each answering the manager's answer (or
    // the one before, while a cached condition has not asked again).
    const auto asksOverThree = [&](bool answer) {
      // The count runs on through the whole case, so each call compares it with its value on
      // entry.
      const int before = manager.asked[c.question];
      for (int i = 0; i < 3; ++i) EXPECT_EQ(condition->Evaluate(), answer);
      return manager.asked[c.question] - before;
    };
    // Questions expected from three evaluations: a live condition asks 3 times in either state, a
    // cached one 0 times when quiet and once after a notification.
    const int quiet = c.live ? 3 : 0;
    const int notified = c.live ? 3 : 1;
    manager.answer = true;
    EXPECT_EQ(asksOverThree(c.live), quiet) << "new: nothing asked before the first pass";
    manager.Pass();
    EXPECT_EQ(asksOverThree(true), notified) << "the subscription's pass";
    manager.answer = false;
    // The manager now says false. The live condition follows at once, while the cached one keeps
    // the true it read after the pass.
    EXPECT_EQ(asksOverThree(c.live ? false : true), quiet) << "settled";
    manager.Notify("AtSystemMap");
    EXPECT_EQ(asksOverThree(c.live ? false : true), quiet) << "an item it does not watch";
    for (const char* item : c.items) {
      SCOPED_TRACE(item);
      // Flipped for each item so that a stale answer shows. For the first item it flips back to
      // the true a cached condition already holds, and there only the number of questions proves
      // that it asked again.
      manager.answer = !manager.answer;
      manager.Notify(item);
      EXPECT_EQ(asksOverThree(manager.answer), notified);
    }
    condition->Release();
  }

  // Two conditions on one item: asking the one leaves the other stale.
  CountingManager manager;
  AudioCondition* first = manager.Make("AtGalaxyMap");
  AudioCondition* second = manager.Make("AtGalaxyMap");
  manager.Pass();
  manager.answer = true;
  manager.Notify("AtGalaxyMap");
  EXPECT_TRUE(first->Evaluate());
  EXPECT_TRUE(first->Evaluate());
  EXPECT_TRUE(second->Evaluate());
  // Three evaluations, two questions: one for each condition, and none for the repeat on the
  // first.
  EXPECT_EQ(manager.asked["IsAtGalaxyMap"], 2);
  first->Release();
  second->Release();
}

// The control and the count are read again only after their own item
// notified: the answer is the count as it was at its last change, while
// the objectives were active at the control's last change.
TEST_F(AudioConditionsTest, AllObjectivesDestroyedReadsTheControlAndTheCountEachAfterItsOwnItem) {
  struct Step {
    const char* notify;  // null: the first pass
    bool active;
    int32_t count;
    bool holds;
    int controlReads;
    int countReads;
  };
  // The rows run in order on one condition and build on what it read before. In the second row the
  // manager's count is already 0, but the condition still works with the 2 from the first row and
  // answers false; the third row notifies the count, so 0 is read and the answer turns true.
  const Step steps[] = {
      {nullptr, true, 2, false, 1, 1},
      {"CapitalShipObjectiveControl", true, 0, false, 1, 0},  // the count unread since its change
      {"CaptialShipObjectiveCount", true, 0, true, 0, 1},
      {"CaptialShipObjectiveCount", false, 5, false, 0, 1},  // still active at the control's change
      {"CapitalShipObjectiveControl", false, 5, true, 1, 0},
      {"CaptialShipObjectiveCount", false, 3, true, 0, 0},    // none active: the count is not read
      {"CapitalShipObjectiveControl", true, 3, false, 1, 1},  // the count, stale since, read now
  };
  CountingManager manager;
  AudioCondition* destroyed = manager.Make("CaptialShipObjectivesAllDestroyed");
  ASSERT_NE(destroyed, nullptr);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.notify != nullptr ? step.notify : "first pass");
    manager.answer = step.active;
    manager.count = step.count;
    // Taken before the notification, so the differences below cover both evaluations. The second
    // must add no reads, or a row expecting 1 would see 2.
    const int control = manager.asked["AreCapitalShipObjectivesActive"];
    const int count = manager.asked["CapitalShipObjectiveCount"];
    if (step.notify == nullptr) {
      manager.Pass();
    } else {
      manager.Notify(step.notify);
    }
    EXPECT_EQ(destroyed->Evaluate(), step.holds);
    EXPECT_EQ(destroyed->Evaluate(), step.holds);
    EXPECT_EQ(manager.asked["AreCapitalShipObjectivesActive"] - control, step.controlReads);
    EXPECT_EQ(manager.asked["CapitalShipObjectiveCount"] - count, step.countReads);
  }
  destroyed->Release();
}

}  // namespace
