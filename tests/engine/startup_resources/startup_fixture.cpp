/*
 * Builds a complete small engine around each test: file system, resource system, object system and
 * a prototype whose one component is the manager under test. NewManager makes objects from that
 * prototype and keeps their handles, so that TearDown can shut down each manager and kill its
 * object before the systems underneath go away. Overlay files are written below the temporary root
 * that SetUp gives the resource manager. RunStartup alternates the manager's check with the
 * resource queue, because the loads one check asks for must be processed before a later one can
 * get further.
 */
#include "startup_fixture.h"

#include <filesystem>

#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"

namespace startup_test {

void StartupWorld::SetUp() {
  ASSERT_TRUE(temp_.Made());
  ASSERT_TRUE(oFileSystem::StartUp(true));
  ASSERT_TRUE(ResourceSystem::Init(64));
  oStringA root;
  NormalisePath(root, oStringA((temp_.Path() + "/").c_str()));
  ResourceManager::Get()->rootFolder = root;
  mainType_ = RegisterResourceType(StellarResourceManager::kMainTypeGroup, StellarResourceManager::kMainTypeName,
                                   StellarResourceManager::kMainTypeVersion, StellarResourceManager::kMainTypeTag);
  core_ = ResourceSystem::NewOverlayNode(10);
  context_ = std::make_unique<oNetObjectContext>();
  context_->GetIdProvider().SetBlockSource(&blocks_);
  system_ = std::make_unique<GameObjectSystem>(*context_);
  system_->SetGlobalFinder(&global_);
  factory_ = std::make_unique<ObjectFactory>(*system_);
  managerType_ = std::make_unique<ComponentType<StellarResourceManager>>(StellarResourceManager::kClassName, 4);
  provider_.node = core_;
  provider_.context = context_.get();
  global_.Register(InterfaceIdFor<IRootObjectProvider>(), static_cast<IRootObjectProvider*>(&provider_));
  global_.Register(InterfaceIdOf<IApplication>(), static_cast<IApplication*>(&application_));
  prototype_ = std::make_unique<ObjectPrototype>("StartUpResources");
  const uint32_t none = 0;
  ASSERT_TRUE(prototype_->AddComponent(StellarResourceManager::kClassName, &none, sizeof(none)));
}

void StartupWorld::TearDown() {
  for (GameObjectHandle& handle : objects_) {
    // A handle whose object no longer exists gives null and is passed over.
    if (GameObject* object = GameObject::FromHandle(handle)) {
      for (ComponentBase* component : object->Components()) {
        if (auto* manager = dynamic_cast<StellarResourceManager*>(component)) {
          // The manager gives back its mounts and nodes while the core node and the resource
          // system still exist. This must come before the kill, since the component is reached
          // through its object.
          ReadinessReporter quiet;
          manager->CheckShutdown(quiet);
        }
      }
      handle.KillObject(0);
    }
  }
  for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
  objects_.clear();
  ProcessQueue();
  // The factory was built on the system and the system on the context, so they go in the reverse
  // order of SetUp, each before the thing it refers to.
  factory_.reset();
  system_.reset();
  context_.reset();
  managerType_.reset();
  core_->Release();
  delete mainType_;
  ResourceSystem::Shutdown();
  oFileSystem::ShutDown();
}

void StartupWorld::WriteOverlay(const std::string& path, const std::vector<StartupItem>& items) {
  const std::string base = temp_.Path() + "/" + path;
  std::filesystem::create_directories(std::filesystem::path(base).parent_path());
  std::vector<StartupItem> written = items;
  if (written.empty()) {
    // An overlay needs one item: a block nobody looks up.
    StartupItem filler = StartupPack::MainItem({});
    filler.name = "Filler";
    written.push_back(filler);
  }
  std::string error;
  // A fatal assertion returns from this helper only; the calling test goes on with the failure
  // recorded.
  ASSERT_TRUE(StartupPack::WriteOverlay(base, written, &error)) << error;
}

// Ten files serve eleven mounts, because with English both localised slots read the English/UK
// file. A skipped path is just not written: a file left there by an earlier call stays.
void StartupWorld::WriteStandardOverlays(const std::vector<StartupItem>& mainItems, const std::string& skip) {
  const std::vector<std::string> paths = {"Win32/Global/Global",
                                          "Win32/Audio/AudioInit",
                                          "Win32/Audio/AudioGlobal",
                                          "Win32/Audio/AudioFrameshiftDrive",
                                          "Win32/Audio/AudioGUI",
                                          "Win32/Audio/AudioPhysics",
                                          "Win32/Audio/AudioAmbientEnvironment",
                                          "Win32/Audio/AudioMusic",
                                          "Win32/Global/Particles",
                                          "Win32/Global/Localised/English/UK"};
  for (const std::string& path : paths) {
    if (path == skip) continue;
    WriteOverlay(path, path == "Win32/Global/Global" ? mainItems : std::vector<StartupItem>{});
  }
}

// The object owns the returned component. Its handle is the last entry of objects_, which is how
// tests reach the object itself.
StellarResourceManager* StartupWorld::NewManager() {
  GameObjectHandle handle = factory_->CreateFromPrototype(*prototype_, true, GameObjectHandle());
  GameObject* object = GameObject::FromHandle(handle);
  if (object == nullptr) return nullptr;
  objects_.push_back(handle);
  for (ComponentBase* component : object->Components()) {
    if (auto* manager = dynamic_cast<StellarResourceManager*>(component)) return manager;
  }
  return nullptr;
}

void StartupWorld::ProcessQueue() {
  if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
}

std::vector<std::string> StartupWorld::RunStartup(StellarResourceManager& manager, int limit) {
  std::vector<std::string> reasons;
  for (int i = 0; i < limit; ++i) {
    ReadinessReporter reporter(true);
    // Leaving before the push means a finished call adds no text, so a result as long as limit
    // says that no call finished.
    if (manager.CheckStartup(reporter)) break;
    reasons.push_back(reporter.Text().Text());
    ProcessQueue();
  }
  return reasons;
}

}  // namespace startup_test
