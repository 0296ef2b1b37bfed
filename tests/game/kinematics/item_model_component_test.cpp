// The item model component on a game object: the wait for the item's data,
// the definition's model name and override pairs, the instance made with
// the override table as its only source, the lighting registration, the
// transform copied with the instance's scale, the per-view submission and
// the instance's end in the shutdown phase.
#include "game/kinematics/item_model_component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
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
#include "engine/streaming/stream_request_set.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/priority_location.h"
#include "tests/game/gameflow/location_world.h"

namespace {

// Item data whose load state the test sets by hand. Releasing only lowers the count and destroys
// nothing, because the unit is a member of the database below; `uses` shows whether a component
// holds it.
class Unit final : public ItemDataUnit {
 public:
  void AddRef() override { ++uses; }
  void Release() override { --uses; }
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path; }
  StreamRequestSet* EnsureStreamRequests() override { return requests; }

  // Null until a test lends a request set of its own; that test has to set it back to null before
  // its local set ends.
  StreamRequestSet* requests = nullptr;
  bool loaded = false;
  int uses = 0;
  oStringA path = oStringA("Win32/Items/Hull/Data");
};

// An item database in which all entries share one data unit, so setting `unit.loaded` once
// switches the data of every item added.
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
    // The handle points into the map's own entry. Map nodes stay where they are when more items
    // are added, so handles given out earlier remain valid. An unknown name gives an empty handle.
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

// Hands out the fixture's renderer. A null manager stands for running without rendering, which the
// headless test uses.
class Rendering final : public IRenderingService {
 public:
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  omModel2Renderer* GetModelManager() const override { return manager; }
  // An arbitrary value that can be told from 0; the override test finds it again on the instance.
  uint32_t GetRenderValue() const override { return 7; }
  omModel2Renderer* manager = nullptr;
};

// Records which instances are registered at the moment, so that tests can count them after
// instances are made and destroyed. `ready` lets a test hold back components that wait for the
// lighting.
class Lighting final : public ILocationLighting {
 public:
  bool IsReady() const override { return ready; }
  bool ready = true;
  void RegisterFieldRenderer(DustMoteFieldRecord*) override {}
  void SetEnvironmentMap(EnvironmentMap*) override {}
  void SetSecondaryEnvironmentMap(EnvironmentMap*) override {}
  void RegisterModelInstance(ModelInstance* instance) override { registered.push_back(instance); }
  void UnregisterModelInstance(ModelInstance* instance) override { std::erase(registered, instance); }
  std::vector<ModelInstance*> registered;
};

// Owns the priority records through pointers, so a record's address, which the component keeps,
// does not change when the list grows.
class Priorities final : public IPriorityManager {
 public:
  PriorityLocationRecord* AddLocation(const GameObjectHandle& object) override {
    records.push_back(std::make_unique<PriorityLocationRecord>());
    records.back()->object = object;
    return records.back().get();
  }
  void RemoveLocation(PriorityLocationRecord** record) override {
    // The erase reads the caller's pointer, so it has to run before that pointer is set to null.
    // Nulling it is what leaves the component without a record.
    std::erase_if(records, [&](const auto& r) { return r.get() == *record; });
    *record = nullptr;
  }
  std::vector<std::unique_ptr<PriorityLocationRecord>> records;
};

// The object's location: a fixed transform.
oMatrix44 gPlace = oMatrix44::Identity();

// Reads the global matrix at every call, so a test moves the object just by assigning `gPlace`
// before the next update pass.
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
  // The services are registered before any object is spawned, so components find them from their
  // first readiness phase on. The matrix is reset because it is a global that an earlier test may
  // have changed.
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
  // The world goes down first and the renderer last, since the rendering service hands out this
  // renderer's pointer until then. The delete goes through `renderer_`, so a test may null
  // `rendering_.manager` without losing the renderer.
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
    // One byte more than the length, so that the terminating zero is copied too.
    slot = static_cast<const char*>(Copy(text, std::strlen(text) + 1));
    return slot;
  }
  // A live object of the place and the item model over that definition
  // (pairs: from, to, from, to ...).
  ItemModelComponent* Spawn(const char* item, const char* model, const std::vector<const char*>& pairs) {
    return SpawnOf<ItemModelComponent>(item, model, pairs, 0);
  }
  // Builds a prototype with the test place and a component of type T, makes an object from it and
  // returns its component. The fixture also keeps the object in `made_`, in the order of the
  // spawns.
  template <class T>
  T* SpawnOf(const char* item, const char* model, const std::vector<const char*>& pairs, uint8_t viewSet,
             uint32_t pairCount = 0) {
    // The number of objects made so far gives each prototype a name of its own: "Shown0", then
    // "Shown1".
    ObjectPrototype& p = Prototype("Shown" + std::to_string(made_.size()), {FixedPlace::kClassName});
    ItemModelDefinition definition{};
    // A null item or model name leaves the field zero, which is how the tests express a definition
    // without that name.
    if (item != nullptr) definition.itemName = Text(item);
    if (model != nullptr) definition.modelName = Text(model);
    std::vector<Ptr32<const char>> slots;
    for (const char* name : pairs) slots.push_back(Text(name));
    if (!slots.empty()) {
      definition.pairs = static_cast<const Ptr32<const char>*>(Copy(slots.data(), slots.size() * sizeof(slots[0])));
      // With a pair count of 0 the count follows from the names: four names make 2 pairs. Another
      // value is written as it is, so a test can claim more pairs than were copied.
      definition.pairCount = pairCount != 0 ? pairCount : static_cast<uint32_t>(slots.size() / 2);
    }
    definition.updateList = 3;
    definition.viewSet = viewSet;
    EXPECT_TRUE(p.AddComponentByKey(T::kClassKey, &definition, sizeof definition));
    // The object need not be live when this returns: going live takes passes, so a test that
    // depends on the update or view lists has to run them first.
    GameObjectHandle object = Make(p.Name().Text(), true);
    GameObject::FromHandle(object)->GoLive();
    return ComponentOf<T>(object);
  }
  // A model of two material slots and one level, a unit sphere at the
  // origin.
  const omModel2Model* Model() {
    auto* model = static_cast<omModel2Model*>(ResourceArena::Get()->Allocate(sizeof(omModel2Model), 16));
    // Zeroing first leaves every field that is not set below null or zero, the sphere's centre
    // included; only its radius is set, to 1.
    std::memset(static_cast<void*>(model), 0, sizeof(omModel2Model));
    auto* slots =
        static_cast<omModel2MaterialSlot*>(ResourceArena::Get()->Allocate(2 * sizeof(omModel2MaterialSlot), 16));
    std::memset(static_cast<void*>(slots), 0, 2 * sizeof(omModel2MaterialSlot));
    // The slots hold bare handles, so the symbols themselves are kept in the fixture, where they
    // outlast this call.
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
  // The two item model types are registered with their class key because `SpawnOf` adds them by
  // key, while the place is added by its name.
  ComponentType<ItemModelComponent> shownType_{ItemModelComponent::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                               ItemModelComponent::kClassKey};
  ComponentType<AttachedItemModelComponent> attachedType_{
      AttachedItemModelComponent::kClassName, 4, FixedPool::kUnlimitedBlocks, AttachedItemModelComponent::kClassKey};
};

// Phase 1 returns false with a reason as long as the item's data is missing, and true once it is
// loaded, even when no model comes of it. A missing model therefore cannot keep an object from
// going live.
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
  // Without an instance there is nothing to attach to, so the source's count stays 0 and the call
  // must not fail.
  MaterialNameOverrides other;
  shown->AddParameterSource(&other);
  EXPECT_EQ(other.AttachedCount(), 0u);
  Passes(2);  // the update and submission passes find nothing to do

  // The definition's model name wins over the item's name and does not need an item. With neither
  // a model name nor a known item the name is empty.
  struct Case {
    const char* item;
    const char* model;
    const char* expected;
  } cases[] = {{"Hull", "StandInHull", "StandInHull"},
               {nullptr, "StandInHull", "StandInHull"},
               {nullptr, nullptr, ""},
               {"NoSuchItem", nullptr, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ItemModelComponent* named = Spawn(c.item, c.model, {});
    ASSERT_NE(named, nullptr);
    EXPECT_STREQ(named->ModelName().Text(), c.expected);
    ReadinessReporter reporter(true);
    // The unit is loaded by now, and the cases without a usable item have no data to wait for, so
    // none of them holds the object back.
    EXPECT_TRUE(named->ReadinessPhase1(reporter));
    EXPECT_FALSE(named->HasModelInstance());
  }
}

// The table of name pairs is attached to the instance's binding only when it has pairs; the counts
// on both sides, the binding's sources and the table's attachments, have to agree.
TEST_F(ItemModelComponentTest, TheOverrideTableIsTheOnlySourceAndOnlyWhenItHoldsPairs) {
  items_.unit.loaded = true;
  ItemModelComponent* plain = Spawn("Hull", nullptr, {});
  ItemModelComponent* renamed = Spawn("Hull", nullptr, {"Paint", "HullPaint", "Glass", "Canopy"});
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(renamed, nullptr);
  EXPECT_EQ(plain->Overrides().PairCount(), 0u);
  EXPECT_EQ(renamed->Overrides().PairCount(), 2u);
  EXPECT_STREQ(renamed->Overrides().Lookup("Glass"), "Canopy");

  // A count whose pairs would run past the resource arena reads none.
  auto* overlong = SpawnOf<ItemModelComponent>("Hull", nullptr, {"Paint", "HullPaint"}, 0, 0x40000000u);
  ASSERT_NE(overlong, nullptr);
  EXPECT_EQ(overlong->Overrides().PairCount(), 0u);

  // The instances are made directly from a hand-built model, which skips loading one by name.
  ASSERT_TRUE(plain->MakeInstance(nullptr, Model()));
  ASSERT_TRUE(renamed->MakeInstance(nullptr, Model()));
  EXPECT_FALSE(renamed->MakeInstance(nullptr, Model()));  // one instance
  EXPECT_TRUE(plain->Instance()->Binding()->Sources().empty());
  ASSERT_EQ(renamed->Instance()->Binding()->Sources().size(), 1u);
  EXPECT_EQ(renamed->Overrides().AttachedCount(), 1u);
  EXPECT_EQ(renamed->Instance()->RenderValue(), 7u);
  // Making an instance also registers it with the lighting. The refused second call for `renamed`
  // adds nothing, so the count is 2 and not 3.
  EXPECT_EQ(lighting_.registered.size(), 2u);

  // Other components' sources go to the instance.
  MaterialNameOverrides added;
  plain->AddParameterSource(&added);
  EXPECT_EQ(added.AttachedCount(), 1u);
  // The source is a local of this test, so it is detached again while both it and the instance
  // exist.
  plain->RemoveParameterSource(&added);
  EXPECT_EQ(added.AttachedCount(), 0u);

  // The shutdown phase takes the instance off the lighting and destroys it.
  ReadinessReporter reporter(true);
  // Destroying the instance also detaches the component's own table, so its count falls to 0. The
  // one instance still registered belongs to `plain`.
  EXPECT_TRUE(renamed->ReadinessPhase3(reporter));
  EXPECT_FALSE(renamed->HasModelInstance());
  EXPECT_EQ(renamed->Overrides().AttachedCount(), 0u);
  EXPECT_EQ(lighting_.registered.size(), 1u);
}

// Each call lacks one of the two things needed: first the model, with a renderer there, then the
// renderer, with a model there. Both must be refused before anything reaches the lighting.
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
  // Made only after the object is live, so the update and view lists run below already hold the
  // component when the instance appears.
  ASSERT_TRUE(shown->MakeInstance(nullptr, Model()));
  ModelInstance* m = shown->Instance();
  ASSERT_TRUE(m->SetUniformScale(2.0f));
  gPlace = oMatrix44::Identity();
  // At scale 2 the row (0, 1, 0, 5) becomes (0, 2, 0, 0): the axis is doubled and its fourth
  // component cleared, not scaled to 10.
  gPlace.rows[0] = oVector4(0, 1, 0, 5);  // a fourth component to clear
  gPlace.rows[1] = oVector4(-1, 0, 0, 5);
  // The position stays (10, 20, 30), since the scale applies to the axes alone, and its fourth
  // component goes from 0 to 1.
  gPlace.translation = oVector4(10, 20, 30, 0);
  const float frameTime = 0.016f;
  gFrameUpdateHub.Run(&frameTime);  // the update list the component joined
  const float expected[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m->liveWorld[i], expected[i]) << i;

  // One plane: inside where x <= 0. The model's unit sphere sits at x = 10.
  FrustumPlanes left;
  left.SetCounts(1, 0);
  // The sphere's centre lies 10 on the outer side of this plane. Its radius is 1, or 2 with the
  // instance's scale, so it does not reach back across and the model is culled.
  left.planes[0] = oVector4(1, 0, 0, 0);
  FrustumPlanes right;
  right.SetCounts(1, 0);
  // The same plane turned round: the centre now lies 10 on the inner side, so this view must get
  // the model.
  right.planes[0] = oVector4(-1, 0, 0, 0);
  Model2ViewContext hidden, seen;
  ModelRenderView views[] = {{&hidden, &left, nullptr}, {&seen, &right, nullptr}};
  for (const ModelRenderView& view : views) {
    // This hub is handed the address of a pointer to the view, one level more than the frame hub
    // above, which gets the address of the time itself.
    const void* argument = &view;
    viewHub_.Run(&argument);
  }
  EXPECT_TRUE(hidden.submissions.empty());
  ASSERT_EQ(seen.submissions.size(), 1u);
  EXPECT_EQ(seen.submissions[0].instance, m);
}

// Phase 1 names the first thing still missing, so the steps remove one obstacle after another.
// Phase 2 adds the priority record and phase 4 gives it back.
TEST_F(ItemModelComponentTest, TheAttachedModelWaitsForItsPriorityRecordTheLightingAndTheAnimation) {
  items_.unit.loaded = true;
  lighting_.ready = false;
  Priorities priorities;
  // Registered before the spawn, so the object's own passes find the manager when they come to
  // phase 2.
  global_.Register(InterfaceIdFor<IPriorityManager>(), static_cast<IPriorityManager*>(&priorities));
  auto* attached = SpawnOf<AttachedItemModelComponent>("Hull", nullptr, {}, 0);
  ASSERT_NE(attached, nullptr);
  EXPECT_EQ(attached->DefinitionUpdateList(), 3u);
  // The object's own passes ran phase 2 (the registration) alongside phase
  // 1; a fresh component would wait silently for it.
  Passes(2);
  ASSERT_NE(attached->Record(), nullptr);
  ASSERT_EQ(priorities.records.size(), 1u);
  // The record carries the component as its target, which is what its callback receives as first
  // argument further down.
  EXPECT_EQ(attached->Record()->target, attached);

  // The first step fails on the lighting. The second makes it ready, and the wait moves on to the
  // animation provider, which no test here registers.
  struct Step {
    const char* what;
    bool lightingReady;
    const char* reason;
  } steps[] = {{"lighting not ready", false, "Waiting for interface ILocationLighting on game object"},
               {"no animation provider", true, "Waiting for interface IAnimManagerProvider on game object"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    lighting_.ready = step.lightingReady;
    ReadinessReporter reporter(true);
    EXPECT_FALSE(attached->ReadinessPhase1(reporter));
    EXPECT_NE(std::string(reporter.Text().Text()).find(step.reason), std::string::npos) << reporter.Text().Text();
  }

  // The interface reports the record's priority; the callback weights the
  // loaded item data's stream requests with it.
  priorities.records[0]->priority = 0.75f;
  EXPECT_EQ(attached->GetPriority(), 0.75f);
  StreamRequestSet requests;
  items_.unit.requests = &requests;
  PriorityLocationRecord* record = priorities.records[0].get();
  // Called by hand the way a priority manager would, with the record's own target. The priority of
  // 0.75 must arrive as the input of the request set.
  record->callback(record->target, record);
  EXPECT_EQ(requests.Input(), 0.75f);
  items_.unit.loaded = false;
  record->priority = 0.25f;
  record->callback(record->target, record);
  EXPECT_EQ(requests.Input(), 0.75f);  // not loaded: nothing applied
  // The request set is a local of this test, so the fixture's unit must not keep pointing to it.
  items_.unit.requests = nullptr;

  ReadinessReporter reporter(true);
  // Removing the record nulls the component's pointer, which is why the priority reads 0
  // afterwards and not the last 0.25. It also empties the manager's list while that local manager
  // still exists.
  EXPECT_TRUE(attached->ReadinessPhase4(reporter));
  EXPECT_EQ(attached->Record(), nullptr);
  EXPECT_TRUE(priorities.records.empty());
  EXPECT_EQ(attached->GetPriority(), 0.0f);
}

// The record is only waited for when a manager exists that could give one. Without it the priority
// is 0, and phase 1 goes on to its next conditions.
TEST_F(ItemModelComponentTest, WithoutAPriorityManagerTheAttachedModelDoesNotWaitForARecord) {
  items_.unit.loaded = true;
  auto* attached = SpawnOf<AttachedItemModelComponent>("Hull", nullptr, {}, 0);
  ASSERT_NE(attached, nullptr);
  Passes(2);
  EXPECT_EQ(attached->Record(), nullptr);
  EXPECT_EQ(attached->GetPriority(), 0.0f);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(attached->ReadinessPhase1(reporter));
  // Past the record and the lighting: the animation provider is next.
  EXPECT_NE(std::string(reporter.Text().Text()).find("IAnimManagerProvider"), std::string::npos)
      << reporter.Text().Text();
}

// The z axis and the plane of y and z decide the result. In the tilted case z is (1, 0, 1) and y
// is (0, 1, 1); taking the part along z out of y leaves (-0.5, 1, 0.5), which is then brought to
// length 1.
TEST_F(ItemModelComponentTest, SetTransformMakesTheAxesOrthonormalKeepingZAndTheYZPlane) {
  auto* attached = SpawnOf<AttachedItemModelComponent>("Hull", nullptr, {}, 0);
  ASSERT_NE(attached, nullptr);
  struct Case {
    const char* what;
    oVector4 x, y, z;
  } cases[] = {{"skewed and scaled", oVector4(3, 1, 0, 0), oVector4(0.5f, 2, 0, 0), oVector4(0, 0.5f, 4, 0)},
               {"x ignored", oVector4(0, 0, 9, 0), oVector4(0, 1, 0, 0), oVector4(0, 0, 1, 0)},
               {"tilted", oVector4(1, 0, 0, 0), oVector4(0, 1, 1, 0), oVector4(1, 0, 1, 0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    oMatrix44 m = oMatrix44::Identity();
    m.rows[0] = c.x;
    m.rows[1] = c.y;
    m.rows[2] = c.z;
    m.translation = oVector4(1, 2, 3, 1);
    attached->SetTransform(m);
    const oMatrix44& t = *attached->GetTransform();
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(Dot3f(t.rows[i], t.rows[i]), 1.0f, 1e-5f) << i;
      // Pairing each axis with the next, wrapping round after the third, covers x with y, y with z
      // and z with x.
      EXPECT_NEAR(Dot3f(t.rows[i], t.rows[(i + 1) % 3]), 0.0f, 1e-5f) << i;
    }
    // z keeps its direction; y stays in the plane of the given y and z.
    const float zLength = std::sqrt(Dot3f(c.z, c.z));
    // The product of a unit axis with the given z equals the full length of z only if both point
    // the same way, so this checks direction and not just length.
    EXPECT_NEAR(Dot3f(t.rows[2], c.z), zLength, 1e-5f);
    const oVector4 normal = Cross3(c.y, c.z);
    EXPECT_NEAR(Dot3f(t.rows[1], normal), 0.0f, 1e-5f);
    EXPECT_GT(Dot3f(t.rows[1], c.y), 0.0f);  // and on the given y's side
    EXPECT_EQ(t.translation.x(), 1.0f);
    EXPECT_EQ(t.translation.z(), 3.0f);
    EXPECT_EQ(attached->GetPriorityPosition().y(), 2.0f);
  }
}

// A component with view set 1 draws when its object is in the view's set, one with 0 when its
// object is not in it. Without a set, or with an inactive one, neither draws.
TEST_F(ItemModelComponentTest, AttachedModelsDrawOnlyInViewsWhoseObjectSetAdmitsThem) {
  items_.unit.loaded = true;
  auto* inside = SpawnOf<AttachedItemModelComponent>("Hull", nullptr, {}, 1);
  auto* outside = SpawnOf<AttachedItemModelComponent>("Hull", nullptr, {}, 0);
  ASSERT_NE(inside, nullptr);
  ASSERT_NE(outside, nullptr);
  ASSERT_TRUE(inside->MakeInstance(nullptr, Model()));
  ASSERT_TRUE(outside->MakeInstance(nullptr, Model()));
  EXPECT_TRUE(inside->DefinitionViewSet());
  FrustumPlanes everywhere;  // no planes: everything is visible
  ViewObjectSet set;
  // The first object made belongs to `inside` and the second to `outside`; this relies on the
  // order of the two spawns above.
  set.objects.push_back(made_[0]);
  struct Case {
    const char* what;
    bool hasSet;
    uint8_t active;
    bool insideDrawn, outsideDrawn;
  } cases[] = {{"no object set", false, 1, false, false},
               {"an inactive set", true, 0, false, false},
               {"a set holding the first object", true, 1, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set.active = c.active;
    // A new context for each case, so submissions do not add up from one case to the next.
    Model2ViewContext context;
    const ModelRenderView view{&context, &everywhere, c.hasSet ? &set : nullptr};
    // Called directly and not through the hub, since the objects have run no passes here and need
    // not have joined the view list.
    inside->SubmitView(&view);
    outside->SubmitView(&view);
    size_t expected = (c.insideDrawn ? 1 : 0) + (c.outsideDrawn ? 1 : 0);
    ASSERT_EQ(context.submissions.size(), expected);
  }
  // The second object is not in the set: only the model drawn outside sets
  // goes to it.
  set.objects = {made_[1]};
  Model2ViewContext context;
  const ModelRenderView view{&context, &everywhere, &set};
  inside->SubmitView(&view);
  outside->SubmitView(&view);
  // Neither draws: the object of `inside` is missing from the set, and the object of `outside` is
  // in it. The context is still empty and can serve the next check.
  EXPECT_TRUE(context.submissions.empty());
  // An active set without objects differs from no set at all: `outside` is not in it and so draws,
  // while `inside` still has no match.
  set.objects.clear();
  inside->SubmitView(&view);
  outside->SubmitView(&view);
  ASSERT_EQ(context.submissions.size(), 1u);
  EXPECT_EQ(context.submissions[0].instance, outside->Instance());
  // The item model draws whether or not the view has a set.
  ItemModelComponent* shown = Spawn("Hull", nullptr, {});
  ASSERT_TRUE(shown->MakeInstance(nullptr, Model()));
  Model2ViewContext plain;
  const ModelRenderView setless{&plain, &everywhere, nullptr};
  shown->SubmitView(&setless);
  EXPECT_EQ(plain.submissions.size(), 1u);
}

}  // namespace
