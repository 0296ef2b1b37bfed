/*
 * Exercises a reference that holds one ready effect instance, and a shot launcher built on it,
 * against an effect factory driven by a hub the fixture owns. A trigger launches the held instance
 * and puts a fresh one in its place, so launched effects live on in the factory and advance when
 * Frame runs the hub. Tests therefore take the held instance before they trigger, because
 * afterwards the reference answers with the next one. The fixture starts the arena and the symbol
 * table before the factory and takes them down in the reverse order.
 */
#include "game/effects/effect_ref.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/particles/particle_effect_instance.h"
#include "game/effects/effect_factory.h"
#include "game/effects/particle_target_link.h"
#include "game/interfaces/scene_effects.h"
#include "game/particles/location_particles.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

// The scene's effect records and the particle system's instances are both
// included here: were a class of one to take a name of the other again, this
// unit would stop compiling instead of the client binding one to the other.

namespace {

oMatrix44 Place(float x) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, 0.0f, 0.0f, 1.0f);
  return m;
}

// A link that notes its own deletion.
class WatchedLink final : public EffectTargetLink {
 public:
  // The flag is written from the destructor, so it must outlive the link. It is also the only way
  // to see the deletion, as the link itself can't be read afterwards.
  explicit WatchedLink(bool* deleted) : deleted_(deleted) {}
  ~WatchedLink() override { *deleted_ = true; }
  uint32_t Colour() const override { return 0; }
  oVector4 ScaleA() const override { return oVector4::Zero(); }
  oVector4 ScaleB() const override { return oVector4::Zero(); }
  void SetTransform(const oMatrix44&) override {}
  // Never finished, so a test has to stop the effect that carries this link.
  bool IsFinished() const override { return false; }
  void Stop() override {}

 private:
  bool* deleted_;
};

// Handles made on request and kept until the test ends.
class TrailParticles final : public ILocationParticles {
 public:
  LocationParticle* CreateHandle(const char* effectName, const char* ownerTag) override {
    made.push_back(std::make_unique<LocationParticle>(effectName));
    // The caller gets a handle that already counts one holder, which the shot pair gives up in its
    // Release.
    made.back()->AddHolder();
    tags.emplace_back(ownerTag);
    return made.back().get();
  }
  bool IsEffectAvailable(const char*) const override { return true; }
  void TransferHandle(LocationParticle*, ILocationParticles*) override {}
  void AdoptHandle(LocationParticle*) override {}
  LocationParticleLists* GetHandleLists() override { return nullptr; }

  // Owns the handles whatever their holder count says, so a test can still read a handle whose
  // count has fallen to 0.
  std::vector<std::unique_ptr<LocationParticle>> made;
  std::vector<std::string> tags;
};

class EffectRefTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    factory_ = std::make_unique<EffectFactoryComponent>(nullptr, nullptr);
    factory_->SetHub(&hub_);
    factory_->OnAttached();
    // An effect whose container has no activities: ready at once.
    description_.definitions = none_;
  }
  void TearDown() override {
    // The factory goes while the hub it was given still exists, and the symbol table and arena go
    // last.
    factory_.reset();
    hub_.ReleaseLists();
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
  void Frame(float dt = 0.1f) { hub_.Run(&dt); }
  // The launched instance's followed transform.
  static float FollowedX(const EffectInstance* launched) {
    // Needs an instance that is still alive. Place varies x alone, so this one lane tells which
    // anchor is followed.
    return launched->Driver()->GetTransform()->translation.Lane(0);
  }

  // Declared before the factory and so destroyed after it, since members go in reverse order.
  SubscriberHub hub_;
  std::unique_ptr<EffectFactoryComponent> factory_;
  // A non-null list whose single entry is null. That is different from a description without a
  // list, which disables the reference.
  Ptr32<const uint32_t> none_[1] = {};
  EffectDescription description_;
};

TEST_F(EffectRefTest, EveryTriggerLaunchesTheReadyInstanceAndMakesTheNext) {
  EffectRef ref(factory_.get(), &description_);
  // The constructor has already made this instance, and the reference is its one holder.
  EffectInstance* first = ref.Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Count(), 1);
  EXPECT_TRUE(ref.IsRunning());  // state 2: ready to launch
  EXPECT_TRUE(ref.IsIdle());

  // The returned anchor belongs to the caller, who must release it, as happens at the end of the
  // test.
  EffectAnchor* a = ref.Trigger(Place(1), nullptr);
  EffectInstance* second = ref.Instance();
  EffectAnchor* b = ref.Trigger(Place(2), nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_NE(ref.Instance(), second);
  // Both launched instances run on in the factory, each following its own
  // anchor; the reference holds a third, fresh one.
  EXPECT_EQ(first->Container().GetState(), UpdateListActivityContainer::kRunning);
  EXPECT_EQ(second->Container().GetState(), UpdateListActivityContainer::kRunning);
  // Launching ends the reference's hold, so the two launched instances are listed as unreferenced,
  // while the fresh third one is the only active one.
  EXPECT_EQ(factory_->Unreferenced().size(), 2u);
  EXPECT_EQ(factory_->Active().size(), 1u);
  // The anchor is changed after the launch. The first effect moves to 7 and the second stays at 2,
  // so the matrix is read during the frame and the anchors are not shared.
  a->matrix = Place(7);
  Frame();
  EXPECT_FLOAT_EQ(FollowedX(first), 7.0f);
  EXPECT_FLOAT_EQ(FollowedX(second), 2.0f);
  a->Release();
  b->Release();
}

TEST_F(EffectRefTest, ADisabledReferenceHoldsNothingAndDropsTheTarget) {
  EffectDescription noDefinitions;
  struct Case {
    const char* what;
    bool factory;
    const EffectDescription* description;
  };
  const Case cases[] = {
      {"no description", true, nullptr},
      {"no definitions", true, &noDefinitions},
      {"no factory", false, &description_},
  };
  // Each case takes away a single prerequisite and leaves the others in place.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectRef ref(c.factory ? factory_.get() : nullptr, c.description);
    // Construction made no instance, and an explicit request must not make one either.
    ref.Recreate();
    EXPECT_EQ(ref.Instance(), nullptr);
    EXPECT_FALSE(ref.IsRunning());
    // Idle holds for an empty reference as well as for a ready one; IsRunning is what tells the
    // two apart.
    EXPECT_TRUE(ref.IsIdle());
    bool deleted = false;
    // Trigger takes ownership of the link even when it launches nothing and returns null, so the
    // caller must not delete it.
    EXPECT_EQ(ref.Trigger(Place(0), new WatchedLink(&deleted)), nullptr);
    EXPECT_TRUE(deleted);
  }
  EXPECT_TRUE(factory_->Active().empty());
}

TEST_F(EffectRefTest, TheTargetGoesToTheEffectOnlyWhenTheDescriptionAsksForIt) {
  for (bool withTarget : {true, false}) {
    SCOPED_TRACE(withTarget);
    description_.launchWithTarget = withTarget;
    EffectRef ref(factory_.get(), &description_);
    // Taken before the trigger, because afterwards the reference holds the next instance.
    EffectInstance* launched = ref.Instance();
    bool deleted = false;
    auto* link = new WatchedLink(&deleted);
    EffectAnchor* anchor = ref.Trigger(Place(0), link);
    EXPECT_EQ(deleted, !withTarget);
    ASSERT_NE(launched->Link(), nullptr);  // an empty link stands in
    // Compares addresses only: without a target the link has already been deleted and must not be
    // dereferenced.
    EXPECT_EQ(launched->Link() == link, withTarget);
    // The link writes to a flag local to this pass, so the effect that owns it has to go before
    // the pass ends.
    launched->Stop();
    anchor->Release();
    Frame();
  }
}

TEST_F(EffectRefTest, StopAndReleaseStopsTheHeldInstanceOnceAndEndsRecreation) {
  EffectRef ref(factory_.get(), &description_);
  ASSERT_NE(ref.Instance(), nullptr);
  ref.StopAndRelease();
  EXPECT_EQ(ref.Instance(), nullptr);
  EXPECT_FALSE(ref.IsRunning());
  // Stopped before its release: freed at once, nothing left in the factory.
  EXPECT_TRUE(factory_->Active().empty());
  EXPECT_TRUE(factory_->Unreferenced().empty());
  // After StopAndRelease the reference stays empty for good, even when a new instance is asked
  // for.
  ref.Recreate();
  EXPECT_EQ(ref.Instance(), nullptr);
  ref.StopAndRelease();  // nothing held: nothing to stop
}

TEST_F(EffectRefTest, AReleasedReferenceGivesItsInstanceBack) {
  {
    EffectRef ref(factory_.get(), &description_);
    ASSERT_EQ(factory_->Active().size(), 1u);
  }
  EXPECT_TRUE(factory_->Active().empty());
  ASSERT_EQ(factory_->Unreferenced().size(), 1u);  // never launched: kept until stopped
  // Losing its holder moved the instance to the unreferenced list without stopping it. It takes
  // the factory's deactivation and a frame to empty that list.
  factory_->OnDeactivated();
  Frame();
  EXPECT_TRUE(factory_->Unreferenced().empty());
}

TEST_F(EffectRefTest, AShotMakesItsTrailEmittingAndFollowsTheWeapon) {
  // Without this the trail's link would be deleted at the trigger, and the effect would get an
  // empty link in its place.
  description_.launchWithTarget = true;
  TrailParticles particles;
  ShotEffectLauncher launcher(&particles, factory_.get(), &description_, "Tracer");
  EffectInstance* launched = launcher.Shot().Instance();
  ShotEffectPair shot = launcher.Fire(Place(1));
  ASSERT_EQ(particles.made.size(), 1u);
  LocationParticle* trail = shot.Trail();
  ASSERT_EQ(trail, particles.made[0].get());
  EXPECT_STREQ(trail->effectName.Text(), "Tracer");
  EXPECT_EQ(particles.tags[0], "projectile weapon shot");
  EXPECT_TRUE(trail->emitting);
  // Only the low eight bits are compared, so higher pending bits do not matter here.
  EXPECT_EQ(trail->PendingBits() & 0xFFu, LocationParticle::kEmitting);
  EXPECT_EQ(trail->Holders(), 2);  // the pair's and the effect's link
  auto* link = dynamic_cast<ParticleElementLink*>(launched->Link());
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Handle(), trail);

  // Cleared so that the next check sees only the bits that SetTransform raises.
  trail->dirty.store(0);
  // One call moves both halves of the pair: the trail gets position, orientation and velocity, the
  // anchor gets the matrix.
  shot.SetTransform(Place(4), oVector4(0, 0, 9, 0));
  EXPECT_EQ(trail->PendingBits(),
            uint32_t{LocationParticle::kPosition | LocationParticle::kOrientation | LocationParticle::kVelocity});
  EXPECT_FLOAT_EQ(trail->transform.translation.Lane(0), 4.0f);
  EXPECT_FLOAT_EQ(trail->velocity.Lane(2), 9.0f);
  EXPECT_FLOAT_EQ(shot.Anchor()->matrix.translation.Lane(0), 4.0f);

  trail->dirty.store(0);
  // Release stops the emission and drops the pair's hold, so the count goes from 2 to 1, and it
  // empties both pointers of the pair.
  shot.Release();
  EXPECT_FALSE(trail->emitting);
  EXPECT_EQ(trail->PendingBits(), uint32_t{LocationParticle::kEmitting});
  EXPECT_EQ(trail->Holders(), 1);  // the link's, until the effect goes
  EXPECT_EQ(shot.Trail(), nullptr);
  EXPECT_EQ(shot.Anchor(), nullptr);
  EXPECT_NE(launcher.Shot().Instance(), launched);  // the next shot is ready
  // The launcher holds only its next, ready instance, so the launched one has to be stopped
  // separately. The frame then destroys that effect with its link, which gives up the last hold on
  // the trail.
  launcher.StopAndRelease();
  launched->Stop();
  Frame();
  EXPECT_EQ(trail->Holders(), 0);
}

TEST_F(EffectRefTest, AShotWithoutTrailNameOnlyMovesItsEffect) {
  TrailParticles particles;
  ShotEffectLauncher launcher(&particles, factory_.get(), &description_, "");
  ShotEffectPair shot = launcher.Fire(Place(1));
  EXPECT_TRUE(particles.made.empty());
  EXPECT_EQ(shot.Trail(), nullptr);
  ASSERT_NE(shot.Anchor(), nullptr);
  // The pair has an anchor but no trail, so the move has to work with a null handle.
  shot.SetTransform(Place(3), oVector4::Zero());
  EXPECT_FLOAT_EQ(shot.Anchor()->matrix.translation.Lane(0), 3.0f);
  EXPECT_TRUE(launcher.IsIdle());
}

}  // namespace
