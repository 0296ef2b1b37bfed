/*
 * Runs a small game world for the galaxy tests: file and resource systems, the galaxy module, an
 * object system and a factory, all driven by hand. StartSystems brings them up, NewObject builds
 * live objects from lists of component keys and data, and Pass advances objects and loads by one
 * step, which RunUntil repeats until a condition holds. Component data lives in the resource arena
 * and is recorded in one list, so that TearDown can free it once the objects and prototypes are
 * gone.
 */
#include "galaxy_world.h"

#include <cstring>

#include "game/factions/faction_module.h"
#include "game/factions/faction_registry_component.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_system.h"

namespace galaxy_test {

void GalaxyWorld::SetUp() { ASSERT_TRUE(temp_.Made()); }

void GalaxyWorld::StartSystems(const std::string& root) {
  ASSERT_TRUE(oFileSystem::StartUp(true));
  ASSERT_TRUE(ResourceSystem::Init(128));
  // Set as soon as there is something to shut down, so TearDown also cleans up when a later step
  // here fails.
  started_ = true;
  oStringA folder;
  NormalisePath(folder, oStringA(((root.empty() ? std::string(STANDIN_GALAXY_DATA) : root) + "/").c_str()));
  ResourceManager::Get()->rootFolder = folder;
  module_ = std::make_unique<GalaxyModule>();
  ASSERT_TRUE(module_->Register());
  context_ = std::make_unique<oNetObjectContext>();
  context_->GetIdProvider().SetBlockSource(&blocks_);
  system_ = std::make_unique<GameObjectSystem>(*context_);
  system_->SetGlobalFinder(&global_);
  factory_ = std::make_unique<ObjectFactory>(*system_);
}

// Takes things down in reverse: objects before their factory and system, prototypes before the
// arena blocks, and the arena blocks before the resource system that is shut down after them.
void GalaxyWorld::TearDown() {
  if (!started_) return;
  KillAll();
  objects_.clear();
  factory_.reset();
  system_.reset();
  context_.reset();
  prototypes_.clear();
  for (void* block : arenaBlocks_) ResourceArena::Get()->Free(block);
  arenaBlocks_.clear();
  module_.reset();
  if (factionsRegistered_) UnregisterFactionModule();
  factionsRegistered_ = false;
  ResourceSystem::Shutdown();
  oFileSystem::ShutDown();
  started_ = false;
}

const GalaxySystemParams* GalaxyWorld::Params(const char* galaxyName, bool serverVariant,
                                              const std::vector<int32_t>& listA, const std::vector<int32_t>& listB) {
  ResourceArena* arena = ResourceArena::Get();
  // Copies bytes into the arena and records the block for TearDown. A null source leaves the block
  // unfilled, and a size of 0 still asks for 4 bytes.
  auto place = [&](const void* bytes, size_t size) -> void* {
    void* block = arena->Allocate(size == 0 ? 4 : size);
    if (block != nullptr && bytes != nullptr) std::memcpy(block, bytes, size);
    arenaBlocks_.push_back(block);
    return block;
  };
  auto* params = static_cast<GalaxySystemParams*>(place(nullptr, sizeof(GalaxySystemParams)));
  *params = GalaxySystemParams{};
  if (galaxyName != nullptr)
    params->galaxyName = static_cast<const char*>(place(galaxyName, std::strlen(galaxyName) + 1));
  params->cellReserve = 64;
  params->serverVariant = serverVariant ? 1 : 0;
  // An empty list keeps the default pointer and gets a count of 0. Ids take 4 bytes each, so three
  // of them need 12.
  if (!listA.empty()) params->lockedIds = static_cast<const int32_t*>(place(listA.data(), listA.size() * 4));
  params->lockedCount = static_cast<uint32_t>(listA.size());
  if (!listB.empty()) params->restrictedIds = static_cast<const int32_t*>(place(listB.data(), listB.size() * 4));
  params->restrictedCount = static_cast<uint32_t>(listB.size());
  return params;
}

uint32_t GalaxyWorld::KeyOf(const char* className) { return ClassKeyOf(className); }

GalaxyWorld::Part GalaxyWorld::FactionRegistryPart() {
  // Registered at most once per test, however many galaxies are made; the flag also tells TearDown
  // to undo it.
  if (!factionsRegistered_) RegisterFactionModule();
  factionsRegistered_ = true;
  ResourceArena* arena = ResourceArena::Get();
  static constexpr char kPath[] = "Factions/StandInFactions";
  auto* text = static_cast<char*>(arena->Allocate(sizeof kPath));
  std::memcpy(text, kPath, sizeof kPath);
  auto* record = static_cast<uint32_t*>(arena->Allocate(12));
  record[0] = record[1] = 0;
  // The record refers to its text by arena offset and not by pointer, so both must lie in the
  // arena.
  record[2] = arena->OffsetOf(text);
  arenaBlocks_.push_back(text);
  arenaBlocks_.push_back(record);
  return {FactionRegistryComponent::kClassKey, record, 12};
}

GameObject* GalaxyWorld::NewObject(const std::vector<Part>& components) {
  auto prototype = std::make_unique<ObjectPrototype>("Galaxy");
  for (const Part& part : components) {
    // The data is copied into the arena (its slots are arena offsets).
    EXPECT_TRUE(prototype->AddComponentByKey(part.classKey, part.data, part.bytes));
  }
  GameObjectHandle handle = factory_->CreateFromPrototype(*prototype, true, GameObjectHandle());
  // Kept even when creation failed, and until TearDown, so the prototype outlives the objects made
  // from it.
  prototypes_.push_back(std::move(prototype));
  GameObject* object = GameObject::FromHandle(handle);
  if (object == nullptr) return nullptr;
  objects_.push_back(handle);
  object->GoLive();
  return object;
}

void GalaxyWorld::Pass() {
  system_->RunPass(0.016f);
  // Runs after the objects, so loads they requested in this pass can be worked on before the next
  // one.
  if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
}

bool GalaxyWorld::RunUntil(const std::function<bool()>& done, int limit) {
  for (int i = 0; i < limit; ++i) {
    if (done()) return true;
    Pass();
  }
  // One last test after the final pass: with a limit of 1 the condition is tested, one pass runs,
  // and it is tested again.
  return done();
}

bool GalaxyWorld::KillAll(int limit) {
  for (GameObjectHandle& handle : objects_) {
    if (GameObject::FromHandle(handle) != nullptr) handle.KillObject(0);
  }
  // Killing takes effect over passes, so this waits until no handle finds its object. The handles
  // stay in the list; callers clear it.
  return RunUntil(
      [&] {
        for (GameObjectHandle& handle : objects_) {
          if (GameObject::FromHandle(handle) != nullptr) return false;
        }
        return true;
      },
      limit);
}

}  // namespace galaxy_test
