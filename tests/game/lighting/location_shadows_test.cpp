// A lit location object with its shadow light assigner: once active the
// assigner serves the location, and the location's frames hand it the
// brightest star for the directional slot and its spot lights with the
// "MainView" transform; deactivation frees every slot.
#include <gtest/gtest.h>

#include <string>

#include "engine/startup_resources/rendering_service.h"
#include "game/interfaces/location_events.h"
#include "game/interfaces/node_transforms.h"
#include "game/lighting/lighting_module.h"
#include "game/lighting/location_lighting_component.h"
#include "game/lighting/shadow_light_assigner.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

// A ready rendering service with one spot shadow at the current level, and
// a main view at the origin looking along +Z.
class ShadowedServices final : public IInterfaceOverrides, public IRenderingService, public INodeTransforms {
 public:
  ShadowedServices() {
    settings.numFrustums = 1;
    settings.frustums[0].endDistance = 500.0f;
    settings.numSpotShadows = 1;
  }
  void* FindOverride(InterfaceId id) const override {
    if (id == InterfaceIdFor<IRenderingService>()) return const_cast<IRenderingService*>(Rendering());
    if (id == InterfaceIdFor<INodeTransforms>()) return const_cast<INodeTransforms*>(Views());
    return nullptr;
  }
  const IRenderingService* Rendering() const { return this; }
  const INodeTransforms* Views() const { return this; }
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  const ShadowSettings* GetCurrentShadowSettings() const override { return &settings; }
  oMatrix44 GetNodeTransform(const char*) const override { return oMatrix44::Identity(); }
  bool FindNode(const char* name, oMatrix44* transform) const override {
    if (std::string(name) != "MainView") return false;
    *transform = oMatrix44::Identity();
    return true;
  }

  ShadowSettings settings;
};

class LocationShadowsTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    LightingModule::StartUp();
    ObjectWorld::SetUp();
  }
  void TearDown() override {
    ObjectWorld::TearDown();
    LightingModule::ShutDown();
  }
  static void Frame() {
    float dt = 0.1f;
    gFrameUpdateHub.Run(&dt);
  }

  // Outlives the world: the location keeps the services it looked up until
  // it is destroyed.
  ShadowedServices services_;
};

TEST_F(LocationShadowsTest, TheActiveLocationsLightsTakeTheSlotsUntilItIsDeactivated) {
  LocationLightingData lighting{};
  lighting.maxStarLights = 1;
  const ShadowLightAssignerData shadows{10000.0f, 1.0f};
  ObjectPrototype& prototype = *prototypes_.emplace_back(std::make_unique<ObjectPrototype>("LitLocation"));
  ASSERT_TRUE(prototype.AddComponentByKey(LocationLightingComponent::kClassKey, &lighting, sizeof(lighting)));
  ASSERT_TRUE(prototype.AddComponentByKey(ShadowLightAssigner::kClassKey, &shadows, sizeof(shadows)));
  GameObjectHandle handle = Create(prototype);
  GameObject* object = GameObject::FromHandle(handle);
  ASSERT_NE(object, nullptr);
  object->SetOverrides(&services_);
  object->GoLive();
  PassUntil([object] { return object->IsActive(); });
  ASSERT_TRUE(object->IsActive()) << object->ReadinessText().Text();

  auto* location = object->ProvideInterface<ILocationLighting>();
  auto* assigner = object->ProvideInterface<IShadowLightAssigner>();
  ASSERT_TRUE(location != nullptr && assigner != nullptr);
  EXPECT_EQ(assigner->GetServedLocation(), location);
  {
    StarLightHandle star = location->AddStarLight(0.0f);
    LightHandle<DirectionalLightEntry> lamp = location->AddDirectionalLight(true, 0.0f);
    LightHandle<SpotLightEntry> spot = location->AddSpotLight();
    spot->position[2] = 20.0f;
    spot->shadowPriority = 1;
    Frame();  // the assigner makes its slots
    Frame();
    EXPECT_NE(star->ObjectLight()->ShadowLight(), nullptr) << "the star takes the directional slot";
    EXPECT_EQ(lamp->ShadowLight(), nullptr);
    EXPECT_EQ(spot->hasShadowSlot, 1);
    ASSERT_EQ(assigner->CollectShadowObjects().Count(), 1u);
    // The location's shadow distance reaches the serving assigner at once.
    location->SetShadowDistance(300.0f);
    const auto* slots = dynamic_cast<ShadowLightAssigner*>(assigner);
    ASSERT_NE(slots, nullptr);
    ASSERT_EQ(slots->DirectionalSlots().size(), 1u);
    EXPECT_FLOAT_EQ(slots->DirectionalSlots()[0]->Settings().splitDistances[0], 300.0f);
    // Entering a location makes the active location's next frame take its
    // assigner back, with its shadow distance, from whoever had it.
    assigner->SetServedLocation(nullptr, 0.0f);
    Frame();
    EXPECT_EQ(assigner->GetServedLocation(), nullptr) << "only an entry re-registers";
    NotifyLocationEntered(7, false);
    EXPECT_EQ(assigner->GetServedLocation(), nullptr) << "the entry only marks the location";
    Frame();
    EXPECT_EQ(assigner->GetServedLocation(), location);
    EXPECT_FLOAT_EQ(slots->DirectionalSlots()[0]->Settings().splitDistances[0], 300.0f);

    object->Deactivate();
    PassUntil([object] { return !object->IsActive(); });
    ASSERT_FALSE(object->IsActive());
    EXPECT_EQ(assigner->GetServedLocation(), nullptr);
    EXPECT_EQ(star->ObjectLight()->ShadowLight(), nullptr);
    EXPECT_EQ(spot->hasShadowSlot, 0);
  }
  object->SetOverrides(nullptr);
}

}  // namespace
