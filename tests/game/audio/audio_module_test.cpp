// The audio module's registration: counted, its component types and
// activities found by the class keys of their names (or their own keys)
// and the "mix" resource
// kind registered only while a registration is in force.
#include <gtest/gtest.h>

#include <iterator>

#include "engine/activities/activity_type.h"
#include "game/audio/audio_module.h"
#include "src/core/app/factory_registry.h"
#include "src/core/resource/resource_type_info.h"

namespace {

TEST(AudioModuleTest, RegistrationsAreCountedAndTheLastOneRemovesTheTypes) {
  // The condition context keeps its own key; the others have their names'.
  // So do the mixer helpers and the mix focus with its directory.
  const uint32_t keys[] = {ClassKeyOf("AudioService"),
                           ClassKeyOf("AudioEventCallbackRegistry"),
                           0xA8A098D9u,
                           0x9E39AD80u,  // the condition context's companion
                           0xE1C541BCu,
                           0x2CD3C360u,
                           0x753F7426u,
                           0x5652FFA0u,
                           0x8EF3B72Cu,   // the emitter manager
                           0x13A85150u,   // the emitter library
                           0x9D24B750u,   // the one-shot player
                           0xDB2ECA58u,   // the reverb manager
                           0xA2707EDAu,   // the reverb zones
                           0x67171C56u,   // the atmospheric mix
                           0x10CFE54Fu,   // the ambience
                           0x47FB1689u,   // the stellar ambience
                           0xA8CDD7BCu};  // the galaxy map's sound
  // The activities under their keys.
  const uint32_t activities[] = {0x27130DBFu, 0x669BE456u, 0xE47B17A6u, 0x1D7B72CDu, 0x9071572Au,
                                 0xB86377BAu, 0xE43A227Bu, 0xBC48CEBBu, 0x31624BF6u, 0xABE1CE65u,
                                 0x5975550Bu, 0x3074408Du, 0x46A830E4u,  // the collision sound
                                 0x206FC09Bu};                           // the galaxy map's sound
  const int all = static_cast<int>(std::size(keys) + std::size(activities));
  auto registered = [&keys, &activities] {
    int found = 0;
    for (uint32_t key : keys) {
      if (FactoryRegistry::Find(gComponentFactoryRegistry, key) != nullptr) ++found;
    }
    for (uint32_t key : activities) {
      if (FindActivityFactory(key) != nullptr) ++found;
    }
    return found;
  };
  UnregisterAudioModule();  // none in force: nothing happens
  EXPECT_EQ(AudioModuleUseCount(), 0u);
  EXPECT_EQ(registered(), 0);
  EXPECT_EQ(AudioMixSchemeType(), nullptr);
  RegisterAudioModule();
  RegisterAudioModule();
  EXPECT_EQ(AudioModuleUseCount(), 2u);
  EXPECT_EQ(registered(), all);
  ASSERT_NE(AudioMixSchemeType(), nullptr);
  EXPECT_STREQ(AudioMixSchemeType()->TypeName().Text(), "AudioMixScheme");
  EXPECT_STREQ(AudioMixSchemeType()->Tag().Text(), "mix");
  UnregisterAudioModule();
  EXPECT_EQ(registered(), all);
  EXPECT_NE(AudioMixSchemeType(), nullptr);
  UnregisterAudioModule();
  EXPECT_EQ(AudioModuleUseCount(), 0u);
  EXPECT_EQ(registered(), 0);
  EXPECT_EQ(AudioMixSchemeType(), nullptr);
}

}  // namespace
