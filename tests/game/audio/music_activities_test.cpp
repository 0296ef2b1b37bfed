// The music activities over a fake music engine and conditions switched by
// text: the one-shot request and its wait during a transition, the
// hostile-level ladder, and the menu report from start to stop.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "game/audio/music_activities.h"
#include "game/audio/music_engine_interface.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/game/audio/music_data.h"
#include "tests/support/arena_data_block.h"

namespace {

class FakeMusic final : public IMusicEngine {
 public:
  void SetMusicContextFlags(const uint32_t*) override {}
  bool IsMusicReady() const override { return ready; }
  bool IsTransitionPending() const override { return pending; }
  bool CanAcceptRequest() const override { return accepts; }
  void RequestPoolGroupByLevel(uint32_t level) override { levels.push_back(level); }
  bool ready = true;
  bool pending = false;
  bool accepts = true;
  std::vector<uint32_t> levels;
};

// Conditions by text, with a hostile count; also the menu reports.
class LadderConditions final : public IAudioConditionManager {
 public:
  bool IsReady() const override { return true; }
  // The text is recorded before it is passed on, with repeats kept, so asked holds the exact
  // sequence of lookups. TextConditions creates the condition itself, which lets Hold switch it
  // later through texts.holds.
  AudioCondition* GetCondition(const char* text) override {
    asked.emplace_back(text);
    return texts.GetCondition(text);
  }
  uint32_t GetHostileCount() const override { return hostiles; }
  music_test::TextConditions texts;
  std::vector<std::string> asked;
  uint32_t hostiles = 0;
};

// Only SetAtMenu leaves a trace. The other setters are empty overrides that let the class be
// instantiated, so a call to one of them goes unnoticed by the tests.
class MenuReports final : public IAudioConditionData {
 public:
  // Kind and flag are folded into one string, so a single vector shows both the values and their
  // order: kind 2 switched on becomes "2 on".
  void SetAtMenu(int32_t kind, bool on) override { reports.push_back(std::to_string(kind) + (on ? " on" : " off")); }
  void SetAtGalaxyMap(bool) override {}
  void SetAtSystemMap(bool) override {}
  void SetShipKind(const GameObjectHandle&, int32_t) override {}
  void SetShipShieldDown(const GameObjectHandle&) override {}
  void SetShipShieldUp(const GameObjectHandle&) override {}
  void SetShipCockpitBreached(const GameObjectHandle&, bool) override {}
  void SetShipLifeSupport(const GameObjectHandle&, bool) override {}
  void SetShipRelativeSpeed(const GameObjectHandle&, const oVector4&) override {}
  void SetShipAcceleration(const GameObjectHandle&, const oVector4&) override {}
  void SetCurrentTarget(const GameObjectHandle&) override {}
  void RecordPlayerShotShip(const GameObjectHandle&) override {}
  void RecordShipShotPlayer(const GameObjectHandle&) override {}
  void RecordPlayerKilledShip(const GameObjectHandle&) override {}
  void SetNearbyStation(const GameObjectHandle&) override {}
  void SetCurrentStationFaction(int32_t) override {}
  void SetAtmosphereRtpcValue(const oVector4&) override {}
  void AddForceField(const GameObjectHandle&, const oStringA&) override {}
  void AddCommsTower(const GameObjectHandle&, const oStringA&) override {}
  void AddNavBeacon(const GameObjectHandle&) override {}
  void SetTransitionState(int32_t) override {}
  void SetSoundInSpace(bool) override {}
  void SetInterdictionHappening(bool) override {}
  void ResetTimeSinceInterdiction() override {}
  void SetCurrentSystemFaction(int32_t) override {}
  void SetCurrentSystem(uint64_t) override {}
  void AddVisitedSystem(uint64_t) override {}
  void SetCurrentHeadlookTarget(int32_t) override {}
  void SetPowerDistributorMalfunctioning(bool) override {}
  void SetOutpostNearby(bool) override {}
  void SetExplorationDiscoveryPing(bool) override {}
  void SetDistanceToRing(const oVector4&) override {}
  void SetCanopyCrackStepsThreshold(float) override {}
  void SetPlayerSilentRunning(bool) override {}
  void SetPlayerBeingScanned(bool) override {}
  void AddCapitalShipObjectives(uint32_t) override {}
  uint32_t CapitalShipObjectiveDone() override { return 0; }
  void RemoveCapitalShipObjectives(uint32_t) override {}
  void SetFuelScoopActive(bool) override {}
  void RemoveShip(const GameObjectHandle&) override {}
  void RemoveNavBeacon(const GameObjectHandle&) override {}
  void RemoveForceField(const GameObjectHandle&) override {}
  void RemoveCommsTower(const GameObjectHandle&) override {}
  std::vector<std::string> reports;
};

// Activities reach their services through this owner. The game object is null, and an id other
// than the three handled ones answers null.
class MusicOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    // The cast to the interface comes before the conversion to void*, because the receiver can
    // only cast back to the type the address was taken as. Clearing withMusic makes the engine
    // look absent while the other two services stay available.
    if (id == InterfaceIdFor<IMusicEngine>()) return withMusic ? static_cast<IMusicEngine*>(&music) : nullptr;
    if (id == InterfaceIdFor<IAudioConditionManager>()) return static_cast<IAudioConditionManager*>(&conditions);
    if (id == InterfaceIdFor<IAudioConditionData>()) return static_cast<IAudioConditionData*>(&menus);
    return nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan span;
  bool withMusic = true;
  // The fakes are mutable because the const lookup has to hand out non-const pointers to them.
  mutable FakeMusic music;
  mutable LadderConditions conditions;
  mutable MenuReports menus;
};

class MusicActivitiesTest : public ArenaDataTest {
 protected:
  void SetUp() override {
    ArenaDataTest::SetUp();
    // The base SetUp runs first, so the span is taken from a fixture that is already set up.
    owner_.span = Span();
  }
  // Runs one frame update by hand. The hub gets the address of the parameter, which is valid only
  // during the call.
  static void Frame(float dt = 0.1f) { gFrameUpdateHub.Run(&dt); }
  void Hold(const char* text, bool on) { owner_.conditions.texts.holds[text] = on; }
  // Texts A to E, default level 3 and the pairs {1: 20, 3: 21, 5: 22}.
  std::vector<uint32_t> LadderBlock(bool withPairs = true) {
    // The pairs lie flat as threshold, level, threshold, level, and the block refers to them by
    // arena offset. The count in the last word is in pairs, so six words give 3; without pairs
    // both offset and count are 0.
    const uint32_t pairs = withPairs ? ResourceArena::Get()->OffsetOf(Place({1, 20, 3, 21, 5, 22})) : 0;
    return {MusicPoolGroupRequestHostileLevel::kClassKey,
            Text("A"),
            0,
            Text("B"),
            Text("C"),
            Text("D"),
            Text("E"),
            3,
            pairs,
            withPairs ? 3u : 0u};
  }

  MusicOwner owner_;
};

TEST_F(MusicActivitiesTest, ARequestWaitsForTheEngineAndForATransitionThatCannotTakeIt) {
  const std::vector<uint32_t> block = {MusicPoolGroupRequest::kClassKey, 0, 14};
  {
    // The engine stays hidden through both construction and the readiness check, and comes back
    // before the next request is built.
    owner_.withMusic = false;
    MusicPoolGroupRequest orphan(&owner_, Place(block), 3);
    ReadinessReporter reporter(true);
    EXPECT_FALSE(orphan.IsReadyToStart(reporter));
    // The report has to name the missing interface, not merely refuse the start.
    EXPECT_NE(std::string(reporter.Text().Text()).find("IMusicEngine"), std::string::npos);
    owner_.withMusic = true;
  }
  MusicPoolGroupRequest request(&owner_, Place(block), 3);
  owner_.music.ready = false;
  ReadinessReporter reporter(true);
  EXPECT_FALSE(request.IsReadyToStart(reporter));
  owner_.music.ready = true;
  EXPECT_TRUE(request.IsReadyToStart(reporter));

  // A transition whose new pool already plays: wait until it ends.
  owner_.music.pending = true;
  // Both switches matter: the engine is in a transition and refuses requests, so two frames pass
  // without a level and the request stays in the update list.
  owner_.music.accepts = false;
  request.StartAll();
  Frame();
  Frame();
  EXPECT_TRUE(owner_.music.levels.empty());
  EXPECT_TRUE(request.InUpdateList());
  owner_.music.pending = false;
  owner_.music.accepts = true;
  Frame();
  EXPECT_EQ(owner_.music.levels, (std::vector<uint32_t>{14}));
  // Once it has asked, the request leaves the update list by itself, before StopAll. The extra
  // frame below shows that it doesn't ask again.
  EXPECT_FALSE(request.InUpdateList());
  Frame();
  EXPECT_EQ(owner_.music.levels.size(), 1u);
  request.StopAll();

  // Started while the new pool plays nothing yet: asked at once.
  owner_.music.pending = true;
  // Here pending is true but accepts is still true from above, so a transition alone doesn't hold
  // the request back. The levels were not cleared, hence one 14 from each request.
  MusicPoolGroupRequest again(&owner_, Place(block), 3);
  again.StartAll();
  Frame();
  EXPECT_EQ(owner_.music.levels, (std::vector<uint32_t>{14, 14}));
  again.StopAll();
}

TEST_F(MusicActivitiesTest, TheLadderBindsItsConditionsInOrder) {
  const std::vector<uint32_t> block = LadderBlock();
  MusicPoolGroupRequestHostileLevel ladder(&owner_, Place(block), static_cast<uint32_t>(block.size()));
  ladder.StartAll();
  // No frame has run yet, so the lookups are complete by the end of StartAll. Comparing the whole
  // vector also catches an added, missing or repeated lookup.
  EXPECT_EQ(owner_.conditions.asked,
            (std::vector<std::string>{"A", "B", "C", "PlayerIsInHyperSpace", "D", "E", "CurrentSystemFaction Veloran",
                                      "CurrentSystemFaction Tessary", "CurrentSystemFaction Anarchy",
                                      "CurrentSystemFaction Ostrane", "CurrentSystemFaction Independent",
                                      "CapitalShipNearby", "AtAnyMenu"}));
  ladder.StopAll();
  EXPECT_FALSE(ladder.InUpdateList());
}

TEST_F(MusicActivitiesTest, TheLadderYieldsTheLevelOfTheFirstStepThatHolds) {
  struct Case {
    const char* what;
    std::vector<const char*> holding;
    uint32_t hostiles;
    bool withPairs;
    int level;  // -1: nothing asked
  };
  // Several rows hold more than one condition to pin the precedence. B wins over hyperspace (5,
  // not 7), hyperspace wins over five hostiles (7, not 22), and a capital ship wins over the quiet
  // faction level (14, not 9). Otherwise hostiles pick the pair with the highest threshold they
  // reach: 4 reaches 3 but not 5, giving 21, while 99 gives 22. Below the first threshold, or
  // without pairs, the default 3 is used.
  const Case cases[] = {
      {"at a menu nothing is asked", {"AtAnyMenu", "A"}, 3, true, -1},
      {"A before B", {"A", "B"}, 0, true, 4},
      {"B", {"B", "PlayerIsInHyperSpace"}, 0, true, 5},
      {"C", {"C"}, 0, true, 6},
      {"hyperspace", {"PlayerIsInHyperSpace"}, 5, true, 7},
      {"a quiet Veloran system", {"CurrentSystemFaction Veloran"}, 0, true, 9},
      {"a quiet Tessary system", {"CurrentSystemFaction Tessary"}, 0, true, 10},
      {"a quiet independent system", {"CurrentSystemFaction Independent"}, 0, true, 10},
      {"a quiet anarchy", {"CurrentSystemFaction Anarchy"}, 0, true, 11},
      {"a quiet Ostrane system", {"CurrentSystemFaction Ostrane"}, 0, true, 12},
      {"quiet and no faction", {}, 0, true, 3},
      {"a capital ship and no hostiles", {"CapitalShipNearby", "CurrentSystemFaction Veloran"}, 0, true, 14},
      {"three hostiles", {"CurrentSystemFaction Veloran"}, 3, true, 21},
      {"four hostiles", {}, 4, true, 21},
      {"many hostiles", {}, 99, true, 22},
      {"one hostile", {}, 1, true, 20},
      {"D with no hostiles falls below the first threshold", {"D"}, 0, true, 3},
      {"E and no pairs", {"E"}, 2, false, 3},
  };
  for (const Case& c : cases) {
    // The owner is shared by all rows, so conditions, hostile count and recorded levels are set
    // afresh before each new ladder.
    owner_.conditions.texts.holds.clear();
    for (const char* text : c.holding) Hold(text, true);
    owner_.conditions.hostiles = c.hostiles;
    owner_.music.levels.clear();
    const std::vector<uint32_t> block = LadderBlock(c.withPairs);
    MusicPoolGroupRequestHostileLevel ladder(&owner_, Place(block), static_cast<uint32_t>(block.size()));
    ladder.StartAll();
    Frame();
    Frame();
    if (c.level < 0) {
      EXPECT_TRUE(owner_.music.levels.empty()) << c.what;
    } else {
      // Asked every frame; the engine ignores a repeat of the current pool.
      EXPECT_EQ(owner_.music.levels, (std::vector<uint32_t>(2, static_cast<uint32_t>(c.level)))) << c.what;
    }
    // Unlike the one-shot request, the ladder stays subscribed after asking, and also while a menu
    // keeps it silent.
    EXPECT_TRUE(ladder.InUpdateList());
    ladder.StopAll();
  }
}

TEST_F(MusicActivitiesTest, TheLadderWaitsWhileATransitionCannotTakeRequests) {
  const std::vector<uint32_t> block = LadderBlock();
  MusicPoolGroupRequestHostileLevel ladder(&owner_, Place(block), static_cast<uint32_t>(block.size()));
  Hold("A", true);
  owner_.music.pending = true;
  owner_.music.accepts = false;
  ladder.StartAll();
  Frame();
  EXPECT_TRUE(owner_.music.levels.empty());
  // Only accepts changes; the transition is still pending. The next frame therefore asks for A's
  // level 4, without a restart.
  owner_.music.accepts = true;
  Frame();
  EXPECT_EQ(owner_.music.levels, (std::vector<uint32_t>{4}));
  ladder.StopAll();
}

TEST_F(MusicActivitiesTest, TheMenuShowsFromStartToStop) {
  // The last word is the menu kind, which comes back as the 2 in the reports.
  const std::vector<uint32_t> block = {MusicReportMenu::kClassKey, 0, 2};
  MusicReportMenu menu(&owner_, Place(block), 3);
  ReadinessReporter reporter(true);
  EXPECT_TRUE(menu.IsReadyToStart(reporter));
  menu.StartAll();
  // No frame is run in this test: the reports come directly from StartAll and StopAll.
  EXPECT_EQ(owner_.menus.reports, (std::vector<std::string>{"2 on"}));
  menu.StopAll();
  EXPECT_EQ(owner_.menus.reports, (std::vector<std::string>{"2 on", "2 off"}));
}

}  // namespace
