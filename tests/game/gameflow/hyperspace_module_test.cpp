// The hyperspace module registers the travel activities under their class
// keys, the location module's components and the two customisers,
// counted, and removes them all with the last shutdown.
#include "game/gameflow/hyperspace_module.h"

#include <gtest/gtest.h>

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "engine/objects/setup_handler.h"
#include "src/core/app/factory_registry.h"

namespace {

TEST(HyperspaceModule, RegistersActivitiesComponentsAndTheCustomiserUntilTheLastShutdown) {
  // The activities in their order, by the keys of their names.
  const uint32_t activities[] = {0x4C95E0A3u, 0x3830BE32u, 0x6C3EDDA8u, 0xDA45C979u, 0x0557A6C4u, 0x32121B42u,
                                 0x1BE76B3Au, 0x7EF526ACu, 0x844EC33Cu, 0xB5A8B7DBu, 0xB053566Cu};
  // Some of the location flow's components: the manager and the containers.
  const uint32_t components[] = {0x377B6A59u, 0x55033847u, 0x750E7825u};
  const auto registered = [&](bool expected) {
    for (uint32_t key : activities) {
      EXPECT_EQ(FactoryRegistry::Find(gActivityFactoryRegistry, key) != nullptr, expected) << std::hex << key;
    }
    for (uint32_t key : components) {
      EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, key) != nullptr, expected) << std::hex << key;
    }
    EXPECT_EQ(FindSetupHandler(0xB968B485u) != nullptr, expected);
    EXPECT_EQ(FindSetupHandler(0x3430349Cu) != nullptr, expected);
    EXPECT_EQ(HyperspaceModuleRegistered(), expected);
  };
  registered(false);
  RegisterHyperspaceModule();
  RegisterHyperspaceModule();
  registered(true);
  UnregisterHyperspaceModule();
  registered(true);
  UnregisterHyperspaceModule();
  registered(false);
}

}  // namespace
