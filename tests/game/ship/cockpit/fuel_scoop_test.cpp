// The fuel scoop: the scoop rate over distance, speed and angle, bands
// without width, the tank's new fill; and on a ship object the tank it
// fills from a star, the stars and distances it leaves alone, and the one
// fuel/set report to the stand-in web API ten seconds after scooping ends.
#include "game/ship/cockpit/fuel_scoop_controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/fuel_tank.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/star_proximity.h"
#include "game/interfaces/supercruise.h"
#include "game/ship/cockpit/fuel_scoop_rules.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tests/game/ship/cockpit/test_ship_item.h"
#include "tests/game/ship/flight/ship_fixture.h"
#include "tests/support/wait_until.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace fuel_scoop_test {

using fuel_scoop::TankFill;
using ship_item_test::TestItem;

// 2 fuel a second at full efficiency, from ratio 1.0 in to 0, half the
// rate lost at a standstill, best 10 degrees off the nose, nothing from 60.
constexpr ScoopRecordValues kScoop{2.0f, 0.0f, 1.0f, 0.5f, 10.0f, 60.0f};

// ScoopRate gives a fraction of full efficiency, not fuel a second: each expected value is a
// distance factor times a speed factor times an angle factor. For speed 0.5 at d 0.5 that is 0.5 *
// (1 - 0.5 * (1 - 0.5)) = 0.375, and for 35 degrees it is 0.5 * (60 - 35) / (60 - 10) = 0.25.
TEST(FuelScoopRules, TheRateFollowsDistanceSpeedAndAngle) {
  struct Case {
    float d, speed, angle, rate;
  };
  const Case cases[] = {
      {0.5f, 1.0f, 0.0f, 0.5f},      // half-way in, full speed, on the nose
      {0.0f, 1.0f, 10.0f, 1.0f},     // at the inner distance and the best angle
      {-0.5f, 1.0f, 5.0f, 1.0f},     // inside the star's radius
      {0.5f, 0.5f, 0.0f, 0.375f},    // the speed penalty below full speed
      {0.5f, -1.0f, 0.0f, 0.25f},    // backwards counts as a standstill
      {0.5f, 1.0f, 35.0f, 0.25f},    // half-way between the angles
      {0.5f, 1.0f, 90.0f, 0.0f},     // beyond the worst angle
      {0.999f, 1.0f, 0.0f, 0.001f},  // just inside the outer distance
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    SCOPED_TRACE(c.angle);
    // A tolerance is needed because 1 - 0.999f is not exactly 0.001f.
    EXPECT_NEAR(fuel_scoop::ScoopRate(kScoop, c.d, c.speed, c.angle), c.rate, 1e-6f);
  }
}

// With inner equal to outer and best equal to worst, interpolating would divide by zero. The band
// has to act as a step instead: full below the edge, and nothing at the edge itself, so 0.4 gives
// 1 while 0.5 gives 0.
TEST(FuelScoopRules, BandsWithoutWidthAreStepsAtTheirEdge) {
  ScoopRecordValues flat = kScoop;
  flat.innerDistance = flat.outerDistance = 0.5f;
  flat.bestAngle = flat.worstAngle = 30.0f;
  const struct {
    float d, angle, rate;
  } cases[] = {{0.4f, 29.0f, 1.0f}, {0.4f, 30.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, {-1.0f, 0.0f, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.d);
    SCOPED_TRACE(c.angle);
    const float rate = fuel_scoop::ScoopRate(flat, c.d, 1.0f, c.angle);
    // 0/0 at the edge would give NaN; checking for it separately makes that failure readable.
    EXPECT_TRUE(std::isfinite(rate));
    // Exact comparison works here because at full speed each factor is either 0 or 1.
    EXPECT_EQ(rate, c.rate);
  }
}

// The level is a fraction of the tank while the amount is in fuel units, so capacity converts
// between them: 0.5 + 8/32 = 0.75. From 0.9 the sum would be 1.15 and is held at 1. The rate
// handed on is 10 while the tank stays below full and 0 once it reaches full.
TEST(FuelScoopRules, TheTankFillsUpToFullAndNotWithoutCapacity) {
  struct Case {
    const char* what;
    float level, capacity, amount;
    TankFill fill;
  };
  const Case cases[] = {
      {"a quarter more", 0.5f, 32.0f, 8.0f, {true, 0.75f, 10.0f}},
      {"exactly full", 0.75f, 32.0f, 8.0f, {true, 1.0f, 0.0f}},
      {"past full", 0.9f, 32.0f, 8.0f, {true, 1.0f, 0.0f}},
      {"already full", 1.0f, 32.0f, 8.0f, {false, 0.0f, 0.0f}},
      {"no capacity", 0.5f, 0.0f, 8.0f, {false, 0.0f, 0.0f}},
      {"capacity not finite", 0.5f, INFINITY, 8.0f, {false, 0.0f, 0.0f}},
      {"nothing taken", 0.5f, 32.0f, 0.0f, {false, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TankFill fill = fuel_scoop::FillTank(c.level, c.capacity, c.amount);
    EXPECT_EQ(fill.fill, c.fill.fill);
    // When nothing is to be filled, level and rate carry no promise, so the zeros in those rows
    // are not compared.
    if (!c.fill.fill) continue;
    EXPECT_EQ(fill.level, c.fill.level);
    EXPECT_EQ(fill.rate, c.fill.rate);
  }
}

// The ship around the scoop: its rack (the scoop in slot "FuelScoop" is
// the ship itself, switched on or off), the star it is near, its speed,
// its place (nose along z), its tank of 32 and its audio.
class ScoopShip final : public ComponentBase,
                        public IModuleProvider,
                        public IModulePower,
                        public IStarProximity,
                        public ISupercruise,
                        public IDriveProperties,
                        public ILocation,
                        public IFuelManager,
                        public IFuelTank,
                        public IShipAudio {
 public:
  static constexpr const char* kClassName = "FuelScoopTestShip";
  // Static because the prototype constructs the component, leaving the fixture no way to pass the
  // item in. It must be set before MakeShip and is emptied again in BeforeArenaStops.
  static ItemHandle scoop;
  ScoopShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // An interface missing from this list could not be found on the ship object, even though the
  // class implements it.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<IModulePower>(registry, this, clearing);
    RegisterInterface<IStarProximity>(registry, this, clearing);
    RegisterInterface<ISupercruise>(registry, this, clearing);
    RegisterInterface<IDriveProperties>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IFuelManager>(registry, this, clearing);
    RegisterInterface<IFuelTank>(registry, this, clearing);
    RegisterInterface<IShipAudio>(registry, this, clearing);
  }
  // IModuleProvider.
  int32_t SlotIndexByName(const char* name) const override { return std::string(name) == "FuelScoop" ? 0 : -1; }
  // Index 0 must agree with what SlotIndexByName returns for "FuelScoop"; any other index reports
  // an empty slot.
  bool ItemInSlot(uint32_t index, ItemHandle* item) const override {
    if (index != 0) return false;
    *item = scoop;
    return true;
  }
  // Returning the owner makes the ship object its own scoop module, so power queries on the module
  // end up at IsEnabled below and the test switches the scoop through `on`.
  GameObjectHandle ModuleInSlotByName(const char* name) const override {
    return std::string(name) == "FuelScoop" ? GetOwnerHandle() : GameObjectHandle();
  }
  // IModulePower.
  bool IsFunctional() const override { return true; }
  bool IsEnabled() const override { return on; }
  // IStarProximity.
  bool IsInHeatZone() const override { return false; }
  float GetSurfaceDistanceRatio() const override { return ratio; }
  int32_t GetStarKind() const override { return starKind; }
  oVector3d GetStarDirection() const override { return direction; }
  // ISupercruise.
  bool IsSupercruising() const override { return true; }
  // IDriveProperties.
  oVector4 GetItemMaxSpeed() const override { return oVector4::Zero(); }
  const FlightCharacteristics* GetItemCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetNominalCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetCharacteristics() const override { return nullptr; }
  float GetSpeed() const override { return 0.0f; }
  // The signed and unsigned proportions share one field, so they differ from what a real drive
  // could report when `speed` is negative.
  float GetSpeedProportion() const override { return speed; }
  float GetSignedSpeedProportion() const override { return speed; }
  float GetDemandedSpeedProportion() const override { return 0.0f; }
  float GetThrustEffort() const override { return 0.0f; }
  oVector4 GetAssistFactor() const override { return oVector4::Zero(); }
  int32_t GetBoostState() const override { return 0; }
  // ILocation.
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  // IFuelManager.
  float FuelAmount() const override { return level * 32.0f; }
  void SetActiveTank(const GameObjectHandle&) override {}
  void RemoveTank(const GameObjectHandle&, float, float, float) override {}
  float ActiveTankCapacity() const override { return 32.0f; }
  float FixedFuelAmount() const override { return 0.0f; }
  // The ship is also its own tank: the manager's and the tank's readings both come from `level`,
  // so they cannot disagree.
  GameObjectHandle GetFuelTank() const override { return GetOwnerHandle(); }
  // IFuelTank.
  float GetFuel() const override { return level * 32.0f; }
  float GetCapacity() const override { return 32.0f; }
  void ConsumeFuel(float) override {}
  float GetFuelProperty1() const override { return 0.0f; }
  void SetFuelProperty1(float) override {}
  float GetFuelProperty2() const override { return 0.0f; }
  void SetFuelProperty2(float) override {}
  // Keeps the rate of each call, so a test can check the last one. SetLevelRaw changes the level
  // without leaving an entry.
  void SetLevel(float value, float rate) override {
    level = value;
    rates.push_back(rate);
  }
  float GetLevel() const override { return level; }
  void SetLevelRaw(float value) override { level = value; }
  void AddFuel(float, float, float) override {}
  void AddFuelOfItem(const ItemHandle&, float) override {}
  void SetInfiniteFuel(bool) override {}
  // IShipAudio.
  void OnCargoSpawned(const GameObjectHandle&) override {}
  void SetFuelScoopState(bool scooping, float rate) override { audio.push_back({scooping, rate}); }

  bool on = true;
  // Together these defaults give a scoop fraction of 0.5: half-way in, at full speed, with the
  // star straight ahead.
  float ratio = 0.5f;
  int32_t starKind = 3;
  // Equal to the nose direction under the identity transform, so the angle to the star is 0,
  // within the best 10 degrees.
  oVector3d direction = {0.0, 0.0, 1.0};
  float speed = 1.0f;
  // A fraction of the capacity of 32, so a ship starts with 16 fuel.
  float level = 0.5f;
  std::vector<float> rates;
  std::vector<std::pair<bool, float>> audio;
};
ItemHandle ScoopShip::scoop;

// The local player's character, with or without a commander id, and the
// player service that names it.
class Pilot final : public ComponentBase, public IPlayerCharacter {
 public:
  static constexpr const char* kClassName = "FuelScoopTestPilot";
  // Read anew on each call, so a test can change it while the pilot is live. It outlives a single
  // test, which is why SetUp puts it back to true.
  static bool hasId;
  Pilot(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  bool HasCommanderId() const override { return hasId; }
  // All bits set stands for "no id" here; callers are expected to ask HasCommanderId.
  uint64_t GetCommanderId() const override { return hasId ? 42u : ~0ull; }
};
bool Pilot::hasId = true;

struct Players final : IPlayerService {
  GameObjectHandle GetLocalCharacter() const override { return character; }
  GameObjectHandle GetLocalShip() const override { return GameObjectHandle(); }
  GameObjectHandle character;
};

// Fixture that drives the controller through one phase hub with made-up frame times. The web side
// stays unconnected until a test calls StartServer, which the tests here do before MakeShip.
class FuelScoop : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    ShipCockpitModule::StartUp();
    global_.Register(InterfaceIdFor<GamePhaseHubA>(), &hubA_);
    global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&players_));
    global_.Register(InterfaceIdFor<oWeb::IWebApiLogin>(), static_cast<oWeb::IWebApiLogin*>(&login_));
    // The scoop item: its fitting record, the scoop record after it.
    item_ = std::make_unique<TestItem>("StandInScoop", 0, ModuleItemLayout::kRecordBytes / 4 + 6);
    // The item's data is addressed in 32-bit words, hence the divisions by 4. The 6 extra words
    // requested above hold the six floats of kScoop.
    uint32_t* words = item_->DataWords();
    std::memcpy(words + ModuleItemLayout::kRecordBytes / 4, &kScoop, sizeof kScoop);
    // The fitting record refers to the scoop record by offset, so without this link the controller
    // would have no record to read and HasRecord would fail.
    words[ModuleItemLayout::kFurtherModuleRecord / 4] = item_->OffsetOf(words + ModuleItemLayout::kRecordBytes / 4);
    ScoopShip::scoop = item_->Handle();
    Pilot::hasId = true;
    ObjectPrototype& pilot = NewPrototype("Pilot");
    EXPECT_TRUE(pilot.AddComponent(oStringA(Pilot::kClassName)));
    players_.character = MakeLive(pilot);
  }
  // The world goes down first, while the services its objects may use are still registered. The
  // service entries are then cleared because they point at members of this fixture, which is about
  // to be destroyed.
  void TearDown() override {
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
    server_.reset();
    // Gives back the reference taken in StartServer; the pointer stays null in tests that never
    // called it.
    if (connection_ != nullptr) connection_->Release();
    global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(nullptr));
    global_.Register(InterfaceIdFor<oWeb::IWebApiLogin>(), static_cast<oWeb::IWebApiLogin*>(nullptr));
  }
  void BeforeArenaStops() override {
    // The static handle is emptied before its item is destroyed, so it does not refer to a dead
    // item or carry over into the next test.
    ScoopShip::scoop = ItemHandle();
    item_.reset();
  }
  void StartServer() {
    webapi_standin::StandIn::Options options;
    options.sessionFields = false;
    // The server has to exist before the connection, which needs its port.
    server_ = std::make_unique<webapi_standin::StandIn>(options);
    connection_ = new oWeb::WebApiConnection(client_.Connect(oStringA("127.0.0.1"), server_->Port(), false), &login_,
                                             nullptr, nullptr, false, oStringA());
    connection_->AddRef();
    login_.connection = connection_;
  }
  GameObjectHandle MakeShip() {
    ObjectPrototype& prototype = NewPrototype("Ship");
    // EXPECT rather than ASSERT, since gtest's fatal assertions need a function returning void.
    // Callers check the returned handle with IsLive before using ship_ and scoop_.
    EXPECT_TRUE(prototype.AddComponent(oStringA(ScoopShip::kClassName)));
    EXPECT_TRUE(prototype.AddComponent(oStringA(FuelScoopController::kClassName)));
    GameObjectHandle ship = MakeLive(prototype);
    ship_ = ComponentOf<ScoopShip>(ship);
    scoop_ = ComponentOf<FuelScoopController>(ship);
    return ship;
  }
  // Steps of 0.5 s are exact in binary, so adding them up brings no rounding into the timer
  // checks.
  void Frames(int n, float dt = 0.5f) {
    for (int i = 0; i < n; ++i) hubA_.Run(&dt);
  }
  // Needs StartServer first, as it reads from server_. Returns copies, leaving out requests to
  // other paths.
  std::vector<webapi_standin::RecordedRequest> FuelSets() {
    std::vector<webapi_standin::RecordedRequest> out;
    for (const webapi_standin::RecordedRequest& r : server_->Requests()) {
      if (r.path == FuelScoopController::kFuelSetPath) out.push_back(r);
    }
    return out;
  }

  SubscriberHub hubA_;
  Players players_;
  oWeb::test::FakeLogin login_;
  oWeb::HttpClient client_;
  std::unique_ptr<webapi_standin::StandIn> server_;
  oWeb::WebApiConnection* connection_ = nullptr;
  std::unique_ptr<TestItem> item_;
  ScoopShip* ship_ = nullptr;
  FuelScoopController* scoop_ = nullptr;
  // Ties the class name to the C++ type so that prototypes can add the component by name.
  ComponentType<ScoopShip> shipType_{ScoopShip::kClassName, 4};
  ComponentType<Pilot> pilotType_{Pilot::kClassName, 4};
};

TEST_F(FuelScoop, TheScoopFillsTheTankFromAStarWhileItIsOn) {
  GameObjectHandle ship = MakeShip();
  ASSERT_TRUE(ship.IsLive());
  ASSERT_TRUE(scoop_->HasRecord());
  auto* reading = ship.GetInterface<IFuelScoop>();
  ASSERT_NE(reading, nullptr);
  // Four frames are 2 s at 2 * 0.5 = 1 fuel a second, taking the tank from 16 to 18.
  Frames(4);  // 0.5 of the rate: 1 fuel a second
  EXPECT_FLOAT_EQ(ship_->level, 18.0f / 32.0f);
  EXPECT_TRUE(reading->IsScooping());
  EXPECT_FLOAT_EQ(reading->GetScoopRate(), 0.5f);
  // The scoop rate is the fraction of full efficiency; the fuel rate is that fraction times the
  // record's 2 fuel a second.
  EXPECT_FLOAT_EQ(reading->GetFuelRate(), 1.0f);
  EXPECT_EQ(ship_->rates.back(), 10.0f);
  EXPECT_EQ(ship_->audio.back(), (std::pair<bool, float>{true, 0.5f}));

  // Switched off: no scooping and no rate.
  ship_->on = false;
  Frames(1);
  EXPECT_FALSE(reading->IsScooping());
  EXPECT_EQ(reading->GetScoopRate(), 0.0f);
  EXPECT_EQ(ship_->audio.back(), (std::pair<bool, float>{false, 0.0f}));
  // The switched-off frame must not add a last portion.
  EXPECT_FLOAT_EQ(ship_->level, 18.0f / 32.0f);
}

TEST_F(FuelScoop, StarsPastKindSixAndShipsAtTheOuterDistanceGiveNothing) {
  GameObjectHandle ship = MakeShip();
  ASSERT_TRUE(ship.IsLive());
  struct Case {
    int32_t kind;
    float ratio;
    bool scoops;
  };
  // Kind 6 at ratio 1.0 fails on distance alone, since 0.99 with the same kind scoops. That frame
  // adds only 2 * 0.01 * 0.5 = 0.01 fuel, or about 0.0003 of the tank, which a float near 0.5
  // still shows.
  const Case cases[] = {{7, 0.5f, false}, {49, 0.5f, false}, {6, 1.0f, false}, {6, 0.99f, true}, {0, 0.5f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    SCOPED_TRACE(c.ratio);
    ship_->starKind = c.kind;
    ship_->ratio = c.ratio;
    // The cases share one ship, so the level is reset to keep an earlier case's fuel out of the
    // comparison.
    ship_->level = 0.5f;
    Frames(1);
    EXPECT_EQ(scoop_->IsScooping(), c.scoops);
    EXPECT_EQ(ship_->level > 0.5f, c.scoops);
  }
}

TEST_F(FuelScoop, OneFuelSetGoesToTheWebApiTenSecondsAfterScoopingEnds) {
  StartServer();
  GameObjectHandle ship = MakeShip();
  ASSERT_TRUE(ship.IsLive());
  // The fuel at the start is the baseline for the first report's delta.
  EXPECT_FLOAT_EQ(scoop_->LastSentFuel(), 16.0f);
  Frames(4);
  ship_->on = false;
  // The timer counts from the last scooping frame's own time: the report
  // goes out in the frame that takes it past 10 s.
  Frames(19);
  // Counting the last scooping frame's 0.5 s, 19 idle frames bring the timer to exactly 10.0 s,
  // which is not yet past it; the twentieth makes 10.5 s.
  EXPECT_EQ(scoop_->LastSendHandle(), 0u);
  Frames(1);
  EXPECT_NE(scoop_->LastSendHandle(), 0u);
  // -1 means no report is pending.
  EXPECT_EQ(scoop_->SyncTimer(), -1.0f);
  EXPECT_FLOAT_EQ(scoop_->LastSentFuel(), 18.0f);
  // The request reaches the server independently of the frames, so its arrival has to be waited
  // for.
  ASSERT_TRUE(test_support::WaitUntil([&] { return !FuelSets().empty(); }));
  // 40 frames are 20 s, twice the delay, so a timer that started again would have produced a
  // second report.
  Frames(40);  // nothing more without scooping
  const std::vector<webapi_standin::RecordedRequest> sent = FuelSets();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "PUT");
  // The quantity is the fuel now, and the delta is measured from the last report's baseline: 18 -
  // 16 = 2.
  EXPECT_EQ(sent[0].body, "cmdrId=42&fuelQty=18.000000&fuelDelta=2.000000");
}

TEST_F(FuelScoop, AReportWithoutACommanderIdIsSkippedAndTheNextCoversBoth) {
  StartServer();
  GameObjectHandle ship = MakeShip();
  ASSERT_TRUE(ship.IsLive());
  Pilot::hasId = false;
  Frames(4);
  ship_->on = false;
  // One frame more than the 20 that make the report due.
  Frames(21);
  EXPECT_EQ(scoop_->LastSendHandle(), 0u);
  // The timer stops even though nothing went out, so the skipped report is not retried each frame.
  EXPECT_EQ(scoop_->SyncTimer(), -1.0f);
  // The baseline stays at 16, which keeps the 2 fuel scooped so far for the next delta.
  EXPECT_FLOAT_EQ(scoop_->LastSentFuel(), 16.0f);
  Pilot::hasId = true;
  ship_->on = true;
  Frames(4);
  ship_->on = false;
  Frames(21);
  ASSERT_NE(scoop_->LastSendHandle(), 0u);
  ASSERT_TRUE(test_support::WaitUntil([&] { return !FuelSets().empty(); }));
  // The second round takes the tank from 18 to 20, and against the unchanged baseline the delta is
  // 20 - 16 = 4. Moving the baseline on a skipped report would lose 2 fuel here.
  EXPECT_EQ(FuelSets()[0].body, "cmdrId=42&fuelQty=20.000000&fuelDelta=4.000000");
}

}  // namespace fuel_scoop_test
