// A world for the galaxy components: the file and resource systems over a
// root folder (the packed stand-in galaxy, or a temporary folder a test
// fills), the galaxy's resource types, a small object world with the
// components' types, and component data placed in the resource arena.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/service/galaxy_module.h"
#include "galaxy/service/galaxy_system.h"
#include "src/core/app/factory_registry.h"
#include "tests/support/temp_folder.h"

namespace galaxy_test {

// Sol in the stand-in galaxy.
inline const SystemAddress kSol(10477373803ull);

class GalaxyWorld : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the systems with root as the resource root (the packed stand-in
  // set when empty).
  void StartSystems(const std::string& root = "");
  // Component data of a GalaxySystem placed in the arena.
  // The class keys of the module's types.
  static uint32_t KeyOf(const char* className);
  const GalaxySystemParams* Params(const char* galaxyName, bool serverVariant = false,
                                   const std::vector<int32_t>& listA = {}, const std::vector<int32_t>& listB = {});
  // A game object of the given components (class key and data), gone live
  // (not ready): the passes make it ready.
  struct Part {
    uint32_t classKey;
    const void* data = nullptr;
    uint32_t bytes = 0;
  };
  GameObject* NewObject(const std::vector<Part>& components);
  // The faction registry over the stand-in faction package of the galaxy
  // data's root (the faction module is registered on first use).
  Part FactionRegistryPart();
  // Runs passes and the resource queue until done() or limit passes; true
  // when done() held.
  bool RunUntil(const std::function<bool()>& done, int limit = 2000);
  void Pass();
  template <class T>
  static T* Find(GameObject* object) {
    for (ComponentBase* component : object->Components()) {
      if (auto* found = dynamic_cast<T*>(component)) return found;
    }
    return nullptr;
  }
  // Kills every object and runs passes until they are gone (or limit).
  bool KillAll(int limit = 200);

  test_support::TempFolder temp_{"galaxy_service_test_"};
  bool started_ = false;
  bool factionsRegistered_ = false;
  std::unique_ptr<GalaxyModule> module_;
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> objects_;
  std::vector<void*> arenaBlocks_;
};

}  // namespace galaxy_test
