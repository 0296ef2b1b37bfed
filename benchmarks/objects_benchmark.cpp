// The object layer: handle copies against std::shared_ptr, the whole life
// of objects of a 20-component prototype, and the per-frame cost of the
// object layer with many live objects.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "src/core/memory/resource_arena.h"

namespace {

// Handle copies are timed beside shared_ptr copies, then whole objects are run through creation,
// passes, killing and release. The component type has no behaviour of its own, so the object
// benchmarks measure the layer around it. World builds the arena, context, system, factory and
// prototype in order of dependence. The object benchmarks then drive it by hand, with an object
// pass followed by a context update standing for one frame.
class Plain final : public ComponentBase {
 public:
  Plain(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
};

void BM_HandleCopyRelease(benchmark::State& state) {
  oNetObjectContext context;
  // This handle lives through the whole loop, so a copy released inside it is never the last one.
  GameObjectHandle handle = context.FindOrCreateRecord(0x200000001ull, false);
  for (auto _ : state) {
    GameObjectHandle copy(handle);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_HandleCopyRelease);

void BM_SharedPtrCopyRelease(benchmark::State& state) {
  auto shared = std::make_shared<int>(1);
  for (auto _ : state) {
    std::shared_ptr<int> copy(shared);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_SharedPtrCopyRelease);

struct World {
  World() {
    ResourceArena::Start(64);
    context = std::make_unique<oNetObjectContext>();
    // The source is a member of World, so it is destroyed only after the destructor body has reset
    // the context that was given its address.
    context->GetIdProvider().SetBlockSource(&blocks);
    system = std::make_unique<GameObjectSystem>(*context);
    factory = std::make_unique<ObjectFactory>(*system);
    prototype = std::make_unique<ObjectPrototype>("Twenty");
    // The name must match the one the ComponentType member below is made with.
    for (int i = 0; i < 20; ++i) prototype->AddComponent("BenchPlain");
  }
  ~World() {
    // Teardown runs against the order of construction, since the factory was built on the system
    // and the system on the context. The arena stops last.
    prototype.reset();
    factory.reset();
    system.reset();
    context.reset();
    ResourceArena::Stop();
  }
  LocalIdBlockSource blocks;
  ComponentType<Plain> type{"BenchPlain", 1024};
  std::unique_ptr<oNetObjectContext> context;
  std::unique_ptr<GameObjectSystem> system;
  std::unique_ptr<ObjectFactory> factory;
  std::unique_ptr<ObjectPrototype> prototype;
};

// 1,000 objects of 20 components from creation to freed, over the frames it
// takes (object passes and replication updates counted).
void BM_ThousandObjectsLifetime(benchmark::State& state) {
  World world;
  std::vector<GameObjectHandle> handles;
  // With the space reserved, and kept by clear() between iterations, the vector does not grow
  // inside the timed loop.
  handles.reserve(1000);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      handles.push_back(world.factory->CreateFromPrototype(*world.prototype, false, GameObjectHandle()));
      GameObject::FromHandle(handles.back())->GoLive();
    }
    world.system->RunPass(0.016f);
    world.context->Update(0.016f);
    for (GameObjectHandle& handle : handles) handle.KillObject(0);
    world.system->RunPass(0.016f);
    // The handles are dropped before the last update, so that the benchmark itself no longer holds
    // the objects when it runs.
    handles.clear();
    world.context->Update(0.016f);
  }
}
BENCHMARK(BM_ThousandObjectsLifetime)->Unit(benchmark::kMillisecond);

// One frame of the object layer with 10,000 live objects.
void BM_FrameWithTenThousandLiveObjects(benchmark::State& state) {
  World world;
  // Declared after the world, so the handles are destroyed before the context is torn down.
  std::vector<GameObjectHandle> handles;
  for (int i = 0; i < 10000; ++i) {
    handles.push_back(world.factory->CreateFromPrototype(*world.prototype, false, GameObjectHandle()));
    GameObject::FromHandle(handles.back())->GoLive();
  }
  // One untimed frame takes the work of 10,000 objects having just gone live out of the
  // measurement.
  world.system->RunPass(0.016f);
  world.context->Update(0.016f);
  for (auto _ : state) {
    world.system->RunPass(0.016f);
    world.context->Update(0.016f);
  }
  for (GameObjectHandle& handle : handles) handle.KillObject(0);
  world.system->RunPass(0.016f);
}
BENCHMARK(BM_FrameWithTenThousandLiveObjects)->Unit(benchmark::kMicrosecond);

}  // namespace
