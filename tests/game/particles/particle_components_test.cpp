// The two location components on their own (no owner): what they offer,
// what they read from their data and the module that registers them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "game/particles/activities/particles_module.h"
#include "game/particles/location_particles_component.h"
#include "game/particles/particle_effect_rules_component.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/text/symbol.h"

namespace {

class ParticleComponentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp: the symbol table goes while the arena is still
    // running.
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
};

TEST_F(ParticleComponentsTest, TheLocationComponentOffersItsServiceAndReadsItsShiftByte) {
  uint8_t data[12] = {};
  LocationParticlesComponent component(nullptr, data);
  ServiceRegistry registry;
  component.RegisterInterfaces(registry, false);
  EXPECT_EQ(registry.FindNewest(InterfaceIdFor<ILocationParticles>()),
            static_cast<ILocationParticles*>(&component.Service()));
  // Passing true withdraws the service again, so the lookup falls back to null.
  component.RegisterInterfaces(registry, true);
  EXPECT_EQ(registry.FindNewest(InterfaceIdFor<ILocationParticles>()), nullptr);

  struct Case {
    uint32_t bytes;
    uint8_t value;
    bool follows;
  };
  // The flag is the byte at offset 8, and a nonzero value turns following off. With 8 bytes of
  // data that byte is just out of reach, so the value 1 is ignored and the component follows
  // shifts by default.
  const Case cases[] = {{12, 0, true}, {12, 1, false}, {8, 1, true}, {0, 1, true}};
  for (const Case& c : cases) {
    data[8] = c.value;
    component.SetDataBytes(c.bytes);
    EXPECT_EQ(component.FollowsOriginShifts(), c.follows) << c.bytes << " " << int{c.value};
  }
  EXPECT_STREQ(component.StatisticsValue().Name(), "Particles");
  ReadinessReporter reporter(true);
  EXPECT_TRUE(component.ReadinessPhase3(reporter));
}

TEST_F(ParticleComponentsTest, TheRulesComponentReadsItsSetNameOnlyFromInsideTheArena) {
  auto* block = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(32, 16));
  std::memset(block, 0, 32);
  std::strcpy(reinterpret_cast<char*>(block + 16), "StandInParticleRules");
  ParticleEffectRulesComponent component(nullptr, block);
  ServiceRegistry registry;
  component.RegisterInterfaces(registry, false);
  EXPECT_EQ(registry.FindNewest(InterfaceIdFor<IParticleEffectRules>()),
            static_cast<IParticleEffectRules*>(&component.Rules()));
  struct Case {
    uint32_t offset;
    uint32_t bytes;
    const char* name;
  };
  const uint32_t text = ResourceArena::Get()->OffsetOf(block + 16);
  // The name's slot is the word at bytes 8 to 11, so 12 bytes of data are needed to read it and 8
  // give an empty name. A null slot and one far past the arena also end as an empty name instead
  // of being followed.
  const Case cases[] = {{text, 12, "StandInParticleRules"}, {text, 8, ""}, {0, 12, ""}, {0xFFFFFFF0u, 12, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    std::memcpy(block + 8, &c.offset, 4);
    component.SetDataBytes(c.bytes);
    EXPECT_STREQ(component.RuleSetName().Text(), c.name);
  }
  component.LoadRules(nullptr);  // no context: no rules
  EXPECT_EQ(component.Rules().Size(), 0u);
  ResourceArena::Get()->Free(block);
}

TEST_F(ParticleComponentsTest, TheModuleRegistersTheRuleSetTypeOnceAndItsLastShutDownFreesTheHubLists) {
  // Start-ups are counted: after two of them the first ShutDown leaves the module started and the
  // hub lists in place, and the second one frees them.
  ParticlesModule::StartUp();
  ParticlesModule::StartUp();
  EXPECT_TRUE(ParticlesModule::IsStarted());
  // A rule and a location component leave lists in the two global hubs;
  // they must not outlive the heaps (the process's exit would free them
  // after the memory system has gone).
  {
    ParticleEffectRule rule(std::vector<ParticleRulePoint>{{10.0f, {1.0f, 1.0f, 1.0f}}});
    uint8_t data[12] = {};
    LocationParticlesComponent component(nullptr, data);
    component.OnSecondaryOn();
    component.OnSecondaryOff();
  }
  // Both objects are already destroyed here, yet the hubs are not empty: IsEmpty speaks of the
  // lists a hub holds, which outlast the subscribers that caused them.
  EXPECT_FALSE(gParticleDistanceRuleHub.IsEmpty());
  EXPECT_FALSE(gParticleRestartHub.IsEmpty());
  ParticlesModule::ShutDown();
  EXPECT_TRUE(ParticlesModule::IsStarted());
  EXPECT_FALSE(gParticleDistanceRuleHub.IsEmpty());
  ParticlesModule::ShutDown();
  EXPECT_FALSE(ParticlesModule::IsStarted());
  EXPECT_TRUE(gParticleDistanceRuleHub.IsEmpty());
  EXPECT_TRUE(gParticleRestartHub.IsEmpty());
}

}  // namespace
