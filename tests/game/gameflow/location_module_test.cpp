// The locations' module registers its five component factories under their
// class keys, counted, and removes them again with the last shutdown.
#include "game/gameflow/location_module.h"

#include <gtest/gtest.h>

#include "engine/objects/component_type.h"
#include "src/core/app/factory_registry.h"

namespace {

TEST(LocationModule, RegistersTheFactoriesByClassKeyUntilTheLastShutdown) {
  const uint32_t keys[] = {0xAFD39F04u, 0x897FD17Fu, 0x377B6A59u, 0x55033847u,
                           0x750E7825u, 0x7F9B7E20u, 0xDF9FAB59u, 0x59FAEA07u};
  for (uint32_t key : keys) EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
  RegisterLocationModule();
  RegisterLocationModule();
  for (uint32_t key : keys) {
    auto* factory = static_cast<ClassDescriptor*>(FactoryRegistry::Find(gComponentFactoryRegistry, key));
    ASSERT_NE(factory, nullptr) << key;
  }
  UnregisterLocationModule();
  for (uint32_t key : keys) EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
  UnregisterLocationModule();
  for (uint32_t key : keys) EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
}

}  // namespace
