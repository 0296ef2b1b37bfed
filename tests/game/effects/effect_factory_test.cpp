/*
 * Checks how effect instances and container drivers live and end in a factory stepped through a
 * SubscriberHub, and separately the motion of a thrown transform. The fixture attaches the factory
 * to its own hub, and frames pass only when a test calls Frame. The instance counter and the
 * factory's lists then show whether an instance is held, released but kept, or destroyed. Two
 * small fakes stand at the ends: a link that records matrices pushed to it, and a placed object
 * whose matrix is read.
 */
#include "game/effects/effect_factory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/objects/readiness_reporter.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

oMatrix44 At(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

// A link that records the transforms pushed into it and finishes when told.
class RecordingLink final : public EffectTargetLink {
 public:
  // The flag is polled through the pointer at each IsFinished call, so it must outlive the link.
  explicit RecordingLink(bool* finished) : finished_(finished) {}
  uint32_t Colour() const override { return 0; }
  oVector4 ScaleA() const override { return oVector4::Zero(); }
  oVector4 ScaleB() const override { return oVector4::Zero(); }
  void SetTransform(const oMatrix44& m) override { last = m; }
  bool IsFinished() const override { return *finished_; }
  void Stop() override { stops += 1; }
  oMatrix44 last = oMatrix44::Identity();
  int stops = 0;

 private:
  bool* finished_;
};

TEST(ThrownTransformDriverTest, SpinsAboutItsAxisAndFliesOn) {
  struct Case {
    oVector4 axis;
    float spin;
    float row0[3];
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each start orientation is the identity, so row0 is simply where the x axis ends up. The first
  // axis has length 2, yet a quarter turn must still give (0, 1, 0): the axis length must not
  // scale the angle.
  const Case cases[] = {
      {oVector4(0, 0, 2, 0), 3.14159265f / 2.0f, {0, 1, 0}},  // a quarter turn in one second
      {oVector4(0, 0, 1, 0), 0.0f, {1, 0, 0}},                // no spin: the orientation stays
      {oVector4(0, 0, 0, 0), 1.0f, {1, 0, 0}},                // no axis: no spin
      {oVector4(nan, 0, 1, 0), 1.0f, {1, 0, 0}},              // an axis not a number: no spin
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spin);
    ThrownTransformDriver d(At(1, 2, 3), oVector4(10, 0, -4, 0), c.axis, c.spin);
    // Four steps of 0.25 add up to exactly one second, so x goes from 1 to 1 + 10 = 11 and z from
    // 3 to 3 - 4 = -1, whether or not the case spins.
    for (int k = 0; k < 4; ++k) d.Advance(0.25f);
    const oMatrix44& m = *d.GetTransform();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.rows[0].Lane(i), c.row0[i], 1e-5f) << i;
    EXPECT_FLOAT_EQ(m.translation.Lane(0), 11.0f);
    EXPECT_FLOAT_EQ(m.translation.Lane(2), -1.0f);
    EXPECT_FLOAT_EQ(m.translation.Lane(3), 1.0f);
  }
}

class EffectFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    factory_ = std::make_unique<EffectFactoryComponent>(nullptr, nullptr);
    factory_->SetHub(&hub_);
    factory_->OnAttached();
  }
  // The factory goes first because it was given a pointer to hub_; the symbol table and the arena,
  // started before it was built, are shut down after it.
  void TearDown() override {
    factory_.reset();
    hub_.ReleaseLists();
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
  // The factory gets the address of created_, which rises to 1 on creation and is back at 0 once
  // the instance is destroyed.
  EffectInstance* Make() { return factory_->CreateInstance(nullptr, 0, nullptr, 0, &created_); }
  void Frame(float dt = 0.1f) { hub_.Run(&dt); }

  SubscriberHub hub_;
  std::unique_ptr<EffectFactoryComponent> factory_;
  int32_t created_ = 0;
};

TEST_F(EffectFactoryTest, AnInstanceReleasedBeforeItsLaunchWaitsUntilItIsStopped) {
  EffectInstance* i = Make();
  EXPECT_EQ(created_, 1);
  EXPECT_TRUE(i->IsReady());
  i->Release();
  ASSERT_EQ(factory_->Unreferenced().size(), 1u);
  Frame();
  EXPECT_EQ(factory_->Unreferenced().size(), 1u);  // ready, not running: nobody stops it
  factory_->OnDeactivated();
  Frame();
  EXPECT_TRUE(factory_->Unreferenced().empty());
  EXPECT_EQ(created_, 0);
}

TEST_F(EffectFactoryTest, ALaunchedInstanceFollowsItsSharedTransformAndGoesOnceItsLinkFinishes) {
  bool finished = false;
  EffectInstance* i = Make();
  // The link is handed to Launch and not deleted here, so its record is read only while the
  // instance is still alive.
  auto* link = new RecordingLink(&finished);
  SharedTransform* shared = i->Launch(At(1, 0, 0), link);
  EXPECT_EQ(i->Container().GetState(), UpdateListActivityContainer::kRunning);
  EXPECT_EQ(factory_->GetTargetLink(&i->Container()), link);
  shared->matrix = At(5, 0, 0);
  Frame();
  EXPECT_FLOAT_EQ(link->last.translation.Lane(0), 5.0f);
  i->Release();  // still running, the link not finished: kept and advanced
  // After the release the lookup gives null, but the link is still fed: the next frame must bring
  // it x = 6.
  EXPECT_EQ(factory_->GetTargetLink(&i->Container()), nullptr);
  EXPECT_NE(factory_->GetTransformDriver(&i->Container()), nullptr);
  shared->matrix = At(6, 0, 0);
  Frame();
  EXPECT_FLOAT_EQ(link->last.translation.Lane(0), 6.0f);
  EXPECT_EQ(created_, 1);
  finished = true;
  Frame();  // stopped, then destroyed once its container has stopped
  Frame();
  EXPECT_TRUE(factory_->Unreferenced().empty());
  EXPECT_EQ(created_, 0);
  // The test holds its own reference to the shared transform, which stays valid after the instance
  // is gone until this call.
  shared->Release();
}

TEST_F(EffectFactoryTest, WithoutTargetOnlyAnExplicitStopEndsAnUnreferencedInstance) {
  EffectInstance* i = Make();
  // With a null link nothing can report that the effect has finished, so frames alone do not end
  // it.
  i->LaunchStatic(At(0, 0, 0), nullptr);
  i->Release();
  for (int k = 0; k < 3; ++k) Frame();
  // A fatal check, because the next line indexes element 0.
  ASSERT_EQ(factory_->Unreferenced().size(), 1u);
  factory_->Unreferenced()[0]->Stop();
  Frame();
  EXPECT_TRUE(factory_->Unreferenced().empty());
}

TEST_F(EffectFactoryTest, AnInstanceStoppedBeforeItStartsIsFreedAtItsRelease) {
  EffectInstance* i = Make();
  i->Stop();
  i->Stop();  // once only
  EXPECT_EQ(i->Container().GetState(), UpdateListActivityContainer::kStopped);
  // No frame runs after this: the container is already stopped, so the release itself must free
  // the instance.
  i->Release();
  EXPECT_TRUE(factory_->Unreferenced().empty());
  EXPECT_TRUE(factory_->Active().empty());
  EXPECT_EQ(created_, 0);
}

TEST_F(EffectFactoryTest, TheLastPhaseWaitsForHeldAndUnfinishedInstances) {
  EffectInstance* held = Make();
  ReadinessReporter reporter(true);
  EXPECT_FALSE(factory_->ReadinessPhase4(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for container 'm_activeElements' with 1 element.");
  held->LaunchStatic(At(0, 0, 0), nullptr);
  held->Release();
  // A fresh reporter for each call keeps the compared text to that call's message alone.
  ReadinessReporter second(true);
  EXPECT_FALSE(factory_->ReadinessPhase4(second));
  EXPECT_STREQ(second.Text().Text(), "Waiting for container 'm_unreferencedElements' with 1 element.");
  factory_->OnDeactivated();
  ReadinessReporter third(true);
  // No frame runs between the deactivation and this call, so the phase must pass without another
  // hub run.
  EXPECT_TRUE(factory_->ReadinessPhase4(third));
}

namespace effect_factory_test {

// An object's placed transform that the test moves.
class Placed final : public IPhysicalTransform {
 public:
  const oMatrix44* GetTransform() const override { return &matrix; }
  void SetTransform(const oMatrix44& transform) override { matrix = transform; }
  oMatrix44 matrix = oMatrix44::Identity();
};

}  // namespace effect_factory_test

// A component's container has no instance: the factory hands out the driver
// its component gave it, which reads the object's placed transform at every
// use, until the container is removed; a container given none has none.
TEST_F(EffectFactoryTest, AComponentContainerFollowsItsObjectThroughTheDriverItWasGiven) {
  effect_factory_test::Placed placed;
  ToggleableActivityContainer container(nullptr, &hub_, "Trail", oSymbol());
  ToggleableActivityContainer other(nullptr, &hub_, "Other", oSymbol());
  factory_->AddContainerDriver(&container, std::make_unique<ObjectTransformDriver>(&placed));
  EffectTransformDriver* driver = factory_->GetTransformDriver(&container);
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(factory_->GetTransformDriver(&other), nullptr);
  placed.SetTransform(At(1.0f, 2.0f, 3.0f));
  Frame();
  EXPECT_FLOAT_EQ(driver->GetTransform()->translation.Lane(1), 2.0f);
  // No frame runs before the next check, so a matrix cached per frame would still give z = 3.
  placed.SetTransform(At(4.0f, 5.0f, 6.0f));
  EXPECT_FLOAT_EQ(driver->GetTransform()->translation.Lane(2), 6.0f);  // read through, not copied
  // An object with nothing placed gives the identity.
  ObjectTransformDriver unplaced(nullptr);
  EXPECT_FLOAT_EQ(unplaced.GetTransform()->translation.Lane(3), 1.0f);
  EXPECT_FLOAT_EQ(unplaced.GetTransform()->rows[0].Lane(0), 1.0f);
  // The container is a local that dies before TearDown destroys the factory, so its entry is
  // removed while the pointer is still valid.
  factory_->RemoveContainerDriver(&container);
  EXPECT_EQ(factory_->GetTransformDriver(&container), nullptr);
}

}  // namespace
