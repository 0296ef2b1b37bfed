// The in-flight scene's two hot paths. The scene octree: a query (box and
// radius 1000 m) among 50,000 box items of a 20 km or a 100 km cube,
// against a brute-force scan of the same items with the same tests. A frame-of-
// reference shift of a stand-in system's scene with 2,000 body locations
// in its location hub and 500 render-object subscribers in its process hub,
// against the budget of 0.5 ms (3 % of a 16.7 ms frame).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/bodyrender/loose_octree.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systemscene/body_location_component.h"
#include "galaxy/systemscene/celestial_render_module.h"
#include "galaxy/systemscene/star_system_scene.h"
#include "game/lighting/location_lighting_component.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "tools/galaxydump/system_dump.h"
#include "tools/standin_galaxy/standin_world.h"
#include "tools/systemrender/render_doubles.h"

namespace {

// --- The octree query ---------------------------------------------------------------------------

constexpr int kOctreeItems = 50000;
// Each benchmark walks these centres in a cycle, so a run of more than 1,000 iterations comes back
// to the same ones in the same order.
constexpr int kOctreeQueries = 1000;
constexpr float kQueryRadius = 1000.0f;
// In metres. Octree() picks the scene by comparing the benchmark argument times 1000 with this
// edge, so a change here needs the matching Arg(20) changed as well.
constexpr float kDenseCube = 20000.0f;
constexpr float kSparseCube = 100000.0f;

// 50,000 box items of 2 to 80 m placed at random in a cube of the given
// edge (the dense case finds about 30 items a query, the sparse one about
// one in two queries an item), and the query centres.
struct OctreeScene {
  LooseOctree tree{LooseOctree::Shape::kBox};
  std::vector<OctreeBoxItem> items;
  std::vector<oVector4> queries;

  explicit OctreeScene(float cube) {
    // The fixed seed gives the same items and centres in every run, which keeps timings
    // comparable.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> place(-cube * 0.5f, cube * 0.5f);
    std::uniform_real_distribution<float> size(2.0f, 80.0f);
    // Sized in full before the first insertion: the tree is handed the address of each item, and
    // growing the vector later would move them.
    items.resize(kOctreeItems);
    for (OctreeBoxItem& item : items) {
      // The drawn size is a full edge, so half runs from 1 to 40 m and the box spans x - half to x
      // + half on each axis.
      const float x = place(random), y = place(random), z = place(random), half = size(random) * 0.5f;
      item.minimum = oVector4(x - half, y - half, z - half, 0.0f);
      item.maximum = oVector4(x + half, y + half, z + half, 0.0f);
      // Inserted only once both corners are set, since the item's address is all the call
      // receives.
      tree.InsertBox(&item);
    }
    for (int i = 0; i < kOctreeQueries; ++i)
      queries.push_back(oVector4(place(random), place(random), place(random), 0.0f));
  }
};

// The first call builds both scenes, whichever is asked for. Callers fetch theirs ahead of the
// timed loop, so construction is not measured. An argument of 20 gives 20 * 1000 = 20000 and the
// dense scene; any other value gives the sparse one.
OctreeScene& Octree(int64_t cubeKilometres) {
  static OctreeScene dense(kDenseCube);
  static OctreeScene sparse(kSparseCube);
  return cubeKilometres * 1000 == static_cast<int64_t>(kDenseCube) ? dense : sparse;
}

// The query's tests on one item: the item's box meets the query box (centre
// +- radius) and reaches within the radius of the centre.
bool Passes(const oVector4& c4, const oVector4& h4, const oVector4& q4, float radius) {
  const float c[3] = {c4.x(), c4.y(), c4.z()}, h[3] = {h4.x(), h4.y(), h4.z()}, q[3] = {q4.x(), q4.y(), q4.z()};
  for (int i = 0; i < 3; ++i) {
    // One separated axis is enough to reject. With c = 1500, h = 40, q = 0 and a radius of 1000,
    // the box starts at 1460, past the query box's end at 1000. The comparisons are strict, so
    // boxes that just touch go on to the distance tests.
    if (c[i] + h[i] < q[i] - radius || c[i] - h[i] > q[i] + radius) return false;
  }
  // The smallest half-extent is the radius of the largest sphere about the item's centre that
  // still fits inside its box.
  const float smallest = std::fmin(h[0], std::fmin(h[1], h[2]));
  float d2 = 0.0f, outside = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float d = c[i] - q[i];
    d2 += d * d;
    // Positive only on an axis where the query centre lies outside the box's span. The squares of
    // these add up to the squared distance from the centre to the nearest point of the box.
    const float beyond = std::fabs(d) - h[i];
    if (beyond > 0.0f) outside += beyond * beyond;
  }
  // Passes if the inner sphere or the nearest point is within reach. A cube of half-extent 40
  // offset by (800, 700, 0) meets the query box but fails here: its centre is about 1063 away
  // against 1040, and 760² + 660² = 1013200 exceeds 1000² = 1000000.
  return std::sqrt(d2) < smallest + radius || outside < radius * radius;
}

void BM_OctreeQuery(benchmark::State& state) {
  OctreeScene& scene = Octree(state.range(0));
  size_t next = 0;
  uint64_t found = 0;
  for (auto _ : state) {
    // Constructed inside the loop, so the cost of setting up a query is part of the timing.
    OctreeQuery query(scene.tree, scene.queries[next], kQueryRadius);
    while (OctreeItem* item = query.Next()) {
      benchmark::DoNotOptimize(item);
      ++found;
    }
    next = (next + 1) % scene.queries.size();
  }
  // kAvgIterations divides the total by the iterations, giving the mean number of items per query.
  // The brute-force scan reports under the same name for comparison; the two means can differ a
  // little when the runs stop at different points of the cycle.
  state.counters["found/query"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OctreeQuery)->ArgName("cube_km")->Arg(20)->Arg(100);

void BM_BruteForceQuery(benchmark::State& state) {
  OctreeScene& scene = Octree(state.range(0));
  size_t next = 0;
  uint64_t found = 0;
  for (auto _ : state) {
    const oVector4 centre = scene.queries[next];
    for (OctreeBoxItem& item : scene.items) {
      oVector4 c, h;
      // The extents come from the tree rather than from the item's corners, so the scan tests the
      // centre and half-extents the tree itself reports.
      scene.tree.ExtentOf(&item, &c, &h);
      if (Passes(c, h, centre, kQueryRadius)) {
        benchmark::DoNotOptimize(&item);
        ++found;
      }
    }
    next = (next + 1) % scene.queries.size();
  }
  state.counters["found/query"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BruteForceQuery)->ArgName("cube_km")->Arg(20)->Arg(100);

// --- The frame-of-reference shift ---------------------------------------------------------------

constexpr uint32_t kLocations = 2000;
constexpr uint32_t kRenderObjects = 500;
constexpr uint64_t kSol = 10477373803ull;

// A render object's share of a shift: its transform moves with the origin.
// (Row vectors: each row times the shift's rotation rows, plus its position
// row for the translation.)
struct ShiftedTransform {
  UpdateSlot slot;
  oMatrix44 transform = oMatrix44::Identity();
  // Uses x, y and z only and adds no translation, so it suits directions as they are; a position
  // needs the shift's translation added afterwards.
  static oVector4 Row(const oVector4& r, const ForShiftMatrix& m) {
    return m.rows[0] * r.x() + m.rows[1] * r.y() + m.rows[2] * r.z();
  }
  bool OnShift(const ForShiftMatrix& shift) {
    // Safe to do in place because each new row depends only on its own old value, not on the other
    // rows.
    for (int r = 0; r < 3; ++r) transform.rows[r] = Row(transform.rows[r], shift);
    transform.translation = Row(transform.translation, shift) + shift.translation;
    return false;
  }
};
const UpdatePass<ShiftedTransform, &ShiftedTransform::slot, const ForShiftMatrix&, &ShiftedTransform::OnShift>
    kShiftedTransformPass;

// The offsets are in the body's frame, with no rotation. Init takes the 64-bit address as two
// halves, the low 32 bits first.
BodyFrameLocation At(const SystemBody& body, double x, double y, double z) {
  BodyFrameLocation location;
  const double position[3] = {x, y, z};
  const double rotation[3] = {0.0, 0.0, 0.0};
  const uint64_t address = body.Address().Value();
  location.Init(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), position, rotation);
  return location;
}

// The generated system, the scene over the recording device, its location
// children and the render-object subscribers; built once.
struct ShiftWorld {
  // Set as the constructor's last step. Every early return leaves it false, and BM_ForShift then
  // skips instead of using a half-built world.
  bool made = false;
  standin::StandInWorld galaxy;
  GenerationWorld generation;
  std::unique_ptr<StarSystem> system;
  std::unique_ptr<systemrender::SingleSystemKilnstar> kilnstar;
  systemrender::RecordingRenderDevice device;
  systemrender::ViewerPlace place;
  SubscriberHub speedHub, mainViewHub, renderHub, shiftHub;
  ServiceRegistry global;
  std::unique_ptr<ComponentType<LocationLightingComponent>> lightingType;
  LocalIdBlockSource blocks;
  std::unique_ptr<oNetObjectContext> context;
  std::unique_ptr<GameObjectSystem> objects;
  std::unique_ptr<ObjectFactory> factory;
  std::unique_ptr<ObjectPrototype> scenePrototype, locationPrototype;
  std::vector<GameObjectHandle> handles;
  StarSystemScene* scene = nullptr;
  std::unique_ptr<ShiftedTransform[]> renderObjects;
  const SystemBody* body = nullptr;

  ShiftWorld() {
    std::string error;
    // The order matters and || keeps it: the arena first, then the galaxy, then the generator that
    // reads the galaxy. A failure stops the later steps.
    if (ResourceArena::Start(512) != ResourceArena::StartResult::kStarted ||
        !galaxy.Build(STANDIN_GALAXY_SOURCE, {}, &error) ||
        !generation.Start(galaxy, STANDIN_GENERATOR_DATA_ROOT, &error)) {
      std::fprintf(stderr, "system scene benchmark: %s\n", error.c_str());
      return;
    }
    system = std::make_unique<StarSystem>(generation.Services(), generation.Request(SystemAddress(kSol)), 0);
    uint32_t low = 0, high = 0;
    GenerationWorld::DefaultKey(SystemAddress(kSol), &low, &high);
    system->SetWantedLevel(2);
    system->SetSystemKey(low, high);
    bool ready = false;
    // The step limit keeps a system that never becomes ready from hanging the benchmark; the check
    // after the planet search catches that case.
    for (int step = 0; step < 1000000 && !ready; ++step) ready = system->MakeReadyStep(1e30f);
    for (const StarSystem::TableEntry& entry : system->BodyTable()) {
      if (entry.body->Kind() == kBodyPlanet) {
        body = entry.body;
        break;
      }
    }
    if (!ready || body == nullptr) return;
    // Three radii from the planet's centre along z. The system's reference is set to this same
    // place, which is also where the grid of locations below is centred in depth.
    place.place = At(*body, 0.0, 0.0, 3.0 * body->GetRadius());
    system->SetReference(place.place.ToReference());
    kilnstar = std::make_unique<systemrender::SingleSystemKilnstar>(system.get());
    // The registry is given raw pointers to this object's members, so a ShiftWorld must stay at
    // one address while the scene is in use. The services are registered before the object system
    // is given the registry and before any object is created.
    global.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(kilnstar.get()));
    global.Register(InterfaceIdFor<IRenderingService>(), static_cast<IRenderingService*>(&device));
    global.Register(InterfaceIdFor<ILocationContainer>(), static_cast<ILocationContainer*>(&place));
    global.Register(InterfaceIdFor<SceneSpeedUpdateHub>(), &speedHub);
    global.Register(InterfaceIdFor<SceneMainViewUpdateHub>(), &mainViewHub);
    global.Register(InterfaceIdFor<SceneRenderSubmissionHub>(), &renderHub);
    global.Register(InterfaceIdFor<SceneShiftUpdateHub>(), &shiftHub);
    // The component types have to exist before the prototypes below name them by class key.
    if (!RegisterCelestialRenderModule()) return;
    lightingType = std::make_unique<ComponentType<LocationLightingComponent>>(
        LocationLightingComponent::kClassName, 1, FixedPool::kUnlimitedBlocks, LocationLightingComponent::kClassKey);
    context = std::make_unique<oNetObjectContext>();
    context->GetIdProvider().SetBlockSource(&blocks);
    objects = std::make_unique<GameObjectSystem>(*context);
    objects->SetGlobalFinder(&global);
    factory = std::make_unique<ObjectFactory>(*objects);

    const StarSystemSceneData sceneData;
    scenePrototype = std::make_unique<ObjectPrototype>(oStringA("BenchmarkLocation"));
    scenePrototype->AddComponentByKey(StarSystemScene::kClassKey, &sceneData, sizeof sceneData);
    scenePrototype->AddComponentByKey(LocationLightingComponent::kClassKey);
    const BodyLocationData locationData;
    locationPrototype = std::make_unique<ObjectPrototype>(oStringA("BenchmarkLocated"));
    locationPrototype->AddComponentByKey(BodyLocationComponent::kClassKey, &locationData, sizeof locationData);

    // The scene comes first because its handle is passed as the parent when each location is
    // created.
    GameObjectHandle sceneHandle = factory->CreateFromPrototype(*scenePrototype, true, GameObjectHandle());
    handles.push_back(sceneHandle);
    GameObject* sceneObject = GameObject::FromHandle(sceneHandle);
    if (sceneObject == nullptr) return;
    sceneObject->GoLive();
    for (uint32_t i = 0; i < kLocations; ++i) {
      GameObjectHandle handle = factory->CreateFromPrototype(*locationPrototype, true, sceneHandle);
      GameObject* object = GameObject::FromHandle(handle);
      if (object == nullptr) return;
      handles.push_back(handle);
      for (ComponentBase* component : object->Components()) {
        if (auto* location = dynamic_cast<BodyLocationComponent*>(component)) {
          // Placed before GoLive, on a grid 100 m apart with 50 to a row. The division is an
          // integer one: i = 1234 gives column 34 and row 24, so x = 3400 and y = 2400.
          location->SetLocationFrom(GameObjectHandle(),
                                    At(*body, 100.0 * (i % 50), 100.0 * (i / 50), 3.0 * body->GetRadius()));
        }
      }
      object->GoLive();
    }
    // Objects need not be live straight after GoLive, so up to 600 frames of 1/60 s, ten simulated
    // seconds, are run until every handle is.
    for (int frame = 0; frame < 600; ++frame) {
      bool live = true;
      for (const GameObjectHandle& handle : handles) live = live && handle.IsLive();
      if (live) break;
      float dt = 1.0f / 60.0f;
      context->Update(dt);
      objects->RunPass(dt);
    }
    // Checked again because the loop may also end by running out of frames, and its own check
    // comes before the last frame's update.
    for (const GameObjectHandle& handle : handles) {
      if (!handle.IsLive()) return;
    }
    for (ComponentBase* component : sceneObject->Components()) {
      if (auto* found = dynamic_cast<StarSystemScene*>(component)) scene = found;
    }
    if (scene == nullptr) return;
    // A fixed array, since the hub's subscriptions refer to slots inside these elements and the
    // elements must not move.
    renderObjects = std::make_unique<ShiftedTransform[]>(kRenderObjects);
    for (uint32_t i = 0; i < kRenderObjects; ++i) {
      SubscriberSlot::Subscribe(renderObjects[i].slot.slot, scene->Hub(5), kShiftedTransformPass);
    }
    made = true;
  }
};

// Walks the hub's linked lists and counts pending subscribers along with live ones, so those not
// yet taken into a list's live part are included.
uint32_t Members(const SubscriberHub& hub) {
  uint32_t count = 0;
  for (const ComponentUpdateSystem* list = hub.FirstList(); list != nullptr; list = list->NextInHub()) {
    count += list->LiveCount() + list->PendingCount();
  }
  return count;
}

void BM_ForShift(benchmark::State& state) {
  // The library may call this function several times while it settles on an iteration count; the
  // static builds the world once, and a failed build is remembered too.
  static ShiftWorld* world = new ShiftWorld;  // kept for the process: its objects outlive the runs
  if (!world->made) {
    state.SkipWithError("the scene world could not be made");
    return;
  }
  StarSystemScene& scene = *world->scene;
  const double z = 3.0 * world->body->GetRadius();
  // The world starts at the second place, so the first request of the first run already moves the
  // origin by 25 km. Flipping next between 0 and 1 makes each later request in a run differ from
  // the one before, out and back.
  const BodyFrameLocation there[2] = {At(*world->body, 0.0, 0.0, z + 25000.0), At(*world->body, 0.0, 0.0, z)};
  uint32_t next = 0;
  for (auto _ : state) {
    // The request names the new place and the update follows it at once, so both are inside the
    // timing.
    scene.RequestFORShift(there[next]);
    scene.ShiftUpdate(1.0f / 60.0f);
    next ^= 1;
  }
  // Read after the loop, outside the timing, to show that the shift really had its 2,000 locations
  // and 500 render objects to serve.
  state.counters["location subscribers"] = Members(scene.Hub(2));
  state.counters["render subscribers"] = Members(scene.Hub(5));
  state.counters["shifts"] = scene.ShiftCount();
}
// In microseconds, the 0.5 ms budget reads as 500.
BENCHMARK(BM_ForShift)->Unit(benchmark::kMicrosecond);

}  // namespace
