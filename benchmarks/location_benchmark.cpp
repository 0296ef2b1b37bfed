// The locations' three hot paths against their peers, side by side in one
// program:
//   RegionOverlaps/Octree: LocationDirectory::UpdateOverlaps for 8 local
//     locations (radius 1 km) over 10,000 sphere elements, 9,900 of them
//     scattered over a cube of 200,000 km and 100 within 3 km of a
//     location; RegionOverlaps/BruteForce tests every element against each
//     location and collects the overlapping ones (no owner counts).
//     Aim: the octree at most 0.1x of the brute force.
//   ShipDistanceSort/Registry: SpaceLocationRegistry::SortEntriesByDistance
//     of 500 ship entries in a fixed shuffled order; ShipDistanceSort/StdSort
//     is std::sort on the same pointers with the same key (the squared
//     distance read through each entry's ILocation). Aim: at most 1.2x.
//   HandoffMainUpdates: 1,000 AuthorityHandoff::MainUpdate calls (objects
//     with local authority, each inside one of 32 registered locations, so
//     each update runs the range choice and the load timer). Aim: at most
//     0.5 ms, 3 % of a 60 Hz frame.
// Run interleaved on the same cores and compare medians, for instance:
//   taskset -c 2,3 build/benchmarks/location_benchmark --benchmark_repetitions=9
//     --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "engine/net/transport.h"
#include "galaxy/systems/location_interface.h"
#include "game/gameflow/authority_handoff.h"
#include "game/gameflow/location.h"
#include "game/gameflow/location_directory.h"
#include "game/gameflow/space_location_registry.h"
#include "game/interfaces/kinematic_rig.h"
#include "tests/game/gameflow/location_world_base.h"

namespace {

using location_test::LocationWorldBase;
using location_test::PlaceAt;

// The cast makes the shift 64 bits wide; shifting a plain int by 55 would be undefined.
constexpr uint64_t kPlace = uint64_t{5} << 55;

// An object's place along with its rig's range (factor 2, minimum 0).
class BenchMover final : public ComponentBase, public ILocation, public IKinematicRigRange {
 public:
  // The name under which moverType_ registers the class and the "Ship" prototype asks for it.
  static constexpr const char* kClassName = "BenchMover";
  BenchMover(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IKinematicRigRange>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = oVector4(x, y, 0.0f, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  bool IsExcludedFromRange() const override { return false; }
  // With a location radius of 1,000 this factor gives a range of 2,000, and the zero minimum
  // cannot raise it.
  oVector4 GetRangeFactor() const override { return oVector4(2.0f, 0.0f, 0.0f, 0.0f); }
  oVector4 GetRangeMinimum() const override { return oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  // Written directly by HandoffMainUpdates before the object goes live; GetTransform reads both on
  // each call.
  float x = 0.0f;
  float y = 0.0f;
};

struct CountingOwner final : LocationRegionOwner {};

// The world with a directory on its root and local locations made on it.
class DirectoryWorld : public LocationWorldBase {
 public:
  // Gives up at the first failure that matters and leaves the flags to tell how far it got.
  // Callers check Ready() before using the directory or calling At.
  DirectoryWorld() {
    started_ = Start();
    if (!started_) return;
    // The loopback address, set before the transport starts, so the run needs no outside network.
    transport_.SetBindAddress(0x7F000001u);
    transportStarted_ = transport_.Start();
    if (transportStarted_) context_.AttachTransport(transport_);
    Prototype("Root", {"#897FD17F"});
    const LocationParameters params{100.0f, 200.0f, 1000.0f, 1000.0f};
    Prototype("PointOfFocus", {}).AddComponentByKey(Location::kClassKey, &params, sizeof(params));
    root_ = Make("Root", true);
    GameObject::FromHandle(root_)->GoLive();
    directory_ = ComponentOf<LocationDirectory>(root_);
    if (directory_ != nullptr) {
      // Makes the directory reachable through its interface for code that looks it up in the
      // global registry.
      global_.Register(InterfaceIdFor<ILocationDirectory>(), static_cast<ILocationDirectory*>(directory_));
    }
  }
  // Regions are released while the directory that made them still exists. The transport is
  // detached last, and has to be detached here because transport_ is destroyed right after this
  // body. Both flags guard against undoing a step that did not succeed.
  ~DirectoryWorld() override {
    regions_.clear();
    if (started_) Stop();
    if (transportStarted_) context_.DetachTransport();
  }
  bool Ready() const { return started_ && transportStarted_ && directory_ != nullptr; }

  // A live local location at (x, y, z).
  Location* At(double x, double y, double z) {
    GameObjectHandle focus = Make("PointOfFocus", true);
    Location* location = ComponentOf<Location>(focus);
    if (location == nullptr) return nullptr;
    location->SetLocation(GameObjectHandle(), PlaceAt(kPlace, x, y, z), 0, 0, false, false, {});
    GameObject::FromHandle(focus)->GoLive();
    // Stops as soon as the object is live and gives up after 20 passes, 0.32 s of simulated time.
    for (int i = 0; i < 20 && !focus.IsLive(); ++i) objects_->RunPass(0.016f);
    location->OnVariablesReceived();
    return focus.IsLive() ? location : nullptr;
  }

  // As members, the component types exist before the constructor body makes prototypes and objects
  // from them.
  ComponentType<LocationDirectory> directoryType_{LocationDirectory::kClassName, 1, FixedPool::kUnlimitedBlocks,
                                                  LocationDirectory::kClassKey};
  ComponentType<Location> locationType_{Location::kClassName, Location::kPoolSize, FixedPool::kUnlimitedBlocks,
                                        Location::kClassKey};
  ComponentType<AuthorityHandoff> handoffType_{AuthorityHandoff::kClassName, AuthorityHandoff::kPoolSize};
  ComponentType<BenchMover> moverType_{BenchMover::kClassName, 64};
  oNet2::Transport transport_{NetworkConfig{}};
  GameObjectHandle root_;
  LocationDirectory* directory_ = nullptr;
  // Holds the regions for the life of the world; OverlapScene keeps raw pointers to their
  // elements.
  std::vector<LocationRegionRef> regions_;
  bool started_ = false;
  bool transportStarted_ = false;
};

// Borrows its locations and elements from a DirectoryWorld. The benchmarks declare the world
// first, so the scene is destroyed before it.
struct OverlapScene {
  std::vector<Location*> locations;
  std::vector<const LocationRegionElement*> elements;
  std::shared_ptr<CountingOwner> owner = std::make_shared<CountingOwner>();

  // The overlaps of every location, tested one by one.
  size_t BruteForce(std::vector<const LocationRegionElement*>& found) const {
    // Counts pairs, so an element that overlaps two locations adds two. Only the last location's
    // list is left in found on return; the total is the result.
    size_t total = 0;
    for (Location* location : locations) {
      found.clear();
      const oVector3d position = location->GetPosition();
      const float radius = location->GetRadius().x();
      for (const LocationRegionElement* element : elements) {
        if (element->Overlaps(position, radius)) found.push_back(element);
      }
      total += found.size();
    }
    return total;
  }
};

// The fixed seed gives the octree and the brute force the same scene. Locations come first because
// the nearby elements are placed around them. Returns false if a location could not be made or the
// element count is off.
bool BuildOverlapScene(DirectoryWorld& world, OverlapScene& scene) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> wide(-1.0e8, 1.0e8);
  std::uniform_real_distribution<double> near(-3000.0, 3000.0);
  std::uniform_real_distribution<double> size(200.0, 2000.0);
  for (int i = 0; i < 8; ++i) {
    Location* location = world.At(wide(random), wide(random), wide(random));
    if (location == nullptr) return false;
    scene.locations.push_back(location);
  }
  for (int i = 0; i < 10000; ++i) {
    oVector3d centre{wide(random), wide(random), wide(random)};
    // Every hundredth element, 100 in all, is moved next to a location, taking the eight in turn:
    // i = 900 gives 9 % 8 = 1. Uniform placement alone would leave next to no overlaps in a cube
    // this large.
    if (i % 100 == 0) {
      const oVector3d at = scene.locations[static_cast<size_t>(i / 100) % 8]->GetPosition();
      centre = oVector3d{at.x + near(random), at.y + near(random), at.z + near(random)};
    }
    LocationRegionRef region = world.directory_->CreateSphereRegion(scene.owner, centre, size(random), 1.0f, 0.0f);
    // Element pointers are taken before the region reference is moved away on the next line.
    for (const auto& element : region->Elements()) scene.elements.push_back(element.get());
    world.regions_.push_back(std::move(region));
  }
  // Holds when each sphere region has exactly one element, which the 10,000 tests per location
  // count on.
  return scene.elements.size() == 10000;
}

void RegionOverlapsOctree(benchmark::State& state) {
  DirectoryWorld world;
  OverlapScene scene;
  if (!world.Ready() || !BuildOverlapScene(world, scene)) {
    state.SkipWithError("no scene");
    return;
  }
  for (auto _ : state) {
    // Nothing moves between iterations, so after the first one this measures updates whose
    // overlaps are already known.
    for (Location* location : scene.locations) world.directory_->UpdateOverlaps(*location);
    benchmark::ClobberMemory();
  }
  // The directory counts every overlap the brute force finds.
  std::vector<const LocationRegionElement*> found;
  // Done after the loop, so the check costs no measured time.
  const size_t expected = scene.BruteForce(found);
  state.counters["overlaps"] = static_cast<double>(expected);
  // All regions share one owner, so its use count is the sum over all eight locations. It has to
  // equal the brute-force total however many iterations ran, which also catches repeated updates
  // counting an overlap twice.
  if (scene.owner->UseCount() != expected) state.SkipWithError("the overlap sets differ");
}
BENCHMARK(RegionOverlapsOctree)->Name("RegionOverlaps/Octree");

void RegionOverlapsBruteForce(benchmark::State& state) {
  DirectoryWorld world;
  OverlapScene scene;
  if (!world.Ready() || !BuildOverlapScene(world, scene)) {
    state.SkipWithError("no scene");
    return;
  }
  std::vector<const LocationRegionElement*> found;
  // Room for every element, so the timed loop measures overlap tests and not vector growth.
  found.reserve(scene.elements.size());
  for (auto _ : state) {
    // 8 locations by 10,000 elements is 80,000 tests per iteration.
    size_t total = scene.BruteForce(found);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(RegionOverlapsBruteForce)->Name("RegionOverlaps/BruteForce");

// A ship's place for the sort.
class PlacedShip final : public ILocation {
 public:
  explicit PlacedShip(const oVector4& at) : at_(at) {}
  // Fills a whole matrix for each key read through ILocation, a cost that is part of sorting by
  // this key.
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = at_;
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }

 private:
  oVector4 at_;
};

// Each level points into the one before: shuffled into entries, entries into ships. Copying a
// scene or resizing entries would leave those pointers on the wrong objects.
struct SortScene {
  std::vector<std::unique_ptr<PlacedShip>> ships;
  std::vector<SpaceObjectEntry> entries;
  std::vector<SpaceObjectEntry*> shuffled;
  float point[3] = {1200.0f, -300.0f, 50.0f};
};

void BuildSortScene(SortScene& scene) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> spread(-50000.0f, 50000.0f);
  // Sized once before any address is taken; growing it in the loop would invalidate the pointers
  // in shuffled.
  scene.entries.resize(500);
  for (SpaceObjectEntry& entry : scene.entries) {
    // Each ship has its own allocation, so its address stays put when the vector of ships grows.
    scene.ships.push_back(std::make_unique<PlacedShip>(oVector4(spread(random), spread(random), spread(random), 1.0f)));
    entry = SpaceObjectEntry{nullptr, GameObjectHandle(), scene.ships.back().get(), nullptr, nullptr};
    scene.shuffled.push_back(&entry);
  }
  // Continues the seeded sequence, so both sorts start from the same order.
  std::shuffle(scene.shuffled.begin(), scene.shuffled.end(), random);
}

void ShipDistanceSortRegistry(benchmark::State& state) {
  SortScene scene;
  BuildSortScene(scene);
  std::vector<SpaceObjectEntry*> work;
  for (auto _ : state) {
    // Restores the shuffled order, since otherwise every iteration after the first would sort
    // sorted input. The copy is timed in both benchmarks and reuses the storage of work after the
    // first round.
    work = scene.shuffled;
    SpaceLocationRegistry::SortEntriesByDistance(work.data(), work.size(), scene.point);
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(ShipDistanceSortRegistry)->Name("ShipDistanceSort/Registry");

void ShipDistanceSortStd(benchmark::State& state) {
  SortScene scene;
  BuildSortScene(scene);
  std::vector<SpaceObjectEntry*> work;
  const float* point = scene.point;
  for (auto _ : state) {
    work = scene.shuffled;
    // Computes both keys afresh at each comparison, so an entry's distance is read as often as the
    // entry is compared.
    std::sort(work.begin(), work.end(), [point](const SpaceObjectEntry* a, const SpaceObjectEntry* b) {
      return SpaceLocationRegistry::SquaredDistance(a, point) < SpaceLocationRegistry::SquaredDistance(b, point);
    });
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(ShipDistanceSortStd)->Name("ShipDistanceSort/StdSort");

void HandoffMainUpdates(benchmark::State& state) {
  DirectoryWorld world;
  if (!world.Ready()) {
    state.SkipWithError("no world");
    return;
  }
  for (int i = 0; i < 32; ++i) {
    // Locations stand 10,000 apart along x. Two neighbouring ranges of 2,000 reach 4,000 together,
    // so no ship is in range of two locations.
    if (world.At(10000.0 * i, 0.0, 0.0) == nullptr) {
      state.SkipWithError("no location");
      return;
    }
  }
  AuthorityHandoffParameters handoff;
  auto& ship = world.Prototype("Ship", {BenchMover::kClassName});
  ship.AddComponent(oStringA(AuthorityHandoff::kClassName), &handoff, sizeof(handoff));
  std::mt19937 random(3);
  // Within 1,400 m of a location (range 2,000 m).
  std::uniform_real_distribution<float> offset(-1000.0f, 1000.0f);
  std::vector<AuthorityHandoff*> handoffs;
  for (int i = 0; i < 1000; ++i) {
    GameObjectHandle handle = world.Make("Ship", true);
    auto* mover = DirectoryWorld::ComponentOf<BenchMover>(handle);
    auto* component = DirectoryWorld::ComponentOf<AuthorityHandoff>(handle);
    if (mover == nullptr || component == nullptr) {
      state.SkipWithError("no ship");
      return;
    }
    // Deals ships out to the locations in turn: ship 33 goes to location 1, at x = 10,000 plus its
    // offset. 1,000 ships over 32 locations makes 31 or 32 each. The position is set before the
    // object goes live.
    mover->x = 10000.0f * static_cast<float>(i % 32) + offset(random);
    mover->y = offset(random);
    GameObject::FromHandle(handle)->GoLive();
    handoffs.push_back(component);
  }
  world.PassesUntil([&] {
    return std::all_of(handoffs.begin(), handoffs.end(),
                       [](AuthorityHandoff* h) { return h->GetOwnerHandle().IsLive() && h->LocalAuthority(); });
  });
  // Confirms the state the passes were waiting for, so that no object without local authority
  // enters the measurement.
  for (AuthorityHandoff* component : handoffs) {
    if (!component->GetOwnerHandle().IsLive() || !component->LocalAuthority()) {
      state.SkipWithError("an object is not live here");
      return;
    }
  }
  const float dt = 1.0f / 60.0f;
  for (auto _ : state) {
    // One iteration updates all 1,000 objects, so the reported time is that of a whole frame: the
    // aim of 0.5 ms reads as 500 microseconds.
    for (AuthorityHandoff* component : handoffs) component->MainUpdate(dt);
    benchmark::ClobberMemory();
  }
  // Every object stays where it is: none was handed on or killed.
  for (AuthorityHandoff* component : handoffs) {
    if (!component->GetOwnerHandle().IsLive() || !component->LocalAuthority()) {
      state.SkipWithError("an object left");
      return;
    }
  }
}
BENCHMARK(HandoffMainUpdates)->Unit(benchmark::kMicrosecond);

}  // namespace
