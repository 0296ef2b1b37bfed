// libFuzzer target for a location's four replicated variables (location,
// open, load, player) as a copy receives them: the input is read through
// each variable's own reader in registration order, then the location runs
// its replicated-update hook (its position taken only when finite, its load
// only when finite) and registers its overlaps with the directory, and the
// directory answers its range and machine queries at the location's
// position. Nothing read may leave a non-finite position or load behind.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./location_variables_fuzzer -max_total_time=60 -max_len=256
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "engine/replication/replicated_variable.h"
#include "game/gameflow/location.h"
#include "game/gameflow/location_directory.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/text/symbol.h"

namespace {

void DropLog(uint32_t, const oStringA&, void*) {}

struct World {
  World() {
    ResourceArena::Start(16);
    oSymbolTable::Acquire();
    context.GetIdProvider().SetBlockSource(&blocks);
    objects = std::make_unique<GameObjectSystem>(context);
    objects->SetGlobalFinder(&global);
    factory = std::make_unique<ObjectFactory>(*objects);
    const LocationParameters params{100.0f, 200.0f, 1000.0f, 1000.0f};
    focusPrototype.AddComponentByKey(Location::kClassKey, &params, sizeof(params));
    rootPrototype.AddComponentByKey(LocationDirectory::kClassKey);
    root = factory->CreateFromPrototype(rootPrototype, true, GameObjectHandle());
    GameObject::FromHandle(root)->GoLive();
    for (ComponentBase* c : GameObject::FromHandle(root)->Components()) {
      if (auto* d = dynamic_cast<LocationDirectory*>(c)) directory = d;
    }
    global.Register(InterfaceIdFor<ILocationDirectory>(), static_cast<ILocationDirectory*>(directory));
    focus = factory->CreateFromPrototype(focusPrototype, true, GameObjectHandle());
    GameObject* object = GameObject::FromHandle(focus);
    for (ComponentBase* c : object->Components()) {
      if (auto* l = dynamic_cast<Location*>(c)) location = l;
    }
    object->GoLive();
    for (int i = 0; i < 10 && !focus.IsLive(); ++i) objects->RunPass(0.016f);
  }

  LocalIdBlockSource blocks;
  oNetObjectContext context;
  ServiceRegistry global;
  std::unique_ptr<GameObjectSystem> objects;
  std::unique_ptr<ObjectFactory> factory;
  ComponentType<Location> locationType{Location::kClassName, 2, FixedPool::kUnlimitedBlocks, Location::kClassKey};
  ComponentType<LocationDirectory> directoryType{LocationDirectory::kClassName, 1, FixedPool::kUnlimitedBlocks,
                                                 LocationDirectory::kClassKey};
  ObjectPrototype focusPrototype{oStringA("PointOfFocus")};
  ObjectPrototype rootPrototype{oStringA("Root")};
  GameObjectHandle root;
  GameObjectHandle focus;
  LocationDirectory* directory = nullptr;
  Location* location = nullptr;
};

World& TheWorld() {
  static World* world = new World();
  return *world;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  SetObjectLogObserver(&DropLog, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  World& world = TheWorld();
  GameObject* object = GameObject::FromHandle(world.focus);
  if (object == nullptr || world.location == nullptr) __builtin_trap();
  const uint32_t wordCount = static_cast<uint32_t>((size + 3) / 4);
  std::vector<uint32_t> words(wordCount + 1, 0u);
  if (size != 0) std::memcpy(words.data(), data, size);
  oBitStream stream(words.data(), static_cast<uint32_t>(size * 8));
  for (const ReplRef<ReplicatedVariable>& variable : object->Variables()) {
    if (variable) variable->Read(stream);
  }
  world.location->OnVariablesReceived();
  const oVector3d position = world.location->GetPosition();
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) __builtin_trap();
  if (!std::isfinite(world.location->Load())) __builtin_trap();
  const oStringA line = world.location->Describe();
  size_t total = line.Length();
  total += world.directory->HasLocalAuthorityAt(position, 1.0f, 0.0f) ? 1 : 0;
  total += world.directory->ChooseMachineAt(2.0f, 10.0f, world.focus, position, false) ? 1 : 0;
  total += world.directory->IsClearOfOthers(1.0f, 0.0f, position, nullptr) ? 1 : 0;
  // The Describe line is bounded whatever was received.
  if (total > 4096) __builtin_trap();
  return 0;
}
