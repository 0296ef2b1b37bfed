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

#include "engine/startup_resources/rendering_service.h"
#include "game/galaxymap/black_hole_list_component.h"
#include "game/interfaces/kilnstar_skybox_map.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"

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
  void SetCentre(const oVector4&, bool) override {}
  const SkyOctant* Octants() const override { return nullptr; }
  bool IsSkyComplete() const override { return false; }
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
  void SetBasis(const oVector4[3]) override {}
  float ColourMix() const override { return 0.0f; }
  void Lock() override {}
  void Unlock() override {}
  oVector4 basis[3] = {oVector4(0, 1, 0, 0), oVector4(-1, 0, 0, 0), oVector4(0, 0, 1, 0)};
};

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

TEST_F(SkyboxGalaxyWorld, WhileItsBodiesCanBePlacedTheFramePutsTheSystemsBlackHolesIntoTheList) {
  RegisterServices();
  const GameObjectHandle sky = Make("Sky", true, kSettings, static_cast<uint32_t>(sizeof(kSettings)), true);
  SkyboxGalaxyRenderer* renderer = On(sky);
  ASSERT_NE(renderer, nullptr);
  GameObject* object = GameObject::FromHandle(sky);
  auto* list = static_cast<IBlackHoleList*>(object->QueryInterface(InterfaceIdFor<IBlackHoleList>()));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(renderer->BlackHoleRecords()[0].kind, 48);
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
  renderer->ClearRedrawFlags();
  renderer->Update(0.016f);
  EXPECT_FALSE(list->GetRecord(0).active) << "no bodies: nothing placed";
  EXPECT_FALSE(renderer->RedrawFlag(1));

  Bodies bodies;
  renderer->SetSkyBodies(&bodies);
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

}  // namespace
}  // namespace skybox_galaxy_renderer_test
