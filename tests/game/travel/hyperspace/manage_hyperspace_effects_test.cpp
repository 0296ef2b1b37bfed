// The tunnel's scenery: where a follower starts on the tunnel, the spawn
// rate and the type table's faults, the start end chosen by the speed's
// sign, an object's light, effect, model and animated object with their
// frames, the near rule, the fade of "pAlphaScale", the prewarm, the stop
// that lets the objects finish their flight, and the readiness texts.
#include "game/travel/hyperspace/manage_hyperspace_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/objects/readiness_reporter.h"
#include "game/interfaces/hyperspace_transition.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/ship_services.h"
#include "game/travel/hyperspace/hyperspace_activity_types.h"
#include "game/travel/hyperspace/hyperspace_tunnel.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/gameflow/location_world.h"

namespace {

using location_test::LocationWorld;

// Points on a straight line along +z, ten units apart: every follower
// frame has the identity basis.
void FillStraightTunnel(TunnelSpline& spline) {
  for (uint32_t k = 0; k < spline.Capacity(); ++k) {
    spline.Points()[k] = oVector4(0.0f, 0.0f, 10.0f * static_cast<float>(k), 1.0f);
  }
}

TEST(HyperspaceTunnel, PlacesAFollowerAtTheFirstSegmentOrAheadOfTheShip) {
  TunnelSpline spline(10, 0);
  FillStraightTunnel(spline);
  spline.firstIndex = 4;  // usable segments 4 .. 13
  struct Case {
    const char* name;
    uint32_t shipSegment;
    float speed;
    bool startAtFirst;
    uint32_t offset;
    uint32_t index;
  };
  const Case cases[] = {
      {"at the first segment, flying forward", 9, 3.0f, true, 5, 4},
      {"ahead of the ship", 6, 3.0f, false, 3, 9},
      {"clamped to the last segment", 9, -3.0f, false, 50, 13},
      {"a ship behind the window starts at the first", 1, 3.0f, false, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TunnelFollower follower = PlaceTunnelFollower(spline, c.shipSegment, c.speed, c.startAtFirst, c.offset, 0.5f);
    EXPECT_FALSE(follower.IsFinished());
    EXPECT_EQ(follower.Index(), c.index);
    EXPECT_FLOAT_EQ(follower.T(), 0.5f);
    // The flag is the direction; the speed is |speed|: 0.3 units of a
    // ten-unit segment.
    follower.Step(0.1f);
    EXPECT_NEAR(follower.T(), c.startAtFirst ? 0.53f : 0.47f, 1e-4f);
  }
  TunnelSpline none(0xFFFFFFF0u, 0);
  EXPECT_TRUE(PlaceTunnelFollower(none, 0, 1.0f, true, 0, 0.5f).IsFinished());
}

// The tunnel: a straight spline, the ship on one segment, every follower it
// made recorded.
class FakeTunnel final : public IHyperspaceTunnel {
 public:
  FakeTunnel() : spline(20, 0) { FillStraightTunnel(spline); }
  struct Ask {
    float speed;
    bool startAtFirst;
    uint32_t offset;
  };
  TunnelFollower CreateFollower(float speed, bool startAtFirst, uint32_t offset) override {
    asks.push_back(Ask{speed, startAtFirst, offset});
    return PlaceTunnelFollower(spline, shipSegment, speed, startAtFirst, offset, 0.25f);
  }
  float GetDistanceToShip(const TunnelFollower&) const override { return distance; }
  TunnelSpline spline;
  uint32_t shipSegment = 5;
  float distance = 1e9f;
  std::vector<Ask> asks;
};

class FakeEffects final : public IParticleEffects {
 public:
  bool CreateEffect(uint32_t, const float*) override { return false; }
  EffectLightRef CreateLight(const void* description, const char* ownerName) override {
    owners.push_back(ownerName);
    descriptions.push_back(description);
    lights.push_back(std::make_shared<EffectLight>());
    return lights.back();
  }
  SceneParticleEffectRef CreateEffectInstance(const void* description, const EffectLightRef& light,
                                              const oMatrix44& frame) override {
    effects.push_back(std::make_shared<SceneParticleEffect>(description, light, frame));
    return effects.back();
  }
  std::vector<std::string> owners;
  std::vector<const void*> descriptions;
  std::vector<EffectLightRef> lights;
  std::vector<SceneParticleEffectRef> effects;
};

class FakeModel final : public ISceneModel {
 public:
  float GetScale() const override { return 2.0f; }
  void SetWorld(const oMatrix44& frame) override { world = frame; }
  void AddParameterSource(MaterialParameterSource* source) override { sources.push_back(source); }
  void RemoveParameterSource(MaterialParameterSource* source) override {
    sources.erase(std::remove(sources.begin(), sources.end(), source), sources.end());
  }
  void Submit(void* view) override { views.push_back(view); }
  oMatrix44 world = oMatrix44::Identity();
  std::vector<MaterialParameterSource*> sources;
  std::vector<void*> views;
};

class FakeModels final : public IModelService, public ILightService {
 public:
  ISceneModel* CreateModelInstance(const ItemDataRef& data, const oStringA& name, const MaterialParamSet*) override {
    names.push_back(name.Text());
    dataSet.push_back(data.IsSet());
    models.push_back(std::make_unique<FakeModel>());
    return models.back().get();
  }
  void DestroyModelInstance(ISceneModel* model) override { destroyed.push_back(model); }
  void AddModelInstance(ISceneModel* model) override { lit.push_back(model); }
  std::vector<std::string> names;
  std::vector<bool> dataSet;
  std::vector<std::unique_ptr<FakeModel>> models;
  std::vector<ISceneModel*> destroyed;
  std::vector<ISceneModel*> lit;
};

class DataUnit final : public ItemDataUnit {
 public:
  bool loaded = true;
  oStringA path = oStringA("Win32/Items/TunnelRock/Data");
  void AddRef() override {}
  void Release() override {}
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path; }
};

class Items final : public IItemDatabase {
 public:
  Items() {
    entry.name = oStringA("TunnelRock");
    entry.key = ItemKeyOfName("TunnelRock");
    entry.dataUnit = &unit;
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    return name != nullptr && std::strcmp(name, "TunnelRock") == 0 ? ItemHandle::FromEntry(&entry) : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  mutable ItemEntry entry;
  DataUnit unit;
};

// The "HyperspaceKinematic" object's component: records what it is told.
class Kinematic final : public ComponentBase, public IRigItemBinding, public IKinematicRig, public IHyperspaceShipLink {
 public:
  static constexpr const char* kClassName = "TunnelTestKinematic";
  static bool rigReady;
  Kinematic(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IRigItemBinding>(registry, this, clearing);
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<IHyperspaceShipLink>(registry, this, clearing);
  }
  void SetItem(const ItemHandle& rigItem, const oStringA& name) override {
    item = rigItem;
    rig = name.Text();
  }
  bool ReportState() const override { return rigReady; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  void SetRootTransform(const oMatrix44& transform) override {
    root = transform;
    ++placements;
  }
  bool AddMaterialSource(MaterialParameterSource* source) override {
    sources.push_back(source);
    return true;
  }
  void RemoveMaterialSource(MaterialParameterSource* source) override {
    sources.erase(std::remove(sources.begin(), sources.end(), source), sources.end());
  }
  void SetOwner(const GameObjectHandle& handle) override { shipOwner = handle; }
  void SetTransform(const oMatrix44&) override {}
  void SetPreviousTransform(const oMatrix44&) override {}

  ItemHandle item;
  std::string rig;
  oMatrix44 root = oMatrix44::Identity();
  int placements = 0;
  std::vector<MaterialParameterSource*> sources;
  GameObjectHandle shipOwner;
};
bool Kinematic::rigReady = true;

class EffectsOwner final : public IActivityOwner {
 public:
  GameObject* object = nullptr;
  std::map<InterfaceId, void*> offered;
  template <class I>
  void Offer(I* implementation) {
    offered[InterfaceIdFor<I>()] = implementation;
  }
  ActivityDataSpan span;
  GameObject* GetGameObject() const override { return object; }
  void* LookupInterface(InterfaceId id) const override {
    const auto found = offered.find(id);
    return found != offered.end() ? found->second : nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span; }
};

uint32_t Bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

class ManageHyperspaceEffectsTest : public LocationWorld {
 protected:
  void SetUp() override {
    LocationWorld::SetUp();
    Kinematic::rigReady = true;
    Prototype("TunnelOwner", {});
    Prototype(ManageHyperspaceEffects::kKinematicPrototype, {Kinematic::kClassName});
    ownerObject_ = Make("TunnelOwner", true);
    ASSERT_TRUE(ownerObject_.IsSet());
    GameObject::FromHandle(ownerObject_)->GoLive();
    Passes(2);
    owner_.object = GameObject::FromHandle(ownerObject_);
    owner_.Offer<IHyperspaceTunnel>(&tunnel_);
    owner_.Offer<IParticleEffects>(&effects_);
    owner_.Offer<IModelService>(&models_);
    owner_.Offer<ILightService>(&models_);
    owner_.Offer<IItemDatabase>(&items_);
    owner_.Offer<IPrototypeSpawner>(static_cast<IPrototypeSpawner*>(factory_.get()));
    data_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kDataBytes));
    ASSERT_NE(data_, nullptr);
    owner_.span = ActivityDataSpan{data_, kDataBytes};
  }
  void TearDown() override {
    for (Activity* activity : activities_) activity->Destroy();
    activities_.clear();
    for (void* memory : arena_) ResourceArena::Get()->Free(memory);
    arena_.clear();
    ResourceArena::Get()->Free(data_);
    LocationWorld::TearDown();
  }

  // The loaded data the activities are made from: one arena block, filled
  // from the front, that the owner names as its data.
  static constexpr size_t kDataBytes = 64 * 1024;

  // n bytes appended to the data (16-aligned); their slot.
  uint32_t InArena(const void* bytes, size_t n) {
    used_ = (used_ + 15) & ~size_t{15};
    if (used_ + n > kDataBytes) {
      ADD_FAILURE() << "the test data is full";
      return 0;
    }
    std::memcpy(data_ + used_, bytes, n);
    used_ += n;
    return ResourceArena::Get()->OffsetOf(data_ + used_ - n);
  }
  // n bytes in an arena block of their own, outside the data.
  uint32_t ElsewhereInArena(const void* bytes, size_t n) {
    void* memory = ResourceArena::Get()->Allocate(n);
    std::memcpy(memory, bytes, n);
    arena_.push_back(memory);
    return ResourceArena::Get()->OffsetOf(memory);
  }
  // A parameter block in the data.
  const uint32_t* Block(const std::vector<uint32_t>& words) {
    return Ptr32<const uint32_t>::FromOffset(InArena(words.data(), words.size() * 4)).Get();
  }
  uint32_t Text(const char* text) { return InArena(text, std::strlen(text) + 1); }

  // A plain entry: no item, model, light or animation; speed in [s0, s1),
  // radial offset 5, no rotation.
  static HyperspaceEffectEntry Plain(float weight, float s0, float s1) {
    HyperspaceEffectEntry entry{};
    entry.weight = weight;
    entry.speedMin = s0;
    entry.speedMax = s1;
    entry.radialMin = entry.radialMax = 5.0f;
    entry.startOffset = 3;
    return entry;
  }
  // A full entry: the item, its model "Rock", a light of value 77 with an
  // effect, and the rig "RockRig" with the machine text.
  HyperspaceEffectEntry Full(const char* machine = "RockMachine") {
    HyperspaceEffectEntry entry = Plain(1.0f, 2.0f, 2.0f);
    entry.itemName = Text("TunnelRock");
    entry.modelName = Text("Rock");
    entry.light = Text("light description");
    entry.lightValue = 77;
    entry.effect = Text("effect description");
    const uint32_t texts[2] = {Text("RockRig"), Text(machine)};
    entry.animation = InArena(texts, sizeof texts);
    return entry;
  }

  ManageHyperspaceEffects* MakeEffects(const std::vector<HyperspaceEffectEntry>& entries, float minInterval,
                                       float maxInterval, bool prewarm = false, uint32_t slot = 0, uint32_t count = 0) {
    if (slot == 0 && !entries.empty()) {
      slot = InArena(entries.data(), entries.size() * sizeof(HyperspaceEffectEntry));
      count = static_cast<uint32_t>(entries.size());
    }
    const uint32_t* block = Block(
        {ManageHyperspaceEffects::kFactoryKey, prewarm ? 1u : 0u, Bits(minInterval), Bits(maxInterval), slot, count});
    Activity* activity = FindActivityFactory(ManageHyperspaceEffects::kFactoryKey)->Create(&owner_, block, 6);
    if (activity != nullptr) activities_.push_back(activity);
    return static_cast<ManageHyperspaceEffects*>(activity);
  }

  HyperspaceActivityTypes types_;
  ComponentType<Kinematic> kinematicType_{Kinematic::kClassName, 4};
  GameObjectHandle ownerObject_;
  EffectsOwner owner_;
  FakeTunnel tunnel_;
  FakeEffects effects_;
  FakeModels models_;
  Items items_;
  std::vector<Activity*> activities_;
  std::vector<void*> arena_;
  uint8_t* data_ = nullptr;
  size_t used_ = 0;
};

TEST_F(ManageHyperspaceEffectsTest, SpawnsAtTheDrawnRateAndNothingFromATableWithoutWeight) {
  struct Case {
    const char* name;
    std::vector<float> weights;
    float minInterval, maxInterval, dt;
    bool spawns;
  };
  const Case cases[] = {
      {"a fixed rate, several in one update", {1.0f}, 1.0f, 1.0f, 3.5f, true},
      {"a fixed rate, a short update", {1.0f, 2.0f}, 0.5f, 0.5f, 0.1f, true},
      {"an interval of 0 spawns one an update", {1.0f}, 0.0f, 0.0f, 5.0f, true},
      {"an empty table", {}, 1.0f, 1.0f, 3.5f, false},
      {"weights of 0", {0.0f, 0.0f}, 1.0f, 1.0f, 3.5f, false},
      {"weights not finite or below 0", {NAN, -2.0f}, 1.0f, 1.0f, 3.5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<HyperspaceEffectEntry> entries;
    for (float weight : c.weights) entries.push_back(Plain(weight, 1.0f, 2.0f));
    ManageHyperspaceEffects* effects = MakeEffects(entries, c.minInterval, c.maxInterval);
    ASSERT_NE(effects, nullptr);
    const float timer = effects->SpawnTimer();
    if (c.minInterval > 0.0f) {
      EXPECT_GE(timer, 0.0f);
      EXPECT_LT(timer, c.minInterval);
    }
    effects->UpdateB(c.dt);
    size_t expected = 0;
    if (c.spawns) {
      expected = c.minInterval > 0.0f ? static_cast<size_t>(std::floor((c.dt - timer) / c.minInterval) + 1.0f) : 1;
    }
    EXPECT_EQ(effects->Objects().size(), expected);
    if (c.minInterval > 0.0f) {
      // Without a type the timer still runs on to its next interval.
      EXPECT_GT(effects->SpawnTimer(), 0.0f);
      EXPECT_LE(effects->SpawnTimer(), c.minInterval);
    }
  }
}

TEST_F(ManageHyperspaceEffectsTest, TheSpeedsSignChoosesTheStartEnd) {
  struct Case {
    const char* name;
    float s0, s1;
    bool startAtFirst;
    uint32_t index;
  };
  const Case cases[] = {
      {"below 0: at the first segment, forward", -4.0f, -2.0f, true, 0},
      {"at or above 0: ahead of the ship, backward", 0.0f, 3.0f, false, 5 + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tunnel_.asks.clear();
    ManageHyperspaceEffects* effects = MakeEffects({Plain(1.0f, c.s0, c.s1)}, 0.5f, 0.5f);
    effects->UpdateB(2.0f);
    ASSERT_FALSE(tunnel_.asks.empty());
    for (const FakeTunnel::Ask& ask : tunnel_.asks) {
      EXPECT_EQ(ask.startAtFirst, c.startAtFirst);
      EXPECT_GE(ask.speed, 0.0f);
      EXPECT_EQ(ask.offset, 3u);
    }
    for (const auto& object : effects->Objects()) EXPECT_EQ(object.follower.Index(), c.index);
  }
}

TEST_F(ManageHyperspaceEffectsTest, AnObjectCarriesItsLightEffectModelAndAnimatedObject) {
  ManageHyperspaceEffects* effects = MakeEffects({Full()}, 10.0f, 10.0f);
  ReadinessReporter reporter(true);
  ASSERT_TRUE(effects->IsReadyToStart(reporter)) << reporter.Text().Text();
  effects->UpdateB(10.0f);
  ASSERT_EQ(effects->Objects().size(), 1u);
  const auto& object = effects->Objects()[0];

  // On a straight tunnel the basis is the roll's: the origin lies the radial
  // offset off the axis.
  const oVector4 origin = object.world.Row(3);
  EXPECT_NEAR(std::hypot(origin.x(), origin.y()), 5.0f, 1e-4f);
  EXPECT_NEAR(origin.z(), object.follower.Frame().translation.z(), 1e-4f);

  ASSERT_EQ(effects_.lights.size(), 1u);
  EXPECT_EQ(effects_.owners[0], "ManageHyperspaceEffects");
  EffectLight& light = *effects_.lights[0];
  EXPECT_EQ(light.Parameter(), 77u);
  EXPECT_TRUE(light.IsEnabled());
  EXPECT_EQ(light.TakeChanges(),
            EffectLight::kTransformChanged | EffectLight::kParameterChanged | EffectLight::kEnabledChanged);
  ASSERT_EQ(effects_.effects.size(), 1u);
  EXPECT_EQ(effects_.effects[0]->Light(), effects_.lights[0]);

  ASSERT_EQ(models_.names.size(), 1u);
  EXPECT_EQ(models_.names[0], "Rock:mdl2");
  EXPECT_TRUE(models_.dataSet[0]);
  EXPECT_EQ(models_.lit, std::vector<ISceneModel*>{models_.models[0].get()});
  FakeModel& model = *models_.models[0];
  ASSERT_EQ(model.sources.size(), 1u);
  // Basis rows scaled by the instance's scale, the origin's w 1.
  EXPECT_NEAR(Length3f(model.world.Row(0)), 2.0f, 1e-5f);
  EXPECT_NEAR(Length3f(model.world.Row(2)), 2.0f, 1e-5f);
  EXPECT_FLOAT_EQ(model.world.Row(3).w(), 1.0f);
  EXPECT_TRUE(object.animationPending);

  // Flight: the near rule pulls the object out while it is near the ship.
  tunnel_.distance = 1e9f;
  effects->UpdateA(0.1f);
  EXPECT_NEAR(std::hypot(object.world.Row(3).x(), object.world.Row(3).y()), 5.0f, 1e-4f);
  EXPECT_EQ(light.TakeChanges(), EffectLight::kTransformChanged);
  EXPECT_NEAR(effects_.effects[0]->Transform().Row(3).z(), object.world.Row(3).z(), 1e-5f);

  // The animated object: made once under the owner, told its rig, place and
  // ship, live.
  ASSERT_FALSE(object.animationPending);
  ASSERT_TRUE(object.animated.IsSet());
  GameObject* made = GameObject::FromHandle(object.animated);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Parent(), GameObject::FromHandle(ownerObject_));
  Kinematic* kinematic = ComponentOf<Kinematic>(object.animated);
  ASSERT_NE(kinematic, nullptr);
  EXPECT_EQ(kinematic->rig, "RockRig");
  EXPECT_EQ(kinematic->item.GetName().Text(), std::string("TunnelRock"));
  EXPECT_EQ(kinematic->shipOwner, ownerObject_);
  const GameObjectHandle first = object.animated;
  Passes(2);
  effects->UpdateA(0.1f);
  EXPECT_EQ(object.animated, first);
  EXPECT_GE(kinematic->placements, 2);
  EXPECT_NEAR(kinematic->root.Row(3).z(), object.world.Row(3).z(), 1e-5f);

  // Once the rig is ready the alpha source joins its model.
  effects->UpdateB(0.0f);
  EXPECT_EQ(kinematic->sources.size(), 1u);

  // Near the ship: r = 5 + (1 - 50/100)(20 - 5).
  auto nearEntry = Full();
  nearEntry.nearRadial = 20.0f;
  nearEntry.nearDistance = 100.0f;
  ManageHyperspaceEffects* nearEffects = MakeEffects({nearEntry}, 10.0f, 10.0f);
  nearEffects->UpdateB(10.0f);
  tunnel_.distance = 50.0f;
  nearEffects->UpdateA(0.0f);
  const oVector4 pulled = nearEffects->Objects()[0].world.Row(3);
  EXPECT_NEAR(std::hypot(pulled.x(), pulled.y()), 12.5f, 1e-3f);
}

TEST_F(ManageHyperspaceEffectsTest, AFinishedObjectIsTakenDown) {
  ManageHyperspaceEffects* effects = MakeEffects({Full()}, 100.0f, 100.0f);
  effects->UpdateB(100.0f);
  effects->UpdateA(0.0f);
  ASSERT_EQ(effects->Objects().size(), 1u);
  const GameObjectHandle animated = effects->Objects()[0].animated;
  Passes(2);
  effects->UpdateB(0.0f);
  effects->Stop();
  // Backward at speed 2 from segment 8, ten units a segment: it passes the
  // first segment within a minute.
  for (int i = 0; i < 600 && !effects->Objects().empty(); ++i) {
    effects->UpdateA(0.1f);
    effects->UpdateB(0.1f);
  }
  ASSERT_TRUE(effects->Objects().empty());
  // Update A kills what update B queued.
  effects->UpdateA(0.0f);
  EXPECT_FALSE(effects_.lights[0]->IsEnabled());
  EXPECT_EQ(models_.destroyed, std::vector<ISceneModel*>{models_.models[0].get()});
  EXPECT_TRUE(models_.models[0]->sources.empty());
  EXPECT_EQ(effects->Alpha().Attachments(), 0u);
  ASSERT_TRUE(PassesUntil([&] { return GameObject::FromHandle(animated) == nullptr; }));

  // A light whose effect ended takes its object down as well.
  ManageHyperspaceEffects* second = MakeEffects({Full()}, 100.0f, 100.0f);
  second->UpdateB(100.0f);
  ASSERT_EQ(second->Objects().size(), 1u);
  effects_.lights.back()->End();
  second->UpdateB(0.0f);
  EXPECT_TRUE(second->Objects().empty());
}

// Many objects ending in one update: each one gone is taken down, and the
// rest keep their lights, models and order.
TEST_F(ManageHyperspaceEffectsTest, TheObjectsThatEndTogetherGoAndTheRestKeepTheirOrder) {
  ManageHyperspaceEffects* effects = MakeEffects({Full()}, 1.0f, 1.0f);
  effects->UpdateB(8.0f);
  const size_t made = effects->Objects().size();
  ASSERT_GE(made, 8u);
  ASSERT_EQ(effects_.lights.size(), made);
  ASSERT_EQ(models_.models.size(), made);
  // The first, two together in the middle, and the last end.
  const std::vector<size_t> ending = {0, 3, 4, made - 1};
  for (const size_t i : ending) effects_.lights[i]->End();
  effects->UpdateB(0.0f);

  std::vector<EffectLight*> expectedLights;
  std::vector<ISceneModel*> expectedModels, expectedDestroyed;
  for (size_t i = 0; i < made; ++i) {
    const bool ends = std::find(ending.begin(), ending.end(), i) != ending.end();
    (ends ? expectedDestroyed : expectedModels).push_back(models_.models[i].get());
    if (!ends) expectedLights.push_back(effects_.lights[i].get());
    EXPECT_EQ(effects_.lights[i]->IsEnabled(), !ends) << i;
  }
  std::vector<EffectLight*> lights;
  std::vector<ISceneModel*> models;
  for (const auto& object : effects->Objects()) {
    lights.push_back(object.light.get());
    models.push_back(object.model);
  }
  EXPECT_EQ(lights, expectedLights);
  EXPECT_EQ(models, expectedModels);
  EXPECT_EQ(models_.destroyed, expectedDestroyed);
  EXPECT_EQ(effects->Alpha().Attachments(), made - ending.size()) << "the models left hold the alpha";
}

TEST_F(ManageHyperspaceEffectsTest, AlphaFollowsTheStateTransitionsAndMovesTheVersionOnlyOnChange) {
  ManageHyperspaceEffects* effects = MakeEffects({}, 1.0f, 1.0f);
  EXPECT_EQ(effects->Alpha().Version(), 1u);
  struct Step {
    const char* name;
    int hook;  // 0 none, 1 enter begins, 2 enter ends, 3 leave begins, 4 leave ends
    float progress;
    float alpha;
    bool moved;
  };
  const Step steps[] = {
      {"entering at 0.25", 1, 0.25f, 0.25f, true},
      {"entering, the same progress", 0, 0.25f, 0.25f, false},
      {"entering at 0.75", 0, 0.75f, 0.75f, true},
      {"entered", 2, 0.0f, 1.0f, true},
      {"leaving at 0.25", 3, 0.25f, 0.75f, true},
      {"leaving at 1", 0, 1.0f, 0.0f, true},
      {"left", 4, 1.0f, 0.0f, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.hook == 1) effects->OnEnterBegins();
    if (step.hook == 2) effects->OnStarted();
    if (step.hook == 3) effects->OnStopping();
    if (step.hook == 4) effects->OnLeaveEnds();
    effects->SetBaseFloat(step.progress);
    const uint32_t version = effects->Alpha().Version();
    effects->UpdateB(0.0f);
    EXPECT_FLOAT_EQ(effects->Alpha().Value(), step.alpha);
    EXPECT_EQ(effects->Alpha().Version() != version, step.moved);
  }
}

TEST_F(ManageHyperspaceEffectsTest, PrewarmFillsTheTunnelAndEndsWhenNothingMoves) {
  // Forward at 40 units a second with one object a second: the first one
  // passes the tunnel's 200 units after a few seconds of spawns.
  ManageHyperspaceEffects* warm = MakeEffects({Plain(1.0f, -40.0f, -40.0f)}, 1.0f, 1.0f, true);
  warm->UpdateB(0.0f);
  EXPECT_GT(warm->Objects().size(), 2u);
  EXPECT_LT(warm->Objects().size(), 20u);
  EXPECT_GE(warm->SpawnTimer(), 0.0f);
  EXPECT_LT(warm->SpawnTimer(), 1.0f);
  // Once only.
  const size_t after = warm->Objects().size();
  warm->UpdateB(0.0f);
  EXPECT_LE(warm->Objects().size(), after);

  // Speed 0: nothing moves, the prewarm stops after one spawn.
  ManageHyperspaceEffects* still = MakeEffects({Plain(1.0f, 0.0f, 0.0f)}, 1.0f, 1.0f, true);
  still->UpdateB(0.0f);
  EXPECT_EQ(still->Objects().size(), 1u);
  // Nothing to spawn: it ends at once.
  ManageHyperspaceEffects* empty = MakeEffects({}, 1.0f, 1.0f, true);
  empty->UpdateB(0.0f);
  EXPECT_TRUE(empty->Objects().empty());
}

TEST_F(ManageHyperspaceEffectsTest, StopSpawnsNothingMoreAndWaitsForTheLastObjectWhileTheOwnerIsLive) {
  ManageHyperspaceEffects* effects = MakeEffects({Full()}, 1.0f, 1.0f);
  effects->Start();
  effects->UpdateB(1.0f);
  ASSERT_FALSE(effects->Objects().empty());
  const size_t flying = effects->Objects().size();
  effects->Stop();
  effects->UpdateB(5.0f);
  EXPECT_EQ(effects->Objects().size(), flying);

  ReadinessReporter reporter(true);
  EXPECT_FALSE(effects->Shutdown(0.0f));
  EXPECT_FALSE(effects->IsReadyToDestroy(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("Waiting for stop"), std::string::npos);

  // The frame passes fly the objects off the tunnel, then the shutdown pass
  // cleans up and leaves its list.
  for (int i = 0; i < 2000 && !effects->IsCleanedUp(); ++i) {
    float dt = 0.1f;
    gFrameUpdateHub.Run(&dt);
    gFrameEndHub.Run(&dt);
    objects_->RunPass(dt);
  }
  ASSERT_TRUE(effects->IsCleanedUp());
  EXPECT_TRUE(effects->Objects().empty());
  for (const EffectLightRef& light : effects_.lights) EXPECT_FALSE(light->IsEnabled());
  for (const SceneParticleEffectRef& effect : effects_.effects) EXPECT_TRUE(effect->IsStopped());
  // The test still holds the effect instances: busy.
  ReadinessReporter busy(true);
  EXPECT_FALSE(effects->IsReadyToDestroy(busy));
  EXPECT_NE(std::string(busy.Text().Text()).find("still referenced"), std::string::npos);
  effects_.effects.clear();
  ReadinessReporter done(true);
  EXPECT_TRUE(effects->IsReadyToDestroy(done)) << done.Text().Text();
}

TEST_F(ManageHyperspaceEffectsTest, AnOwnerThatIsNotLiveIsCleanedUpAtOnce) {
  EffectsOwner loose = owner_;
  loose.object = nullptr;
  const uint32_t* block = Block(
      {ManageHyperspaceEffects::kFactoryKey, 0u, Bits(1.0f), Bits(1.0f),
       InArena(std::vector<HyperspaceEffectEntry>{Plain(1.0f, 1.0f, 1.0f)}.data(), sizeof(HyperspaceEffectEntry)), 1u});
  Activity* activity = FindActivityFactory(ManageHyperspaceEffects::kFactoryKey)->Create(&loose, block, 6);
  ASSERT_NE(activity, nullptr);
  activities_.push_back(activity);
  auto* effects = static_cast<ManageHyperspaceEffects*>(activity);
  effects->UpdateB(1.0f);
  ASSERT_FALSE(effects->Objects().empty());
  effects->Stop();
  EXPECT_TRUE(effects->Shutdown(0.0f));
  EXPECT_TRUE(effects->Objects().empty());
}

TEST_F(ManageHyperspaceEffectsTest, WaitsForItemDataAndRefusesATableOutsideTheData) {
  items_.unit.loaded = false;
  ManageHyperspaceEffects* effects = MakeEffects({Full(), Plain(1.0f, 1.0f, 1.0f), Full()}, 1.0f, 1.0f);
  // (The wait texts need the database's own data units; a reporter that
  // does not collect asks for none.)
  ReadinessReporter waiting(false);
  EXPECT_FALSE(effects->IsReadyToStart(waiting));

  // Still loading: the animated object waits, the rest flies.
  effects->UpdateB(1.0f);
  effects->UpdateA(0.0f);
  ASSERT_FALSE(effects->Objects().empty());
  for (const auto& object : effects->Objects()) EXPECT_FALSE(object.animated.IsSet());
  items_.unit.loaded = true;
  ReadinessReporter ready(true);
  EXPECT_TRUE(effects->IsReadyToStart(ready));

  // A table that runs past the arena's end.
  ManageHyperspaceEffects* outside = MakeEffects({}, 1.0f, 1.0f, false, Text("x"), 1000000);
  ReadinessReporter refused(true);
  EXPECT_FALSE(outside->IsReadyToStart(refused));
  EXPECT_NE(std::string(refused.Text().Text()).find("lie outside the data"), std::string::npos);
  EXPECT_TRUE(outside->Types().empty());
}

// Only the owner's data is read: a table, text or pair elsewhere in the
// arena (where the pages may not even be committed) is refused, and so is
// one that runs past the data's end or sits off its alignment.
TEST_F(ManageHyperspaceEffectsTest, ReadsNothingOutsideTheOwnersData) {
  const HyperspaceEffectEntry entry = Plain(1.0f, 1.0f, 1.0f);
  const uint32_t lastEntrySlot = ResourceArena::Get()->OffsetOf(data_ + kDataBytes - sizeof entry);
  struct Case {
    const char* name;
    uint32_t slot, count;
  };
  const Case cases[] = {
      {"in another arena block", ElsewhereInArena(&entry, sizeof entry), 1},
      {"running past the data's end", lastEntrySlot, 2},
      {"off the table's alignment", InArena(&entry, sizeof entry) + 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManageHyperspaceEffects* effects = MakeEffects({}, 1.0f, 1.0f, false, c.slot, c.count);
    ASSERT_NE(effects, nullptr);
    ReadinessReporter refused(true);
    EXPECT_FALSE(effects->IsReadyToStart(refused));
    EXPECT_NE(std::string(refused.Text().Text()).find("the effect entries lie outside the data"), std::string::npos);
    EXPECT_TRUE(effects->Types().empty());
  }
  // The last whole entry of the data is read.
  std::memcpy(data_ + kDataBytes - sizeof entry, &entry, sizeof entry);
  ManageHyperspaceEffects* last = MakeEffects({}, 1.0f, 1.0f, false, lastEntrySlot, 1);
  ReadinessReporter ready(true);
  EXPECT_TRUE(last->IsReadyToStart(ready)) << ready.Text().Text();
  EXPECT_EQ(last->Types().size(), 1u);

  // An entry whose texts and rig pair lie elsewhere: the item, model and
  // animated object are left out, the entry still flies.
  HyperspaceEffectEntry stray = Full();
  stray.itemName = ElsewhereInArena("TunnelRock", 11);
  stray.modelName = ElsewhereInArena("Rock", 5);
  const uint32_t pair[2] = {Text("RockRig"), Text("RockMachine")};
  stray.animation = ElsewhereInArena(pair, sizeof pair);
  ManageHyperspaceEffects* strays = MakeEffects({stray}, 1.0f, 1.0f);
  ASSERT_EQ(strays->Types().size(), 1u);
  EXPECT_TRUE(strays->Types()[0].item.IsEmpty());
  strays->UpdateB(1.0f);
  strays->UpdateA(0.0f);
  ASSERT_FALSE(strays->Objects().empty());
  EXPECT_TRUE(models_.names.empty());
  for (const auto& object : strays->Objects()) EXPECT_FALSE(object.animationPending);
}

}  // namespace
