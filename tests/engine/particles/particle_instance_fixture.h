// Effects written by the particle writer, loaded into the resource arena
// and fixed up, with a manager, a block pool, a seeded generator and a
// name table the instances resolve their child effects in.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/particles/particle_effect.h"
#include "engine/particles/particle_effect_instance.h"
#include "engine/particles/particle_manager.h"
#include "engine/particles/particle_system.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/memory/resource_arena.h"
#include "tools/particlewriter/particle_writer.h"

class ParticleInstanceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    SimdRandom::SetSeed(7);
    Particles::StartUp(256 * 3104, nullptr, 0);
    Particles::SetEffectFinder(&Find);
    gEffects.clear();
    manager_ = new ParticleManager;
  }
  void TearDown() override {
    for (ParticleEffectInstance* i : owned_) {
      if (!i->released) manager_->ReleaseInstance(i);
    }
    delete manager_;
    Particles::SetEffectFinder(nullptr);
    Particles::ShutDown();
    for (void* p : arena_) ResourceArena::Get()->Free(p);
    ResourceArena::Stop();
  }

  static const ParticleEffectHeader* Find(ResourceObject*, const char* name) {
    auto it = gEffects.find(name);
    return it != gEffects.end() ? it->second : nullptr;
  }

  // A continuous emitter of rate particles per second, one batch of one
  // material whose particles live `life` seconds.
  static ParticleEffectSource Simple(float rate, float life = 10.0f) { return OneEmitterEffectSource(rate, life); }

  // An effect with no emitter: finished from the start.
  static ParticleEffectSource Empty() {
    ParticleEffectSource s;
    s.materials = Simple(0).materials;
    return s;
  }

  const ParticleEffectHeader* Load(const ParticleEffectSource& source, const char* name = nullptr) {
    ParticleEffectImage image;
    std::string why;
    EXPECT_TRUE(WriteParticleEffect(source, &image, &why)) << why;
    PlacedParticleEffect placed;
    oStringA message;
    EXPECT_TRUE(PlaceParticleEffect(image, name, &placed, &message)) << message.Text();
    arena_.push_back(placed.block);
    arena_.push_back(placed.header);
    if (name != nullptr) gEffects[name] = placed.header;
    return placed.header;
  }

  ParticleEffectInstance* Create(const ParticleEffectHeader* header) {
    auto* i = new ParticleEffectInstance(manager_, header, nullptr, nullptr, nullptr);
    owned_.push_back(i);
    return i;
  }

  // Gives i up to the manager; it is destroyed at the next finalisation.
  void Release(ParticleEffectInstance* i) {
    owned_.erase(std::find(owned_.begin(), owned_.end(), i));
    manager_->ReleaseInstance(i);
  }

  static uint32_t Children(const ParticleEffectInstance* i) {
    uint32_t n = 0;
    for (const ParticleEffectInstance* c = i->firstChild; c != nullptr; c = c->next) ++n;
    return n;
  }

  static inline std::map<std::string, const ParticleEffectHeader*> gEffects;
  ParticleManager* manager_ = nullptr;
  std::vector<ParticleEffectInstance*> owned_;
  std::vector<void*> arena_;
};
