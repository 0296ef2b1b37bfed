// A world for the start-up resource components: the file and resource
// systems over a temporary root folder, the "Main" type registered, a core
// node, and a small object world whose global registry offers a root
// provider (the core node) and an application (its language).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/objects/root_object_provider.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/startup_resources/stellar_resource_manager.h"
#include "src/core/app/framework_application.h"
#include "src/core/resource/resource_type_info.h"
#include "tests/support/quiet_application.h"
#include "tests/support/temp_folder.h"
#include "tools/standin_startup/startup_pack.h"

namespace startup_test {

class FakeApplication final : public QuietApplication {};

class FakeRootProvider final : public IRootObjectProvider {
 public:
  GameObjectHandle GetRootObject() const override { return {}; }
  oNetObjectContext* GetNetContext() const override { return context; }
  ResourceOverlayNode* GetCoreResourceNode() const override { return node; }
  ResourceOverlayNode* node = nullptr;
  oNetObjectContext* context = nullptr;
};

// A service that answers what the test sets.
template <class I>
class FakeService final : public I {
 public:
  bool IsReady() const override { return ready; }
  bool LetsResourcesGo() const override { return letsGo; }
  bool ready = true;
  bool letsGo = true;
};

class StartupWorld : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The eleven overlays the manager mounts, written under the root; "Main"
  // (when given) goes into "Win32/Global/Global". skip: a path not written.
  void WriteStandardOverlays(const std::vector<StartupItem>& mainItems, const std::string& skip = "");
  void WriteOverlay(const std::string& path, const std::vector<StartupItem>& items);

  // A game object carrying a StellarResourceManager (not live: the tests
  // call its phases).
  StellarResourceManager* NewManager();
  // Runs the start-up check until it finishes or limit calls; answers the
  // reasons of the calls that did not finish.
  std::vector<std::string> RunStartup(StellarResourceManager& manager, int limit = 10);
  void ProcessQueue();

  test_support::TempFolder temp_{"engine_startupres_test_"};
  GenericResourceType* mainType_ = nullptr;
  ResourceOverlayNode* core_ = nullptr;
  FakeApplication application_;
  // Registered by the tests that want them (they outlive the objects).
  FakeService<IRenderingService> rendering_;
  FakeService<IAudioServiceGate> audio_;
  FakeRootProvider provider_;
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::unique_ptr<ObjectPrototype> prototype_;
  std::unique_ptr<ComponentType<StellarResourceManager>> managerType_;
  std::vector<GameObjectHandle> objects_;
};

}  // namespace startup_test
