// The audio module's registration: counted, its component types found by
// the class keys of their names only while a registration is in force.
#include <gtest/gtest.h>

#include "game/audio/audio_module.h"
#include "src/core/app/factory_registry.h"

namespace {

TEST(AudioModuleTest, RegistrationsAreCountedAndTheLastOneRemovesTheTypes) {
  // The condition context keeps its own key; the others have their names'.
  const uint32_t keys[] = {ClassKeyOf("AudioService"), ClassKeyOf("AudioEventCallbackRegistry"), 0xA8A098D9u};
  auto registered = [&keys] {
    int found = 0;
    for (uint32_t key : keys) {
      if (FactoryRegistry::Find(gComponentFactoryRegistry, key) != nullptr) ++found;
    }
    return found;
  };
  UnregisterAudioModule();  // none in force: nothing happens
  EXPECT_EQ(AudioModuleUseCount(), 0u);
  EXPECT_EQ(registered(), 0);
  RegisterAudioModule();
  RegisterAudioModule();
  EXPECT_EQ(AudioModuleUseCount(), 2u);
  EXPECT_EQ(registered(), 3);
  UnregisterAudioModule();
  EXPECT_EQ(registered(), 3);
  UnregisterAudioModule();
  EXPECT_EQ(AudioModuleUseCount(), 0u);
  EXPECT_EQ(registered(), 0);
}

}  // namespace
