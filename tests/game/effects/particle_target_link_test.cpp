/*
 * Checks a link through which an effect reads and steers one element of a particle instance, and
 * the constructor that builds the handle and the link from a definition. The link reaches the
 * instance through a counted handle and reports changes by raising pending bits on it. No service
 * advances the handle in the first test, so the test swaps instances and clears the bits itself.
 * The symbol table is acquired before the base fixture starts and released after it has ended.
 */
#include "game/effects/particle_target_link.h"

#include "engine/particles/particle_effect_instance.h"
#include "game/particles/location_particle_service.h"
#include "src/core/text/symbol.h"
#include "tests/engine/particles/particle_instance_fixture.h"

namespace {

class ParticleTargetLinkTest : public ParticleInstanceFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ParticleInstanceFixture::SetUp();
    Load(Simple(10), "Puff");
  }
  void TearDown() override {
    manager_->CompleteFrame();
    manager_->PostAdvance();
    ParticleInstanceFixture::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  ParticleEffectInstance* NewInstance() {
    return new ParticleEffectInstance(manager_, gEffects["Puff"], nullptr, nullptr, nullptr);
  }
};

TEST_F(ParticleTargetLinkTest, TheElementGivesColourScalesAndTheFinishedState) {
  auto* h = new LocationParticle("Puff");
  {
    // The inner scope ends the links before the holder count is checked and the handle destroyed.
    ParticleElementLink link(h, "Main");
    EXPECT_EQ(link.Colour(), 0u);  // no instance: no element
    EXPECT_FALSE(link.IsFinished());
    h->instance = NewInstance();
    // Goes up together with each new instance, as the link uses it to notice that its element must
    // be looked up again.
    h->instancesCreated = 1;
    EmitterState& e = h->instance->emitters[0];
    const uint8_t rgba[4] = {0x11, 0x22, 0x33, 0x44};
    std::memcpy(e.key.colour, rgba, 4);
    e.key.unusedVector[0] = 50.0f;
    e.key.unusedVector[1] = 250.0f;
    // The bytes are stored as red, green, blue, alpha, and the result has alpha on top: 11 22 33
    // 44 becomes 44 11 22 33.
    EXPECT_EQ(link.Colour(), 0x44112233u);
    // The stored values are percentages: 50 gives 0.5 and 250 gives 2.5, in lane 0 only.
    EXPECT_FLOAT_EQ(link.ScaleA().Lane(0), 0.5f);
    EXPECT_FLOAT_EQ(link.ScaleB().Lane(0), 2.5f);
    EXPECT_EQ(link.ScaleA().Lane(1), 0.0f);
    EXPECT_TRUE(link.IsFinished());  // stopped, no live particles
    h->instance->Start();
    EXPECT_FALSE(link.IsFinished());

    // A restart drops the element until the next instance; a new instance
    // (its generation) is looked up again.
    h->Raise(LocationParticle::kRestart);
    EXPECT_EQ(link.Element(), nullptr);
    // While the restart is pending the link gives no element, so the bit has to be cleared before
    // the lookup below.
    h->dirty.store(0);
    // The old instance stays alive until the new element has been found, so the two can't share an
    // address and a stale pointer would be noticed.
    ParticleEffectInstance* old = h->instance;
    h->instance = NewInstance();
    h->instancesCreated = 2;
    EXPECT_EQ(link.Element(), &h->instance->emitters[0]);
    manager_->ReleaseInstance(old);

    // An element name the effect lacks gives null and colour 0, the same as having no instance.
    ParticleElementLink unknown(h, "Nothing");
    EXPECT_EQ(unknown.Element(), nullptr);
    EXPECT_EQ(unknown.Colour(), 0u);

    h->dirty.store(0);
    link.SetTransform(oMatrix44::Identity());
    EXPECT_EQ(h->PendingBits(), uint32_t{LocationParticle::kPosition | LocationParticle::kOrientation});
    h->emitting = true;
    link.Stop();
    EXPECT_FALSE(h->emitting);
    EXPECT_NE(h->PendingBits() & LocationParticle::kEmitting, 0u);
  }
  EXPECT_EQ(h->Holders(), 0);
  h->Destroy();
}

TEST_F(ParticleTargetLinkTest, TheConstructorMakesAPlacedEmittingHandle) {
  LocationParticleService service([] { return 0; });
  auto* block = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(64, 16));
  arena_.push_back(block);
  // The names follow the four leading words, 8 bytes apart, which leaves room for "Puff" and its
  // terminator. Words 0 and 1 hold their arena offsets: effect first, then element.
  char* text = reinterpret_cast<char*>(block + 4);
  std::strcpy(text, "Puff");
  std::strcpy(text + 8, "Main");
  block[0] = ResourceArena::Get()->OffsetOf(text);
  block[1] = ResourceArena::Get()->OffsetOf(text + 8);
  ParticleDriverConstructor c;
  // Without a handle there is nothing to link to, so the result is null.
  EXPECT_EQ(c.MakeLink(), nullptr);
  c.particles = &service;
  c.Construct(oVector4::Zero(), oMatrix44::Identity());  // no definition: nothing
  EXPECT_FALSE(c.handle);
  c.definition = block;
  oMatrix44 at = oMatrix44::Identity();
  at.translation = oVector4(3, 0, 0, 1);
  // The velocity comes first and the placement second; the checks below find y = 1 in the one and
  // x = 3 in the other.
  c.Construct(oVector4(0, 1, 0, 0), at);
  ASSERT_TRUE(c.handle);
  EXPECT_STREQ(c.handle->effectName.Text(), "Puff");
  EXPECT_STREQ(c.elementName.Text(), "Main");
  EXPECT_TRUE(c.handle->emitting);
  EXPECT_FLOAT_EQ(c.handle->transform.translation.Lane(0), 3.0f);
  EXPECT_FLOAT_EQ(c.handle->velocity.Lane(1), 1.0f);
  std::unique_ptr<EffectTargetLink> link(c.MakeLink());
  ASSERT_NE(link, nullptr);
  // One hold is the constructor's own and one is the link's, and both are given up while the
  // service still exists.
  EXPECT_EQ(c.handle->Holders(), 2);
  link.reset();
  c.handle.Reset();
}

}  // namespace
