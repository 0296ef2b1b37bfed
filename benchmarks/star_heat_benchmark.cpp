// The star proximity and heat effects passes of 200 ships in one frame
// (GamePhaseHubA): every ship walks a system of one star, eight planets
// with two rings and thirteen further bodies, takes star heat and wear,
// and turns its heat level into heat damage, warnings and the signature.
// The ships stand at spread distances from the star, a quarter of them
// inside its heat band. The figure to compare is the frame budget of
// 16.7 ms; the passes may take at most 0.5 ms of it.
//
// The whole fleet's frame adds each ship's frame shift drive (the frame
// update pass: every drive charges for supercruise and waits at full
// charge, too slow to depart, so it tests its conditions each frame), its
// docking (GamePhaseHubA: the nearest station looked for once a second
// among the location's installations) and its docking offences
// (GamePhaseHubC). A stand-in docking station stands among the ships; the
// fastest quarter of them are inside its interior without a docking
// arrangement (trespass: their offence times rise), and a tenth of the
// fleet awaits the station's answer to a docking request.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/space_location_admin.h"
#include "game/ship/flight/ship_docking_component.h"
#include "game/ship/flight/ship_docking_offences_component.h"
#include "game/ship/flight/ship_game_module.h"
#include "game/ship/flight/ship_heat_effects_component.h"
#include "game/ship/flight/ship_hyperdrive_component.h"
#include "game/ship/flight/star_proximity_component.h"
#include "game/stations/docking/docking_component_types.h"
#include "game/stations/docking/standin_docking_station.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "tests/galaxy/kilnstar_stub.h"

namespace {

constexpr int kShips = 200;
constexpr float kFrame = 1.0f / 60.0f;
constexpr double kStarRadius = 1.0e9;

// Where the stand-in station stands: beside the last ships' line.
const oVector4 kStationAt(static_cast<float>(kStarRadius * 4.0), 0.0f, 1.0e5f);
// The ships of the last quarter stand inside the station in the whole
// fleet's frame.
constexpr int kFirstInStation = kShips - kShips / 4;

// A ship's place, heat model and defence system; the drive reads its
// module rack (none: the drive's data is fitted directly) and its speed
// (a fifth of its top speed: too slow to depart).
class HeatBenchShip final : public ComponentBase,
                            public ILocation,
                            public ShipHeatState,
                            public ShipHeatControl,
                            public IDefenceSystem,
                            public IModuleProvider,
                            public IDriveProperties {
 public:
  static constexpr const char* kClassName = "HeatBenchShip";
  static int gCount;
  static bool gInStation;
  HeatBenchShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    const int n = gCount++;
    // From 1.2 to 4.2 radii: the band (heat from 2 radii) holds a quarter.
    position_ = oVector4(static_cast<float>(kStarRadius * (1.2 + 3.0 * n / kShips)), 0.0f, 0.0f);
    // Inside the station's interior (half extents 150, 60, 150 m).
    if (gInStation && n >= kFirstInStation) {
      position_ = kStationAt + oVector4(-100.0f + 4.0f * static_cast<float>(n - kFirstInStation), 10.0f, 20.0f);
    }
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ShipHeatState>(registry, this, clearing);
    RegisterInterface<ShipHeatControl>(registry, this, clearing);
    RegisterInterface<IDefenceSystem>(registry, this, clearing);
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<IDriveProperties>(registry, this, clearing);
  }
  // IDriveProperties.
  oVector4 GetItemMaxSpeed() const override { return oVector4(200.0f, 0.0f, 0.0f, 0.0f); }
  const FlightCharacteristics* GetItemCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetNominalCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetCharacteristics() const override { return nullptr; }
  float GetSpeed() const override { return 40.0f; }
  float GetSpeedProportion() const override { return 0.2f; }
  float GetSignedSpeedProportion() const override { return 0.2f; }
  float GetDemandedSpeedProportion() const override { return 0.2f; }
  float GetThrustEffort() const override { return 0.0f; }
  oVector4 GetAssistFactor() const override { return oVector4::Zero(); }
  int32_t GetBoostState() const override { return 0; }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = position_;
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  float GetHeat() const override { return heat_; }
  float GetHeatLevel() const override { return heat_ / 100.0f; }
  float GetHeatCapacity() const override { return 100.0f; }
  void AddHeat(float amount, const char*) override { heat_ = heat_ + amount > 150.0f ? 40.0f : heat_ + amount; }
  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
  void AddWear(float amount, int32_t) override { wear_ += amount; }

 private:
  oVector4 position_;
  float heat_ = 40.0f;
  float wear_ = 0.0f;
};
int HeatBenchShip::gCount = 0;
bool HeatBenchShip::gInStation = false;

// The location's installations: the stand-in station.
class BenchLocation final : public ISpaceLocationAdmin {
 public:
  int32_t GetState() const override { return 4; }
  void GetInstallations(std::vector<GameObjectHandle>& out) const override {
    out.clear();
    if (station.IsSet()) out.push_back(station);
  }
  GameObjectHandle station;
};

class BenchBodies final : public KilnstarStub {
 public:
  StarSystemRef FindStarSystem(SystemAddress) override { return StarSystemRef(&system); }
  StarSystemRef GetStarSystem(SystemAddress, uint32_t, uint32_t, uint32_t) override { return StarSystemRef(&system); }
  double ApproachRadius(const SystemBody& body) override { return body.Kind() == kBodyStar ? kStarRadius : 1.0e7; }

  StarSystem system{nullptr, SystemRequestRef(), 0};
};

class HeatFleet {
 public:
  // `whole`: the ships' drive, docking and offences too, with the station.
  explicit HeatFleet(bool whole = false) : whole_(whole) {
    ResourceArena::Start(64);
    ShipGameModule::StartUp();
    if (whole_) RegisterDockingComponents();
    HeatBenchShip::gCount = 0;
    HeatBenchShip::gInStation = whole_;
    shipType_ = std::make_unique<ComponentType<HeatBenchShip>>(HeatBenchShip::kClassName, 32);
    StarBody* star = body_factory::MakeStar(nullptr, nullptr, &bodies_.system);
    star->starKind = 4;
    for (int i = 0; i < 8; ++i) {
      PlanetBody* planet = body_factory::MakePlanet(nullptr, star, &bodies_.system);
      if (i < 2) body_factory::MakeRing(kBodyRing, nullptr, planet, &bodies_.system, 1.0e8, 2.0e8, 1.0e4, Orbit());
    }
    for (int i = 0; i < 13; ++i) body_factory::MakeKind5(nullptr, star, &bodies_.system);
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    objects_ = std::make_unique<GameObjectSystem>(*context_);
    objects_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*objects_);
    global_.Register(InterfaceIdFor<GamePhaseHubA>(), &hubA_);
    global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&bodies_));
    ship_.AddComponent(oStringA(HeatBenchShip::kClassName));
    ship_.AddComponentByKey(StarProximityComponent::kClassKey, &kBand, sizeof kBand);
    ship_.AddComponentByKey(ShipHeatEffectsComponent::kClassKey, kHeatSettings, sizeof kHeatSettings);
    if (whole_) {
      global_.Register(InterfaceIdFor<GamePhaseHubB>(), &hubB_);
      global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC_);
      global_.Register(InterfaceIdFor<ISpaceLocationAdmin>(), static_cast<ISpaceLocationAdmin*>(&location_));
      ship_.AddComponent(oStringA("ShipControl"));
      ship_.AddComponentByKey(ShipHyperdriveComponent::kClassKey, kDriveSettings, sizeof kDriveSettings);
      ship_.AddComponentByKey(ShipDockingComponent::kClassKey, &kDocking, sizeof kDocking);
      ship_.AddComponentByKey(ShipDockingOffencesComponent::kClassKey, &offences_, sizeof offences_);
      station_.AddComponent(oStringA(StandInDockingStation::kClassName));
      location_.station = factory_->CreateFromPrototype(station_, true, GameObjectHandle());
      GameObject::FromHandle(location_.station)->GoLive();
    }
    for (int i = 0; i < kShips; ++i) {
      ships_.push_back(factory_->CreateFromPrototype(ship_, true, GameObjectHandle()));
      GameObject::FromHandle(ships_.back())->GoLive();
    }
    for (int pass = 0; pass < 50 && !AllLive(); ++pass) objects_->RunPass(kFrame);
    if (whole_ && AllLive()) StartTheFleet();
  }
  ~HeatFleet() {
    for (GameObjectHandle& ship : ships_) ship.KillObject(0);
    if (location_.station.IsSet()) location_.station.KillObject(0);
    for (int pass = 0; pass < 100 && objects_->ObjectCount() != 0; ++pass) objects_->RunPass(kFrame);
    ships_.clear();
    factory_.reset();
    objects_.reset();
    context_.reset();
    shipType_.reset();
    if (whole_) UnregisterDockingComponents();
    ShipGameModule::ShutDown();
    ResourceArena::Stop();
  }
  bool AllLive() const {
    for (const GameObjectHandle& ship : ships_) {
      if (!ship.IsLive()) return false;
    }
    return !ships_.empty() && (!whole_ || location_.station.IsFullyLive());
  }
  void Frame() {
    float dt = kFrame;
    if (whole_) gFrameUpdateHub.Run(&dt);
    hubA_.Run(&dt);
    if (whole_) hubC_.Run(&dt);
  }
  // The whole fleet: the station in place, every drive charging for
  // supercruise, a tenth of the ships awaiting the station's answer; then
  // frames until every charge is complete.
  void StartTheFleet() {
    oMatrix44 at = oMatrix44::Identity();
    at.translation = oVector4(kStationAt.x(), kStationAt.y(), kStationAt.z(), 1.0f);
    if (auto* station = StationOf(location_.station)) station->Place(at);
    fsd::FrameShiftDriveData drive;
    drive.hyperspaceChargeTime = 15.0f;
    drive.optimalMass = 90.0f;
    drive.fuelMultiplier = 0.012f;
    drive.fuelPower = 2.0f;
    drive.maxFuelPerJump = 4.0f;
    for (size_t i = 0; i < ships_.size(); ++i) {
      GameObject* object = GameObject::FromHandle(ships_[i]);
      for (ComponentBase* base : object->Components()) {
        if (auto* fsd = dynamic_cast<ShipHyperdriveComponent*>(base)) fsd->UseDriveForTest(drive);
        if (auto* docking = dynamic_cast<ShipDockingComponent*>(base); docking != nullptr && i % 10 == 0) {
          docking->RequestDockingAt(location_.station);
        }
      }
      if (IShipControl* control = ships_[i].GetInterface<IShipControl>()) control->supercruiseRequested = true;
    }
    for (int frame = 0; frame < 180; ++frame) Frame();
  }
  int ChargedDrives() const {
    int charged = 0;
    for (const GameObjectHandle& ship : ships_) {
      const IFrameShiftDrive* drive = ship.GetInterface<IFrameShiftDrive>();
      if (drive != nullptr && drive->IsBusy() && drive->GetChargeFraction() == 1.0f) ++charged;
    }
    return charged;
  }
  int Offenders() const {
    int offending = 0;
    for (const GameObjectHandle& ship : ships_) {
      const IDockingOffences* offences = ship.GetInterface<IDockingOffences>();
      if (offences != nullptr && offences->GetTime(DockingOffence_Trespass) > 0.0f) ++offending;
    }
    return offending;
  }
  size_t BodyCount() const { return bodies_.system.Bodies().Count(); }

 private:
  static constexpr star_proximity::StarProximitySettings kBand{0.001f, 0.002f, 10.0f, 0.2f, 1.0f, 0.1f};
  static constexpr float kHeatSettings[7] = {0.0f, 0.0f, 1.5f, 0.0f, 0.0f, 0.0f, 0.0f};
  // The drive: 2 s supercruise charge, speed threshold 0.5, a 5 degree
  // cone; docking requests within 7500 m; offences warned at 10 s, minor
  // at 20 s, major at 40 s.
  static constexpr float kDriveSettings[16] = {0,    0,    0, 10.0f, 5.0f, 2.0f, 0,    0,
                                               0.5f, 5.0f, 0, 1.0f,  1.0f, 1.0f, 1.5f, 0.01f};
  static constexpr DockingSettings kDocking{0, 5.0f, 2.0f, 5.0f, 0.8f, 7500.0f};
  static StandInDockingStation* StationOf(const GameObjectHandle& station) {
    GameObject* object = GameObject::FromHandle(station);
    if (object == nullptr) return nullptr;
    for (ComponentBase* base : object->Components()) {
      if (auto* found = dynamic_cast<StandInDockingStation*>(base)) return found;
    }
    return nullptr;
  }
  bool whole_;
  DockingOffenceSettings offences_{
      {{10.0f, 20.0f, 40.0f, 0, {}, {}}, {10.0f, 20.0f, 40.0f, 0, {}, {}}, {10.0f, 20.0f, 40.0f, 0, {}, {}}}};
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  SubscriberHub hubA_, hubB_, hubC_;
  BenchLocation location_;
  ObjectPrototype station_{"HeatBenchStation"};
  BenchBodies bodies_;
  std::unique_ptr<ComponentType<HeatBenchShip>> shipType_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> objects_;
  std::unique_ptr<ObjectFactory> factory_;
  ObjectPrototype ship_{"HeatBenchShip"};
  std::vector<GameObjectHandle> ships_;
};

void BM_StarProximityAndHeat200Ships(benchmark::State& state) {
  HeatFleet fleet;
  if (!fleet.AllLive()) {
    state.SkipWithError("the fleet did not go live");
    return;
  }
  for (auto _ : state) fleet.Frame();
  state.counters["ships"] = kShips;
  state.counters["bodies"] = static_cast<double>(fleet.BodyCount());
}
BENCHMARK(BM_StarProximityAndHeat200Ships)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ShipFrame200Ships(benchmark::State& state) {
  HeatFleet fleet(true);
  if (!fleet.AllLive()) {
    state.SkipWithError("the fleet or the station did not go live");
    return;
  }
  if (fleet.ChargedDrives() != kShips) {
    state.SkipWithError("not every drive waits at full charge");
    return;
  }
  for (auto _ : state) fleet.Frame();
  state.counters["ships"] = kShips;
  state.counters["charged"] = fleet.ChargedDrives();
  state.counters["trespassing"] = fleet.Offenders();
}
BENCHMARK(BM_ShipFrame200Ships)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
