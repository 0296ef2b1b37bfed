// The location lighting component: its light lists behind the location
// lighting interface, the purges its frame update runs once it is active,
// the environment maps it binds, its data record, its shutdown wait and its
// registration by the lighting module.
#include "game/lighting/location_lighting_component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/objects/component_type.h"
#include "engine/renderer/light_param_object.h"
#include "engine/renderer/lighting_environment.h"
#include "engine/renderer/lighting_record.h"
#include "game/interfaces/scene_effects.h"
#include "game/lighting/lighting_module.h"
#include "game/lighting/shadow_light_assigner.h"
#include "src/core/app/factory_registry.h"

namespace {

// Frames reach the component through the global hub, not by a direct call, so a test also shows
// whether the component is listening at that moment.
void RunLightingFrame(float dt) { gFrameUpdateHub.Run(&dt); }

// A component past its initialisation.
struct LocationLightingFixture {
  // With null data no byte count is given either. The first phase is checked with EXPECT because
  // gtest's ASSERT macros return from the function and cannot be used in a constructor.
  explicit LocationLightingFixture(const LocationLightingData* data = nullptr)
      : component(nullptr, data), lighting(&component) {
    if (data != nullptr) component.SetDataBytes(sizeof(*data));
    ReadinessReporter reporter;
    EXPECT_TRUE(component.ReadinessPhase1(reporter));
  }
  // Must stay declared before `lighting`: members are built in declaration order and `lighting`
  // points into this one. For the same reason a copied fixture would still point at the component
  // of the first.
  LocationLightingComponent component;
  ILocationLighting* lighting;
};

// Letting go of a handle only lowers a count; the entry itself leaves its list in a later frame's
// purge. The test releases some lights and looks at the lists before and after that frame.
TEST(LocationLightingComponentTest, ReleasedEntriesLeaveTheirListsAtTheNextActiveFrame) {
  LocationLightingFixture fixture;
  ILocationLighting* lighting = fixture.lighting;
  const PointLightDescription description = {1.0f, 0.5f, 0.25f, 0.0f, 2.0f, 300.0f, 0.75f, 0.0f, 0.0f, 0.0f, 0.0f};
  LightHandle<PointLightEntry> point = lighting->AddPointLight(&description);
  LightHandle<SpotLightEntry> spots[3] = {lighting->AddSpotLight(), lighting->AddSpotLight(), lighting->AddSpotLight()};
  LightHandle<BeamLightEntry> beam = lighting->AddBeamLight();
  LightHandle<DirectionalLightEntry> sun = lighting->AddDirectionalLight(true, 0.0f);
  ASSERT_TRUE(point && beam && sun);
  // The colour arrives multiplied by the description's fifth value: 1 x 2 = 2 for the first
  // channel and 0.25 x 2 = 0.5 for the third.
  EXPECT_EQ(point->colour[0], 2.0f);
  EXPECT_EQ(point->colour[2], 0.5f);
  EXPECT_EQ(point->range, 300.0f);
  EXPECT_EQ(point->handleCount, 1);
  ASSERT_NE(lighting->GetDirectionalLights(), nullptr);
  EXPECT_EQ(lighting->GetDirectionalLights()->Count(), 1u);

  // The directional light lights objects at once, through the root region.
  ILightListSource* source = LightingNode::FindLightSource(lighting->GetRootLightingNode());
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(source->LightCount(), 1u);
  EXPECT_EQ(source->Light(0), sun->FirstLight());

  // Plain pointers are taken while the handles still hold the entries, so the order of the list
  // can be checked after the purge. They add nothing to the handle counts.
  SpotLightEntry* second = spots[1].Get();
  SpotLightEntry* third = spots[2].Get();
  spots[0].Reset();
  point.Reset();
  sun.Reset();
  // Nothing is purged before the component is active.
  const LocationLights& lists = fixture.component.Lights();
  // All three spot lights are still listed although the first has no holder left.
  EXPECT_EQ(lists.SpotLights().Count(), 3u);
  fixture.component.OnActivated();
  RunLightingFrame(0.02f);
  EXPECT_EQ(lists.PointLights().Count(), 0u);
  ASSERT_EQ(lists.SpotLights().Count(), 2u);
  // The list goes from first, second, third to third, second. Order is not kept across a purge, so
  // a position in the list must not be remembered from one frame to the next.
  EXPECT_EQ(lists.SpotLights()[0], third) << "the last entry fills the freed place";
  EXPECT_EQ(lists.SpotLights()[1], second);
  EXPECT_EQ(lists.BeamLights().Count(), 1u);
  EXPECT_EQ(lighting->GetDirectionalLights()->Count(), 0u);
  EXPECT_EQ(source->LightCount(), 0u) << "a freed directional light unregisters";

  // Once deactivated the frames leave the lists alone.
  fixture.component.OnDeactivated();
  spots[1].Reset();
  RunLightingFrame(0.02f);
  // One of these two entries has no holder any more, yet it stays because the purge does not run
  // for an inactive component.
  EXPECT_EQ(lists.SpotLights().Count(), 2u);
}

// One handle of each kind is held and then released step by step. The shutdown phase is asked
// again after each step and must name the first list that still has a held light: spot,
// directional, beam, then point.
TEST(LocationLightingComponentTest, ShutdownWaitsForHeldLightsNamingTheSpotListFirst) {
  LocationLightingFixture fixture;
  ILocationLighting* lighting = fixture.lighting;
  LightHandle<PointLightEntry> point = lighting->AddPointLight(nullptr);
  LightHandle<DirectionalLightEntry> sun = lighting->AddDirectionalLight(false, 0.0f);
  LightHandle<BeamLightEntry> beam = lighting->AddBeamLight();
  LightHandle<SpotLightEntry> spot = lighting->AddSpotLight();

  // Each row pairs the handle to let go of with the list the shutdown should name next; a null
  // list means that nothing is left to wait for.
  struct Step {
    const char* release;
    const char* waitsFor;
  } steps[] = {{"", "m_locationSpotLights"},
               {"spot", "m_directionalLights"},
               {"directional", "m_locationBeamLights"},
               {"beam", "m_locationPointLights"},
               {"point", nullptr}};
  for (const Step& step : steps) {
    const std::string release = step.release;
    if (release == "spot") spot.Reset();
    if (release == "directional") sun.Reset();
    if (release == "beam") beam.Reset();
    if (release == "point") {
      // The held entry is still there to let go of: the shutdown has not
      // freed it under its holder.
      EXPECT_EQ(point->handleCount, 1);
      point.Reset();
    }
    ReadinessReporter reporter(true);
    // Calling this phase repeatedly is part of the contract: while it returns false it leaves
    // everything in place, so it can be tried again until the holders are done.
    const bool ready = fixture.component.ReadinessPhase3(reporter);
    const std::string text = reporter.Text().Text();
    if (step.waitsFor == nullptr) {
      EXPECT_TRUE(ready) << "after releasing " << release << ": " << text;
      continue;
    }
    EXPECT_FALSE(ready) << "after releasing '" << release << "'";
    EXPECT_NE(lighting->GetObjectEnvironment(), nullptr) << "nothing is let go while waiting";
    EXPECT_NE(text.find(std::string("Waiting for container '") + step.waitsFor + "'"), std::string::npos)
        << "after releasing '" << release << "': " << text;
  }
  // Only the call that returned ready lets the root node and the object environment go, so both
  // getters give null from here on.
  EXPECT_EQ(lighting->GetRootLightingNode(), nullptr);
  EXPECT_EQ(lighting->GetObjectEnvironment(), nullptr);
  EXPECT_TRUE(fixture.component.Lights().PointLights().IsEmpty());
}

// Munition glows, cinematic rigs and the tunnel light the location through
// its lights' service: each scene light is mirrored by a list entry, taken
// up when its maker marks it dirty, and let go once nobody holds it.
TEST(LocationLightingComponentTest, TheLightsServiceMirrorsItsSceneLightsIntoThePointAndSpotLists) {
  LocationLightingFixture fixture;
  // The same component seen through its light service interface; the lists below are the ones that
  // AddPointLight and AddSpotLight fill.
  ILightService* service = &fixture.component;
  const LocationLights& lists = fixture.component.Lights();
  fixture.component.OnActivated();

  SceneLightRef point = service->CreatePointLight(true, 0.25f);
  SceneLightRef spot = service->CreateSpotLight();
  ASSERT_TRUE(point && spot);
  ASSERT_EQ(lists.PointLights().Count(), 1u);
  ASSERT_EQ(lists.SpotLights().Count(), 1u);
  // These pointers stay good as long as the scene lights are held. Once the point light is dropped
  // further down, its entry is purged and `pointEntry` must not be read again.
  const PointLightEntry* pointEntry = lists.PointLights()[0];
  const SpotLightEntry* spotEntry = lists.SpotLights()[0];
  EXPECT_EQ(pointEntry->range, 1.0f) << "the scene light's first shape value";
  EXPECT_EQ(pointEntry->falloff, 0.5f);
  EXPECT_EQ(pointEntry->lightFlag, 1);
  // Half pi, a quarter turn in radians, is what a new spot light starts with.
  EXPECT_EQ(spotEntry->outerAngle, 1.5707964f);
  EXPECT_EQ(spotEntry->direction[1], 1.0f);

  // A change is taken up only once its maker marks the light dirty.
  point->position = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
  point->colour = oVector4(0.5f, 0.25f, 1.0f, 1.0f);
  point->parameters[0] = 300.0f;
  point->parameters[1] = 0.75f;
  RunLightingFrame(0.02f);
  EXPECT_EQ(pointEntry->position[0], 0.0f) << "not marked";
  // The mark is set after the new values are in place. The frame that takes them up also clears
  // it, so every later change needs a new mark.
  point->dirty = 1;
  spot->direction = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  spot->outerCone = 1.0f;
  spot->innerCone = 0.5f;
  spot->coneScale = 2.0f;
  spot->baseRange = 10.0f;
  spot->dirty = 1;
  RunLightingFrame(0.02f);
  EXPECT_EQ(point->dirty, 0) << "taken up";
  const float position[4] = {1.0f, 2.0f, 3.0f, 1.0f}, colour[4] = {0.5f, 0.25f, 1.0f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pointEntry->position[i], position[i]) << i;
    EXPECT_EQ(pointEntry->colour[i], colour[i]) << i;
  }
  EXPECT_EQ(pointEntry->range, 300.0f);
  EXPECT_EQ(pointEntry->falloff, 0.75f);
  EXPECT_EQ(spotEntry->direction[2], 1.0f);
  EXPECT_EQ(spotEntry->outerAngle, 1.0f);
  EXPECT_EQ(spotEntry->innerAngle, 0.5f);
  EXPECT_EQ(spotEntry->params.s, 2.0f);
  EXPECT_EQ(spotEntry->params.f, 10.0f);
  // The scene light's cone scale lands in s and its base range in f, which gives k = 10 x 2 = 20.
  EXPECT_EQ(spotEntry->params.k, 20.0f) << "the reach is the base range times the cone scale";
  EXPECT_EQ(spotEntry->params.colourScale, 441.0f);

  // Dropped by its maker, the point light's entry goes in that frame's purge.
  point.reset();
  // One frame is enough for both steps: the mirror gives up the light that nobody else holds, and
  // the purge after it finds the entry free. In the opposite order the entry would last a frame
  // longer.
  RunLightingFrame(0.02f);
  EXPECT_EQ(lists.PointLights().Count(), 0u);
  EXPECT_EQ(lists.SpotLights().Count(), 1u);
  EXPECT_EQ(fixture.component.SceneLightMirror().Count(), 1u);

  // The shutdown lets go of a light its maker still holds.
  fixture.component.OnDeactivated();
  ReadinessReporter reporter(true);
  // Unlike a light handle held by a caller, a scene light held by its maker does not delay the
  // shutdown, because the entry's handle belongs to the mirror, which gives it up itself.
  EXPECT_TRUE(fixture.component.ReadinessPhase3(reporter)) << reporter.Text().Text();
  EXPECT_EQ(fixture.component.SceneLightMirror().Count(), 0u);
  spot->dirty = 1;  // its maker may still write it
}

TEST(LocationLightingComponentTest, BindsTheObjectAndBodyMapsWheneverASlotChanges) {
  auto* objectMap = new LightingRecord();
  auto* bodyMap = new LightingRecord();
  // A new record counts no references, so this makes the count 1. Every later check against 1
  // therefore means that only the test still holds the map.
  objectMap->AddRef();  // the caller's own reference
  bodyMap->AddRef();
  {
    // The inner scope destroys the component before the last two counts are read, so those cover
    // what its destructor gives back.
    LocationLightingFixture fixture;
    ILocationLighting* lighting = fixture.lighting;
    LightingEnvironment* objects = lighting->GetObjectEnvironment();
    LightingEnvironment* bodies = fixture.component.BodyEnvironment();
    ASSERT_NE(objects, nullptr);
    ASSERT_NE(bodies, nullptr);
    // Initialisation clears both slots: nothing is bound.
    EXPECT_EQ(objects->frame.record, nullptr);
    EXPECT_EQ(bodies->frame.record, nullptr);
    EXPECT_EQ(lighting->GetRootLightingNode()->Record(), nullptr);

    lighting->SetObjectEnvmap(objectMap);
    lighting->SetBodyEnvmap(bodyMap);
    EXPECT_EQ(objects->frame.record, objectMap);
    EXPECT_EQ(bodies->frame.record, bodyMap);
    EXPECT_EQ(lighting->GetRootLightingNode()->Record(), objectMap);
    // The root node hands out its record with a reference added for the caller. Without the
    // Release below, the object map's count would end at 2 instead of 1.
    LightingRecord* inherited = LightingNode::AcquireLightingRecord(lighting->GetRootLightingNode());
    EXPECT_EQ(inherited, objectMap);
    inherited->Release();

    // Without override textures there is no override record: wanting it
    // leaves the captured map bound.
    lighting->SetOverrideWanted(1);
    fixture.component.OnActivated();
    // The wish for an override is only followed by a check once a frame has run, so a change made
    // during the frame update would be seen too.
    RunLightingFrame(0.02f);
    EXPECT_EQ(objects->frame.record, objectMap);
    fixture.component.OnDeactivated();

    // Handing the same map again keeps one set of references.
    const int32_t held = objectMap->refCount;
    lighting->SetObjectEnvmap(objectMap);
    EXPECT_EQ(objectMap->refCount, held);
    // Null unbinds the slot and returns its references at once. The body map is left bound on
    // purpose of contrast, so its references come back through the destructor.
    lighting->SetObjectEnvmap(nullptr);
    EXPECT_EQ(objects->frame.record, nullptr);
    EXPECT_EQ(objectMap->refCount, 1);
  }
  EXPECT_EQ(objectMap->refCount, 1);
  EXPECT_EQ(bodyMap->refCount, 1) << "the component let go of every reference it took";
  objectMap->Release();
  bodyMap->Release();
}

// The same checks run with and without a data record; without one the expected settings are all
// zero.
TEST(LocationLightingComponentTest, TakesItsSettingsFromTheDataRecord) {
  struct Case {
    const char* name;
    bool withData;
    uint8_t linkable;
    uint8_t maxStars;
    float ambient[3];
  } cases[] = {{"no data", false, 0, 0, {0.0f, 0.0f, 0.0f}},
               {"linked, two stars", true, 1, 2, {0.1f, 0.2f, 0.3f}},
               {"one star", true, 0, 1, {0.5f, 0.0f, 1.0f}}};
  for (const Case& c : cases) {
    // Declared before the fixture, so the record outlives the component that is given its address.
    LocationLightingData data{};
    data.linkable = c.linkable;
    data.maxStarLights = c.maxStars;
    std::memcpy(data.ambient, c.ambient, sizeof(data.ambient));
    LocationLightingFixture fixture(c.withData ? &data : nullptr);
    EXPECT_EQ(fixture.component.MaxStarLights(), 1u) << c.name << ": 1 until the first activation";
    fixture.component.OnActivated();
    // Every component starts at 1 and takes its own number on activation: none without data, 2 for
    // the second row. The third row expects 1 both times, so it is the other two that show the
    // change.
    EXPECT_EQ(fixture.component.MaxStarLights(), c.maxStars) << c.name;
    EXPECT_EQ(fixture.lighting->IsLinkable(), c.linkable != 0) << c.name;
    // The frame keeps its parameters as untyped pointers, hence the cast to floats. The record
    // gives three ambient values, and the fourth is filled in as 1.
    const auto* ambient = static_cast<const float*>(
        fixture.lighting->GetObjectEnvironment()->frame.parameters[LightingFrame::kAmbientColour]);
    ASSERT_NE(ambient, nullptr) << c.name;
    EXPECT_EQ(ambient[0], c.ambient[0]) << c.name;
    EXPECT_EQ(ambient[2], c.ambient[2]) << c.name;
    EXPECT_EQ(ambient[3], 1.0f) << c.name;
    fixture.component.OnDeactivated();
  }
}

TEST(LocationLightingComponentTest, KeepsTheSceneBlockAndTheMapsItIsHanded) {
  auto* map = new EnvironmentMap(nullptr, nullptr);
  map->AddRef();
  {
    // Neither initialised nor shut down: what is checked here comes from the constructor and the
    // setters, and the destructor alone must return the references.
    LocationLightingComponent component(nullptr, nullptr);
    EXPECT_TRUE(component.IsReady());
    const float* block = component.GetParameterBlock();
    EXPECT_EQ(block[ISceneLightingBlock::kStarColourWord], 1.0f);
    EXPECT_EQ(block[0], 0.0f);
    component.SetEnvironmentMap(map);
    component.SetSecondaryEnvironmentMap(map);
    component.SetEnvironmentMap(map);
    // One reference is the test's own, one belongs to the first slot and one to the second. The
    // repeated SetEnvironmentMap leaves the count at 3, not 4.
    EXPECT_EQ(map->UseCount(), 3u);
    EXPECT_EQ(component.Map(), map);
  }
  EXPECT_EQ(map->UseCount(), 1u);
  map->Release();
}

TEST(LocationLightingComponentTest, TheLightingModuleRegistersTheLocationComponentsWithRoomForTwenty) {
  struct Case {
    uint32_t key;
    const char* name;
  } cases[] = {{0x92AA8794u, "LocationLightingComponent"}, {0x0A7227D4u, "ShadowLightAssigner"}};
  // The registry is global, so the test first makes sure that neither key is present; finding them
  // later is then the work of StartUp.
  for (const Case& c : cases) EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, c.key), nullptr) << c.name;
  LightingModule::StartUp();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* type = static_cast<ClassDescriptor*>(FactoryRegistry::Find(gComponentFactoryRegistry, c.key));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->ClassName(), c.name);
    ComponentBase* component = type->Create(nullptr, nullptr);
    ASSERT_NE(component, nullptr);
    // The key decides which concrete type stands behind `type`. The static casts to ComponentType
    // further down are not checked at run time, so they rely on this choice being right.
    const bool location = c.key == LocationLightingComponent::kClassKey;
    if (location) {
      EXPECT_NE(dynamic_cast<LocationLightingComponent*>(component), nullptr);
    } else {
      EXPECT_NE(dynamic_cast<ShadowLightAssigner*>(component), nullptr);
    }
    FixedPool* pool = location ? static_cast<ComponentType<LocationLightingComponent>*>(type)->Pool()
                               : static_cast<ComponentType<ShadowLightAssigner>*>(type)->Pool();
    ASSERT_NE(pool, nullptr);
    // The pool is measured after one component has been created from it, and its whole capacity is
    // then twenty places.
    EXPECT_EQ(pool->TotalCapacity(), 20u) << "one block of twenty";
    // The component goes back through the type that made it, and before ShutDown takes that type
    // out of the registry.
    type->Destroy(component);
  }
  LightingModule::ShutDown();
  for (const Case& c : cases) EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, c.key), nullptr) << c.name;
}

}  // namespace
