// The in-flight sky renderer on map objects: its start check (the
// rendering service, the item database, the "SkyboxStars_BG" data), the
// two blocks made once, the settings copied into the star appearance, its
// starting values and index rules, the orientation from the skybox map at
// enable, the frame pass, and copying another object's sky.
#include "game/galaxymap/skybox_galaxy_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/frame_view_list.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/frustum_planes.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/sectors/system_request.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/galaxymap/black_hole_list_component.h"
#include "game/galaxymap/map_render_items.h"
#include "game/galaxymap/map_shader_parameters.h"
#include "game/galaxymap/ship_sky_system.h"
#include "game/galaxymap/skybox_black_holes.h"
#include "game/galaxymap/skybox_map_component.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kilnstar_skybox_map.h"
#include "game/interfaces/physical_transform.h"
#include "game/interfaces/player_manager.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/galaxymap/one_system_service.h"

namespace skybox_galaxy_renderer_test {
namespace {

class Unit final : public ItemDataUnit {
 public:
  void AddRef() override {}
  void Release() override {}
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path; }
  bool loaded = true;
  oStringA path = oStringA("Win32/Items/SkyboxStars_BG/Data");
};

class Items final : public IItemDatabase {
 public:
  Items() {
    entry.name = oStringA(SkyboxGalaxyRenderer::kItemName);
    entry.key = ItemKeyOfName(SkyboxGalaxyRenderer::kItemName);
    entry.dataUnit = &unit;
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t key) const override {
    return key == entry.key ? ItemHandle::FromEntry(&entry) : ItemHandle();
  }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override { return FindItemByKey(ItemKeyOfName(name)); }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  Unit unit;
  mutable ItemEntry entry;
};

class Rendering final : public IRenderingService {
 public:
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
};

class SkyMap final : public IKilnstarSkyboxMap {
 public:
  SkyMap() {
    for (uint32_t i = 0; i < 8; ++i) {
      octants[i].signs = oVector4((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f, 0.0f);
    }
  }
  void SetCentre(const oVector4& position, bool force) override {
    centres.push_back(position);
    forced += force ? 1 : 0;
  }
  const SkyOctant* Octants() const override { return octants; }
  bool IsSkyComplete() const override { return complete; }
  bool AreNamesResolved() const override { return false; }
  const SkyboxMapPosition* PositionsBegin() const override { return nullptr; }
  const SkyboxMapPosition* PositionsEnd() const override { return nullptr; }
  bool IsStopping() const override { return false; }
  GalaxyOctree* Octree() override { return nullptr; }
  void SetClientFlag(bool) override {}
  bool ClientFlag() const override { return false; }
  void GetBasis(oVector4 out[3]) const override {
    for (int i = 0; i < 3; ++i) out[i] = basis[i];
  }
  void SetBasis(const oVector4 rows[3]) override {
    for (int i = 0; i < 3; ++i) told[i] = rows[i];
    ++basisSet;
  }
  float ColourMix() const override { return 0.0f; }
  const std::vector<SkyOutlineSet>& ReadyOutlineSets() const override { return outlines; }
  void Lock() override { ++depth; }
  void Unlock() override { --depth; }
  oVector4 basis[3] = {oVector4(0, 1, 0, 0), oVector4(-1, 0, 0, 0), oVector4(0, 0, 1, 0)};
  std::vector<SkyOutlineSet> outlines;
  oVector4 told[3];
  std::vector<oVector4> centres;
  int forced = 0;
  int basisSet = 0;
  int depth = 0;
  bool complete = false;
  SkyOctant octants[8];
};

class Players final : public IPlayerManager {
 public:
  GameObjectHandle GetLocalPlayerShip() const override { return ship; }
  GameObjectHandle ship;
};

class Orientation final : public IPhysicalTransform {
 public:
  const oMatrix44* GetTransform() const override { return set ? &transform : nullptr; }
  void SetTransform(const oMatrix44& t) override { transform = t; }
  oMatrix44 transform = oMatrix44::Identity();
  bool set = false;
};

// A system of bodies at given places from the camera.
class System final : public skybox_layers::ISkySystem {
 public:
  struct Placed {
    skybox_layers::SkyBody body;
    oVector4 position;
    double distance;
    float brightness;
  };
  bool IsGenerated() const override { return generated; }
  uint32_t BodyCount() const override { return static_cast<uint32_t>(bodies.size()); }
  const skybox_layers::SkyBody& Body(uint32_t i) const override { return bodies[i].body; }
  bool BeginCameraFrame() override {
    if (camera) ++frames;
    return camera;
  }
  void EndCameraFrame() override { --frames; }
  bool Query(uint64_t address, oVector4* position, double* distance, float* brightness) override {
    for (const Placed& p : bodies) {
      if (p.body.address != address) continue;
      *position = p.position;
      *distance = p.distance;
      *brightness = p.brightness;
      return true;
    }
    return false;
  }
  bool Separation(uint64_t, uint64_t to, oVector4* unit) override {
    if (to != 1 && to != 2) return false;
    // Star 1 lies towards the viewer, star 2 behind the body.
    *unit = oVector4(0, 0, to == 1 ? -1.0f : 1.0f, 0);
    return true;
  }
  bool Describe(uint64_t address, skybox_layers::LitBodyFacts* facts) override {
    facts->type = address == 1 ? 1u : 2u;
    facts->sizeValue = 2.0;
    facts->distanceToPrimary = 1.5e11;
    facts->distanceToPlayer = 4.0e8;
    facts->position = oVector4(0, 0, 10, 0);
    return true;
  }
  std::vector<Placed> bodies;
  bool generated = true;
  bool camera = true;
  int frames = 0;
};

// A frustum looking along +z from the origin, 45 degrees each side.
FrustumPlanes LookAlongZ() {
  FrustumPlanes f;
  f.SetCounts(6, 0);
  f.planes[0] = oVector4(0, 0, -1, -0.01f);
  f.planes[1] = oVector4(0, 0, 1, 100.0f);
  f.planes[2] = oVector4(1, 0, -1, 0);
  f.planes[3] = oVector4(-1, 0, -1, 0);
  f.planes[4] = oVector4(0, 1, -1, 0);
  f.planes[5] = oVector4(0, -1, -1, 0);
  return f;
}

skybox_sky::SkyRecord SkyStar(float z, uint32_t colour, uint32_t kind, float magnitude) {
  skybox_sky::SkyRecord r{};
  r.direction[2] = z;
  r.colour = colour;
  r.kind = kind;
  r.magnitude = magnitude;
  return r;
}

// The twelve settings 1 to 12.
const float kSettings[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

class SkyboxGalaxyWorld : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  }
  void BeforeArenaStops() override { oSymbolTable::ReleaseGlobal(); }
  void RegisterServices() {
    global_.Register(InterfaceIdFor<IRenderingService>(), &rendering_);
    global_.Register(InterfaceIdFor<IItemDatabase>(), &items_);
  }
  // The player flies a live ship; the map has its skybox map.
  void RegisterFlight() {
    players_.ship = Make("Ship", false);
    global_.Register(InterfaceIdFor<IPlayerManager>(), &players_);
    global_.Register(InterfaceIdFor<IKilnstarSkyboxMap>(), &skyMap_);
  }
  // Layers of items without a device, counted.
  void UsePlainLayers(SkyboxGalaxyRenderer* renderer) {
    renderer->Layers().SetMaker([this](skybox_layers::SkyboxStarLayers::Kind, uint32_t groups) {
      ++layersMade_;
      return new StarSpriteItem(nullptr, FragmentMaterialHandle(), nullptr, nullptr, groups);
    });
  }
  // An object of the renderer, of a black-hole list, or of both.
  GameObjectHandle Make(const char* name, bool withRenderer, const void* data = kSettings,
                        uint32_t bytes = sizeof(kSettings), bool withList = false) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    const char byte = 0;
    if (!withRenderer || withList) {
      EXPECT_TRUE(prototypes_.back()->AddComponentByKey(BlackHoleListComponent::kClassKey, &byte, 1));
    }
    if (withRenderer) {
      EXPECT_TRUE(prototypes_.back()->AddComponentByKey(SkyboxGalaxyRenderer::kClassKey, data, bytes));
    }
    GameObjectHandle handle = Create(*prototypes_.back());
    GameObject* object = GameObject::FromHandle(handle);
    EXPECT_NE(object, nullptr);
    if (object != nullptr) object->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    return handle;
  }
  static SkyboxGalaxyRenderer* On(const GameObjectHandle& handle) {
    GameObject* object = GameObject::FromHandle(handle);
    auto* sky = object != nullptr ? static_cast<ISkyboxGalaxy*>(object->QueryInterface(InterfaceIdFor<ISkyboxGalaxy>()))
                                  : nullptr;
    return static_cast<SkyboxGalaxyRenderer*>(sky);
  }

  Rendering rendering_;
  Items items_;
  SkyMap skyMap_;
  Players players_;
  Orientation orientation_;
  int layersMade_ = 0;
  ComponentType<SkyboxGalaxyRenderer> type_{SkyboxGalaxyRenderer::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                            SkyboxGalaxyRenderer::kClassKey};
  ComponentType<BlackHoleListComponent> listType_{BlackHoleListComponent::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                                  BlackHoleListComponent::kClassKey};
};

TEST_F(SkyboxGalaxyWorld, TheStartCheckWaitsForTheServicesAndTheItemThenMakesBothBlocksOnce) {
  const GameObjectHandle sky = Make("Sky", true);
  SkyboxGalaxyRenderer* renderer = On(sky);
  ASSERT_NE(renderer, nullptr);
  const auto check = [&](bool* ready) {
    ReadinessReporter reporter(true);
    *ready = renderer->ReadinessPhase1(reporter);
    return reporter.Text().IsEmpty() ? std::string() : std::string(reporter.Text().Text());
  };
  bool ready = true;
  EXPECT_EQ(check(&ready), "Waiting for interface IRenderingService that isn't bound");
  EXPECT_FALSE(ready);
  global_.Register(InterfaceIdFor<IRenderingService>(), &rendering_);
  EXPECT_EQ(check(&ready), "Waiting for interface IItemDatabase that isn't bound");
  global_.Register(InterfaceIdFor<IItemDatabase>(), &items_);
  items_.unit.loaded = false;
  const std::string wait = check(&ready);
  EXPECT_FALSE(ready);
  EXPECT_EQ(wait.rfind("Waiting for ItemData SkyboxStars_BG (", 0), 0u) << wait;
  EXPECT_EQ(renderer->StarsBlock(), nullptr);

  items_.unit.loaded = true;
  EXPECT_EQ(check(&ready), "");
  EXPECT_TRUE(ready);
  ASSERT_NE(renderer->StarsBlock(), nullptr);
  StarParameterBlock* stars = renderer->StarsBlock();
  EXPECT_STREQ(stars->EffectName().Text(), "SkyboxStars");
  EXPECT_STREQ(renderer->LocalStarsBlock()->EffectName().Text(), "SkyboxLocalStars");
  EXPECT_NE(renderer->Parameters().Find(oSymbol("SkyboxLocalStars")), nullptr);
  check(&ready);
  EXPECT_EQ(renderer->StarsBlock(), stars) << "made once";

  // Settings 1-8 to values 1-8, 9 to value 20, 10-12 to values 9-11; value
  // 12 kept; 13-19 fixed.
  const skybox_galaxy::StarAppearance& a = renderer->Appearance();
  EXPECT_EQ(a.values[0], 1.0f);
  EXPECT_EQ(a.values[7], 8.0f);
  EXPECT_EQ(a.values[19], 9.0f);
  EXPECT_EQ(a.values[8], 10.0f);
  EXPECT_EQ(a.values[10], 12.0f);
  EXPECT_EQ(renderer->AppearanceTwelfth(), 0.0f);
  const float fixed[7] = {3.0f, 0.0f, 0.0075f, 0.1014f, 0.2497f, 0.666667f, 0.0f};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(a.values[12 + i], fixed[i]) << 13 + i;
}

// Each layer kind's items take their own block's cells as their
// parameters: a cell of the stars' block changed after the start check is
// what the stars' parameters answer, and not the local stars'; shutdown
// detaches them, so a material that still holds them reads nothing.
TEST_F(SkyboxGalaxyWorld, EachLayerKindsParametersAreItsOwnBlocksCellsUntilShutdown) {
  global_.Register(InterfaceIdFor<IRenderingService>(), &rendering_);
  global_.Register(InterfaceIdFor<IItemDatabase>(), &items_);
  const GameObjectHandle sky = Make("Sky", true);
  SkyboxGalaxyRenderer* renderer = On(sky);
  ASSERT_NE(renderer, nullptr);
  using Kind = skybox_layers::SkyboxStarLayers;
  ReadinessReporter reporter(true);
  ASSERT_TRUE(renderer->ReadinessPhase1(reporter));
  MapFragmentParameters* stars = renderer->LayerParameters(Kind::kStars);
  MapFragmentParameters* local = renderer->LayerParameters(Kind::kLocalStars);
  ASSERT_NE(stars, nullptr);
  ASSERT_NE(local, nullptr);
  const oSymbol layer("pRenderLayer");
  const auto answer = [&](MapFragmentParameters* parameters) {
    int32_t value = -1;
    return parameters->GetInt(&value, layer.Handle()) ? value : -1;
  };
  EXPECT_EQ(answer(stars), 7);
  (*renderer->StarsBlock())[StarParameterBlock::pRenderLayer].SetInt(9);
  EXPECT_EQ(answer(stars), 9) << "the block's live cell";
  EXPECT_EQ(answer(local), 7) << "the local stars' own block";

  stars->AddRef();  // as a material variant holds it
  ASSERT_TRUE(renderer->ReadinessPhase4(reporter));
  EXPECT_EQ(renderer->LayerParameters(Kind::kStars), nullptr);
  EXPECT_EQ(answer(stars), -1) << "detached at shutdown";
  stars->Release();
}

TEST_F(SkyboxGalaxyWorld, AShortDescriptionLeavesTheMissingSettingsZero) {
  RegisterServices();
  const GameObjectHandle sky = Make("Sky", true, kSettings, 10);  // two values and half of a third
  SkyboxGalaxyRenderer* renderer = On(sky);
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->SettingsCopy()[1], 2.0f);
  EXPECT_EQ(renderer->SettingsCopy()[2], 0.0f);
  EXPECT_EQ(renderer->SettingsCopy()[11], 0.0f);
}

TEST_F(SkyboxGalaxyWorld, ItStartsWithThePartsValuesAndAnswersIndicesPastTheRecords) {
  RegisterServices();
  const GameObjectHandle sky = Make("Sky", true);
  SkyboxGalaxyRenderer* renderer = On(sky);
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->LayerValue1(), 1.0f);
  EXPECT_EQ(renderer->LayerValue2(), 1.0f);
  EXPECT_EQ(renderer->BlackHolePower(), 3.0f);
  EXPECT_EQ(renderer->BlackHoleRadiusFactor(), 1.0f);
  EXPECT_EQ(renderer->LocalStarInfoX(), 1.2f);
  EXPECT_EQ(renderer->LocalStarCount(), 0u);
  EXPECT_EQ(renderer->BlackHoleCount(), 0u);
  EXPECT_EQ(renderer->StarBrightness(), 1000.0f);
  EXPECT_EQ(renderer->DistanceFactor(), 0.5f);
  EXPECT_NEAR(renderer->BlackHoleMinimumSize(), 0.0046492, 1e-7);
  float angle = 0.0f;
  renderer->SizeTermAngleFactor(&angle);
  EXPECT_EQ(angle, 4.0f);
  EXPECT_TRUE(renderer->RedrawFlag(0));
  EXPECT_EQ(renderer->Orientation().rows[0].x(), 1.0f) << "identity without a skybox map";
  struct Case {
    uint32_t index;
    float x, w;
  };
  for (const Case& c : {Case{0, -1.0f, -1.0f}, Case{2, -1.0f, -1.0f}, Case{3, 0.0f, 0.0f}, Case{40, 0.0f, 0.0f}}) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(renderer->LocalStarDirectionAndSize(c.index).x(), c.x);
    EXPECT_EQ(renderer->LocalStarDirectionAndSize(c.index).w(), c.w);
    EXPECT_EQ(renderer->BlackHoleDirectionAndSize(c.index).w(), c.w);
  }
  EXPECT_TRUE(renderer->InFramePass()) << "enabled with its object";
  EXPECT_FALSE(renderer->Update(0.016f)) << "stays in the pass";
  EXPECT_EQ(renderer->Uploads(), 0u) << "no global effect to write";
  renderer->OnDeactivated();
  EXPECT_FALSE(renderer->InFramePass());
}

TEST_F(SkyboxGalaxyWorld, LinkingCopiesAnotherSkysLayerValuesLocalStarsAndOrientation) {
  RegisterServices();
  const GameObjectHandle map = Make("Map", true);
  global_.Register(InterfaceIdFor<IKilnstarSkyboxMap>(), &skyMap_);
  const GameObjectHandle system = Make("System", true);
  const GameObjectHandle bare = Make("Bare", false);
  SkyboxGalaxyRenderer* target = On(map);
  SkyboxGalaxyRenderer* source = On(system);
  ASSERT_NE(target, nullptr);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->Orientation().rows[1].x(), -1.0f) << "the skybox map's basis at enable";
  EXPECT_EQ(target->Orientation().rows[1].x(), 0.0f);

  target->SynchroniseFrom(bare);
  EXPECT_EQ(target->LayerValue1(), 1.0f) << "an object without a sky changes nothing";
  source->SetLayerValue1(2.5f);
  source->SetLayerValue2(0.25f);
  ReadinessReporter reporter;
  source->ReadinessPhase4(reporter);  // its records cleared
  target->SynchroniseFrom(system);
  EXPECT_EQ(target->LayerValue1(), 2.5f);
  EXPECT_EQ(target->LayerValue2(), 0.25f);
  EXPECT_TRUE(target->LocalStars().empty()) << "resized to the source's count";
  EXPECT_EQ(target->Orientation().rows[1].x(), -1.0f);
  EXPECT_EQ(target->Orientation().rows[0].y(), 1.0f);
}

// The ship sees body 5 straight ahead along z at 1e17 m and cannot place
// body 7.
class Bodies final : public skybox_galaxy::IShipRelativeBodies {
 public:
  bool Locate(uint64_t body, oVector4* relative, double* distance) override {
    if (body != 5) return false;
    *relative = oVector4(0.0f, 0.0f, 1.0e17f, 0.0f);
    *distance = 1.0e17;
    return true;
  }
};

TEST_F(SkyboxGalaxyWorld, WhileTheSystemIsReadyAndTheShipLiveTheFramePutsTheSystemsBlackHolesIntoTheList) {
  RegisterServices();
  players_.ship = Make("Ship", false);
  const GameObjectHandle sky = Make("Sky", true, kSettings, static_cast<uint32_t>(sizeof(kSettings)), true);
  SkyboxGalaxyRenderer* renderer = On(sky);
  ASSERT_NE(renderer, nullptr);
  GameObject* object = GameObject::FromHandle(sky);
  auto* list = static_cast<IBlackHoleList*>(object->QueryInterface(InterfaceIdFor<IBlackHoleList>()));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(renderer->BlackHoleRecords()[0].kind, 48);
  System system;
  renderer->SetSkySystem(&system);
  Bodies bodies;
  renderer->SetSkyBodies(&bodies);
  struct Hole {
    uint8_t fromSystem;
    uint64_t body;
  };
  const Hole holes[3] = {{0, 5}, {1, 7}, {1, 5}};  // not the system's; not placeable; placed
  for (uint32_t i = 0; i < 3; ++i) {
    BlackHoleRecord& r = renderer->BlackHoleRecords()[i];
    r.active = 1;
    r.fromSystem = holes[i].fromSystem;
    r.bodyAddress = holes[i].body;
    r.kind = 41;
    r.density = 1.0f;
    r.radiusMetres = 3.0e4;
  }
  // Without the player's ship (no player manager) and then without a
  // ready system: no flags, nothing placed.
  struct Gate {
    bool players;
    bool generated;
  };
  for (const Gate& g : {Gate{false, true}, Gate{true, false}}) {
    if (g.players) global_.Register(InterfaceIdFor<IPlayerManager>(), &players_);
    renderer->OnActivated();  // looks the player manager up
    system.generated = g.generated;
    renderer->ClearRedrawFlags();
    renderer->Update(0.016f);
    EXPECT_FALSE(list->GetRecord(0).active) << g.players;
    EXPECT_FALSE(renderer->RedrawFlag(1));
  }

  system.generated = true;
  renderer->Update(0.016f);
  const BlackHoleRecord& placed = list->GetRecord(0);
  EXPECT_EQ(placed.bodyAddress, 5u);
  EXPECT_EQ(placed.fromSystem, 1);
  EXPECT_FLOAT_EQ(placed.directionSize.z(), 1.0e17f) << "the identity orientation";
  EXPECT_NEAR(placed.directionSize.w(), renderer->BlackHoleMinimumSize(), 1e-9) << "far away: the minimum size";
  EXPECT_FLOAT_EQ(placed.logDistance, static_cast<float>(std::log(1.0e17)));
  EXPECT_FALSE(list->GetRecord(1).active) << "one written";
  EXPECT_TRUE(renderer->RedrawFlag(1));
  EXPECT_FALSE(renderer->RedrawFlag(0)) << "redraw state 0";
  renderer->SetRedrawState(1);
  renderer->Update(0.016f);
  EXPECT_TRUE(renderer->RedrawFlag(0));
}

TEST_F(SkyboxGalaxyWorld, WithAPlayerManagerTheStartCheckWaitsForTheShip) {
  RegisterServices();
  const GameObjectHandle sky = Make("Sky", true);
  SkyboxGalaxyRenderer* renderer = On(sky);
  ASSERT_NE(renderer, nullptr);
  global_.Register(InterfaceIdFor<IPlayerManager>(), &players_);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(renderer->ReadinessPhase1(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for the player's ship");
  players_.ship = Make("Ship", false);
  ReadinessReporter again(true);
  EXPECT_TRUE(renderer->ReadinessPhase1(again));
  EXPECT_TRUE(again.Text().IsEmpty());
}

TEST_F(SkyboxGalaxyWorld, TheOrientationTransformTurnsTheSkyAndTellsTheSkyboxMapEachFrame) {
  RegisterServices();
  global_.Register(InterfaceIdFor<IKilnstarSkyboxMap>(), &skyMap_);
  global_.Register(InterfaceIdFor<IPhysicalTransform>(), &orientation_);
  const GameObjectHandle sky = Make("Sky", true);
  SkyboxGalaxyRenderer* renderer = On(sky);
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->Orientation().rows[1].x(), -1.0f) << "no transform yet: the skybox map's basis";
  EXPECT_EQ(skyMap_.basisSet, 0);

  orientation_.set = true;
  orientation_.transform.rows[0] = oVector4(0, 0, 1, 0);
  orientation_.transform.rows[1] = oVector4(0, 1, 0, 0);
  orientation_.transform.rows[2] = oVector4(-1, 0, 0, 0);
  orientation_.transform.translation = oVector4(5, 6, 7, 1);
  renderer->OnActivated();
  EXPECT_EQ(renderer->Orientation().rows[2].x(), -1.0f) << "taken at enable";
  EXPECT_EQ(skyMap_.basisSet, 0) << "the skybox map is not told at enable";
  orientation_.transform.rows[2] = oVector4(0, 0, 1, 0);
  orientation_.transform.rows[0] = oVector4(1, 0, 0, 0);
  renderer->Update(0.016f);
  EXPECT_EQ(renderer->Orientation().rows[0].x(), 1.0f);
  EXPECT_EQ(skyMap_.basisSet, 1);
  EXPECT_EQ(skyMap_.told[2].z(), 1.0f);
  EXPECT_EQ(skyMap_.told[1].y(), 1.0f);
}

TEST_F(SkyboxGalaxyWorld, TheFrameMarksTheOctantsEachEnabledViewShows) {
  RegisterServices();
  global_.Register(InterfaceIdFor<IKilnstarSkyboxMap>(), &skyMap_);
  const GameObjectHandle sky = Make("Sky", true);
  SkyboxGalaxyRenderer* renderer = On(sky);
  ASSERT_NE(renderer, nullptr);
  const FrustumPlanes frustum = LookAlongZ();
  std::vector<skybox_layers::SkyView> views(2);
  views[0].key = 1;
  views[0].enabled = true;
  views[0].mainView = true;
  views[0].frustum = &frustum;
  views[1].key = 2;  // not enabled
  views[1].frustum = &frustum;
  renderer->SetFrameViews(&views);
  skyMap_.basis[0] = oVector4(1, 0, 0, 0);
  skyMap_.basis[1] = oVector4(0, 1, 0, 0);
  renderer->OnActivated();  // the identity basis
  renderer->Update(0.016f);
  const auto& all = renderer->StarLayers().AllOctants();
  ASSERT_EQ(all.size(), 1u) << "only the enabled view";
  const skybox_layers::OctantTree& tree = all.at(1);
  ASSERT_EQ(tree.size(), 8u);
  for (const auto& [octant, flags] : tree) {
    EXPECT_EQ(flags.visible, (octant & 4) != 0 ? 1 : 0) << octant;
    EXPECT_EQ(flags.drawn, 0);
  }
  // Turned half about y, the view sees the other half of the sky.
  skyMap_.basis[0] = oVector4(-1, 0, 0, 0);
  skyMap_.basis[2] = oVector4(0, 0, -1, 0);
  renderer->OnActivated();
  renderer->Update(0.016f);
  for (const auto& [octant, flags] : renderer->StarLayers().AllOctants().at(1)) {
    EXPECT_EQ(flags.visible, (octant & 4) == 0 ? 1 : 0) << octant;
  }
}

TEST_F(SkyboxGalaxyWorld, TheStarPassDrawsEachOctantOnceTheSkyIsCompleteAndShowsTheVisibleOnes) {
  RegisterServices();
  global_.Register(InterfaceIdFor<IKilnstarSkyboxMap>(), &skyMap_);
  const GameObjectHandle sky = Make("Sky", true);
  SkyboxGalaxyRenderer* renderer = On(sky);
  ASSERT_NE(renderer, nullptr);
  UsePlainLayers(renderer);
  renderer->SetLayerValue1(0.5f);
  skyMap_.octants[5].records = {SkyStar(1.0f, 0x00FF8000u, 0, 4.5f), SkyStar(1.0f, 0, 1, 1.0f),
                                SkyStar(1.0f, 0, 2, 1.0f)};
  skyMap_.octants[2].records = {SkyStar(-1.0f, 0x000000FFu, 0, 6.0f)};
  const FrustumPlanes frustum = LookAlongZ();
  std::vector<skybox_layers::SkyView> views(2);
  views[0].key = 1;
  views[0].enabled = true;
  views[0].frustum = &frustum;
  views[1].key = 2;
  views[1].enabled = true;
  views[1].skyboxStars = false;  // its map pass record leaves the stars out
  views[1].frustum = &frustum;
  renderer->SetFrameViews(&views);
  renderer->Update(0.016f);
  renderer->ClearRedrawFlags();

  EXPECT_FALSE(renderer->SkyboxStarPass(views));
  const auto* layer = renderer->Layers().Find(skybox_layers::SkyboxStarLayers::kStars, 1);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(renderer->Layers().Find(skybox_layers::SkyboxStarLayers::kStars, 2), nullptr);
  EXPECT_EQ(layer->values[0], 0.5f) << "given the layer values";
  EXPECT_EQ(layersMade_, 2) << "the stars and the local stars of view 1";
  const auto& lists = layer->item->Lists();
  ASSERT_EQ(lists.size(), 8u);
  EXPECT_TRUE(lists[5].records.empty()) << "the sky is not complete yet";
  EXPECT_EQ(renderer->StarLayers().AllOctants().at(1).at(5).drawn, 0);
  EXPECT_FALSE(lists[2].visible);
  EXPECT_TRUE(lists[5].visible);

  skyMap_.complete = true;
  for (int pass = 0; pass < 2; ++pass) renderer->SkyboxStarPass(views);
  ASSERT_EQ(lists[5].records.size(), 1u) << "drawn once; black holes are never points";
  const StarInstance& star = lists[5].records[0];
  EXPECT_EQ(star.position0[2], 1.0f);
  EXPECT_EQ(star.position0[3], 4.5f);
  EXPECT_EQ(star.position1[0], 1.0f);
  EXPECT_FLOAT_EQ(star.position1[1], 128.0f / 255.0f);
  EXPECT_EQ(star.position1[2], 0.0f);
  EXPECT_EQ(star.position1[3], 1000.0f) << "the star brightness";
  EXPECT_EQ(star.texcoord3[2], 1.0f);
  EXPECT_EQ(star.texcoord3[3], 1.0f);
  EXPECT_EQ(lists[2].records.size(), 1u) << "hidden octants are drawn too";
  EXPECT_FALSE(lists[2].visible);
  EXPECT_EQ(skyMap_.depth, 0) << "the lock released";

  // A reset draws every octant again, once.
  renderer->MarkDirty();
  renderer->SkyboxStarPass(views);
  EXPECT_EQ(lists[5].records.size(), 1u);
  EXPECT_FALSE(renderer->RedrawFlag(0));

  renderer->OnDeactivated();
  renderer->SkyboxStarPass(views);
  EXPECT_TRUE(lists[5].records.empty()) << "disabled: cleared";
}

// A body of the system.
System::Placed Body(uint64_t address, uint32_t type, uint32_t kind, float radius, double distance,
                    oVector4 position = oVector4(0, 0, 1, 0)) {
  System::Placed p{};
  p.body.address = address;
  p.body.type = type;
  p.body.starKind = kind;
  p.body.radius = radius;
  p.body.colour = 0xFF336699u;
  p.position = position;
  p.distance = distance;
  p.brightness = 1.0f;
  return p;
}

TEST_F(SkyboxGalaxyWorld, TheLocalLayerHoldsTheSystemsStarsAndPlanetsAndPicksTheThreeLargestStars) {
  RegisterServices();
  RegisterFlight();
  const GameObjectHandle sky = Make("Sky", true, kSettings, static_cast<uint32_t>(sizeof(kSettings)), true);
  SkyboxGalaxyRenderer* renderer = On(sky);
  ASSERT_NE(renderer, nullptr);
  UsePlainLayers(renderer);
  GameObject* object = GameObject::FromHandle(sky);
  auto* list = static_cast<IBlackHoleList*>(object->QueryInterface(InterfaceIdFor<IBlackHoleList>()));
  ASSERT_NE(list, nullptr);
  // The skybox map has two black holes: one big enough, one too small.
  skybox_sky::SkyRecord far = SkyStar(1.0f, 0, 1, 0.0f);
  far.size = 10.0f;
  far.secondSize = 30.0f;
  far.distance = 1.0f / 0.5f;  // exactly 1 / h: divisor 1
  skybox_sky::SkyRecord faint = far;
  faint.distance = 1.0e6f;
  skyMap_.octants[3].records = {faint, far};

  const double tenParsecs = 10.0 * 3.26156 * 9.4605284e15;
  System system;
  System::Placed sun = Body(11, 1, 0, 7.0e8f, tenParsecs, oVector4(1, 2, 3, 0));
  sun.body.absoluteMagnitude = 3.0f;
  system.bodies = {sun,
                   Body(12, 1, 0, 7.0e8f, 1.0e12),
                   Body(13, 1, 0, 7.0e8f, 1.0e13),
                   Body(14, 1, 0, 7.0e8f, 1.0e11),
                   Body(15, 1, 41, 30.0f, 1.0e12),  // a black hole: no candidate
                   Body(16, 2, 0, 6.0e6f, 1.0e9),
                   Body(17, 3, 0, 1.0e6f, 1.0e9)};  // a ring: not drawn
  system.bodies[4].body.mass = 10.0f;
  system.bodies[5].body.hasSurfaceColour = true;
  system.bodies[5].body.surfaceColour = 0xFF00FF00u;
  system.bodies[5].brightness = 0.5f;
  renderer->SetSkySystem(&system);
  std::vector<skybox_layers::SkyView> views(1);
  views[0].key = 4;
  views[0].enabled = true;

  renderer->ClearRedrawFlags();
  renderer->SkyboxStarPass(views);
  const auto* layer = renderer->Layers().Find(skybox_layers::SkyboxStarLayers::kLocalStars, 4);
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->item->Lists()[0].records.empty()) << "rebuilt only under the rebuild flag";
  renderer->Update(0.016f);  // the system is ready and the ship live: the rebuild flag
  EXPECT_TRUE(renderer->RedrawFlag(1));
  renderer->SkyboxStarPass(views);
  const auto& points = layer->item->Lists()[0].records;
  ASSERT_EQ(points.size(), 6u) << "five stars and the planet";
  EXPECT_NEAR(points[0].position0[3], 3.0f, 1e-3f) << "magnitude 3 at 10 pc";
  EXPECT_EQ(points[0].position0[0], 1.0f);
  EXPECT_FLOAT_EQ(points[0].position1[0], 0x33 / 255.0f);
  EXPECT_EQ(points[0].position1[3], 1.0f);
  EXPECT_FLOAT_EQ(points[5].position1[1], 0.5f) << "the surface colour times the brightness";
  EXPECT_EQ(points[5].position0[3], 0.5f) << "a planet's point holds its brightness";
  EXPECT_EQ(system.frames, 0) << "the camera frame released";

  // The three largest angular diameters: 14, 12, 13 (11 is the farthest).
  EXPECT_EQ(renderer->LocalStarCount(), 3u);
  const uint32_t expected[3] = {14, 12, 13};
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(renderer->LocalStars()[i].words[0], expected[i]) << i;
  EXPECT_FLOAT_EQ(renderer->LocalStars()[0].extra[1], static_cast<float>(2.0 * std::atan2(7.0e8, 1.0e11)));

  // The system's black hole first, then the big one of the skybox map.
  const BlackHoleRecord& own = renderer->BlackHoleRecords()[0];
  EXPECT_EQ(own.fromSystem, 1);
  EXPECT_EQ(own.bodyAddress, 15u);
  EXPECT_EQ(own.radiusMetres, 30.0 * 1000.0);
  const double density = std::sqrt(std::log10(10.0 * 1.9818e30 / (4.18879 * 30.0 * 30.0 * 30.0)));
  EXPECT_NEAR(own.density, density, 1e-5);
  EXPECT_NEAR(own.directionSize.w(), density * renderer->BlackHoleMinimumSize(), 1e-7);
  const BlackHoleRecord& fromSky = list->GetRecord(1);
  EXPECT_EQ(fromSky.active, 1);
  EXPECT_EQ(fromSky.fromSystem, 0);
  EXPECT_NEAR(fromSky.directionSize.w(), 0.0046492 * density, 1e-6) << "distance 1/h: divisor 1";
  EXPECT_EQ(list->GetRecord(2).kind, 49) << "the empty record";
  EXPECT_EQ(list->GetCount(), 2u);
  EXPECT_EQ(renderer->RedrawState(), 2u);
  EXPECT_EQ(renderer->SystemBlackHoles(), 2u);
}

TEST_F(SkyboxGalaxyWorld, BlackHolesOnlyGiveNoLocalStarsAndABadDensityGivesNoRecord) {
  RegisterServices();
  RegisterFlight();
  const GameObjectHandle sky = Make("Sky", true, kSettings, static_cast<uint32_t>(sizeof(kSettings)), true);
  SkyboxGalaxyRenderer* renderer = On(sky);
  ASSERT_NE(renderer, nullptr);
  UsePlainLayers(renderer);
  GameObject* object = GameObject::FromHandle(sky);
  auto* list = static_cast<IBlackHoleList*>(object->QueryInterface(InterfaceIdFor<IBlackHoleList>()));
  System system;
  system.bodies = {Body(21, 1, 41, 30.0f, 1.0e12), Body(22, 1, 42, 0.0f, 1.0e12),  // radius 0
                   Body(23, 1, 42, 2.0f, 1.0e12), Body(24, 1, 41, 30.0f, 1.0e12), Body(25, 1, 41, 30.0f, 1.0e12)};
  for (auto& b : system.bodies) b.body.mass = 10.0f;
  system.bodies[2].body.mass = 4.0e6f;
  renderer->SetSkySystem(&system);
  std::vector<skybox_layers::SkyView> views(1);
  views[0].enabled = true;
  renderer->Update(0.016f);
  renderer->SkyboxStarPass(views);
  EXPECT_EQ(renderer->LocalStarCount(), 0u);
  for (const auto& r : renderer->LocalStars()) EXPECT_EQ(r.active, 0);
  const uint64_t held[3] = {21, 23, 24};  // 22's density is not a number; 25 is a fourth
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(renderer->BlackHoleRecords()[i].bodyAddress, held[i]) << i;
    EXPECT_TRUE(std::isfinite(renderer->BlackHoleRecords()[i].directionSize.w()));
  }
  EXPECT_EQ(renderer->BlackHoleRecords()[1].radiusMetres, 2.0 * 6.955e8) << "supermassive: solar radii";
  EXPECT_EQ(renderer->RedrawState(), 2u);
  EXPECT_EQ(list->GetCount(), 3u) << "three from the system are counted too";
}

TEST_F(SkyboxGalaxyWorld, ALitBodysBrightnessNeedsTheSystemAndTheShip) {
  RegisterServices();
  const GameObjectHandle sky = Make("Sky", true);
  SkyboxGalaxyRenderer* renderer = On(sky);
  ASSERT_NE(renderer, nullptr);
  System system;
  double brightness = 0.0;
  float lit = 0.0f;
  EXPECT_FALSE(renderer->LitBodyBrightness(oVector4::Zero(), 9, &brightness, &lit)) << "no system";
  EXPECT_EQ(brightness, 1.0);
  EXPECT_EQ(lit, 1.0f);
  renderer->SetSkySystem(&system);
  EXPECT_FALSE(renderer->LitBodyBrightness(oVector4::Zero(), 9, &brightness, &lit)) << "no ship";
  players_.ship = Make("Ship", false);
  global_.Register(InterfaceIdFor<IPlayerManager>(), &players_);
  renderer->OnActivated();
  EXPECT_TRUE(renderer->LitBodyBrightness(oVector4::Zero(), 1, &brightness, &lit)) << "a type-1 body";
  EXPECT_EQ(brightness, 1.0);

  // Without stars the body is lit whole; star 1 towards the viewer lights
  // it whole too, star 2 behind it not at all.
  struct Case {
    std::vector<uint64_t> stars;
    float lit;
  };
  for (const Case& c : {Case{{}, 1.0f}, Case{{1}, 1.0f}, Case{{2}, 0.0f}, Case{{2, 1}, 1.0f}}) {
    renderer->SetStarList(c.stars);
    EXPECT_TRUE(renderer->LitBodyBrightness(oVector4::Zero(), 9, &brightness, &lit));
    EXPECT_EQ(lit, c.lit);
    const double q = std::pow(7.18e24 * 3.942906710827222e-8 * 2.0 / (1.5e11 * 4.0e8), 2.0);
    EXPECT_NEAR(brightness, std::min(10.0, 5.0 * (1.0 - lit) + 5.0 - std::log10(q)), 1e-9);
  }
}

TEST_F(SkyboxGalaxyWorld, LinkingCopiesTheSourcesLayersAndOctantBytes) {
  RegisterServices();
  global_.Register(InterfaceIdFor<IKilnstarSkyboxMap>(), &skyMap_);
  const GameObjectHandle map = Make("Map", true);
  const GameObjectHandle system = Make("System", true);
  SkyboxGalaxyRenderer* target = On(map);
  SkyboxGalaxyRenderer* source = On(system);
  ASSERT_NE(target, nullptr);
  ASSERT_NE(source, nullptr);
  UsePlainLayers(target);
  UsePlainLayers(source);
  skyMap_.complete = true;
  skyMap_.octants[6].records = {SkyStar(1.0f, 0xFFFFFFu, 0, 2.0f)};
  const FrustumPlanes frustum = LookAlongZ();
  std::vector<skybox_layers::SkyView> views(1);
  views[0].key = 9;
  views[0].enabled = true;
  views[0].frustum = &frustum;
  source->SetFrameViews(&views);
  source->Update(0.016f);
  source->SkyboxStarPass(views);
  source->SetLayerValue2(0.75f);

  target->SynchroniseFrom(system);
  const auto* copied = target->Layers().Find(skybox_layers::SkyboxStarLayers::kStars, 9);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->item->Lists()[6].records.size(), 1u);
  EXPECT_EQ(copied->values[1], 0.75f);
  EXPECT_NE(target->Layers().Find(skybox_layers::SkyboxStarLayers::kLocalStars, 9), nullptr);
  const skybox_layers::OctantTree& tree = target->StarLayers().AllOctants().at(9);
  EXPECT_EQ(tree.at(6).drawn, 1);
  EXPECT_EQ(tree.at(6).visible, 1);
  EXPECT_EQ(tree.at(1).visible, 0);
}

// A ship whose physics gives its place in the system.
class ShipPlace final : public ComponentBase, public IShipPhysics {
 public:
  static constexpr const char* kClassName = "TestShipPlace";
  static constexpr uint32_t kClassKey = 0x5A1F0E01u;
  ShipPlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipPhysics>(registry, this, clearing);
  }
  float GetMass() const override { return 1.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  BodyFrameLocation GetBodyFrameLocation() const override { return place; }
  static inline BodyFrameLocation place;
};

// The sky in flight: the view-list hub, the star system service over one
// system and a ship flying in it.
class SkyboxFlightWorld : public SkyboxGalaxyWorld {
 protected:
  void SetUp() override {
    SkyboxGalaxyWorld::SetUp();
    std::string error;
    ASSERT_TRUE(galaxy_.Build(&error)) << error;
    ASSERT_TRUE(service_.Build(galaxy_));
    RegisterServices();
    global_.Register(InterfaceIdFor<IKilnstarSkyboxMap>(), &skyMap_);
    global_.Register(InterfaceIdFor<GamePhaseHubG>(), &viewHub_);
  }
  void BeforeArenaStops() override {
    viewHub_.ReleaseLists();
    service_.made.reset();
    galaxy_.Release();
    ShipPlace::place = BodyFrameLocation();
    SkyboxGalaxyWorld::BeforeArenaStops();
  }
  void FlyShip(const BodyReference& place) {
    ShipPlace::place = BodyFrameLocation::FromReference(place);
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    const char byte = 0;
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(ShipPlace::kClassKey, &byte, 1));
    players_.ship = Create(*prototypes_.back());
    GameObject* object = GameObject::FromHandle(players_.ship);
    ASSERT_NE(object, nullptr);
    object->GoLive();
    PassUntil([&] { return players_.ship.IsLive(); });
    global_.Register(InterfaceIdFor<IPlayerManager>(), &players_);
  }
  // One registration of the frame's view list.
  static void AddView(FrameViewList& list, FragmentScene* scene, oVector4 position, bool main,
                      const FrustumPlanes& frustum) {
    ViewRegistration registration;
    registration.scene = scene;
    registration.position = position;
    registration.main = main ? 1 : 0;
    registration.planeCount = frustum.planeCount;
    for (uint16_t i = 0; i < frustum.planeCount; ++i) registration.planes[i] = frustum.planes[i];
    ASSERT_TRUE(list.Append(registration));
  }
  void RunViews(const FrameViewList& list) {
    const void* views = &list;
    viewHub_.Run(&views);
  }

  map_test::StandInGalaxyServices galaxy_;
  map_test::OneSystemService service_;
  SubscriberHub viewHub_;
  ComponentType<ShipPlace> shipType_{ShipPlace::kClassName, 4, FixedPool::kUnlimitedBlocks, ShipPlace::kClassKey};
};

TEST_F(SkyboxFlightWorld, TheViewPassTakesTheFramesViewsOneASceneAndRunsTheStarPassOverThem) {
  const GameObjectHandle sky = Make("Sky", true);
  SkyboxGalaxyRenderer* renderer = On(sky);
  ASSERT_NE(renderer, nullptr);
  ASSERT_TRUE(renderer->InViewPass()) << "joined when enabled";
  UsePlainLayers(renderer);
  skyMap_.complete = true;
  skyMap_.octants[4].records = {SkyStar(1.0f, 0xFFFFFFu, 0, 2.0f)};

  FragmentScene main(nullptr);
  FragmentScene overlay(nullptr);
  main.flags = 1;
  const FrustumPlanes frustum = LookAlongZ();
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    FrameViewList list;
    // The overlay first, so that the main scene's key is not its place.
    AddView(list, &overlay, oVector4(1, 2, 3, 1), false, frustum);
    AddView(list, &main, oVector4(0, 0, 0, 1), true, frustum);
    AddView(list, &main, oVector4(7, 7, 7, 1), false, FrustumPlanes());  // the same scene again
    RunViews(list);
    const std::vector<skybox_layers::SkyView>& views = renderer->TakenViews();
    ASSERT_EQ(views.size(), 2u) << "one view a scene";
    EXPECT_EQ(views[0].scene, &overlay);
    EXPECT_FALSE(views[0].enabled) << "scene flag bit 0 clear";
    EXPECT_FALSE(views[0].mainView);
    EXPECT_EQ(views[1].scene, &main);
    EXPECT_TRUE(views[1].enabled);
    EXPECT_TRUE(views[1].mainView);
    EXPECT_EQ(views[0].cameraPosition.x(), 1.0f);
    EXPECT_EQ(views[0].cameraPosition.z(), 3.0f);
    EXPECT_EQ(views[0].cameraPosition.w(), 0.0f);
    ASSERT_NE(views[1].frustum, nullptr);
    ASSERT_EQ(views[1].frustum->planeCount, 6u) << "the first entry's planes";
    EXPECT_EQ(views[1].frustum->planes[2].x(), 1.0f);
    EXPECT_EQ(views[0].key, 1u);
    EXPECT_EQ(views[1].key, 2u) << "the same keys every frame";
  }
  // The star pass drew the enabled view only: its layers under its key.
  const auto* layer = renderer->Layers().Find(skybox_layers::SkyboxStarLayers::kStars, 2);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(renderer->Layers().Find(skybox_layers::SkyboxStarLayers::kStars, 1), nullptr);
  EXPECT_EQ(layersMade_, 2);
  // The next frame pass marks the octants of the views the pass took, from
  // the main view's camera (the sky's basis turns about z only).
  renderer->Update(0.016f);
  const skybox_layers::OctantTree& tree = renderer->StarLayers().AllOctants().at(2);
  EXPECT_EQ(tree.at(4).visible, 1);
  EXPECT_EQ(tree.at(3).visible, 0);
  FrameViewList list;
  AddView(list, &main, oVector4(0, 0, 0, 1), true, frustum);
  RunViews(list);
  EXPECT_EQ(layer->item->Lists()[4].records.size(), 1u);
  EXPECT_TRUE(layer->item->Lists()[4].visible);
  EXPECT_FALSE(layer->item->Lists()[3].visible);

  renderer->OnDeactivated();
  EXPECT_FALSE(renderer->InViewPass());
  FrameViewList later;
  AddView(later, &overlay, oVector4(0, 0, 0, 1), true, frustum);
  RunViews(later);
  EXPECT_EQ(renderer->TakenViews().size(), 1u) << "left with the disable: the views are the last frame's";
  EXPECT_EQ(renderer->TakenViews()[0].scene, &main);
}

TEST_F(SkyboxFlightWorld, WithTheStarSystemServiceTheSkyIsTheSystemOfThePlayersShip) {
  FlyShip(service_.At(0, 0, -1e11));
  global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&service_));
  const GameObjectHandle sky = Make("Sky", true);
  SkyboxGalaxyRenderer* renderer = On(sky);
  ASSERT_NE(renderer, nullptr);
  UsePlainLayers(renderer);
  EXPECT_EQ(renderer->SkySystem(), nullptr);

  // The ship's system, still being made: taken, nothing to draw yet.
  renderer->Update(0.016f);
  ASSERT_NE(renderer->ShipSystem(), nullptr);
  EXPECT_EQ(renderer->SkySystem(), renderer->ShipSystem());
  EXPECT_FALSE(renderer->ShipSystem()->IsGenerated());
  EXPECT_TRUE(renderer->StarList().empty());

  ASSERT_TRUE(service_.MakeReady());
  renderer->Update(0.016f);
  ASSERT_EQ(renderer->StarList().size(), 1u);
  EXPECT_EQ(renderer->StarList()[0], service_.star->Address().Value());
  EXPECT_TRUE(renderer->RedrawFlag(1)) << "ready with the ship live";

  // The star pass draws the system's star and planet as seen from the ship.
  FragmentScene main(nullptr);
  main.flags = 1;
  FrameViewList list;
  AddView(list, &main, oVector4(0, 0, 0, 1), true, LookAlongZ());
  RunViews(list);
  const auto* local = renderer->Layers().Find(skybox_layers::SkyboxStarLayers::kLocalStars, 1);
  ASSERT_NE(local, nullptr);
  const std::vector<StarInstance>& points = local->item->Lists()[0].records;
  ASSERT_EQ(points.size(), 2u);
  EXPECT_NEAR(points[0].position0[2], 1e11f, 1e5f) << "the star ahead of the ship";
  EXPECT_FLOAT_EQ(points[0].position0[3],
                  static_cast<float>(skybox_sky::ApparentMagnitude(1e11, static_cast<double>(4.8f))));
  double brightness = 0.0;
  float lit = 0.0f;
  ASSERT_TRUE(renderer->LitBodyBrightness(oVector4::Zero(), service_.planet->Address().Value(), &brightness, &lit));
  EXPECT_NE(brightness, 1.0);
  EXPECT_FLOAT_EQ(points[1].position0[3], static_cast<float>(brightness)) << "the planet lit as the camera sees it";
  EXPECT_EQ(renderer->LocalStarCount(), 1u);

  // Leaving the system starts its black holes afresh.
  renderer->SetRedrawState(2);
  ShipPlace::place = BodyFrameLocation();
  renderer->Update(0.016f);
  EXPECT_EQ(renderer->RedrawState(), 0u);
  EXPECT_TRUE(renderer->StarList().empty());

  // A system set from outside is the sky's.
  System other;
  renderer->SetSkySystem(&other);
  ShipPlace::place = BodyFrameLocation::FromReference(service_.At(0, 0, -1e11));
  renderer->Update(0.016f);
  EXPECT_EQ(renderer->SkySystem(), &other);
}

// The sky in flight is gathered around the system the ship is in: the
// skybox map is centred on the system's place in the galaxy once, not
// every frame (each centring restarts its gathering), and not while the
// ship is in no system.
TEST_F(SkyboxFlightWorld, TheSkyboxMapIsCentredOnceOnTheGalacticPlaceOfTheShipsSystem) {
  ASSERT_TRUE(service_.MakeReady());
  FlyShip(service_.At(0, 0, -1e11));
  ShipPlace::place = BodyFrameLocation();
  global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&service_));
  const GameObjectHandle sky = Make("Sky", true);
  SkyboxGalaxyRenderer* renderer = On(sky);
  ASSERT_NE(renderer, nullptr);
  renderer->Update(0.016f);
  EXPECT_TRUE(skyMap_.centres.empty()) << "the ship is in no system";

  ShipPlace::place = BodyFrameLocation::FromReference(service_.At(0, 0, -1e11));
  for (int frame = 0; frame < 3; ++frame) renderer->Update(0.016f);
  const SystemRequestRef& sol = service_.made->Request();
  ASSERT_TRUE(sol.Resolve());
  const oVector4 place = sol.GetPosition();
  ASSERT_GT(place.x(), 1000.0f) << "a place in the galaxy's cell grid";
  ASSERT_EQ(skyMap_.centres.size(), 1u) << "once for the system";
  EXPECT_EQ(skyMap_.centres[0].x(), place.x());
  EXPECT_EQ(skyMap_.centres[0].y(), place.y());
  EXPECT_EQ(skyMap_.centres[0].z(), place.z());
  EXPECT_EQ(skyMap_.forced, 0) << "an unchanged place leaves the gathered sky";

  // Out of the system and back into it: the sky around it is still the one
  // gathered.
  ShipPlace::place = BodyFrameLocation();
  renderer->Update(0.016f);
  ShipPlace::place = BodyFrameLocation::FromReference(service_.At(0, 0, -1e11));
  renderer->Update(0.016f);
  EXPECT_EQ(skyMap_.centres.size(), 1u);
}

// The sky is gathered around the ship, not around its system's place: the
// centre is that place plus the ship's place in the system, in light years.
// Seen from the centre the system's own star (at the system's place) lies
// back towards the star at the ship's distance, or, where the ship's offset
// is below the centre's precision, exactly at the centre, where no record
// is made: never a record whose direction comes from a rounding residue.
TEST_F(SkyboxFlightWorld, TheSkyIsCentredOnTheShipsGalacticPositionAndItsOwnStarLiesBackTowardsTheStar) {
  struct Case {
    const char* name;
    double x, y, z;  // the ship in the star's frame, metres
    bool ownStarRecord;
  };
  const double ly = SkyboxGalaxyRenderer::kLightYearMetres;
  const Case cases[] = {
      {"an astronomical unit out: below the centre's precision", 0.0, 0.0, -1.5e11, false},
      {"half a light year out along x", 0.5 * ly, 0.0, 0.0, true},
      {"a slanting place a fraction of a light year out", 0.25 * ly, -0.125 * ly, 0.375 * ly, true},
  };
  ASSERT_TRUE(service_.MakeReady());
  const SystemRequestRef& sol = service_.made->Request();
  ASSERT_TRUE(sol.Resolve());
  const oVector4 place = sol.GetPosition();
  skybox_map::SkySource ownStar{};
  ownStar.position = place;
  ownStar.absoluteMagnitude = 4.8f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BodyReference at = service_.At(c.x, c.y, c.z);
    oVector4 centre;
    ASSERT_TRUE(SkyboxGalaxyRenderer::ShipGalacticPosition(*service_.made, at, &centre));
    EXPECT_EQ(centre.x(), static_cast<float>(place.x() + c.x / ly));
    EXPECT_EQ(centre.y(), static_cast<float>(place.y() + c.y / ly));
    EXPECT_EQ(centre.z(), static_cast<float>(place.z() + c.z / ly));

    skybox_sky::SkyRecord record;
    uint32_t octant = 0;
    ASSERT_EQ(skybox_map::StarRecord(ownStar, centre, &record, &octant), c.ownStarRecord);
    if (!c.ownStarRecord) continue;
    const double distance = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    const float toStar[3] = {static_cast<float>(-c.x / distance), static_cast<float>(-c.y / distance),
                             static_cast<float>(-c.z / distance)};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(record.direction[i], toStar[i], 1e-3f) << i;
    EXPECT_NEAR(record.distance, distance / ly, 1e-3);
    EXPECT_NEAR(record.magnitude,
                skybox_map::ApparentMagnitude(4.8f, static_cast<float>(distance / ly)) +
                    1.086f * skybox_map::OpticalDepth(static_cast<float>(distance / ly)),
                1e-2f);
  }

  // The renderer gives the map that centre once, on entering the system.
  const BodyReference far = service_.At(0.5 * ly, 0.0, 0.0);
  FlyShip(far);
  global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&service_));
  const GameObjectHandle sky = Make("Sky", true);
  ASSERT_NE(On(sky), nullptr);
  for (int frame = 0; frame < 3; ++frame) On(sky)->Update(0.016f);
  oVector4 expected;
  ASSERT_TRUE(SkyboxGalaxyRenderer::ShipGalacticPosition(*service_.made, far, &expected));
  ASSERT_EQ(skyMap_.centres.size(), 1u);
  EXPECT_EQ(skyMap_.centres[0].x(), expected.x());
  EXPECT_NE(skyMap_.centres[0].x(), place.x()) << "not the system's place";
  EXPECT_EQ(skyMap_.forced, 0);

  // A body the system does not hold places nothing.
  EXPECT_FALSE(SkyboxGalaxyRenderer::ShipGalacticPosition(
      *service_.made,
      BodyReference(BodyAddress(service_.star->Address().Value() + (uint64_t{9} << 55)),
                    frame_maths::Translation({0.0, 0.0, 0.0})),
      &expected));
}

// The player service's ship, without a player manager.
class ShipService final : public IPlayerService {
 public:
  GameObjectHandle GetLocalCharacter() const override { return GameObjectHandle(); }
  GameObjectHandle GetLocalShip() const override { return ship; }
  GameObjectHandle ship;
};

// Without a player manager the frame pass finds the player's ship through
// the player service: the sky is the ship's system and the ship is live
// for the black holes' step. The start check does not wait for that ship.
TEST_F(SkyboxFlightWorld, WithoutAPlayerManagerTheSkyFollowsThePlayerServicesShip) {
  FlyShip(service_.At(0, 0, -1e11));
  global_.Register(InterfaceIdFor<IPlayerManager>(), nullptr);
  ShipService ships;
  global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&ships));
  global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&service_));
  const GameObjectHandle sky = Make("Sky", true);
  SkyboxGalaxyRenderer* renderer = On(sky);
  ASSERT_NE(renderer, nullptr);
  ReadinessReporter reporter(true);
  EXPECT_TRUE(renderer->ReadinessPhase1(reporter)) << "no ship yet: " << reporter.Text().Text();
  ASSERT_TRUE(service_.MakeReady());
  renderer->ClearRedrawFlags();
  renderer->Update(0.016f);
  EXPECT_TRUE(renderer->StarList().empty()) << "the service gives no ship yet";
  EXPECT_FALSE(renderer->RedrawFlag(1));
  ships.ship = players_.ship;
  renderer->Update(0.016f);
  ASSERT_NE(renderer->ShipSystem(), nullptr);
  EXPECT_EQ(renderer->SkySystem(), renderer->ShipSystem());
  ASSERT_EQ(renderer->StarList().size(), 1u) << "the ship's system";
  EXPECT_TRUE(renderer->RedrawFlag(1)) << "ready with the ship live";
  global_.Register(InterfaceIdFor<IPlayerService>(), nullptr);
}

// A scene the galaxy map draws into shows the map's own sky, and a far
// layer lies behind the scene that draws the sky: the flight's star layers
// are neither made nor submitted for either, and the same scene takes them
// once it is a plain scene again.
TEST_F(SkyboxFlightWorld, NeitherTheMapsSceneNorAFarLayerTakesTheSkyboxStars) {
  const GameObjectHandle sky = Make("Sky", true);
  SkyboxGalaxyRenderer* renderer = On(sky);
  ASSERT_NE(renderer, nullptr);
  UsePlainLayers(renderer);
  skyMap_.complete = true;
  skyMap_.octants[4].records = {SkyStar(1.0f, 0xFFFFFFu, 0, 2.0f)};
  FragmentScene main(nullptr);
  // Two frames: the frame pass marks the octants the views of the first
  // show, which the second's star pass draws.
  const auto run = [&] {
    for (int frame = 0; frame < 2; ++frame) {
      FrameViewList list;
      AddView(list, &main, oVector4(0, 0, 0, 1), true, LookAlongZ());
      RunViews(list);
      renderer->Update(0.016f);
    }
  };
  main.flags = 1 | FragmentScene::kGalaxyMap;
  run();
  ASSERT_EQ(renderer->TakenViews().size(), 1u);
  EXPECT_TRUE(renderer->TakenViews()[0].enabled);
  EXPECT_FALSE(renderer->TakenViews()[0].skyboxStars);
  EXPECT_EQ(layersMade_, 0) << "no layer for the map's scene";
  EXPECT_EQ(renderer->Layers().Find(skybox_layers::SkyboxStarLayers::kStars, 1), nullptr);

  main.flags = 1 | FragmentScene::kFarLayer;
  run();
  EXPECT_FALSE(renderer->TakenViews()[0].enabled) << "a far layer draws no sky";
  EXPECT_EQ(layersMade_, 0);

  main.flags = 1;
  run();
  EXPECT_TRUE(renderer->TakenViews()[0].enabled);
  EXPECT_TRUE(renderer->TakenViews()[0].skyboxStars);
  const auto* layer = renderer->Layers().Find(skybox_layers::SkyboxStarLayers::kStars, 1);
  ASSERT_NE(layer, nullptr) << "back in flight the scene's layers are made";
  EXPECT_EQ(layer->item->Lists()[4].records.size(), 1u);
}

}  // namespace
}  // namespace skybox_galaxy_renderer_test
