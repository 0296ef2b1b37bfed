// The shadow fade component: its start-up waits, the update lists it joins
// and leaves, the two material parameters its model takes, the placement
// at the rig node or the owner's place and the per-view submission.
#include "game/lighting/shadow_fade_component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/model_instance.h"
#include "engine/modelparts/model_render_view.h"
#include "engine/models/model2_records.h"
#include "engine/models/model2_renderer.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/frustum_planes.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/lighting/lighting_module.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/objects/object_fixture.h"

namespace shadow_fade_test {

// Item data whose loaded flag the tests set by hand. Reference counting does nothing here because
// the unit is a plain member of Items and must never be deleted through a release.
class Unit final : public ItemDataUnit {
 public:
  void AddRef() override {}
  void Release() override {}
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path; }
  StreamRequestSet* EnsureStreamRequests() override { return nullptr; }
  bool loaded = false;
  oStringA path = oStringA("Win32/Items/Shadow/Data");
};

// An item database that knows the single item "Hull". Its entry points at the public unit, so
// setting unit.loaded decides whether the first readiness phase finds the item's data there or has
// to wait.
class Items final : public IItemDatabase {
 public:
  Items() {
    entry_.name = oStringA("Hull");
    entry_.dataUnit = &unit;
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  // Compares by content, so the name must not be null. An unknown name gives an empty handle,
  // which the component treats as having no item and does not wait for.
  ItemHandle FindItem(const char* name) const override {
    return std::string(name) == "Hull" ? ItemHandle::FromEntry(&entry_) : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  Unit unit;

 private:
  // Mutable because the const lookup hands out a handle made from the entry's address.
  mutable ItemEntry entry_;
};

// The rendering service of the component tests. Clearing ready holds up the first readiness phase;
// manager stays null until SetUp has made the renderer.
class Rendering final : public IRenderingService {
 public:
  bool IsReady() const override { return ready; }
  bool LetsResourcesGo() const override { return true; }
  omModel2Renderer* GetModelManager() const override { return manager; }
  uint32_t GetRenderValue() const override { return 3; }
  omModel2Renderer* manager = nullptr;
  bool ready = true;
};

// A rig with one output, "ShadowNode"; other names find nothing. The second readiness phase waits
// while ready is false.
class Rig final : public IKinematicRig {
 public:
  bool ReportState() const override { return ready; }
  const KinematicOutput* FindOutput(const char* name) const override {
    return std::string(name) == "ShadowNode" ? &node : nullptr;
  }
  bool ready = true;
  KinematicOutput node;
};

// The owner's place. The second readiness phase waits while valid is false, and transform is what
// the model follows when it has no node.
class Place final : public ILocation {
 public:
  bool IsValid() const override { return valid; }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  bool valid = true;
  oMatrix44 transform = oMatrix44::Identity();
};

class ShadowFadeComponentTest : public ::testing::Test {
 protected:
  // The symbol table and the arena come first, because the definitions, models and material names
  // made later live in them.
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    renderer_ = new omModel2Renderer(nullptr, nullptr);
    rendering_.manager = renderer_;
  }
  void TearDown() override {
    // TearDown runs before the fixture's members are destroyed, so the components have to be
    // cleared here by hand. Otherwise they would still be there after the renderer, the arena with
    // their definitions and the symbol table had gone.
    components_.clear();
    MaterialBinding::RunRebuildList(nullptr);
    delete renderer_;
    // The symbols have to let go while the table they were made in still exists.
    symbols_.clear();
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
  }

  // Copies a string with its terminator into the arena and returns the 32-bit pointer the
  // definition stores. Null gives an empty slot, which is how a test asks for no item or no node.
  // Copies are not freed one by one; they last until the arena stops.
  static Ptr32<const char> Text(const char* text) {
    Ptr32<const char> slot;
    if (text == nullptr) return slot;
    void* copy = ResourceArena::Get()->Allocate(std::strlen(text) + 1, 16);
    std::memcpy(copy, text, std::strlen(text) + 1);
    slot = static_cast<const char*>(copy);
    return slot;
  }
  // A component over that definition with the fixture's services.
  ShadowFadeComponent* Make(const char* item, const char* node, float duration, bool withRig = true) {
    // The definition lies in the arena rather than on the stack because the component keeps
    // working from it after this method has returned.
    auto* definition =
        static_cast<ShadowFadeDefinition*>(ResourceArena::Get()->Allocate(sizeof(ShadowFadeDefinition), 16));
    *definition =
        ShadowFadeDefinition{ShadowFadeComponent::kClassKey, 0, Text(node), Text(item), Text("Shadow"), duration};
    // The fixture owns the component, so the returned pointer stays good until TearDown. A test
    // may make several components; they share the same services, and changing one service affects
    // them all.
    components_.push_back(std::make_unique<ShadowFadeComponent>(nullptr, definition));
    ShadowFadeComponent* c = components_.back().get();
    c->SetDataBytes(sizeof(ShadowFadeDefinition));
    c->UseServices({&rendering_, &items_, &provider_, withRig ? &rig_ : nullptr, &place_});
    return c;
  }
  // Started, with an instance of a unit sphere model at the origin.
  ShadowFadeComponent* MakeShown(const char* node, float duration) {
    items_.unit.loaded = true;
    ShadowFadeComponent* c = Make("Hull", node, duration);
    ReadinessReporter reporter(true);
    EXPECT_TRUE(c->ReadinessPhase1(reporter));
    EXPECT_TRUE(c->MakeInstance(nullptr, Model()));
    EXPECT_TRUE(c->ReadinessPhase2(reporter));
    return c;
  }
  // Builds the smallest model used here: one material slot, one level and a bounding sphere of
  // radius 1. Each record is zeroed first, so the fields not set below read as zero rather than as
  // whatever the arena held.
  const omModel2Model* Model() {
    auto* model = static_cast<omModel2Model*>(ResourceArena::Get()->Allocate(sizeof(omModel2Model), 16));
    std::memset(static_cast<void*>(model), 0, sizeof(omModel2Model));
    auto* slot = static_cast<omModel2MaterialSlot*>(ResourceArena::Get()->Allocate(sizeof(omModel2MaterialSlot), 16));
    std::memset(static_cast<void*>(slot), 0, sizeof(omModel2MaterialSlot));
    // The slot stores just the handle, so the symbol itself is kept in symbols_ until TearDown.
    symbols_.emplace_back(oStringA("ShadowMaterial"));
    slot->name = symbols_.back().Handle();
    model->materialSlots = slot;
    model->materialSlotCount = 1;
    auto* level = static_cast<omModel2Level*>(ResourceArena::Get()->Allocate(sizeof(omModel2Level), 16));
    std::memset(static_cast<void*>(level), 0, sizeof(omModel2Level));
    model->levels = level;
    model->levelCount = 1;
    model->sphere[3] = 1.0f;
    return model;
  }

  Items items_;
  Rendering rendering_;
  Rig rig_;
  Place place_;
  MaterialBindingProvider provider_;
  omModel2Renderer* renderer_ = nullptr;
  std::vector<oSymbol> symbols_;
  std::vector<std::unique_ptr<ShadowFadeComponent>> components_;
};

TEST_F(ShadowFadeComponentTest, StartUpWaitsForTheRendererTheItemsDataTheRigAndThePlace) {
  struct Case {
    const char* name;
    bool renderingReady;
    const char* item;
    bool loaded;
    bool ready;
    const char* reason;  // part of the wait text
  } cases[] = {
      {"renderer not ready", false, "Hull", true, false, "IRenderingService"},
      {"no item: ready at once", true, nullptr, false, true, ""},
      {"an item the database does not know", true, "NoSuchItem", false, true, ""},
      {"the item's data not loaded", true, "Hull", false, false, "Waiting for ItemData"},
      {"loaded, but no model of that name", true, "Hull", true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rendering_.ready = c.renderingReady;
    items_.unit.loaded = c.loaded;
    // A fresh component per case, so that no case sees the readiness or fade state of the one
    // before.
    ShadowFadeComponent* fade = Make(c.item, nullptr, 1.0f);
    ReadinessReporter reporter(true);
    EXPECT_EQ(fade->ReadinessPhase1(reporter), c.ready);
    EXPECT_NE(std::string(reporter.Text().Text()).find(c.reason), std::string::npos) << reporter.Text().Text();
    // This holds in the last case too: the data is loaded, but without a model to draw the phase
    // succeeds and makes no instance.
    EXPECT_EQ(fade->Instance(), nullptr);
    if (!c.ready) continue;
    // Nothing to draw: showing joins no list and the fade never starts
    // moving the parameters.
    fade->Show(oMatrix44::Identity(), true);
    // The fade state and the list membership are separate: Show makes the state active even when
    // there is nothing to join a list for.
    EXPECT_TRUE(fade->IsActive());
    EXPECT_FALSE(fade->Joined());
    EXPECT_TRUE(fade->Update(0.5f)) << "without an instance the update leaves its list";
    EXPECT_FALSE(fade->IsActive());
    EXPECT_EQ(fade->Fade().Timer(), 0.0f);
  }

  // The second phase: the rig, then the node, then the place.
  ShadowFadeComponent* fade = Make(nullptr, "ShadowNode", 1.0f);
  rig_.ready = false;
  ReadinessReporter rigWait(true);
  EXPECT_FALSE(fade->ReadinessPhase2(rigWait));
  EXPECT_NE(std::string(rigWait.Text().Text()).find("IKinematicRig"), std::string::npos) << rigWait.Text().Text();
  rig_.ready = true;
  place_.valid = false;
  ReadinessReporter placeWait(true);
  EXPECT_FALSE(fade->ReadinessPhase2(placeWait));
  EXPECT_NE(std::string(placeWait.Text().Text()).find("ILocation"), std::string::npos) << placeWait.Text().Text();
  // The node is already found although the phase still fails on the place, which shows that the
  // rig is dealt with first.
  EXPECT_EQ(fade->Node(), &rig_.node);
  place_.valid = true;
  ReadinessReporter ready(true);
  EXPECT_TRUE(fade->ReadinessPhase2(ready));
  // Without a rig there is no node and only the place is waited for.
  ShadowFadeComponent* rigless = Make(nullptr, "ShadowNode", 1.0f, false);
  // The definition still names a node, but with no rig to ask, the name is not waited for.
  EXPECT_TRUE(rigless->ReadinessPhase2(ready));
  EXPECT_EQ(rigless->Node(), nullptr);
}

TEST_F(ShadowFadeComponentTest, TheModelTakesBothParametersAndTheirVersionsMoveWithTheFade) {
  // With a duration of 2 s, an update of 1 s moves the level by 0.5, which keeps the expected
  // values exact.
  ShadowFadeComponent* fade = MakeShown(nullptr, 2.0f);
  ModelInstance* instance = fade->Instance();
  ASSERT_NE(instance, nullptr);
  ASSERT_EQ(instance->Binding()->Sources().size(), 1u);
  EXPECT_EQ(fade->Parameters().Uses(), 1);
  EXPECT_STREQ(fade->Parameters().Fade().header.name.Text(), "pShadowFade");
  EXPECT_STREQ(fade->Parameters().Cutoff().header.name.Text(), "pShadowCutoff");

  // One operation and the full state expected after it. The rows run on one component and build on
  // each other, so a row put in the middle changes the versions expected further down. Both
  // versions start at 1 and go up by one when an update changes the value.
  struct Step {
    enum Op { kShowFadedIn, kShow, kUpdate, kHide, kHideAtOnce, kCutoff } op;
    float value;  // dt or cutoff
    float fade;
    uint32_t fadeVersion;
    float cutoff;
    uint32_t cutoffVersion;
    bool joined;
  } steps[] = {
      // Start faded in, 2 s: the first update shows the full level.
      {Step::kShowFadedIn, 0, 0, 1, 0, 1, true},
      {Step::kUpdate, 0.016f, 1, 2, 0, 1, true},
      {Step::kCutoff, 0.25f, 1, 2, 0, 1, true},
      {Step::kUpdate, 0.016f, 1, 2, 0.25f, 2, true},
      // The same cutoff again does not move its version.
      {Step::kCutoff, 0.25f, 1, 2, 0.25f, 2, true},
      {Step::kUpdate, 0.016f, 1, 2, 0.25f, 2, true},
      // Fading out: it leaves both lists when the level reaches 0.
      {Step::kHide, 0, 1, 2, 0.25f, 2, true},
      {Step::kUpdate, 1.0f, 0.5f, 3, 0.25f, 2, true},
      {Step::kUpdate, 1.0f, 0, 4, 0.25f, 2, false},
      // Halfway in, then out: it falls back from where it was.
      {Step::kShow, 0, 0, 4, 0.25f, 2, true},
      {Step::kUpdate, 1.0f, 0.5f, 5, 0.25f, 2, true},
      {Step::kHide, 0, 0.5f, 5, 0.25f, 2, true},
      {Step::kUpdate, 0.5f, 0.25f, 6, 0.25f, 2, true},
      // At once: the lists are left now; the cutoff of 0 reaches the record
      // with the next update after a show.
      {Step::kHideAtOnce, 0, 0.25f, 6, 0.25f, 2, false},
      {Step::kShow, 0, 0.25f, 6, 0.25f, 2, true},
      {Step::kUpdate, 0.5f, 0.25f, 6, 0, 3, true},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE(i);
    switch (s.op) {
      case Step::kShowFadedIn:
        fade->Show(oMatrix44::Identity(), true);
        break;
      case Step::kShow:
        fade->Show(oMatrix44::Identity(), false);
        break;
      case Step::kUpdate:
        // Called directly instead of through the frame list, so that each row sets its own time
        // step.
        fade->Update(s.value);
        break;
      case Step::kHide:
        fade->Hide(false);
        break;
      case Step::kHideAtOnce:
        fade->Hide(true);
        break;
      case Step::kCutoff:
        fade->SetCutoff(s.value);
        break;
    }
    const ShadowFadeParameters& p = fade->Parameters();
    EXPECT_FLOAT_EQ(p.Fade().value, s.fade);
    // Checked after each operation, which also shows that Show, Hide and SetCutoff leave the
    // records alone until the next update. In the last row the fade restarts from 0 and reaches
    // 0.5 / 2 = 0.25. The record already held 0.25, so its version stays at 6 while the cutoff,
    // going from 0.25 to 0, moves to version 3.
    EXPECT_EQ(p.Fade().header.version, s.fadeVersion);
    EXPECT_FLOAT_EQ(p.Cutoff().value, s.cutoff);
    EXPECT_EQ(p.Cutoff().header.version, s.cutoffVersion);
    EXPECT_EQ(fade->Joined(), s.joined);
  }
  EXPECT_TRUE(fade->IsActive());

  // The third phase leaves the lists and ends the instance.
  fade->Show(oMatrix44::Identity(), false);
  EXPECT_TRUE(fade->Joined());
  ReadinessReporter reporter(true);
  EXPECT_TRUE(fade->ReadinessPhase3(reporter));
  EXPECT_FALSE(fade->Joined());
  EXPECT_EQ(fade->Instance(), nullptr);
  // Making the instance raised the use count to 1; ending it must bring the count back to 0.
  EXPECT_EQ(fade->Parameters().Uses(), 0);
}

TEST_F(ShadowFadeComponentTest, TheFrameUpdateListFadesItOutAndDropsIt) {
  ShadowFadeComponent* fade = MakeShown(nullptr, 0.5f);
  fade->Show(oMatrix44::Identity(), true);
  fade->Hide(false);
  const float frameTime = 0.25f;
  // The bound of 100 frames turns a component that never leaves the list into a failed check
  // instead of an endless loop.
  for (int frame = 0; frame < 100 && fade->Joined(); ++frame) gFrameUpdateHub.Run(&frameTime);
  EXPECT_FALSE(fade->Joined());
  EXPECT_FALSE(fade->IsActive());
  EXPECT_EQ(fade->Parameters().Fade().value, 0.0f);
  // Showing again joins again; the list runs it again.
  fade->Show(oMatrix44::Identity(), false);
  gFrameUpdateHub.Run(&frameTime);
  // One frame of 0.25 s out of a 0.5 s duration gives half the level.
  EXPECT_FLOAT_EQ(fade->Parameters().Fade().value, 0.5f);
}

// Vectors are rows and the translation is the fourth row. At the node, the offsets add up to x = 1
// + 0 + 100 = 101 and y = 10. The place turns x into y, so the local (1, 0, 0) becomes (0, 1, 0),
// and adding (-20, 0, 0) gives (-20, 1, 0).
TEST_F(ShadowFadeComponentTest, ItSitsAtTheLocalTransformTimesTheNodeOrThePlaceAndViewsSeeItWhenVisible) {
  oMatrix44 partWorld = oMatrix44::Identity();
  partWorld.translation = oVector4(100, 0, 0, 1);
  rig_.node.local = oMatrix44::Identity();
  rig_.node.local.translation = oVector4(0, 10, 0, 1);
  rig_.node.partWorld = &partWorld;
  place_.transform = oMatrix44::Identity();
  place_.transform.rows[0] = oVector4(0, 1, 0, 0);
  place_.transform.rows[1] = oVector4(-1, 0, 0, 0);
  place_.transform.translation = oVector4(-20, 0, 0, 1);
  oMatrix44 local = oMatrix44::Identity();
  local.translation = oVector4(1, 0, 0, 1);

  struct Case {
    const char* name;
    const char* node;
    float expected[16];
  } cases[] = {
      {"at the node: local, then the node, then its part",
       "ShadowNode",
       {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 101, 10, 0, 1}},
      {"without a node: at the owner's place", nullptr, {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, -20, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShadowFadeComponent* fade = MakeShown(c.node, 1.0f);
    ModelInstance* m = fade->Instance();
    ASSERT_NE(m, nullptr);
    // The scale doubles the three axis rows of the expected matrices but leaves the translation as
    // it is.
    ASSERT_TRUE(m->SetUniformScale(2.0f));
    fade->Show(oMatrix44::Identity(), true);
    fade->SetTransform(local);
    EXPECT_EQ(fade->LocalTransform().translation.x(), 1.0f);
    // The world matrix is checked after an update, once the new local transform has been combined
    // with the node or the place.
    fade->Update(0.016f);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m->liveWorld[i], c.expected[i]) << i;

    // One plane, inside where x <= 0; the other inside where x >= 0.
    FrustumPlanes left;
    left.SetCounts(1, 0);
    left.planes[0] = oVector4(1, 0, 0, 0);
    FrustumPlanes right;
    right.SetCounts(1, 0);
    right.planes[0] = oVector4(-1, 0, 0, 0);
    Model2ViewContext leftView, rightView;
    const ModelRenderView views[] = {{&leftView, &left, nullptr}, {&rightView, &right, nullptr}};
    // The result is false for both views, whether the model is submitted or culled; the submission
    // counts below tell the two apart.
    for (const ModelRenderView& view : views) EXPECT_FALSE(fade->SubmitView(&view));
    // Element 12 is the x of the translation. At 101 or -20 a sphere of radius 2 is well clear of
    // the plane x = 0, so exactly one view takes it.
    const bool onTheRight = c.expected[12] > 0;
    EXPECT_EQ(rightView.submissions.size(), onTheRight ? 1u : 0u);
    EXPECT_EQ(leftView.submissions.size(), onTheRight ? 0u : 1u);
  }
}

}  // namespace shadow_fade_test

namespace shadow_fade_test {

// A ready renderer and a valid place for an object made from a prototype.
class ObjectServices final : public IInterfaceOverrides, public IRenderingService, public ILocation {
 public:
  // The result is an untyped pointer, so it must first be converted to the very interface asked
  // for. This object has several bases at different addresses, and a plain this would point at the
  // wrong one. Other interfaces get null.
  void* FindOverride(InterfaceId id) const override {
    if (id == InterfaceIdFor<IRenderingService>()) return const_cast<IRenderingService*>(Rendering());
    if (id == InterfaceIdFor<ILocation>()) return const_cast<ILocation*>(Location());
    return nullptr;
  }
  const IRenderingService* Rendering() const { return this; }
  const ILocation* Location() const { return this; }
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
};

class ShadowFadeObjectTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    // The module is started before the object world and shut down after it, so it is there for as
    // long as the world's objects are.
    LightingModule::StartUp();
    ObjectWorld::SetUp();
  }
  void TearDown() override {
    ObjectWorld::TearDown();
    LightingModule::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }
};

TEST_F(ShadowFadeObjectTest, TheLightingModuleMakesItByKeyAndTheObjectFindsItsInterface) {
  const ShadowFadeDefinition definition{ShadowFadeComponent::kClassKey, 0, {}, {}, {}, 1.0f};
  ObjectPrototype& prototype = *prototypes_.emplace_back(std::make_unique<ObjectPrototype>("Shadowed"));
  ASSERT_TRUE(prototype.AddComponentByKey(ShadowFadeComponent::kClassKey, &definition, sizeof(definition)));
  ObjectServices services;
  GameObject* object = GameObject::FromHandle(Create(prototype));
  ASSERT_NE(object, nullptr);
  // Set before GoLive, because start-up waits for a rendering service and a valid place, and these
  // overrides supply both.
  object->SetOverrides(&services);
  object->GoLive();
  PassUntil([object] { return object->IsActive(); });
  // This is the object's own state, reached when its readiness phases are done. The fade's
  // IsActive below is a different thing and is still false at this point.
  ASSERT_TRUE(object->IsActive()) << object->ReadinessText().Text();
  IShadowFade* fade = object->ProvideInterface<IShadowFade>();
  ASSERT_NE(fade, nullptr);
  // Without an item there is nothing to draw, but the state still answers.
  EXPECT_FALSE(fade->IsActive());
  fade->Show(oMatrix44::Identity(), false);
  EXPECT_TRUE(fade->IsActive());
  fade->Hide(true);
  // Hiding at once takes effect without an update in between.
  EXPECT_FALSE(fade->IsActive());
}

}  // namespace shadow_fade_test
