// The item model component on a game object: the wait for the item's data,
// the definition's model name and override pairs, the instance made with
// the override table as its only source, the lighting registration, the
// transform copied with the instance's scale, the per-view submission and
// the instance's end in the shutdown phase.
#include "game/kinematics/item_model_component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/model_instance.h"
#include "engine/modelparts/model_render_view.h"
#include "engine/models/model2_records.h"
#include "engine/models/model2_renderer.h"
#include "engine/renderer/frustum_planes.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/systems/location_interface.h"
#include "tests/game/gameflow/location_world.h"

namespace {

class Unit final : public ItemDataUnit {
 public:
  void AddRef() override { ++uses; }
  void Release() override { --uses; }
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path; }

  bool loaded = false;
  int uses = 0;
  oStringA path = oStringA("Win32/Items/Hull/Data");
};

class Items final : public IItemDatabase {
 public:
  void Add(const char* name) {
    items_[name].name = oStringA(name);
    items_[name].dataUnit = &unit;
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    auto found = items_.find(name);
    return found != items_.end() ? ItemHandle::FromEntry(&found->second) : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}

  Unit unit;

 private:
  mutable std::map<std::string, ItemEntry> items_;
};

class Rendering final : public IRenderingService {
 public:
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  omModel2Renderer* GetModelManager() const override { return manager; }
  uint32_t GetRenderValue() const override { return 7; }
  omModel2Renderer* manager = nullptr;
};

class Lighting final : public ILocationLighting {
 public:
  bool IsReady() const override { return true; }
  void RegisterFieldRenderer(DustMoteFieldRecord*) override {}
  void SetEnvironmentMap(EnvironmentMap*) override {}
  void SetSecondaryEnvironmentMap(EnvironmentMap*) override {}
  void RegisterModelInstance(ModelInstance* instance) override { registered.push_back(instance); }
  void UnregisterModelInstance(ModelInstance* instance) override { std::erase(registered, instance); }
  std::vector<ModelInstance*> registered;
};

// The object's location: a fixed transform.
oMatrix44 gPlace = oMatrix44::Identity();

class FixedPlace final : public ComponentBase, public ILocation {
 public:
  static constexpr const char* kClassName = "ItemModelTestPlace";
  FixedPlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = gPlace; }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0, 0, 0, 0); }
};

class ItemModelComponentTest : public location_test::LocationWorld {
 protected:
  void SetUp() override {
    LocationWorld::SetUp();
    renderer_ = new omModel2Renderer(nullptr, nullptr);
    rendering_.manager = renderer_;
    items_.Add("Hull");
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&items_));
    global_.Register(InterfaceIdFor<IRenderingService>(), static_cast<IRenderingService*>(&rendering_));
    global_.Register(InterfaceIdFor<MaterialBindingProvider>(), &provider_);
    global_.Register(InterfaceIdFor<ILocationLighting>(), static_cast<ILocationLighting*>(&lighting_));
    global_.Register(InterfaceIdFor<ModelViewSubmissionHub>(), &viewHub_);
    gPlace = oMatrix44::Identity();
  }
  void TearDown() override {
    LocationWorld::TearDown();
    MaterialBinding::RunRebuildList(nullptr);
    delete renderer_;
  }

  // An arena copy of the bytes (definition records point into the arena).
  static const void* Copy(const void* bytes, size_t size) {
    void* copy = ResourceArena::Get()->Allocate(size, 16);
    std::memcpy(copy, bytes, size);
    return copy;
  }
  static Ptr32<const char> Text(const char* text) {
    Ptr32<const char> slot;
    slot = static_cast<const char*>(Copy(text, std::strlen(text) + 1));
    return slot;
  }
  // A live object of the place and the item model over that definition
  // (pairs: from, to, from, to ...).
  ItemModelComponent* Spawn(const char* item, const char* model, const std::vector<const char*>& pairs) {
    ObjectPrototype& p = Prototype("Shown" + std::to_string(made_.size()), {FixedPlace::kClassName});
    ItemModelDefinition definition{};
    if (item != nullptr) definition.itemName = Text(item);
    if (model != nullptr) definition.modelName = Text(model);
    std::vector<Ptr32<const char>> slots;
    for (const char* name : pairs) slots.push_back(Text(name));
    if (!slots.empty()) {
      definition.pairs = static_cast<const Ptr32<const char>*>(Copy(slots.data(), slots.size() * sizeof(slots[0])));
      definition.pairCount = static_cast<uint32_t>(slots.size() / 2);
    }
    EXPECT_TRUE(p.AddComponentByKey(ItemModelComponent::kClassKey, &definition, sizeof definition));
    GameObjectHandle object = Make(p.Name().Text(), true);
    GameObject::FromHandle(object)->GoLive();
    return ComponentOf<ItemModelComponent>(object);
  }
  // A model of two material slots and one level, a unit sphere at the
  // origin.
  const omModel2Model* Model() {
    auto* model = static_cast<omModel2Model*>(ResourceArena::Get()->Allocate(sizeof(omModel2Model), 16));
    std::memset(static_cast<void*>(model), 0, sizeof(omModel2Model));
    auto* slots =
        static_cast<omModel2MaterialSlot*>(ResourceArena::Get()->Allocate(2 * sizeof(omModel2MaterialSlot), 16));
    std::memset(static_cast<void*>(slots), 0, 2 * sizeof(omModel2MaterialSlot));
    symbols_.emplace_back(oStringA("Paint"));
    slots[0].name = symbols_.back().Handle();
    symbols_.emplace_back(oStringA("Glass"));
    slots[1].name = symbols_.back().Handle();
    model->materialSlots = slots;
    model->materialSlotCount = 2;
    auto* level = static_cast<omModel2Level*>(ResourceArena::Get()->Allocate(sizeof(omModel2Level), 16));
    std::memset(static_cast<void*>(level), 0, sizeof(omModel2Level));
    model->levels = level;
    model->levelCount = 1;
    model->sphere[3] = 1.0f;
    return model;
  }

  Items items_;
  Rendering rendering_;
  Lighting lighting_;
  MaterialBindingProvider provider_;
  SubscriberHub viewHub_;
  omModel2Renderer* renderer_ = nullptr;
  std::vector<oSymbol> symbols_;
  ComponentType<FixedPlace> placeType_{FixedPlace::kClassName, 4};
  ComponentType<ItemModelComponent> shownType_{ItemModelComponent::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                               ItemModelComponent::kClassKey};
};

TEST_F(ItemModelComponentTest, TheModelPhaseWaitsForTheItemsDataAndNamesTheModel) {
  ItemModelComponent* shown = Spawn("Hull", nullptr, {});
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(shown->Item().IsEmpty());
  EXPECT_GT(items_.unit.uses, 0);  // the data unit is held so that it loads
  ReadinessReporter waiting(true);
  EXPECT_FALSE(shown->ReadinessPhase1(waiting));
  EXPECT_NE(std::string(waiting.Text().Text()).find("Waiting for ItemData"), std::string::npos)
      << waiting.Text().Text();
  EXPECT_STREQ(shown->ModelName().Text(), "Hull");  // no model name: the item's

  // Loaded, but no model of that name in the unit's scope: ready without an
  // instance, and the interface does nothing.
  items_.unit.loaded = true;
  ReadinessReporter ready(true);
  EXPECT_TRUE(shown->ReadinessPhase1(ready));
  EXPECT_FALSE(shown->HasModelInstance());
  MaterialNameOverrides other;
  shown->AddParameterSource(&other);
  EXPECT_EQ(other.AttachedCount(), 0u);
  Passes(2);  // the update and submission passes find nothing to do

  struct Case {
    const char* item;
    const char* model;
    const char* expected;
  } cases[] = {{"Hull", "StandInHull", "StandInHull"}, {nullptr, "StandInHull", "StandInHull"}, {nullptr, nullptr, ""},
               {"NoSuchItem", nullptr, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ItemModelComponent* named = Spawn(c.item, c.model, {});
    ASSERT_NE(named, nullptr);
    EXPECT_STREQ(named->ModelName().Text(), c.expected);
    ReadinessReporter reporter(true);
    EXPECT_TRUE(named->ReadinessPhase1(reporter));
    EXPECT_FALSE(named->HasModelInstance());
  }
}

TEST_F(ItemModelComponentTest, TheOverrideTableIsTheOnlySourceAndOnlyWhenItHoldsPairs) {
  items_.unit.loaded = true;
  ItemModelComponent* plain = Spawn("Hull", nullptr, {});
  ItemModelComponent* renamed = Spawn("Hull", nullptr, {"Paint", "HullPaint", "Glass", "Canopy"});
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(renamed, nullptr);
  EXPECT_EQ(plain->Overrides().PairCount(), 0u);
  EXPECT_EQ(renamed->Overrides().PairCount(), 2u);
  EXPECT_STREQ(renamed->Overrides().Lookup("Glass"), "Canopy");

  ASSERT_TRUE(plain->MakeInstance(nullptr, Model()));
  ASSERT_TRUE(renamed->MakeInstance(nullptr, Model()));
  EXPECT_FALSE(renamed->MakeInstance(nullptr, Model()));  // one instance
  EXPECT_TRUE(plain->Instance()->Binding()->Sources().empty());
  ASSERT_EQ(renamed->Instance()->Binding()->Sources().size(), 1u);
  EXPECT_EQ(renamed->Overrides().AttachedCount(), 1u);
  EXPECT_EQ(renamed->Instance()->RenderValue(), 7u);
  EXPECT_EQ(lighting_.registered.size(), 2u);

  // Other components' sources go to the instance.
  MaterialNameOverrides added;
  plain->AddParameterSource(&added);
  EXPECT_EQ(added.AttachedCount(), 1u);
  plain->RemoveParameterSource(&added);
  EXPECT_EQ(added.AttachedCount(), 0u);

  // The shutdown phase takes the instance off the lighting and destroys it.
  ReadinessReporter reporter(true);
  EXPECT_TRUE(renamed->ReadinessPhase3(reporter));
  EXPECT_FALSE(renamed->HasModelInstance());
  EXPECT_EQ(renamed->Overrides().AttachedCount(), 0u);
  EXPECT_EQ(lighting_.registered.size(), 1u);
}

TEST_F(ItemModelComponentTest, HeadlessOrWithoutAModelNoInstanceIsMade) {
  items_.unit.loaded = true;
  ItemModelComponent* shown = Spawn("Hull", nullptr, {});
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(shown->MakeInstance(nullptr, nullptr));
  rendering_.manager = nullptr;
  EXPECT_FALSE(shown->MakeInstance(nullptr, Model()));
  EXPECT_FALSE(shown->HasModelInstance());
  EXPECT_TRUE(lighting_.registered.empty());
}

TEST_F(ItemModelComponentTest, TheFrameScalesTheAxesNotThePositionAndViewsGetItWhenVisible) {
  items_.unit.loaded = true;
  ItemModelComponent* shown = Spawn("Hull", nullptr, {});
  ASSERT_NE(shown, nullptr);
  // Live: its passes joined their lists.
  ASSERT_TRUE(PassesUntil([&] { return made_.back().IsLive(); }));
  ASSERT_TRUE(shown->MakeInstance(nullptr, Model()));
  ModelInstance* m = shown->Instance();
  ASSERT_TRUE(m->SetUniformScale(2.0f));
  gPlace = oMatrix44::Identity();
  gPlace.rows[0] = oVector4(0, 1, 0, 5);  // a fourth component to clear
  gPlace.rows[1] = oVector4(-1, 0, 0, 5);
  gPlace.translation = oVector4(10, 20, 30, 0);
  const float frameTime = 0.016f;
  gFrameUpdateHub.Run(&frameTime);  // the update list the component joined
  const float expected[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m->liveWorld[i], expected[i]) << i;

  // One plane: inside where x <= 0. The model's unit sphere sits at x = 10.
  FrustumPlanes left;
  left.SetCounts(1, 0);
  left.planes[0] = oVector4(1, 0, 0, 0);
  FrustumPlanes right;
  right.SetCounts(1, 0);
  right.planes[0] = oVector4(-1, 0, 0, 0);
  Model2ViewContext hidden, seen;
  ModelRenderView views[] = {{&hidden, &left, nullptr}, {&seen, &right, nullptr}};
  for (const ModelRenderView& view : views) {
    const void* argument = &view;
    viewHub_.Run(&argument);
  }
  EXPECT_TRUE(hidden.submissions.empty());
  ASSERT_EQ(seen.submissions.size(), 1u);
  EXPECT_EQ(seen.submissions[0].instance, m);
}

}  // namespace
