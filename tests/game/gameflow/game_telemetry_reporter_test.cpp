// The game telemetry reporter on a root object: the input events' texts, a
// scenario's end with its times, ship state and the player's shots and
// damage by item, nothing for another shooter or without a beginning, and a
// clock that went back; the session events' texts.
#include "game/gameflow/game_telemetry_reporter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/player_character.h"
#include "game/gameflow/game_flow_activities.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/ship_docking.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tests/game/gameflow/location_world.h"

namespace game_telemetry_reporter_test {
namespace {

using object_test::ObjectWorld;
using oWeb::test::FakeServerTime;
using oWeb::test::FakeTelemetry;

// A character whose data byte says whether it is the local player.
class Character final : public ComponentBase, public IPlayerCharacter {
 public:
  // The first data byte decides the flag: SetUp hands over 1 for the player and 0 for the other
  // character. It is read without a check, so the component needs at least one byte of data.
  Character(GameObject* owner, const void* data)
      : ComponentBase(owner, data), local_(*static_cast<const uint8_t*>(data) != 0) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  bool IsLocalCharacter() const override { return local_; }
  bool IsJumpExit() const override { return jumpExit; }
  bool HasCommanderId() const override { return true; }
  // This fixed id comes back as cmdrId=42 in the arrival and statistics texts below.
  uint64_t GetCommanderId() const override { return 42; }
  GameObjectHandle GetCurrentShip() const override { return ship; }
  bool jumpExit = false;
  // Starts as an empty handle, so the player has no ship until a test creates one and stores it
  // here.
  GameObjectHandle ship;

 private:
  bool local_;
};

// A ship's docking state: landed on a pad or not.
class Docking final : public ComponentBase, public IShipDocking {
 public:
  Docking(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipDocking>(registry, this, clearing);
  }
  bool IsLanded() const override { return landed; }
  // Follows the same flag as IsLanded, so one assignment to landed moves both answers together.
  bool IsInsideStation() const override { return landed; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  bool landed = false;
};

// The commander service's player object.
class Commanders final : public ICommanderDataService {
 public:
  uint32_t GetLocalUserId() const override { return 0; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return player; }
  // The list has one entry even before player is set; that entry is then an empty handle.
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {player}; }
  GameObjectHandle player;
};

// A world with a root that carries the reporter, one local and one other character, and fake
// telemetry and time services. Tests drive the reporter directly or through the frame hub and then
// read what the fake telemetry collected.
class ReporterWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // Both fakes are registered before the root is created, so the reporter finds them however
    // early it looks them up.
    global_.Register(InterfaceIdFor<oWeb::ITelemetry>(), static_cast<oWeb::ITelemetry*>(&telemetry_));
    global_.Register(InterfaceIdFor<oWeb::IServerTime>(), static_cast<oWeb::IServerTime*>(&time_));
    const char byte = 0;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Root"));
    ASSERT_TRUE(prototypes_.back()->AddComponent("GameTelemetry", &byte, 1));
    root_ = Create(*prototypes_.back());
    // The loop variable is itself the component's data byte: 1 builds the local player, 0 the
    // other character.
    for (const uint8_t local : {uint8_t{1}, uint8_t{0}}) {
      prototypes_.push_back(std::make_unique<ObjectPrototype>(local ? "Player" : "Other"));
      ASSERT_TRUE(prototypes_.back()->AddComponent("TestCharacter", &local, 1));
      (local ? player_ : other_) = Create(*prototypes_.back());
    }
    for (const GameObjectHandle& h : {root_, player_, other_}) GameObject::FromHandle(h)->GoLive();
    // GoLive does not have to finish at once, so passes run until all three handles report live;
    // the reporter is fetched after that.
    PassUntil([&] { return root_.IsLive() && player_.IsLive() && other_.IsLive(); });
    reporter_ = root_.GetInterface<GameTelemetryReporter>();
    ASSERT_NE(reporter_, nullptr);
    const char* names[] = {"Laser", "Cannon", "Shield"};
    for (uint32_t i = 0; i < 3; ++i) {
      entries_[i].name = names[i];
      // Keys are 30, 29 and 28, the reverse of the index order. The shots test counts Laser first
      // and still expects Cannon (29) ahead of Laser (30), so a report in counting order would
      // fail.
      entries_[i].key = 30 - i;  // key order: Shield, Cannon, Laser
    }
  }
  // Index 0 is Laser, 1 is Cannon and 2 is Shield.
  ItemHandle Item(uint32_t i) { return ItemHandle::FromEntry(&entries_[i]); }
  // The type objects are members because they must exist before SetUp adds components by name, and
  // must outlast the objects made from them.
  GameFlowActivityTypes types_;
  ComponentType<Character> characterType_{"TestCharacter", 4};
  ComponentType<Docking> dockingType_{"TestDocking", 2};
  FakeTelemetry telemetry_;
  FakeServerTime time_;
  GameObjectHandle root_, player_, other_;
  GameTelemetryReporter* reporter_ = nullptr;
  ItemEntry entries_[3];
};

// Keeps the texts in posting order and drops the event ids; tests that care about an id compare
// telemetry_.events directly.
std::vector<std::string> Texts(const FakeTelemetry& telemetry) {
  std::vector<std::string> texts;
  for (const auto& e : telemetry.events) texts.push_back(e.second);
  return texts;
}

// Three Laser shots and one Cannon shot by the player count, while the other character's Cannon
// shot does not. Shield damage adds up to 2.5 + 1.0 = 3.5, and the 9.0 on Laser is left out
// because the player is not among its shooters. The clock gives 1042 - 1000 = 42 seconds of real
// time; game time stays 0 because no frame runs.
TEST_F(ReporterWorld, AScenarioEndReportsItsTimesShipShotsAndDamageByItem) {
  reporter_->EndScenario(2);
  EXPECT_TRUE(telemetry_.events.empty()) << "no scenario began";

  time_.seconds = 1000;
  reporter_->BeginScenario(oStringA("Training1"));
  // The player stands last, behind an empty handle and another character: being anywhere in the
  // list is enough, and an empty entry must not end the search.
  const std::vector<GameObjectHandle> shooters = {GameObjectHandle(), other_, player_};
  for (int i = 0; i < 3; ++i) reporter_->CountShot(player_, Item(0));
  reporter_->CountShot(player_, Item(1));
  reporter_->CountShot(other_, Item(1));
  reporter_->AddDamage(2.5f, shooters, Item(2));
  reporter_->AddDamage(1.0f, shooters, Item(2));
  reporter_->AddDamage(9.0f, {other_}, Item(0));
  time_.seconds = 1042;
  reporter_->EndScenario(2);
  // The order is part of the check: the end with its times, the ship state, shots by weapon, then
  // damage by module. The player has no ship here, and both ship values read 1.000000. Result 2
  // gives Success; further down, 0 gives Quit.
  EXPECT_EQ(Texts(telemetry_), (std::vector<std::string>{
                                   "name=Training1&result=Success&gametime=0&realtime=42",
                                   "name=Training1&shieldDamage=1.000000&armourDamage=1.000000",
                                   "name=Training1&weapon=Cannon&shotCount=1",
                                   "name=Training1&weapon=Laser&shotCount=3",
                                   "name=Training1&module=Shield&damageDone=3.500000",
                               }));

  // A new scenario starts empty; a clock that went back gives 0.
  telemetry_.events.clear();
  // This scenario begins at 1042, the time left by the first one, and ends at 900. The difference
  // of -142 must come out as 0, neither negative nor wrapped to a huge number.
  reporter_->BeginScenario(oStringA("Mission"));
  time_.seconds = 900;
  reporter_->EndScenario(0);
  EXPECT_EQ(Texts(telemetry_), (std::vector<std::string>{
                                   "name=Mission&result=Quit&gametime=0&realtime=0",
                                   "name=Mission&shieldDamage=1.000000&armourDamage=1.000000",
                               }));
}

// The frame pass counts a running scenario's game time in whole seconds,
// stops at its end, and a new scenario counts from 0.
TEST_F(ReporterWorld, AScenariosGameTimeIsCountedFromItsBeginningToItsEnd) {
  // Frames go through the shared hub and not through a call on the reporter, so this also depends
  // on the reporter being subscribed there.
  auto frames = [](int count, float dt) {
    for (int i = 0; i < count; ++i) gFrameUpdateHub.Run(&dt);
  };
  // A scenario without shots or damage posts two events, the end line and then the ship line, so
  // the end line is the last but one. Counting a shot or damage in this test would shift that
  // position. The result is the piece from "&gametime=" up to "&realtime=".
  auto gameTime = [&] {
    const std::string text = telemetry_.events.at(telemetry_.events.size() - 2).second;
    const size_t at = text.find("&gametime=");
    return text.substr(at, text.find("&realtime=") - at);
  };
  frames(10, 0.5f);  // no scenario: nothing counts
  reporter_->BeginScenario(oStringA("Training1"));
  // 7 x 0.25 = 1.75 seconds, reported as 1: the fraction is cut off, not rounded.
  frames(7, 0.25f);
  reporter_->EndScenario(2);
  EXPECT_EQ(gameTime(), "&gametime=1");
  // Four more seconds pass after the end. Whether or not the second end posts anything, the newest
  // end line must still say 1.
  frames(8, 0.5f);
  reporter_->EndScenario(2);
  EXPECT_EQ(gameTime(), "&gametime=1") << "the count stopped at the end";

  // No frame runs between this beginning and its end, so a value other than 0 would be time
  // carried over from Training1.
  reporter_->BeginScenario(oStringA("Training2"));
  reporter_->EndScenario(0);
  EXPECT_EQ(gameTime(), "&gametime=0");
  reporter_->BeginScenario(oStringA("Training3"));
  // 5 x 0.5 = 2.5 seconds, reported as 2.
  frames(5, 0.5f);
  reporter_->EndScenario(1);
  EXPECT_EQ(gameTime(), "&gametime=2");
}

// A preset change is put together from its two names, while an input event's text goes out exactly
// as given.
TEST_F(ReporterWorld, InputChangesAreReportedWithTheirTexts) {
  reporter_->ReportInputPresetChange(oStringA("Keyboard"), oStringA("Custom"));
  reporter_->ReportInputEvent(oStringA("device=pad"));
  ASSERT_EQ(telemetry_.events.size(), 2u);
  EXPECT_EQ(telemetry_.events[0].second, "from=Keyboard&to=Custom");
  EXPECT_EQ(telemetry_.events[1], (std::pair<uint32_t, std::string>{4068607930u, "device=pad"}));
  reporter_->ReportInputRebinding(oStringA("Fire"), 0, 0);
  ASSERT_EQ(telemetry_.events.size(), 3u);
  // rfind with position 0 tests for a prefix. The text after "from=" is left open, so this does
  // not pin how the two zero arguments are written.
  EXPECT_EQ(telemetry_.events[2].second.rfind("control=Fire&from=", 0), 0u) << telemetry_.events[2].second;
}

// The arrival names a system only once its record is ready, and only while
// the player's object is live.
TEST_F(ReporterWorld, TheArrivalWaitsForAReadySystemAndALivePlayer) {
  // These objects are local to the test but get registered in the fixture's registry, which
  // outlives them. That is why the end of the test takes them out again.
  location_test::CountingKilnstar kilnstar;
  StarSystem system(nullptr, SystemRequestRef(), 0);
  kilnstar.system = &system;
  Commanders commanders;
  global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&kilnstar));
  global_.Register(InterfaceIdFor<ICommanderDataService>(), static_cast<ICommanderDataService*>(&commanders));
  // The body number sits in the address from bit 55 up, so this is body 5 with all lower bits
  // zero.
  const uint64_t atBodyFive = uint64_t{5} << 55;
  reporter_->PostArrival(atBodyFive);
  EXPECT_TRUE(telemetry_.events.empty()) << "no player";
  commanders.player = player_;
  reporter_->PostArrival(atBodyFive);
  EXPECT_TRUE(telemetry_.events.empty()) << "the system is not ready";
  // Both steps come before the check for kReady; until then an arrival in this system is dropped.
  system.SetGenerated(1);
  system.Link();
  ASSERT_EQ(system.GetState(), StarSystem::kReady);
  // The downcast holds because the player's prototype was built with the TestCharacter component,
  // which is this class.
  auto* character = static_cast<Character*>(player_.GetInterface<IPlayerCharacter>());
  character->jumpExit = true;
  reporter_->PostArrival(atBodyFive);
  reporter_->PostSessionStatistics();
  // Three arrivals were posted and one is expected: the two early ones were dropped, not kept for
  // later. The system name is empty because this bare record was never given one. Ids are compared
  // here as well as texts.
  EXPECT_EQ(telemetry_.events,
            (std::vector<std::pair<uint32_t, std::string>>{
                {GameTelemetryReporter::kArrivalEvent, "system=&body=5&from=hyperspace&charactertime=0&cmdrId=42"},
                {GameTelemetryReporter::kSessionStatisticsEvent,
                 "locations=0&kills=0&deaths=0&gametime=0&realtime=0&cmdrId=42"}}));

  // Arriving neither by jump nor by supercruise: docked only while the
  // player's ship sits on a pad.
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
  const char byte = 0;
  ASSERT_TRUE(prototypes_.back()->AddComponent("TestDocking", &byte, 1));
  character->ship = Create(*prototypes_.back());
  GameObject::FromHandle(character->ship)->GoLive();
  // The ship has to be live before its docking interface is fetched.
  PassUntil([&] { return character->ship.IsLive(); });
  auto* docking = static_cast<Docking*>(character->ship.GetInterface<IShipDocking>());
  ASSERT_NE(docking, nullptr);
  // With the jump flag off, the "from=" field disappears. The two arrivals then differ in nothing
  // but the landed flag, so "docked=true" must come from the docking component.
  character->jumpExit = false;
  telemetry_.events.clear();
  reporter_->PostArrival(atBodyFive);
  docking->landed = true;
  reporter_->PostArrival(atBodyFive);
  EXPECT_EQ(Texts(telemetry_), (std::vector<std::string>{"system=&body=5&charactertime=0&cmdrId=42",
                                                         "system=&body=5&docked=true&charactertime=0&cmdrId=42"}));
  character->ship = GameObjectHandle();
  global_.Register(InterfaceIdFor<IKilnstar>(), nullptr);
  global_.Register(InterfaceIdFor<ICommanderDataService>(), nullptr);
  // The system is declared after kilnstar and so is destroyed first; clearing the pointer keeps
  // kilnstar from holding a dead address.
  kilnstar.system = nullptr;
}

// Checks the two text builders without a world. A jump exit wins over supercruise, and either one
// hides the docked field: the second row sets all three flags and shows just "from=hyperspace".
// The top nine bits give the body, from 0 to 511. Times are cut to whole seconds, so 12.9 gives
// 12.
TEST(SessionEventTexts, TheArrivalAndTheStatisticsCarryTheirFieldsInOrder) {
  const uint64_t sol = 0x00000000ABCDEFull;
  struct Arrival {
    uint64_t address;
    bool jumpExit, fromSupercruise, docked;
    float characterTime;
    bool hasCommander;
    const char* text;
  } arrivals[] = {
      {sol, false, false, false, 12.9f, false, "system=Sol&body=0&charactertime=12"},
      {sol | 0xFF80000000000000ull, true, true, true, 0.0f, false,
       "system=Sol&body=511&from=hyperspace&charactertime=0"},
      {sol | (uint64_t{3} << 55), false, true, true, 1.5f, false, "system=Sol&body=3&from=supercruise&charactertime=1"},
      {sol, false, false, true, 7200.0f, true,
       "system=Sol&body=0&docked=true&charactertime=7200&cmdrId=12345678901234"},
  };
  for (const Arrival& a : arrivals) {
    SCOPED_TRACE(a.text);
    // The same commander id is passed for each row, so its absence from the first three texts
    // comes from hasCommander being false.
    EXPECT_EQ(
        std::string(GameTelemetryReporter::ArrivalText(oStringA("Sol"), a.address, a.jumpExit, a.fromSupercruise,
                                                       a.docked, a.characterTime, a.hasCommander, 12345678901234ull)
                        .Text()),
        a.text);
  }
  EXPECT_STREQ(GameTelemetryReporter::SessionStatisticsText(3, 4, 5, 99.9f, 100.5f, true, 7).Text(),
               "locations=3&kills=4&deaths=5&gametime=99&realtime=100&cmdrId=7");
  // Zero counts are still written out; the commander field is what drops away, although an id of 7
  // is passed.
  EXPECT_STREQ(GameTelemetryReporter::SessionStatisticsText(0, 0, 0, 0.0f, 0.0f, false, 7).Text(),
               "locations=0&kills=0&deaths=0&gametime=0&realtime=0");
}

}  // namespace
}  // namespace game_telemetry_reporter_test
