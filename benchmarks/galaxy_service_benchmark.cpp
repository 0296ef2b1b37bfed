// The galaxy components over the packed stand-in galaxy: loading the galaxy
// file to ready (page cache), the regions' staged build in frames and
// microseconds a frame (the galaxy's worker queue served by two job
// threads), GetStarSystem hits on 1 and 8 threads, and frames
// until Sol is Ready at level 2 within 0.9 x the frame time.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/service/galactic_regions.h"
#include "galaxy/service/galaxy_module.h"
#include "galaxy/service/galaxy_system.h"
#include "galaxy/service/generator_data_components.h"
#include "galaxy/service/standin_star_system_generator.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/service/system_overrides_component.h"
#include "game/factions/faction_module.h"
#include "game/factions/faction_registry_component.h"
#include "src/core/app/factory_registry.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/jobs/job_masks.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/platform/time.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_system.h"

namespace {

const SystemAddress kSol(10477373803ull);

// One object world over the packed stand-in data for the whole program.
struct World {
  World() {
    // Job threads as the client has them: the galaxy's worker queue is
    // served by two workers.
    JobSystem::Init(4);
    uint32_t workers = 0;
    JobSystem::Instance()->StartWorkers(&workers, 0, 2, nullptr);
    gWorkerThreadsMask.store(workers, std::memory_order_release);
    oFileSystem::StartUp(true);
    ResourceSystem::Init(512);
    oStringA folder;
    NormalisePath(folder, oStringA(STANDIN_GALAXY_DATA "/"));
    ResourceManager::Get()->rootFolder = folder;
    module.Register();
    context.GetIdProvider().SetBlockSource(&blocks);
    system = std::make_unique<GameObjectSystem>(context);
    system->SetGlobalFinder(&global);
    factory = std::make_unique<ObjectFactory>(*system);
    auto* arena = ResourceArena::Get();
    auto* name = static_cast<char*>(arena->Allocate(16));
    std::memcpy(name, "StandInGalaxy", 14);
    params.galaxyName = name;
    params.cellReserve = 256;
    // The faction registry over the stand-in faction package of the root.
    RegisterFactionModule();
    static constexpr char kFactions[] = "Factions/StandInFactions";
    auto* factions = static_cast<char*>(arena->Allocate(sizeof kFactions));
    std::memcpy(factions, kFactions, sizeof kFactions);
    factionData[2] = arena->OffsetOf(factions);
    settings.frameTimeMin = 1.0f / 240.0f;
    settings.frameTimeMax = 0.1f;
    settings.radiusFactors[0] = settings.radiusFactors[2] = 1.0f;
  }
  // A galaxy object made ready (its resource loads run here).
  GameObject* NewGalaxy(bool withManager) {
    auto prototype = std::make_unique<ObjectPrototype>("Galaxy");
    prototype->AddComponentByKey(FactionRegistryComponent::kClassKey, factionData, sizeof factionData);
    prototype->AddComponentByKey(SystemOverridesComponent::kClassKey);
    prototype->AddComponentByKey(GalaxySystem::kClassKey, &params, sizeof(params));
    prototype->AddComponentByKey(StationQuantityComponent::kClassKey);
    prototype->AddComponentByKey(StationNamesComponent::kClassKey);
    prototype->AddComponentByKey(SystemMetaDataComponent::kClassKey);
    prototype->AddComponentByKey(GalacticRegions::kClassKey);
    if (withManager) {
      prototype->AddComponentByKey(ClassKeyOf(StandInStarSystemGenerator::kClassName));
      prototype->AddComponentByKey(StarSystemManager::kClassKey, &settings, sizeof(settings));
    }
    GameObjectHandle handle = factory->CreateFromPrototype(*prototype, true, GameObjectHandle());
    prototypes.push_back(std::move(prototype));
    GameObject* object = GameObject::FromHandle(handle);
    object->GoLive();
    handles.push_back(handle);
    while (!object->IsActive()) Pass();
    return object;
  }
  void Pass() {
    system->RunPass(0.016f);
    ResourceManager::Get()->ProcessQueue();
  }
  void KillAll() {
    for (GameObjectHandle& handle : handles) {
      if (GameObject::FromHandle(handle) != nullptr) handle.KillObject(0);
    }
    for (int i = 0; i < 50; ++i) Pass();
    handles.clear();
  }
  template <class T>
  static T* Find(GameObject* object) {
    for (ComponentBase* component : object->Components()) {
      if (auto* found = dynamic_cast<T*>(component)) return found;
    }
    return nullptr;
  }

  GalaxyModule module;
  uint32_t factionData[3] = {0, 0, 0};
  LocalIdBlockSource blocks;
  ServiceRegistry global;
  oNetObjectContext context;
  std::unique_ptr<GameObjectSystem> system;
  std::unique_ptr<ObjectFactory> factory;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes;
  std::vector<GameObjectHandle> handles;
  GalaxySystemParams params{};
  StarSystemManagerSettings settings{};
};

World& TheWorld() {
  static World* world = new World();
  return *world;
}

void BM_LoadGalaxyToReady(benchmark::State& state) {
  World& world = TheWorld();
  for (auto _ : state) {
    const int64_t start = GetPerformanceCounter();
    GameObject* object = world.NewGalaxy(false);
    state.SetIterationTime(TicksToSeconds(GetPerformanceCounter() - start));
    benchmark::DoNotOptimize(object);
    state.PauseTiming();
    world.KillAll();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadGalaxyToReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Frames at 60 Hz (the workers resolve requests between frames); the worst
// frame over every iteration, in wall time and in the game thread's own CPU
// time (wall time also holds the thread's waits for the processor), and the
// median of the iterations' worst frames in wall time.
void BM_RegionsStagedBuild(benchmark::State& state) {
  World& world = TheWorld();
  int mostFrames = 0;
  double worst = 0.0;
  double worstCpu = 0.0;
  std::vector<double> worstOfEach;  // each iteration's worst frame, wall time
  for (auto _ : state) {
    state.PauseTiming();
    GameObject* object = world.NewGalaxy(false);
    auto* regions = World::Find<GalacticRegions>(object);
    state.ResumeTiming();
    int frames = 0;
    double worstHere = 0.0;
    bool done = false;
    while (!done) {
      const int64_t start = GetPerformanceCounter();
      const double cpuStart = ThreadCpuSeconds();
      done = regions->BuildStep(GalacticRegions::kStepSeconds);
      const double cpu = (ThreadCpuSeconds() - cpuStart) * 1e6;
      const double us = static_cast<double>(TicksToSeconds(GetPerformanceCounter() - start)) * 1e6;
      if (us > worstHere) worstHere = us;
      if (cpu > worstCpu) worstCpu = cpu;
      ++frames;
      while (!done && TicksToSeconds(GetPerformanceCounter() - start) < 1.0 / 60.0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    if (frames > mostFrames) mostFrames = frames;
    if (worstHere > worst) worst = worstHere;
    worstOfEach.push_back(worstHere);
    state.PauseTiming();
    world.KillAll();
    state.ResumeTiming();
  }
  state.counters["frames"] = mostFrames;
  state.counters["worst_us_per_frame"] = worst;
  state.counters["worst_cpu_us_per_frame"] = worstCpu;
  std::sort(worstOfEach.begin(), worstOfEach.end());
  if (!worstOfEach.empty()) state.counters["median_worst_us_per_frame"] = worstOfEach[worstOfEach.size() / 2];
}
BENCHMARK(BM_RegionsStagedBuild)->Unit(benchmark::kMillisecond)->Iterations(10);

StarSystemManager* gManager = nullptr;

void BM_GetStarSystemHit(benchmark::State& state) {
  if (state.thread_index() == 0 && gManager == nullptr) {
    World& world = TheWorld();
    gManager = World::Find<StarSystemManager>(world.NewGalaxy(true));
    static StarSystemRef kept = gManager->GetStarSystem(kSol, 1, 0, 0);
  }
  // Thread 0 made the system before the timing of every thread starts.
  for (auto _ : state) {
    StarSystemRef sol = gManager->GetStarSystem(kSol, 0, 0, 0);
    benchmark::DoNotOptimize(sol.Get());
  }
}
BENCHMARK(BM_GetStarSystemHit)->Threads(1)->Threads(8)->UseRealTime();

void BM_FramesUntilSolReady(benchmark::State& state) {
  World& world = TheWorld();
  if (gManager == nullptr) gManager = World::Find<StarSystemManager>(world.NewGalaxy(true));
  for (auto _ : state) {
    const SystemAddress sol(kSol);
    StarSystemRef system = gManager->GetStarSystem(sol, 2, 0, 0);
    int frames = 0;
    while (system->GetState() != StarSystem::kReady || system->MadeLevel() != 2) {
      gManager->Update(1.0f / 60.0f);
      ++frames;
    }
    state.counters["frames"] = frames;
  }
}
// Once: the hit benchmark keeps Sol alive, so a second round finds it made.
BENCHMARK(BM_FramesUntilSolReady)->Iterations(1);

}  // namespace
