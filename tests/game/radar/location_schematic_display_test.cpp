// The location schematic display on a live object below a schematic
// owner: its element, counters and bindings by mode, the phases, the
// layers' stencil instances and their replacement, the element state, the
// anchor it is placed at, the views that get its layers, and its teardown.
#include "game/radar/location_schematic_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/model_instance.h"
#include "engine/modelparts/model_render_view.h"
#include "engine/models/model2_records.h"
#include "engine/models/model2_renderer.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/frustum_planes.h"
#include "engine/renderer/material_instance.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/scene_services.h"
#include "game/radar/radar_module.h"
#include "game/radar/schematic_impact_view.h"
#include "game/radar/schematic_owner_component.h"
#include "game/radar/standin_cockpit_schematic.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3dx/debug_draw.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/engine/renderer/material_test_support.h"
#include "tests/engine/renderer/view_fixture.h"

namespace {

// The schematic's owner: one display of four elements, the location's
// item, the impact view and the element's axis factors.
SchematicDisplay* gDisplay = nullptr;
// One counter for each mode, handed to the display as a bare array. A mode at or above kModeCount
// has no slot here, so it must be checked before it is used as an index.
uint32_t gCounters[ILocationSchematic::kModeCount] = {};
// Displays that have registered and not yet unregistered, in order of arrival, so back() is the
// newest. The pointers are not owned.
std::vector<ILocationSchematic*> gRegistered;
// This handle counts as a use of the item. A test that sets it has to clear it before the
// LocationItem goes, since that destructor expects a use count of zero.
ItemHandle gItem;
SchematicImpactView* gImpactView = nullptr;
oVector4 gAxisFactors(1.0f, 1.0f, 1.0f, 0.0f);
// The hits of the last frame, of the location and of a tracked object.
std::vector<DefenceHitMarker> gHits;
// What the cockpit's view of the schematic reports, and where the location
// is.
oVector4 gElementDirection = oVector4::Zero();
oMatrix44 gLocationTransform = oMatrix44::Identity();
// The element's render data, the display's scale and the ids the owner
// was told of; the cockpit's schematic mode; the views of the view service.
SchematicElementRenderData gRenderData;
// The owner's answer to whether the element has render data. The data is written out even when
// this is false, so a display that ignored the return value would pick up a wrong id.
bool gHasRenderData = true;
float gDisplayScale = 1.0f;
std::vector<uint32_t> gNotifiedIds;
uint32_t gDisplayMode = 0;
bool gHasLocationView = false;

// Hands out gHits as a pointer range; an empty vector gives two equal pointers and so no hits. The
// location and the tracked objects share this list, so a mode 1 display that tracks nothing and
// still showed hits would have taken them from the location.
class Defence : public IDefenceSystem {
 public:
  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
  const DefenceHitMarker* HitMarkersBegin() const override { return gHits.data(); }
  const DefenceHitMarker* HitMarkersEnd() const override { return gHits.data() + gHits.size(); }

 protected:
  ~Defence() = default;
};

// The location: the owner of the schematic, the cockpit's view of it, its
// place and its defences.
class Owner final : public ComponentBase,
                    public ISchematicOwnerService,
                    public ISchematicDisplayMode,
                    public ILocation,
                    public Defence {
 public:
  // The object system makes this component from a prototype, so the tests steer it through the
  // globals above. They are read at each call, which lets a test change an answer after the object
  // has gone live.
  Owner(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The clearing flag is passed through unchanged, so one list of interfaces serves both calls. An
  // interface added to the class has to be added here to be found through the object.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISchematicOwnerService>(registry, this, clearing);
    RegisterInterface<ISchematicDisplayMode>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IDefenceSystem>(registry, this, clearing);
  }
  ItemHandle GetLocationItem() const override { return gItem; }
  SchematicDisplay* GetSchematicDisplay() override { return gDisplay; }
  uint32_t* GetElementStateCounters() override { return gCounters; }
  void RegisterSchematic(ILocationSchematic* schematic) override { gRegistered.push_back(schematic); }
  void UnregisterSchematic(ILocationSchematic* schematic) override { std::erase(gRegistered, schematic); }
  SchematicImpactView* GetImpactView() override { return gImpactView; }
  oVector4 GetElementAxisFactors(uint32_t element) const override {
    // Records made by the fixture name element 2. The answer is the same for any index, so without
    // this check a display asking about the wrong element would go unnoticed.
    EXPECT_EQ(element, 2u);
    return gAxisFactors;
  }
  oVector4 GetElementDirection(uint32_t element) const override {
    EXPECT_EQ(element, 2u);
    return gElementDirection;
  }
  uint32_t GetDisplayMode() const override { return gDisplayMode; }
  bool GetElementRenderData(uint32_t element, SchematicElementRenderData* out) const override {
    EXPECT_EQ(element, 2u);
    *out = gRenderData;
    return gHasRenderData;
  }
  float GetDisplayScale() const override { return gDisplayScale; }
  void OnElementIdChanged(uint32_t element, uint32_t id) override {
    EXPECT_EQ(element, 2u);
    // Repeats are kept, so an owner told twice of the same id shows up as a duplicate in the list.
    gNotifiedIds.push_back(id);
  }
  void GetTransform(oMatrix44* out) const override { *out = gLocationTransform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
};

// Another object, with defences and a place: what a mode 1 display
// tracks; the headed one also has a heading.
oMatrix44 gTrackedTransform = oMatrix44::Identity();
float gHeading = 0.0f;

// Has a place and defences but does not offer ISchematicHeading, which is the case of a tracked
// object without a heading. It is not final because the headed variant builds on it.
class Tracked : public ComponentBase, public Defence, public ILocation {
 public:
  Tracked(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDefenceSystem>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = gTrackedTransform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
};

class HeadedTracked final : public Tracked, public ISchematicHeading {
 public:
  HeadedTracked(GameObject* owner, const void* data) : Tracked(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // The base has to register too, or the headed object would be found by its heading but have no
    // place and no defences.
    Tracked::RegisterInterfaces(registry, clearing);
    RegisterInterface<ISchematicHeading>(registry, this, clearing);
  }
  float GetHeading() const override { return gHeading; }
};

// The location's model as its rig prepares it for mode 2 (null: none).
class PreparedModel final : public ISchematicLocationModel {
 public:
  bool IsReady() const override { return ready; }
  ModelInstance* Instance() const override { return instance; }
  oMatrix44 ReferenceFrame() const override { return frame; }
  oVector4 OverlayVector() const override { return oVector4(1.0f, 2.0f, 3.0f, 4.0f); }
  oMatrix44 Transform() const override { return transform; }
  float Scale() const override { return scale; }
  // Starts as not ready, so a test that declares its own model has to set this before a mode 2
  // display can go live.
  bool ready = false;
  ModelInstance* instance = nullptr;
  oMatrix44 frame = oMatrix44::Identity();
  oMatrix44 transform = oMatrix44::Identity();
  // The reciprocal, 0.25, is exact in binary, so the overlay blocks' inverse scale can be compared
  // without a tolerance.
  float scale = 4.0f;
};
// Read each time the location's rig is asked for its model. Null stands for a rig that has none.
PreparedModel* gPrepared = nullptr;

// This rig sits on the location object and supplies the prepared model but no nodes. The shown
// child has a rig of its own further down, which supplies the anchor node.
class LocationRig final : public ComponentBase, public IKinematicRig {
 public:
  LocationRig(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
  }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  ISchematicLocationModel* PrepareSchematicModel() override { return gPrepared; }
};

class Views final : public ISchematicViewService {
 public:
  bool HasView(const char* name) const override { return gHasLocationView && std::strcmp(name, "Location") == 0; }
};

// The schematic draw: one line a draw, "<material> <flag> <block>".
class RecordingDraw final : public ISchematicOverlayDraw {
 public:
  void DrawOverlay(MaterialBinding* binding, const SchematicElementRenderData& data, const oMatrix44&, bool drawFlag,
                   const oMatrix44&, const SchematicOverlayBlock* block) override {
    EXPECT_EQ(data.id, gRenderData.id);
    std::string line = std::string(binding->MaterialName(0).Text()) + (drawFlag ? " drawn" : " plain");
    // Only draws with a block add to blocks, so the two lists are not indexed alike. For the draws
    // A, main, B, C the blocks are A, B, C at 0, 1 and 2. The block is copied because the tests
    // look at it after the hub's run has ended.
    if (block != nullptr) {
      line += " block";
      blocks.push_back(*block);
    }
    draws.push_back(line);
  }
  std::vector<std::string> draws;
  std::vector<SchematicOverlayBlock> blocks;
};

// A location item whose definition record 17 holds four floats (three
// angles in degrees, a rate), with a loaded data unit.
class LocationItem {
 public:
  // Lays out the item the way its readers walk it: the scope's entry points at a root table, slot
  // 17 of the table holds the arena offset of the record, and recordWords gives the record's
  // length in 32-bit words. Both blocks come from the arena because the slot holds an offset into
  // it and not a full pointer. The other slots are zeroed.
  explicit LocationItem(const float (&record)[4]) {
    ResourceArena* arena = ResourceArena::Get();
    root_ = static_cast<uint32_t*>(arena->Allocate(4 * ItemEntry::kRecordSlots, 16));
    std::memset(root_, 0, 4 * ItemEntry::kRecordSlots);
    record_ = static_cast<float*>(arena->Allocate(sizeof record, 16));
    std::memcpy(record_, record, sizeof record);
    root_[17] = arena->OffsetOf(record_);
    entry_.recordWords[17] = 4;
    entry_.name = "StandInStation";
    entry_.dataUnit = &unit_;
    scope_ = new Scope();
    scope_->entry.dataWord = reinterpret_cast<uintptr_t>(root_);
    entry_.definition = ResourceRef(oStringA("StandInStation:item"), scope_);
  }
  ~LocationItem() {
    // A handle left on the entry would count down freed memory later.
    EXPECT_EQ(entry_.useCount.load(), 0) << "a handle on the item outlives it";
    // The order matters here. The definition refers to the scope and goes first, then the test's
    // own reference on the scope is released, and only then is the memory freed that the scope's
    // entry points into.
    entry_.definition = ResourceRef();
    scope_->Release();
    ResourceArena::Get()->Free(record_);
    ResourceArena::Get()->Free(root_);
  }
  // Handles point at the entry inside this object and the destructor frees the arena blocks, so a
  // copy would free them a second time.
  LocationItem(const LocationItem&) = delete;
  LocationItem& operator=(const LocationItem&) = delete;
  ItemHandle Handle() { return ItemHandle::FromEntry(&entry_); }
  // The live floats, not a copy. Tests write new angles and rates here between frames and expect
  // the next frame to use them.
  float* Record() { return record_; }
  // Where the item's materials are found (null: nowhere).
  void SetDataScope(ResourceObject* scope) { unit_.scope = scope; }

 private:
  struct Scope : ResourceObject {
    // Any name finds the same entry, so the definition resolves whatever it is called.
    ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
    ResourceEntry entry;
  };
  struct Unit final : ItemDataUnit {
    // The unit is a member of the item and lives exactly as long as it does, so counting
    // references has nothing to do.
    void AddRef() override {}
    void Release() override {}
    bool IsLoadedDeep() const override { return true; }
    const oStringA& DataPath() const override { return path; }
    ResourceObject* DataScope() const override { return scope; }
    oStringA path;
    ResourceObject* scope = nullptr;
  };
  ItemEntry entry_;
  Unit unit_;
  Scope* scope_ = nullptr;
  uint32_t* root_ = nullptr;
  float* record_ = nullptr;
};

// The object's rig: one node "Dock" 4 m up on a part 10 m along x.
oMatrix44 gPartWorld = oMatrix44::Identity();

class Rig final : public ComponentBase, public IKinematicRig {
 public:
  Rig(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    dock_.local.translation = oVector4(0.0f, 4.0f, 0.0f, 1.0f);
    // The node points at the global part matrix, so its place is the part's (10, 0, 0) plus the
    // local (0, 4, 0), which is (10, 4, 0). The tests' expected 10 and 4 in an element's transform
    // come from here.
    dock_.partWorld = &gPartWorld;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
  }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char* name) const override {
    // The record's first anchor name, "Missing", gets null here, which makes the display try its
    // second name.
    return std::strcmp(name, "Dock") == 0 ? &dock_ : nullptr;
  }

 private:
  KinematicOutput dock_;
};

class Rendering final : public IRenderingService {
 public:
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  omModel2Renderer* GetModelManager() const override { return manager; }
  uint32_t GetRenderValue() const override { return 3; }
  DebugDraw* GetDebugDraw() const override { return debug; }
  oFragmentRenderManager* GetRenderManager() const override { return renderManager; }
  omModel2Renderer* manager = nullptr;
  // Null in the base fixture, as is the render manager below. The marker fixture fills in the
  // debug draw and the device fixture the render manager, and each clears its pointer before the
  // thing it points to is destroyed.
  DebugDraw* debug = nullptr;
  oFragmentRenderManager* renderManager = nullptr;
};

// Records which model instances are registered. A second registration of the same instance would
// stay in the list as a second entry, so tests compare the whole vector and not just its contents.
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

// Runs a real display component in a small object world. Spawn makes the location and its shown
// child, SetPendingLayerModel offers a model, Frame lets the display take it up, and the two view
// hubs then ask it for layers or overlays. The service stubs are registered globally before an
// object is created, because components look for them while they go live.
class LocationSchematicTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    RadarModule::StartUp();
    display_ = std::make_unique<SchematicDisplay>(4);
    gDisplay = display_.get();
    // The globals outlive a test, so each one is put back here; a value left by the previous test
    // would otherwise leak into the next.
    std::memset(gCounters, 0, sizeof gCounters);
    gRegistered.clear();
    gItem = ItemHandle();
    gImpactView = nullptr;
    gAxisFactors = oVector4(1.0f, 1.0f, 1.0f, 0.0f);
    gHits.clear();
    gElementDirection = oVector4::Zero();
    gLocationTransform = oMatrix44::Identity();
    gPartWorld = oMatrix44::Identity();
    gPartWorld.translation = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
    gTrackedTransform = oMatrix44::Identity();
    gHeading = 0.0f;
    // A mode 2 display's location has its model ready unless a test says
    // otherwise.
    readyModel_.ready = true;
    gPrepared = &readyModel_;
    gRenderData = SchematicElementRenderData();
    gHasRenderData = true;
    gDisplayScale = 1.0f;
    gNotifiedIds.clear();
    gDisplayMode = 0;
    gHasLocationView = false;
    // Services are cast to their interface first, so the address stored under an id is that of the
    // interface the id names and not of the class around it.
    global_.Register(InterfaceIdFor<ISchematicViewService>(), static_cast<ISchematicViewService*>(&views_));
    global_.Register(InterfaceIdFor<SchematicOverlayHub>(), &overlayHub_);
    renderer_ = std::make_unique<omModel2Renderer>(nullptr, nullptr);
    rendering_.manager = renderer_.get();
    global_.Register(InterfaceIdFor<IRenderingService>(), static_cast<IRenderingService*>(&rendering_));
    global_.Register(InterfaceIdFor<MaterialBindingProvider>(), &provider_);
    global_.Register(InterfaceIdFor<ILocationLighting>(), static_cast<ILocationLighting*>(&lighting_));
    global_.Register(InterfaceIdFor<ModelViewSubmissionHub>(), &viewHub_);
  }
  // Killing is not immediate, so frames are passed until the object count is zero or the limit is
  // reached. Only then do the things the components point to go: the renderer, the display and
  // last the arena blocks with the records' texts and the models. Handles of objects a test has
  // already killed may still be in the list.
  void TearDown() override {
    for (GameObjectHandle& h : objects_) h.KillObject(0);
    PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
    objects_.clear();
    gItem = ItemHandle();
    MaterialBinding::RunRebuildList(nullptr);
    renderer_.reset();
    gDisplay = nullptr;
    display_.reset();
    for (void* block : arena_) ResourceArena::Get()->Free(block);
    RadarModule::ShutDown();
    oSymbolTable::ReleaseGlobal();
    ObjectWorld::TearDown();
  }
  // Copies the bytes into a 16-byte aligned arena block that lives until TearDown. The records
  // refer to their texts through Ptr32, so what they point to is laid in the arena and not on the
  // stack or the heap.
  void* Arena(const void* bytes, size_t size) {
    void* block = ResourceArena::Get()->Allocate(size, 16);
    std::memcpy(block, bytes, size);
    arena_.push_back(block);
    return block;
  }
  Ptr32<const char> Text(const char* text) {
    return Ptr32<const char>(static_cast<const char*>(Arena(text, std::strlen(text) + 1)));
  }
  // The record is zeroed first, so thresholds, colours, the impact vectors and the name of a layer
  // model stay empty unless a test fills them in. The rates and scales are sums of powers of two,
  // which keeps the expected products exact.
  LocationSchematicRecord Record(uint32_t mode) {
    LocationSchematicRecord r{};
    r.elementIndex = 2;
    r.mode = mode;
    r.firstAnchor = Text("Missing");
    r.secondAnchor = Text("Dock");
    r.mainOverlay = Text("SchematicMain");
    r.overlays[0] = Text("OverlayA");
    r.overlays[1] = Text("OverlayB");
    r.overlays[2] = Text("OverlayC");
    r.phaseRates[0] = 0.5f;
    r.phaseRates[1] = 0.25f;
    r.scales[0][0] = 1.0f;
    r.scales[0][1] = 2.0f;
    r.scales[1][2] = 0.5f;
    return r;
  }
  // A live location (the owner) with a live child carrying the rig and the
  // schematic display of that record.
  LocationSchematicDisplay* Spawn(const LocationSchematicRecord& record, bool expectLive = true) {
    // The location is made live before the child, which needs its handle as a parent to reach the
    // owner's interfaces. It also puts the child last in objects_, so KillNewest ends the display
    // and not the location.
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Location"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("SchematicOwner", nullptr, 0));
    EXPECT_TRUE(prototypes_.back()->AddComponent("SchematicLocationRig", nullptr, 0));
    const GameObjectHandle location = Live(*prototypes_.back(), GameObjectHandle());
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Shown"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("SchematicRig", nullptr, 0));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(LocationSchematicDisplay::kClassKey, &record, sizeof record));
    shown_ = Live(*prototypes_.back(), location, expectLive);
    // The component has several bases, so the pointer goes through ILocationSchematic, the
    // interface that was asked for, before it is cast down to the class. A direct cast could give
    // the wrong address.
    return static_cast<LocationSchematicDisplay*>(
        static_cast<ILocationSchematic*>(shown_.GetInterfacePlain<ILocationSchematic>()));
  }
  // Passes frames until the object is live or the pass limit runs out. With expectLive false the
  // object is returned either way, so a test can look at one that is still waiting; otherwise the
  // failure prints what it waits for.
  GameObjectHandle Live(const ObjectPrototype& prototype, const GameObjectHandle& parent, bool expectLive = true) {
    GameObjectHandle handle = Create(prototype, parent);
    objects_.push_back(handle);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    if (expectLive) {
      EXPECT_TRUE(handle.IsLive()) << GameObject::FromHandle(handle)->ReadinessText().Text();
    }
    return handle;
  }
  // A live object tracked by a mode 1 display (with or without a heading).
  GameObjectHandle LiveTracked(const char* type) {
    // The tracked object is not put into objects_. The display therefore stays the newest entry
    // there, and the kill loop in TearDown does not reach this one.
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Tracked"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(type, nullptr, 0));
    GameObjectHandle tracked = Create(*prototypes_.back(), GameObjectHandle());
    GameObject::FromHandle(tracked)->GoLive();
    PassUntil([&] { return tracked.IsLive(); });
    return tracked;
  }
  // One overlay view whose active object set holds the shown object.
  void DrawView(RecordingDraw* draw, Model2ViewContext* context,
                uint32_t flags = SchematicOverlayView::kDrawsOverlays) {
    ViewObjectSet set;
    set.active = 1;
    set.objects.push_back(shown_);
    const SchematicOverlayView view{flags, &set, draw, context};
    // The hub takes the address of the argument. The argument is itself a pointer to the view,
    // hence the extra variable; Frame passes the address of its float in the same way. View, set
    // and argument are locals, so they last only for this run.
    const void* argument = &view;
    overlayHub_.Run(&argument);
  }
  // A model of the named material slots and one level, a unit sphere at the
  // origin.
  const omModel2Model* Model(const std::vector<const char*>& materials) {
    // Builds the model from the inside out, since it can only refer to slots and levels that
    // already have an arena address. The model itself is copied last, when its pointers and counts
    // are final.
    omModel2Model model{};
    std::vector<omModel2MaterialSlot> slots(materials.size());
    for (size_t i = 0; i < materials.size(); ++i) {
      symbols_.emplace_back(oStringA(materials[i]));
      // The slot keeps only the symbol's handle, so symbols_ holds on to the symbol itself for the
      // rest of the test.
      slots[i].name = symbols_.back().Handle();
    }
    // Without materials the slot pointer stays null and the count is 0, which gives the tests a
    // loaded model with nothing to override.
    if (!slots.empty()) {
      model.materialSlots =
          static_cast<omModel2MaterialSlot*>(Arena(slots.data(), slots.size() * sizeof(omModel2MaterialSlot)));
    }
    model.materialSlotCount = static_cast<uint32_t>(slots.size());
    omModel2Level level{};
    model.levels = static_cast<omModel2Level*>(Arena(&level, sizeof level));
    model.levelCount = 1;
    model.sphere[3] = 1.0f;
    return static_cast<const omModel2Model*>(Arena(&model, sizeof model));
  }
  // Runs the per-frame updates once with this time step. It draws nothing; overlays and layers are
  // asked for through the view hubs.
  static void Frame(float dt = 1.0f / 60.0f) { gFrameUpdateHub.Run(&dt); }
  // Kills the newest object and waits until it is gone.
  void KillNewest() {
    // The handle stays in objects_ after the kill. A test that wants to kill the next older object
    // this way has to pop the last entry first.
    objects_.back().KillObject(0);
    PassUntil([&] { return GameObject::FromHandle(objects_.back()) == nullptr; }, 50);
  }
  // Layers submitted to one view whose active object set holds the shown
  // object.
  size_t Submitted() {
    FrustumPlanes none;
    ViewObjectSet set;
    set.active = 1;
    set.objects.push_back(shown_);
    // A fresh context for each call, so the count covers this one view and nothing submitted
    // earlier.
    Model2ViewContext context;
    const ModelRenderView view{&context, &none, &set};
    const void* argument = &view;
    viewHub_.Run(&argument);
    return context.submissions.size();
  }

  std::unique_ptr<SchematicDisplay> display_;
  std::unique_ptr<omModel2Renderer> renderer_;
  Rendering rendering_;
  MaterialBindingProvider provider_;
  Lighting lighting_;
  SubscriberHub viewHub_;
  SubscriberHub overlayHub_;
  PreparedModel readyModel_;
  Views views_;
  GameObjectHandle shown_;
  std::vector<GameObjectHandle> objects_;
  std::vector<void*> arena_;
  std::vector<oSymbol> symbols_;
  // These members register the component classes under the names the prototypes use. They are
  // destroyed with the fixture, after TearDown has ended the objects made from them.
  ComponentType<Owner> ownerType_{"SchematicOwner", 4};
  ComponentType<Rig> rigType_{"SchematicRig", 4};
  ComponentType<Tracked> trackedType_{"SchematicTracked", 4};
  ComponentType<HeadedTracked> headedType_{"SchematicHeadedTracked", 4};
  ComponentType<LocationRig> locationRigType_{"SchematicLocationRig", 4};
};

TEST_F(LocationSchematicTest, TheDisplayJoinsItsElementWithTheLayersAndBindingsOfItsMode) {
  // Mode 2 has three layers and a binding for the main overlay plus one for each of its three
  // overlays. Mode 4 has no layer but still its main binding.
  const struct {
    uint32_t mode;
    uint32_t layers, bindings;
  } cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 3, 4}, {3, 1, 1}, {4, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    LocationSchematicDisplay* shown = Spawn(Record(c.mode));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->SchematicLayerCount(), c.layers);
    // One bit per layer from bit 0 up: three layers give 7, one gives 1, and mode 4 with none
    // gives 0.
    EXPECT_EQ(shown->EnableBits(), (1u << c.layers) - 1u) << "every layer enabled";
    ASSERT_EQ(shown->BindingCount(), c.bindings);
    EXPECT_STREQ(shown->BindingAt(0)->MaterialName(0).Text(), "SchematicMain");
    if (c.bindings == 4) {
      EXPECT_STREQ(shown->BindingAt(3)->MaterialName(0).Text(), "OverlayC");
    }
    // The four holographic blocks, named by the record's overlays.
    EXPECT_EQ(shown->BindingAt(0)->Sources().size(), 4u);
    EXPECT_EQ(shown->BindingAt(0)->Sources()[0], static_cast<const MaterialParameterSource*>(shown->MainBlock()));
    EXPECT_STREQ(shown->MainBlock()->Name().Text(), "SchematicMain");
    EXPECT_STREQ(shown->GridBlock()->Name().Text(), "OverlayA");
    EXPECT_STREQ(shown->SilhouetteBlock()->Name().Text(), "OverlayC");
    // The binding's parameters are filled by the rebuild, which is queued and runs with the frame.
    // Looking for the set before this call would be too early.
    Frame();  // the queued rebuild
    EXPECT_TRUE(shown->BindingAt(0)->Parameters().Contains(oSymbol(oStringA("OverlayB")))) << "the stalk block's set";
    EXPECT_EQ(shown->GetMode(), c.mode);
    EXPECT_EQ(gRegistered.back(), static_cast<ILocationSchematic*>(shown));
    // Keeps a mode without a counter from reading past the array. The counters are not cleared
    // between rows, and 1 is still right because each row has a different mode.
    if (c.mode < ILocationSchematic::kModeCount) {
      EXPECT_EQ(gCounters[c.mode], 1u);
    }
    const SchematicElement* element = display_->Element(2);
    ASSERT_EQ(element->displays.size(), 1u);
    EXPECT_EQ(element->displays[0], static_cast<ISchematicElementDisplay*>(shown));
    EXPECT_EQ(display_->ElementState(2), 0);
    // The anchor falls back to the second name; the scale vectors are the
    // record's times 10.
    ASSERT_NE(shown->Anchor(), nullptr);
    EXPECT_EQ(shown->Anchor()->local.translation.y(), 4.0f);
    EXPECT_EQ(shown->ScaleVector(0).y(), 20.0f);
    EXPECT_EQ(shown->ScaleVector(1).z(), 5.0f);
    // An index past the layers gives the neutral scale 1, not a read out of range.
    EXPECT_EQ(shown->GetLayerScale(7), 1.0f);
    // Gone: off the element, the bindings given back.
    objects_.back().KillObject(0);
    PassUntil([&] { return GameObject::FromHandle(objects_.back()) == nullptr; }, 50);
    EXPECT_TRUE(display_->Element(2)->displays.empty());
    EXPECT_TRUE(gRegistered.empty());
  }
}

// The element a display joins is in use: switched on as it joins (its
// state still 0, nothing shown yet); a second display on the same element
// keeps it on when the first leaves, and the last one leaving switches it
// off. The other elements stay off.
TEST_F(LocationSchematicTest, AJoinedElementStaysOnUntilTheLastDisplayOnItLeaves) {
  const LocationSchematicRecord record = Record(3);
  ASSERT_NE(Spawn(record), nullptr);
  const GameObjectHandle first = shown_;
  // The display has four elements, so the loop also shows that joining element 2 leaves 0, 1 and 3
  // off.
  for (uint32_t e = 0; e < display_->ElementCount(); ++e) {
    EXPECT_EQ(display_->Element(e)->active, e == 2) << e;
    EXPECT_EQ(display_->Element(e)->sceneEnabled, e == 2) << e;
  }
  EXPECT_EQ(display_->ElementState(2), 0);
  prototypes_.push_back(std::make_unique<ObjectPrototype>("ShownToo"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("SchematicRig", nullptr, 0));
  ASSERT_TRUE(prototypes_.back()->AddComponentByKey(LocationSchematicDisplay::kClassKey, &record, sizeof record));
  // The second display goes under the first one's parent, so both share one location. Spawn would
  // have made a new location for it.
  const GameObjectHandle second = Live(*prototypes_.back(), GameObject::ParentHandleOf(first));
  ASSERT_EQ(display_->Element(2)->displays.size(), 2u);

  first.KillObject(0);
  PassUntil([&] { return GameObject::FromHandle(first) == nullptr; }, 50);
  ASSERT_EQ(display_->Element(2)->displays.size(), 1u);
  EXPECT_TRUE(display_->Element(2)->active) << "one display left on it";
  second.KillObject(0);
  PassUntil([&] { return GameObject::FromHandle(second) == nullptr; }, 50);
  EXPECT_TRUE(display_->Element(2)->displays.empty());
  EXPECT_FALSE(display_->Element(2)->active);
  EXPECT_FALSE(display_->Element(2)->sceneEnabled);
}

TEST_F(LocationSchematicTest, PhasesAdvanceByTheirRatesAndKeepTheirFraction) {
  LocationSchematicDisplay* shown = Spawn(Record(3));
  ASSERT_NE(shown, nullptr);
  // With rates 0.5 and 0.25 the first step gives 0.75 and 0.375. The second adds 0.5 and 0.25, and
  // 1.25 wraps to 0.25. The third adds 2 and 1 and changes nothing, which shows that whole turns
  // of any size are dropped, not just a single one.
  const struct {
    float dt;
    float first, second;
  } frames[] = {{1.5f, 0.75f, 0.375f}, {1.0f, 0.25f, 0.625f}, {4.0f, 0.25f, 0.625f}};
  for (const auto& f : frames) {
    shown->Update(f.dt);
    // The main block's scanline offset.
    const MaterialParamVector& phases = shown->MainBlock()->ScanlineOffset().value;
    EXPECT_FLOAT_EQ(phases.v[0], f.first) << f.dt;
    EXPECT_FLOAT_EQ(phases.v[1], f.second) << f.dt;
  }
}

TEST_F(LocationSchematicTest, LayerModelsBecomeStencilInstancesAtTheAnchorAndShowTheElementOnceComplete) {
  LocationSchematicDisplay* shown = Spawn(Record(3));
  ASSERT_NE(shown, nullptr);
  // Instances are counted against this number, so the test does not depend on how many exist when
  // it begins.
  const uint32_t live = ModelInstance::LiveCount();
  // Nothing named: the layer stops waiting without an instance.
  Frame();
  EXPECT_EQ(shown->EnableBits(), 0u);
  EXPECT_EQ(shown->SchematicLayerInstance(0), nullptr);
  // Asking for the element to be shown is not enough by itself. Its state stays 0 until no layer
  // is waiting for a model any more.
  shown->SetShown(true);

  // A model not loaded yet keeps its layer enabled.
  shown->SetPendingLayerModel(0, nullptr, nullptr);
  Frame();
  // A pending layer without a loaded model raises the bit again, which the frame before had
  // cleared. While the bit is set the layer counts as incomplete and holds the element back.
  EXPECT_EQ(shown->EnableBits(), 1u);
  EXPECT_EQ(display_->ElementState(2), 0);

  // Loaded: every material drawn with the stencil, the overrides and the
  // main node as the instance's sources, placed at the anchor.
  shown->SetPendingLayerModel(0, nullptr, Model({"Paint", "Glass"}));
  Frame();
  ModelInstance* first = shown->SchematicLayerInstance(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(shown->EnableBits(), 0u);
  EXPECT_EQ(ModelInstance::LiveCount(), live + 1);
  EXPECT_EQ(lighting_.registered, std::vector<ModelInstance*>{first});
  // One pair per material slot, each leading from the model's own material name to the stencil
  // material.
  EXPECT_EQ(shown->Overrides().PairCount(), 2u);
  EXPECT_STREQ(shown->Overrides().Lookup("Glass"), "Schematic_StencilWrite");
  EXPECT_EQ(display_->ElementState(2), 1) << "shown, every layer drawn";
  EXPECT_EQ(shown->ElementInstances(), std::vector<ModelInstance*>{first});
  // liveWorld is a flat matrix whose elements 12 to 14 are the translation, here the anchor's
  // place.
  EXPECT_EQ(first->liveWorld[12], 10.0f);
  EXPECT_EQ(first->liveWorld[13], 4.0f);
  EXPECT_EQ(shown->GetElementTransform().translation.y(), 4.0f);
  EXPECT_EQ(display_->Element(2)->displayTransform.translation.x(), 10.0f);
  shown->SetShown(false);
  Frame();
  EXPECT_EQ(display_->ElementState(2), 0);

  // A pending model replaces the current one: the old instance goes first.
  shown->SetPendingLayerModel(0, nullptr, Model({}));
  Frame();
  ModelInstance* second = shown->SchematicLayerInstance(0);
  ASSERT_NE(second, nullptr);
  // The new instance may get the address the old one had, so a pointer comparison would prove
  // nothing. The unchanged count and the single entry in the lighting list show that one instance
  // took the other's place.
  EXPECT_EQ(ModelInstance::LiveCount(), live + 1);
  EXPECT_EQ(lighting_.registered, std::vector<ModelInstance*>{second});
  // A model without materials still has the overrides table as a source.
  EXPECT_EQ(shown->Overrides().PairCount(), 2u);
  ASSERT_NE(second->Binding(), nullptr);
  const auto& sources = second->Binding()->Sources();
  EXPECT_NE(std::find(sources.begin(), sources.end(), &shown->Overrides()), sources.end());

  // Its teardown destroys the instance and gives the bindings back.
  objects_.back().KillObject(0);
  PassUntil([&] { return GameObject::FromHandle(objects_.back()) == nullptr; }, 50);
  EXPECT_EQ(ModelInstance::LiveCount(), live);
  EXPECT_TRUE(lighting_.registered.empty());
}

TEST_F(LocationSchematicTest, OnlyViewsWhoseObjectSetHoldsTheDisplaysObjectGetItsLayers) {
  LocationSchematicDisplay* shown = Spawn(Record(0));
  ASSERT_NE(shown, nullptr);
  shown->SetPendingLayerModel(0, nullptr, Model({"Paint"}));
  Frame();
  ASSERT_NE(shown->SchematicLayerInstance(0), nullptr);
  // An object set has to be present, active and hold the object before the layer is submitted. The
  // second row holds the object and fails only because the set is inactive.
  const struct {
    const char* what;
    bool withSet;
    uint8_t active;
    bool holds;
    size_t submitted;
  } views[] = {
      {"a view without an object set", false, 0, false, 0},
      {"an inactive set", true, 0, true, 0},
      {"a set without the object", true, 1, false, 0},
      {"a set holding the object", true, 1, true, 1},
  };
  FrustumPlanes none;
  for (const auto& v : views) {
    SCOPED_TRACE(v.what);
    ViewObjectSet set;
    set.active = v.active;
    if (v.holds) set.objects.push_back(shown_);
    Model2ViewContext context;
    const ModelRenderView view{&context, &none, v.withSet ? &set : nullptr};
    const void* argument = &view;
    viewHub_.Run(&argument);
    EXPECT_EQ(context.submissions.size(), v.submitted);
  }
}

TEST_F(LocationSchematicTest, TheLastFramesHitsGoToTheImpactViewInTheSlotOfTheMode) {
  // A shield hit, a hull hit, and two hits without a direction to show.
  gHits = {{1, oVector4(0.0f, 0.0f, 2.0f, 0.0f), oVector4(5.0f, 6.0f, 7.0f, 1.0f), oVector4::Zero()},
           {0, oVector4(1.0f, 0.0f, 0.0f, 0.0f), oVector4(5.0f, 6.0f, 7.0f, 1.0f), oVector4::Zero()},
           {0, oVector4(1e-8f, 0.0f, 0.0f, 0.0f), oVector4(1.0f, 1.0f, 1.0f, 1.0f), oVector4::Zero()},
           {1, oVector4(std::nanf(""), 0.0f, 0.0f, 0.0f), oVector4::Zero(), oVector4::Zero()}};
  enum Source { kNone, kTrackedLive, kTrackedGone };
  // The colour is packed from the record's floats: (1, 0.5, 0) becomes 0xFF8000. Conversion leaves
  // 0 and 1 as they are and takes the middle value from 0x80 to 0x37, so the hull's pure blue is
  // the same in both rows. A tracked object that is gone also costs the display its layer, unlike
  // tracking nothing.
  const struct {
    const char* what;
    uint32_t mode;
    Source source;
    uint8_t convert;
    size_t impacts;
    uint32_t shieldColour;
    size_t submitted;
  } cases[] = {
      {"mode 0: the location's own hits", 0, kNone, 0, 2, 0xFF8000, 1},
      {"mode 0, the impact vectors converted", 0, kNone, 1, 2, 0xFF3700, 1},
      {"mode 1: the hits of the live tracked object", 1, kTrackedLive, 0, 2, 0xFF8000, 1},
      {"mode 1 tracking nothing", 1, kNone, 0, 0, 0, 1},
      {"mode 1 whose tracked object is gone", 1, kTrackedGone, 0, 0, 0, 0},
      {"mode 3 shows no hits", 3, kNone, 0, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SchematicImpactView impacts(nullptr, nullptr);
    // The impact view is a local of this row. The pointer is cleared at the end of the row, after
    // the display that uses it has been killed.
    gImpactView = &impacts;
    LocationSchematicRecord record = Record(c.mode);
    record.convert = c.convert;
    // Three colour components followed by the size of the impact, which comes back as 3 for the
    // shield and 2 for the hull below.
    const float shield[4] = {1.0f, 0.5f, 0.0f, 3.0f};
    const float hull[4] = {0.0f, 0.0f, 1.0f, 2.0f};
    std::memcpy(record.impactVectors[0], shield, sizeof shield);
    std::memcpy(record.impactVectors[1], hull, sizeof hull);
    LocationSchematicDisplay* shown = Spawn(record);
    ASSERT_NE(shown, nullptr);
    GameObjectHandle tracked;
    if (c.source != kNone) {
      prototypes_.push_back(std::make_unique<ObjectPrototype>("Tracked"));
      EXPECT_TRUE(prototypes_.back()->AddComponent("SchematicTracked", nullptr, 0));
      tracked = Create(*prototypes_.back(), GameObjectHandle());
      GameObject::FromHandle(tracked)->GoLive();
      PassUntil([&] { return tracked.IsLive(); });
      shown->SetTrackedObject(tracked);
      if (c.source == kTrackedGone) {
        tracked.KillObject(0);
        PassUntil([&] { return !tracked.IsLive(); }, 50);
      }
    }
    // The frame that makes the layer's instance shows nothing yet.
    shown->SetPendingLayerModel(0, nullptr, Model({"Paint"}));
    Frame();
    ASSERT_NE(shown->SchematicLayerInstance(0), nullptr);
    EXPECT_TRUE(impacts.WriteList(false, c.mode).empty());
    Frame();
    const std::vector<SchematicImpact*>& list = impacts.WriteList(false, c.mode);
    ASSERT_EQ(list.size(), c.impacts);
    // The display's mode picks the slot, so a hit written to another slot would appear in some
    // other mode's picture.
    for (uint32_t slot = 0; slot < SchematicImpactView::kSlots; ++slot) {
      if (slot != c.mode) {
        EXPECT_TRUE(impacts.WriteList(false, slot).empty()) << slot;
      }
    }
    if (c.impacts == 2) {
      const SchematicImpact& s = *list[0];
      EXPECT_EQ(s.kind, SchematicImpact::kDirectional);
      // The hit's direction has length 2 along z, so 1 here means that it was normalised.
      EXPECT_EQ(s.first[2], 1.0f) << "the unit direction";
      EXPECT_EQ(s.colour, c.shieldColour);
      EXPECT_EQ(s.size, 3.0f);
      const SchematicImpact& h = *list[1];
      EXPECT_EQ(h.kind, SchematicImpact::kPoint);
      EXPECT_EQ(h.first[1], 6.0f) << "at the hit";
      EXPECT_EQ(h.second[0], 1.0f) << "the direction as the offset";
      EXPECT_EQ(h.colour, 0x0000FFu);
      EXPECT_EQ(h.size, 2.0f);
    }
    EXPECT_EQ(Submitted(), c.submitted);
    KillNewest();
    gImpactView = nullptr;
  }
}

TEST_F(LocationSchematicTest, ModesTwoAndThreeColourTheElementByTheDirectionTheCameraSeesItFrom) {
  // The table below fixes how the thresholds are read. x and z are each compared by size: (-0.4,
  // 0.4) passes though its length is about 0.57, and -0.6 fails. y is compared with its sign, so
  // -5 passes and 0.3 fails. A value equal to the threshold fails, and so does a NaN.
  LocationSchematicRecord record = Record(3);
  record.thresholds[0] = 0.5f;  // horizontal
  record.thresholds[1] = 0.2f;  // vertical
  // The first index picks the grid's colours or those shared by stalk and silhouette, the second
  // the colour below the thresholds or the other one. Blue is 1 in both shared colours, so red and
  // alpha are what tell them apart.
  const float colours[2][2][4] = {{{1, 0, 0, 1}, {0, 1, 0, 1}}, {{0, 0, 1, 1}, {1, 1, 1, 0.5f}}};
  std::memcpy(record.colours, colours, sizeof colours);
  LocationSchematicDisplay* shown = Spawn(record);
  ASSERT_NE(shown, nullptr);
  shown->SetPendingLayerModel(0, nullptr, Model({"Paint"}));
  const struct {
    float x, y, z;
    bool first;
  } directions[] = {
      {0.1f, 0.1f, 0.1f, true},           {0.6f, 0.0f, 0.0f, false}, {0.0f, 0.0f, -0.6f, false},
      {-0.4f, -5.0f, 0.4f, true},         {0.0f, 0.3f, 0.0f, false}, {0.5f, 0.0f, 0.0f, false},
      {std::nanf(""), 0.0f, 0.0f, false},
  };
  for (const auto& d : directions) {
    SCOPED_TRACE(testing::Message() << d.x << ", " << d.y << ", " << d.z);
    gElementDirection = oVector4(d.x, d.y, d.z, 0.0f);
    Frame();
    const MaterialParamVector& grid = shown->GridBlock()->GridXColour().value;
    EXPECT_EQ(grid.v[0], d.first ? 1.0f : 0.0f);
    EXPECT_EQ(grid.v[1], d.first ? 0.0f : 1.0f);
    for (const HoloColourParameterBlock* block : {shown->StalkBlock(), shown->SilhouetteBlock()}) {
      EXPECT_EQ(block->Colour().value.v[0], d.first ? 0.0f : 1.0f);
      EXPECT_EQ(block->Colour().value.v[2], 1.0f);
      EXPECT_EQ(block->Colour().value.v[3], d.first ? 1.0f : 0.5f);
    }
  }
  KillNewest();

  // Mode 0 is not coloured.
  record.mode = 0;
  LocationSchematicDisplay* plain = Spawn(record);
  ASSERT_NE(plain, nullptr);
  // The second display gets a model and a second frame, so that it is complete and would have been
  // coloured if its mode allowed it. Version 1 is the starting value's.
  plain->SetPendingLayerModel(0, nullptr, Model({"Paint"}));
  Frame();
  Frame();
  EXPECT_EQ(plain->GridBlock()->GridXColour().header.version, 1) << "never set";
  EXPECT_EQ(plain->StalkBlock()->Colour().header.version, 1);
}

TEST_F(LocationSchematicTest, ModeZeroTurnsTheElementSmoothlyTowardTheItemsAnglesTimesTheAxisFactors) {
  const float definition[4] = {90.0f, 0.0f, 0.0f, 2.0f};
  LocationItem item(definition);
  gItem = item.Handle();
  LocationSchematicDisplay* shown = Spawn(Record(0));
  ASSERT_NE(shown, nullptr);
  shown->SetPendingLayerModel(0, nullptr, Model({"Paint"}));
  // A frame of zero length makes the layer's instance without turning it, so the first row starts
  // from angle 0.
  Frame(0.0f);
  ModelInstance* layer = shown->SchematicLayerInstance(0);
  ASSERT_NE(layer, nullptr);
  constexpr float kQuarter = 1.5707964f;
  // The step is sqrt(distance) x rate x dt, cut off at the target. From 0 to 1.5708 that is 1.2533
  // x 2 x 0.5 = 1.2533. Then 0.3175 is left, whose step of about 0.563 is longer, so the angle
  // lands on the target. With factor 0 the target is 0 and the angle goes back by 1.2533.
  const struct {
    const char* what;
    float rate, factor, dt;
    float angle;
  } frames[] = {
      {"sqrt(d) x rate x dt of the way", 2.0f, 1.0f, 0.5f, 1.2533141f},
      {"the rest of the way, no further", 2.0f, 1.0f, 0.5f, kQuarter},
      {"a zero factor turns it back", 2.0f, 0.0f, 0.5f, kQuarter - 1.2533141f},
      {"a rate that is not a number holds it", std::nanf(""), 1.0f, 0.5f, kQuarter - 1.2533141f},
      {"so does a rate below zero", -1.0f, 1.0f, 0.5f, kQuarter - 1.2533141f},
  };
  for (const auto& f : frames) {
    SCOPED_TRACE(f.what);
    item.Record()[3] = f.rate;
    gAxisFactors = oVector4(f.factor, 1.0f, 1.0f, 0.0f);
    Frame(f.dt);
    EXPECT_NEAR(shown->SmoothedAngles().x(), f.angle, 1e-5f);
    EXPECT_EQ(shown->SmoothedAngles().y(), 0.0f);
    // The layer turns about its x axis and stays at the anchor.
    EXPECT_NEAR(layer->liveWorld[5], std::cos(f.angle), 1e-5f);
    EXPECT_NEAR(layer->liveWorld[6], std::sin(f.angle), 1e-5f);
    EXPECT_NEAR(layer->liveWorld[9], -std::sin(f.angle), 1e-5f);
    EXPECT_EQ(layer->liveWorld[12], 10.0f);
    EXPECT_EQ(layer->liveWorld[13], 4.0f);
  }
  // The turns go about x, then y, then z: 90 degrees about y and then z
  // take the layer's x axis to -z (z first would leave it along y).
  item.Record()[0] = 0.0f;
  item.Record()[1] = 90.0f;
  item.Record()[2] = 90.0f;
  // A rate this high covers the rest of the way in one frame for all three angles, including the x
  // angle that the rows above left at about 0.3175.
  item.Record()[3] = 1000.0f;
  gAxisFactors = oVector4(1.0f, 1.0f, 1.0f, 0.0f);
  Frame(1.0f);
  EXPECT_NEAR(layer->liveWorld[0], 0.0f, 1e-5f);
  EXPECT_NEAR(layer->liveWorld[1], 0.0f, 1e-5f);
  EXPECT_NEAR(layer->liveWorld[2], -1.0f, 1e-5f);
  // The element's transform for its mode is the turned one.
  const oMatrix44 computed = shown->ComputeElementTransform();
  EXPECT_NEAR(computed.rows[0].z(), -1.0f, 1e-5f);
  EXPECT_EQ(computed.translation.x(), 10.0f);
  // The item is a local of this test. The display is ended and the global handle cleared before
  // the item's destructor checks that nobody still uses it.
  KillNewest();
  gItem = ItemHandle();
}

TEST_F(LocationSchematicTest, TheResetListClearsTheElementStatesAndTheLocationGivesTheMainBlockItsAxes) {
  // A quarter turn about z, so that the right and up axes differ from the main block's starting
  // values. Row 0 has to arrive as the right axis and row 1 as the up axis.
  gLocationTransform.rows[0] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  gLocationTransform.rows[1] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
  LocationSchematicDisplay* shown = Spawn(Record(3));
  ASSERT_NE(shown, nullptr);
  shown->SetPendingLayerModel(0, nullptr, Model({"Paint"}));
  shown->SetShown(true);
  Frame();
  EXPECT_EQ(shown->MainBlock()->ReferenceRight().value.v[1], 1.0f);
  EXPECT_EQ(shown->MainBlock()->ReferenceUp().value.v[0], -1.0f);
  ASSERT_EQ(display_->ElementState(2), 1);
  LocationSchematicDisplay::ResetElementStates(0);
  EXPECT_EQ(display_->ElementState(2), 1) << "a clear byte resets nothing";
  LocationSchematicDisplay::ResetElementStates(1);
  EXPECT_EQ(display_->ElementState(2), 0);
  Frame();
  EXPECT_EQ(display_->ElementState(2), 1) << "the next frame shows it again";
  // A display that has left its element is off the list.
  KillNewest();
  // The state is set by hand because no display is left to do it. It stays 1 after the reset,
  // which shows that the list no longer reaches this element.
  display_->SetElementState(2, 1);
  LocationSchematicDisplay::ResetElementStates(1);
  EXPECT_EQ(display_->ElementState(2), 1);
}

TEST_F(LocationSchematicTest, ModeOnePlacesTheElementAtTheTrackedObjectTurnedByItsHeadingAndAQuarter) {
  constexpr float kQuarter = 1.5707964f;
  gTrackedTransform.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  // The turn is the heading plus a quarter. Heading 0 takes the x axis to y; a heading of a
  // quarter makes a half turn and takes it to -x. With the object gone there is neither turn nor
  // move, and the layer sits at the anchor's x of 10.
  const struct {
    const char* what;
    const char* type;
    bool gone;
    float heading;
    float x0, x1, tx;  // the layer's x axis (x, y) and its place's x
  } cases[] = {
      {"heading 0 is a quarter turn", "SchematicHeadedTracked", false, 0.0f, 0.0f, 1.0f, 100.0f},
      {"a heading of a quarter is a half turn", "SchematicHeadedTracked", false, kQuarter, -1.0f, 0.0f, 100.0f},
      {"without a heading a quarter turn", "SchematicTracked", false, 0.0f, 0.0f, 1.0f, 100.0f},
      {"a tracked object that is gone leaves it at the anchor", "SchematicHeadedTracked", true, 0.0f, 1.0f, 0.0f,
       10.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gHeading = c.heading;
    LocationSchematicDisplay* shown = Spawn(Record(1));
    ASSERT_NE(shown, nullptr);
    GameObjectHandle tracked = LiveTracked(c.type);
    shown->SetTrackedObject(tracked);
    if (c.gone) {
      tracked.KillObject(0);
      PassUntil([&] { return !tracked.IsLive(); }, 50);
    }
    shown->SetPendingLayerModel(0, nullptr, Model({"Paint"}));
    Frame();
    const ModelInstance* layer = shown->SchematicLayerInstance(0);
    ASSERT_NE(layer, nullptr);
    EXPECT_NEAR(layer->liveWorld[0], c.x0, 1e-6f);
    EXPECT_NEAR(layer->liveWorld[1], c.x1, 1e-6f);
    EXPECT_EQ(layer->liveWorld[12], c.tx);
    const oMatrix44 computed = shown->ComputeElementTransform();
    EXPECT_NEAR(computed.rows[0].x(), c.x0, 1e-6f);
    EXPECT_EQ(computed.translation.x(), c.tx);
    KillNewest();
    // Tracked objects are not in objects_, so each row ends its own. In the last row it has been
    // gone since before the frame.
    if (!c.gone) {
      tracked.KillObject(0);
      PassUntil([&] { return !tracked.IsLive(); }, 50);
    }
  }
}

TEST_F(LocationSchematicTest, ModeTwoWaitsForTheLocationsModelAndPlacesItsOuterLayersByTheModelsFrame) {
  PreparedModel prepared;
  // No model from the location's rig, then one that is not ready.
  for (PreparedModel* offered : {static_cast<PreparedModel*>(nullptr), &prepared}) {
    SCOPED_TRACE(offered != nullptr ? "not ready" : "none");
    gPrepared = offered;
    // The object is expected not to go live, but the component already exists, so its readiness
    // can be asked for directly.
    LocationSchematicDisplay* waiting = Spawn(Record(2), false);
    ASSERT_NE(waiting, nullptr);
    EXPECT_FALSE(shown_.IsLive());
    ReadinessReporter reporter(true);
    EXPECT_FALSE(waiting->ReadinessPhase1(reporter));
    const std::string text = reporter.Text().Text();
    EXPECT_NE(text.find("Waiting for the location's schematic model"), std::string::npos) << text;
    KillNewest();
  }
  // Ready: the outer layers turned by the model's frame (a quarter about
  // z) and moved by its offset in the anchor's frame; the middle one at the
  // anchor; blocks B and C get the frame.
  prepared.ready = true;
  prepared.frame.rows[0] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  prepared.frame.rows[1] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
  // Moved by the anchor's (10, 4, 0), this offset becomes (11, 6, 3) for layers 0 and 2. Element 1
  // of their matrix is 1 because the frame takes the x axis to y; layer 1 keeps 0 and the plain
  // anchor.
  prepared.frame.translation = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
  LocationSchematicDisplay* shown = Spawn(Record(2));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->LocationModel(), &prepared);
  for (uint32_t i = 0; i < 3; ++i) shown->SetPendingLayerModel(i, nullptr, Model({"Paint"}));
  Frame();
  const struct {
    uint32_t layer;
    float x1, tx, ty, tz;
  } layers[] = {{0, 1.0f, 11.0f, 6.0f, 3.0f}, {1, 0.0f, 10.0f, 4.0f, 0.0f}, {2, 1.0f, 11.0f, 6.0f, 3.0f}};
  for (const auto& l : layers) {
    SCOPED_TRACE(l.layer);
    const ModelInstance* instance = shown->SchematicLayerInstance(l.layer);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->liveWorld[1], l.x1);
    EXPECT_EQ(instance->liveWorld[12], l.tx);
    EXPECT_EQ(instance->liveWorld[13], l.ty);
    EXPECT_EQ(instance->liveWorld[14], l.tz);
  }
  // Blocks 1 and 2 are the ones called B and C. Block 0, which is A, is left out because it does
  // not carry the frame.
  for (uint32_t block = 1; block < 3; ++block) {
    EXPECT_EQ(shown->OverlayBlock(block).frame.translation.z(), 3.0f);
    EXPECT_EQ(shown->OverlayBlock(block).frame.rows[1].x(), -1.0f);
  }
}

TEST_F(LocationSchematicTest, OverlaysAreDrawnByModeInTheViewsThatShowTheDisplay) {
  PreparedModel prepared;
  prepared.ready = true;
  prepared.transform.translation = oVector4(5.0f, 0.0f, 0.0f, 1.0f);
  gPrepared = &prepared;
  gRenderData.id = 7;
  using Draws = std::vector<std::string>;
  // A draw needs the display shown, the view's overlay flag, and an active set with the object in
  // it; the rows take these away one at a time. The draw flag needs both the Location view and a
  // non-zero draw parameter, and mode 2 leaves it clear even then. The last row is the only one
  // that also submits the model.
  const struct {
    const char* what;
    uint32_t mode;
    bool shown;
    uint32_t flags;
    uint8_t active;
    bool holds;
    uint32_t displayMode;
    bool locationView;
    uint32_t drawParameter;
    Draws draws;
    size_t submitted;
  } cases[] = {
      {"mode 3: the main overlay", 3, true, 1, 1, true, 0, false, 1, {"SchematicMain plain"}, 0},
      {"the Location view and draw parameter 1 set the draw flag",
       3,
       true,
       1,
       1,
       true,
       0,
       true,
       1,
       {"SchematicMain drawn"},
       0},
      {"draw parameter 0 does not", 3, true, 1, 1, true, 0, true, 0, {"SchematicMain plain"}, 0},
      {"not shown", 3, false, 1, 1, true, 0, false, 1, {}, 0},
      {"a view without the overlay flag", 3, true, 0, 1, true, 0, false, 1, {}, 0},
      {"an inactive object set", 3, true, 1, 0, true, 0, false, 1, {}, 0},
      {"a set without the object", 3, true, 1, 1, false, 0, false, 1, {}, 0},
      {"mode 2: block A only", 2, true, 1, 1, true, 0, false, 1, {"OverlayA plain block"}, 0},
      {"mode 2 never sets the draw flag", 2, true, 1, 1, true, 0, true, 1, {"OverlayA plain block"}, 0},
      {"mode 2 in schematic mode 2: A, the main overlay, B, C and the model",
       2,
       true,
       1,
       1,
       true,
       2,
       false,
       1,
       {"OverlayA plain block", "SchematicMain plain", "OverlayB plain block", "OverlayC plain block"},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gDisplayMode = c.displayMode;
    gHasLocationView = c.locationView;
    LocationSchematicDisplay* shown = Spawn(Record(c.mode));
    ASSERT_NE(shown, nullptr);
    // Each layer needs a model before the display counts as complete, so mode 2 gets three and
    // mode 3 one.
    for (uint32_t i = 0; i < shown->SchematicLayerCount(); ++i) {
      shown->SetPendingLayerModel(i, nullptr, Model({"Paint"}));
    }
    shown->SetShown(c.shown);
    shown->SetDrawParameter(c.drawParameter);
    Frame();
    // The layer's instance exists only after the frame, so the prepared model gets it here, before
    // the draw that submits it. Here layer 0's own instance doubles as the location's model.
    prepared.instance = shown->SchematicLayerInstance(0);
    RecordingDraw draw;
    Model2ViewContext context;
    ViewObjectSet set;
    set.active = c.active;
    if (c.holds) set.objects.push_back(shown_);
    const SchematicOverlayView view{c.flags, &set, &draw, &context};
    const void* argument = &view;
    // The overlay hub's subscribers run inside this call, so the draws and submissions are
    // complete when it returns.
    overlayHub_.Run(&argument);
    EXPECT_EQ(draw.draws, c.draws);
    EXPECT_EQ(context.submissions.size(), c.submitted);
    if (c.submitted != 0) {
      // Block A: the model's vector and transform; B and C: its transform
      // and the reciprocal of its scale.
      ASSERT_EQ(draw.blocks.size(), 3u);
      EXPECT_EQ(draw.blocks[0].vector.y(), 2.0f);
      EXPECT_EQ(draw.blocks[0].transform.translation.x(), 5.0f);
      EXPECT_EQ(draw.blocks[2].transform.translation.x(), 5.0f);
      EXPECT_EQ(draw.blocks[1].inverseScale, 0.25f);
    }
    KillNewest();
  }
}

TEST_F(LocationSchematicTest, ANewElementIdGoesToTheMainBlockAndTheOwnerOnceAndTheScalesFollowTheDisplay) {
  LocationSchematicDisplay* shown = Spawn(Record(3));
  ASSERT_NE(shown, nullptr);
  shown->SetPendingLayerModel(0, nullptr, Model({"Paint"}));
  shown->SetShown(true);
  Frame();
  gDisplayScale = 2.0f;
  const struct {
    uint32_t id;
    bool data;
    std::vector<uint32_t> told;
    size_t draws;
  } views[] = {{7, true, {7}, 1}, {7, true, {7}, 2}, {9, true, {7, 9}, 3}, {11, false, {7, 9}, 3}};
  RecordingDraw draw;
  for (const auto& v : views) {
    SCOPED_TRACE(v.id);
    gRenderData.id = v.id;
    gHasRenderData = v.data;
    DrawView(&draw, nullptr);
    EXPECT_EQ(gNotifiedIds, v.told);
    EXPECT_EQ(draw.draws.size(), v.draws) << "no render data, no draw";
    EXPECT_EQ(shown->MainBlock()->ElementId().value.v[0], static_cast<float>(v.told.back()));
  }
  // The scale vectors (the record's times 10) times the display's scale.
  EXPECT_EQ(shown->MainBlock()->ScaleA().value.v[1], 40.0f);
  EXPECT_EQ(shown->MainBlock()->ScaleB().value.v[2], 10.0f);
}

// The markers go to the renderer's debug draw on the recording device.
class LocationSchematicMarkerTest : public LocationSchematicTest {
 protected:
  // A test fixture used as a plain member. It needs a body for TestBody to be created at all, and
  // Start and Stop open up its protected SetUp and TearDown so that the outer fixture decides when
  // they run.
  struct Device : o3d_test::DeviceTest {
    void TestBody() override {}
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    using DeviceTest::device;
    using DeviceTest::MakeDevice;
  };
  // Text output is stubbed out and there is no font texture, so the tests look at line batches
  // only.
  class MarkerDraw final : public DebugDraw {
   public:
    explicit MarkerDraw(o3dxEffectSystem* effects) : DebugDraw(effects, 64, 1 << 16, 640, 480) {}

   protected:
    o3dTexture* FontTexture() override { return nullptr; }
    void MeasureText(const char*, uint32_t, float* width, float* line) override { *width = *line = 0.0f; }
    void EmitWorldGlyphs(uint8_t*, const char*, uint32_t, float, const DebugVector&, const DebugVector[3],
                         uint32_t) override {}
    void EmitScreenGlyphs(uint8_t*, const char*, uint32_t, float, const DebugVector&, uint32_t,
                          const DebugVector&) override {}
  };
  void SetUp() override {
    LocationSchematicTest::SetUp();
    device_.Start();
    ASSERT_TRUE(device_.MakeDevice());
    effects_ = o3dxEffectSystem::Create(device_.device, 65536);
    ASSERT_NE(effects_, nullptr);
    debug_ = std::make_unique<MarkerDraw>(effects_);
    rendering_.debug = debug_.get();
  }
  // The reverse of SetUp. The service lets go of the debug draw before it is destroyed, the debug
  // draw goes before the effect system it was built on, and the device goes after both. effects_
  // can still be null if SetUp stopped early.
  void TearDown() override {
    rendering_.debug = nullptr;
    debug_.reset();
    if (effects_ != nullptr) effects_->Release();
    device_.Stop();
    LocationSchematicTest::TearDown();
  }
  Device device_;
  o3dxEffectSystem* effects_ = nullptr;
  std::unique_ptr<MarkerDraw> debug_;
};

TEST_F(LocationSchematicMarkerTest, TheMarkerDrawsALineFromTheAnchorASphereAndTheBoundsOfEachEntry) {
  gTrackedTransform.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  LocationSchematicDisplay* shown = Spawn(Record(1));
  ASSERT_NE(shown, nullptr);
  GameObjectHandle tracked = LiveTracked("SchematicHeadedTracked");
  shown->SetTrackedObject(tracked);
  shown->SetPendingLayerModel(0, nullptr, Model({"Paint"}));
  shown->SetShown(true);
  Frame();
  ASSERT_EQ(shown->ElementInstances().size(), 1u);
  RecordingDraw draw;
  // A reference to the batch, not a copy, so the count read after each draw is the current one.
  const PrimitiveBatch& lines = debug_->GetBatch(DebugDraw::kWorldLines);
  DrawView(&draw, nullptr);
  EXPECT_EQ(lines.Count(), 0u) << "no marker";
  shown->SetMarker(true);
  DrawView(&draw, nullptr);
  // One line from the anchor, the sphere's lines and the twelve edges of a box, all for the single
  // entry the display has.
  ASSERT_EQ(lines.Count(), 1u + DebugDraw::kSphereLines + 12u);
  // The first line: from the anchor to the entry, in red.
  float a[3], b[3];
  uint32_t colour = 0;
  // A vertex is 16 bytes: three floats of position and a 32-bit colour. The second end of the line
  // therefore starts at byte 16.
  std::memcpy(a, lines.Storage(), sizeof a);
  std::memcpy(&colour, lines.Storage() + 12, sizeof colour);
  std::memcpy(b, lines.Storage() + 16, sizeof b);
  EXPECT_EQ(a[0], 10.0f);
  EXPECT_EQ(a[1], 4.0f);
  EXPECT_EQ(b[0], 100.0f);
  EXPECT_EQ(colour, 0xFFFF0000u);
  // The bounds' first corner: the entry's place less the unit radius along
  // its axes (x along y, y along -x after the quarter turn).
  const uint8_t* box = lines.Storage() + (1u + DebugDraw::kSphereLines) * lines.PrimitiveBytes();
  float corner[3];
  std::memcpy(corner, box, sizeof corner);
  // From the place (100, 0, 0), one unit back along x, now (0, 1, 0), gives y = -1. One unit back
  // along y, now (-1, 0, 0), gives x = 101, and one back along z gives z = -1.
  EXPECT_NEAR(corner[0], 101.0f, 1e-5f);
  EXPECT_NEAR(corner[1], -1.0f, 1e-5f);
  EXPECT_NEAR(corner[2], -1.0f, 1e-5f);
  tracked.KillObject(0);
  PassUntil([&] { return !tracked.IsLive(); }, 50);
}

// The real pieces: the location's SchematicOwnerComponent over the scene's
// schematic display of a pipeline on the recording device, whose element
// views draw what the location displays draw on them.
class LocationSchematicDeviceTest : public LocationSchematicTest {
 protected:
  // Wraps the view fixture as a member in the same way as the device above, and makes the parts of
  // the pipeline that the tests use accessible.
  struct Pipe : view_test::ViewTest {
    void TestBody() override {}
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    using ViewTest::kinds;
    using ViewTest::layers;
    using ViewTest::manager;
    using ViewTest::pipeline;
    using ViewTest::recorder;
    // The display was built with the root among its layer nodes, so it goes first. Both have to be
    // gone before the renderer shuts down and the base fixture takes the pipeline apart.
    void Teardown() override {
      display.reset();
      root.reset();
      RendererShutdown();
      ViewTest::Teardown();
    }
    std::unique_ptr<RenderView> root;
    std::unique_ptr<SchematicDisplay> display;
  };
  // The scene's services: the pipeline's schematic display.
  class Scene final : public ISceneServices {
   public:
    oPhysics::World* GetPhysicsWorld() const override { return nullptr; }
    RadarDisplayRenderer* GetRadarDisplayRenderer() const override { return nullptr; }
    const ViewStateRecord* GetViewState() const override { return nullptr; }
    SchematicDisplay* GetSchematicDisplay() const override { return display; }
    SchematicDisplay* display = nullptr;
  };
  // The location's item data: the name "StationShape" is the layer model
  // once one is given, every other name the one material.
  struct Materials final : ResourceObject {
    // Each lookup gets an entry back. The model's name leads to the model only while that entry
    // holds data; before that it gets the material, like other names.
    ResourceEntry* Find(const char* name, uint32_t, uint32_t) override {
      // Names come as the scope keeps them: lower case, without the tag.
      const bool isModel = name != nullptr && std::strcmp(name, "stationshape") == 0;
      return isModel && model.HasData() ? &model : &entry;
    }
    ResourceEntry entry;
    ResourceEntry model;
  };
  // The location's own rig, whose item is the location item.
  class ItemRig final : public ComponentBase, public IKinematicRig {
   public:
    ItemRig(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
    void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
      RegisterInterface<IKinematicRig>(registry, this, clearing);
    }
    bool ReportState() const override { return true; }
    const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
    // The real owner component replaces the scripted one in this fixture, so the item reaches the
    // location through its rig. The handle is read at the call, so it has to be set before the
    // location goes live.
    ItemHandle GetItem() const override { return gItem; }
  };

  // The order follows what each step needs: the pipeline before the renderer starts on its
  // manager, the pass kind before the layer and the views that use it, and the root view before
  // the schematic display that takes it as a node. The display is made with four elements, like
  // the one in the base fixture.
  void SetUp() override {
    LocationSchematicTest::SetUp();
    pipe_.Start();
    RendererStartup(pipe_.manager.get());
    static const char* const kTechniques[] = {"HDR"};
    pipe_.kinds.push_back(
        std::make_unique<PassKind>(pipe_.manager.get(), "Lit", pipe_.manager->passKindCount, 1, 1, kTechniques, 1));
    kind_ = pipe_.kinds.back().get();
    pipe_.layers.push_back(std::make_unique<RenderLayer>(kind_, "plain", 0, 1, false));
    pipe_.root = std::make_unique<RenderView>(pipe_.pipeline, kind_);
    pipe_.root->SetTargetSize(16, 16, o3dFormat_B8G8R8A8un_In32, 0);
    RenderNode* layerNodes[] = {pipe_.root.get()};
    pipe_.display = std::make_unique<SchematicDisplay>(pipe_.pipeline, kind_, layerNodes, 1, 4, 0x40000u);
    pipe_.pipeline->SetRoot(pipe_.root.get(), nullptr);
    pipe_.display->SetTargetSize(16, 16, o3dFormat_R32G32B32A32f_In32, 0);
    scene_.display = pipe_.display.get();
    global_.Register(InterfaceIdFor<ISceneServices>(), static_cast<ISceneServices*>(&scene_));
    rendering_.renderManager = pipe_.manager.get();
    PipeFrame();  // numbers the layers a material's passes are read from

    material_test::MaterialDescription d;
    d.effect = "StandInHull";
    material_ = material_test::Lay(d);
    std::string error;
    // The record is checked as it was laid, and Fixup runs only on one that passed. The error text
    // goes into the failure message.
    ASSERT_TRUE(FragmentMaterial::Check(material_->record, material_->blocks, material_->names.data(),
                                        material_->names.size(), &error))
        << error;
    FragmentMaterial::Fixup(material_->record, material_->names.data());
    // Counted by reference. The one taken here is the fixture's own and is released in TearDown.
    materials_ = new Materials();
    materials_->entry.dataWord = reinterpret_cast<uintptr_t>(material_->record);
  }
  // Objects go first because they hold bindings, handles and instances. Then the global handle is
  // cleared and the item destroyed, whose destructor checks for handles left behind. The materials
  // are released before the record they point to is unloaded, and the service forgets the render
  // manager before the pipeline stops. The base TearDown then finds no objects to kill.
  void TearDown() override {
    for (GameObjectHandle& h : objects_) h.KillObject(0);
    PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
    objects_.clear();
    // The owner's handle on the item goes before the item.
    gItem = ItemHandle();
    item_.reset();
    MaterialBinding::RunRebuildList(nullptr);
    // Its entry's listeners live in the arena: it goes before the arena.
    if (materials_ != nullptr) materials_->Release();
    materials_ = nullptr;
    if (material_ != nullptr) FragmentMaterial::Unload(material_->record);
    material_.reset();
    rendering_.renderManager = nullptr;
    pipe_.Stop();
    LocationSchematicTest::TearDown();
  }
  // Submits the scenes and renders them to the recording device. The display's own update is not
  // part of this; that is what Frame runs.
  void PipeFrame() {
    pipe_.manager->SubmitScenes(false);
    pipe_.manager->RenderFrame(true);
  }
  // Counts the indexed draws recorded since the mark, so earlier frames do not add to the number.
  uint64_t Quads(uint64_t mark) const { return pipe_.recorder.Texts(mark, {sd3d::Call::DrawIndexed}).size(); }
  // A live location with the real owner and its item's rig (and, with
  // `cockpit`, the stand-in cockpit's schematic), and a live child showing
  // it on element 2 in the record's mode.
  LocationSchematicDisplay* SpawnOnOwner(const LocationSchematicRecord& record, bool cockpit = false) {
    // The item is made once per test and shared by later calls. Its angles and rate are zero, so a
    // mode 0 display stays unturned. The data scope is set before the location goes live, so that
    // its materials can be found from the start.
    if (item_ == nullptr) {
      const float angles[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      item_ = std::make_unique<LocationItem>(angles);
      item_->SetDataScope(materials_);
    }
    gItem = item_->Handle();
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Location"));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(SchematicOwnerComponent::kClassKey, nullptr, 0));
    EXPECT_TRUE(prototypes_.back()->AddComponent("SchematicItemRig", nullptr, 0));
    if (cockpit) {
      EXPECT_TRUE(prototypes_.back()->AddComponent(StandInCockpitSchematic::kClassName, nullptr, 0));
    }
    // The location enters objects_ before the shown child. Tests that clean up by hand rely on
    // this order: first the display, then a pop, then the location.
    location_ = Live(*prototypes_.back(), GameObjectHandle());
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Shown"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("SchematicRig", nullptr, 0));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(LocationSchematicDisplay::kClassKey, &record, sizeof record));
    shown_ = Live(*prototypes_.back(), location_);
    return static_cast<LocationSchematicDisplay*>(
        static_cast<ILocationSchematic*>(shown_.GetInterfacePlain<ILocationSchematic>()));
  }

  Pipe pipe_;
  PassKind* kind_ = nullptr;
  Scene scene_;
  // A counted object held by a bare pointer, so it has to be released by hand and set to null.
  Materials* materials_ = nullptr;
  std::unique_ptr<material_test::BuiltMaterial> material_;
  std::unique_ptr<LocationItem> item_;
  GameObjectHandle location_;
  ComponentType<ItemRig> itemRigType_{"SchematicItemRig", 4};
};

// A shown location left live at the end of a test: the fixture's teardown
// kills it and the next test starts on a sound heap.
TEST_F(LocationSchematicDeviceTest, AShownLocationLeftToTheTeardownGoesCleanly) {
  LocationSchematicDisplay* shown = SpawnOnOwner(Record(0));
  ASSERT_NE(shown, nullptr);
  shown->SetPendingLayerModel(0, nullptr, Model({"Paint"}));
  shown->SetShown(true);
  Frame();
  // The body ends with a shown and drawn location still live. What is tested comes after it: the
  // teardown has to end both objects and give back each handle on the item, which the item's
  // destructor checks.
  PipeFrame();
}

TEST_F(LocationSchematicDeviceTest, TheMainOverlayOfAShownLocationReachesTheDeviceInTheViewOfItsElementOnly) {
  for (uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    LocationSchematicDisplay* shown = SpawnOnOwner(Record(mode));
    ASSERT_NE(shown, nullptr);
    // Reached through the interface on the location object, then cast to the real owner class,
    // because ElementId is asked of the class.
    auto* owner = static_cast<SchematicOwnerComponent*>(
        static_cast<ISchematicOwnerService*>(location_.GetInterfacePlain<ISchematicOwnerService>()));
    ASSERT_NE(owner, nullptr);
    ASSERT_EQ(shown->BindingCount(), 1u);
    shown->SetPendingLayerModel(0, nullptr, Model({"Paint"}));
    shown->SetShown(true);
    Frame();
    const MaterialRenderState* state = shown->BindingAt(0)->RenderState();
    ASSERT_NE(state, nullptr);
    ASSERT_NE(state->Entry(0), nullptr) << "the binding found its material with the render service's context";
    const MaterialVariant* variant = state->Entry(0)->Variant(kind_->slot);
    ASSERT_NE(variant, nullptr);
    // The number of passes the material has for this pass kind. The expected draw count is taken
    // from it, so the test does not fix a number of its own.
    const uint32_t passes = variant->passCount;
    ASSERT_GT(passes, 0u);

    // Element 2 is on, switched on by the display that joined it; element
    // 1 is switched on here. Both frame a box; only element 2 shows the
    // display.
    SchematicDisplay& display = *pipe_.display;
    for (uint32_t e = 0; e < display.ElementCount(); ++e) {
      EXPECT_EQ(display.View(e)->active, e == 2 ? 1 : 0) << e;
      EXPECT_EQ(display.ElementScene(e)->enabled, e == 2 ? 1 : 0) << e;
    }
    SchematicFitObject box;
    box.world.translation = oVector4(3.0f, 1.0f, 20.0f, 1.0f);
    box.boxMin = oVector4(-1.0f, -0.5f, -1.0f, 1.0f);
    box.boxMax = oVector4(1.0f, 0.5f, 1.0f, 1.0f);
    display.SetState(1, true);
    // Both elements get the same box and the same overlay run, so the only difference between them
    // is that the display's object belongs to element 2.
    for (uint32_t e : {1u, 2u}) display.SetObjects(e, {&box});
    display.Fit(RenderCamera());
    for (uint32_t e : {1u, 2u}) display.RunOverlayDraw(e, &overlayHub_, nullptr);
    EXPECT_TRUE(display.Element(1)->overlays.empty()) << "element 1 does not show the location";
    ASSERT_EQ(display.Element(2)->overlays.size(), 1u);
    const SchematicOverlayRecord& drawn = display.Element(2)->overlays[0];
    EXPECT_EQ(drawn.binding, shown->BindingAt(0));
    EXPECT_EQ(drawn.data.id, 2u);
    EXPECT_EQ(drawn.data.corners[3].x(), display.Element(2)->corners[3].x()) << "on the element's fitted quad";
    EXPECT_EQ(owner->ElementId(2), 2u) << "the owner was told the element's id";
    EXPECT_EQ(shown->MainBlock()->ElementId().value.v[0], 2.0f);

    // Marked right before the frame, so that the count covers this frame alone.
    uint64_t mark = pipe_.recorder.Mark();
    PipeFrame();
    EXPECT_EQ(Quads(mark), passes) << "one quad, once a pass, in element 2's view";

    // Not shown: the next draw leaves the element nothing to draw.
    shown->SetShown(false);
    // The element keeps the overlay records of its last overlay run. Hiding the display takes
    // effect on the device only after another run has replaced them.
    display.RunOverlayDraw(2, &overlayHub_, nullptr);
    mark = pipe_.recorder.Mark();
    PipeFrame();
    EXPECT_EQ(Quads(mark), 0u);
    // The elements were given the address of a box that ends with this pass of the loop, so their
    // lists are emptied first. Element 1 goes back to off, as the next pass expects to find it.
    for (uint32_t e : {1u, 2u}) display.SetObjects(e, {});
    display.SetState(1, false);
    KillNewest();
    // KillNewest leaves the dead handle in the list. Without this pop the next call would go to
    // the display again and the location would stay.
    objects_.pop_back();
    EXPECT_EQ(display.View(2)->active, 0) << "its display gone, the element is off";
    EXPECT_EQ(display.ElementScene(2)->enabled, 0);
    KillNewest();  // the location
    objects_.pop_back();
  }
}

// The stand-in cockpit's schematic on the location shows the location's
// display every frame while it is live, so its element's overlay reaches
// the device with nobody else showing it; once it leaves, the display is
// hidden again.
TEST_F(LocationSchematicDeviceTest, TheStandInCockpitShowsTheLocationsDisplayWhoseOverlayThenReachesTheDevice) {
  // Nothing in this test calls SetShown. The state changes below therefore come from the cockpit
  // component on the location.
  LocationSchematicDisplay* shown = SpawnOnOwner(Record(0), true);
  ASSERT_NE(shown, nullptr);
  auto* cockpit = static_cast<StandInCockpitSchematic*>(
      static_cast<ISchematicDisplayMode*>(location_.GetInterfacePlain<ISchematicDisplayMode>()));
  ASSERT_NE(cockpit, nullptr);
  shown->SetPendingLayerModel(0, nullptr, Model({"Paint"}));
  SchematicDisplay& display = *pipe_.display;
  EXPECT_EQ(display.ElementState(2), 0);
  Frame();
  EXPECT_EQ(display.ElementState(2), 1) << "shown by the cockpit, its layer drawn";
  const MaterialRenderState* state = shown->BindingAt(0)->RenderState();
  ASSERT_NE(state, nullptr);
  ASSERT_NE(state->Entry(0), nullptr);
  const MaterialVariant* variant = state->Entry(0)->Variant(kind_->slot);
  ASSERT_NE(variant, nullptr);
  SchematicFitObject box;
  box.world.translation = oVector4(3.0f, 1.0f, 20.0f, 1.0f);
  box.boxMin = oVector4(-1.0f, -0.5f, -1.0f, 1.0f);
  box.boxMax = oVector4(1.0f, 0.5f, 1.0f, 1.0f);
  display.SetObjects(2, {&box});
  display.Fit(RenderCamera());
  display.RunOverlayDraw(2, &overlayHub_, nullptr);
  ASSERT_EQ(display.Element(2)->overlays.size(), 1u);
  uint64_t mark = pipe_.recorder.Mark();
  PipeFrame();
  EXPECT_EQ(Quads(mark), variant->passCount) << "the main overlay, once a pass";

  // The cockpit gone from the frame: the display is hidden and draws nothing.
  cockpit->OnDeactivated();
  Frame();
  EXPECT_EQ(display.ElementState(2), 0);
  display.RunOverlayDraw(2, &overlayHub_, nullptr);
  mark = pipe_.recorder.Mark();
  PipeFrame();
  EXPECT_EQ(Quads(mark), 0u);
  // The box is a local of this test and the display lives on in the fixture until the teardown, so
  // its address is taken out again.
  display.SetObjects(2, {});
}

// The cockpit's view of the schematic as its record gives it: the display
// mode and the direction the camera sees every element from; a record
// short of a field (or none) gives its default, mode 0 and straight ahead.
TEST_F(LocationSchematicTest, TheStandInCockpitGivesTheModeAndDirectionOfItsRecord) {
  const StandInCockpitSchematicRecord full{2, {0.25f, -0.5f, 0.75f}};
  // The same full record is passed with a shorter length, so what lies past the given bytes must
  // be ignored although it is there in memory. With 8 bytes the mode and x are taken, while y and
  // z keep their defaults 0 and 1. The record has no fourth component, so only three lanes are
  // compared.
  const struct {
    const char* what;
    uint32_t bytes;
    uint32_t mode;
    oVector4 direction;
  } cases[] = {
      {"no record", 0, 0, oVector4(0.0f, 0.0f, 1.0f, 0.0f)},
      {"the mode only", 4, 2, oVector4(0.0f, 0.0f, 1.0f, 0.0f)},
      {"the mode and x", 8, 2, oVector4(0.25f, 0.0f, 1.0f, 0.0f)},
      {"all of it", sizeof full, 2, oVector4(0.25f, -0.5f, 0.75f, 0.0f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Cockpit"));
    EXPECT_TRUE(
        prototypes_.back()->AddComponent(StandInCockpitSchematic::kClassName, c.bytes != 0 ? &full : nullptr, c.bytes));
    const GameObjectHandle cockpit = Live(*prototypes_.back(), GameObjectHandle());
    const auto* mode = cockpit.GetInterface<ISchematicDisplayMode>();
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->GetDisplayMode(), c.mode);
    for (uint32_t element : {0u, 3u}) {
      const oVector4 direction = mode->GetElementDirection(element);
      for (int lane = 0; lane < 3; ++lane) EXPECT_EQ(direction.Lane(lane), c.direction.Lane(lane)) << lane;
    }
  }
}

// A layer model the record names is the location item's, and so are its
// materials: the layer's instance finds its stencil material in the item's
// data scope (where the model was found), not nowhere.
TEST_F(LocationSchematicDeviceTest, ALayerModelTheRecordNamesFindsItsStencilMaterialInTheLocationItemsScope) {
  // Filled before the location is spawned, because from then on the record's model name has to
  // lead to a loaded model and not to the material.
  materials_->model.dataWord = reinterpret_cast<uintptr_t>(Model({"Paint", "Glass"}));
  LocationSchematicRecord record = Record(0);
  // The part after the colon is the tag. The scope is asked for the name in lower case and without
  // it, which is what Find compares with.
  record.overlayResource = Text("StationShape:mdl2");
  LocationSchematicDisplay* shown = SpawnOnOwner(record);
  ASSERT_NE(shown, nullptr);
  // No pending model is set by hand here: the layer gets its instance from the name in the record
  // alone.
  Frame();
  ModelInstance* layer = shown->SchematicLayerInstance(0);
  ASSERT_NE(layer, nullptr);
  ASSERT_NE(layer->Binding(), nullptr);
  // Its materials as the frame's rebuild gives them, with the render
  // service's context.
  layer->Binding()->Rebuild(pipe_.manager->GetRenderContext(true));
  const MaterialRenderState* state = layer->Binding()->RenderState();
  ASSERT_NE(state, nullptr);
  ASSERT_EQ(state->EntryCount(), 2u);
  for (uint32_t i = 0; i < 2; ++i) EXPECT_NE(state->Entry(i), nullptr) << i;
  // The model's block belongs to the fixture's arena list and not to this entry, so the entry is
  // emptied before the teardown releases it.
  materials_->model.dataWord = ResourceEntry::kNoData;
}

}  // namespace
