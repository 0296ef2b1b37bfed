/*
 * Exercises the loading of body-class effects, first through the bare cache and then through the
 * component that wraps it. A request for an effect that is not loaded returns null and queues the
 * name, a later step loads it, and the next request returns it. The bare-cache tests call Step
 * themselves, while the component tests drive it through frames of a small object world. That
 * world needs its pieces built and torn down in a fixed order, and its component needs a pass
 * device before the first frame.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/graphics_manager.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/interface_names.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/bodytextures/astro_effect_cache.h"
#include "galaxy/bodytextures/body_class_table.h"
#include "galaxy/bodytextures/generator_effect_cache.h"
#include "galaxy/bodytextures/noise_report.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_definition.h"
#include "src/core/text/symbol.h"
#include "tests/galaxy/bodytextures/body_class_fixture.h"

namespace noise_test {
namespace {

using EffectCacheTest = BodyClassTest;

TEST_F(EffectCacheTest, EveryClassKeyLoadsItsOwnEffectAndOtherNamesNone) {
  for (uint32_t i = 0; i < kBodyClassCount; ++i) {
    const char* key = BodyClassTable()[i].key;
    SCOPED_TRACE(key);
    o3dxEffect* effect = AstroEffectCache::LoadEmbeddedEffect(pass, key);
    ASSERT_NE(effect, nullptr);
    const auto& techniques = effect->Definition()->Techniques();
    // This stops the test on a mismatch, because index 10 is read below.
    ASSERT_EQ(techniques.size(), 11u);
    EXPECT_EQ(std::string(techniques[0].name), std::string(key) + "Generator_HeightVertical");
    EXPECT_EQ(std::string(techniques[10].name), std::string(key) + "Generator_HeightcolouremissiveCompositeVertical");
    // The loader hands the caller a reference to let go, unlike GetEffect further down, which adds
    // none.
    effect->Release();
  }
  // Names are matched with their case: Star_G is a class that can be queued, but star_G loads
  // nothing.
  for (const char* name : {"", "Planet", "star_G"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(AstroEffectCache::LoadEmbeddedEffect(pass, name), nullptr);
  }
  EXPECT_EQ(AstroEffectCache::LoadEmbeddedEffect(pass, nullptr), nullptr);
}

TEST_F(EffectCacheTest, ANameIsQueuedOnceAndLoadedByTheNextStep) {
  EXPECT_EQ(cache->GetEffect("Star_K"), nullptr);
  EXPECT_EQ(cache->GetEffect("Star_K"), nullptr);
  EXPECT_EQ(cache->GetEffect("Star_G"), nullptr);
  // The repeated request for Star_K adds no second entry, and the names keep the order in which
  // they were first asked for.
  ASSERT_EQ(cache->Pending(), (std::vector<std::string>{"Star_K", "Star_G"}));
  cache->Step(pass);
  EXPECT_EQ(cache->Pending(), (std::vector<std::string>{"Star_G"})) << "one load per step";
  o3dxEffect* k = cache->GetEffect("Star_K");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->RefCount(), 1) << "no reference for the caller";
  EXPECT_EQ(cache->Pending().size(), 1u) << "a loaded name is not queued again";
}

TEST_F(EffectCacheTest, PreloadingWalksTheListOneAFrameAfterThePendingNames) {
  EXPECT_EQ(cache->GetEffect("MissedNoise"), nullptr);  // the last of the list, asked first
  std::vector<std::string> order;
  // The 60 frames are only an upper bound, since the loop normally ends at the first frame that
  // loads nothing. The bound has to exceed the number of classes, or order comes out short.
  for (int frame = 0; frame < 60; ++frame) {
    const uint32_t before = cache->LoadedCount();
    cache->RequestPreloadStep();
    cache->Step(pass);
    if (cache->LoadedCount() == before) break;
    // With one load per frame, at most one held key is missing from order, so appending it keeps
    // the true load order.
    for (uint32_t i = 0; i < kBodyClassCount; ++i) {
      const char* key = kGeneratorClassList[i];
      if (cache->Holds(key) && std::find(order.begin(), order.end(), key) == order.end()) order.push_back(key);
    }
    EXPECT_EQ(cache->LoadedCount(), before + 1) << "one effect per frame";
  }
  ASSERT_EQ(order.size(), kBodyClassCount);
  EXPECT_EQ(order[0], "MissedNoise") << "the pending name first";
  // The list is shifted by one place because its last name was loaded out of turn: order[1] is
  // list entry 0, order[2] is entry 1, and so on.
  for (uint32_t i = 1; i < kBodyClassCount; ++i) EXPECT_EQ(order[i], kGeneratorClassList[i - 1]);
  EXPECT_FALSE(cache->PreloadNext(pass)) << "preloading has ended";
  EXPECT_EQ(cache->PreloadCursor(), kBodyClassCount);
}

TEST_F(EffectCacheTest, AFailingNameMovesBackAndANameOfNoClassIsRefusedOnce) {
  ReportLines lines;
  ScopedNoiseReportSink sink(&lines);
  EXPECT_EQ(cache->GetEffect("Planet"), nullptr);
  EXPECT_EQ(cache->GetEffect("Planet"), nullptr);
  // A name of no class never enters the queue, and asking twice still gives a single report line.
  EXPECT_TRUE(cache->Pending().empty());
  ASSERT_EQ(lines.lines.size(), 1u);
  EXPECT_NE(lines.lines[0].find("Planet"), std::string::npos);

  cache->GetEffect("Star_A");
  cache->GetEffect("Star_B");
  NoisePassDevice broken = pass;
  // Only the copy loses its effects, so the fixture's own device can still load both names in the
  // steps below.
  broken.effects = nullptr;  // nothing can be made
  EXPECT_FALSE(cache->ResolvePending(broken));
  // Star_A was at the front, failed and went to the back, so a name that keeps failing does not
  // block those behind it.
  EXPECT_EQ(cache->Pending(), (std::vector<std::string>{"Star_B", "Star_A"}));
  cache->Step(pass);
  EXPECT_TRUE(cache->Holds("Star_B")) << "the name behind the failed one loads";
  cache->Step(pass);
  EXPECT_TRUE(cache->Holds("Star_A"));
}

// --- The component ---------------------------------------------------------------------------------

// A graphics manager that only answers the rendering objects the cache
// uses: nothing, so the test gives the component its pass device.
class EffectCacheWorld : public BodyClassTest {
 protected:
  // Each object is built over the one before it: the context, then the system, then the factory.
  // The component class is registered before a prototype asks for it by key.
  void SetUp() override {
    BodyClassTest::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(GeneratorEffectCache::Register(GeneratorEffectCache::kPoolSize));
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
  }
  void TearDown() override {
    // A test that never made a root has nothing to kill. Otherwise frames run until the system has
    // no objects left, at most 200, so that the root goes while the system still exists.
    if (root_.IsSet()) {
      root_.KillObject(0);
      for (int i = 0; i < 200 && system_->ObjectCount() != 0; ++i) Frame();
      root_.Reset();
    }
    // The order of SetUp is reversed, and the class is unregistered only once the factory and
    // system are gone.
    factory_.reset();
    system_.reset();
    context_.reset();
    GeneratorEffectCache::Unregister();
    oSymbolTable::ReleaseGlobal();
    BodyClassTest::TearDown();
  }
  // Builds an object with this one component, runs passes until it is live and then gives it the
  // pass device. The result is null if the handle finds no object, so callers check it.
  GeneratorEffectCache* MakeRoot() {
    prototype_ = std::make_unique<ObjectPrototype>("Root");
    EXPECT_TRUE(prototype_->AddComponentByKey(GeneratorEffectCache::kClassKey, nullptr, 0));
    root_ = factory_->CreateFromPrototype(*prototype_, true, GameObjectHandle());
    GameObject* object = GameObject::FromHandle(root_);
    if (object == nullptr) return nullptr;
    object->GoLive();
    for (int i = 0; i < 50 && !root_.IsLive(); ++i) system_->RunPass(0.016f);
    // The cast relies on the prototype having been given only this component.
    auto* component = static_cast<GeneratorEffectCache*>(object->Components()[0]);
    component->SetPassDevice(pass);
    return component;
  }
  // Runs the object pass first and then the frame hub. MakeRoot runs object passes alone, so the
  // hub is first run by a test's own frames, when the device is already set.
  void Frame() {
    float dt = 0.016f;
    system_->RunPass(dt);
    gFrameUpdateHub.Run(&dt);
  }

  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::unique_ptr<ObjectPrototype> prototype_;
  GameObjectHandle root_;
};

TEST_F(EffectCacheWorld, TheComponentOffersTheCacheAndStepsItOnceAFrame) {
  GeneratorEffectCache* component = MakeRoot();
  ASSERT_NE(component, nullptr);
  EXPECT_TRUE(component->Subscribed());
  GameObject* object = GameObject::FromHandle(root_);
  auto* offered = static_cast<IGeneratorEffectCache*>(object->LookupInterface(InterfaceIdFor<IGeneratorEffectCache>()));
  // The component is converted to the interface type before comparing, because a base class may
  // lie at a different address within the object.
  ASSERT_EQ(offered, static_cast<IGeneratorEffectCache*>(component));
  // The first request only queues the name, and the frame that follows loads it.
  EXPECT_EQ(offered->GetEffect("Rocky_None_Master"), nullptr);
  Frame();
  EXPECT_NE(offered->GetEffect("Rocky_None_Master"), nullptr);
  // Preload steps only when asked: one class per frame.
  const uint32_t before = component->Loader()->LoadedCount();
  Frame();
  EXPECT_EQ(component->Loader()->LoadedCount(), before);
  component->RequestPreloadStep();
  Frame();
  EXPECT_EQ(component->Loader()->LoadedCount(), before + 1);
  EXPECT_TRUE(component->Loader()->Holds(kGeneratorClassList[0]));
}

}  // namespace
}  // namespace noise_test
