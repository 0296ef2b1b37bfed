// The docking controllers of one location and the entrance's busy count.
//
// Ten stations of 24 pads hang under one location object: each station
// carries its rig, its pad registry and its docking controller; each pad its
// rig, its model and its pad component, live on its station node. One frame
// of the frame-update hub (the controllers' request processing and traffic,
// the pads' updates with their display and policing, and the pads' rig
// enable) is set against a loop of direct calls to the same three updates
// over the same objects, same run. The goal: at most 0.1 ms a frame and
// twice the direct loop.
//
// The entrance's busy count walks the location's own ship list (2,000 ships
// spread around the lane start, one in ten near it, one in ten owned, one
// in twenty exempt). The count is cached for a second; the measured call
// lets the cache go first (the controller's update of a full second), so
// that every call counts. The controller's update alone is measured beside
// it, and so is the list's copy alone (the handles out and let go). The
// goal: at most 0.05 ms a count.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_BENCHMARKS=ON -DENGINE_HIPPARCOS=OFF
//   ninja -C build-bench launch_bay_benchmark
//   taskset -c 2,3 build-bench/benchmarks/launch_bay_benchmark --benchmark_repetitions=12
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/generic_params_component.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/ai_group_member.h"
#include "game/interfaces/launch_bay.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/space_location_registry.h"
#include "game/interfaces/station_docking.h"
#include "game/stations/docking/launch_bay_component.h"
#include "game/stations/docking/launch_pad_component.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

constexpr int kStations = 10;
constexpr int kPadsPerStation = 24;
constexpr int kListedShips = 2000;
constexpr float kFrame = 1.0f / 60.0f;

oMatrix44 Placed(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

// A rig with named nodes hanging from its root.
class BenchRig final : public ComponentBase, public IKinematicRig {
 public:
  BenchRig(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
  }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char* name) const override {
    auto found = nodes.find(name);
    return found != nodes.end() ? &found->second : nullptr;
  }
  oMatrix44 GetWorldTransform() const override { return root; }
  bool AttachChildNode(const KinematicOutput*, const GameObjectHandle&, const KinematicOutput*, int32_t) override {
    return true;
  }
  void AddNode(const std::string& name, const oMatrix44& local) { nodes[name] = KinematicOutput{local, &root}; }
  void SetRigEnabled(bool value) override { enabled = value; }
  bool IsRigEnabled() const override { return enabled; }

  bool enabled = false;
  oMatrix44 root = oMatrix44::Identity();
  std::map<std::string, KinematicOutput> nodes;
};

// The station's pad registry: indices in order of registration.
class BenchPadList final : public ComponentBase, public ILaunchPadRegistry {
 public:
  BenchPadList(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILaunchPadRegistry>(registry, this, clearing);
  }
  void Register(const GameObjectHandle& pad) override {
    pads.push_back(pad);
    if (ILaunchPad* launchPad = pad.GetInterfacePlain<ILaunchPad>()) {
      launchPad->SetPadIndex(static_cast<uint8_t>(pads.size() - 1));
    }
  }
  void Unregister(const GameObjectHandle&) override {}
  ILaunchPad* GetPad(uint8_t index) const override {
    return index < pads.size() ? pads[index].GetInterface<ILaunchPad>() : nullptr;
  }
  uint32_t GetPadCount() const override { return static_cast<uint32_t>(pads.size()); }
  std::vector<GameObjectHandle> pads;
};

// The pad's model: its footprint record and its textures.
class BenchPadModel final : public ComponentBase, public IModule, public ITextureParams, public ILocation {
 public:
  BenchPadModel(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    const float footprint[2] = {30.0f, 60.0f};
    std::memcpy(record, footprint, sizeof record);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<ITextureParams>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return ItemHandle(); }
  bool IsItemDataReady() const override { return true; }
  const uint32_t* GetItemData() const override { return record; }
  void SetTexture(const char*, const char*) override {}
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  uint32_t record[2] = {};
};

// The location's ship lists: the admin's handles and the location's own
// entries (one allocation each, caching the place and the control block,
// as the game flow's registry keeps them). The entrance's busy count reads
// the entries where they are offered.
class BenchShipList final : public ComponentBase, public ISpaceLocationAdmin, public ISpaceLocationRegistry {
 public:
  BenchShipList(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~BenchShipList() override {
    for (SpaceObjectEntry* entry : entries) delete entry;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceLocationAdmin>(registry, this, clearing);
    RegisterInterface<ISpaceLocationRegistry>(registry, this, clearing);
  }
  int32_t GetState() const override { return 4; }
  void GetShips(std::vector<GameObjectHandle>& out) const override { out = ships; }
  void AddShip(GameObject* object) override {
    entries.push_back(new SpaceObjectEntry{
        object, object->Handle(), static_cast<ILocation*>(object->LookupInterface(InterfaceIdFor<ILocation>())),
        nullptr, static_cast<IShipControl*>(object->LookupInterface(InterfaceIdFor<IShipControl>()))});
    ships.push_back(object->Handle());
  }
  void RemoveShip(GameObject*) override {}
  SpaceObjectEntry* const* ShipsBegin() const override { return entries.data(); }
  SpaceObjectEntry* const* ShipsEnd() const override { return entries.data() + entries.size(); }
  void AddStation(GameObject*) override {}
  void RemoveStation(GameObject*) override {}
  SpaceObjectEntry* const* StationsBegin() const override { return nullptr; }
  SpaceObjectEntry* const* StationsEnd() const override { return nullptr; }
  void QueueJob(JobDescriptor*) override {}
  void AddTrackedObject(const GameObjectHandle&) override {}
  void RemoveTrackedObject(const GameObjectHandle&) override {}
  const GameObjectHandle* TrackedBegin() const override { return nullptr; }
  const GameObjectHandle* TrackedEnd() const override { return nullptr; }
  uint32_t TrackedCount() const override { return 0; }
  bool IsNearestOtherShip(const GameObjectHandle&) const override { return false; }
  bool IsAmongNearestShips(const GameObjectHandle&) const override { return false; }
  int32_t CountShips(uint32_t, uint32_t) const override { return static_cast<int32_t>(entries.size()); }
  std::vector<GameObjectHandle> ships;
  std::vector<SpaceObjectEntry*> entries;
};

// A listed ship: its control block, its AI group and its place.
class BenchShip final : public ComponentBase, public IShipControl, public IAIGroupMember, public ILocation {
 public:
  BenchShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IAIGroupMember>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return false; }
  bool IsExemptFromTraffic() const override { return exempt; }
  void GetTransform(oMatrix44* out) const override { *out = at; }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  bool exempt = false;
  oMatrix44 at = oMatrix44::Identity();
};

// The component classes of the run, made once the arena has started.
struct BenchTypes {
  ComponentType<BenchRig> rig{"BenchRig", 256};
  ComponentType<BenchPadList> padList{"BenchPadList", 16};
  ComponentType<BenchPadModel> padModel{"BenchPadModel", 256};
  ComponentType<BenchShipList> shipList{"BenchShipList", 2};
  ComponentType<BenchShip> ship{"BenchShip", 256, FixedPool::kUnlimitedBlocks};
  ComponentType<GenericParamsComponent> params{GenericParamsComponent::kClassName, 256};
  ComponentType<LaunchBayComponent> bay{LaunchBayComponent::kClassName, 16, FixedPool::kUnlimitedBlocks,
                                        LaunchBayComponent::kClassKey};
  ComponentType<LaunchPad> pad{LaunchPad::kClassName, 256, FixedPool::kUnlimitedBlocks, LaunchPad::kClassKey};
};

// The location, its stations and their pads, made once for the run.
class World {
 public:
  World() {
    if (oSymbolTable::Acquire() == nullptr || ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) {
      error = "the symbol table or the resource arena did not start";
      return;
    }
    types_ = std::make_unique<BenchTypes>();
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    Build();
  }
  ~World() {
    location = GameObjectHandle();
    bays.clear();
    pads.clear();
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
    types_.reset();
    if (ResourceArena::Get() != nullptr) {
      for (char* copy : copies_) ResourceArena::Get()->Free(copy);
      ResourceArena::Stop();
    }
    oSymbolTable::ReleaseGlobal();
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static World& Get() {
    static World world;
    return world;
  }

  std::string error;
  GameObjectHandle location;
  std::vector<LaunchBayComponent*> bays;
  std::vector<LaunchPad*> pads;
  BenchShipList* ships = nullptr;

 private:
  uint32_t Copy(const void* data, size_t bytes) {
    char* copy = static_cast<char*>(ResourceArena::Get()->Allocate(bytes));
    std::memcpy(copy, data, bytes);
    copies_.push_back(copy);
    return ResourceArena::Get()->OffsetOf(copy);
  }
  uint32_t Text(const char* text) { return Copy(text, std::strlen(text) + 1); }
  ObjectPrototype& Prototype(const char* name, const std::vector<const char*>& components) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    for (const char* component : components) prototypes_.back()->AddComponent(component, nullptr, 0);
    return *prototypes_.back();
  }
  template <class Done>
  bool PassUntil(Done done, int limit) {
    for (int pass = 0; pass < limit && !done(); ++pass) system_->RunPass(kFrame);
    return done();
  }
  static BenchRig* Rig(const GameObjectHandle& object) {
    return static_cast<BenchRig*>(object.GetInterfacePlain<IKinematicRig>());
  }

  void Build() {
    location = factory_->CreateFromPrototype(Prototype("Location", {"BenchShipList"}), true, GameObjectHandle());
    GameObject::FromHandle(location)->GoLive();
    if (!PassUntil([&] { return location.IsLive(); }, 20)) {
      error = "the location did not go live";
      return;
    }
    ships = static_cast<BenchShipList*>(location.GetInterfacePlain<ISpaceLocationAdmin>());
    if (ships == nullptr) {
      error = "the location was made without its ship list";
      return;
    }

    // Every pad has its node; the first pad's route runs down the one lane.
    std::vector<LaunchBayPadEntry> padEntries(kPadsPerStation);
    padEntries[0].lane = 0;
    const LaunchBayLaneEntry lane{{1, 2, 3}, 1, {0, 0, 0}};
    LaunchBayData data;
    data.padPrefix = Text("Pad");
    data.lanePrefix = Text("Lane");
    data.padEntries = Copy(padEntries.data(), padEntries.size() * sizeof(padEntries[0]));
    data.padCount = kPadsPerStation;
    data.laneEntries = Copy(&lane, sizeof lane);
    data.laneCount = 1;
    data.bayValue = 2.5f;
    data.option = 1;
    ObjectPrototype& station = Prototype("Station", {"BenchRig", "BenchPadList"});
    station.AddComponentByKey(LaunchBayComponent::kClassKey, &data, sizeof data);
    const LaunchPadData padData{};
    std::vector<GameObjectHandle> padObjects;
    std::vector<GameObjectHandle> stationObjects;
    for (int s = 0; s < kStations; ++s) {
      const GameObjectHandle bay = factory_->CreateFromPrototype(station, true, location);
      BenchRig* rig = Rig(bay);
      if (rig == nullptr) {
        error = "a station was made without its rig";
        return;
      }
      rig->root = Placed(5000.0f * static_cast<float>(s), 0.0f, 0.0f);
      rig->AddNode("Lane0_0", Placed(0.0f, 0.0f, 100.0f));
      rig->AddNode("Lane0_1", Placed(0.0f, 0.0f, 140.0f));
      rig->AddNode("Lane0_3", Placed(0.0f, 0.0f, 300.0f));
      GameObject::FromHandle(bay)->GoLive();
      stationObjects.push_back(bay);
      for (int p = 0; p < kPadsPerStation; ++p) {
        char name[16];
        std::snprintf(name, sizeof name, "Pad%d", p);
        rig->AddNode(name, Placed(40.0f * static_cast<float>(p), 0.0f, 0.0f));
        rig->AddNode(std::string(name) + "_0", Placed(40.0f * static_cast<float>(p), 50.0f, 0.0f));
        ObjectPrototype& pad = Prototype(name, {GenericParamsComponent::kClassName, "BenchRig", "BenchPadModel"});
        pad.AddComponentByKey(LaunchPad::kClassKey, &padData, sizeof padData);
        const GameObjectHandle object = factory_->CreateFromPrototype(pad, true, bay);
        GameObject::FromHandle(object)->GoLive();
        padObjects.push_back(object);
      }
    }
    auto allLive = [&] {
      for (const GameObjectHandle& h : stationObjects) {
        if (!h.IsLive()) return false;
      }
      for (const GameObjectHandle& h : padObjects) {
        if (!h.IsLive()) return false;
      }
      return true;
    };
    if (!PassUntil(allLive, 200)) {
      error = "the stations and their pads did not all go live";
      return;
    }
    for (const GameObjectHandle& h : stationObjects) {
      bays.push_back(static_cast<LaunchBayComponent*>(h.GetInterfacePlain<ILaunchBay>()));
      if (static_cast<BenchPadList*>(h.GetInterfacePlain<ILaunchPadRegistry>())->GetPadCount() != kPadsPerStation) {
        error = "a station's registry does not hold its 24 pads";
        return;
      }
    }
    for (const GameObjectHandle& h : padObjects)
      pads.push_back(static_cast<LaunchPad*>(h.GetInterfacePlain<ILaunchPad>()));

    // The listed ships, around the first station's lane start (z 100).
    ObjectPrototype& ship = Prototype("Ship", {"BenchShip"});
    std::vector<GameObjectHandle> shipObjects;
    for (int i = 0; i < kListedShips; ++i) {
      const GameObjectHandle object = factory_->CreateFromPrototype(ship, true, GameObjectHandle());
      GameObject::FromHandle(object)->GoLive();
      shipObjects.push_back(object);
    }
    if (!PassUntil(
            [&] {
              for (const GameObjectHandle& h : shipObjects) {
                if (!h.IsLive()) return false;
              }
              return true;
            },
            20)) {
      error = "the listed ships did not go live";
      return;
    }
    for (int i = 0; i < kListedShips; ++i) {
      auto* listed = static_cast<BenchShip*>(shipObjects[i].GetInterfacePlain<IShipControl>());
      if (listed == nullptr) {
        error = "a listed ship was made without its component";
        return;
      }
      const bool near = i % 10 == 0;
      const float spread = static_cast<float>(i % 97) * 30.0f;
      listed->at = near ? Placed(0.0f, 10.0f, 110.0f) : Placed(2000.0f + spread, 500.0f, -spread);
      listed->exempt = i % 20 == 5;
      listed->owned = i % 10 == 3;
    }
    for (const GameObjectHandle& h : shipObjects) ships->AddShip(GameObject::FromHandle(h));
  }

  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<BenchTypes> types_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<char*> copies_;
};

bool Ready(benchmark::State& state) {
  World& world = World::Get();
  if (!world.error.empty()) state.SkipWithError(world.error.c_str());
  return world.error.empty();
}

void BM_StationsFrameHub(benchmark::State& state) {
  if (!Ready(state)) return;
  float dt = kFrame;
  for (auto _ : state) {
    gFrameUpdateHub.Run(&dt);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StationsFrameHub)->Unit(benchmark::kMicrosecond);

void BM_StationsFrameDirect(benchmark::State& state) {
  if (!Ready(state)) return;
  World& world = World::Get();
  for (auto _ : state) {
    for (LaunchBayComponent* bay : world.bays) benchmark::DoNotOptimize(bay->Update(kFrame));
    for (LaunchPad* pad : world.pads) benchmark::DoNotOptimize(pad->Update(kFrame));
    for (LaunchPad* pad : world.pads) benchmark::DoNotOptimize(pad->UpdateRigEnable(kFrame));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StationsFrameDirect)->Unit(benchmark::kMicrosecond);

// The count of a fresh second: the controller's update lets the cache go.
void BM_EntranceBusyCount(benchmark::State& state) {
  if (!Ready(state)) return;
  LaunchBayComponent* bay = World::Get().bays[0];
  for (auto _ : state) {
    bay->Update(EntranceTraffic::kBusyCachePeriod + kFrame);
    benchmark::DoNotOptimize(bay->IsEntranceBusy());
  }
  if (bay->Traffic().BusyCache() <= 0) state.SkipWithError("the busy count found none near the lane start");
}
BENCHMARK(BM_EntranceBusyCount)->Unit(benchmark::kMicrosecond);

void BM_EntranceUpdateOnly(benchmark::State& state) {
  if (!Ready(state)) return;
  LaunchBayComponent* bay = World::Get().bays[0];
  for (auto _ : state) benchmark::DoNotOptimize(bay->Update(EntranceTraffic::kBusyCachePeriod + kFrame));
}
BENCHMARK(BM_EntranceUpdateOnly)->Unit(benchmark::kMicrosecond);

// What the location's list costs the count alone: the handles copied out
// and let go again.
void BM_ListedShipsCopy(benchmark::State& state) {
  if (!Ready(state)) return;
  const BenchShipList* ships = World::Get().ships;
  for (auto _ : state) {
    std::vector<GameObjectHandle> listed;
    ships->GetShips(listed);
    benchmark::DoNotOptimize(listed.data());
  }
}
BENCHMARK(BM_ListedShipsCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
