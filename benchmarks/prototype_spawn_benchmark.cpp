// Spawning from a loaded prototype against the same prototype built in
// memory: 1,000 objects of 20 components from creation to freed, as the
// object layer's benchmark measures them.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/objects/prototype_resource_type.h"
#include "engine/replication/net_object_context.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "tools/objects/object_pack_compiler.h"

namespace {

class Plain final : public ComponentBase {
 public:
  Plain(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
};

struct World {
  World() {
    oFileSystem::StartUp(true);
    ResourceSystem::Init(64);
    type = std::make_unique<PrototypeResourceType>();
    node = ResourceSystem::NewOverlayNode(10);
    context = std::make_unique<oNetObjectContext>();
    context->GetIdProvider().SetBlockSource(&blocks);
    system = std::make_unique<GameObjectSystem>(*context);
    factory = std::make_unique<ObjectFactory>(*system);
    inMemory = std::make_unique<ObjectPrototype>("Twenty");
    std::string source = "<ObjectPack><Prototype name=\"Twenty\">";
    for (int i = 0; i < 20; ++i) {
      inMemory->AddComponent("BenchPlain");
      source += "<Component class=\"BenchPlain\"/>";
    }
    source += "</Prototype></ObjectPack>";
    char folder[] = "/tmp/prototype_spawn_XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    PackWriterOutput out;
    std::string error;
    if (!CompileObjectPack(source, out, &error) || !out.WriteFiles(folder_ + "/twenty")) return;
    oStringA base;
    NormalisePath(base, oStringA((folder_ + "/twenty").c_str()));
    overlay = MountOverlay(node, 1, base.Text());
    ResourceManager::Get()->ProcessQueue();
    ResourcePrototypeSource lookup(*type, node);
    loaded = lookup.FindPrototype(oStringA("Twenty"));
  }
  ~World() {
    factory.reset();
    system.reset();
    context.reset();
    inMemory.reset();
    if (overlay != nullptr) UnmountOverlay(node, 1, &overlay);
    ResourceManager::Get()->ProcessQueue();
    node->Release();
    type.reset();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    if (!folder_.empty()) {
      unlink((folder_ + "/twenty.ovl").c_str());
      rmdir(folder_.c_str());
    }
  }
  LocalIdBlockSource blocks;
  ComponentType<Plain> componentType{"BenchPlain", 1024};
  std::unique_ptr<PrototypeResourceType> type;
  ResourceOverlayNode* node = nullptr;
  ResourceOverlay* overlay = nullptr;
  std::unique_ptr<oNetObjectContext> context;
  std::unique_ptr<GameObjectSystem> system;
  std::unique_ptr<ObjectFactory> factory;
  std::unique_ptr<ObjectPrototype> inMemory;
  const ObjectPrototype* loaded = nullptr;
  std::string folder_;
};

void Lifetime(benchmark::State& state, bool fromFile) {
  World world;
  const ObjectPrototype* prototype = fromFile ? world.loaded : world.inMemory.get();
  if (prototype == nullptr || prototype->Components().size() != 20) {
    state.SkipWithError("the prototype did not load");
    return;
  }
  std::vector<GameObjectHandle> handles;
  handles.reserve(1000);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      handles.push_back(world.factory->CreateFromPrototype(*prototype, false, GameObjectHandle()));
      GameObject::FromHandle(handles.back())->GoLive();
    }
    world.system->RunPass(0.016f);
    world.context->Update(0.016f);
    for (GameObjectHandle& handle : handles) handle.KillObject(0);
    world.system->RunPass(0.016f);
    handles.clear();
    world.context->Update(0.016f);
  }
}

void BM_ThousandObjectsFromMemoryPrototype(benchmark::State& state) { Lifetime(state, false); }
BENCHMARK(BM_ThousandObjectsFromMemoryPrototype)->Unit(benchmark::kMillisecond);

void BM_ThousandObjectsFromLoadedPrototype(benchmark::State& state) { Lifetime(state, true); }
BENCHMARK(BM_ThousandObjectsFromLoadedPrototype)->Unit(benchmark::kMillisecond);

}  // namespace
