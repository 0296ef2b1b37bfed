// Deeds and fuel: 1,000 deeds queued and pumped through a publisher whose
// object carries two routers passing them to the publisher above, and a
// frame of 500 fuel managers with four consumers each.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "game/interfaces/fuel_tank.h"
#include "game/kinematics/deeds.h"
#include "game/kinematics/fuel_manager.h"
#include "src/core/memory/resource_arena.h"

namespace {

// Sets up a small live object world and times two per-frame jobs in it, pumping deeds through
// routers and updating fuel managers. BenchWorld owns the arena, the object system, the factory
// and every prototype and object made, and takes them down in dependency order. Both benchmarks
// describe objects as prototypes, bring them live by running system passes and fetch the component
// to be driven, all before timing. BenchTank and SmallBurner stand at the two ends of the fuel
// path with as little work of their own as possible.
class BenchTank final : public ComponentBase, public IFuelTank {
 public:
  BenchTank(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IFuelTank>(registry, this, clearing);
  }
  float GetFuel() const override { return 1.0e6f * level; }
  float GetCapacity() const override { return 1.0e6f; }
  void ConsumeFuel(float amount) override { level -= amount / 1.0e6f; }
  float GetFuelProperty1() const override { return 1.0f; }
  void SetFuelProperty1(float) override {}
  float GetFuelProperty2() const override { return 1.0f; }
  void SetFuelProperty2(float) override {}
  void SetLevel(float value, float) override { level = value; }
  float GetLevel() const override { return level; }
  void SetLevelRaw(float value) override { level = value; }
  void AddFuel(float, float, float) override {}
  void AddFuelOfItem(const ItemHandle&, float) override {}
  void SetInfiniteFuel(bool) override {}
  float level = 1.0f;
};

// Never takes more than is available. At a step of 1/60 s it wants about 0.000167, so it gets its
// full wish from any tank that is not nearly empty.
class SmallBurner final : public IFuelBurner {
 public:
  float Burn(float dt, float available) override {
    const float want = 0.01f * dt;
    return want < available ? want : available;
  }
};

struct BenchWorld {
  BenchWorld() {
    ResourceArena::Start(64);
    DeedModule::Register();
    context = std::make_unique<oNetObjectContext>();
    // The context draws its ids from blocks, which is a member declared ahead of it and so
    // outlives it.
    context->GetIdProvider().SetBlockSource(&blocks);
    system = std::make_unique<GameObjectSystem>(*context);
    factory = std::make_unique<ObjectFactory>(*system);
  }
  ~BenchWorld() {
    // Objects may already have gone by themselves, so each handle is resolved before the kill.
    for (const GameObjectHandle& handle : made) {
      if (GameObject::FromHandle(handle) != nullptr) handle.KillObject(0);
    }
    // These passes come between the kills and the resets, while the prototypes, factory and system
    // still exist for objects on their way out.
    for (int i = 0; i < 8; ++i) system->RunPass(0.016f);
    prototypes.clear();
    // Releases go from user to used: the factory was built on the system and the system on the
    // context.
    factory.reset();
    system.reset();
    context.reset();
    DeedModule::Unregister();
    ResourceArena::Stop();
  }
  ObjectPrototype& Prototype(const std::string& name) {
    // Prototypes are held by pointer, so a reference returned earlier stays valid when the vector
    // grows. The deed benchmark relies on this, as it still holds upper when it asks for Lower.
    prototypes.push_back(std::make_unique<ObjectPrototype>(oStringA(name.c_str())));
    return *prototypes.back();
  }
  // Creates an object and runs up to 20 passes until it reports itself live. The handle is
  // returned and recorded for teardown in either case, so reaching the limit is not reported.
  GameObjectHandle Live(ObjectPrototype& prototype, const GameObjectHandle& parent = GameObjectHandle()) {
    const GameObjectHandle object = factory->CreateFromPrototype(prototype, true, parent);
    GameObject::FromHandle(object)->GoLive();
    for (int i = 0; i < 20 && !object.IsLive(); ++i) system->RunPass(0.016f);
    made.push_back(object);
    return object;
  }
  template <class T>
  static T* Component(const GameObjectHandle& handle) {
    // The first component of the wanted class wins, in the object's own order; null means there is
    // none.
    for (ComponentBase* component : GameObject::FromHandle(handle)->Components()) {
      if (auto* c = dynamic_cast<T*>(component)) return c;
    }
    return nullptr;
  }

  LocalIdBlockSource blocks;
  // The component types are members, so they exist before the constructor body builds the factory
  // and remain until after the destructor body has released the objects.
  ComponentType<BenchTank> tankType{"BenchTank", 512};
  ComponentType<FuelManager> managerType{FuelManager::kClassName, 512};
  std::unique_ptr<oNetObjectContext> context;
  std::unique_ptr<GameObjectSystem> system;
  std::unique_ptr<ObjectFactory> factory;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes;
  std::vector<GameObjectHandle> made;
};

// 1,000 deeds a frame: queued on the lower publisher, pumped, each routed
// by both routers to the upper one.
void BM_ThousandDeedsThroughTwoRouters(benchmark::State& state) {
  BenchWorld world;
  const DeedPublisherDefinition definition{8, 32};
  ObjectPrototype& upper = world.Prototype("Upper");
  upper.AddComponent(oStringA(DeedPublisherComponent::kClassName), &definition, sizeof definition);
  const GameObjectHandle top = world.Live(upper);
  ResourceArena* arena = ResourceArena::Get();
  auto* text = static_cast<char*>(arena->Allocate(32));
  // The name takes 19 bytes with its terminator and fits the 32 allocated. The text, the pointer
  // to it and the list all sit in the arena, so they last until BenchWorld stops it.
  std::strcpy(text, "HardpointFiredDeed");
  auto* names = static_cast<Ptr32<const char>*>(arena->Allocate(sizeof(Ptr32<const char>)));
  names[0] = text;
  auto* list = static_cast<DeedNameList*>(arena->Allocate(sizeof(DeedNameList)));
  list->names = names;
  list->count = 1;
  DeedRouterDefinition router{};
  router.mode = 1;
  router.types = list;
  ObjectPrototype& lower = world.Prototype("Lower");
  lower.AddComponent(oStringA(DeedPublisherComponent::kClassName), &definition, sizeof definition);
  // Two identical routers on one object mean that 1,000 queued deeds become 2,000 passed upwards.
  lower.AddComponent(oStringA(DeedRouterComponent::kClassName), &router, sizeof router);
  lower.AddComponent(oStringA(DeedRouterComponent::kClassName), &router, sizeof router);
  // The object is created with top as its parent, which gives the routers a publisher above to
  // pass to.
  auto* publisher = BenchWorld::Component<DeedPublisherComponent>(world.Live(lower, top));
  (void)top;
  const HardpointFiredDeed deed;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) publisher->QueueDeed(deed);
    publisher->Pump();
  }
  // Items are the deeds queued, not the copies the routers make, so the time per item covers both
  // routes.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ThousandDeedsThroughTwoRouters);

// One frame of 500 fuel managers, four consumers each.
void BM_FiveHundredFuelManagersAFrame(benchmark::State& state) {
  BenchWorld world;
  const float definition[3] = {0.0f, 0.0f, 10.0f};
  ObjectPrototype& tankPrototype = world.Prototype("Tank");
  tankPrototype.AddComponent(oStringA("BenchTank"));
  ObjectPrototype& ship = world.Prototype("Ship");
  ship.AddComponent(oStringA(FuelManager::kClassName), definition, sizeof definition);
  std::vector<FuelManager*> managers;
  // The burners keep no state, so the same four can serve all 500 managers, which gives 2,000
  // registrations in total.
  SmallBurner burners[4];
  for (int i = 0; i < 500; ++i) {
    const GameObjectHandle tank = world.Live(tankPrototype);
    // The steps of Live are spelled out here because the manager must be given its tank after
    // creation but before GoLive, and Live leaves no gap between the two.
    const GameObjectHandle object = world.factory->CreateFromPrototype(ship, true, GameObjectHandle());
    world.made.push_back(object);
    auto* manager = BenchWorld::Component<FuelManager>(object);
    manager->SetActiveTank(tank);
    GameObject::FromHandle(object)->GoLive();
    for (int pass = 0; pass < 20 && !object.IsLive(); ++pass) world.system->RunPass(0.016f);
    for (SmallBurner& burner : burners) manager->AddBurner(&burner);
    managers.push_back(manager);
  }
  for (auto _ : state) {
    // One iteration is one frame of 1/60 s for all managers.
    for (FuelManager* manager : managers) manager->Update(1.0f / 60.0f);
  }
  // An item is one manager's update, with its four burners included.
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_FiveHundredFuelManagersAFrame);

}  // namespace
