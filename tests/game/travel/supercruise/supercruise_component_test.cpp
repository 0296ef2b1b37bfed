// The supercruise component on a live ship of a small world: the drop at
// the selected location, the too-fast warning and its confirmation, the
// interdiction that holds a request back, failed modules, the fuel check,
// the exit timer and the speed limit the drive is handed.
#include "game/travel/supercruise/supercruise_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/star_system.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/system_locations.h"
#include "game/travel/supercruise/nearby_body_list.h"
#include "game/travel/supercruise/proximity_warnings_component.h"
#include "game/travel/supercruise/supercruise_component_types.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/travel/hyperspace/travel_fixture.h"

namespace {

constexpr float kMaxSpeed = 600000000.0f;

// The ship around the component: its item (with the drive record), place,
// controls, targets, drive, messages, locations, modules and the services
// supercruise asks, each answering what the test sets.
class Ship final : public ComponentBase,
                   public ISpaceShip,
                   public ILocation,
                   public IShipControl,
                   public IShipTargeting,
                   public IDriveProperties,
                   public IShipMessages,
                   public ISystemLocations,
                   public IModuleProvider,
                   public IInterdiction,
                   public ISupercruiseEvents,
                   public IFuelService {
 public:
  static constexpr uint32_t kWords = (SupercruiseDriveRecord::kFirstByte + 40) / 4;

  Ship(GameObject* owner, const void* data) : ComponentBase(owner, data), scope_(new Scope()) {
    ResourceArena* arena = ResourceArena::Get();
    root_ = static_cast<uint32_t*>(arena->Allocate(4 * 23));
    record_ = static_cast<uint32_t*>(arena->Allocate(4 * kWords));
    std::memset(root_, 0, 4 * 23);
    std::memset(record_, 0, 4 * kWords);
    root_[11] = arena->OffsetOf(record_);
    entry_.recordWords[11] = kWords;
    scope_->entry.dataWord = reinterpret_cast<uintptr_t>(root_);
    entry_.name = "StandInShipCruise";
    entry_.definition = ResourceRef(oStringA("StandInShipCruise:item"), scope_);
    // k0, k1, Vb, Vs, the supercruise parameter, the surface clearance, the
    // drop band 100 m .. 10 000 km, 1000 m/s and 30 degrees.
    const float drive[10] = {1.0f, 1.0f, 30000.0f, 100000.0f, 0.5f, 2000.0f, 100.0f, 1.0e7f, 1000.0f, 30.0f};
    std::memcpy(record_ + SupercruiseDriveRecord::kFirstByte / 4, drive, sizeof drive);
  }
  ~Ship() override {
    entry_.definition = ResourceRef();
    scope_->Release();
    ResourceArena::Get()->Free(record_);
    ResourceArena::Get()->Free(root_);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IShipTargeting>(registry, this, clearing);
    RegisterInterface<IDriveProperties>(registry, this, clearing);
    RegisterInterface<IShipMessages>(registry, this, clearing);
    RegisterInterface<ISystemLocations>(registry, this, clearing);
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<IInterdiction>(registry, this, clearing);
    RegisterInterface<ISupercruiseEvents>(registry, this, clearing);
    RegisterInterface<IFuelService>(registry, this, clearing);
  }

  // ISpaceShip.
  ItemHandle GetShipItem() const override { return ItemHandle::FromEntry(const_cast<ItemEntry*>(&entry_)); }
  GameObjectHandle GetShipOwner() const override { return GameObjectHandle(); }
  // ILocation.
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  BodyFrameLocation GetLocation() const override { return place; }
  // IShipControl.
  bool IsFlownByLocalPlayer() const override { return false; }
  // IShipTargeting.
  bool GetTarget(GameObjectHandle*) const override { return false; }
  bool GetNavigationTarget(GameObjectHandle* out) const override {
    if (!navigation.IsSet()) return false;
    *out = navigation;
    return true;
  }
  // IDriveProperties.
  oVector4 GetItemMaxSpeed() const override { return oVector4(kMaxSpeed, 0.0f, 0.0f, 0.0f); }
  const FlightCharacteristics* GetItemCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetNominalCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetCharacteristics() const override { return nullptr; }
  float GetSpeed() const override { return currentSpeed; }
  float GetSpeedProportion() const override { return 0.0f; }
  float GetSignedSpeedProportion() const override { return 0.0f; }
  float GetDemandedSpeedProportion() const override { return 0.0f; }
  float GetThrustEffort() const override { return 0.0f; }
  oVector4 GetAssistFactor() const override { return oVector4::Zero(); }
  int32_t GetBoostState() const override { return 0; }
  void SetSpeedFactor(double factor, int32_t reason) override {
    speedFactor = factor;
    speedReason = reason;
  }
  void SetSupercruiseParameter(float value) override { parameter = value; }
  // IShipMessages.
  void Broadcast(int32_t channel, const oStringA& message) override {
    posts.push_back(std::to_string(channel) + " " + message.Text());
  }
  // ISystemLocations: the one selected record.
  bool IsKnownLocation(uint32_t id) const override { return selected != nullptr && id == selected->id; }
  const LocationRecord* GetLocation(uint32_t id) const override { return IsKnownLocation(id) ? selected : nullptr; }
  const LocationRecord* FindSystemLocation(uint64_t) const override { return nullptr; }
  const LocationRecord* FindByBody(const SystemBody*) const override { return nullptr; }
  bool IsInCurrentSystem(uint32_t id) const override { return IsKnownLocation(id); }
  void SelectLocation(uint32_t) override {}
  void ClearSelection() override { selected = nullptr; }
  bool HasSelection() const override { return selected != nullptr; }
  const LocationRecord* GetSelectedLocation() const override { return selected; }
  int32_t GetSelectedId() const override { return selected != nullptr ? static_cast<int32_t>(selected->id) : -1; }
  int32_t GetCurrentId() const override { return -1; }
  void SetExternalLocations(const std::vector<ExternalLocation>&) override {}
  uint32_t AddLocation(uint64_t, const oMatrix44d&) override { return 0; }
  void RemoveLocation(uint32_t) override {}
  // IModuleProvider: "MainEngines" at 0, "FrameShiftDrive" at 1.
  ICockpitModule* FindCockpitModule(const char*) override { return nullptr; }
  void SetProviderValue(uint32_t) override {}
  int32_t GetSlotIndex(const char*) const override { return -1; }
  bool FitItem(int32_t, const void*) override { return false; }
  int32_t GetModuleIndex(const char* name) const override {
    return std::string(name) == "MainEngines" ? 0 : (std::string(name) == "FrameShiftDrive" ? 1 : -1);
  }
  int32_t GetFirstModuleIndex() const override { return 0; }
  int32_t GetLastModuleIndex() const override { return 1; }
  GameObjectHandle GetModuleHandle(int32_t index) const override { return modules[index & 1]; }
  // IInterdiction.
  bool IsInterdictionActive() const override { return interdicted; }
  // ISupercruiseEvents.
  void OnDropAtLocation(uint32_t id) override { droppedAt.push_back(id); }
  // IFuelService.
  void AddConsumer(IFuelConsumer* consumer) override { consumers.push_back(consumer); }
  void RemoveConsumer(IFuelConsumer* consumer) override { std::erase(consumers, consumer); }

  oVector4 velocity = oVector4::Zero();
  float currentSpeed = 0.0f;
  BodyFrameLocation place;
  const LocationRecord* selected = nullptr;
  GameObjectHandle modules[2];
  bool interdicted = false;
  GameObjectHandle navigation;
  double speedFactor = -1.0;
  int32_t speedReason = -1;
  float parameter = 0.0f;
  std::vector<std::string> posts;
  std::vector<uint32_t> droppedAt;
  std::vector<IFuelConsumer*> consumers;

 private:
  struct Scope : ResourceObject {
    ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
    ResourceEntry entry;
  };
  Scope* scope_;
  uint32_t* root_ = nullptr;
  uint32_t* record_ = nullptr;
  ItemEntry entry_;
};

class Module final : public ComponentBase, public IModuleStatus {
 public:
  Module(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleStatus>(registry, this, clearing);
  }
  bool IsWorking() const override { return working; }
  bool working = true;
};

// A frame shift cloud with its place and the wake it leads to.
class Cloud final : public ComponentBase, public IHyperspaceCloud, public ILocation, public IHyperspaceWake {
 public:
  Cloud(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IHyperspaceCloud>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  bool IsHidden() const override { return hidden; }
  IHyperspaceWake* GetWake() const override { return const_cast<Cloud*>(this); }
  GameObjectHandle GetLinkedHandle() const override { return linked; }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  BodyFrameLocation GetLocation() const override { return place; }
  uint64_t GetId() const override { return id; }
  bool GetShipValue(uint32_t out[2]) const override {
    out[0] = value[0];
    out[1] = value[1];
    return true;
  }

  bool hidden = false;
  BodyFrameLocation place;
  uint64_t id = 0;
  uint32_t value[2] = {0, 0};
  GameObjectHandle linked;
};

class Flow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  bool IsInGameState() const override { return inGame; }
  void PostFlowEvent(const char* name) override { events.push_back(name); }
  bool inGame = true;
  std::vector<std::string> events;
};

class SupercruiseComponentTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    star_ = body_factory::MakeStar(nullptr, nullptr, system_.get());
    star_->radius = 7.0e8f;
    star_->name = "Sol";
    planet_ = body_factory::MakePlanet(nullptr, star_, system_.get());
    planet_->radius = 6.0e6;
    planet_->name = "Earth";
    system_->Link();
    ASSERT_EQ(system_->GetState(), StarSystem::kReady);
    ASSERT_NE(planet_->Address().Value(), 0u);
    kilnstar_.system = system_.get();
    global_.Register(InterfaceIdFor<IKilnstar>(), &kilnstar_);
    global_.Register(InterfaceIdFor<IMainGameFlow>(), &flow_);
  }
  void TearDown() override {
    ship_ = GameObjectHandle();
    handles_.clear();
    ObjectWorld::TearDown();
  }

  GameObjectHandle Make(const char* name, const char* component) {
    const uint8_t data = 0;
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    EXPECT_TRUE(prototypes_.back()->AddComponent(component, &data, 1));
    GameObjectHandle handle = Create(*prototypes_.back());
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    handles_.push_back(handle);
    return handle;
  }
  template <class I>
  static I* Get(const GameObjectHandle& handle) {
    return static_cast<I*>(GameObject::FromHandle(handle)->QueryInterface(InterfaceIdFor<I>()));
  }
  // A ship in supercruise at the planet's centre + position, facing +z;
  // the component's data window (index 2) is 3 s.
  void MakeShip(const oVector3d& position = {0.0, 0.0, 0.0}) {
    std::vector<uint8_t> data(14 * 4, 0);
    const float window = 3.0f;
    std::memcpy(data.data() + 8, &window, 4);
    engine_ = Make("MainEngines", "Module");
    fsd_ = Make("FrameShiftDrive", "Module");
    ship_ = Make("Ship", "Ship");
    ship()->modules[0] = engine_;
    ship()->modules[1] = fsd_;
    ship()->place = Place(position);
    // The component comes with the ship's supercruise state, on an object
    // under the ship (its services are the ship's).
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Cruise"));
    ASSERT_TRUE(prototypes_.back()->AddComponentByKey(SupercruiseComponent::kClassKey, data.data(),
                                                      static_cast<uint32_t>(data.size())));
    cruiseObject_ = Create(*prototypes_.back(), ship_);
    GameObject::FromHandle(cruiseObject_)->GoLive();
    PassUntil([&] { return cruiseObject_.IsLive(); });
    handles_.push_back(cruiseObject_);
    cruise_ = static_cast<SupercruiseComponent*>(Get<ISupercruise>(cruiseObject_));
    ASSERT_NE(cruise_, nullptr);
  }
  BodyFrameLocation Place(const oVector3d& position) const {
    BodyFrameLocation location;
    location.bodyAddress = planet_->Address().Value();
    location.position[0] = position.x;
    location.position[1] = position.y;
    location.position[2] = position.z;
    location.position[3] = 0.0;
    return location;
  }
  // A station record 1000 km ahead of the ship (its frame in the planet's).
  void SelectStation(double ahead = 1.0e6) {
    record_.id = 12005;
    record_.kind = 5;
    record_.bodyKey = planet_->Address().Value();
    record_.frame = oMatrix44d::Identity();
    record_.frame.rows[3][2] = ahead;
    record_.captureRadius = 5000.0;
    ship()->selected = &record_;
  }
  Ship* ship() const { return static_cast<Ship*>(Get<ISpaceShip>(ship_)); }
  void Frame(float dt = 0.25f) { gFrameUpdateHub.Run(&dt); }
  void RequestDrop() { ship()->exitRequest = true; }

  ComponentType<SupercruiseComponent> cruiseType_{SupercruiseComponent::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                                  SupercruiseComponent::kClassKey};
  ComponentType<Ship> shipType_{"Ship", 2};
  ComponentType<Module> moduleType_{"Module", 4};
  ComponentType<Cloud> cloudType_{"Cloud", 4};
  std::unique_ptr<StarSystem> system_;
  StarBody* star_ = nullptr;
  PlanetBody* planet_ = nullptr;
  travel_test::RecordingKilnstar kilnstar_;
  Flow flow_;
  LocationRecord record_;
  GameObjectHandle ship_, engine_, fsd_, cruiseObject_;
  SupercruiseComponent* cruise_ = nullptr;
  std::vector<GameObjectHandle> handles_;
};

TEST_F(SupercruiseComponentTest, ARequestInTheBandSlowAndAlignedDropsAtTheLocationAndTheExitRunsItsCourse) {
  MakeShip();
  SelectStation();
  ship()->velocity = oVector4(0.0f, 0.0f, 500.0f, 0.0f);
  EXPECT_EQ(cruise_->GetExitProgress(), 0.0f);
  EXPECT_FLOAT_EQ(ship()->parameter, 0.5f) << "the drive record's supercruise parameter at attach";
  Frame();
  const DropConditions* conditions = cruise_->GetDropConditions();
  EXPECT_NEAR(conditions->targetDistance, 1.0e6f, 1.0f);
  EXPECT_FLOAT_EQ(conditions->relativeSpeed, 500.0f);
  EXPECT_NEAR(conditions->angleToTarget, 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(conditions->maxDropAngle, 30.0f * 0.017453292f);
  EXPECT_TRUE(conditions->inDropRange && conditions->slowEnough && conditions->aligned);
  EXPECT_FALSE(cruise_->IsExiting()) << "no request yet";

  RequestDrop();
  Frame();
  EXPECT_FALSE(ship()->exitRequest) << "the request flag is cleared every frame";
  EXPECT_EQ(ship()->posts, std::vector<std::string>{"0 $CruiseTargetDropOut;"});
  EXPECT_EQ(ship()->droppedAt, std::vector<uint32_t>{12005});
  ASSERT_TRUE(cruise_->IsExiting());
  EXPECT_EQ(cruise_->Exit().location.position[2], 1.0e6);
  EXPECT_EQ(cruise_->Exit().offset, 5000.0) << "the record's capture radius";
  EXPECT_TRUE(cruise_->Exit().useOffset);
  EXPECT_FALSE(cruise_->Exit().emergency);

  // 0.75 s exactly is not yet past the exit; the next frame is.
  Frame();
  Frame();
  Frame();
  EXPECT_FLOAT_EQ(cruise_->GetExitProgress(), 1.0f);
  EXPECT_TRUE(flow_.events.empty());
  Frame();
  EXPECT_EQ(flow_.events, std::vector<std::string>{"PrepareForCruiseOutro"});
  Frame();
  EXPECT_EQ(flow_.events.size(), 1u) << "the update has left its list";
  EXPECT_LE(cruise_->GetExitProgress(), 1.0f);
}

TEST_F(SupercruiseComponentTest, TooFastWarnsFirstAndASecondRequestInTheWindowIsTheEmergencyStop) {
  const struct {
    const char* name;
    float gap;  // seconds between the two requests
    bool emergency;
  } cases[] = {{"inside the window", 2.0f, true}, {"after the window ran out", 3.5f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeShip();
    SelectStation();
    ship()->velocity = oVector4(0.0f, 0.0f, 5000.0f, 0.0f);
    RequestDrop();
    Frame();
    EXPECT_EQ(ship()->posts, std::vector<std::string>{"2 $CruiseEmergencyStopFastWarning;"});
    EXPECT_FALSE(cruise_->IsExiting());
    Frame(c.gap);
    RequestDrop();
    Frame(0.01f);
    EXPECT_EQ(cruise_->IsExiting(), c.emergency);
    if (c.emergency) {
      EXPECT_TRUE(cruise_->Exit().emergency);
      EXPECT_EQ(cruise_->Exit().location.position[2], 0.0) << "where the ship is";
      EXPECT_EQ(ship()->posts.size(), 1u);
    } else {
      EXPECT_EQ(ship()->posts,
                (std::vector<std::string>{"2 $CruiseEmergencyStopFastWarning;", "2 $CruiseEmergencyStopFastWarning;"}));
    }
  }
}

TEST_F(SupercruiseComponentTest, ARequestDuringAnInterdictionIsIgnoredAndOutOfTheBandDropsWhereTheShipIs) {
  MakeShip();
  SelectStation();
  ship()->velocity = oVector4(0.0f, 0.0f, 500.0f, 0.0f);
  ship()->interdicted = true;
  RequestDrop();
  Frame();
  EXPECT_FALSE(ship()->exitRequest);
  EXPECT_TRUE(ship()->posts.empty());
  EXPECT_FALSE(cruise_->IsExiting());

  // Behind the ship: slow enough but not aligned, a plain drop.
  ship()->interdicted = false;
  SelectStation(-1.0e6);
  RequestDrop();
  Frame();
  EXPECT_GT(cruise_->GetDropConditions()->angleToTarget, 3.1f);
  EXPECT_EQ(ship()->posts, std::vector<std::string>{"0 $CruiseDropOut;"});
  ASSERT_TRUE(cruise_->IsExiting());
  EXPECT_FALSE(cruise_->Exit().emergency);
  EXPECT_EQ(cruise_->Exit().offset, 0.0);
}

TEST_F(SupercruiseComponentTest, AFailedModulePostsEveryFrameUntilTheEmergencyExitCanStart) {
  MakeShip();
  static_cast<Module*>(Get<IModuleStatus>(fsd_))->working = false;
  flow_.inGame = false;  // the exit cannot start yet
  Frame();
  Frame();
  EXPECT_EQ(ship()->posts, (std::vector<std::string>{"2 $CruiseModeModuleFailed;", "2 $CruiseModeModuleFailed;"}));
  EXPECT_FALSE(cruise_->IsExiting());
  flow_.inGame = true;
  Frame();
  EXPECT_EQ(ship()->posts.size(), 3u);
  ASSERT_TRUE(cruise_->IsExiting());
  EXPECT_TRUE(cruise_->Exit().emergency);
  Frame();
  EXPECT_EQ(ship()->posts.size(), 3u) << "nothing more once exiting";
}

TEST_F(SupercruiseComponentTest, TheFuelCheckTakesTheDrivesShareAndRunningOutDropsTheShip) {
  MakeShip();
  ASSERT_EQ(ship()->consumers.size(), 1u);
  IFuelConsumer* fuel = ship()->consumers[0];
  EXPECT_EQ(fuel->CheckFuel(10.0f, 0.0f), 0.0f) << "no drive definition: nothing taken";
  cruise_->SetDriveRateForFuel(true, 0.5f);
  const struct {
    float amount, available, taken;
    bool hasFuel;
    size_t posts;
  } steps[] = {
      {10, 5, 5, true, 0}, {10, 4, 0, false, 1}, {10, 1, 0, false, 1}, {2, 1, 1, true, 1}, {4, 1, 0, false, 2}};
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << s.amount << " with " << s.available);
    EXPECT_EQ(fuel->CheckFuel(s.amount, s.available), s.taken);
    EXPECT_EQ(cruise_->DropFlags().hasFuel, s.hasFuel);
    EXPECT_EQ(ship()->posts.size(), s.posts) << "the notice once per loss";
  }
  EXPECT_EQ(ship()->posts.back(), "2 $CruiseModeNoFuel;");
  Frame();
  ASSERT_TRUE(cruise_->IsExiting());
  EXPECT_FALSE(cruise_->Exit().emergency);
  // Killing the ship's cruise object takes the check back.
  GameObject::FromHandle(cruiseObject_)->Kill(0);
  PassUntil([&] { return ship()->consumers.empty(); });
  EXPECT_TRUE(ship()->consumers.empty());
}

TEST_F(SupercruiseComponentTest, AGivenExitLocationAndTheRequestsOfOtherComponents) {
  MakeShip();
  ship()->velocity = oVector4(0.0f, 3.0f, 4.0f, 0.0f);
  ship()->currentSpeed = 600000.0f;
  EXPECT_FLOAT_EQ(cruise_->GetReferenceSpeed(2.0f), 1200000.0f) << "the drive's speed beats the floor";
  ship()->currentSpeed = 0.0f;
  EXPECT_FLOAT_EQ(cruise_->GetReferenceSpeed(1.0f), 500000.0f);
  EXPECT_FLOAT_EQ(cruise_->GetStarMinimumSpeed(), 100000.0f);
  cruise_->SetFreeFlag(true);
  EXPECT_TRUE(cruise_->GetFreeFlag());
  // The swept test of the ship's system: the star (radius 7e8 m) first.
  const SystemBody* body = nullptr;
  oVector3d point{0.0, 0.0, 0.0};
  ASSERT_TRUE(cruise_->RayTestBodies({1.0e9, 0.0, 0.0}, {-1.0e9, 0.0, 0.0}, 0.0, &body, &point, true));
  EXPECT_EQ(body, star_);
  EXPECT_NEAR(point.x, 7.0e8, 1.0);
  EXPECT_FALSE(cruise_->RayTestBodies({1.0e9, 0.0, 0.0}, {1.0e9, 0.0, 0.005}, 0.0, &body, &point, true))
      << "too short a segment";

  const DropConditions* none = cruise_->GetDropConditions();
  Frame();
  EXPECT_FLOAT_EQ(none->relativeSpeed, 5.0f) << "no target: the ship's own speed";
  EXPECT_EQ(none->angleToTarget, 3.4028235e38f);
  EXPECT_FALSE(cruise_->IsExiting()) << "nothing asked";

  cruise_->RequestExitAt(Place({0.0, 0.0, 777.0}));
  cruise_->RequestEmergencyDrop();
  Frame();
  ASSERT_TRUE(cruise_->IsExiting());
  EXPECT_EQ(cruise_->Exit().location.position[2], 777.0);
  EXPECT_TRUE(cruise_->Exit().emergency);
  EXPECT_FALSE(cruise_->HandleExit(SupercruiseExit())) << "a second exit does nothing";
}

TEST_F(SupercruiseComponentTest, AnExitIsRefusedWhileBlockedAndLeavesTheComponentUntouched) {
  MakeShip();
  ship()->exitBlocked = true;
  cruise_->RequestDrop();
  Frame();
  EXPECT_FALSE(cruise_->IsExiting());
  ship()->exitBlocked = false;
  Frame();
  EXPECT_TRUE(cruise_->IsExiting()) << "the request stays and the next frame exits";
}

TEST_F(SupercruiseComponentTest, TheSpeedLimitReachesTheDriveAndTheTopSpeed) {
  // At the centre of a massless planet (its term reaches 20 AU): the top
  // speed is exactly the minimum near massive bodies, the planet beating the
  // star before it in the table.
  MakeShip();
  Frame();
  EXPECT_EQ(cruise_->GetSlowdownBody(), planet_);
  EXPECT_STREQ(cruise_->Slowdown().name.Text(), "Earth");
  // The term is an f32 near 1: one step of it is some 36 m/s of Vmax.
  EXPECT_NEAR(cruise_->GetTopSpeed(), 30000.0f, 40.0f);
  EXPECT_NEAR(ship()->speedFactor, 30000.0 / kMaxSpeed, 1e-7);
  EXPECT_EQ(ship()->speedReason, 2);

  // Far from everything: no slowdown.
  ship()->place = Place({0.0, 0.0, 1.0e6 * 149598000000.0});
  Frame();
  EXPECT_EQ(ship()->speedFactor, 1.0);
  EXPECT_FLOAT_EQ(cruise_->GetTopSpeed(), kMaxSpeed);

  // A selected location 20 AU away: (1 - 0.5)^2.
  SelectStation(20.0 * 149598000000.0);
  ship()->place = Place({1.0e6 * 149598000000.0, 0.0, 0.0});
  record_.frame.rows[3][0] = 1.0e6 * 149598000000.0;
  Frame();
  EXPECT_STREQ(cruise_->Slowdown().name.Text(), "Target - Virtual Object");
  EXPECT_NEAR(ship()->speedFactor, 0.75, 1e-6);
}

TEST_F(SupercruiseComponentTest, ALocationAtAPlanetMovesWithItsOrbitAndOneThatDoesNotOrbitStaysPut) {
  MakeShip();
  SelectStation();
  EXPECT_EQ(std::hypot(cruise_->GetTargetOrbitVelocity().x, cruise_->GetTargetOrbitVelocity().y,
                       cruise_->GetTargetOrbitVelocity().z),
            0.0)
      << "a location of no body";
  record_.body = planet_;
  record_.frame.rows[3][0] = 7.0e6;
  record_.frame.rows[3][2] = 0.0;
  const struct {
    const char* name;
    double period;
    oVector3d expected;
  } cases[] = {
      // |p| 2 pi / T along axis x p: (0, 1, 0) x (7e6, 0, 0) = (0, 0, -7e6).
      {"a day's orbit", 86400.0, {0.0, 0.0, -7.0e6 * 2.0 * 3.14159265358979 / 86400.0}},
      {"no period", 0.0, {0.0, 0.0, 0.0}},
      {"a negative period", -5.0, {0.0, 0.0, 0.0}},
      {"a period not a number", std::nan(""), {0.0, 0.0, 0.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    planet_->orbit.period = c.period;
    const oVector3d v = cruise_->GetTargetOrbitVelocity();
    EXPECT_NEAR(v.x, c.expected.x, 1e-6);
    EXPECT_NEAR(v.y, c.expected.y, 1e-6);
    EXPECT_NEAR(v.z, c.expected.z, 1e-3);
  }
  // The drop measures the ship against the moving location.
  planet_->orbit.period = 86400.0;
  ship()->velocity = oVector4::Zero();
  Frame();
  EXPECT_NEAR(cruise_->GetDropConditions()->relativeSpeed, 7.0e6 * 2.0 * 3.14159265358979 / 86400.0, 0.01);
}

TEST_F(SupercruiseComponentTest, AVisibleCloudAheadIsDroppedAtThroughItsWake) {
  const struct {
    const char* name;
    bool hidden;
    uint64_t id;
    uint32_t secondWord;
    const char* post;
    uint64_t exitId;
    bool droppedAtLinked;
  } cases[] = {
      {"a wake with a destination id", false, 77, 0, "0 $CruiseTargetDropOut;", 77, false},
      {"a wake holding a ship value", false, 0, 9, "0 $CruiseTargetDropOut;", 0, true},
      {"a hidden cloud is no target", true, 77, 9, "0 $CruiseDropOut;", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeShip();
    ship()->velocity = oVector4(0.0f, 0.0f, 500.0f, 0.0f);
    const GameObjectHandle linked = Make("Transition", "Module");
    const GameObjectHandle target = Make("FSDCloud", "Cloud");
    auto* cloud = static_cast<Cloud*>(Get<IHyperspaceCloud>(target));
    cloud->hidden = c.hidden;
    cloud->place = Place({0.0, 0.0, 2.0e6});
    cloud->place.orientation[0][0] = 0.0;  // its own rotation: kept in the exit
    cloud->place.orientation[0][1] = 1.0;
    cloud->id = c.id;
    cloud->value[1] = c.secondWord;
    cloud->linked = linked;
    ship()->navigation = target;
    RequestDrop();
    Frame();
    EXPECT_EQ(ship()->posts, std::vector<std::string>{c.post});
    ASSERT_TRUE(cruise_->IsExiting());
    EXPECT_EQ(cruise_->Exit().id, c.exitId);
    EXPECT_EQ(cruise_->Exit().droppedAt == linked, c.droppedAtLinked);
    EXPECT_TRUE(ship()->droppedAt.empty()) << "no location record was dropped at";
    if (!c.hidden) {
      EXPECT_NEAR(cruise_->GetDropConditions()->targetDistance, 2.0e6f, 1.0f);
      EXPECT_EQ(cruise_->Exit().location.position[2], 2.0e6);
      EXPECT_EQ(cruise_->Exit().location.orientation[0][1], 1.0);
      EXPECT_FALSE(cruise_->Exit().useOffset);
    } else {
      EXPECT_EQ(cruise_->GetDropConditions()->angleToTarget, 3.4028235e38f) << "nothing measured";
    }
  }
}

TEST(SupercruiseComponentTypesTest, TheModuleRegistersTheKeysUntilItsLastShutdown) {
  const uint32_t keys[] = {SupercruiseComponent::kClassKey, SupercruiseProximityWarnings::kClassKey,
                           NearbyBodyList::kClassKey};
  RegisterSupercruiseComponents();
  RegisterSupercruiseComponents();
  for (const uint32_t key : keys) EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
  UnregisterSupercruiseComponents();
  EXPECT_TRUE(SupercruiseComponentsRegistered()) << "one user left";
  UnregisterSupercruiseComponents();
  EXPECT_FALSE(SupercruiseComponentsRegistered());
  for (const uint32_t key : keys) EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
}

}  // namespace
