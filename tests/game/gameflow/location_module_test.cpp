// The locations' module registers its component factories under their
// class keys and the hand-off's pinned setter under its property key,
// counted, and removes them again with the last shutdown.
#include "game/gameflow/location_module.h"

#include <gtest/gtest.h>

#include "engine/objects/component_type.h"
#include "engine/objects/setup_handler.h"
#include "src/core/app/factory_registry.h"

namespace {

TEST(LocationModule, RegistersTheFactoriesByClassKeyUntilTheLastShutdown) {
  const uint32_t keys[] = {0xAFD39F04u, 0x897FD17Fu, 0x377B6A59u, 0x55033847u, 0x750E7825u,
                           0x7F9B7E20u, 0xDF9FAB59u, 0x59FAEA07u, 0x485E726Bu, 0x61A26640u};
  constexpr uint32_t kPinnedSetter = 0x3F694389u;
  EXPECT_EQ(FindSetupHandler(kPinnedSetter), nullptr);
  for (uint32_t key : keys) EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
  RegisterLocationModule();
  RegisterLocationModule();
  for (uint32_t key : keys) {
    auto* factory = static_cast<ClassDescriptor*>(FactoryRegistry::Find(gComponentFactoryRegistry, key));
    ASSERT_NE(factory, nullptr) << key;
  }
  EXPECT_NE(FindSetupHandler(kPinnedSetter), nullptr);
  UnregisterLocationModule();
  for (uint32_t key : keys) EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
  UnregisterLocationModule();
  for (uint32_t key : keys) EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
  EXPECT_EQ(FindSetupHandler(kPinnedSetter), nullptr);
}

}  // namespace
