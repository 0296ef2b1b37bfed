// "ToggleableActivityContainer" items through the object writer: the
// stand-in item "StandInMuzzle" holds in its data the container of that
// name, which the container reads as the game does (found by the item's
// name, its definition bounded by the loaded block) and makes its one
// FireStaticVFXActivity from; sources the reader could not use are refused
// when the pack is written.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/activities/activity_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "game/effects/fire_static_vfx_activity.h"
#include "game/effects/toggleable_activity_container.h"
#include "game/effects/toggleable_container_component.h"
#include "game/effects/vfx_module.h"
#include "game/effects/vfx_render_activities.h"
#include "item_fixture.h"
#include "src/core/memory/ptr32.h"
#include "src/core/resource/activity_factory_type.h"
#include "src/core/text/symbol.h"
#include "tools/objects/object_pack_compiler.h"

namespace items_test {
namespace {

// The owner the container finds the item database through.
class ItemsOwner final : public IActivityOwner {
 public:
  explicit ItemsOwner(IItemDatabase* items) : items_(items) {}
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    return id == InterfaceIdFor<IItemDatabase>() ? items_ : nullptr;
  }
  using IActivityOwner::LookupInterface;

 private:
  IItemDatabase* items_;
};

class StandInMuzzleContainer : public ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    // The "tac" type and the launching activities' factories, before any
    // item data loads.
    VfxModule::StartUp();
    factories_ = std::make_unique<ActivityFactoryType>();
    ActivityFactoryType::SetLookup(&LookUp);
    NormalisePath(root_, oStringA(STANDIN_ITEMS_DATA));
    ASSERT_NO_FATAL_FAILURE(Build());
  }
  void TearDown() override {
    ItemWorld::TearDown();
    ActivityFactoryType::SetLookup(nullptr);
    factories_.reset();
    VfxModule::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }
  static void* LookUp(uint32_t key) { return FindActivityFactory(key); }

  std::unique_ptr<ActivityFactoryType> factories_;
};

TEST_F(StandInMuzzleContainer, TheItemsDataHoldsTheContainerWhoseActivityFiresTheSparksAtTheMuzzle) {
  ItemsOwner owner(database_.get());
  SubscriberHub hub;
  {
    ToggleableActivityContainer container(&owner, &hub, "StandInMuzzle", oSymbol("StandInMuzzle"));
    for (int i = 0; i < 20 && !container.Prepare(); ++i) Frames(1);
    ASSERT_TRUE(container.IsBegun());
    ASSERT_EQ(container.Activities().size(), 5u);
    const auto* fire = dynamic_cast<const FireStaticVFXActivity*>(container.Activities()[0]);
    ASSERT_NE(fire, nullptr);
    // Its parameters: the bone, one variant of weight 1 whose particle
    // definition names the sparks (no element), no activities of its own,
    // the instance not kept.
    EXPECT_EQ(std::string(fire->DataText(fire->Param(0))), "Muzzle");
    ASSERT_EQ(fire->Param(2), 1u);
    const EffectVariant* variant = fire->DataTable<EffectVariant>(fire->Param(1), 1);
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(variant->weight, 1.0f);
    EXPECT_EQ(variant->count, 0u);
    const auto* definition = static_cast<const uint32_t*>(fire->DataRecord(variant->particleDefinition, 8, 4));
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(std::string(fire->DataText(definition[0])), "StandInSparks");
    EXPECT_EQ(definition[1], 0u);
    EXPECT_EQ(fire->Param(3), 0u);
    // The light, flare, sparks and sound of the muzzle, their definitions
    // accepted.
    const auto* light = dynamic_cast<const VFXPointLightActivity*>(container.Activities()[1]);
    const auto* flare = dynamic_cast<const VFXLensFlareActivity*>(container.Activities()[2]);
    const auto* sparks = dynamic_cast<const VFXContinuousParticleActivity*>(container.Activities()[3]);
    const auto* sound = dynamic_cast<const VFXOneShotAudioActivity*>(container.Activities()[4]);
    ASSERT_NE(light, nullptr);
    ASSERT_NE(flare, nullptr);
    ASSERT_NE(sparks, nullptr);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(light->RefusedReason(), nullptr);
    EXPECT_EQ(flare->RefusedReason(), nullptr);
    EXPECT_EQ(sparks->RefusedReason(), nullptr);
    EXPECT_EQ(sound->RefusedReason(), nullptr);
    EXPECT_FLOAT_EQ(flare->Settings().coneAngle, 60.0f * VFXLensFlareActivity::kRadiansPerDegree);
    const auto* d = reinterpret_cast<const VfxPointLightDefinition*>(light->Block());
    EXPECT_FLOAT_EQ(d->lifetime, 0.5f);
    EXPECT_FLOAT_EQ(d->light.range, 30.0f);
    EXPECT_EQ(std::string(sparks->DataText(sparks->Param(0))), "StandInSparks");
    EXPECT_EQ(std::string(sound->DataText(sound->Param(0))), "StandIn_Muzzle");
  }
  hub.ReleaseLists();
}

// The container component on a live object asks for the item's data once
// in its second readiness phase, before the data has loaded: it goes on
// preparing the container once a frame, without holding the object back,
// until the container has begun.
TEST_F(StandInMuzzleContainer, AContainerWhoseItemDataLoadsAfterTheObjectWentLiveStillBegins) {
  ServiceRegistry global;
  global.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(database_.get()));
  LocalIdBlockSource blocks;
  oNetObjectContext context;
  context.GetIdProvider().SetBlockSource(&blocks);
  auto objects = std::make_unique<GameObjectSystem>(context);
  objects->SetGlobalFinder(&global);
  auto factory = std::make_unique<ObjectFactory>(*objects);
  // The component's data: one entry naming the item and the container.
  ResourceArena* arena = ResourceArena::Get();
  auto* text = static_cast<char*>(arena->Allocate(16, 16));
  std::strcpy(text, "StandInMuzzle");
  auto* entry = static_cast<ToggleableActivityContainerComponent::Entry*>(
      arena->Allocate(sizeof(ToggleableActivityContainerComponent::Entry), 16));
  entry->unused = 0;
  entry->itemName = Ptr32<const char>(text);
  entry->containerName = Ptr32<const char>(text);
  const uint32_t words[4] = {0, 0, arena->OffsetOf(entry), 1};
  ObjectPrototype prototype("StandInMuzzleHolder");
  prototype.AddComponentByKey(ToggleableActivityContainerComponent::kClassKey, words, sizeof words);
  const GameObjectHandle object = factory->CreateFromPrototype(prototype, true, GameObjectHandle());
  ASSERT_NE(GameObject::FromHandle(object), nullptr);
  // Live with the item data not yet loaded (the resource queue waits).
  GameObject::FromHandle(object)->GoLive();
  ToggleableActivityContainerComponent* component = nullptr;
  for (ComponentBase* c : GameObject::FromHandle(object)->Components()) {
    if (auto* found = dynamic_cast<ToggleableActivityContainerComponent*>(c)) component = found;
  }
  ASSERT_NE(component, nullptr);
  ASSERT_EQ(component->Containers().size(), 1u);
  const ToggleableActivityContainer& container = *component->Containers()[0];
  auto frame = [&] {
    float dt = 1.0f / 60.0f;
    context.Update(dt);
    objects->RunPass(dt);
    gFrameUpdateHub.Run(&dt);
  };
  for (int i = 0; i < 600 && !object.IsLive(); ++i) frame();
  ASSERT_TRUE(object.IsLive());
  EXPECT_FALSE(container.IsBegun());
  // Then the data loads and the container begins with its five activities.
  for (int i = 0; i < 600 && !container.IsBegun(); ++i) {
    Frames(1);
    frame();
  }
  ASSERT_TRUE(container.IsBegun());
  EXPECT_EQ(container.Activities().size(), 5u);
  EXPECT_NE(dynamic_cast<const FireStaticVFXActivity*>(container.Activities()[0]), nullptr);
  object.KillObject(0);
  for (int i = 0; i < 600 && GameObject::FromHandle(object) != nullptr; ++i) {
    Frames(1);
    frame();
  }
  EXPECT_EQ(GameObject::FromHandle(object), nullptr);
  factory.reset();
  objects.reset();
  arena->Free(entry);
  arena->Free(text);
}

TEST(ToggleableActivityContainerPack, SourcesTheReaderCouldNotUseAreRefused) {
  struct Case {
    const char* body;
    const char* reason;
  };
  const Case cases[] = {
      {"<Activity><U32>1</U32></Activity>", "activity 0 has no class"},
      {"<Activity class=\"FireStaticVFXActivity\"/><Activity/>", "activity 1 has no class"},
      {"<Entry class=\"FireStaticVFXActivity\"/>", "unknown element <Entry>"},
      {"<Activity class=\"FireStaticVFXActivity\"><Word>1</Word></Activity>", "activity 0 (FireStaticVFXActivity)"},
      {"<Activity class=\"FireStaticVFXActivity\" map=\"NoSuchMap\"/>", "no field map 'NoSuchMap'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    PackWriterOutput out;
    std::string error;
    EXPECT_FALSE(CompileObjectPack(std::string("<ObjectPack><ToggleableActivityContainer name=\"Bad\">") + c.body +
                                       "</ToggleableActivityContainer></ObjectPack>",
                                   out, &error));
    EXPECT_NE(error.find("ToggleableActivityContainer 'Bad'"), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace items_test
