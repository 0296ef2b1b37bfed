// The stand-in location's lighting for 120 frames at a fixed step: the base
// overlay compiled from StandInBase.xml, "StandInSpaceLocation" with its
// location lighting, shadow slots, lens flares, light cones, fog volumes and
// stand-in star (the other components have no factory here and are
// skipped), and "StandInChild" under it on a fake rig with its lights
// machine: the blinking beacon light on two nodes, the turning spot light
// with its volume cone and flare, and the fog sphere. The item database is
// the built stand-in item set; the rendering service is a headless one with
// one directional and one spot shadow, and the graphics manager has only
// its effect blending stack, which holds the location's effect state
// "StandInLocationState" while the location is active.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/postfx/effect_state.h"
#include "engine/postfx/effect_state_resource.h"
#include "engine/startup_resources/rendering_service.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/node_transforms.h"
#include "game/interfaces/scene_effects.h"
#include "game/items/item_database.h"
#include "game/lighting/envmap_instances_component.h"
#include "game/lighting/fog_volumes.h"
#include "game/lighting/light_cones_component.h"
#include "game/lighting/lighting_module.h"
#include "game/lighting/lighting_summary.h"
#include "game/lighting/location_lighting_component.h"
#include "game/lighting/point_light_activity.h"
#include "game/lighting/shadow_light_assigner.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/game/gameflow/standin_world.h"

namespace lighting_e2e {
namespace {

// The child's rig, in place of its kinematic rig (whose resource this
// world does not load): "Beacon" 4 m up, "Muzzle" 20 m ahead.
class LitRig final : public ComponentBase, public IKinematicRig {
 public:
  LitRig(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    beacon_.local.translation = oVector4(0.0f, 4.0f, 0.0f, 1.0f);
    beacon_.partWorld = &world_;
    muzzle_.local.translation = oVector4(0.0f, 0.0f, 20.0f, 1.0f);
    muzzle_.partWorld = &world_;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
  }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char* name) const override {
    if (name == nullptr) return nullptr;
    if (std::strcmp(name, "Beacon") == 0) return &beacon_;
    if (std::strcmp(name, "Muzzle") == 0) return &muzzle_;
    return nullptr;
  }
  oMatrix44 GetWorldTransform() const override { return world_; }

 private:
  oMatrix44 world_ = oMatrix44::Identity();
  KinematicOutput beacon_;
  KinematicOutput muzzle_;
};

// A blending stack that keeps what is on layer 1, the location's layer.
class LitBlendingStack final : public HighDynamicRange::EffectBlendingStack {
 public:
  void Push(uint32_t layer, const HighDynamicRange::EffectState* state, uint32_t viewId) override {
    EffectBlendingStack::Push(layer, state, viewId);
    if (layer == 1 && viewId == 0) onLayer1.push_back(state);
  }
  void Remove(uint32_t layer, const HighDynamicRange::EffectState* state, uint32_t viewId) override {
    EffectBlendingStack::Remove(layer, state, viewId);
    if (layer == 1 && viewId == 0) std::erase(onLayer1, state);
  }
  std::vector<const HighDynamicRange::EffectState*> onLayer1;
};

class LitGraphics final : public graphics_test::NullGraphicsManager {
 public:
  HighDynamicRange::EffectBlendingStack* GetEffectBlendingStack() const override {
    return const_cast<LitBlendingStack*>(&stack);
  }
  LitBlendingStack stack;
};

// Headless rendering with one directional and one spot shadow, the main
// view at the origin, the graphics manager's blending stack, the item
// database, and the world's root provider.
class LitServices final : public IInterfaceOverrides, public IRenderingService, public INodeTransforms {
 public:
  LitServices() {
    settings.numFrustums = 1;
    settings.frustums[0].endDistance = 500.0f;
    settings.numSpotShadows = 1;
  }
  void* FindOverride(InterfaceId id) const override {
    if (id == InterfaceIdFor<IRenderingService>())
      return static_cast<IRenderingService*>(const_cast<LitServices*>(this));
    if (id == InterfaceIdFor<INodeTransforms>()) return static_cast<INodeTransforms*>(const_cast<LitServices*>(this));
    if (id == InterfaceIdFor<IItemDatabase>()) return items;
    if (id == InterfaceIdFor<IGraphicsManager>())
      return static_cast<IGraphicsManager*>(const_cast<LitGraphics*>(&graphics));
    return world != nullptr ? world->FindOverride(id) : nullptr;
  }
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
  LitGraphics graphics;
  IItemDatabase* items = nullptr;
  const IInterfaceOverrides* world = nullptr;
};

template <class T>
T* ComponentOf(const GameObjectHandle& handle) {
  GameObject* object = GameObject::FromHandle(handle);
  if (object == nullptr) return nullptr;
  for (ComponentBase* component : object->Components()) {
    if (auto* found = dynamic_cast<T*>(component)) return found;
  }
  return nullptr;
}

class StandInLightingRun : public standin_test::StandInWorld {
 protected:
  void SetUp() override {
    StandInWorld::SetUp();
    LightingModule::StartUp();
    HighDynamicRange::EffectStateResourceStartUp();
    ASSERT_TRUE(RegisterItemDatabaseTypes());
    oStringA root;
    NormalisePath(root, oStringA(STANDIN_ITEMS_DATA));
    database_ = std::make_unique<ItemDatabase>(root);
    database_->LoadInstanceOverlays();
    ResourceManager::Get()->ProcessQueue();
    ASSERT_TRUE(database_->BuildDatabase(nullptr));
    services_.items = database_.get();
    services_.world = this;
  }
  void TearDown() override {
    for (GameObjectHandle* handle : {&child_, &location_}) {
      if (handle->IsSet() && handle->GetState() != NetObjectRecord::kNoObject) {
        handle->KillObject(0);
        LitFramesUntil([&] { return handle->GetState() == NetObjectRecord::kNoObject; }, 600);
      }
      handle->Reset();
    }
    if (database_ != nullptr) {
      bool done = false;
      for (int ask = 0; ask < 8 && !done; ++ask) done = database_->TearDown(nullptr);
      database_.reset();
      ResourceManager::Get()->ProcessQueue();
    }
    UnregisterItemDatabaseTypes();
    HighDynamicRange::EffectStateResourceShutDown();
    LightingModule::ShutDown();
    StandInWorld::TearDown();
  }
  void LitFrame() {
    Frame();
    ResourceManager::Get()->ProcessQueue();
    database_->UpdateAll();
  }
  template <class Done>
  bool LitFramesUntil(Done done, int limit) {
    for (int i = 0; i < limit && !done(); ++i) LitFrame();
    return done();
  }

  static constexpr int kFrames = 120;
  ComponentType<LitRig> rigType_{"KinematicRig", 4};
  std::unique_ptr<ItemDatabase> database_;
  LitServices services_;
  GameObjectHandle location_;
  GameObjectHandle child_;
};

TEST_F(StandInLightingRun, TheChildLightsTheStandInLocationForOneHundredTwentyFrames) {
  PackWriterOutput out;
  std::string error;
  ASSERT_TRUE(CompileObjectPackSources({standin_test::StandInSource()}, out, &error)) << error;
  ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/StandInBase"));
  ASSERT_EQ(MountFile("StandInBase"), 2) << Note();
  const ObjectPrototype* prototype = source_->FindPrototype(oStringA("StandInSpaceLocation"));
  ASSERT_NE(prototype, nullptr);
  location_ = factory_->CreateFromPrototype(*prototype, true, GameObjectHandle());
  GameObject* location = GameObject::FromHandle(location_);
  ASSERT_NE(location, nullptr);
  location->SetOverrides(&services_);
  location->GoLive();
  ASSERT_TRUE(LitFramesUntil([&] { return location->IsActive(); }, 600)) << location->ReadinessText().Text();
  auto* spawner = static_cast<IPrototypeSpawner*>(global_.FindNewest(InterfaceIdFor<IPrototypeSpawner>()));
  ASSERT_NE(spawner, nullptr);
  child_ = spawner->Spawn(oStringA("StandInChild"), true, location_);
  ASSERT_TRUE(child_.IsSet());
  // The child's envmap activity reaches the rendering service too.
  GameObject::FromHandle(child_)->SetOverrides(&services_);
  GameObject::FromHandle(child_)->GoLive();

  auto* lighting = ComponentOf<LocationLightingComponent>(location_);
  auto* assigner = ComponentOf<ShadowLightAssigner>(location_);
  auto* fog = ComponentOf<FogVolumes>(location_);
  auto* cones = ComponentOf<LightCones>(location_);
  ASSERT_TRUE(lighting != nullptr && assigner != nullptr && fog != nullptr && cones != nullptr);
  // The location's effect state is the compiled record, on layer 1 while
  // the location is active.
  const HighDynamicRange::EffectState* state = lighting->CopiedEffectState();
  ASSERT_NE(state, nullptr) << "StandInLocationState loaded with the base overlay";
  EXPECT_EQ(state->toneMapOperator, 7);
  EXPECT_EQ(state->name, 132u);
  EXPECT_EQ(services_.graphics.stack.onLayer1, std::vector<const HighDynamicRange::EffectState*>{state});
  // The spot light's beam at two frames half a second apart, and whether
  // the beacon lights were seen on and off.
  std::vector<std::vector<float>> beams;
  bool seenOn = false, seenOff = false;
  for (int f = 0; f < kFrames; ++f) {
    LitFrame();
    const auto& points = lighting->Lights().PointLights();
    if (points.Count() == 2) {
      const bool on = points[0]->enabled != 0;
      EXPECT_EQ(points[1]->enabled != 0, on) << "both nodes of the beacon blink together";
      (on ? seenOn : seenOff) = true;
    }
    if ((f == 60 || f == 90) && lighting->Lights().SpotLights().Count() == 1) {
      const float* d = lighting->Lights().SpotLights()[0]->direction;
      beams.push_back({d[0], d[1], d[2]});
    }
  }
  ASSERT_TRUE(child_.IsLive());
  const LightingCounts counts = CountLocationLighting(*location);
  EXPECT_STREQ(LightingSummaryLine(counts).Text(),
               "lighting: stars 1, point 2, spot 1, shadow slots 1+1, flares 3, fog 1");
  EXPECT_GT(CountLines("lighting: stars 1, point 2, spot 1, shadow slots 1+1, flares 3, fog 1"), 0u);
  EXPECT_TRUE(seenOn && seenOff) << "two toggles a second blink the beacon within two seconds";
  // 90 degrees a second about +Y: half a second turns the beam 45 degrees.
  ASSERT_EQ(beams.size(), 2u);
  const float dot = beams[0][0] * beams[1][0] + beams[0][1] * beams[1][1] + beams[0][2] * beams[1][2];
  EXPECT_NEAR(dot, std::cos(3.14159265f / 4.0f), 0.02f);
  EXPECT_NEAR(beams[0][1], 0.0f, 1e-5f) << "the beam stays level";
  // The star takes the directional slot, the spot light the spot slot; the
  // spot light has its volume cone.
  ASSERT_EQ(lighting->Lights().StarLights().Count(), 1u);
  EXPECT_NE(lighting->Lights().StarLights()[0]->ObjectLight()->ShadowLight(), nullptr);
  EXPECT_EQ(lighting->Lights().SpotLights()[0]->hasShadowSlot, 1);
  EXPECT_EQ(cones->Set().Cones().size(), 1u);
  // The fog sphere sits at the beacon with the child's radius.
  ASSERT_EQ(fog->Volumes().size(), 1u);
  const FogVolume& volume = *fog->Volumes()[0];
  EXPECT_EQ(volume.shape, static_cast<uint32_t>(kFogSphere));
  EXPECT_FLOAT_EQ(volume.size.x(), 12.0f);
  EXPECT_FLOAT_EQ(volume.world.Row(3).y(), 4.0f);
  // The child's envmap box holds the beacon, not a point 30 m from it.
  auto* envmaps = ComponentOf<EnvmapInstancesComponent>(location_);
  ASSERT_NE(envmaps, nullptr);
  const float beacon[3] = {0.0f, 4.0f, 0.0f};
  const float away[3] = {0.0f, 4.0f, 30.0f};
  EXPECT_NE(envmaps->FindInstanceAt(beacon), lighting->GetRootLightingNode());
  EXPECT_EQ(envmaps->FindInstanceAt(away), lighting->GetRootLightingNode());
  // No record was refused on the way.
  for (const char* type : {"PointLightActivity '", "SpotLightActivity '", "FogVolumeActivity '", "EnvmapActivity '"}) {
    EXPECT_EQ(CountLines(type), 0u) << type;
  }

  // What the child makes (a munition's glow) finds the location's lights'
  // service above it: one more point light while it is held.
  auto* service =
      static_cast<ILightService*>(GameObject::FromHandle(child_)->ProvideInterface(InterfaceIdFor<ILightService>()));
  ASSERT_EQ(service, static_cast<ILightService*>(lighting));
  SceneLightRef glow = service->CreatePointLight(false, 0.0f);
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(CountLocationLighting(*location).point, 3u);
  glow.reset();
  LitFrame();
  EXPECT_EQ(CountLocationLighting(*location).point, 2u) << "dropped, its entry went in the frame's purge";

  // The child goes: its lights, flares and fog go with it.
  // The spot light stays listed while its shadow slot fades out (half a
  // second at the location's fade speed).
  child_.KillObject(0);
  ASSERT_TRUE(LitFramesUntil([&] { return child_.GetState() == NetObjectRecord::kNoObject; }, 600));
  LitFramesUntil([&] { return CountLocationLighting(*location).spot == 0; }, 600);
  const LightingCounts after = CountLocationLighting(*location);
  EXPECT_EQ(after.point, 0u);
  EXPECT_EQ(after.spot, 0u);
  EXPECT_EQ(after.fog, 0u);
  EXPECT_EQ(after.stars, 1u);
  EXPECT_EQ(envmaps->FindInstanceAt(beacon), lighting->GetRootLightingNode()) << "the volume left with the child";
  // The location's shutdown waits for nothing that is left.
  location_.KillObject(0);
  EXPECT_TRUE(LitFramesUntil([&] { return location_.GetState() == NetObjectRecord::kNoObject; }, 600))
      << location->ReadinessText().Text();
  EXPECT_TRUE(services_.graphics.stack.onLayer1.empty()) << "the location's effect state left with it";
}

}  // namespace
}  // namespace lighting_e2e
